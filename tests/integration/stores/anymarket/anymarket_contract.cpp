// AnyMarket in the platform contract: a hub whose paid orders are listed by
// status and creation date ("createdAfter") in pages by offset ("offset",
// "limit"; the answer's "page" gives the totals), each order whole in the
// list; an invoice goes as the order's status, its NF-e XML and its shipping.
#include <cstdio>
#include <map>
#include <set>

#include "anymarket/anymarket_rest_v2.h"
#include "base/dmd_integration_orvadm.h"
#include "format_settings.h"
#include "platform_contract.h"

namespace orv::test {
namespace {

using namespace contract;

// AnyMarket's client with a page bound of 3 a status and pass, so that a
// list can pass it.
class BoundedAnyMarket : public TOrvAnyMarketRESTV2 {
 public:
  static constexpr int kBound = 3;
  int MaxOrderPages() const override { return kBound; }
};

class AnyMarketContract : public PlatformAdapter {
 public:
  AnyMarketContract() {
    Server().respondWith([this](const RecordedRequest& r) { return Answer(r); });
  }

  std::string EnviromClass() const override { return "AnyMarketRESTV2"; }
  void Register() const override { RegisterPlatformClient<BoundedAnyMarket>(EnviromClass()); }
  std::optional<int> PageBound() const override { return BoundedAnyMarket::kBound; }
  std::map<std::string, std::string> SettingsColumns() const override {
    return {{"RESOURCE_URI", "'/v2'"},
            {"CONSUMER_KEY", "'hub-token-contrato'"},
            {"CONSUMER_SECRET", "'hub-oi-contrato'"},
            {"ORDER_STATUS", "'PAID_WAITING_SHIP'"},
            {"SYNC_WEBHOOK", "0"}};
  }
  // A status the hub does not have: the hub refuses the list.
  std::optional<std::string> RefusedStatusSetting() const override { return "PAGO"; }
  std::string SettingRefusalNamed() const override { return "PAGO"; }
  std::optional<std::string> NotApplicable(Scenario AScenario) const override {
    if (AScenario == Scenario::TokenRefused)
      return "AnyMarket takes the fixed token of the settings (header gumgaToken): no token is asked for";
    if (AScenario == Scenario::FullAnswerOfOneInstant)
      return "the hub pages its list by offset (\"offset\", \"limit\", totals in \"page\"): no answer is cut without a next page";
    if (AScenario == Scenario::PushRefused)
      return "the hub is told nothing when an order becomes a quote; delivery and cancellation go from the ERP's "
             "status queue, whose row stays until the hub takes it";
    if (AScenario == Scenario::DetailRefused || AScenario == Scenario::DetailCut)
      return "listed by status (SYNC_WEBHOOK 0), the hub's list carries each order whole, its buyer and addresses "
             "in it: no order's detail or customer is read";
    return std::nullopt;
  }

  int PageSize() const override { return 4; }
  void SetOrders(std::vector<Order> AOrders) override {
    std::lock_guard lock(mutex_);
    for (Order& o : AOrders) orders_[o.id] = std::move(o);
  }
  std::string ListResource() const override { return "orders"; }
  std::vector<std::string> OrderStatuses() const override { return {"PAID_WAITING_SHIP", "INVOICED"}; }
  // The order is invoiced in the marketplace: listed under that status.
  bool ChangeStatus(std::int64_t AOrder) override {
    std::lock_guard lock(mutex_);
    invoiced_.insert(AOrder);
    return true;
  }
  std::optional<std::string> StatusSettingOfAChange() const override { return "PAID_WAITING_SHIP,INVOICED"; }
  double FirstPassDays() const override { return 7; }
  bool KeepsLineDiscounts() const override { return true; }
  std::optional<std::string> Lacks(Field AField) const override {
    if (AField == Field::Carrier)
      return "the hub names the carrier with the tracking, once the order is shipped, not in the order imported";
    return std::nullopt;
  }

 private:
  std::optional<FakeReply> Answer(const RecordedRequest& r) {
    if (r.path.rfind("/v2/", 0) != 0) return std::nullopt;
    const std::string path = r.path.substr(3);
    if (r.method == "GET" && path == "/orders") return ListReply(List(r));
    if (r.method == "GET" && path == "/stocks/locals") return FakeReply(200, R"([{"id":1,"defaultLocal":true}])");
    std::int64_t id = 0;
    char rest[8] = {};
    if (r.method == "GET" && std::sscanf(path.c_str(), "/orders/%ld%7s", &id, rest) == 1) {
      std::lock_guard lock(mutex_);
      const auto it = orders_.find(id);
      if (it == orders_.end()) return FakeReply(404, R"({"code":"404","message":"Pedido não encontrado"})");
      return FakeReply(200, OrderJson(it->second, StatusOf(id)));
    }
    if (r.method == "PUT" && std::sscanf(path.c_str(), "/orders/%ld/%7s", &id, rest) == 2 && std::string(rest) == "nfe") {
      InvoiceTaken(id, r.body);
      return FakeReply(200, "{}");
    }
    if (r.method == "PUT" && std::sscanf(path.c_str(), "/orders/%ld", &id) == 1) return FakeReply(200, "{}");
    return std::nullopt;
  }

  // The orders of the status created since "createdAfter", from "offset";
  // the hub gives a page to its own cap whatever the limit asked.
  FakeReply List(const RecordedRequest& r) {
    std::lock_guard lock(mutex_);
    const TDateTime after = QueryDateTime(r, "createdAfter");
    since_ = after;
    // A status outside the hub's list of statuses is refused.
    static const std::set<std::string> kStatuses = {"PENDING",   "PAID_WAITING_SHIP",     "INVOICED",
                                                    "PAID_WAITING_DELIVERY", "CONCLUDED", "CANCELED"};
    if (!kStatuses.count(QueryValue(r, "status")))
      return FakeReply(400, R"({"code":"400","message":"Valor inválido para o parâmetro status: )" +
                                QueryValue(r, "status") + R"("})");
    std::vector<const Order*> listed;
    for (const auto& [id, order] : orders_)
      if (StatusOf(id) == QueryValue(r, "status") && order.created >= after) listed.push_back(&order);
    const std::size_t offset = QueryValue(r, "offset").empty() ? 0 : std::stoul(QueryValue(r, "offset"));
    const std::size_t size = PageSize();
    std::string content;
    for (std::size_t n = offset; n < std::min(listed.size(), offset + size); ++n)
      content += std::string(content.empty() ? "" : ",") + OrderJson(*listed[n], StatusOf(listed[n]->id));
    const std::size_t pages = (listed.size() + size - 1) / size;
    return FakeReply(200, R"({"content":[)" + content + R"(],"page":{"size":)" + std::to_string(size) +
                              R"(,"totalElements":)" + std::to_string(listed.size()) + R"(,"totalPages":)" +
                              std::to_string(pages) + R"(,"number":)" + std::to_string(offset / size) + "}}");
  }

  // An order's status (the lock held).
  std::string StatusOf(std::int64_t AOrder) const {
    return invoiced_.count(AOrder) ? "INVOICED" : "PAID_WAITING_SHIP";
  }

  static std::string OrderJson(const Order& o, const std::string& AStatus) {
    std::string items;
    for (const Line& l : o.lines)
      items += std::string(items.empty() ? "" : ",") + R"({"product":{"id":)" + std::to_string(l.productID) +
               R"(},"sku":{"id":)" + std::to_string(l.variantID ? l.variantID : l.productID) +
               R"(,"partnerId":)" + Quoted(l.sku) + R"(,"ean":)" + Quoted(l.barCode) + R"(},"amount":)" + Money(l.quantity) + R"(,"unit":)" + Money(l.price) + R"(,"gross":)" +
               Money(l.Gross()) + R"(,"discount":)" + Money(l.discount) + R"(,"total":)" + Money(l.Net()) + "}";
    // An address the hub's way: the whole line ("address", which the
    // billing address lacks) and its parts; the shipping one (and the hub's
    // own reading of it) with its receiver.
    auto address = [&](const Address& a, bool AShipping) {
      return R"({)" +
             (AShipping ? R"("address":)" + Quoted(a.street + ", " + a.number + " - " + a.complement) + "," : "") +
             R"("street":)" + Quoted(a.street) + R"(,"number":)" +
             Quoted(a.number) + R"(,"comment":)" + Quoted(a.complement) + R"(,"neighborhood":)" +
             Quoted(a.neighborhood) + R"(,"city":)" + Quoted(a.city) + R"(,"state":)" + Quoted(a.state) +
             R"(,"zipCode":)" + Quoted(a.zip) +
             (AShipping ? R"(,"receiverName":)" + Quoted(o.recipient.empty() ? o.buyer : o.recipient) : "") + "}";
    };
    const std::string payments =
        o.payment.empty() ? std::string()
                          : R"({"method":)" + Quoted(o.payment) + R"(,"status":"Pago","value":)" +
                                Money(o.StatedTotal()) + R"(,"installments":1})";
    return R"({"id":)" + std::to_string(o.id) + R"(,"accountName":"Loja Contrato","marketPlaceId":"MLB-)" +
           std::to_string(o.id) + R"(","marketPlaceNumber":"2)" + std::to_string(o.id) +
           R"(","marketPlace":"MERCADO","status":)" + Quoted(AStatus) + R"(,"marketPlaceStatus":"paid",)" +
           R"("marketPlaceStatusComplement":"","createdAt":")" + FormatDateTime("yyyy-mm-dd", o.created) + "T" +
           FormatDateTime("hh:nn:ss", o.created) + R"(Z","gross":)" + Money(o.Products()) + R"(,"discount":)" +
           Money(o.AllDiscounts()) + R"(,"total":)" + Money(o.StatedTotal()) + R"(,"freight":)" + Money(o.freight) +
           R"(,"buyer":{"name":)" + Quoted(o.buyer) + R"(,"document":")" + o.cpf +
           R"(","documentType":"CPF","email":"cliente@contrato.com.br","phone":"4432221000"},"anymarketAddress":)" +
           address(o.shipping, true) + R"(,"billingAddress":)" + address(o.billing, false) + R"(,"shipping":)" +
           address(o.shipping, true) + R"(,"payments":[)" + payments + R"(],"items":[)" + items + "]}";
  }

  std::set<std::int64_t> invoiced_;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(AnyMarket, PlatformContract,
                         ::testing::Values(contract::Platform::Of<AnyMarketContract>("AnyMarket")),
                         contract::PlatformName);

}  // namespace orv::test
