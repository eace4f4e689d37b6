// The shipping conference's screens: the order's shipping totals, the page of
// items to ship with their status colours and sizes, the sizes of one item and
// the page of the shipping log.
#include <string>

#include "dao_adm_sales_order.h"
#include "db_query_base.h"
#include "json_date_time.h"
#include "lib_system.h"
#include "qry_sale_order.h"
#include "qry_shipping.h"
#include "sql_text.h"

namespace orv {
namespace {

constexpr std::int32_t kShipmentPage = 30;

// Status colours of an item ($ + alpha, red, green, blue).
const char* const kNothingShipped = "$FFD3D3D3";
const char* const kOnlyCancelled = "$FF800000";
const char* const kPartlyShipped = "$FF4682B4";
const char* const kFullyShipped = "$FF008080";
// Background colours.
const char* const kPlainBackground = "$FFFFFFFF";
const char* const kStockAvailable = "$FFF0E1E1";
const char* const kLotReserved = "$FFE9F3F3";
const char* const kHeldBack = "$FFEDEDF8";

json::Value Int(std::int32_t value) { return json::Value(static_cast<std::int64_t>(value)); }
// A single record's date: the calendar date, empty for none.
json::Value Day(TDateTime value) { return json::Value(TOrvLibSystem::ToISO8601(value)); }

// The six shipping totals of an order, 0 for none.
void AddShipmentTotals(json::Object& result, TOrvConnection& connection, std::int64_t ID) {
  double shipped = 0, cancelled = 0, pledged = 0, balance = 0, available = 0, reserved = 0;
  if (ID > 0) {
    auto qry = TOrvDBQueryBase::Create<TOrvQryShipmentResume>(connection);
    qry->SetCODIGO_PEDIDO(static_cast<std::int32_t>(ID));
    OpenOrThrow(*qry);
    shipped = qry->GetQTDE_EXPEDICAO();
    cancelled = qry->GetQTDE_CANCEL();
    pledged = qry->GetTOTAL_EMPENHO();
    balance = qry->GetQTDE_SALDO();
    available = qry->GetESTOQUE_DISPONIVEL();
    reserved = qry->GetRESERVA_ESTOQUE_LOTE();
  }
  result.Add("qtdeExpedicao", json::Value(shipped));
  result.Add("qtdeCancelada", json::Value(cancelled));
  result.Add("qtdeEmpenho", json::Value(pledged));
  result.Add("qtdeSaldo", json::Value(balance));
  result.Add("qtdeDisponivel", json::Value(available));
  result.Add("qtdeReservada", json::Value(reserved));
}

const char* StatusColour(double shipped, double cancelled, double balance) {
  if (cancelled > 0 && !(shipped > 0)) return kOnlyCancelled;
  if (shipped > 0) return balance > 0 ? kPartlyShipped : kFullyShipped;
  return kNothingShipped;
}

const char* BackgroundColour(bool stockAvailable, bool lotReserved, std::int32_t shippingStatus) {
  if (stockAvailable) return kStockAvailable;
  if (lotReserved) return kLotReserved;
  if (shippingStatus == 1) return kHeldBack;
  return kPlainBackground;
}

}  // namespace

void TOrvDAOAdmSalesOrder::AddItemSize(json::Array& AItems, const std::string& ASize, double AOrdered, double AShipped,
                                       double ACancelled, double AStock, double APledged) {
  if (!(AOrdered > 0)) return;
  json::Object row;
  row.Add("siglaGrade", json::Value(ASize));
  row.Add("qtdeItem", json::Value(AOrdered));
  row.Add("qtdeExpedicao", json::Value(AShipped));
  row.Add("qtdeCancelada", json::Value(ACancelled));
  row.Add("qtdeEmpenho", json::Value(APledged));
  row.Add("saldoItem", json::Value(AOrdered - AShipped - ACancelled));
  row.Add("saldoEstoqueFisico", json::Value(AStock));
  AItems.emplace_back(std::move(row));
}

json::Object TOrvDAOAdmSalesOrder::Shipment(std::int64_t ID) {
  json::Object result;
  if (ID <= 0) return result;
  const std::int32_t order = OrderOfUser(ID);
  {
    auto qry = TOrvDBQueryBase::Create<TOrvQrySaleOrder>(Connection());
    qry->SetCODIGO_PEDIDO(order);
    OpenOrThrow(*qry);
    result.Add("codigoPedido", Int(qry->GetCODIGO_PEDIDO()));
    result.Add("codigoClassifica", json::Value(qry->GetCODIGO_CLASSIFICA()));
    result.Add("dataEmissao", Day(qry->GetEMISSAO_PEDIDO()));
    result.Add("dataEntrega", Day(qry->GetENTREGA_PEDIDO()));
    result.Add("codigoEmpresa", Int(qry->GetCODIGO_FILIAL()));
    result.Add("tipoPessoa", json::Value(qry->GetTIPO_PESSOA()));
    result.Add("codigoPessoa", Int(qry->GetCODIGO_PESSOA()));
    result.Add("documentoPedido", json::Value(qry->GetDOCUMENTO_PEDIDO()));
    result.Add("codigoVendedor", Int(qry->GetCODIGO_VENDEDOR()));
    result.Add("codigoAtendente", Int(qry->GetCODIGO_ATENDENTE()));
    result.Add("codigoTransporte", Int(qry->GetCODIGO_TRANSPORTE()));
    result.Add("codigoFreteConta", Int(qry->GetCODIGO_FRETE_CONTA()));
    result.Add("volumeFrete", json::Value(qry->GetVOLUME_FRETE()));
    result.Add("numeroConhecFrete", json::Value(qry->GetNUM_CONHEC_FRETE()));
    result.Add("tipoNumeroConhecFrete", json::Value(qry->GetTIPO_NUM_CONHEC_FRETE()));
    result.Add("dataExpedicao", Day(qry->GetDATA_EXPEDICAO()));
    result.Add("observacoes", json::Value(qry->GetOBS_PEDIDO()));
    result.Add("nomePessoa", json::Value(qry->GetNOME_PESSOA()));
    result.Add("cidadeUFPessoa", json::Value(qry->GetCIDADE_UF_PESSOA()));
    result.Add("descricaoClassifica", json::Value(qry->GetDESCR_CLASSIFICA()));
    result.Add("nomeEmpresa", json::Value(qry->GetNOME_EMPRESA()));
    result.Add("nomeVendedor", json::Value(qry->GetNOME_VENDEDOR()));
    result.Add("nomeAtendente", json::Value(qry->GetNOME_ATENDENTE()));
    result.Add("nomeTransporte", json::Value(qry->GetNOME_TRANSPORTE()));
    result.Add("descricaoFreteConta", json::Value(qry->GetDESCRIC_FRETE_CONTA()));
    result.Add("dataChegada", Day(qry->GetDATA_CHEGADA()));
    result.Add("numeroNotaFiscal", json::Value(qry->GetNUMERO_NOTA_FISCAL()));
    result.Add("emissaoNotaFiscal", Day(qry->GetEMISSAO_NOTA_FISCAL()));
    result.Add("chaveAcessoNF", json::Value(qry->GetCHAVE_ACESSO_FATURA()));
    result.Add("codigoLote", Int(qry->GetCODIGO_LOTE()));
    result.Add("dataEnvioLote", Day(qry->GetDATA_ENVIO_LOTE()));
    result.Add("diasProducaoExpedicao", json::Value(qry->GetDIAS_PRODUCAO_EXPEDICAO()));
    result.Add("tituloVendedor", json::Value(qry->GetTITULO_VENDEDOR()));
    result.Add("tituloAtendente", json::Value(qry->GetTITULO_ATENDENTE()));
    result.Add("statusPedido", json::Value(qry->GetSTATUS_PEDIDO()));
    result.Add("corStatusPedido", json::Value(qry->GetSTATUS_COR()));
    result.Add("totalItens", json::Value(qry->GetTOTAL_ITENS()));
    result.Add("totalQtde", json::Value(qry->GetTOTAL_QTDE()));
    result.Add("tipoEntregaCodigo", Int(qry->GetMTE_TIPO_ENTREGA_ID()));
    result.Add("tipoEntregaDescricao", json::Value(qry->GetMTE_TIPENT_DESCRICAO()));
    result.Add("statusReservaCodigo", Int(qry->GetSTATUS_RESERVA()));
    result.Add("statusReservaDescricao", json::Value(qry->GetSTATUS_RESERVA_DESCR()));
    result.Add("statusReservaSigla", json::Value(qry->GetSTATUS_RESERVA_SIGLA()));
    result.Add("statusExpedicaoCodigo", Int(qry->GetEXPEDICAO_CODIGO_STATUS()));
    result.Add("statusExpedicaoDescricao", json::Value(qry->GetEXPEDICAO_DESCRICAO_STATUS()));
    result.Add("statusExpedicaoPrioridade", Int(qry->GetEXPEDICAO_PRIORIDADE()));
  }
  AddShipmentTotals(result, Connection(), order);
  return result;
}

json::Object TOrvDAOAdmSalesOrder::ShipmentResume(std::int64_t ID) {
  json::Object result;
  AddShipmentTotals(result, Connection(), ID > 0 ? OrderOfUser(ID) : ID);
  return result;
}

json::Array TOrvDAOAdmSalesOrder::ShipmentItems(std::int64_t ID, std::int32_t Page) {
  json::Array result;
  if (ID <= 0) return result;
  const std::int32_t order = OrderOfUser(ID);
  auto qry = TOrvDBQueryBase::Create<TOrvQryShipmentItems>(Connection());
  qry->SetRecsPage(Page, kShipmentPage);
  qry->SetCODIGO_PEDIDO(order);
  qry->SetIsEstoqueDisponivel(true);
  OpenOrThrow(*qry);
  qry->Next([&] {
    const double shipped = qry->GetQTDE_EXPEDICAO();
    const double cancelled = qry->GetQTDE_CANCELADA();
    const double pledged = qry->GetQTDE_EMPENHO();
    const double balance = qry->GetQTDE_SALDO();
    json::Object item;
    item.Add("sequenciaItem", Int(qry->GetSEQUENCIA_ITEM()));
    item.Add("ItemID", json::Value(qry->GetITEM_ID()));
    item.Add("codigoItem", json::Value(qry->GetCODIGO_ITEM()));
    item.Add("unItem", json::Value(qry->GetUNIDADE_ITEM()));
    item.Add("descricaoItem", json::Value(qry->GetDESCRICAO_ITEM()));
    item.Add("codigoGrade", Int(qry->GetCODIGO_GRADE_ITEM()));
    item.Add("qtdeItem", json::Value(qry->GetQTDE_PEDIDO()));
    item.Add("qtdeExpedicao", json::Value(shipped));
    item.Add("qtdeCancelada", json::Value(cancelled));
    item.Add("qtdeEmpenho", json::Value(pledged));
    item.Add("saldoItem", json::Value(balance));
    item.Add("saldoEstoqueFisico", json::Value(qry->GetESTOQUE_FISICO()));
    item.Add("codigoEmpresa", Int(qry->GetCODIGO_FILIAL()));
    item.Add("marcaItem", json::Value(qry->GetMARCA_ITEM()));
    item.Add("localizaItem", json::Value(qry->GetLOCALIZA_ITEM()));
    item.Add("imagemItem", json::Value(qry->GetIMAGEM48X48()));
    item.Add("tipoEntregaCodigo", Int(qry->GetPTE_TIPO_ENTREGA_ITEM()));
    item.Add("tipoEntregaDescricao", json::Value(qry->GetPTE_TEITEM_DESCRICAO()));
    item.Add("tipoEntregaDias", Int(qry->GetPTE_TEITEM_DIAS_ENTREGA()));
    item.Add("estoqueDisponivel", json::Value(qry->GetESTOQUE_DISPONIVEL()));
    item.Add("estoqueReserva", json::Value(qry->GetESTOQUE_RESERVA()));
    item.Add("reservaLote", json::Value(qry->GetRESERVA_LOTE()));
    item.Add("expedStatusItem", Int(qry->GetEXPED_STATUS_ITEM()));
    item.Add("expedObservacoes", json::Value(qry->GetEXPED_OBSERVACOES()));
    item.Add("corStatusItem", json::Value(StatusColour(shipped, cancelled, balance)));
    item.Add("corBkgItem", json::Value(BackgroundColour(qry->GetESTOQUE_DISPONIVEL(), qry->GetRESERVA_LOTE(),
                                                        qry->GetEXPED_STATUS_ITEM())));
    json::Array sizes;
    if (qry->GetESTOQUE_GRADE() == "S") {
      sizes = ShipmentSizes(order, qry->GetITEM_ID());
    } else {
      AddItemSize(sizes, "Total", qry->GetQTDE_PEDIDO(), shipped, cancelled, qry->GetESTOQUE_FISICO(), pledged);
    }
    item.Add("tamanhosItem", json::Value(std::move(sizes)));
    result.emplace_back(std::move(item));
  });
  return result;
}

json::Array TOrvDAOAdmSalesOrder::ShipmentSizes(std::int32_t AOrderID, const std::string& AItemID) {
  json::Array sizes;
  auto detail = TOrvDBQueryBase::Create<TOrvQryShipmentItemDetail>(Connection());
  detail->SetCODIGO_PEDIDO(AOrderID);
  detail->SetPEDIDO_ITEM_ID(AItemID);
  OpenOrThrow(*detail);
  detail->Next([&] {
    AddItemSize(sizes, detail->GetGRADE(), detail->GetQTDE_PED(), detail->GetQTDE_EXPED(), detail->GetQTDE_CANC(),
                detail->GetQTDE_ESTOQUE(), detail->GetQTDE_SEPARAR());
  });
  return sizes;
}

json::Object TOrvDAOAdmSalesOrder::ShipmentItemDetail(std::int64_t ID, const std::string& ItemID) {
  json::Array sizes;
  if (ID > 0 && !TrimText(ItemID).empty()) sizes = ShipmentSizes(OrderOfUser(ID), ItemID);
  json::Object result;
  result.Add("tamanhosItem", json::Value(std::move(sizes)));
  return result;
}

json::Array TOrvDAOAdmSalesOrder::ShipmentLog(std::int64_t ID, std::int32_t Page) {
  json::Array result;
  if (ID <= 0) return result;
  auto qry = TOrvDBQueryBase::Create<TOrvQryShipmentLog>(Connection());
  qry->SetRecsPage(Page, kShipmentPage);
  qry->SetCODIGO_PEDIDO(OrderOfUser(ID));
  OpenOrThrow(*qry);
  qry->Next([&] {
    json::Object row;
    row.Add("dataRegistro", json::Value(DateToISO8601(qry->GetDATA_REGISTRO(), true)));
    row.Add("codigoUsuario", Int(qry->GetCODIGO_USUARIO()));
    row.Add("nomeUsuario", json::Value(qry->GetNOME_USUARIO()));
    row.Add("codigoBarrasItem", json::Value(qry->GetCODIGO_BARRAS()));
    row.Add("codigoItem", json::Value(qry->GetCODIGO_PRODUTO()));
    row.Add("descricaoItem", json::Value(qry->GetDESCRICAO_PRODUTO()));
    row.Add("unItem", json::Value(qry->GetUNIDADE_PRODUTO()));
    result.emplace_back(std::move(row));
  });
  return result;
}

}  // namespace orv
