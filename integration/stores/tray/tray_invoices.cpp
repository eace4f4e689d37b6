// Tray's invoices: each imported order's invoice sent with its NF-e XML.
#include <stdexcept>

#include "tray/tray_commerce_rest_v1.h"
#include "tray/tray_parse.h"
#include "database_manager.h"
#include "json_text.h"
#include "queries/qry_integration_order_status.h"
#include "queries/query_read.h"
#include "format_settings.h"
#include "sql_text.h"
#include "text_utils.h"

namespace orv {

using namespace tray;

bool TOrvTrayCommerceRESTV1::SendInvoice(TOrvQryIntegraSalesOrderInvoices& AInvoice) {
  TOrvIntegrationAuth& a = Auth();
  const std::string key = AInvoice.GetCHAVE_ACESSO();
  const auto found = InvoiceXml(AInvoice.GetORDER_ID(), AInvoice.GetCODIGO_FATURA(), AInvoice.GetNUMERO_FATURA(),
                                AInvoice.GetDATA_EMISSAO(), key);
  if (!found) return false;  // sent on the pass that finds its XML
  const std::string& xml = *found;
  json::Object body;
  body.Add("issue_date", TrayDateToStr(AInvoice.GetDATA_EMISSAO()));
  body.Add("number", AInvoice.GetNUMERO_FATURA());
  body.Add("serie", AInvoice.GetSERIE_FATURA());
  body.Add("value", AInvoice.GetTOTAL_FATURA());
  body.Add("key", key);
  body.Add("xml_danfe", xml);
  json::Array cfops;
  auto items = TOrvDBQueryBase::Create<TOrvQryIntegraSalesOrderInvoItems>(GetConnection());
  items->SetCODIGO_FILIAL(static_cast<std::int32_t>(a.CompanyID));
  items->SetENVIRONMENT(a.EnviromentID);
  items->SetCODIGO_FATURA(AInvoice.GetCODIGO_FATURA());
  if (FoundRow(*items)) {
    items->Next([&] {
      json::Object cfop;
      cfop.Add("product_id", items->GetPRODUTO_ID());
      cfop.Add("variation_id", items->GetPRODUTO_ID());
      cfop.Add("cfop", DigitsInt64(items->GetCODIGO_CFOP()));
      cfops.emplace_back(std::move(cfop));
    });
  }
  body.Add("ProductCfop", std::move(cfops));
  const std::string order = std::to_string(AInvoice.GetORDER_ID());
  if (!PostJson("orders/" + Seg(order) + "/invoices", json::Write(body))) return RefusedForGood();
  Log("PEDI", order, std::to_string(AInvoice.GetCODIGO_PEDIDO()), 1,
      "Pedido: " + std::to_string(AInvoice.GetCODIGO_PEDIDO()) + " Nº NF: " + AInvoice.GetNUMERO_FATURA() +
          " Chave ACesso: " + key + " alterado com sucesso!");
  return true;
}

void TOrvTrayCommerceRESTV1::SyncSalesOrderInvoices() {
  TOrvIntegrationAuth& a = Auth();
  auto invoices = TOrvDBQueryBase::Create<TOrvQryIntegraSalesOrderInvoices>(GetConnection());
  invoices->SetCODIGO_FILIAL(static_cast<std::int32_t>(a.CompanyID));
  invoices->SetENVIRONMENT(a.EnviromentID);
  if (!FoundRow(*invoices)) return;
  invoices->Next([&] {
    if (PassCut()) return;
    const std::int32_t company = invoices->GetFILIAL_FATURA(), invoice = invoices->GetCODIGO_FATURA();
    try {
      if (SendInvoice(*invoices) && company > 0 && a.EnviromentID > 0 && invoice > 0 &&
          !ExecuteSQL("update INTEGRACAO_FATURAS set INTEGRACAO_FATURAS.SYNC = 1 where INTEGRACAO_FATURAS.FILIAL = " +
                      std::to_string(company) + " and INTEGRACAO_FATURAS.ENVIRONMENT = " +
                      std::to_string(a.EnviromentID) + " and INTEGRACAO_FATURAS.CODIGO_FATURA = " +
                      std::to_string(invoice)))
        throw std::runtime_error("a fatura não pôde ser marcada como enviada");
    } catch (const std::exception& e) {
      Log("PEDI", std::to_string(invoices->GetORDER_ID()), std::to_string(invoices->GetCODIGO_PEDIDO()), 0,
          "Falha ao enviar a Nota Fiscal da fatura " + std::to_string(invoice) + kCR + e.what());
    }
    if (a.Sleep > 0 && !StopRequested()) SystemClock().sleepFor(std::chrono::milliseconds(a.Sleep));
  });
}

}  // namespace orv
