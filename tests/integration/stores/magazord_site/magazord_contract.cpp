// The Magazord site in the platform contract: a store ("/v2/site/loja")
// whose orders are listed per day and status ("dataHora[gte]",
// "dataHora[lte]", "situacao") in pages by number ("page", "limit"; the
// answer's "has_more", "total" and "limit" say how many), each order read
// whole by "/v2/site/pedido/<code>" and its buyer by "/v2/site/pessoa/<id>";
// an approved order (status 4) is moved to ORDER_SYNC by a PUT of its
// "situacao", which takes it out of the list; an invoice goes to
// "/v2/site/pedido/<document>/notaFiscal" with its NF-e XML.
#include <cstdio>
#include <map>
#include <set>

#include "base/dmd_integration_orvadm.h"
#include "format_settings.h"
#include "json_text.h"
#include "magazord_site/magazord_rest_v1.h"
#include "platform_contract.h"

namespace orv::test {
namespace {

using namespace contract;

constexpr const char* kMagazordContractResource = "/api";
constexpr int kApproved = 4;
constexpr int kMagazordContractTaken = 5;
constexpr int kInAnalysis = 3;  // another status the store's operator sets

// The store's code of an order and the order it names (0 for none).
std::string CodeOf(std::int64_t AId) { return "MZ" + std::to_string(AId); }
std::int64_t IdOf(const std::string& ACode) {
  std::int64_t id = 0;
  return std::sscanf(ACode.c_str(), "MZ%ld", &id) == 1 ? id : 0;
}

// The site's client with a page bound of 3 a listing and pass, so that a
// list can pass it.
class BoundedMagazordSite : public TOrvMagazordRESTV1 {
 public:
  static constexpr int kBound = 3;
  int MaxOrderPages() const override { return kBound; }
};

class MagazordSiteContract : public PlatformAdapter {
 public:
  MagazordSiteContract() {
    Server().respondWith([this](const RecordedRequest& r) { return Answer(r); });
  }

  std::string EnviromClass() const override { return "MagazordRESTV1"; }
  void Register() const override { RegisterPlatformClient<BoundedMagazordSite>(EnviromClass()); }
  std::optional<int> PageBound() const override { return BoundedMagazordSite::kBound; }
  bool ModelsDetailFailures() const override { return true; }
  std::map<std::string, std::string> SettingsColumns() const override {
    return {{"RESOURCE_URI", std::string("'") + kMagazordContractResource + "'"},
            {"AUTHENTICATION", "2"},
            {"CONSUMER_KEY", "'mz-contrato'"},
            {"CONSUMER_SECRET", "'mz-segredo-contrato'"},
            {"ORDER_STATUS", "'" + std::to_string(kApproved) + "'"},
            {"ORDER_SYNC", "'" + std::to_string(kMagazordContractTaken) + "'"}};
  }
  // The list takes the situations' ids, not their names.
  std::optional<std::string> RefusedStatusSetting() const override { return "aprovado"; }
  std::optional<std::string> NotApplicable(Scenario AScenario) const override {
    if (AScenario == Scenario::TokenRefused)
      return "Magazord takes HTTP Basic with the settings' key and secret: no token is asked for";
    if (AScenario == Scenario::FullAnswerOfOneInstant)
      return "the site pages its list by number (\"page\", \"limit\", \"has_more\"): no answer is cut without a next page";
    if (AScenario == Scenario::StatusLostByAnOlderRelease)
      return "the site's order is read by its code within its store's listing, which a record does not keep: "
             "an order no listing brings is not read (one listed again gets its status)";
    return std::nullopt;
  }

  int PageSize() const override { return 4; }
  void SetOrders(std::vector<Order> AOrders) override {
    std::lock_guard lock(mutex_);
    for (Order& o : AOrders) {
      status_[o.id] = kApproved;
      orders_[o.id] = std::move(o);
    }
  }
  std::string ListResource() const override { return "/v2/site/pedido?"; }
  std::vector<std::string> OrderStatuses() const override {
    return {std::to_string(kApproved), std::to_string(kInAnalysis)};
  }
  bool ChangeStatus(std::int64_t AOrder) override {
    std::lock_guard lock(mutex_);
    status_[AOrder] = kInAnalysis;
    return true;
  }
  std::optional<std::string> StatusSettingOfAChange() const override {
    return std::to_string(kApproved) + "," + std::to_string(kInAnalysis);
  }
  std::optional<std::string> Lacks(Field AField) const override {
    if (AField == Field::BillingAddress)
      return "the order gives one address (logradouro, numero, ...), where it goes; the person's addresses "
             "(pessoaEndereco) are read only for whether there is one, and the customer takes the order's";
    if (AField == Field::Recipient) return "the order names no recipient apart from the person";
    if (AField == Field::Carrier) return "the client reads no carrier of the order";
    return std::nullopt;
  }
  bool KeepsLineDiscounts() const override { return true; }
  std::vector<std::string> InvoiceUploads(std::int64_t AOrder) const override {
    std::lock_guard lock(mutex_);
    const auto it = invoices_.find(AOrder);
    return it == invoices_.end() ? std::vector<std::string>{} : it->second;
  }

 private:
  std::optional<FakeReply> Answer(const RecordedRequest& r) {
    if (r.path.rfind(kMagazordContractResource, 0) != 0) return std::nullopt;
    const std::string path = r.path.substr(std::string(kMagazordContractResource).size());
    if (r.method == "GET" && path == "/v2/site/loja") {
      std::lock_guard lock(mutex_);
      since_.reset();  // a pass starts with the stores
      return FakeReply(200, R"({"status":"success","data":{"items":[{"id":3,"codigo":0}]}})");
    }
    if (r.method == "GET" && path == "/v2/site/pedido") return ListReply(List(r));
    char code[32] = {}, rest[16] = {};
    std::int64_t person = 0;
    if (r.method == "GET" && std::sscanf(path.c_str(), "/v2/site/pessoa/%ld", &person) == 1)
      return DetailReply(person, Person(person));
    const int parts = std::sscanf(path.c_str(), "/v2/site/pedido/%31[^/]/%15s", code, rest);
    if (r.method == "GET" && parts == 1) return DetailReply(IdOf(code), Detail(IdOf(code)));
    if (r.method == "PUT" && parts == 2 && std::string(rest) == "situacao") return Status(code, r.body);
    if (r.method == "POST" && parts == 2 && std::string(rest) == "notaFiscal") return TakeInvoice(code, r.body);
    return std::nullopt;
  }

  // A page of the approved orders of the day asked for; the store holds a
  // page to its own cap whatever the limit asked, and says whether more follow.
  FakeReply List(const RecordedRequest& r) {
    std::lock_guard lock(mutex_);
    const std::string from = QueryValue(r, "dataHora[gte]"), to = QueryValue(r, "dataHora[lte]");
    TDateTime day = 0;
    int y = 0, m = 0, d = 0;
    if (std::sscanf(from.c_str(), "%d-%d-%d", &y, &m, &d) == 3) day = EncodeDate(y, m, d);
    if (!since_ || day < *since_) since_ = day;
    std::set<int> statuses;
    const std::string situacao = QueryValue(r, "situacao");
    for (const char* at = situacao.c_str(); *at;) {
      statuses.insert(std::atoi(at));
      while (*at && *at != ',') ++at;
      if (*at == ',') ++at;
    }
    std::vector<const Order*> listed;
    for (const auto& [id, order] : orders_) {
      const std::string created = FormatDateTime("yyyy-mm-dd", order.created);
      if (statuses.count(status_[id]) && created >= from && created <= to) listed.push_back(&order);
    }
    const std::size_t size = PageSize();
    const std::size_t page = QueryValue(r, "page").empty() ? 1 : std::stoul(QueryValue(r, "page"));
    std::string items;
    for (std::size_t n = (page - 1) * size; n < std::min(listed.size(), page * size); ++n)
      items += std::string(items.empty() ? "" : ",") + R"({"id":)" + std::to_string(listed[n]->id) +
               R"(,"codigo":")" + CodeOf(listed[n]->id) + R"(","pessoaNome":)" + Quoted(listed[n]->buyer) + "}";
    return FakeReply(200, R"({"status":"success","data":{"page":)" + std::to_string(page) + R"(,"limit":)" +
                              std::to_string(size) + R"(,"total":)" + std::to_string(listed.size()) +
                              R"(,"has_more":)" + (page * size < listed.size() ? "true" : "false") +
                              R"(,"items":[)" + items + "]}}");
  }

  // An order read whole: a line known only by its bar code has a code of the
  // store's own and the bar code as its "ean"; a size sold as a variation is
  // its derivation (code, id, bar code); each line's discount is its own, the
  // order's holds them all.
  FakeReply Detail(std::int64_t AId) {
    std::lock_guard lock(mutex_);
    const auto it = orders_.find(AId);
    if (it == orders_.end()) return FakeReply(404, R"({"status":"error","message":"Pedido não encontrado"})");
    const Order& o = it->second;
    std::string lines;
    for (const Line& l : o.lines) {
      const bool barCode = l.sku == kBarCode;
      lines += std::string(lines.empty() ? "" : ",") + R"({"quantidade":)" + Money(l.quantity) +
               R"(,"valorUnitario":")" + Money(l.price) + R"(","valorItem":")" + Money(l.Gross()) +
               R"(","valorDesconto":")" + Money(l.discount) + R"(","produtoId":)" + std::to_string(l.productID) +
               R"(,"produtoDerivacaoCodigo":)" + Quoted(barCode ? "MZ-" + std::to_string(l.productID) : l.sku) +
               R"(,"produtoDerivacaoId":)" + std::to_string(l.variantID ? l.variantID : l.productID * 10) +
               R"(,"ean":)" + Quoted(barCode ? l.sku : l.barCode) + "}";
    }
    return FakeReply(
        200, R"({"status":"success","data":{"id":)" + std::to_string(o.id) + R"(,"codigo":")" + CodeOf(o.id) +
                 R"(","dataHora":")" + DateTimeText(o.created) + R"(","valorProduto":")" + Money(o.Products()) +
                 R"(","valorFrete":")" + Money(o.freight) + R"(","valorDesconto":")" + Money(o.AllDiscounts()) +
                 R"(","valorTotal":")" + Money(o.StatedTotal()) + R"(","pedidoSituacao":)" +
                 std::to_string(status_[o.id]) + R"(,"pedidoSituacaoDescricao":)" +
                 Quoted(status_[o.id] == kInAnalysis ? "Em Análise" : "Aprovado") + R"(,"pessoaId":)" +
                 std::to_string(o.id) + R"(,"pessoaNome":)" + Quoted(o.buyer) +
                 R"(,"email":"cliente@contrato.com.br","logradouro":)" + Quoted(o.shipping.street) +
                 R"(,"numero":)" + Quoted(o.shipping.number) + R"(,"complemento":)" + Quoted(o.shipping.complement) +
                 R"(,"bairro":)" + Quoted(o.shipping.neighborhood) + R"(,"cep":)" + Quoted(o.shipping.zip) +
                 R"(,"cidadeNome":)" + Quoted(o.shipping.city) + R"(,"estadoSigla":)" + Quoted(o.shipping.state) +
                 R"(,"formaPagamentoId":)" + Quoted(o.payment) +
                 R"(,"marketplaceNome":"","arrayPedidoRastreio":[{"pedidoItem":[)" + lines + "]}]}}");
  }

  FakeReply Person(std::int64_t AId) {
    std::lock_guard lock(mutex_);
    const auto it = orders_.find(AId);
    if (it == orders_.end()) return FakeReply(404, R"({"status":"error","message":"Pessoa não encontrada"})");
    const Order& o = it->second;
    const std::string cpf =
        o.cpf.substr(0, 3) + "." + o.cpf.substr(3, 3) + "." + o.cpf.substr(6, 3) + "-" + o.cpf.substr(9);
    return FakeReply(200, R"({"status":"success","data":{"tipo":1,"cpfCnpj":")" + cpf + R"(","nome":)" +
                              Quoted(o.buyer) + R"(,"pessoaEndereco":[{"id":1}],)" +
                              R"("pessoaContato":[{"tipo":2,"contato":"(44)99876-5432"}]}})");
  }

  // A status of an imported order (ORDER_SYNC, counted) or of an invoiced one.
  FakeReply Status(const std::string& ACode, const std::string& ABody) {
    const std::int64_t id = IdOf(ACode);
    json::Value body;
    const bool taken = id > 0 && json::TryParse(ABody, body) && body.IsObject() &&
                       body.AsObject().Find("situacao") && body.AsObject().Find("situacao")->Text() ==
                                                                   std::to_string(kMagazordContractTaken);
    if (!taken) return FakeReply(200, R"({"status":"success"})");
    FakeReply reply = PushReply(id, FakeReply(200, R"({"status":"success"})"));
    if (reply.status == 200 && !reply.drop) {
      std::lock_guard lock(mutex_);
      status_[id] = kMagazordContractTaken;  // out of the list of approved orders
    }
    return reply;
  }

  // An invoice of the order whose document is ADocument (its id).
  FakeReply TakeInvoice(const std::string& ADocument, const std::string& ABody) {
    json::Value body;
    if (!json::TryParse(ABody, body) || !body.IsObject())
      return FakeReply(400, R"({"status":"error","message":"JSON inválido"})");
    std::string xml;
    if (const json::Value* nfes = body.AsObject().Find("notaFiscal"); nfes && nfes->IsArray() && !nfes->AsArray().empty())
      if (const json::Value* x = nfes->AsArray()[0].IsObject() ? nfes->AsArray()[0].AsObject().Find("xml") : nullptr;
          x && x->IsString())
        xml = x->AsString();
    std::lock_guard lock(mutex_);
    invoices_[std::stoll(ADocument)].push_back(xml);
    return FakeReply(200, R"({"status":"success"})");
  }

  std::map<std::int64_t, int> status_;
  std::map<std::int64_t, std::vector<std::string>> invoices_;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(MagazordSite, PlatformContract,
                         ::testing::Values(contract::Platform::Of<MagazordSiteContract>("MagazordSite")),
                         contract::PlatformName);

}  // namespace orv::test
