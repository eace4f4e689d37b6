#include "magento_api.h"

#include "text_utils.h"

namespace orv {
namespace {

constexpr const char* kActionV2 = "urn:Mage_Api_Model_Server_V2_HandlerAction";
constexpr const char* kActionV1 = "urn:Mage_Api_Model_Server_HandlerAction";

std::string EndpointUrl(const std::string& url, const char* path) {
  std::string base(Trim(url));
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + path;
}

http::HttpClient& Configured(http::HttpClient& client, const TMagentoHttp& options) {
  client.SetSettings(options.Settings);
  if (options.Stop) client.SetCancelCheck(options.Stop);
  return client;
}

TSoapArg Session(const std::string& sessionId) { return TSoapArg::Text("sessionId", sessionId); }

TMagentoCustomerAddress ReadAddress(const pugi::xml_node& n) {
  return {SoapText(n, "street"), SoapText(n, "city"), SoapText(n, "region"), SoapText(n, "postcode")};
}

}  // namespace

TMagentoPortV2::TMagentoPortV2(const std::string& url, const TMagentoHttp& options)
    : FSoap(std::make_unique<TSoapClient>(
          Configured(FHttp, options),
          TSoapEndpoint{EndpointUrl(url, kMagentoV2Path), TSoapVersion::Soap12, kActionV2})) {}

TMagentoPortV2::~TMagentoPortV2() = default;

std::string TMagentoPortV2::login(const std::string& username, const std::string& apiKey) {
  return SoapText(
      FSoap->Call("login", {TSoapArg::Text("username", username), TSoapArg::Text("apiKey", apiKey)}).Return);
}

TMagentoInfoEntity TMagentoPortV2::magentoInfo(const std::string& sessionId) {
  const auto answer = FSoap->Call("magentoInfo", {Session(sessionId)});
  return {SoapText(answer.Return, "magento_version"), SoapText(answer.Return, "magento_edition")};
}

std::vector<TMagentoStoreEntity> TMagentoPortV2::storeList(const std::string& sessionId) {
  const auto answer = FSoap->Call("storeList", {Session(sessionId)});
  std::vector<TMagentoStoreEntity> stores;
  for (const auto& n : SoapItems(answer.Return)) {
    stores.push_back({SoapText(n, "store_id"), SoapText(n, "code"), SoapText(n, "website_id"),
                      SoapText(n, "group_id"), SoapText(n, "name"), SoapText(n, "sort_order"),
                      SoapText(n, "is_active")});
  }
  return stores;
}

bool TMagentoPortV2::endSession(const std::string& sessionId) {
  return SoapBool(FSoap->Call("endSession", {Session(sessionId)}).Return);
}

std::vector<TMagentoOrderListEntity> TMagentoPortV2::salesOrderList(const std::string& sessionId,
                                                                    const std::string& key,
                                                                    const std::string& value) {
  TSoapArg entity{"item", "ns1:associativeEntity", "", {TSoapArg::Text("key", key), TSoapArg::Text("value", value)}, ""};
  TSoapArg filter{"filter", "ns1:associativeArray", "", {entity}, "ns1:associativeEntity"};
  TSoapArg filters{"filters", "ns1:filters", "", {filter}, ""};
  const auto answer = FSoap->Call("salesOrderList", {Session(sessionId), filters});
  std::vector<TMagentoOrderListEntity> orders;
  for (const auto& n : SoapItems(answer.Return))
    orders.push_back({SoapText(n, "increment_id"), SoapText(n, "customer_taxvat")});
  return orders;
}

TMagentoOrder TMagentoPortV2::salesOrderInfo(const std::string& sessionId, const std::string& orderIncrementId) {
  const auto answer =
      FSoap->Call("salesOrderInfo", {Session(sessionId), TSoapArg::Text("orderIncrementId", orderIncrementId)});
  const pugi::xml_node r = answer.Return;
  TMagentoOrder order;
  order.increment_id = SoapText(r, "increment_id");
  order.created_at = SoapText(r, "created_at");
  order.customer_id = SoapText(r, "customer_id");
  order.customer_firstname = SoapText(r, "customer_firstname");
  order.customer_lastname = SoapText(r, "customer_lastname");
  order.customer_email = SoapText(r, "customer_email");
  order.subtotal = SoapText(r, "subtotal");
  order.shipping_amount = SoapText(r, "shipping_amount");
  order.discount_amount = SoapText(r, "discount_amount");
  order.tax_amount = SoapText(r, "tax_amount");
  order.grand_total = SoapText(r, "grand_total");
  order.status = SoapText(r, "status");
  if (const pugi::xml_node a = SoapChild(r, "shipping_address"); a && !SoapItems(a).empty())
    order.shipping_address = TMagentoOrderAddress{SoapText(a, "telephone"), SoapText(a, "fax")};
  for (const auto& n : SoapItems(SoapChild(r, "items")))
    order.items.push_back({SoapText(n, "sku"), SoapText(n, "price"), SoapText(n, "qty_ordered")});
  for (const auto& n : SoapItems(SoapChild(r, "status_history")))
    order.status_history.push_back({SoapText(n, "status"), SoapText(n, "comment")});
  return order;
}

std::vector<TMagentoCustomerAddress> TMagentoPortV2::customerAddressList(const std::string& sessionId,
                                                                         std::int32_t customerId) {
  const auto answer = FSoap->Call("customerAddressList", {Session(sessionId), TSoapArg::Int("customerId", customerId)});
  std::vector<TMagentoCustomerAddress> addresses;
  for (const auto& n : SoapItems(answer.Return)) addresses.push_back(ReadAddress(n));
  return addresses;
}

TMagentoCustomerAddress TMagentoPortV2::customerAddressInfo(const std::string& sessionId, std::int32_t addressId) {
  return ReadAddress(
      FSoap->Call("customerAddressInfo", {Session(sessionId), TSoapArg::Int("addressId", addressId)}).Return);
}

bool TMagentoPortV2::salesOrderAddComment(const std::string& sessionId, const std::string& orderIncrementId,
                                          const std::string& status, const std::string& comment,
                                          const std::string& notify) {
  return SoapBool(FSoap
                      ->Call("salesOrderAddComment",
                             {Session(sessionId), TSoapArg::Text("orderIncrementId", orderIncrementId),
                              TSoapArg::Text("status", status), TSoapArg::Text("comment", comment),
                              TSoapArg::Text("notify", notify)})
                      .Return);
}

bool TMagentoPortV2::salesOrderCancel(const std::string& sessionId, const std::string& orderIncrementId) {
  return SoapBool(
      FSoap->Call("salesOrderCancel", {Session(sessionId), TSoapArg::Text("orderIncrementId", orderIncrementId)})
          .Return);
}

std::string TMagentoPortV2::salesOrderInvoiceCreate(const std::string& sessionId,
                                                    const std::string& invoiceIncrementId,
                                                    const std::string& comment, const std::string& email,
                                                    const std::string& includeComment) {
  TSoapArg itemsQty{"itemsQty", "ns1:orderItemIdQtyArray", "", {}, "ns1:orderItemIdQty"};
  return SoapText(FSoap
                      ->Call("salesOrderInvoiceCreate",
                             {Session(sessionId), TSoapArg::Text("invoiceIncrementId", invoiceIncrementId), itemsQty,
                              TSoapArg::Text("comment", comment), TSoapArg::Text("email", email),
                              TSoapArg::Text("includeComment", includeComment)})
                      .Return);
}

TMagentoPortV1::TMagentoPortV1(const std::string& url, const TMagentoHttp& options)
    : FSoap(std::make_unique<TSoapClient>(
          Configured(FHttp, options),
          TSoapEndpoint{EndpointUrl(url, kMagentoV1Path), TSoapVersion::Soap11, kActionV1})) {}

TMagentoPortV1::~TMagentoPortV1() = default;

std::string TMagentoPortV1::startSession() { return SoapText(FSoap->Call("startSession", {}).Return); }

std::string TMagentoPortV1::login(const std::string& username, const std::string& apiKey) {
  return SoapText(
      FSoap->Call("login", {TSoapArg::Text("username", username), TSoapArg::Text("apiKey", apiKey)}).Return);
}

std::vector<std::pair<std::string, std::string>> TMagentoPortV1::call(const std::string& sessionId,
                                                                      const std::string& resourcePath,
                                                                      const std::string& args) {
  const auto answer = FSoap->Call("call", {TSoapArg::Text("sessionId", sessionId),
                                           TSoapArg::Text("resourcePath", resourcePath), TSoapArg::Text("args", args)});
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& item : SoapItems(answer.Return)) {
    const auto parts = SoapItems(item);
    if (parts.size() < 2) continue;
    pairs.emplace_back(SoapText(parts[0]), SoapText(parts[1]));
  }
  return pairs;
}

bool TMagentoPortV1::endSession(const std::string& sessionId) {
  return SoapBool(FSoap->Call("endSession", {TSoapArg::Text("sessionId", sessionId)}).Return);
}

}  // namespace orv
