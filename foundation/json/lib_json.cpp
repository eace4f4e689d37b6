/*
 * Wraps one owned JSON object for forgiving reads and chained writes, and builds list envelopes
 * and the public-property form of models. Named writes get their object from Target(), which
 * creates one when there is none, and append to it. Typed reads look the member up with GetValue,
 * convert its text and fall back to a default, so an absent member and an unreadable one look
 * alike to the caller. Malformed input leaves the wrapper with no object, a state that lasts until
 * the next named write or SetObject.
 */
#include "lib_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "format_settings.h"
#include "json_text.h"
#include "model_base_object.h"
#include "text_utils.h"

namespace orv {
namespace {

// Reads the whole text as an integer of type T (an optional sign, then digits).
template <class T>
bool ReadInteger(std::string_view text, T& out) {
  text = Trim(text);
  // from_chars takes no leading plus, so it is dropped by hand: "+12" reads as 12. The test for
  // '-' keeps "+-5" from passing as -5.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  // The end pointer must reach the end of the text, as from_chars stops quietly at the first
  // foreign character: "12a" would otherwise read as 12.
  return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// A decimal number with "," or "." as its one decimal mark.
bool ReadDecimal(std::string_view text, double& out) {
  std::string t(Trim(text));
  std::replace(t.begin(), t.end(), ',', '.');
  // Two marks are refused rather than guessed at: "1,5" reads as 1.5, "1.234,56" fails, but
  // "1,234" reads as 1.234.
  if (std::count(t.begin(), t.end(), '.') > 1) return false;
  std::string_view s = t;
  if (s.size() > 1 && s[0] == '+' && s[1] != '-') s.remove_prefix(1);
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  // from_chars also accepts "inf" and "nan"; isfinite turns them away.
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

// The text of a value where texts are gathered: null gives nothing.
std::string_view TextOf(const json::Value& v) { return v.IsNull() ? std::string_view() : v.Text(); }

}  // namespace

TOrvJSONObject::TOrvJSONObject() : FJSONObject(std::make_unique<json::Object>()) {}

TOrvJSONObject TOrvJSONObject::ParseJson(std::string_view value) {
  TOrvJSONObject result;
  if (Trim(value).empty()) return result;
  json::Value parsed;
  if (!json::TryParse(value, parsed)) {
    // Dropping the object is what tells malformed text from blank text, which returned above with
    // an empty object.
    result.FJSONObject.reset();
    return result;
  }
  *result.FJSONObject = std::move(parsed.AsObject());
  return result;
}

TOrvJSONObject TOrvJSONObject::ParseJson(const json::Value* value) {
  TOrvJSONObject result;
  if (value) *result.FJSONObject = value->AsObject();
  return result;
}

void TOrvJSONObject::SetObject(std::unique_ptr<json::Object> value) { FJSONObject = std::move(value); }

std::string TOrvJSONObject::GetJSON() const { return FJSONObject ? json::Write(*FJSONObject) : std::string(); }

std::string TOrvJSONObject::GetFormatJSON() const {
  if (!FJSONObject) return {};
  // The Value is built from an lvalue, so the whole object is copied before it is formatted;
  // GetJSON writes it without that copy.
  return std::string(Trim(json::WriteFormatted(json::Value(*FJSONObject))));
}

// After a failed parse the first named write lands here and creates an object, so GetObject() no
// longer shows that the parse failed.
json::Object& TOrvJSONObject::Target() {
  if (!FJSONObject) FJSONObject = std::make_unique<json::Object>();
  return *FJSONObject;
}

TOrvJSONObject& TOrvJSONObject::AddAttr(std::string_view field, std::string_view value) {
  // The name is tested before Target() runs, so an empty name does not create an object either.
  if (!field.empty()) Target().Add(std::string(field), json::Value(value));
  return *this;
}

// Without this overload a string literal would go to the bool one, since pointer to bool is a
// built-in conversion and wins over string_view. A null pointer is written as "".
TOrvJSONObject& TOrvJSONObject::AddAttr(std::string_view field, const char* value) {
  return AddAttr(field, std::string_view(value ? value : ""));
}

TOrvJSONObject& TOrvJSONObject::AddAttr(std::string_view field, double value) {
  if (!field.empty()) Target().Add(std::string(field), json::Value(value));
  return *this;
}

// The member stays a JSON number: with a mask of two decimals, 1.239 is stored as 1.24, not as the
// text "1.24".
TOrvJSONObject& TOrvJSONObject::AddAttrFmt(std::string_view field, double value, std::string_view mask) {
  long double back = 0;
  if (!TryStrToFloat(FormatFloat(mask, value), back)) back = 0;
  return AddAttr(field, static_cast<double>(back));
}

// Without this overload a plain int would be ambiguous between the int64, double and bool ones.
TOrvJSONObject& TOrvJSONObject::AddAttr(std::string_view field, std::int32_t value) {
  return AddAttr(field, static_cast<std::int64_t>(value));
}

TOrvJSONObject& TOrvJSONObject::AddAttr(std::string_view field, std::int64_t value) {
  if (!field.empty()) Target().Add(std::string(field), json::Value(value));
  return *this;
}

TOrvJSONObject& TOrvJSONObject::AddAttr(std::string_view field, JsonDateTime value) {
  return AddAttr(field, std::string_view(DateToISO8601(value, true)));
}

TOrvJSONObject& TOrvJSONObject::AddAttr(std::string_view field, bool value) {
  if (!field.empty()) Target().Add(std::string(field), json::Value(value));
  return *this;
}

TOrvJSONObject& TOrvJSONObject::AddAttr(std::string_view field, const json::Object& value) {
  if (!field.empty()) Target().Add(std::string(field), json::Value(value));
  return *this;
}

TOrvJSONObject& TOrvJSONObject::AddAttr(std::string_view field, json::Array value) {
  if (!field.empty()) Target().Add(std::string(field), json::Value(std::move(value)));
  return *this;
}

void TOrvJSONObject::RemoveAttrs() {
  if (FJSONObject) FJSONObject->clear();
}

// The pointer leads into the wrapped object, so it must not be kept across SetObject or
// RemoveAttrs.
const json::Value* TOrvJSONObject::GetValue(std::string_view field) const {
  return FJSONObject ? FJSONObject->Find(field) : nullptr;
}

std::string TOrvJSONObject::GetValueStr(std::string_view field) const {
  const json::Value* v = GetValue(field);
  if (!v || v->Text() == "null") return {};  // the string "null" too
  return std::string(v->Text());
}

// The number must fit 32 bits: 3000000000 gives 0 here but is read whole by GetValueI64.
std::int32_t TOrvJSONObject::GetValueInt(std::string_view field) const {
  std::int32_t n = 0;
  const json::Value* v = GetValue(field);
  return v && ReadInteger(v->Text(), n) ? n : 0;
}

std::int64_t TOrvJSONObject::GetValueI64(std::string_view field) const {
  std::int64_t n = 0;
  const json::Value* v = GetValue(field);
  return v && ReadInteger(v->Text(), n) ? n : 0;
}

double TOrvJSONObject::GetValueDbl(std::string_view field) const {
  double d = 0;
  const json::Value* v = GetValue(field);
  return v && ReadDecimal(v->Text(), d) ? d : 0;
}

bool TOrvJSONObject::GetValueBol(std::string_view field) const {
  const json::Value* v = GetValue(field);
  return v && v->Text() == "true";
}

TDateTime TOrvJSONObject::GetValueDate(std::string_view field) const {
  TDateTime d = 0;
  const json::Value* v = GetValue(field);
  return v && TryISO8601ToDate(v->Text(), d, true) ? d : 0;
}

// The array can be changed through the pointer although the method is const, because a unique_ptr
// does not pass constness on. A member holding null is not an array and throws too.
json::Array* TOrvJSONObject::GetArray(std::string_view field) const {
  json::Value* v = FJSONObject ? FJSONObject->Find(field) : nullptr;
  return v ? &v->AsArray() : nullptr;
}

// For example ["a", null, "b"] gives "ab". A member that is not an array goes through GetValueStr,
// so null gives "" there as well.
std::string TOrvJSONObject::GetMessage(std::string_view field) const {
  const json::Value* v = GetValue(field);
  if (!v) return {};
  if (!v->IsArray()) return GetValueStr(field);
  std::string text;
  for (const json::Value& e : v->AsArray()) text += TextOf(e);
  return text;
}

// The list is replaced, not extended. Elements that do not read are dropped, so ["1", "x", 3]
// gives 1, 3 and positions may differ from the array's.
void TOrvJSONObject::ParseArray(const json::Array* value, TOrvArrInteger& list) {
  list.clear();
  if (!value) return;
  for (const json::Value& e : *value) {
    std::int32_t n;
    if (ReadInteger(e.Text(), n)) list.push_back(n);
  }
}

void TOrvJSONObject::ParseArray(const json::Array* value, std::string& list, std::string_view separ) {
  list.clear();
  if (!value) return;
  for (const json::Value& e : *value) {
    const std::string_view t = Trim(TextOf(e));
    // Skipping before the separator is added avoids doubled separators: ["a", " ", null, "b"] with
    // "," gives "a,b".
    if (t.empty()) continue;
    if (!list.empty()) list += separ;
    list += t;
  }
}

// recordCount is written as given and not checked against data, so a page can carry the total of
// the full list. An empty array still writes "data": [], unlike nullopt.
json::Object TOrvLibJSON::ToList(std::int64_t recordCount, std::optional<json::Array> data) {
  json::Object envelope;
  envelope.Add("recordCount", json::Value(recordCount));
  if (data) envelope.Add("data", json::Value(std::move(*data)));
  return envelope;
}

std::optional<json::Object> TOrvLibJSON::ObjectToJsonObject(TOrvModelBaseObject* object, TOrvJsonOptions) {
  if (!object) return std::nullopt;
  // WriteFields is called directly, so BeforeSerialize does not run; fields it would fill must be
  // set beforehand.
  return object->WriteFields(model_json::WriteStyle{
      .omitEmptyStrings = false, .omitEmptyArrays = false, .datesUtc = true, .omitNilObjects = true});
}

std::string TOrvLibJSON::ObjectToJsonString(TOrvModelBaseObject* object, TOrvJsonOptions options) {
  const std::optional<json::Object> o = ObjectToJsonObject(object, options);
  return o ? json::Write(*o) : std::string();
}

}  // namespace orv
