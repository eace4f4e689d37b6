// The shipping conference's scans: a scanned label pledged for its order or
// registered as shipped, and the order's shipment completed with its last unit.
#include <exception>
#include <string>
#include <vector>

#include "dao_adm_config_geral.h"
#include "dao_adm_sales_order.h"
#include "db_query_base.h"
#include "dml_estoque_manual.h"
#include "dml_expedicao_empenho.h"
#include "fb_error.h"
#include "format_settings.h"
#include "lib_json.h"
#include "qry_item_lookups.h"
#include "qry_order_validate.h"
#include "qry_shipping.h"
#include "sql_text.h"

namespace orv {
namespace {

constexpr char kDQ = '"';
constexpr char kCR = '\r';
const char* const kFormCaption = "Expedição (App)";
const char* const kNoCode = "Item, Código, Refência e/ou Código de Barras do Produto Não Informado";
const char* const kNotRegistered = "Item Não Registrado. Verifique Erro Interno";
const char* const kRegistered = "Item Registrado com Sucesso";
const char* const kCompleted = "Expedição Concluída com Sucesso!";
const char* const kPartly =
    "Expedição Concluída Parcialmente conforme Quantidade de Itens Cancelados em Produção! \r"
    "Um Pedido Parcial deve ser Gerado.";
// Every scan counts one unit.
constexpr double kQuantity = 1;

std::string NotRegistered(const std::string& reason) {
  return reason.empty() ? std::string(kNotRegistered) : std::string(kNotRegistered) + kCR + reason;
}

}  // namespace

// What one scan found out, step by step.
struct TOrvDAOAdmSalesOrder::TShippingScan {
  std::int64_t orderID = 0;  // as the caller gave it, for texts
  std::int32_t order = 0;    // as the queries and commands take it
  std::int32_t branch = 0;
  std::string serial;   // the scanned code when it is a registered serial
  std::string barCode;  // the product's bar code: the first 13 characters
  std::string product;
  std::int32_t position = 0;
  std::string sizeLabel;
  std::string label;  // "[ Item: ... ]" of the messages
  std::string itemID;
  bool serialsRequired = false;
  std::string note;  // the answer of a registered scan
  std::vector<std::string> audits;  // written once the scan is committed
};

bool TOrvDAOAdmSalesOrder::ShippingItemRegister(const json::Object& Item, std::string& AItemID) {
  SetMessageResult("");
  AItemID.clear();
  const json::Value copy(Item);
  const TOrvJSONObject input = TOrvJSONObject::ParseJson(&copy);
  TShippingScan scan;
  scan.orderID = input.GetValueI64("codigoPedido");
  scan.order = static_cast<std::int32_t>(scan.orderID);
  const std::string scanned = TrimText(input.GetValueStr("codigoItem"));
  if (scanned.empty()) {
    SetMessageResult(kNoCode);
    return false;
  }
  const std::string order = std::to_string(scan.orderID);
  try {
    // the order as the caller reads it: one out of his scope is one that does not exist
    if (!SaleOrderValidate(scan.orderID)) return false;
    SetMessageResult("");
    scan.barCode = TrimText(scanned.substr(0, 13));
    scan.branch = GetOrderCompanyID(scan.orderID);

    bool serialFree = true;
    {
      auto qry = TOrvDBQueryBase::Create<TOrvQrySerialCodeByID>(Connection());
      qry->SetCODIGO_SERIAL(scanned);
      OpenOrThrow(*qry);
      scan.serial = qry->GetCODIGO_SERIAL();
      if (scan.serial == scanned && qry->GetCODIGO_PEDIDO() > 0) {
        serialFree = false;
        SetMessageResult("Código de Barras " + std::string(1, kDQ) + scanned + kDQ +
                         " já registrado na conferência do Pedido Nº: " + std::to_string(qry->GetCODIGO_PEDIDO()));
      }
    }
    scan.serialsRequired = CfgFlag("17PRO", scan.branch);
    if (scan.serial.empty() && scan.serialsRequired) {
      SetMessageResult("Código de Barras Serial Não Registrado");
      return false;
    }
    if (!CheckBarCodePledge(0, "", scan.serial)) return false;
    if (!serialFree) return false;

    {
      auto qry = TOrvDBQueryBase::Create<TOrvQryItemByBarCode>(Connection());
      qry->SetCODIGOBARRAS(scan.barCode);
      OpenOrThrow(*qry);
      scan.product = qry->GetPRODUTO();
      scan.position = qry->GetPOSICAO_GRADE();
      scan.sizeLabel = qry->GetTAMANHO_GRADE();
    }
    if (scan.product.empty()) {
      SetMessageResult("Item " + std::string(1, kDQ) + scan.barCode + kDQ + " não Cadastro e/ou Encontrado");
      return false;
    }
    scan.label = "[ Item: " + scan.product + (scan.sizeLabel.empty() ? "" : " Tam: " + scan.sizeLabel) +
                 " Cd.Bar: " + (scan.serial.empty() ? scan.barCode : scan.serial) + " ]";
    {
      auto qry = TOrvDBQueryBase::Create<TOrvQrySaleOrderItemFind>(Connection());
      qry->SetCODIGO_PEDIDO(scan.order);
      qry->SetCODIGO_PRODUTO(scan.product);
      OpenOrThrow(*qry);
      scan.product = qry->GetPRODUTO();
    }
    if (scan.product.empty()) {
      SetMessageResult("Item " + scan.label + " Não Registrado no Pedido " + order);
      return false;
    }
  } catch (...) {
    SetMessageResult(NotRegistered(FailureTextOf(std::current_exception())));
    return false;
  }

  // From the balance on, one transaction holding the order item's shipping row.
  const TTransactionOutcome outcome = InOneTransaction([&] {
    scan.audits.clear();
    LockOrderItems(scan);
    return RegisterScanLocked(scan);
  });
  if (outcome.failure) {
    SetMessageResult(NotRegistered(FailureTextOf(outcome.failure)));
    return false;
  }
  // audited once the outcome stands
  for (const std::string& detail : scan.audits) Log(order, TLogAction::laUpdate, detail, kFormCaption, UserCurrentID());
  if (!outcome.committed) return false;
  AItemID = TrimText(scan.itemID);
  SetMessageResult(scan.note);
  return true;
}

void TOrvDAOAdmSalesOrder::LockOrderItems(const TShippingScan& scan) {
  // every scan of the product on the order takes its lines' shipping rows in
  // the same order before it reads a balance, so two scans never both pass
  std::vector<std::string> items;
  {
    auto qry = NewQuery(Connection());
    qry->SQL() = {"select PE.CODIGO", "from PED_CORP PE", "where PE.PEDIDO = " + TOrvDatabase::SqlInteger(scan.order),
                  "and PE.PRODUTO = " + TOrvDatabase::SqlString(scan.product), "order by PE.CODIGO"};
    for (qry->Open(); !qry->Eof(); qry->Next()) items.push_back(qry->Fields(0).AsString());
  }
  for (const std::string& item : items) {
    auto qry = NewQuery(Connection());
    qry->SQL() = {"select EX.PRODUTO", "from EXPEDICAO EX", "where EX.PRODUTO = " + SqlQuoted(item), "with lock"};
    qry->Open();
  }
}

bool TOrvDAOAdmSalesOrder::RegisterScanLocked(TShippingScan& scan) {
  const std::string order = std::to_string(scan.orderID);
  double balance = 0;
  {
    auto qry = TOrvDBQueryBase::Create<TOrvQryShippingItemBalance>(Connection());
    qry->SetCODIGO_PEDIDO(scan.order);
    qry->SetCODIGO_PRODUTO(scan.product);
    qry->SetPosicaoGrade(scan.position);
    OpenOrThrow(*qry);
    scan.itemID = qry->GetPEDIDO_ITEM_ID();
    balance = qry->GetQUANTIDADE();
  }
  std::string message;
  if (!CheckOrderShippingStatus(scan.itemID, scan.orderID, message)) {
    SetMessageResult(message);
    return false;
  }
  if (!(balance > 0)) {
    SetMessageResult("Item " + scan.label + " com Quantidade Superior a Registrada no Pedido " + order);
    return false;
  }
  double stock = 0;
  {
    auto qry = TOrvDBQueryBase::Create<TOrvQryItemInventoryByPos>(Connection());
    qry->SetCODIGO_PRODUTO(scan.product);
    qry->SetCODIGO_FILIAL(scan.branch);
    qry->SetPosicaoGrade(scan.position);
    OpenOrThrow(*qry);
    stock = qry->GetESTOQUE_FISICO();
  }
  if (stock < kQuantity) {
    SetMessageResult("Item " + scan.label + " com Saldo de Estoque Insuficiente. Saldo Atual: " + FloatToStr(stock));
    return false;
  }
  if (!scan.serial.empty() && !CheckBarCodePledge(scan.order, scan.itemID, scan.serial)) return false;
  return CfgFlag("001SAD", scan.branch) ? RegisterDirect(scan) : RegisterPledge(scan);
}

bool TOrvDAOAdmSalesOrder::RegisterDirect(TShippingScan& scan) {
  const std::string order = std::to_string(scan.orderID);
  const bool sized = ShippingPledgePosition(scan.position) > 0;
  const std::string detailTail = "Pedido: " + order + kCR + "Código Produto: " + scan.product + kCR +
                                 "Codigo de Barras: " + scan.barCode + kCR + "Codigo Serial: " + scan.serial + kCR;
  const std::string quantity = "Quantidade: " + FormatFloat("0.###", kQuantity);
  // Nothing of the scan stays when a write fails: the error is audited and the
  // transaction rolled back by the caller.
  auto fail = [&](const std::string& reason) {
    scan.audits.push_back("Erro: [ + " + std::string(kNotRegistered) + " ]" + kCR + "Mensagem: " + reason + kCR +
                          detailTail + quantity);
    SetMessageResult(NotRegistered(reason));
    return false;
  };

  if (CfgFlag("171FAT", scan.branch)) {
    std::int64_t budget = 0, productionOrder = 0, lot = 0;
    OrderProductionInfo(scan.orderID, budget, productionOrder, lot);
    const std::int64_t code = NextGeneratorValue("G_ESTOQUE_MANUAL", 1);
    if (code <= 0) return fail("Gerador G_ESTOQUE_MANUAL sem valor válido");
    TOrvDMLEstoqueManualValues values;
    values.SetCODIGO(static_cast<std::int32_t>(code));
    values.SetMOVIMENTO("S");
    values.SetTIPO("MN");
    values.SetEMISSAO(DateOf(Now()));
    values.SetPRODUTO(scan.product);
    values.SetQTDE(kQuantity);
    values.SetOBS("EXPEDIÇÃO REF: PED: " + order + " ORC: " + std::to_string(budget) +
                  " O.P: " + std::to_string(productionOrder) + " LOTE: " + std::to_string(lot));
    if (sized) values.SetGD(scan.position, kQuantity);
    values.SetFILIAL(scan.branch);
    values.SetESTOQUE("S");
    values.SetESTOQUE_GRADE(sized ? "S" : "N");
    values.SetTE("A");
    values.SetNUM_PE(scan.order);
    values.SetTRANSFERENCIA(static_cast<std::int32_t>(code));
    values.SetNUM_PE_PRODUTO(scan.itemID);
    values.SetNUM_EX(scan.order);
    values.SetLOTE(static_cast<std::int32_t>(lot));
    values.SetHORA(Now());
    values.SetCLASSIFICA("XEMNEXP");
    values.SetTP_ORIGEM("EX");
    values.SetORIGEM(scan.order);
    TOrvDMLEstoqueManual dml;
    dml.JoinTransaction(Connection());
    if (!dml.Insert(values, false)) return fail(dml.MessageResult());
  }

  if (!scan.serial.empty() && scan.serialsRequired &&
      !ExecSQL("update EXPEDICAO_SERIAL SET  PRODUTO = " + SqlQuoted(scan.product) + "," + " PEDIDO = " + order +
               "," + " DEVOLUCAO_PEDIDO = 0," + " DEVOLUCAO_COMPRA = 0," + " DEVOLUCAO_EMISSAO = null," +
               " DEVOLUCAO_USUARIO = null " + " where CODIGO = " + SqlQuoted(scan.serial)))
    return fail(MessageResult());
  std::string increment = "update EXPEDICAO set QTDE = coalesce(QTDE,0) + 1 ";
  if (sized) {
    const std::string column = "GD" + TwoDigits(scan.position);
    increment += "," + column + " = coalesce(" + column + ",0) + 1 ";
  }
  if (!ExecSQL(increment + " where PRODUTO = " + SqlQuoted(scan.itemID))) return fail(MessageResult());
  if (!ExecSQL("insert into EXPEDICAO_LOG values(gen_id(GEN_EXPEDICAO_LOG, 1)," + SqlQuoted(scan.itemID) + "," +
               order + "," + SqlQuoted(scan.product) + "," + SqlQuoted(scan.barCode) + "," +
               std::to_string(UserCurrentID()) + "," + SqlNow() + ")"))
    return fail(MessageResult());
  RegisterShippingReservation(scan.serial, scan.orderID);
  std::string sizeText;  // a product without sizes (position 0 or 999) has none to look up
  if (sized) IsProductGridPositionEnabled(scan.product, scan.position, sizeText);

  scan.note = kRegistered;
  double remaining = 0, cancelled = 0;
  {
    auto qry = TOrvDBQueryBase::Create<TOrvQryTotalExpedition>(Connection());
    qry->SetCODIGO_PEDIDO(scan.order);
    OpenOrThrow(*qry);
    remaining = qry->GetTQTDE_DF();
    cancelled = qry->GetVEPC_QTDE();
  }
  if (!(remaining > 0) && !(cancelled > 0)) {
    CompleteShipment(scan.order, scan.branch);
    scan.note = kCompleted;
    scan.audits.push_back("Conclusão Total da Expedição (App) em: " + FormatDateTime("dd/mm/yyyy", Now()));
  } else if (!(remaining > 0)) {
    scan.note = kPartly;
  }
  scan.audits.insert(scan.audits.begin(),
                     detailTail + (sizeText.empty() ? "" : "Tamanho: " + sizeText + kCR) + quantity);
  return true;
}

bool TOrvDAOAdmSalesOrder::RegisterPledge(TShippingScan& scan) {
  const std::int64_t id = NextGeneratorValue("GEN_EXPEDICAO_EMPENHO", 1);
  if (id <= 0) {
    SetMessageResult(NotRegistered("Gerador GEN_EXPEDICAO_EMPENHO sem valor válido"));
    return false;
  }
  TOrvDMLExpedicaoEmpenhoValues values;
  values.SetEXPEDICAO_EMPEN_ID(static_cast<std::int32_t>(id));
  values.SetEXPEDICAO(scan.itemID);
  values.SetCODIGO_PEDIDO(scan.order);
  values.SetCODIGO_PRODUTO(scan.product);
  values.SetCODIGO_BARRAS(scan.serial.empty() ? scan.barCode : scan.serial);
  values.SetCODIGO_USUARIO(static_cast<std::int32_t>(UserCurrentID()));
  values.SetDATA_REGISTRO(Now());
  values.SetPOSICAO(ShippingPledgePosition(scan.position));
  values.SetQUANTIDADE(kQuantity);
  values.SetREGISTRADO(0);
  TOrvDMLExpedicaoEmpenho dml;
  dml.JoinTransaction(Connection());
  if (!dml.Insert(values, false)) {
    SetMessageResult(NotRegistered(dml.MessageResult()));
    return false;
  }
  scan.note = kRegistered;
  return true;
}

void TOrvDAOAdmSalesOrder::CompleteShipment(std::int32_t AOrderID, std::int32_t ACompanyID) {
  // the statements' outcomes do not undo the scan that completed the order
  const std::string order = std::to_string(AOrderID);
  ExecSQL("update EXPEDICAO set EXPEDICAO = " + SqlDate(Now()) + " where PEDIDO = " + order);
  ExecSQL("update PEDIDO set EXPEDICAO = " + SqlDate(Now()) + " where CODIGO = " + order);
  if (CfgFlag("47PRO", ACompanyID))
    ExecSQL("update PRODUCAO set  LOG_EMISSAO = " + SqlNow() + "," + " LOG_USUARIO = " +
            SqlQuoted(CurrentUserLabel()) + "," + " PEDIDO = " + SqlDate(DateOf(Now())) + "," +
            " CONCLUSAO = " + SqlDate(DateOf(Now())) + " where NUM_PE = " + order + " and NUM_PE > 0");
  SaveOrderStatus(AOrderID, 3, "");
  ExecSQL("delete from EXPEDICAO_RESERVA  where PEDIDO = " + order);
}

}  // namespace orv
