// The Magazord marketplace in the platform contract: orders listed by status
// and last update ("status", "lastUpdate") in pages by offset ("limit" of at
// most 50, "offset"; the answer's "list" alone, a short one being the last),
// each order whole in the list with its items' SKUs and their discounts (the
// marketplace has no discount of the whole order), its freight and total.
// The marketplace is told nothing when an order becomes a quote: an order
// stays listed while its status does.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "base/dmd_integration_orvadm.h"
#include "format_settings.h"
#include "json_date_time.h"
#include "magazord_marketplace/magazord_marketplace_v1.h"
#include "platform_contract.h"

namespace orv::test {
namespace {

using namespace contract;

constexpr const char* kMagazordMarketplaceContractResource = "/api";

// The marketplace's client with a page bound of 3 a status and pass, so that
// a list can pass it.
class BoundedMagazordMarketplace : public TOrvMagazordMktPlaceRESTV1 {
 public:
  static constexpr int kBound = 3;
  int MaxOrderPages() const override { return kBound; }
};

class MagazordMarketplaceContract : public PlatformAdapter {
 public:
  MagazordMarketplaceContract() {
    Server().respondWith([this](const RecordedRequest& r) { return Answer(r); });
  }

  std::string EnviromClass() const override { return "MagazordMktPlaceRESTV1"; }
  void Register() const override { RegisterPlatformClient<BoundedMagazordMarketplace>(EnviromClass()); }
  std::optional<int> PageBound() const override { return BoundedMagazordMarketplace::kBound; }
  std::map<std::string, std::string> SettingsColumns() const override {
    return {{"RESOURCE_URI", std::string("'") + kMagazordMarketplaceContractResource + "'"},
            {"AUTHENTICATION", "2"},
            {"CONSUMER_KEY", "'mkt-contrato'"},
            {"CONSUMER_SECRET", "'mkt-segredo-contrato'"},
            {"ORDER_STATUS", "'approved'"}};
  }
  // A status the marketplace does not have: it refuses the list.
  std::optional<std::string> RefusedStatusSetting() const override { return "aprovado"; }
  std::string SettingRefusalNamed() const override { return "aprovado"; }
  std::optional<std::string> NotApplicable(Scenario AScenario) const override {
    if (AScenario == Scenario::TokenRefused)
      return "the marketplace takes HTTP Basic with the settings' key and secret: no token is asked for";
    if (AScenario == Scenario::FullAnswerOfOneInstant)
      return "the marketplace pages its list by offset (\"limit\", \"offset\"): no answer is cut without a next page";
    if (AScenario == Scenario::PushRefused)
      return "the marketplace is told nothing when an order becomes a quote (its status step sends nothing); "
             "the shipment of an invoice stays pending until the marketplace takes it";
    if (AScenario == Scenario::DetailRefused || AScenario == Scenario::DetailCut)
      return "the marketplace's list carries each order whole (\"expandItems=true\"): no order's detail is read";
    if (AScenario == Scenario::InvoiceXml)
      return "the marketplace takes an invoice's shipment with its access key, never the NF-e XML";
    return std::nullopt;
  }
  bool KeepsLineDiscounts() const override { return true; }
  bool DiscountOnLines() const override { return true; }

  int PageSize() const override { return TOrvMagazordMktPlaceRESTV1::kPageSize; }
  void SetOrders(std::vector<Order> AOrders) override {
    std::lock_guard lock(mutex_);
    for (Order& o : AOrders) orders_[o.id] = std::move(o);
  }
  std::string ListResource() const override { return "orders?status="; }
  std::vector<std::string> OrderStatuses() const override { return {"approved", "invoiced"}; }
  // The order is invoiced in the marketplace: listed under that status.
  bool ChangeStatus(std::int64_t AOrder) override {
    std::lock_guard lock(mutex_);
    invoiced_.insert(AOrder);
    return true;
  }
  std::optional<std::string> StatusSettingOfAChange() const override { return "approved,invoiced"; }
  std::optional<std::string> Lacks(Field AField) const override {
    if (AField == Field::BillingAddress)
      return "the marketplace gives the shipping address alone (shippingAddress): the customer takes it too";
    return std::nullopt;
  }

 private:
  std::optional<FakeReply> Answer(const RecordedRequest& r) {
    if (r.method == "GET" && r.path == std::string(kMagazordMarketplaceContractResource) + "/orders") return ListReply(List(r));
    std::int64_t id = 0;
    char rest[8] = {};
    const std::string one = std::string(kMagazordMarketplaceContractResource) + "/orders/%ld%7s";
    if (r.method == "GET" && std::sscanf(r.path.c_str(), one.c_str(), &id, rest) == 1) {
      std::lock_guard lock(mutex_);
      const auto it = orders_.find(id);
      if (it == orders_.end()) return FakeReply(404, R"({"message":"Pedido não encontrado"})");
      return FakeReply(200, OrderJson(it->second));
    }
    return std::nullopt;
  }

  // The orders of the status updated since "lastUpdate", from "offset", at
  // most the limit asked and never more than the marketplace's page.
  FakeReply List(const RecordedRequest& r) {
    std::lock_guard lock(mutex_);
    TDateTime after = 0;
    if (!TryISO8601ToDate(QueryValue(r, "lastUpdate"), after, true)) after = 0;
    since_ = after;
    // A status outside the marketplace's statuses is refused.
    static const std::set<std::string> kStatuses = {"new", "approved", "invoiced", "shipped", "delivered", "canceled"};
    if (!kStatuses.count(QueryValue(r, "status")))
      return FakeReply(400, R"({"message":"Status inválido: )" + QueryValue(r, "status") + R"("})");
    std::vector<const Order*> listed;
    for (const auto& [id, order] : orders_)
      if (StatusOf(id) == QueryValue(r, "status") && order.created >= after) listed.push_back(&order);
    const std::size_t offset = QueryValue(r, "offset").empty() ? 0 : std::stoul(QueryValue(r, "offset"));
    const std::size_t asked = QueryValue(r, "limit").empty() ? PageSize() : std::stoul(QueryValue(r, "limit"));
    const std::size_t size = std::min<std::size_t>(asked, PageSize());
    std::string list;
    for (std::size_t n = offset; n < std::min(listed.size(), offset + size); ++n)
      list += std::string(list.empty() ? "" : ",") + OrderJson(*listed[n]);
    return FakeReply(200, R"({"list":[)" + list + "]}");
  }

  // An order's status (the lock held).
  std::string StatusOf(std::int64_t AOrder) const { return invoiced_.count(AOrder) ? "invoiced" : "approved"; }

  std::string OrderJson(const Order& o) const {
    std::string items;
    for (std::size_t n = 0; n < o.lines.size(); ++n) {
      const Line& l = o.lines[n];
      items += std::string(items.empty() ? "" : ",") + R"({"item":{"id":)" + Quoted(l.sku) + R"(},"quantity":)" +
               Money(l.quantity) + R"(,"price":")" + Money(l.price) + R"(","discount":")" +
               Money(LineDiscount(o, n)) + R"("})";
    }
    const std::string created = FormatDateTime("yyyy-mm-dd", o.created) + "T" + FormatDateTime("hh:nn:ss", o.created);
    const Address& a = o.shipping;
    std::string zip = a.zip;
    zip.erase(std::remove(zip.begin(), zip.end(), '-'), zip.end());
    const std::string payment = o.payment.empty() ? std::string()
                                                  : R"({"method":)" + Quoted(o.payment) + R"(,"installments":"1",)" +
                                                        R"("value":")" + Money(o.StatedTotal()) + R"("})";
    return R"({"id":)" + std::to_string(o.id) + R"(,"siteId":"S)" + std::to_string(o.id) +
           R"(","status":[)" + Quoted(StatusOf(o.id)) + R"(],"dateCreated":")" + created + R"(","estimatedDeliveryDate":")" +
           FormatDateTime("yyyy-mm-dd", o.created + 10) + R"(T00:00:00","totalAmount":")" + Money(o.StatedTotal()) +
           R"(","shippingCost":")" + Money(o.freight) + R"(","shippingService":)" +
           Quoted(o.carrier.empty() ? "Normal" : o.carrier) + R"(,"receiverName":)" +
           Quoted(o.recipient.empty() ? o.buyer : o.recipient) + R"(,"client":{"documentNumber":")" + o.cpf +
           R"(","name":)" + Quoted(o.buyer) + R"(,"phones":[{"type":"cellphone","number":"(44)99876-5432"}]},)" +
           R"("shippingAddress":{"street":)" + Quoted(a.street) + R"(,"number":)" + Quoted(a.number) +
           R"(,"additionalInfo":)" + Quoted(a.complement) + R"(,"neighborhood":)" + Quoted(a.neighborhood) +
           R"(,"zipcode":)" + Quoted(zip) + R"(,"city":)" + Quoted(a.city) + R"(,"state":)" + Quoted(a.state) +
           R"(},"payment":[)" + payment + R"(],"items":[)" + items + "]}";
  }

  std::set<std::int64_t> invoiced_;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(MagazordMarketplace, PlatformContract,
                         ::testing::Values(contract::Platform::Of<MagazordMarketplaceContract>("MagazordMarketplace")),
                         contract::PlatformName);

}  // namespace orv::test
