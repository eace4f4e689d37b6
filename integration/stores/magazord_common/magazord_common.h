#pragma once
// What both Magazord clients (the site's and the
// marketplace's) read from the platform's answers and share: a missing
// member reads as empty or 0.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/factory_integration_base.h"
#include "format_settings.h"
#include "json_value.h"
#include "model_sales_order.h"
#include "queries/qry_integration_order_status.h"
#include "qry_items.h"
#include "queries/query_read.h"
#include "sql_text.h"
#include "base/store_json_read.h"

namespace orv::magazord {

using storejson::Digits;
using storejson::DigitsInt64;
using storejson::Str;

inline std::int64_t Int64(const json::Object* o, std::string_view name) {
  std::int64_t n = 0;
  if (TryStrToInt64(TrimText(Str(o, name)), n)) return n;
  // a number written with decimals reads as its whole part
  const double d = TOrvFactoryIntegrationBase::ParseDecimal(TrimText(Str(o, name)));
  return std::isfinite(d) ? static_cast<std::int64_t>(d) : 0;
}

inline bool IsSuccess(const std::optional<json::Object>& answer) { return answer && Str(&*answer, "status") == "success"; }

// The first `count` characters of a UTF-8 text.
inline std::string Utf8Left(const std::string& text, std::size_t count) {
  std::size_t at = 0, chars = 0;
  while (at < text.size() && chars < count) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    ++chars;
  }
  return text.substr(0, at);
}

// The array in member `name` of an object member `outer` ("data"."items").
inline const json::Array* NestedArray(const json::Object* o, std::string_view outer, std::string_view name) {
  const json::Value* v = o ? o->Find(outer) : nullptr;
  const json::Object* inner = v ? v->IfObject() : nullptr;
  const json::Value* a = inner ? inner->Find(name) : nullptr;
  return a ? a->IfArray() : nullptr;
}

// Calls ASend with each invoice not yet sent of the integration (company
// filter ACompany, 0 for none; issuing company AInvoiceCompany); a failure is
// logged for its invoice, and APauseMs (when above 0) passes after each one.
template <class F>
void ForEachInvoice(TOrvFactoryIntegrationBase& AClient, std::int32_t ACompany, std::int32_t AInvoiceCompany,
                    std::int32_t APauseMs, F ASend) {
  auto invoices = TOrvDBQueryBase::Create<TOrvQryIntegraSalesOrderInvoices>(AClient.GetConnection());
  invoices->SetCODIGO_FILIAL(ACompany);
  invoices->SetFILIAL_FATURA(AInvoiceCompany);
  invoices->SetENVIRONMENT(AClient.Auth().EnviromentID);
  if (!FoundRow(*invoices)) return;
  invoices->Next([&] {
    if (AClient.StopRequested()) return;
    try {
      ASend(*invoices);
    } catch (const std::exception& e) {
      AClient.Log("PEDI", std::to_string(invoices->GetCODIGO_PEDIDO()), invoices->GetDOCUMENTO_PEDIDO(), 0,
                  "Falha ao enviar a Nota Fiscal da fatura " + std::to_string(invoices->GetCODIGO_FATURA()) + "\r" +
                      e.what());
    }
    if (APauseMs > 0 && !AClient.StopRequested()) SystemClock().sleepFor(std::chrono::milliseconds(APauseMs));
  });
}

// The success row of an order imported as quote AQuote.
inline std::string ImportedMessage(const std::string& ACode, std::int64_t AQuote) {
  return "MessageRet:  Pedido Nº " + ACode + " Registrado com Sucesso! + " + "\r" + "Orçamento: " +
         std::to_string(AQuote);
}

}  // namespace orv::magazord
