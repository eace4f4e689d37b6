// The text and number conversions and the price and stock computations of the
// integration base: pure functions of their arguments.
#include <cmath>
#include <cstdio>
#include <limits>

#include "cmm_funcoes.h"
#include "base/factory_integration_base.h"
#include "format_settings.h"
#include "sql_text.h"
#include "text_utils.h"
#include "url.h"

namespace orv {

std::string TOrvFactoryIntegrationBase::FormatDecimal2Dot(double AValue) {
  return ReplaceAll(FormatFloat("0.00", AValue), ",", ".");
}

std::string TOrvFactoryIntegrationBase::FormatDecimal4Comma(double AValue) {
  return ReplaceAll(FormatFloat("0.####", AValue), ".", ",");
}

std::string TOrvFactoryIntegrationBase::FloatToTextDot(double AValue) {
  return ReplaceAll(FloatToStr(AValue), ",", ".");
}

double TOrvFactoryIntegrationBase::ParseDecimal(const std::string& AText) {
  const std::string text = TrimText(AText);
  if (text.empty()) return 0;
  long double value = 0;
  // no "." left to be taken as a thousands separator
  if (!TryStrToFloat(ReplaceAll(text, ".", ","), value) || !(std::fabs(value) <= std::numeric_limits<double>::max()))
    return std::numeric_limits<double>::quiet_NaN();
  return static_cast<double>(value);
}

double TOrvFactoryIntegrationBase::RoundDecimal2(double AValue) {
  if (!std::isfinite(AValue)) return AValue;  // an amount that did not read stays unread
  long double value = 0;
  if (!TryStrToFloat(FormatFloat("0.00", AValue), value)) return 0;
  return static_cast<double>(value);
}

std::string TOrvFactoryIntegrationBase::UrlEncode(const std::string& AText) { return http::EncodeQueryValue(AText); }

std::string TOrvFactoryIntegrationBase::FieldsToJsonKeys(const std::string& AText) {
  return ReplaceAll(ReplaceAll(TrimText(AText), "\"type_\"", "\"type\""), "\"label_\"", "\"label\"");
}

std::string TOrvFactoryIntegrationBase::JsonKeysToFields(const std::string& AText) {
  return ReplaceAll(ReplaceAll(AText, "\"type\"", "\"type_\""), "\"label\"", "\"label_\"");
}

std::string TOrvFactoryIntegrationBase::DecodeHtmlEntities(const std::string& AText) {
  static const std::pair<const char*, const char*> kSteps[] = {
      {"&lt;", "<"},       {"&gt;", ">"},       {"&amp;", "&"},      {"&aacute;", "á"},  {"&Aacute;", "Á"},
      {"&acirc;", "â"},    {"&Acirc;", "Â"},    {"&agrave;", "à"},   {"&Agrave;", "À"},  {"&atilde;", "ã"},
      {"&Atilde;", "Ã"},   {"&ccedil;", "ç"},   {"&Ccedil;", "Ç"},   {"&eacute;", "é"},  {"&Eacute;", "É"},
      {"&ecirc;", "ê"},    {"&Ecirc;", "Ê"},    {"&iacute;", "í"},   {"&Iacute;", "Í"},  {"&oacute;", "ó"},
      {"&Oacute;", "Ó"},   {"&ocirc;", "ô"},    {"&Ocirc;", "Ô"},    {"&otilde;", "õ"},  {"&Otilde;", "Õ"},
      {"&uacute;", "ú"},   {"&Uacute;", "Ú"},   {"&uuml;", "ü"},     {"&Uuml;", "Ü"},    {"&nbsp;", " "},
      {"<p>", ""},         {"</p>", ""},        {"<strong>", ""},    {"</strong>", ""},  {"<\\r>", "\r"},
      {"</\\n>", "\n"}};
  std::string text = TrimText(AText);
  for (const auto& [from, to] : kSteps) text = ReplaceAll(text, from, to);
  return TrimText(text);
}

std::string TOrvFactoryIntegrationBase::ExpandTrackingTemplate(const std::string& ATemplate,
                                                               const std::string& ACompanyCnpj,
                                                               const std::string& AInvoiceNumber,
                                                               const std::string& ARecipientDoc,
                                                               const std::string& APersonType,
                                                               const std::string& ATrackingNumber,
                                                               const std::string& ACampo01) {
  auto padded = [](std::int64_t n, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(n));
    return std::string(buf);
  };
  std::string text = TrimText(ATemplate);
  text = ReplaceAll(text, "<<num_cnpj_filial>>", padded(TOrvLibCmmFuncoes::ToOnlyNumberInt64(ACompanyCnpj), 14));
  text = ReplaceAll(text, "<<campo01>>", ACampo01);
  text = ReplaceAll(text, "<<num_nota_fiscal>>", std::to_string(TOrvLibCmmFuncoes::ToOnlyNumberInt64(AInvoiceNumber)));
  text = ReplaceAll(text, "<<num_cpf_cnpj_destino>>",
                    padded(TOrvLibCmmFuncoes::ToOnlyNumberInt64(ARecipientDoc), APersonType == "J" ? 14 : 11));
  text = ReplaceAll(text, "<<num_rastreio>>", ATrackingNumber);
  return TrimText(text);
}

double TOrvFactoryIntegrationBase::ComputeSalePrice(double AListPrice, bool APromotional, std::int32_t APromotionTable,
                                                    double APromotionPrice, double ADiscount) {
  double sale = 0;
  if (APromotional && APromotionTable > 0)
    sale = RoundDecimal2(APromotionPrice);
  else if (ADiscount > 0)
    sale = RoundDecimal2(AListPrice - ADiscount * AListPrice * 0.01);
  return sale > 0 ? sale : AListPrice;
}

double TOrvFactoryIntegrationBase::ChooseDiscount(double AProductDiscount, double ACollectionDiscount,
                                                  double AMaxDiscount) {
  if (AProductDiscount > 0) return AProductDiscount;
  if (ACollectionDiscount > 0) return ACollectionDiscount;
  return AMaxDiscount;
}

double TOrvFactoryIntegrationBase::ApplyStockReducer(double AStock, std::int32_t AReducer, std::int32_t AStockMin,
                                                     bool AAllowNegative) {
  if (AReducer > 0)
    AStock -= AReducer;
  else if (AStockMin > 0)
    AStock -= AStockMin;
  return AStock < 0 && !AAllowNegative ? 0 : AStock;
}

std::optional<std::string> TOrvFactoryIntegrationBase::StockColumnOfPosition(std::int32_t APosicao) {
  if (APosicao == 0) return std::string("EST_ATUAL");
  if (APosicao < 1 || APosicao > 30) return std::nullopt;
  char buf[8];
  std::snprintf(buf, sizeof buf, "ESGD%02d", static_cast<int>(APosicao));
  return std::string(buf);
}

}  // namespace orv
