#include "tracking_fields.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "fb_connection.h"
#include "format_settings.h"
#include "orv_connection.h"
#include "json_date_time.h"
#include "json_text.h"
#include "sql_text.h"
#include "text_utils.h"

namespace orv {

TOrvTrackingFieldWriter::TOrvTrackingFieldWriter(bool AUpperCase, std::int32_t AFirstNumber)
    : FUpperCase(AUpperCase), FNumber(AFirstNumber) {
  FValues.SetMOVIMENTO("FAT");
}

void TOrvTrackingFieldWriter::SetDocument(std::int64_t AFreightBillID, std::int64_t AInvoiceID) {
  FValues.SetCONHECIMENTO_FRETE(static_cast<std::int32_t>(AFreightBillID));
  FValues.SetMOVIMENTO("FAT");
  FValues.SetLANCAMENTO(static_cast<std::int32_t>(AInvoiceID));
}

void TOrvTrackingFieldWriter::AddTrackingField(const json::Object* AJson, const std::string& AJsonCampo,
                                               const std::string& ANomeCampo, const std::string& AValue,
                                               const std::string& ADescricao) {
  FValues.SetNOME_CAMPO(ANomeCampo);
  FValues.SetDESCRICAO_CAMPO(ADescricao);
  std::string value = TrimText(AValue).empty() ? MemberText(AJson, FValues.NOME_CAMPO()) : AValue;
  if (FUpperCase) value = UpperCase(value);
  FValues.SetVALOR_CAMPO(value);
  FValues.SetORDEM_CAMPO(FNumber);
  FValues.SetJSON_CAMPO(AJsonCampo);
  ++FNumber;
  if (FValues.VALOR_CAMPO().empty()) return;
  // Value holders are not copied (they may hold streams): the row is set anew.
  const auto key = std::make_tuple(FValues.CONHECIMENTO_FRETE(), FValues.LANCAMENTO(), FValues.TIPO_OCORRENCIA(),
                                   FValues.NOME_CAMPO());
  const auto [at, added] = FKeys.emplace(key, FRows.size());
  if (added) FRows.emplace_back();
  TOrvDMLConhecimentoFreteTrackingValues& row = FRows[at->second];
  row.SetCONHECIMENTO_FRETE(FValues.CONHECIMENTO_FRETE());
  row.SetMOVIMENTO(FValues.MOVIMENTO());
  row.SetLANCAMENTO(FValues.LANCAMENTO());
  row.SetTIPO_OCORRENCIA(FValues.TIPO_OCORRENCIA());
  row.SetNOME_CAMPO(FValues.NOME_CAMPO());
  row.SetDESCRICAO_CAMPO(FValues.DESCRICAO_CAMPO());
  row.SetVALOR_CAMPO(FValues.VALOR_CAMPO());
  row.SetORDEM_CAMPO(FValues.ORDEM_CAMPO());
  row.SetJSON_CAMPO(FValues.JSON_CAMPO());
}

namespace {

constexpr const char* kTrackingColumns[] = {"CONHECIMENTO_FRETE", "MOVIMENTO",       "LANCAMENTO",
                                            "TIPO_OCORRENCIA",    "NOME_CAMPO",      "DESCRICAO_CAMPO",
                                            "VALOR_CAMPO",        "ORDEM_CAMPO",     "JSON_CAMPO"};
constexpr std::size_t kTrackingColumnCount = std::size(kTrackingColumns);

// One block of ARows update-or-inserts of the command class's shape, every
// value a parameter typed as its column.
std::string TrackingBlock(std::size_t ARows) {
  std::string params, columns, body;
  for (const char* c : kTrackingColumns) columns += std::string(columns.empty() ? "" : ", ") + c;
  for (std::size_t r = 0; r < ARows; ++r) {
    std::string values;
    for (std::size_t c = 0; c < kTrackingColumnCount; ++c) {
      const std::string name = "P" + std::to_string(r) + "_" + std::to_string(c);
      params += std::string(params.empty() ? "" : ", ") + name + " type of column CONHECIMENTO_FRETE_TRACKING." +
                kTrackingColumns[c] + " = ?";
      values += std::string(values.empty() ? "" : ", ") + ":" + name;
    }
    body += "  update or insert into CONHECIMENTO_FRETE_TRACKING(" + columns + ") values(" + values +
            ") matching(CONHECIMENTO_FRETE, MOVIMENTO, LANCAMENTO, TIPO_OCORRENCIA, NOME_CAMPO);\n";
  }
  return "execute block (" + params + ")\nas\nbegin\n" + body + "end";
}

void SetText(fb::Statement& AStatement, std::size_t AAt, const std::string& AText) {
  // a blank text is null, as the command class writes it
  if (TrimText(AText).empty())
    AStatement.setNull(AAt);
  else
    AStatement.setString(AAt, AText);
}

}  // namespace

void TOrvTrackingFieldWriter::Write(TOrvConnection& AJoined) const {
  fb::Transaction* tx = AJoined.ActiveTransaction();
  if (!tx) throw std::logic_error("tracking rows are written inside a transaction");
  // One statement of kRowsPerStatement rows, prepared once, and one for the rest.
  std::unique_ptr<fb::Statement> full, rest;
  for (std::size_t from = 0; from < FRows.size(); from += kRowsPerStatement) {
    const std::size_t n = std::min(kRowsPerStatement, FRows.size() - from);
    std::unique_ptr<fb::Statement>& block = n == kRowsPerStatement ? full : rest;
    if (!block) block = std::make_unique<fb::Statement>(*tx, TrackingBlock(n));
    for (std::size_t r = 0; r < n; ++r) {
      const TOrvDMLConhecimentoFreteTrackingValues& row = FRows[from + r];
      const std::size_t p = r * kTrackingColumnCount;
      block->setInt(p, row.CONHECIMENTO_FRETE());
      SetText(*block, p + 1, row.MOVIMENTO());
      block->setInt(p + 2, row.LANCAMENTO());
      block->setInt(p + 3, row.TIPO_OCORRENCIA());
      SetText(*block, p + 4, row.NOME_CAMPO());
      SetText(*block, p + 5, row.DESCRICAO_CAMPO());
      SetText(*block, p + 6, row.VALOR_CAMPO());
      block->setInt(p + 7, row.ORDEM_CAMPO());
      SetText(*block, p + 8, row.JSON_CAMPO());
    }
    block->execute();
  }
}

std::vector<std::size_t> NewestEvents(const std::vector<TDateTime>& ADates, std::size_t AKept) {
  std::vector<std::size_t> at(ADates.size());
  std::iota(at.begin(), at.end(), std::size_t{0});
  if (at.size() <= AKept) return at;
  const auto newer = [&](std::size_t a, std::size_t b) {
    return ADates[a] != ADates[b] ? ADates[a] > ADates[b] : a > b;
  };
  std::nth_element(at.begin(), at.begin() + static_cast<std::ptrdiff_t>(AKept), at.end(), newer);
  at.resize(AKept);
  std::sort(at.begin(), at.end());
  return at;
}

TDateTime EventDate(const std::string& AText) {
  const std::string text = TrimText(AText);
  TDateTime value = 0;
  if (text.empty()) return 0;
  if (TryStrToDateTime(text, value) || TryStrToDate(text, value) || TryISO8601ToDate(text, value, false))
    return value;
  return 0;
}

const json::Value* TTypedAnswer::Member(const json::Object* AJson, const std::string& AName) const {
  const json::Value* v = AJson ? AJson->Find(AName) : nullptr;
  return v && !v->IsNull() ? v : nullptr;
}

void TTypedAnswer::Wrong(const std::string& AName, const json::Value& AValue) {
  if (FWrong.empty()) FWrong = AName + " " + json::Write(AValue).substr(0, 60);
}

bool TTypedAnswer::Bool(const json::Object* AJson, const std::string& AName) {
  const json::Value* v = Member(AJson, AName);
  if (!v) return false;
  if (v->IsBool()) return v->AsBool();
  Wrong(AName, *v);
  return false;
}

bool TTypedAnswer::Elements(const json::Array* AList, const std::string& AName,
                            const std::function<void(const json::Object*)>& AEach) {
  if (!AList) return true;
  const bool timed = FDeadline != std::chrono::steady_clock::time_point::max();
  std::size_t i = 0;
  for (const json::Value& e : *AList) {
    // the clock every few hundred elements: the walk of a huge list ends near the deadline
    if (timed && i++ % 256 == 0 && std::chrono::steady_clock::now() >= FDeadline) {
      FTimedOut = true;
      return false;
    }
    const json::Object* element = Element(e, AName);
    if (!element) return false;
    AEach(element);
  }
  return !Unexpected();
}

std::string TTypedAnswer::Text(const json::Object* AJson, const std::string& AName) {
  const json::Value* v = Member(AJson, AName);
  if (!v) return {};
  if (v->IsString()) return std::string(v->Text());
  Wrong(AName, *v);
  return {};
}

namespace {

// A number as text: a sign, digits, at most one "." among them.
bool NumberText(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  bool digit = false;
  int dots = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') digit = true;
    else if (c != '.' || ++dots > 1) return false;
  }
  return digit;
}

}  // namespace

std::string TTypedAnswer::Number(const json::Object* AJson, const std::string& AName) {
  const json::Value* v = Member(AJson, AName);
  if (!v) return {};
  if (v->IsNumber()) return std::string(v->Text());
  const std::string text = v->IsString() ? TrimText(std::string(v->Text())) : std::string();
  if (v->IsString() && (text.empty() || NumberText(text))) return text;
  Wrong(AName, *v);
  return {};
}

std::string TTypedAnswer::Code(const json::Object* AJson, const std::string& AName) {
  const json::Value* v = Member(AJson, AName);
  if (!v) return {};
  if (v->IsString() || v->IsNumber()) return std::string(v->Text());
  Wrong(AName, *v);
  return {};
}

const json::Object* TTypedAnswer::Object(const json::Object* AJson, const std::string& AName) {
  const json::Value* v = Member(AJson, AName);
  if (!v) return nullptr;
  if (const json::Object* o = v->IfObject()) return o;
  Wrong(AName, *v);
  return nullptr;
}

const json::Array* TTypedAnswer::Array(const json::Object* AJson, const std::string& AName) {
  const json::Value* v = Member(AJson, AName);
  if (!v) return nullptr;
  if (const json::Array* a = v->IfArray()) return a;
  Wrong(AName, *v);
  return nullptr;
}

const json::Object* TTypedAnswer::Element(const json::Value& AValue, const std::string& AList) {
  if (const json::Object* o = AValue.IfObject()) return o;
  Wrong(AList + "[]", AValue);
  return nullptr;
}

std::string TTypedAnswer::Failure(std::string_view AUnexpected) const {
  return std::string(AUnexpected) + (FWrong.empty() ? std::string() : " (" + FWrong + ")");
}

std::string MemberText(const json::Object* AJson, const std::string& AName) {
  if (!AJson) return {};
  const json::Value* v = AJson->Find(AName);
  if (!v || v->IsNull() || v->IsArray() || v->IsObject()) return {};
  return std::string(v->Text());
}

const json::Object* MemberObject(const json::Object* AJson, const std::string& AName) {
  if (!AJson) return nullptr;
  const json::Value* v = AJson->Find(AName);
  return v ? v->IfObject() : nullptr;
}

const json::Array* MemberArray(const json::Object* AJson, const std::string& AName) {
  if (!AJson) return nullptr;
  const json::Value* v = AJson->Find(AName);
  return v ? v->IfArray() : nullptr;
}

TDateTime MemberDate(const json::Object* AJson, const std::string& AName) {
  TDateTime value = 0;
  const std::string text = TrimText(MemberText(AJson, AName));
  if (text.empty() || !TryISO8601ToDate(text, value, false)) return 0;
  return value;
}

std::string DateTimeText(TDateTime AValue) {
  return FormatDateTime(TimeOf(AValue) == 0 ? "dd/mm/yyyy" : "dd/mm/yyyy hh:nn:ss", AValue);
}

std::string EventFieldName(int ANumber) {
  char text[32];
  std::snprintf(text, sizeof text, "cteDadosOcorrencia%03d", ANumber);
  return text;
}

}  // namespace orv
