#pragma once
// Reading a platform's JSON answer: a missing member, or one of another kind,
// reads as empty, 0 or none; an order of a list holding text that is not
// UTF-8 is set aside alone.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/factory_integration_base.h"
#include "base/order_amounts.h"
#include "codepage.h"
#include "format_settings.h"
#include "json_date_time.h"
#include "sql_text.h"
#include "json_text.h"
#include "json_value.h"
#include "model_sales_order.h"
#include "text_utils.h"

namespace orv::storejson {

inline const json::Object* Obj(const json::Object* o, std::string_view name) {
  const json::Value* v = o ? o->Find(name) : nullptr;
  return v ? v->IfObject() : nullptr;
}

inline const json::Array* Arr(const json::Object* o, std::string_view name) {
  const json::Value* v = o ? o->Find(name) : nullptr;
  return v ? v->IfArray() : nullptr;
}

inline std::string Str(const json::Object* o, std::string_view name) {
  const json::Value* v = o ? o->Find(name) : nullptr;
  if (!v || v->IsNull() || v->IsArray() || v->IsObject()) return {};
  return std::string(v->Text());
}

// A number written with a decimal point or comma; 0 when it is absent, NaN
// when it does not read (ParseDecimal).
inline double Num(const json::Object* o, std::string_view name) {
  return TOrvFactoryIntegrationBase::ParseDecimal(std::string(Trim(Str(o, name))));
}

inline std::int64_t Int64(const json::Object* o, std::string_view name) {
  std::int64_t n = 0;
  return TryStrToInt64(Trim(Str(o, name)), n) ? n : 0;
}

inline std::string Digits(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

// The digits of a text as a whole number (at most 18 of them); 0 for none.
inline std::int64_t DigitsInt64(std::string_view text) {
  std::int64_t n = 0;
  return TryStrToInt64(Digits(text).substr(0, 18), n) ? n : 0;
}

// ISO 8601 ("yyyy-mm-dd hh:nn:ss" too) as UTC; 0 when it does not read.
inline TDateTime IsoDateTime(const std::string& text) {
  std::string t = TrimText(text);
  if (const auto blank = t.find(' '); blank != std::string::npos) t[blank] = 'T';
  TDateTime value = 0;
  return !t.empty() && TryISO8601ToDate(t, value, true) ? value : 0;
}

// The "PEDI" row of an order set aside because its text is not UTF-8 (one
// bad byte in a buyer's name), naming it (ALabel, its number on the
// platform), once per run; the row never carries the bad bytes.
inline void LogSetAsideNotUtf8(TOrvFactoryIntegrationBase& AClient, const std::string& ACode,
                               const std::string& ALabel) {
  auto valid = [](const std::string& text) {
    return text::isValidUtf8(text) ? text : text::win1252ToUtf8(text::utf8ToWin1252(text));
  };
  const std::string label = valid(ALabel);
  AClient.LogRefusedOrder(valid(ACode), label,
                          "MessageRet:  Pedido Nº " + label +
                              " não importado: o texto do pedido não é UTF-8 válido; os demais pedidos seguem");
}

// One order of a list read with OrderListArray, OrderListObject or
// GetResponseJsonKeepingBadText that holds text that is not UTF-8: set aside
// with its row (LogSetAsideNotUtf8), and true is returned; the caller goes on
// with the other orders.
inline bool SetAsideIfNotUtf8(TOrvFactoryIntegrationBase& AClient, const json::Value& AOrder,
                              const std::string& ACode, const std::string& ALabel) {
  if (json::HoldsOnlyUtf8(AOrder)) return false;
  LogSetAsideNotUtf8(AClient, ACode, ALabel);
  return true;
}

// One item of a platform order, by product code, at the unit value sold:
// its gross and the discount given on it (see SetLineAmounts).
inline TOrvModelSalesOrderItem& AddCodeItem(TOrvModelSalesOrder& order, const std::string& code, double amount,
                                            double unit, double gross, double discount) {
  auto& l = order.AddItem();
  l.Sequence = static_cast<std::int32_t>(order.Items.size());
  l.Item->Id = 0;
  l.Item->ItemBase->Id = 0;
  l.Item->ItemBase->MainCode = code;
  l.Item->BarCode.clear();
  SetLineAmounts(l, amount, unit, gross, discount);
  return l;
}

// One item of a platform order by its SKU, its product and size resolved the
// way every client resolves them (ResolveOrderLine: "CAM001-M" is CAM001 in
// size M) and set as every client sets them (SetLineProduct), with its gross
// and its discount as AddCodeItem. The item keeps the SKU as the platform's
// code of it, which names the line while the catalogue does not know it
// (the product is then empty, see WaitsForUnknownProducts); a read that
// fails throws.
inline TOrvModelSalesOrderItem& AddSkuItem(TOrvFactoryIntegrationBase& client, TOrvModelSalesOrder& order,
                                           const std::string& sku, double amount, double unit, double gross,
                                           double discount) {
  auto& l = AddCodeItem(order, "", amount, unit, gross, discount);
  l.Item->MainCode = TrimText(sku);
  TOrvFactoryIntegrationBase::SetLineProduct(l, client.ResolveOrderLine("", sku));
  return l;
}

}  // namespace orv::storejson
