// The small operations of the sales-order object that its read, total,
// ranking and shipping methods share, and the platform clients' invoice mark.
#include <array>
#include <string_view>
#include <utility>

#include "dao_adm_sales_order.h"
#include "db_query_base.h"
#include "format_settings.h"
#include "orv_database.h"
#include "qry_user.h"
#include "sql_text.h"

namespace orv {
namespace {

constexpr std::array<std::string_view, 6> kOrderStatusNames = {
    "PEDIDO GERADO", "PEDIDO AUTORIZADO", "PEDIDO CONCLUÍDO", "EXPEDICAO CONCLUÍDA", "PEDIDO FATURADO",
    "PEDIDO CANCELADO"};

// The pledge row of a bar code (view VWS_EXPEDICAO_EMPENHO), on one order
// item and order when they are given.
class TOrvQryPledgeByBarCode : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetPEDIDO_ITEM_ID(std::string value) { FPEDIDO_ITEM_ID = std::move(value); }
  void SetCODIGO_PEDIDO(std::int32_t value) { FCODIGO_PEDIDO = value; }
  void SetCODIGO_BARRAS(std::string value) { FCODIGO_BARRAS = std::move(value); }

  std::string GetCODIGO_BARRAS() const { return TrimText(Fields(0).AsString()); }
  std::int32_t GetCODIGO_USUARIO() const { return FieldAsIntegerOrZero(Fields(1)); }
  std::string GetNOME_USUARIO() const { return TrimText(Fields(2).AsString()); }
  TDateTime GetDATA_REGISTRO() const { return Fields(3).AsDateTime(); }
  std::int32_t GetCODIGO_PEDIDO() const { return FieldAsIntegerOrZero(Fields(4)); }

 protected:
  void BuildSQL() override {
    SQL() = {"select first 1 skip 0", "VEE.CODIGO_BARRAS,", "VEE.CODIGO_USUARIO,", "VEE.NOME_USUARIO,",
             "VEE.DATA_REGISTRO,", "VEE.CODIGO_PEDIDO", "from VWS_EXPEDICAO_EMPENHO VEE",
             "where VEE.CODIGO_BARRAS = " + SqlString(FCODIGO_BARRAS)};
    if (!TrimText(FPEDIDO_ITEM_ID).empty()) SQL().push_back("and VEE.EXPEDICAO = " + SqlString(FPEDIDO_ITEM_ID));
    if (FCODIGO_PEDIDO > 0) SQL().push_back("and VEE.CODIGO_PEDIDO = " + SqlInteger(FCODIGO_PEDIDO));
    SQL().push_back("order by VEE.EXPEDICAO, VEE.CODIGO_PEDIDO, VEE.CODIGO_BARRAS");
  }

 private:
  std::string FPEDIDO_ITEM_ID;
  std::int32_t FCODIGO_PEDIDO = 0;
  std::string FCODIGO_BARRAS;
};

}  // namespace

bool TOrvDAOAdmSalesOrder::CheckBarCodePledge(std::int32_t AOrderID, const std::string& AOrderItemID,
                                              const std::string& ABarCode) {
  if (TrimText(ABarCode).empty()) return true;
  auto qry = TOrvDBQueryBase::Create<TOrvQryPledgeByBarCode>(Connection());
  qry->SetPEDIDO_ITEM_ID(AOrderItemID);
  qry->SetCODIGO_PEDIDO(AOrderID);
  qry->SetCODIGO_BARRAS(ABarCode);
  OpenOrThrow(*qry);
  if (qry->GetCODIGO_BARRAS() != ABarCode || qry->GetCODIGO_USUARIO() <= 0) return true;
  SetMessageResult("Código de Barras \"" + ABarCode + "\" já registrado em " +
                   FormatDateTime("dd/mm/yyyy hh:mm", qry->GetDATA_REGISTRO()) + " por " +
                   std::to_string(qry->GetCODIGO_USUARIO()) + "-" + qry->GetNOME_USUARIO() +
                   " no Empenho/Separação do Pedido Nº: " + std::to_string(qry->GetCODIGO_PEDIDO()));
  return false;
}

std::int32_t TOrvDAOAdmSalesOrder::GetOrderCompanyID(std::int64_t AOrderID) {
  if (AOrderID <= 0) return 0;
  return SelectInteger("select FILIAL from PEDIDO where CODIGO = " + TOrvDatabase::SqlInt64(AOrderID));
}

void TOrvDAOAdmSalesOrder::GetUserSalesManFilter(std::int32_t& ASalesManID, bool& AAllCustomers) {
  ASalesManID = 0;
  AAllCustomers = false;
  if (UserCurrentID() <= 0 || !std::in_range<std::int32_t>(UserCurrentID())) return;
  auto user = TOrvDBQueryBase::Create<TOrvQryUser>(Connection());
  user->SetUSR_ID(static_cast<std::int32_t>(UserCurrentID()));
  OpenOrThrow(*user);
  AAllCustomers = user->GetUSR_CUSTOMER_ALL();
  ASalesManID = AAllCustomers ? 0 : user->GetSLM_ID();
}

std::int32_t TOrvDAOAdmSalesOrder::UserSalesManID() {
  std::int32_t salesManID = 0;
  bool allCustomers = false;
  GetUserSalesManFilter(salesManID, allCustomers);
  return salesManID;
}

void TOrvDAOAdmSalesOrder::SaveOrderStatus(std::int32_t AOrderID, std::int32_t AStatus, const std::string& AUser) {
  if (AOrderID <= 0) return;
  const std::string_view name =
      AStatus >= 0 && static_cast<std::size_t>(AStatus) < kOrderStatusNames.size() ? kOrderStatusNames[AStatus] : "";
  const std::string user = AUser.empty() ? CurrentUserLabel() : AUser;
  ExecSQL("update or insert into PEDIDOS_STATUS values(" + TOrvDatabase::SqlInteger(AOrderID) + "," +
          TOrvDatabase::SqlInteger(AStatus) + "," + SqlNow() + "," + SqlQuoted(name) + "," + SqlQuoted(user) + ")" +
          " matching(CODIGO_PEDIDO, CODIGO_STATUS)");
}

void TOrvDAOAdmSalesOrder::SetSyncFatura(std::int64_t ACompanyID, std::int64_t AEnvironmentID,
                                         std::int64_t AInvoiceID) {
  if (ACompanyID <= 0 || AEnvironmentID <= 0 || AInvoiceID <= 0) return;
  ExecSQL("update INTEGRACAO_FATURAS set INTEGRACAO_FATURAS.SYNC = 1 where INTEGRACAO_FATURAS.FILIAL = " +
          TOrvDatabase::SqlInt64(ACompanyID) + " and INTEGRACAO_FATURAS.ENVIRONMENT = " +
          TOrvDatabase::SqlInt64(AEnvironmentID) + " and INTEGRACAO_FATURAS.CODIGO_FATURA = " +
          TOrvDatabase::SqlInt64(AInvoiceID));
}

}  // namespace orv
