#pragma once
// The quote intake: one order from outside the ERP (TOrvanePV) becomes one
// quote, the ORCAMENTO header, one ORC_CORP row per item (per product unless
// setting "185FAT" is on: the lines of a product at one unit price, to the
// cent, add up in its row, each size in its column; at two prices the order
// is refused), the row linking the quote to the outside record
// (UMOVME_ACTIVITYHISTORY; none for an order with no outside record, as an
// app's) and one UMOVME_GEOCOORDENADAS row per position,
// all in one transaction: when the header or any item is refused nothing is
// written, the result is 0 and GetMensagem says why. The history and position
// rows do not decide the quote's fate (a repeated history id leaves the quote
// without the link, unless the order is a uMov.me visit: SetVisitaUmovMe, whose
// quote also commits with its record in ORV_PEDIDOS_GRAVADOS, read when the
// visit comes again: RegravarOrcamento).
//
// Also the app's lists of its quotes and orders, delivery types and Magento
// order status, and the two quote procedures; bound per session, its filters
// hold for the session's next calls.
#include <array>
#include <cstdint>
#include <optional>
#include <functional>
#include <string>
#include <string_view>

#include "orvane_pv.h"
#include "remote_class.h"
#include "srv_orvrep_base.h"

namespace orv {

// Messages of the intake's checks, in the order they run.
inline constexpr std::string_view kMsgTabelaPreco = "Código da Tabela de Preço não informado(a)!";
inline constexpr std::string_view kMsgDataEmissao = "Data de Emissão não informada!";
inline constexpr std::string_view kMsgFilial = "Código da Matriz/Filial não informado";
inline constexpr std::string_view kMsgProdutos = "Lista de Produtos não informado";
inline constexpr std::string_view kMsgTotalProdutos = "Valor Total do(s) Produto(s) não informado";
inline constexpr std::string_view kMsgTotalPedido = "Valor Total do Pedido não informado";
inline constexpr std::string_view kMsgCondPgto = "Código Condição de Pagamento não informado";
inline constexpr std::string_view kMsgTipoCobranca = "Código Tipo de Cobrança não informado";

// Why an item's quantities cannot go on a quote: a negative quantity of the
// item or of a size (gd[0] is position 01); empty when they can.
std::string NegativeQuantity(std::string_view product, double quantidade, const std::array<double, 30>& sizes);

// Whether a size quantity sent as text is a number, as the order's quantities
// are read (Brazilian format, blanks around); "", "abc" and "0x10" are not.
bool IsQuantityText(std::string_view text);
// Why a size of the product's grid cannot go on a quote: its quantity is not a
// number (position 1 to 30).
std::string NotANumberQuantity(std::string_view product, int position, std::string_view text);

// The record with its texts as WIN1252 keeps them ('?' for each character it
// lacks): how the platforms' orders (uMov.me visits, Magento orders) are
// kept, while the table classes refuse such a text (an app's is refused).
TOrvanePV InWin1252(TOrvanePV record);

class TOrvSrvDbaClientes;

// A new customer's billing address taken from its main address (street and
// number, complement, district, city, UF, CEP).
void SetCobrancaDoEndereco(TOrvSrvDbaClientes& customer);

namespace fb {
class Transaction;
}

// Rows of a caller written in the quote's own transaction, after its items
// (the link of an outside order to its quote): false, with the reason, or a
// throw refuses the whole quote.
using TQuoteRowsWriter = std::function<bool(fb::Transaction&, std::int32_t quote, std::string& message)>;

// A caller's own check of an order, run after the intake's checks and before
// anything is written: the refusal's text, or empty to go on.
using TOrderCheck = std::function<std::string(const TOrvAdmPedidoVenda&)>;

// Sends the e-mail of a movement (quote or order) with that number.
using TOrvEmailSender = std::function<void(TOrvAdmMovimento, std::int32_t)>;

class TOrvSrvDbaOrvAdmPedidos : public TOrvSrvDbaOrvRepBase {
 public:
  static const remote::ClassInfo& RemoteClass();
  // Resets the four list filters (not the e-mail switch).
  void Default() override;

  static void SetDefaltOrvanePV(TOrvanePV& Value) { Value = {}; }

  // The new quote's number; 0 when refused (the reason in GetMensagem) or not
  // a quote (IsOrcamento false: nothing is written).
  std::int32_t SetNovoPedidoVenda(const TOrvanePV& OrvanePV, bool IsOrcamento, std::int32_t CodigoCliente,
                                  bool IsValidarPedidos);
  // A uMov.me visit imported before and listed again (its quote found by its
  // history row), by the quote's record in ORV_PEDIDOS_GRAVADOS, as a
  // store's order: unchanged, nothing is written; its items with their
  // amounts are written where the quote still holds what the visit wrote,
  // in one transaction with the record; what the quote does not take (its
  // header, items the operator changed, a quote deleted or imported before
  // the record was kept) is in GetMensagem, once: the record then holds the
  // change. False when it could not be done (the reason in GetMensagem).
  bool RegravarOrcamento(const TOrvanePV& OrvanePV);
  // True when the last refusal came from the order's own data (a check, or
  // lines of one product at two prices): sent again as it stands, it would
  // be refused again. False for a refusal of the database, which may pass.
  bool IsRecusaDefinitiva() const { return FRecusaDefinitiva; }
  // The new customer's code, -1 when the insert failed (the reason in
  // GetMensagem); the customer another order made meanwhile with the
  // document, in any process, when there is one (never two customers of one
  // document: customer_document_rule.h).
  std::int32_t SetNovoCliente(const TOrvanePV& OrvanePV);

  void EnviarEmail(TOrvAdmMovimento AMovimento, std::int32_t ALancamento);
  void SetEnviarEmail(bool Value) { FEnviarEmail = Value; }
  // The sender EnviarEmail uses (by default the quote e-mail of
  // TOrvDAOAdmSalesOrder, and the order confirmation of
  // TOrvSrvEmlEnvioPedidosEmail).
  void SetEmailSender(TOrvEmailSender sender) { FEmailSender = std::move(sender); }
  void SetQuoteRowsWriter(TQuoteRowsWriter writer) { FQuoteRowsWriter = std::move(writer); }
  // The order is a uMov.me visit: its history row is what marks the visit
  // imported, so it takes the place of a row another road (a Magento order
  // of that number) left under its id. Otherwise the row is added only when
  // the id is free.
  void SetVisitaUmovMe(bool Value) { FVisitaUmovMe = Value; }
  // Refuses with its text (the order's own data: IsRecusaDefinitiva) what it refuses.
  void SetOrderCheck(TOrderCheck check) { FOrderCheck = std::move(check); }

  // EnviarEmail for a caller: a quote (or an order) his lists hold, else
  // refused as one that does not exist, nothing sent.
  void EnviarEmailDoUsuario(TOrvAdmMovimento AMovimento, std::int32_t ALancamento);
  // A quote number (a whole number, refused otherwise), bound as the
  // procedure's argument; a blank text runs nothing. A quote the caller's
  // lists do not hold is refused as one that does not exist, nothing run.
  void SetUpdateOrcamento(const std::string& ALancamento);
  void SetPedidoAcrescimoUnitarioGradeTabela(const std::string& ALancamento);

  void SetCodigoPedidoOrcamento(std::int32_t Value) { FCodigoPedidoOrcamento = Value; }
  void SetCodigoOrcamento(std::int32_t Value) { FCodigoOrcamento = Value; }
  void SetIsOrcamentoGerado(bool Value) { FIsOrcamentoGerado = Value; }
  // A comma list of quote numbers, refused unless every item is a whole number.
  void SetListaOrcamento(const std::string& Value);

  remote::TableStream GetOrcamentos(std::int32_t Vendedor);
  remote::TableStream GetPedidos(std::int32_t Vendedor);
  remote::TableStream GetStatusPedidosMagento();
  remote::TableStream GetTiposEntregas();
  // Served by the receivables class: always no rows.
  remote::TableStream GetReceberVencidos(std::int32_t Vendedor);

 private:
  bool Validate(const TOrvAdmPedidoVenda& pv);
  std::int32_t GravarOrcamento(const TOrvanePV& OrvanePV, std::int32_t CodigoCliente);
  // SetNovoCliente's work in the open transaction; the code, or -1 refused.
  std::int32_t NewCustomerIn(const TOrvanePV& OrvanePV, const std::string& document);
  std::string ListFilter(std::int32_t Vendedor);
  // The caller's scope over the quote and order views, as his lists: his own
  // salesman's, first or second, unless he sees the others' (then none, as
  // for the service's own work).
  std::optional<std::string> ScopeCondition();
  static std::string SalesManCondition(std::int32_t Vendedor);
  // Whether the caller's lists hold the quote (or the order) of that number.
  bool InScope(TOrvAdmMovimento AMovimento, std::int32_t ANumero);
  [[noreturn]] static void ThrowNotFound(TOrvAdmMovimento AMovimento);

  std::int32_t FCodigoPedidoOrcamento = 0;
  std::int32_t FCodigoOrcamento = 0;
  bool FIsOrcamentoGerado = false;
  bool FEnviarEmail = false;
  bool FRecusaDefinitiva = false;
  bool FVisitaUmovMe = false;
  std::string FListaOrcamento;
  TOrvEmailSender FEmailSender;
  TQuoteRowsWriter FQuoteRowsWriter;
  TOrderCheck FOrderCheck;
};

}  // namespace orv

namespace orv::remote {

// A movement travels as its ordinal: 0 a quote, 1 a sales order.
template <>
struct ValueTraits<TOrvAdmMovimento> {
  static constexpr Kind kind = Kind::Integer;
  static TOrvAdmMovimento From(Value& v) {
    const auto n = std::get<std::int32_t>(v);
    if (n != 0 && n != 1) throw BadValue("Movimento inválido: " + std::to_string(n));
    return static_cast<TOrvAdmMovimento>(n);
  }
};

}  // namespace orv::remote
