// What the shipping conference asks of an order before and after a scan: may
// the app ship it, its branch, whether a bar code is pledged already, and its
// status row.
#include <string>

#include "dao_adm_sales_order.h"
#include "db_query_base.h"
#include "format_settings.h"
#include "qry_order_validate.h"
#include "qry_shipping.h"
#include "sql_text.h"

namespace orv {
namespace {

constexpr char kDQ = '"';
// The shipping status that lets the app ship (TOrvAdmStatusExpedicao::pseAutorizado).
constexpr std::int32_t kShippingAuthorised = 3;

std::string DateText(TDateTime value) { return FormatDateTime("dd/mm/yyyy", value); }

const char* OrderStatusName(std::int32_t status) {
  switch (status) {
    case 0: return "PEDIDO GERADO";
    case 1: return "PEDIDO AUTORIZADO";
    case 2: return "PEDIDO CONCLUÍDO";
    case 3: return "EXPEDICAO CONCLUÍDA";
    case 4: return "PEDIDO FATURADO";
    case 5: return "PEDIDO CANCELADO";
  }
  return "";
}

}  // namespace

bool TOrvDAOAdmSalesOrder::SaleOrderValidate(std::int64_t ID) {
  SetMessageResult("");
  if (ID <= 0) {
    SetMessageResult("Nº do Pedido Não Informado!");
    return false;
  }
  const std::string n = std::to_string(ID);
  auto qry = TOrvDBQueryBase::Create<TOrvQryOrderValidate>(Connection());
  qry->SetCODIGO_PEDIDO(static_cast<std::int32_t>(ID));
  OpenOrThrow(*qry);
  if (qry->GetCODIGO_PEDIDO() != ID) {
    SetMessageResult("Pedido " + n + " Não Registrado e/ou Cadastrado!");
    return false;
  }
  if (qry->GetDATA_EXPEDICAO() > 0) {
    SetMessageResult("Pedido " + n + " com Expedição Concluída em " + DateText(qry->GetDATA_EXPEDICAO()));
    return false;
  }
  // an order never grouped has no grouping classification to match
  const std::string grouping = qry->GetCLASSIFICA_AGRUPADA();
  if (!grouping.empty() && qry->GetCODIGO_CLASSIFICA() == grouping) {
    SetMessageResult("Pedido " + n + " Agrupado em " + DateText(qry->GetDATA_CANCELAMENTO()));
    return false;
  }
  if (qry->GetDATA_CANCELAMENTO() > 0) {
    SetMessageResult("Pedido " + n + " Cancelado em " + DateText(qry->GetDATA_CANCELAMENTO()) + " por " +
                     qry->GetUSUARIO_CANCELAMENTO());
    return false;
  }
  if (qry->GetEXPED_CODIGO_STATUS() == kShippingAuthorised) {
    SetMessageResult("Pedido " + n + " Pendente.");
    return true;
  }
  SetMessageResult("Pedido " + n + " com Status " + kDQ + qry->GetEXPED_DESCRICAO_STATUS() + kDQ +
                   " Não Autorizado para Expedição");
  return false;
}

std::int32_t TOrvDAOAdmSalesOrder::GetOrderCompanyID(std::int64_t AOrderID) {
  if (AOrderID <= 0) return 0;
  return SelectInteger("select FILIAL from PEDIDO where CODIGO = " + TOrvDatabase::SqlInt64(AOrderID));
}

void TOrvDAOAdmSalesOrder::SaveOrderStatus(std::int32_t AOrderID, std::int32_t AStatus, const std::string& AUser) {
  if (AOrderID <= 0) return;
  const std::string user = AUser.empty() ? CurrentUserLabel() : AUser;
  ExecSQL("update or insert into PEDIDOS_STATUS values(" + std::to_string(AOrderID) + "," + std::to_string(AStatus) +
          "," + SqlNow() + "," + SqlQuoted(OrderStatusName(AStatus)) + "," + SqlQuoted(user) + ")" +
          " matching(CODIGO_PEDIDO, CODIGO_STATUS)");
}

bool TOrvDAOAdmSalesOrder::CheckBarCodePledge(std::int32_t AOrderID, const std::string& AOrderItemID,
                                              const std::string& ABarCode) {
  if (TrimText(ABarCode).empty()) return true;
  auto qry = TOrvDBQueryBase::Create<TOrvQryShippingItemBalanPledgedByBarCode>(Connection());
  qry->SetPEDIDO_ITEM_ID(AOrderItemID);
  qry->SetCODIGO_PEDIDO(AOrderID);
  qry->SetCODIGO_BARRAS(ABarCode);
  OpenOrThrow(*qry);
  if (qry->GetCODIGO_BARRAS() != ABarCode || qry->GetCODIGO_USUARIO() <= 0) return true;
  SetMessageResult("Código de Barras " + std::string(1, kDQ) + ABarCode + kDQ + " já registrado em " +
                   FormatDateTime("dd/mm/yyyy hh:nn", qry->GetDATA_REGISTRO()) + " por " +
                   std::to_string(qry->GetCODIGO_USUARIO()) + "-" + qry->GetNOME_USUARIO() +
                   " no Empenho/Separação do Pedido Nº: " + std::to_string(qry->GetCODIGO_PEDIDO()));
  return false;
}

}  // namespace orv
