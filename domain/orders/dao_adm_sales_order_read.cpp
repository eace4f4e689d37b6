// The read side of the sales-order object: the order list and detail, the
// shipping check, the quote list and pick lists, the dashboard totals, the
// sales rankings and the classification lists.
#include <cfenv>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "dao_adm_sales_order.h"
#include "db_query_base.h"
#include "format_settings.h"
#include "json_date_time.h"
#include "lib_json.h"
#include "lib_system.h"
#include "model_item_base.h"
#include "orvane_adm_types.h"
#include "qry_budgets_list.h"
#include "qry_business_totals.h"
#include "qry_order_validate.h"
#include "qry_product_ranking.h"
#include "qry_ratings.h"
#include "qry_user_financial_documents.h"
#include "qry_sale_order.h"
#include "qry_sales_order_list.h"
#include "sql_text.h"

namespace orv {
namespace {

constexpr char kDQ = '"';
constexpr std::int32_t kPageRows = 30;

std::int32_t Low32(std::int64_t value) { return static_cast<std::int32_t>(value); }

TOrvJSONObject Wrap(const json::Object& filter) {
  const json::Value value(filter);
  return TOrvJSONObject::ParseJson(&value);
}

// List rows: "yyyy-mm-ddThh:nn:ss.zzzZ" of the stored value, the zero date
// for none.
std::string ListDate(TDateTime value) { return DateToISO8601(value, true); }

// The integers of an array member; a member that is missing or not an array
// gives none.
TOrvArrInteger IntegerList(const TOrvJSONObject& filter, std::string_view field) {
  TOrvArrInteger list;
  if (const json::Value* value = filter.GetValue(field); value && value->IsArray())
    TOrvJSONObject::ParseArray(value->IfArray(), list);
  return list;
}

// Each element taken as an ordinal (its low 8 bits); a set holds 0 to 7.
template <class Set, class E>
Set SetOf(const TOrvArrInteger& ordinals) {
  Set set;
  for (std::int32_t n : ordinals) set.Include(static_cast<E>(static_cast<std::uint8_t>(n)));
  return set;
}

// The quote-status codes of "statusPedido" as "1,3": blank elements are
// skipped; nullopt when any other element is not a whole number.
std::optional<std::string> StatusCodes(const TOrvJSONObject& filter) {
  std::string list;
  const json::Value* value = filter.GetValue("statusPedido");
  if (!value || !value->IsArray()) return list;
  for (const json::Value& element : value->AsArray()) {
    if (element.IsString() && TrimText(element.AsString()).empty()) continue;
    std::int32_t code = 0;
    if (!(element.IsNumber() || element.IsString()) || !TryStrToInt(TrimText(element.Text()), code))
      return std::nullopt;
    if (!list.empty()) list += ',';
    list += std::to_string(code);
  }
  return list;
}

TOrvAdmPeriodoPedido PeriodoOf(std::int32_t value) {
  return static_cast<TOrvAdmPeriodoPedido>(static_cast<std::uint8_t>(value));
}

// To the nearest multiple of 10^-decimals, a tie going to the even neighbour.
double RoundHalfEven(double value, int decimals) {
  const double factor = std::pow(10.0, decimals);
  const int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double rounded = std::nearbyint(value * factor) / factor;
  std::fesetround(mode);
  return rounded;
}

json::Object SalesOrderRow(const TOrvQrySalesOrderList& q) {
  json::Object o;
  o.Add("codigoPedido", q.GetCODIGO_PEDIDO());
  o.Add("emissaoPedido", ListDate(q.GetEMISSAO_PEDIDO()));
  o.Add("entregaPedido", ListDate(q.GetENTREGA_PEDIDO()));
  o.Add("codigoClassifica", q.GetCODIGO_CLASSIFICA());
  o.Add("codigoEmpresa", q.GetCODIGO_FILIAL());
  o.Add("codigoVendedor", q.GetCODIGO_VENDEDOR());
  o.Add("totalPedido", q.GetTOTAL_PEDIDO());
  o.Add("descricaoClassifica", q.GetDESCRICAO_CLASSIFICA());
  o.Add("nomeVendedor", q.GetNOME_VENDEDOR());
  o.Add("fantasiaEmpresa", q.GetFANTASIA_FILIAL());
  o.Add("statusPedido", q.GetSTATUS_PEDIDO());
  o.Add("corStatusPedido", q.GetSTATUS_COR());
  o.Add("codigoPessoa", q.GetCODIGO_PESSOA());
  o.Add("nomePessoa", q.GetNOME_PESSOA());
  o.Add("cidadeUFPessoa", q.GetCIDADE_UF_PESSOA());
  o.Add("statusReservaCodigo", q.GetSTATUS_RESERVA_CODIGO());
  o.Add("statusReservaDescricao", q.GetSTATUS_RESERVA_DESCR());
  o.Add("statusReservaSigla", q.GetSTATUS_RESERVA_SIGLA());
  o.Add("statusExpedicaoCodigo", q.GetEXPEDICAO_CODIGO_STATUS());
  o.Add("statusExpedicaoDescricao", q.GetEXPEDICAO_DESCRICAO_STATUS());
  o.Add("statusExpedicaoPrioridade", q.GetEXPEDICAO_PRIORIDADE());
  o.Add("totalItens", q.GetTOTAL_ITENS());
  o.Add("totalQtde", q.GetTOTAL_QTDE());
  o.Add("qtdeExpedicao", q.GetTOTAL_EXPEDICAO());
  o.Add("qtdeCancelada", q.GetTOTAL_CANCELADOS());
  o.Add("qtdeReservada", q.GetTOTAL_RESERVADO());
  return o;
}

json::Object SaleOrderHeader(const TOrvQrySaleOrder& q) {
  const auto date = [](TDateTime value) { return TOrvLibSystem::ToISO8601(value); };
  json::Object o;
  o.Add("codigoPedido", q.GetCODIGO_PEDIDO());
  o.Add("codigoClassifica", q.GetCODIGO_CLASSIFICA());
  o.Add("dataEmissao", date(q.GetEMISSAO_PEDIDO()));
  o.Add("dataEntrega", date(q.GetENTREGA_PEDIDO()));
  o.Add("codigoEmpresa", q.GetCODIGO_FILIAL());
  o.Add("tipoPessoa", q.GetTIPO_PESSOA());
  o.Add("codigoPessoa", q.GetCODIGO_PESSOA());
  o.Add("codigoTabelaPreco", q.GetCODIGO_TABELA());
  o.Add("documentoPedido", q.GetDOCUMENTO_PEDIDO());
  o.Add("dataConclusao", date(q.GetDATA_FECHAMENTO()));
  o.Add("dataSaida", date(q.GetDATA_SAIDA()));
  o.Add("codigoVendedor", q.GetCODIGO_VENDEDOR());
  o.Add("codigoAtendente", q.GetCODIGO_ATENDENTE());
  o.Add("codigoTransporte", q.GetCODIGO_TRANSPORTE());
  o.Add("codigoFreteConta", q.GetCODIGO_FRETE_CONTA());
  o.Add("volumeFrete", q.GetVOLUME_FRETE());
  o.Add("numeroConhecFrete", q.GetNUM_CONHEC_FRETE());
  o.Add("tipoNumeroConhecFrete", q.GetTIPO_NUM_CONHEC_FRETE());
  o.Add("valorFrete", q.GetVALOR_FRETE());
  o.Add("dataExpedicao", date(q.GetDATA_EXPEDICAO()));
  o.Add("valorTotalBruto", q.GetTOTAL_BRUTO());
  o.Add("valorDesconto", q.GetTOTAL_DESCONTO());
  o.Add("percentualDesconto", q.GetPERC_DESCONTO());
  o.Add("valorAcrescimo", q.GetTOTAL_ACRESCIMO());
  o.Add("percentualAcrescimo", q.GetPERC_ACRESCIMO());
  o.Add("valorTotalPedido", q.GetTOTAL_PEDIDO());
  o.Add("codigoCongPgto", q.GetCODIGO_COND_PGTO());
  o.Add("codigoTipoCobranca", q.GetCODIGO_TIPO_COBR());
  o.Add("observacoes", q.GetOBS_PEDIDO());
  o.Add("nomePessoa", q.GetNOME_PESSOA());
  o.Add("cidadeUFPessoa", q.GetCIDADE_UF_PESSOA());
  o.Add("descricaoClassifica", q.GetDESCR_CLASSIFICA());
  o.Add("nomeEmpresa", q.GetNOME_EMPRESA());
  o.Add("nomeTabelaPreco", q.GetNOME_TABELA());
  o.Add("nomeVendedor", q.GetNOME_VENDEDOR());
  o.Add("nomeAtendente", q.GetNOME_ATENDENTE());
  o.Add("nomeTransporte", q.GetNOME_TRANSPORTE());
  o.Add("descricaoFreteConta", q.GetDESCRIC_FRETE_CONTA());
  o.Add("dataChegada", date(q.GetDATA_CHEGADA()));
  o.Add("numeroNotaFiscal", q.GetNUMERO_NOTA_FISCAL());
  o.Add("emissaoNotaFiscal", date(q.GetEMISSAO_NOTA_FISCAL()));
  o.Add("chaveAcessoNF", q.GetCHAVE_ACESSO_FATURA());
  o.Add("codigoLote", q.GetCODIGO_LOTE());
  o.Add("dataEnvioLote", date(q.GetDATA_ENVIO_LOTE()));
  o.Add("diasProducaoExpedicao", q.GetDIAS_PRODUCAO_EXPEDICAO());
  o.Add("descricaoCongPgto", q.GetDESCR_COND_PGTO());
  o.Add("descricaoTipoCobranca", q.GetDESCR_TIPO_COBR());
  o.Add("tituloVendedor", q.GetTITULO_VENDEDOR());
  o.Add("tituloAtendente", q.GetTITULO_ATENDENTE());
  o.Add("statusPedido", q.GetSTATUS_PEDIDO());
  o.Add("corStatusPedido", q.GetSTATUS_COR());
  o.Add("totalItens", q.GetTOTAL_ITENS());
  o.Add("totalQtde", q.GetTOTAL_QTDE());
  o.Add("dataCancel", date(q.GetDATA_CANCELAMENTO()));
  o.Add("usuarioCancel", q.GetUSUARIO_CANCELAMENTO());
  o.Add("motivoCancel", q.GetMOTIVO_CANCELAMENTO());
  return o;
}

// "P: 2  G: 1,5": each size with a label and a quantity above 0.
std::string SizesText(const TOrvQrySaleOrderItems& q) {
  std::string text;
  for (int n = 1; n <= TOrvQrySaleOrderItems::kSizes; ++n) {
    const std::string label = TrimText(q.GetGRADE(n));
    const double quantity = q.GetGD(n);
    if (label.empty() || !(quantity > 0)) continue;
    text += label + ": " + FormatFloat("0.####", quantity) + "  ";
  }
  return TrimText(text);
}

json::Object BudgetRow(const TOrvQryBudgetsList& q) {
  json::Object o;
  o.Add("codigoPedido", q.GetCODIGO_PEDIDO());
  o.Add("emissaoPedido", ListDate(q.GetEMISSAO_PEDIDO()));
  o.Add("entregaPedido", ListDate(q.GetENTREGA_PEDIDO()));
  o.Add("codigoClassifica", q.GetCODIGO_CLASSIFICA());
  o.Add("codigoEmpresa", q.GetCODIGO_FILIAL());
  o.Add("codigoVendedor", q.GetCODIGO_VENDEDOR());
  o.Add("totalPedido", q.GetTOTAL_PEDIDO());
  o.Add("descricaoClassifica", q.GetDESCRICAO_CLASSIFICA());
  o.Add("nomeVendedor", q.GetNOME_VENDEDOR());
  o.Add("fantasiaEmpresa", q.GetFANTASIA_FILIAL());
  o.Add("codigoStatusPedido", q.GetCODIGO_STATUS_ORCAMENTO());
  o.Add("statusPedido", q.GetDESCRICAO_STATUS_ORCAMENTO());
  o.Add("corStatusPedido", q.GetCOR_STATUS_ORCAMENTO());
  o.Add("nomePessoa", q.GetNOME_PESSOA());
  o.Add("codigoPessoa", q.GetCODIGO_PESSOA());
  o.Add("cidadeUFPessoa", q.GetCIDADE_UF_PESSOA());
  return o;
}

// The five members both procedures give.
json::Object BusinessRow(const TOrvQryBusinessTotalsBase& q) {
  json::Object o;
  o.Add("codigoEmpresa", q.GetCODIGO_FILIAL());
  o.Add("fantasiaEmpresa", q.GetFANTASIA_FILIAL());
  o.Add("totalPedido", q.GetTOTAL_PEDIDO());
  o.Add("totalItens", q.GetTOTAL_ITENS());
  o.Add("totalQtde", q.GetTOTAL_QTDE());
  return o;
}

// Opens the query and appends one object per row.
template <class Query, class Row>
json::Array Rows(Query& query, Row&& row) {
  OpenOrThrow(query);
  json::Array result;
  query.Next([&] { result.push_back(row(query)); });
  return result;
}

}  // namespace

json::Array TOrvDAOAdmSalesOrder::SalesOrders(const json::Object& Filter) {
  const std::int32_t salesMan = UserSalesManID();
  const TOrvJSONObject filter = Wrap(Filter);
  auto qry = TOrvDBQueryBase::Create<TOrvQrySalesOrderList>(Connection());
  qry->SetRecsPage(filter.GetValueInt("page"), kPageRows);
  qry->SetCODIGO_USUARIO(Low32(UserCurrentID()));
  qry->SetPEDIDO_INICIAL(filter.GetValueInt("pedidoInicial"));
  qry->SetPEDIDO_FINAL(filter.GetValueInt("pedidoFinal"));
  qry->SetFILIAL_INICIAL(filter.GetValueInt("filialInicial"));
  qry->SetFILIAL_FINAL(filter.GetValueInt("filialFinal"));
  qry->SetVENDEDOR(salesMan);
  qry->SetSITUACAO(SetOf<TOrvAdmSituacaoPedidos, TOrvAdmSituacaoPedido>(IntegerList(filter, "situacao")));
  qry->SetSTATUS_RESERVA(SetOf<TOrvAdmStatusReservas, TOrvAdmStatusReserva>(IntegerList(filter, "statusReserva")));
  qry->SetSTATUS_EXPEDICAO(
      SetOf<TOrvAdmStatusExpedicoes, TOrvAdmStatusExpedicao>(IntegerList(filter, "statusExpedicao")));
  const TDateTime start = filter.GetValueDate("dataInicial");
  const TDateTime end = filter.GetValueDate("dataFinal");
  switch (filter.GetValueInt("periodo")) {
    case 0:
      qry->SetEMISSAO_INICIAL(start);
      qry->SetEMISSAO_FINAL(end);
      break;
    case 1:
      qry->SetCONCLUSAO_INICIAL(start);
      qry->SetCONCLUSAO_FINAL(end);
      break;
    default: break;
  }
  return Rows(*qry, SalesOrderRow);
}

json::Object TOrvDAOAdmSalesOrder::SaleOrder(std::int64_t ID) {
  if (ID <= 0) return {};
  auto qry = TOrvDBQueryBase::Create<TOrvQrySaleOrder>(Connection());
  qry->SetCODIGO_PEDIDO(OrderOfUser(ID));
  OpenOrThrow(*qry);
  return SaleOrderHeader(*qry);
}

json::Array TOrvDAOAdmSalesOrder::SaleOrderItems(std::int64_t ID, std::int32_t Page) {
  if (ID <= 0) return {};
  auto qry = TOrvDBQueryBase::Create<TOrvQrySaleOrderItems>(Connection());
  qry->SetRecsPage(Page, kPageRows);
  qry->SetCODIGO_PEDIDO(OrderOfUser(ID));
  return Rows(*qry, [](const TOrvQrySaleOrderItems& q) {
    json::Object o;
    o.Add("codigoItem", q.GetCODIGO_ITEM());
    o.Add("descricaoItem", q.GetDESCRICAO_ITEM());
    o.Add("unItem", q.GetUN_ITEM());
    o.Add("qtdeItem", q.GetQTDE_ITEM());
    o.Add("valorUnitarioItem", q.GetVALOR_UNITARIO());
    o.Add("valroTotalItem", q.GetTOTAL_ITEM());
    o.Add("codigoColecao", q.GetCODIGO_COLECAO());
    o.Add("descricaoColecao", q.GetDESCRICAO_COLECAO());
    if (std::string sizes = SizesText(q); !sizes.empty()) o.Add("tamanhosItem", std::move(sizes));
    o.Add("imagemItem", q.GetIMAGEM48X48());
    return o;
  });
}

json::Array TOrvDAOAdmSalesOrder::SaleOrderPayments(std::int64_t ID) {
  if (ID <= 0) return {};
  auto qry = TOrvDBQueryBase::Create<TOrvQrySaleOrderPayments>(Connection());
  qry->SetCODIGO_PEDIDO(OrderOfUser(ID));
  return Rows(*qry, [](const TOrvQrySaleOrderPayments& q) {
    json::Object o;
    o.Add("parcela", q.GetPARCELA());
    o.Add("tipoCobranca", q.GetTIPO_COBRANCA());
    o.Add("numeroDocumento", q.GetNUMERO_DOCUMENTO());
    o.Add("vencimento", TOrvLibSystem::ToISO8601(q.GetVENCIMENTO()));
    o.Add("valorTitulo", q.GetVALOR_TITULO());
    o.Add("situacaoTitulo", q.GetSITUACAO_TITULO());
    return o;
  });
}

bool TOrvDAOAdmSalesOrder::SaleOrderValidate(std::int64_t ID) {
  SetMessageResult("");
  if (ID <= 0) {
    SetMessageResult("Nº do Pedido Não Informado!");
    return false;
  }
  const std::string order = "Pedido " + std::to_string(ID);
  const auto date = [](TDateTime value) { return FormatDateTime("dd/mm/yyyy", value); };
  auto qry = TOrvDBQueryBase::Create<TOrvQryOrderValidate>(Connection());
  qry->SetCODIGO_PEDIDO(OrderOfUser(ID));
  OpenOrThrow(*qry);
  if (qry->GetCODIGO_PEDIDO() != ID) {
    SetMessageResult(order + " Não Registrado e/ou Cadastrado!");
    return false;
  }
  if (qry->GetDATA_EXPEDICAO() > 0) {
    SetMessageResult(order + " com Expedição Concluída em " + date(qry->GetDATA_EXPEDICAO()));
    return false;
  }
  // only a branch with a grouping classification has grouped orders
  const std::string grouping = qry->GetCLASSIFICA_AGRUPADA();
  if (!grouping.empty() && qry->GetCODIGO_CLASSIFICA() == grouping) {
    SetMessageResult(order + " Agrupado em " + date(qry->GetDATA_CANCELAMENTO()));
    return false;
  }
  if (qry->GetDATA_CANCELAMENTO() > 0) {
    SetMessageResult(order + " Cancelado em " + date(qry->GetDATA_CANCELAMENTO()) + " por " +
                     qry->GetUSUARIO_CANCELAMENTO());
    return false;
  }
  if (qry->GetEXPED_CODIGO_STATUS() == static_cast<int>(TOrvAdmStatusExpedicao::pseAutorizado)) {
    SetMessageResult(order + " Pendente.");
    return true;
  }
  SetMessageResult(order + " com Status " + kDQ + qry->GetEXPED_DESCRICAO_STATUS() + kDQ +
                   " Não Autorizado para Expedição");
  return false;
}

json::Array TOrvDAOAdmSalesOrder::Budgets(const json::Object& Filter) {
  const std::int32_t salesMan = UserSalesManID();
  const TOrvJSONObject filter = Wrap(Filter);
  // a status that is not a whole number selects nothing
  const std::optional<std::string> statuses = StatusCodes(filter);
  if (!statuses) return {};
  auto qry = TOrvDBQueryBase::Create<TOrvQryBudgetsList>(Connection());
  qry->SetRecsPage(filter.GetValueInt("page"), kPageRows);
  qry->SetCODIGO_USUARIO(Low32(UserCurrentID()));
  qry->SetORCAMENTO_INICIAL(filter.GetValueInt("pedidoInicial"));
  qry->SetORCAMENTO_FINAL(filter.GetValueInt("pedidoFinal"));
  qry->SetFILIAL_INICIAL(filter.GetValueInt("filialInicial"));
  qry->SetFILIAL_FINAL(filter.GetValueInt("filialFinal"));
  qry->SetCODIGO_VENDEDOR(salesMan);
  qry->SetSTATUS_LIST(*statuses);
  qry->SetEMISSAO_INICIAL(filter.GetValueDate("dataInicial"));
  qry->SetEMISSAO_FINAL(filter.GetValueDate("dataFinal"));
  return Rows(*qry, BudgetRow);
}

json::Array TOrvDAOAdmSalesOrder::StatusBudgets() {
  auto qry = TOrvDBQueryBase::Create<TOrvQryStatusBudgets>(Connection());
  return Rows(*qry, [](const TOrvQryStatusBudgets& q) {
    json::Object o;
    o.Add("codigoStatusOrcamento", q.GetSTATUS_ORCAMENTO());
    o.Add("descricaoStatusOrcamento", q.GetDESCRICAO());
    return o;
  });
}

json::Array TOrvDAOAdmSalesOrder::PaymentMethods() {
  auto qry = TOrvDBQueryBase::Create<TOrvQryUserFinancialDocuments>(Connection());
  qry->SetUSR_ID(Low32(UserCurrentID()));
  return Rows(*qry, [](const TOrvQryUserFinancialDocuments& q) {
    json::Object o;
    o.Add("codigoFormaPgto", q.GetCODIGO());
    o.Add("descricaoFormaPgto", q.GetDOCUMENTO());
    return o;
  });
}

json::Array TOrvDAOAdmSalesOrder::TypesEntries() {
  auto qry = TOrvDBQueryBase::Create<TOrvQryTypesEntries>(Connection());
  return Rows(*qry, [](const TOrvQryTypesEntries& q) {
    TOrvModelTypeEntry entry;
    entry.Id = q.GetTIPO_ENTREGA_ID();
    entry.Description = q.GetTIPENT_DESCRICAO();
    return entry.ToJsonObject();
  });
}

json::Array TOrvDAOAdmSalesOrder::BusinessSales(const json::Object& Filter) {
  const std::int32_t salesMan = UserSalesManID();
  const TOrvJSONObject filter = Wrap(Filter);
  auto qry = TOrvDBQueryBase::Create<TOrvQryBusinessSales>(Connection());
  qry->SetCODIGO_USUARIO(Low32(UserCurrentID()));
  qry->SetPERIODO(static_cast<std::int16_t>(filter.GetValueInt("periodo")));
  qry->SetDATA_INICIAL(filter.GetValueDate("dataInicial"));
  qry->SetDATA_FINAL(filter.GetValueDate("dataFinal"));
  qry->SetCODIGO_VENDEDOR(salesMan);
  return Rows(*qry, BusinessRow);
}

json::Array TOrvDAOAdmSalesOrder::BusinessBudgets(const json::Object& Filter) {
  const std::int32_t salesMan = UserSalesManID();
  const TOrvJSONObject filter = Wrap(Filter);
  auto qry = TOrvDBQueryBase::Create<TOrvQryBusinessBudgets>(Connection());
  qry->SetCODIGO_USUARIO(Low32(UserCurrentID()));
  qry->SetDATA_INICIO(filter.GetValueDate("dataInicial"));
  qry->SetDATA_TERMINO(filter.GetValueDate("dataFinal"));
  qry->SetCODIGO_VENDEDOR(salesMan);
  return Rows(*qry, [](const TOrvQryBusinessBudgets& q) {
    json::Object o = BusinessRow(q);
    o.Add("totalCancelado", q.GetTOTAL_CANCELADO());
    return o;
  });
}

json::Array TOrvDAOAdmSalesOrder::BusinessSalesGrouping(const json::Object& Filter) {
  const std::int32_t salesMan = UserSalesManID();
  const TOrvJSONObject filter = Wrap(Filter);
  auto qry = TOrvDBQueryBase::Create<TOrvQrySalesOrderGrouping>(Connection());
  qry->SetI_USUARIO(Low32(UserCurrentID()));
  qry->SetI_DATA_INICIO(filter.GetValueDate("dataInicial"));
  qry->SetI_DATA_TERMINO(filter.GetValueDate("dataFinal"));
  qry->SetV_VENDEDOR_INICIAL(salesMan);
  qry->SetV_VENDEDOR_FINAL(salesMan);
  qry->SetCLASSIFICA_MOVIMENTO("S");
  qry->SetCODIGO_FILIAL(filter.GetValueInt("codigoEmpresa"));
  qry->SetPeriodo(PeriodoOf(filter.GetValueInt("periodo")));
  return Rows(*qry, [](const TOrvQrySalesOrderGrouping& q) {
    json::Object o;
    o.Add("codigoTipoCobranca", q.GetCODIGO_AGRUPAMENTO());
    o.Add("descricaoTipoCobranca", q.GetDESCRICAO_AGRUPAMENTO());
    o.Add("totalPedido", q.GetTOTAL_PEDIDO());
    o.Add("totalItens", q.GetTOTAL_ITENS());
    o.Add("totalQtde", q.GetTOTAL_QTDE());
    return o;
  });
}

namespace {

// The filter members both rankings read; false for a ranking order the
// statement cannot sort by.
bool SetRankingFilter(TOrvQryProductRankingBase& qry, const TOrvJSONObject& filter, std::int32_t userID,
                      std::int32_t salesMan) {
  const std::int32_t ordem = filter.GetValueInt("rankingItem");
  if (ordem != 0 && ordem != 1) return false;
  qry.SetRecsPage(filter.GetValueInt("page"), kPageRows);
  qry.SetI_USUARIO(userID);
  qry.SetI_DATA_INICIO(filter.GetValueDate("dataInicial"));
  qry.SetI_DATA_TERMINO(filter.GetValueDate("dataFinal"));
  qry.SetV_VENDEDOR_INICIAL(salesMan);
  qry.SetV_VENDEDOR_FINAL(salesMan);
  qry.SetCODIGO_FILIAL(filter.GetValueInt("codigoEmpresa"));
  qry.SetPeriodo(PeriodoOf(filter.GetValueInt("periodo")));
  qry.SetRankingOrdem(static_cast<TOrvAdmRankingItemsOrdem>(ordem));
  return true;
}

}  // namespace

json::Array TOrvDAOAdmSalesOrder::ProductRankingCodeItems(const json::Object& Filter) {
  const std::int32_t salesMan = UserSalesManID();
  const TOrvJSONObject filter = Wrap(Filter);
  auto qry = TOrvDBQueryBase::Create<TOrvQryProductRankingCodeItems>(Connection());
  if (!SetRankingFilter(*qry, filter, Low32(UserCurrentID()), salesMan)) return {};
  qry->SetCODIGO_GRUPO(filter.GetValueInt("codigoGrupo"));
  return Rows(*qry, [](const TOrvQryProductRankingCodeItems& q) {
    json::Array sizes;
    for (int n = 1; n <= TOrvQryProductRankingCodeItems::kSizes; ++n) {
      const std::string label = q.GetGRADE(n);
      const double quantity = q.GetGD_SALDO(n);
      if (TrimText(label).empty() || !(quantity > 0)) continue;
      json::Object size;
      size.Add("Tam", label);
      size.Add("Qtde", quantity);
      sizes.push_back(std::move(size));
    }
    json::Object o;
    o.Add("codigoItem", q.GetPRODUTO());
    o.Add("descricaoItem", q.GetDESCRICAO());
    o.Add("unItem", q.GetUNIDADE());
    o.Add("qtdeVenda", q.GetQTDE_TOTAL());
    o.Add("qtdeDevolucao", q.GetQTDE_DEVOLUCAO());
    o.Add("qtdeSaldo", q.GetQTDE_SALDO());
    o.Add("valorTotalVendaItem", RoundHalfEven(q.GetTOTAL_PRODUTO_VENDA(), 2));
    o.Add("valorTotalDevolucaoitem", RoundHalfEven(q.GetTOTAL_PRODUTO_DEVOLUCAO(), 2));
    o.Add("valorTotalSaldoitem", RoundHalfEven(q.GetTOTAL_PRODUTO_SALDO(), 2));
    o.Add("tamanhosItem", std::move(sizes));
    return o;
  });
}

json::Array TOrvDAOAdmSalesOrder::ProductRankingGroupItems(const json::Object& Filter) {
  const std::int32_t salesMan = UserSalesManID();
  const TOrvJSONObject filter = Wrap(Filter);
  auto qry = TOrvDBQueryBase::Create<TOrvQryProductRankingGroupItems>(Connection());
  if (!SetRankingFilter(*qry, filter, Low32(UserCurrentID()), salesMan)) return {};
  return Rows(*qry, [](const TOrvQryProductRankingGroupItems& q) {
    json::Object o;
    o.Add("codigoGrupo", q.GetGRUPO());
    o.Add("descricaoGrupo", q.GetDESCRICAO());
    o.Add("qtdeVenda", q.GetQTDE_TOTAL());
    o.Add("qtdeDevolucao", q.GetQTDE_DEVOLUCAO());
    o.Add("qtdeSaldo", q.GetQTDE_SALDO());
    o.Add("valorTotalVendaItem", RoundHalfEven(q.GetTOTAL_PRODUTO_VENDA(), 2));
    o.Add("valorTotalDevolucaoitem", RoundHalfEven(q.GetTOTAL_PRODUTO_DEVOLUCAO(), 2));
    o.Add("valorDesconto", RoundHalfEven(q.GetTOTAL_DESCONTOS(), 4));
    o.Add("valorTotalSaldoitem", RoundHalfEven(q.GetTOTAL_PRODUTO_SALDO() - q.GetTOTAL_DESCONTOS(), 2));
    return o;
  });
}

json::Array TOrvDAOAdmSalesOrder::GetBudgetRatings(const json::Object& Filter) { return DoRatings(Filter, "ORC"); }

json::Array TOrvDAOAdmSalesOrder::GetOrderRatings(const json::Object& Filter) { return DoRatings(Filter, "PED"); }

json::Array TOrvDAOAdmSalesOrder::DoRatings(const json::Object& Filter, const std::string& AKind) {
  const TOrvJSONObject filter = Wrap(Filter);
  auto qry = TOrvDBQueryBase::Create<TOrvQryRatings>(Connection());
  qry->SetTIPO_CLASSIFICA(AKind);
  qry->SetTIPO_MOVIMENTO(filter.GetValueStr("tipoMovimento"));
  return Rows(*qry, [](const TOrvQryRatings& q) {
    json::Object o;
    o.Add("codigoClassifica", q.GetCODIGO_CLASSIFICA());
    o.Add("descricaoClassifica", q.GetDESCRICAO_CLASSIFICA());
    return o;
  });
}

}  // namespace orv
