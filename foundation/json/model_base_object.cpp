/*
 * Converts models to and from JSON, and to a text for comparing them. Each entry point of the base
 * class makes a JsonFieldVisitor in one of three modes (write, read, fingerprint) and passes it to
 * the virtual VisitJsonFields, which feeds it the class's fields and then its parent's. For each
 * field the visitor calls the Encode and Decode functions here through the header's templates, and
 * sub-models recurse the same way. BeforeSerialize runs for the outermost model only, so a parent
 * has to prepare its sub-models itself.
 */
#include "model_base_object.h"

#include <charconv>
#include <cmath>

#include "json_text.h"
#include "text_utils.h"

namespace orv {
namespace model_json {
namespace {

// For a list element the context is still that of the list, so the message names the list's key
// and not the position. Being noreturn, it lets DecodeEnum end without a return value.
[[noreturn]] void Unfit(const ReadContext& c, const char* expected) {
  throw JsonModelError("JSON member \"" + KeyOf(c.field) + "\" cannot be read: " + expected + " was expected");
}

// The text of a scalar (a string's content, a number as written, true/false).
std::string_view ScalarText(const json::Value& v, const ReadContext& c, const char* expected) {
  // DecodeAny deals with null before it calls a Decode, so null does not arrive here from there.
  if (v.IsArray() || v.IsObject()) Unfit(c, expected);
  return v.Text();
}

}  // namespace

json::Value Encode(const std::string& v, const WriteStyle&) { return json::Value(v); }
json::Value Encode(bool v, const WriteStyle&) { return json::Value(v); }
json::Value Encode(std::int64_t v, const WriteStyle&) { return json::Value(v); }
json::Value Encode(std::uint64_t v, const WriteStyle&) { return json::Value(v); }
json::Value Encode(double v, const WriteStyle&) { return json::Value(v); }
json::Value Encode(JsonDateTime v, const WriteStyle& s) { return json::Value(DateToISO8601(v, s.datesUtc)); }
json::Value Encode(const SecretText& v, const WriteStyle&) { return json::Value(v.Masked()); }

// Calls WriteFields rather than ToJsonObject, so the sub-model keeps the outer style and its
// BeforeSerialize is not run.
json::Value Encode(TOrvModelBaseObject* model, const WriteStyle& s) {
  if (!model) return json::Value();
  return json::Value(model->WriteFields(s));
}

json::Value EncodeEnum(std::size_t index, std::span<const std::string_view> names) {
  if (index < names.size()) return json::Value(names[index]);
  // With two names, index 1 gives the second name and index 5 the number 5. DecodeEnum matches
  // names only, so such a number does not read back.
  return json::Value(index);  // a value the list does not name
}

void Decode(const json::Value& v, std::string& out, const ReadContext& c) {
  out = std::string(ScalarText(v, c, "a text"));
}

void Decode(const json::Value& v, SecretText& out, const ReadContext& c) {
  out = SecretText(std::string(ScalarText(v, c, "a text")));
}

void Decode(const json::Value& v, bool& out, const ReadContext& c) {
  const std::string_view t = ScalarText(v, c, "true or false");
  // The match is exact: true and "true" pass, while "True" and 1 throw.
  if (t == "true") out = true;
  else if (t == "false") out = false;
  else Unfit(c, "true or false");
}

// Stricter than the reads of TOrvJSONObject: " 12" and "+12" throw. DecodeAny passes the limits of
// the field's own type, so 200 for an 8-bit signed field throws here instead of wrapping in the
// later cast.
void Decode(const json::Value& v, std::int64_t& out, std::int64_t min, std::int64_t max, const ReadContext& c) {
  const std::string_view t = ScalarText(v, c, "an integer");
  std::int64_t n;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), n);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size() || n < min || n > max) Unfit(c, "an integer in range");
  out = n;
}

void Decode(const json::Value& v, std::uint64_t& out, std::uint64_t max, const ReadContext& c) {
  const std::string_view t = ScalarText(v, c, "an integer");
  std::uint64_t n;
  // For an unsigned type from_chars takes no minus sign, so "-1" fails rather than wrapping to a
  // huge value.
  const auto r = std::from_chars(t.data(), t.data() + t.size(), n);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size() || n > max) Unfit(c, "an integer in range");
  out = n;
}

void Decode(const json::Value& v, double& out, const ReadContext& c) {
  const std::string_view t = ScalarText(v, c, "a number");
  double d;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), d);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(d)) Unfit(c, "a number");
  out = d;
}

void Decode(const json::Value& v, JsonDateTime& out, const ReadContext& c) {
  TDateTime d;
  // Only a JSON string will do, so a bare number is not taken for a date.
  if (!v.IsString() || !TryISO8601ToDate(v.AsString(), d, c.options.DateIsUTC)) Unfit(c, "an ISO 8601 date");
  out = d;
}

// The position found is the enum's value, so the names must stand in value order, without gaps,
// from 0.
std::size_t DecodeEnum(const json::Value& v, std::span<const std::string_view> names, const ReadContext& c) {
  const std::string_view t = ScalarText(v, c, "an enumerated name");
  for (std::size_t i = 0; i < names.size(); ++i)
    if (SameText(names[i], t)) return i;
  Unfit(c, "an enumerated name");
}

const json::Object& ObjectOf(const json::Value& v, const ReadContext& c) {
  if (!v.IsObject()) Unfit(c, "an object");
  return v.AsObject();
}

const json::Array& ArrayOf(const json::Value& v, const ReadContext& c) {
  if (!v.IsArray()) Unfit(c, "an array");
  return v.AsArray();
}

// Only the first letter changes: "IntegrationID" gives "integrationID" and "URL" gives "uRL".
std::string KeyOf(std::string_view name) {
  std::string key(name);
  if (!key.empty()) key[0] = AsciiLowerCase(key.substr(0, 1))[0];
  return key;
}

// When a key is repeated the first one counts. Each lookup scans the members from the start.
const json::Value* FindField(const json::Object& in, std::string_view name) {
  for (const json::Member& m : in)
    if (SameText(m.name, name)) return &m.value;
  return nullptr;
}

// The visitor asks this for fields only, which is why an empty text inside an array stays. A nil
// sub-object is dropped only when omitNilObjects is set.
bool Omitted(const json::Value& v, const WriteStyle& s, bool isObjectField) {
  switch (v.kind()) {
    case json::Kind::String: return s.omitEmptyStrings && v.AsString().empty();
    case json::Kind::Array: return s.omitEmptyArrays && v.AsArray().empty();
    case json::Kind::Null: return s.omitNilObjects && isObjectField;
    default: return false;
  }
}

}  // namespace model_json

std::string TOrvModelBaseObject::ToJSON() { return json::Write(ToJsonObject()); }

json::Object TOrvModelBaseObject::ToJsonObject(const JsonOptions& options) {
  BeforeSerialize();
  // omitNilObjects keeps its default of false, so nil sub-objects are written as null.
  return WriteFields(model_json::WriteStyle{.omitEmptyStrings = options.IgnoreEmptyStrings,
                                            .omitEmptyArrays = options.IgnoreEmptyArrays,
                                            .datesUtc = options.DateIsUTC});
}

// No field names are written, so compare only models of the same class. An IntegrationID of "17"
// adds "2:17;", and the length in front keeps a ';' inside a text from passing for the end of a
// field.
std::string TOrvModelBaseObject::Fingerprint() {
  BeforeSerialize();
  std::string text;
  text.reserve(4096);
  JsonFieldVisitor visitor(text);
  VisitJsonFields(visitor);
  return text;
}

// Passes on the same visitor, so a sub-model's fields go into the same fingerprint text.
void JsonFieldVisitor::VisitSub(TOrvModelBaseObject& model) { model.VisitJsonFields(*this); }

json::Object TOrvModelBaseObject::WriteFields(const model_json::WriteStyle& style) {
  json::Object out;
  JsonFieldVisitor visitor(out, style);
  VisitJsonFields(visitor);
  return out;
}

// Fields are set one by one, so when one throws, those visited before it keep their new values. A
// sub-object or list in the input replaces the old one whole; it is not merged.
void TOrvModelBaseObject::FromJsonObject(const json::Object& object, const JsonOptions& options) {
  JsonFieldVisitor visitor(object, options);
  VisitJsonFields(visitor);
}

void TOrvModelBaseObject::FromJSON(std::string_view text, const JsonOptions& options) {
  // The whole text is parsed before a field is touched, so malformed text leaves the model as it
  // was.
  FromJsonObject(json::Parse(text).AsObject(), options);
}

// The destructor runs Clear too, inside a noexcept function, so an override that throws would end
// the program.
void TOrvBaseObjectIntegration::Clear() {
  TOrvModelBaseObject::Clear();
  IntegrationID.clear();
}

void TOrvBaseObjectFilter::Clear() {
  TOrvModelBaseObject::Clear();
  // ResetOwnFields would put 0 here; a cleared filter holds -1 instead.
  RecsSkip = -1;
}

// A blank text is still added, as "", so the list grows by one with each call.
void AddString(TOrvArrayOfString& list, std::string_view value) { list.emplace_back(Trim(value)); }

void AddInteger(TOrvArrayOfInteger& list, std::int32_t value) { list.push_back(value); }

}  // namespace orv
