// WooCommerce in the platform contract: a store whose new orders are
// "pending" until the client puts them "on-hold", listed by status and date
// ("after") in pages ("per_page", "page"; the header X-WP-TotalPages says how
// many), each order whole in the list with its lines' SKUs.
#include <cstdio>
#include <map>
#include <set>

#include "base/dmd_integration_orvadm.h"
#include "format_settings.h"
#include "json_text.h"
#include "platform_contract.h"
#include "woocommerce/woocommerce_client.h"

namespace orv::test {
namespace {

using namespace contract;

// Serves both as the RESOURCE_URI setting the client is given and as the prefix Answer strips from
// a request's path, so the client and the fake store cannot disagree on it.
constexpr const char* kWoocommerceContractResource = "/wp-json/wc/v3";

// WooCommerce's client with a page bound of 3 a status and pass, so that a
// list can pass it.
class BoundedWooCommerce : public TOrvWooCommerceRESTV2 {
 public:
  // MaxOrderPages hands this bound to the client and PageBound hands it to the contract, so both
  // must read it from here. With PageSize at 4, three pages hold 12 orders of one status; a 13th
  // makes a fourth page, past the bound.
  static constexpr int kBound = 3;
  int MaxOrderPages() const override { return kBound; }
};

class WooCommerceContract : public PlatformAdapter {
 public:
  WooCommerceContract() {
    // The lambda keeps this adapter's address, so the adapter must stay in place for as long as
    // the server can still take requests.
    Server().respondWith([this](const RecordedRequest& r) { return Answer(r); });
  }

  std::string EnviromClass() const override { return "WooCommerceRESTV2"; }
  // Registers the bounded subclass, not its base, under the name EnviromClass gives. With the base
  // class the bound PageBound states would no longer be the one the client runs with.
  void Register() const override { RegisterPlatformClient<BoundedWooCommerce>(EnviromClass()); }
  std::optional<int> PageBound() const override { return BoundedWooCommerce::kBound; }
  std::map<std::string, std::string> SettingsColumns() const override {
    // Text values carry their own single quotes inside the string, while AUTHENTICATION goes as a
    // bare number. ORDER_STATUS must stay the status SetOrders gives, or new orders would never be
    // in the list the client asks for.
    return {{"RESOURCE_URI", std::string("'") + kWoocommerceContractResource + "'"},
            {"AUTHENTICATION", "2"},
            {"CONSUMER_KEY", "'ck_contrato'"},
            {"CONSUMER_SECRET", "'cs_contrato'"},
            {"ORDER_STATUS", "'pending'"}};
  }
  // A status the store does not have: the store refuses the list.
  std::optional<std::string> RefusedStatusSetting() const override { return "aguardando"; }
  // Must equal the "code" List writes in its 400 answer to an unknown status.
  std::string SettingRefusalNamed() const override { return "rest_invalid_param"; }
  // A returned text is the reason a scenario does not apply to this store. A scenario not named
  // here falls through to nullopt and so applies.
  std::optional<std::string> NotApplicable(Scenario AScenario) const override {
    if (AScenario == Scenario::TokenRefused)
      return "WooCommerce takes HTTP Basic with the consumer key and secret: no token is asked for";
    if (AScenario == Scenario::FullAnswerOfOneInstant)
      return "WooCommerce pages its list (\"page\", \"per_page\", X-WP-TotalPages): no answer is cut without a next page";
    if (AScenario == Scenario::StatusListEntryEmpty)
      return "ORDER_STATUS names one WooCommerce status (the first list read), not a list";
    if (AScenario == Scenario::InvoiceXml) return "WooCommerce takes no invoices from the ERP: its invoice step sends nothing";
    if (AScenario == Scenario::DetailRefused || AScenario == Scenario::DetailCut)
      return "WooCommerce's order list carries each order whole (the same object \"orders/<id>\" answers, its "
             "billing address and lines in it): no order's detail or customer is read";
    return std::nullopt;
  }

  // A line's total is its subtotal less the coupons spread on it, which
  // discount_total sums: the order's discount lives on its lines.
  bool KeepsLineDiscounts() const override { return true; }
  bool DiscountOnLines() const override { return true; }

  int PageSize() const override { return 4; }
  // Adds to the orders already held: an id given again has its order replaced and its status put
  // back to "pending", and orders not in the argument stay as they were.
  void SetOrders(std::vector<Order> AOrders) override {
    std::lock_guard lock(mutex_);
    for (Order& o : AOrders) {
      status_[o.id] = "pending";
      // Reading o.id here is sound because std::move only casts; the order's contents move in the
      // assignment, after the key has been found.
      orders_[o.id] = std::move(o);
    }
  }
  std::string ListResource() const override { return "orders"; }
  std::vector<std::string> OrderStatuses() const override { return {"pending", "processing"}; }
  std::optional<std::string> AcknowledgedStatus() const override { return "on-hold"; }
  // Takes the order out of the "pending" list and into the "processing" one. An unknown id also
  // gains a status, but List walks orders_ and shows nothing for it.
  bool ChangeStatus(std::int64_t AOrder) override {
    std::lock_guard lock(mutex_);
    status_[AOrder] = "processing";
    return true;
  }

 private:
  // Routes by method and path, and gives nullopt for whatever it does not know. List takes mutex_
  // itself, so it is called with no lock held here.
  std::optional<FakeReply> Answer(const RecordedRequest& r) {
    if (r.path.rfind(kWoocommerceContractResource, 0) != 0) return std::nullopt;
    const std::string path = r.path.substr(std::string(kWoocommerceContractResource).size());
    if (r.method == "GET" && path == "/orders") return ListReply(List(r));
    std::int64_t id = 0;
    if (r.method == "GET" && std::sscanf(path.c_str(), "/orders/%ld", &id) == 1) {
      std::lock_guard lock(mutex_);
      const auto it = orders_.find(id);
      if (it == orders_.end())
        return FakeReply(404, R"({"code":"woocommerce_rest_shop_order_invalid_id","message":"ID inválido.",)"
                              R"("data":{"status":404}})");
      // The same OrderJson writes the single order and the list's entries, so the two cannot
      // differ.
      return FakeReply(200, OrderJson(it->second));
    }
    if (r.method == "PUT" && std::sscanf(path.c_str(), "/orders/%ld", &id) == 1) {
      json::Value body;
      // The checks run in this order so that a body that is not JSON, not an object or has no
      // "status" counts as no acknowledgement instead of failing on a missing value.
      const bool onHold = json::TryParse(r.body, body) && body.IsObject() && body.AsObject().Find("status") &&
                          body.AsObject().Find("status")->Text() == "on-hold";
      if (!onHold) return FakeReply(200, "{}");  // statuses of the ERP's own orders
      // PushReply may put another reply in place of this 200, so what it returns, not what was
      // passed in, decides below whether the order moves.
      FakeReply reply = PushReply(id, FakeReply(200, R"({"id":)" + std::to_string(id) + R"(,"status":"on-hold"})"));
      // A refused or dropped acknowledgement leaves the order "pending", so the next list carries
      // it again.
      if (reply.status == 200 && !reply.drop) {
        std::lock_guard lock(mutex_);
        status_[id] = "on-hold";  // out of the pending list
      }
      return reply;
    }
    return std::nullopt;
  }

  // A page of the orders of the status asked for made since "after"; the
  // store holds a page to its own cap whatever was asked.
  FakeReply List(const RecordedRequest& r) {
    // Held to the end, because listed keeps pointers into orders_ and the loop reads status_ as
    // well.
    std::lock_guard lock(mutex_);
    const TDateTime after = QueryDateTime(r, "after");
    // Noted before the status check, so a refused list records its start instant too.
    since_ = after;
    // A status the store does not have is refused, as the REST API's
    // parameter check does.
    static const std::set<std::string> kStatuses = {"any",       "pending",   "processing", "on-hold", "completed",
                                                    "cancelled", "refunded",  "failed",     "trash"};
    if (!kStatuses.count(QueryValue(r, "status")))
      return FakeReply(400, R"({"code":"rest_invalid_param","message":"Parâmetro(s) inválido(s): status",)"
                            R"("data":{"status":400,"params":{"status":"status[0] não é um de any, pending, )"
                            R"(processing, on-hold, completed, cancelled, refunded, failed e trash."}}})");
    std::vector<const Order*> listed;
    // The comparison includes the instant itself: an order made exactly at "after" is listed.
    for (const auto& [id, order] : orders_)
      if (status_[id] == QueryValue(r, "status") && order.created >= after) listed.push_back(&order);
    const int perPage = PageSize();
    const int page = QueryValue(r, "page").empty() ? 1 : std::stoi(QueryValue(r, "page"));
    // Rounds up: 9 orders at 4 a page give (9 + 3) / 4 = 3 pages, and no orders give 0.
    const int pages = static_cast<int>((listed.size() + perPage - 1) / perPage);
    std::string body = "[";
    // For 9 orders, page 3 runs from 8 to min(9, 12) = 9, one order. Page 4 would start at 12,
    // past the end, and answer an empty array.
    for (std::size_t n = (page - 1) * perPage, last = std::min<std::size_t>(listed.size(), page * perPage); n < last;
         ++n)
      body += std::string(body.size() > 1 ? "," : "") + OrderJson(*listed[n]);
    FakeReply reply(200, body + "]");
    reply.headers = {{"X-WP-Total", std::to_string(listed.size())}, {"X-WP-TotalPages", std::to_string(pages)}};
    return reply;
  }

  // Reads status_, so the caller must hold mutex_. The order must have a status entry, since at()
  // throws without one; SetOrders fills both maps together.
  std::string OrderJson(const Order& o) const {
    std::string lines;
    int lineID = 0;
    // Goes by index because LineDiscount needs the line's position in the order.
    for (std::size_t i = 0; i < o.lines.size(); ++i) {
      const Line& l = o.lines[i];
      // The amounts "subtotal" and "total" go as JSON texts and "price" as a bare number. A gross
      // of 100.00 with a discount of 10.00 writes 100.00 and 90.00.
      lines += std::string(lines.empty() ? "" : ",") + R"({"id":)" + std::to_string(++lineID) + R"(,"product_id":)" +
               std::to_string(l.productID) + R"(,"variation_id":)" + std::to_string(l.variantID) + R"(,"sku":)" + Quoted(l.sku) + R"(,"quantity":)" +
               std::to_string(static_cast<int>(l.quantity)) + R"(,"subtotal":")" + Money(l.Gross()) +
               R"(","total":")" + Money(l.Gross() - LineDiscount(o, i)) + R"(","price":)" + Money(l.price) + "}";
    }
    // Punctuates the digits, "12345678901" becoming "123.456.789-01". A text shorter than nine
    // characters makes substr throw, so each order needs its cpf.
    const std::string cpf = o.cpf.substr(0, 3) + "." + o.cpf.substr(3, 3) + "." + o.cpf.substr(6, 3) + "-" +
                            o.cpf.substr(9);
    // An address as the store writes it; the Brazilian checkout fields
    // (number, neighborhood) in it and in the order's meta data, by kind.
    auto address = [](const Address& a) {
      // Returns members without the enclosing braces, so that the billing object can add its
      // e-mail, phone and cpf after them.
      return R"("address_1":)" + Quoted(a.street) + R"(,"address_2":)" + Quoted(a.complement) + R"(,"city":)" +
             Quoted(a.city) + R"(,"state":)" + Quoted(a.state) + R"(,"postcode":)" + Quoted(a.zip) +
             R"(,"country":"BR","number":)" + Quoted(a.number) + R"(,"neighborhood":)" + Quoted(a.neighborhood);
    };
    // Uses two ids, AId and AId + 1, which is why the calls below pass 1 and 3.
    auto meta = [](const char* AKind, const Address& a, int AId) {
      return R"({"id":)" + std::to_string(AId) + R"(,"key":"_)" + AKind + R"(_number","value":)" + Quoted(a.number) +
             R"(},{"id":)" + std::to_string(AId + 1) + R"(,"key":"_)" + AKind + R"(_neighborhood","value":)" +
             Quoted(a.neighborhood) + "}";
    };
    // With no carrier the "shipping_lines" array stays empty, while "shipping_total" still states
    // the freight.
    const std::string shippingLines =
        o.carrier.empty() ? std::string()
                          : R"({"id":1,"method_title":)" + Quoted(o.carrier) + R"(,"method_id":"flat_rate","total":")" +
                                Money(o.freight) + R"("})";
    // In these formats "mm" is the month and "nn" the minutes. The "T" is joined by hand between
    // date and time, as in 2024-03-10T14:25:00.
    return R"({"id":)" + std::to_string(o.id) + R"(,"status":)" + Quoted(status_.at(o.id)) +
           R"(,"date_created":")" + FormatDateTime("yyyy-mm-dd", o.created) + "T" +
           FormatDateTime("hh:nn:ss", o.created) + R"(","total":")" + Money(o.StatedTotal()) + R"(","discount_total":")" +
           Money(o.AllDiscounts()) + R"(","shipping_total":")" + Money(o.freight) +
           R"(","customer_note":"","payment_method":)" + Quoted(o.payment) + R"(,"payment_method_title":)" +
           Quoted(o.payment.empty() ? "" : "Pagamento " + o.payment) + R"(,"transaction_id":"",)" +
           R"("billing":{"first_name":)" + Quoted(o.buyer) + R"(,"last_name":"","company":"",)" + address(o.billing) +
           R"(,"email":"cliente@contrato.com.br","phone":"(44) 3222-1000","cellphone":"","cpf":")" + cpf +
           R"(","rg":"","persontype":"F","birthdate":""},)" +
           R"("shipping":{"first_name":)" + Quoted(o.recipient.empty() ? o.buyer : o.recipient) + R"(,"last_name":"","company":"",)" +
           address(o.shipping) + R"(},"meta_data":[)" + meta("billing", o.billing, 1) + "," +
           meta("shipping", o.shipping, 3) + R"(],"shipping_lines":[)" + shippingLines + R"(],"line_items":[)" +
           lines + "]}";
  }

  // Status by order id, guarded by mutex_. It is kept apart from orders_ so that an
  // acknowledgement or ChangeStatus moves an order without touching its contents.
  std::map<std::int64_t, std::string> status_;
};

}  // namespace

// Runs the whole parameterised PlatformContract suite against this adapter, with PlatformName
// supplying the suffix of each test's name.
INSTANTIATE_TEST_SUITE_P(WooCommerce, PlatformContract,
                         ::testing::Values(contract::Platform::Of<WooCommerceContract>("WooCommerce")),
                         contract::PlatformName);

}  // namespace orv::test
