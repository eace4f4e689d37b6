#pragma once
// JSON helpers: TOrvJSONObject, a JSON object with forgiving typed reads and
// chained writes (the store clients read every reply with it, the domain layer
// reads request bodies and builds replies), and TOrvLibJSON, the paged list
// envelope {"recordCount", "data"} and the public-property form of a model.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json_date_time.h"
#include "json_value.h"

namespace orv {

class TOrvModelBaseObject;

using TOrvArrInteger = std::vector<std::int32_t>;

// Options of ObjectToJsonObject, a set of bits. It hands them on to nested
// objects and otherwise ignores them.
enum TOrvJsonOption : unsigned {
  sjIgnoreEmptyStrings = 1u << 0,
  sjIgnoreEmptyArrays = 1u << 1,
  sjDateFormatISO8601 = 1u << 2,
};
using TOrvJsonOptions = unsigned;

class TOrvJSONObject {
 public:
  // Wraps a new empty object.
  TOrvJSONObject();

  // Blank text gives an empty object; malformed text gives a wrapper with no
  // object (GetObject() is nullptr and every read answers its default); JSON
  // that is not an object throws json::TypeError.
  static TOrvJSONObject ParseJson(std::string_view value);
  // A copy of the value (the caller keeps its own); nullptr gives an empty
  // object; a value that is not an object throws json::TypeError.
  static TOrvJSONObject ParseJson(const json::Value* value);

  // Takes the object (nullptr leaves the wrapper with none).
  void SetObject(std::unique_ptr<json::Object> value);
  // The wrapped object, still owned by the wrapper; nullptr when there is none.
  json::Object* GetObject() const { return FJSONObject.get(); }

  // Compact text (escaped as in json_text.h); empty when there is no object.
  std::string GetJSON() const;
  // One member per line, no indentation.
  std::string GetFormatJSON() const;

  // Each appends one member named field and returns the wrapper, so calls
  // chain. An empty field adds nothing. Names may repeat. On a wrapper with no
  // object the first write starts a new empty one.
  TOrvJSONObject& AddAttr(std::string_view field, std::string_view value);
  TOrvJSONObject& AddAttr(std::string_view field, const char* value);
  TOrvJSONObject& AddAttr(std::string_view field, double value);
  // The value formatted with the mask and read back (so rounded as the mask
  // rounds); 0 when the formatted text does not read back as a number.
  TOrvJSONObject& AddAttrFmt(std::string_view field, double value, std::string_view mask);
  TOrvJSONObject& AddAttr(std::string_view field, std::int32_t value);
  TOrvJSONObject& AddAttr(std::string_view field, std::int64_t value);
  // "yyyy-mm-ddThh:nn:ss.zzzZ" from the value unchanged (no zone is applied).
  TOrvJSONObject& AddAttr(std::string_view field, JsonDateTime value);
  TOrvJSONObject& AddAttr(std::string_view field, bool value);
  // A copy of the object; the caller keeps its own.
  TOrvJSONObject& AddAttr(std::string_view field, const json::Object& value);
  // The array itself, moved in.
  TOrvJSONObject& AddAttr(std::string_view field, json::Array value);

  // Empties the object.
  void RemoveAttrs();

  // Reads find the first member with exactly the name (letter case counts).
  // The typed ones work on the member's text (a string's content, a number as
  // written, "true"/"false", "null") and answer their default when the member
  // is absent or the text does not convert; they never throw.
  const json::Value* GetValue(std::string_view field) const;
  std::string GetValueStr(std::string_view field) const;  // "null" gives ""
  std::int32_t GetValueInt(std::string_view field) const;
  std::int64_t GetValueI64(std::string_view field) const;
  double GetValueDbl(std::string_view field) const;  // "." or "," as the decimal mark
  bool GetValueBol(std::string_view field) const;    // only "true" is true
  TDateTime GetValueDate(std::string_view field) const;  // ISO 8601, in UTC
  // The array member, still owned; nullptr when absent; json::TypeError when
  // the member is not an array.
  json::Array* GetArray(std::string_view field) const;
  // The texts of the array member's elements, joined with nothing between,
  // empty ones skipped; a member that is not an array gives its own text.
  std::string GetMessage(std::string_view field) const;

  // Elements whose text reads as a 32-bit integer, in order; nullptr gives none.
  static void ParseArray(const json::Array* value, TOrvArrInteger& list);
  // Element texts without blanks around them, empty ones skipped, joined with
  // separ; nullptr gives "".
  static void ParseArray(const json::Array* value, std::string& list, std::string_view separ);

 private:
  json::Object& Target();

  std::unique_ptr<json::Object> FJSONObject;
};

class TOrvLibJSON {
 public:
  // {"recordCount": recordCount, "data": data}, in that order; without data
  // the envelope has no "data".
  static json::Object ToList(std::int64_t recordCount, std::optional<json::Array> data);

  // A model's fields as its public properties: every listed field, key with a
  // lower-case first letter, dates as "...Z" from the value unchanged, a nil
  // sub-object left out, empty strings and arrays kept. Nothing for nullptr.
  static std::optional<json::Object> ObjectToJsonObject(TOrvModelBaseObject* object, TOrvJsonOptions options = 0);
  // Its compact text; "" for nullptr.
  static std::string ObjectToJsonString(TOrvModelBaseObject* object, TOrvJsonOptions options = 0);
};

}  // namespace orv
