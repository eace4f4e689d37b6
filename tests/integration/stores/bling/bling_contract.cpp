// Bling in the platform contract: orders issued in a window and waiting in a
// situation ("filters": dataEmissao[from TO to];idSituacao[...]), listed in
// pages of 100 by number ("page"; v2 answers carry no paging members, and a
// page past the last is 404 with Bling's code 14), each order whole in the
// list with its items' codes and bar codes; ORDER_SYNC is the situation an
// imported order is moved to (a PUT of an XML form), which takes it out of
// the list.
#include <cstdio>
#include <map>

#include "base/dmd_integration_orvadm.h"
#include "bling/bling_rest_v1.h"
#include "format_settings.h"
#include "platform_contract.h"

namespace orv::test {
namespace {

using namespace contract;

constexpr const char* kBlingContractResource = "/Api/v2";
constexpr const char* kWaiting = "6";
constexpr const char* kTaken = "15";
constexpr const char* kVerified = "24";

// The value of one pair of a form or query text, decoded.
std::string BlingContractFormValue(const std::string& AText, const std::string& AName) {
  RecordedRequest r;
  r.query = AText;
  return QueryValue(r, AName);
}

// Bling's client with a page bound of 3 a pass, so that a list can pass it.
class BoundedBling : public TOrvBlingRESTV1 {
 public:
  static constexpr int kBound = 3;
  int MaxOrderPages() const override { return kBound; }
};

class BlingContract : public PlatformAdapter {
 public:
  BlingContract() {
    Server().respondWith([this](const RecordedRequest& r) { return Answer(r); });
  }

  std::string EnviromClass() const override { return "BlingRESTV1"; }
  void Register() const override { RegisterPlatformClient<BoundedBling>(EnviromClass()); }
  std::map<std::string, std::string> SettingsColumns() const override {
    return {{"RESOURCE_URI", std::string("'") + kBlingContractResource + "'"},
            {"CONSUMER_KEY", "'bl-chave-contrato'"},
            {"ORDER_STATUS", std::string("'") + kWaiting + "'"},
            {"ORDER_SYNC", std::string("'") + kTaken + "'"}};
  }
  std::optional<std::string> NotApplicable(Scenario AScenario) const override {
    if (AScenario == Scenario::StatusLostByAnOlderRelease)
      return "Bling's orders are read as its list brings them: an order no list brings is not read (one listed "
             "again gets its status)";
    if (AScenario == Scenario::TokenRefused)
      return "Bling's v2 API takes the fixed API key of the settings (apikey) with every request: no token is asked "
             "for";
    if (AScenario == Scenario::FullAnswerOfOneInstant)
      return "Bling pages its list by number (\"page\"): no answer is cut without a next page";
    if (AScenario == Scenario::InvoiceXml) return "Bling takes no invoices from the ERP: its invoice step sends nothing";
    if (AScenario == Scenario::DetailRefused || AScenario == Scenario::DetailCut)
      return "Bling's v2 order list carries each order whole: no order detail is read";
    return std::nullopt;
  }
  // Bling's filter takes the situations' ids, not their names.
  std::optional<std::string> RefusedStatusSetting() const override { return "Em aberto"; }
  std::optional<int> PageBound() const override { return BoundedBling::kBound; }

  int PageSize() const override { return static_cast<int>(TOrvBlingRESTV1::kOrdersPerPage); }
  void SetOrders(std::vector<Order> AOrders) override {
    std::lock_guard lock(mutex_);
    for (Order& o : AOrders) {
      situation_[o.id] = kWaiting;
      orders_[o.id] = std::move(o);
    }
  }
  std::string ListResource() const override { return "/pedidos/json"; }
  bool KeepsLineDiscounts() const override { return true; }
  // Bling's order names its situation by name.
  std::vector<std::string> OrderStatuses() const override { return {"Em aberto", "Verificado"}; }
  // The order moves to "Verificado" (24), listed when the filter names it.
  bool ChangeStatus(std::int64_t AOrder) override {
    std::lock_guard lock(mutex_);
    situation_[AOrder] = kVerified;
    return true;
  }
  std::optional<std::string> StatusSettingOfAChange() const override {
    return std::string(kWaiting) + "," + kVerified;
  }

 private:
  std::optional<FakeReply> Answer(const RecordedRequest& r) {
    if (r.path.rfind(kBlingContractResource, 0) != 0) return std::nullopt;
    const std::string path = r.path.substr(std::string(kBlingContractResource).size());
    if (r.method == "GET" && path == "/pedidos/json") return ListReply(List(r));
    std::int64_t id = 0;
    char rest[8] = {};
    if (r.method == "PUT" && std::sscanf(path.c_str(), "/pedido/%ld/%7s", &id, rest) == 2 && std::string(rest) == "json") {
      const std::string xml = BlingContractFormValue(r.body, "xml");
      const std::string wanted = std::string("<idSituacao>") + kTaken + "</idSituacao>";
      if (xml.find(wanted) == std::string::npos) return FakeReply(200, R"({"retorno":{}})");
      FakeReply reply = PushReply(id, FakeReply(200, R"({"retorno":{"pedidos":[{"pedido":{"idPedido":")" +
                                                         std::to_string(id) + R"("}}]}})"));
      if (reply.status == 200 && !reply.drop) {
        std::lock_guard lock(mutex_);
        situation_[id] = kTaken;  // out of the listed situation
      }
      return reply;
    }
    return std::nullopt;
  }

  // A page of the orders issued in the filter's window and waiting in its
  // situation, 100 to a page; past the last page Bling says "nothing found".
  FakeReply List(const RecordedRequest& r) {
    std::lock_guard lock(mutex_);
    const std::string filter = QueryValue(r, "filters");
    int day = 0, month = 0, year = 0;
    TDateTime from = 0;
    if (std::sscanf(filter.c_str(), "dataEmissao[%d/%d/%d", &day, &month, &year) == 3)
      from = EncodeDate(year, month, day);
    since_ = from;
    const auto open = filter.find("idSituacao["), close = filter.find(']', open);
    const std::string situations =
        open == std::string::npos ? "" : "," + filter.substr(open + 11, close - open - 11) + ",";
    std::vector<const Order*> listed;
    for (const auto& [id, order] : orders_)
      if (situations.find("," + situation_[id] + ",") != std::string::npos && order.created >= from)
        listed.push_back(&order);
    const std::size_t size = PageSize();
    const std::size_t page = QueryValue(r, "page").empty() ? 1 : std::stoul(QueryValue(r, "page"));
    std::string list;
    for (std::size_t n = (page - 1) * size; n < std::min(listed.size(), page * size); ++n)
      list += std::string(list.empty() ? "" : ",") + OrderJson(*listed[n], situation_[listed[n]->id]);
    if (list.empty())
      return FakeReply(404, R"({"retorno":{"erros":[{"erro":{"cod":14,"msg":"A informacao desejada nao foi encontrada"}}]}})");
    return FakeReply(200, R"({"retorno":{"pedidos":[)" + list + "]}}");
  }

  // An order as Bling's v2 lists it: a line known only by its bar code has a
  // code of Bling's own and the bar code as its gtin.
  // A variation is an item of its own code; "descontoItem" is the line's
  // own discount, "desconto" the order's.
  static std::string OrderJson(const Order& o, const std::string& ASituation) {
    std::string items;
    for (std::size_t i = 0; i < o.lines.size(); ++i) {
      const Line& l = o.lines[i];
      const bool barCode = l.sku == kBarCode;
      items += std::string(items.empty() ? "" : ",") + R"({"item":{"codigo":)" +
               Quoted(barCode ? "BL" + std::to_string(l.productID) : l.sku) + R"(,"descricao":"produto )" +
               std::to_string(l.productID) + R"(","quantidade":")" + Money(l.quantity) + R"(","valorunidade":")" +
               Money(l.price) + R"(","descontoItem":")" + Money(l.discount) + R"(","gtin":)" +
               Quoted(barCode ? l.sku : l.barCode) + "}}";
    }
    const std::string cpf =
        o.cpf.substr(0, 3) + "." + o.cpf.substr(3, 3) + "." + o.cpf.substr(6, 3) + "-" + o.cpf.substr(9);
    // an address as Bling writes it (its zip code "87.020-000")
    auto address = [](const Address& a) {
      return R"("endereco":)" + Quoted(a.street) + R"(,"numero":)" + Quoted(a.number) + R"(,"complemento":)" +
             Quoted(a.complement) + R"(,"bairro":)" + Quoted(a.neighborhood) + R"(,"cidade":)" + Quoted(a.city) +
             R"(,"uf":)" + Quoted(a.state) + R"(,"cep":)" + Quoted(a.zip.substr(0, 2) + "." + a.zip.substr(2));
    };
    const std::string parcels =
        o.payment.empty() ? std::string()
                          : R"({"parcela":{"idLancamento":"1","valor":")" + Money(o.StatedTotal()) +
                                R"(","dataVencimento":"2026-03-09","obs":"","destino":1,"forma_pagamento":{"id":)" +
                                Quoted(o.payment) + R"(,"descricao":"Pix","codigoFiscal":17}}})";
    return R"({"pedido":{"numero":")" + std::to_string(o.id) + R"(","numeroPedidoLoja":"","loja":"","tipoIntegracao":"",)" +
           R"("situacao":)" + Quoted(ASituation == kVerified ? "Verificado" : "Em aberto") + R"(,"data":")" + FormatDateTime("yyyy-mm-dd", o.created) +
           R"(","dataPrevista":"","observacoes":"","totalprodutos":")" + Money(o.Products()) + R"(","totalvenda":")" +
           Money(o.StatedTotal()) + R"(","valorfrete":")" + Money(o.freight) + R"(","desconto":")" + Money(o.discount) +
           R"(","cliente":{"nome":)" + Quoted(o.buyer) + R"(,"cnpj":")" + cpf +
           R"(","rg":"","ie":"","email":"cliente@contrato.com.br","celular":"(44) 998765432","fone":"",)" +
           address(o.billing) + R"(},"transporte":{"transportadora":)" + Quoted(o.carrier) +
           R"(,"tipo_frete":"R","enderecoEntrega":{"nome":)" + Quoted(o.recipient.empty() ? o.buyer : o.recipient) +
           "," + address(o.shipping) + R"(}},"itens":[)" + items + R"(],"parcelas":[)" + parcels + "]}}";
  }

  std::map<std::int64_t, std::string> situation_;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Bling, PlatformContract, ::testing::Values(contract::Platform::Of<BlingContract>("Bling")),
                         contract::PlatformName);

}  // namespace orv::test
