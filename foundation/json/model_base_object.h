#pragma once
// Base of every JSON model: the REST API's replies and request bodies, the
// store platforms' documents, settings. One JSON contract for all of them:
//
// - Members: every listed field, the class's own fields first in the order
//   listed, then its parent's, and so on up to the base.
// - Keys: the member's name with its first letter in lower case. Members are
//   named after the field they stand for less its "F" (`FIntegrationID` is
//   `IntegrationID`, key "integrationID"); no key is renamed one by one.
// - Values: std::string is a string; integers and floating point are numbers;
//   bool is true/false; an enum listed with ORV_JSON_ENUM is the name of its
//   value; JsonDateTime is ISO 8601 local time with milliseconds and the local
//   offset ("2025-01-31T10:20:30.400-03:00", or "...Z" with DateIsUTC); a plain
//   TDateTime (a time of day) is a number; SecretText is masked; a sub-model
//   (std::unique_ptr) is an object, or null when nil; a std::vector is an
//   array (of sub-models, texts, numbers, ...).
// - Omissions (default options): members whose value is "" or [] are left
//   out, in the model and in every sub-model, array elements included; an
//   array element itself is never left out. null, 0 and false always stay.
// - Text: compact and escaped as in json_text.h ("São" is "S\u00E3o").
//
// A model declares its fields, lists them once with ORV_MODEL at the end of the
// class, and writes Clear (ResetOwnFields puts the listed fields back to zero,
// empty and nil):
//
//   class TOrvModelBrand : public TOrvBaseObjectIntegration {
//    public:
//     std::int32_t Code = 0;
//     std::string Name;
//     JsonDateTime Created;
//     std::unique_ptr<TOrvModelImage> Logo;
//     std::vector<std::unique_ptr<TOrvModelImage>> Images;
//     TOrvArrayOfString Tags;
//
//     void Clear() override {
//       TOrvBaseObjectIntegration::Clear();
//       ResetOwnFields();
//     }
//     ORV_MODEL(TOrvModelBrand, TOrvBaseObjectIntegration, Code, Name, Created, Logo, Images, Tags)
//   };
//
//   brand.ToJSON()  gives
//     {"code":7,"name":"Orv","created":"2025-01-31T10:20:30.400-03:00","logo":null,"integrationID":"17"}
//   brand.FromJSON(text) reads such a text back: keys match fields whatever
//   their letter case, absent members leave their fields alone. A scalar
//   member is read by its text, whatever its JSON kind, as peers send numbers
//   and flags both bare and quoted: "12" fills an integer, 123 a text, "true"
//   a bool. An array or object where a scalar is due, a text that does not
//   read as the field's kind ("12a" or 1.5 for an integer, a number out of
//   range or beyond a double), an unknown enum name or a malformed date
//   throws JsonModelError; text that is not UTF-8 throws json::ParseError.
//
// ORV_MODEL also gives the class a destructor that runs Clear once, so a model
// never writes a destructor of its own; a model is not copied or moved (hold it
// by std::unique_ptr where it has to travel).
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json_date_time.h"
#include "json_value.h"
#include "secret_text.h"

namespace orv {

using TOrvArrayOfString = std::vector<std::string>;
using TOrvArrayOfInteger = std::vector<std::int32_t>;

// Options of a model's JSON form; the defaults are the contract's.
struct JsonOptions {
  bool IgnoreEmptyStrings = true;  // leave out members whose value is ""
  bool IgnoreEmptyArrays = true;   // leave out members whose value is []
  bool DateIsUTC = false;          // dates end in "Z", no offset; read back as UTC
};

// A member that cannot go into its field: wrong kind, a number or date that
// does not read, an unknown enum name. The text names the key, never the value.
class JsonModelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TOrvModelBaseObject;

// What ORV_MODEL's code calls; models do not use it directly.
namespace model_json {

// How the fields are written: the model contract, or the public-property form
// of TOrvLibJSON::ObjectToJsonObject.
struct WriteStyle {
  bool omitEmptyStrings = true;
  bool omitEmptyArrays = true;
  bool datesUtc = false;
  bool omitNilObjects = false;
};

struct ReadContext {
  const JsonOptions& options;
  const char* field;
};

template <class T>
inline constexpr bool kIsUniquePtr = false;
template <class T>
inline constexpr bool kIsUniquePtr<std::unique_ptr<T>> = true;
template <class T>
inline constexpr bool kIsVector = false;
template <class T, class A>
inline constexpr bool kIsVector<std::vector<T, A>> = true;

template <class E>
concept JsonEnum = std::is_enum_v<E> && requires(E e) {
  { OrvJsonEnumNames(e) } -> std::convertible_to<std::span<const std::string_view>>;
};

json::Value Encode(const std::string& v, const WriteStyle& s);
json::Value Encode(bool v, const WriteStyle& s);
json::Value Encode(std::int64_t v, const WriteStyle& s);
json::Value Encode(std::uint64_t v, const WriteStyle& s);
json::Value Encode(double v, const WriteStyle& s);
json::Value Encode(JsonDateTime v, const WriteStyle& s);
json::Value Encode(const SecretText& v, const WriteStyle& s);
json::Value Encode(TOrvModelBaseObject* model, const WriteStyle& s);  // null when nil
json::Value EncodeEnum(std::size_t index, std::span<const std::string_view> names);

// Each throws JsonModelError when the value does not fit.
void Decode(const json::Value& v, std::string& out, const ReadContext& c);
void Decode(const json::Value& v, bool& out, const ReadContext& c);
void Decode(const json::Value& v, std::int64_t& out, std::int64_t min, std::int64_t max, const ReadContext& c);
void Decode(const json::Value& v, std::uint64_t& out, std::uint64_t max, const ReadContext& c);
void Decode(const json::Value& v, double& out, const ReadContext& c);
void Decode(const json::Value& v, JsonDateTime& out, const ReadContext& c);
void Decode(const json::Value& v, SecretText& out, const ReadContext& c);
std::size_t DecodeEnum(const json::Value& v, std::span<const std::string_view> names, const ReadContext& c);
const json::Object& ObjectOf(const json::Value& v, const ReadContext& c);
const json::Array& ArrayOf(const json::Value& v, const ReadContext& c);

template <class T>
json::Value EncodeAny(const T& v, const WriteStyle& s) {
  if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string> || std::is_same_v<T, JsonDateTime> ||
                std::is_same_v<T, SecretText>) {
    return Encode(v, s);
  } else if constexpr (std::is_enum_v<T>) {
    static_assert(JsonEnum<T>, "list the enum's names with ORV_JSON_ENUM");
    return EncodeEnum(static_cast<std::size_t>(v), OrvJsonEnumNames(v));
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return Encode(static_cast<std::int64_t>(v), s);
  } else if constexpr (std::is_integral_v<T>) {
    return Encode(static_cast<std::uint64_t>(v), s);
  } else if constexpr (std::is_floating_point_v<T>) {
    return Encode(static_cast<double>(v), s);
  } else if constexpr (kIsUniquePtr<T>) {
    static_assert(std::is_base_of_v<TOrvModelBaseObject, typename T::element_type>, "sub-objects are models");
    return Encode(static_cast<TOrvModelBaseObject*>(v.get()), s);
  } else if constexpr (kIsVector<T>) {
    json::Array a;
    a.reserve(v.size());
    for (const auto& e : v) a.push_back(EncodeAny(e, s));
    return a;
  } else {
    static_assert(sizeof(T) == 0, "this type cannot be a field of a JSON model");
  }
}

template <class T>
void DecodeAny(const json::Value& v, T& out, const ReadContext& c) {
  if (v.IsNull()) {
    // null leaves a value alone and empties an object or list
    if constexpr (kIsUniquePtr<T> || kIsVector<T>) out = T{};
    return;
  }
  if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string> || std::is_same_v<T, JsonDateTime> ||
                std::is_same_v<T, SecretText>) {
    Decode(v, out, c);
  } else if constexpr (std::is_enum_v<T>) {
    static_assert(JsonEnum<T>, "list the enum's names with ORV_JSON_ENUM");
    out = static_cast<T>(DecodeEnum(v, OrvJsonEnumNames(out), c));
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    std::int64_t n;
    Decode(v, n, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), c);
    out = static_cast<T>(n);
  } else if constexpr (std::is_integral_v<T>) {
    std::uint64_t n;
    Decode(v, n, std::numeric_limits<T>::max(), c);
    out = static_cast<T>(n);
  } else if constexpr (std::is_floating_point_v<T>) {
    double d;
    Decode(v, d, c);
    out = static_cast<T>(d);
  } else if constexpr (kIsUniquePtr<T>) {
    const json::Object& o = ObjectOf(v, c);
    auto m = std::make_unique<typename T::element_type>();
    m->FromJsonObject(o, c.options);
    out = std::move(m);
  } else if constexpr (kIsVector<T>) {
    const json::Array& a = ArrayOf(v, c);
    T list(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      typename T::value_type e{};
      DecodeAny(a[i], e, c);
      list[i] = std::move(e);
    }
    out = std::move(list);
  } else {
    static_assert(sizeof(T) == 0, "this type cannot be a field of a JSON model");
  }
}

// The key of a member name: its first letter in lower case.
std::string KeyOf(std::string_view name);
// The first member whose key matches the name, letter case aside.
const json::Value* FindField(const json::Object& in, std::string_view name);
bool Omitted(const json::Value& v, const WriteStyle& s, bool isObjectField);

}  // namespace model_json

// Walks a model's listed fields: writes them into a JSON object or reads them
// from one. Made by TOrvModelBaseObject; ORV_MODEL calls Field.
class JsonFieldVisitor {
 public:
  template <class T>
  void Field(const char* name, T& value) {
    if (out_) {
      json::Value v = model_json::EncodeAny(value, *style_);
      if (!model_json::Omitted(v, *style_, model_json::kIsUniquePtr<T>)) out_->Add(model_json::KeyOf(name), std::move(v));
    } else if (text_) {
      // (the fields come in their class's order: no name needed)
      AppendValue(value);
      text_->push_back(';');
    } else if (const json::Value* v = model_json::FindField(*in_, name)) {
      model_json::DecodeAny(*v, value, model_json::ReadContext{*options_, name});
    }
  }
  void Reserve(std::size_t fields) {
    if (out_) out_->reserve(fields);
  }

 private:
  friend class TOrvModelBaseObject;
  JsonFieldVisitor(json::Object& out, const model_json::WriteStyle& style) : out_(&out), style_(&style) {}
  JsonFieldVisitor(const json::Object& in, const JsonOptions& options) : in_(&in), options_(&options) {}
  explicit JsonFieldVisitor(std::string& text) : text_(&text) {}

  // A value of the fingerprint, written as it is held: numbers exactly, a
  // text by its length first, sub-objects and lists in brackets.
  template <class T>
  void AppendValue(const T& value) {
    if constexpr (model_json::kIsUniquePtr<T>) {
      if (!value) {
        text_->push_back('~');
        return;
      }
      text_->push_back('{');
      VisitSub(*value);
      text_->push_back('}');
    } else if constexpr (model_json::kIsVector<T>) {
      text_->push_back('[');
      for (const auto& e : value) {
        AppendValue(e);
        text_->push_back(',');
      }
      text_->push_back(']');
    } else if constexpr (std::is_same_v<T, std::string>) {
      AppendNumber(static_cast<std::uint64_t>(value.size()));
      text_->push_back(':');
      text_->append(value);
    } else if constexpr (std::is_same_v<T, JsonDateTime>) {
      AppendNumber(static_cast<double>(value.value));
    } else if constexpr (std::is_enum_v<T>) {
      AppendNumber(static_cast<std::int64_t>(value));
    } else if constexpr (std::is_same_v<T, bool>) {
      text_->push_back(value ? '1' : '0');
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
      AppendNumber(static_cast<std::int64_t>(value));
    } else if constexpr (std::is_integral_v<T>) {
      AppendNumber(static_cast<std::uint64_t>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
      AppendNumber(static_cast<double>(value));
    } else {
      static_assert(std::is_same_v<T, SecretText>, "this type cannot be a field of a JSON model");
      text_->push_back('*');  // a secret takes no part in a fingerprint
    }
  }
  template <class N>
  void AppendNumber(N value) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text_->append(digits, end);
  }
  void VisitSub(TOrvModelBaseObject& model);

  json::Object* out_ = nullptr;
  const model_json::WriteStyle* style_ = nullptr;
  const json::Object* in_ = nullptr;
  const JsonOptions* options_ = nullptr;
  std::string* text_ = nullptr;
};

class TOrvModelBaseObject {
 public:
  TOrvModelBaseObject() = default;
  virtual ~TOrvModelBaseObject() { BeforeDestruction(); }
  TOrvModelBaseObject(const TOrvModelBaseObject&) = delete;
  TOrvModelBaseObject& operator=(const TOrvModelBaseObject&) = delete;

  // How many fields the class lists, its ancestors' included.
  static constexpr std::size_t JsonFieldCount() { return 0; }

  // Run first by ToJSON and ToJsonObject (not for sub-models).
  virtual void BeforeSerialize() {}
  virtual void DoLoad() {}
  // Puts every field back to its default and frees owned sub-objects.
  virtual void Clear() {}
  virtual void Load() { DoLoad(); }

  std::string ToJSON();
  json::Object ToJsonObject(const JsonOptions& options = {});

  // Sets the fields named by the object's members (see the header comment).
  // Throw JsonModelError; FromJSON also json::ParseError for malformed text and
  // json::TypeError for JSON that is not an object.
  void FromJsonObject(const json::Object& object, const JsonOptions& options = {});
  void FromJSON(std::string_view text, const JsonOptions& options = {});

  // The fields in the given style, without BeforeSerialize.
  json::Object WriteFields(const model_json::WriteStyle& style);
  // Every field as it is held, sub-objects and lists with theirs, in one
  // text (after BeforeSerialize): two models with the same fingerprint hold
  // the same values, secrets aside. Cheaper than ToJSON where only equality
  // matters.
  std::string Fingerprint();

 protected:
  virtual void VisitJsonFields(JsonFieldVisitor&) {}
  friend class JsonFieldVisitor;
  // Runs Clear the first time a destructor of the chain calls it (the most
  // derived one, while the whole object is still alive).
  void BeforeDestruction() noexcept {
    if (destroying_) return;
    destroying_ = true;
    Clear();
  }

 private:
  bool destroying_ = false;
};

// Lists a model's fields; see the header comment. Leaves access public.
#define ORV_MODEL(Self, Base, ...)                                            \
 public:                                                                      \
  static constexpr ::std::size_t JsonFieldCount() {                           \
    return Base::JsonFieldCount() ORV_PP_FOR_EACH(ORV_MODEL_COUNT_, __VA_ARGS__); \
  }                                                                           \
  ~Self() override { BeforeDestruction(); }                                   \
                                                                              \
 protected:                                                                   \
  void VisitJsonFields(::orv::JsonFieldVisitor& visitor) override {           \
    visitor.Reserve(JsonFieldCount());                                       \
    ORV_PP_FOR_EACH(ORV_MODEL_VISIT_, __VA_ARGS__)                            \
    Base::VisitJsonFields(visitor);                                           \
  }                                                                           \
  void ResetOwnFields() { ORV_PP_FOR_EACH(ORV_MODEL_RESET_, __VA_ARGS__) }    \
                                                                              \
 public:
#define ORV_MODEL_COUNT_(field) +1
#define ORV_MODEL_VISIT_(field) visitor.Field(#field, field);
#define ORV_MODEL_RESET_(field) field = decltype(field){};

// Names an enum's values for JSON, in the order of their values (0, 1, ...).
// At namespace scope, in the enum's own namespace:
//   enum class TOrvKind { kdSale, kdReturn };
//   ORV_JSON_ENUM(TOrvKind, kdSale, kdReturn)
#define ORV_JSON_ENUM(Enum, ...)                                                         \
  [[maybe_unused]] inline ::std::span<const ::std::string_view> OrvJsonEnumNames(Enum) { \
    static constexpr ::std::string_view names[] = {ORV_PP_FOR_EACH(ORV_JSON_ENUM_NAME_, __VA_ARGS__)}; \
    return names;                                                                        \
  }
#define ORV_JSON_ENUM_NAME_(value) #value,

// ORV_PP_FOR_EACH(m, a, b, c) gives m(a) m(b) m(c), for up to 256 arguments.
#define ORV_PP_PARENS ()
#define ORV_PP_EXPAND(...) ORV_PP_EXPAND4(ORV_PP_EXPAND4(ORV_PP_EXPAND4(ORV_PP_EXPAND4(__VA_ARGS__))))
#define ORV_PP_EXPAND4(...) ORV_PP_EXPAND3(ORV_PP_EXPAND3(ORV_PP_EXPAND3(ORV_PP_EXPAND3(__VA_ARGS__))))
#define ORV_PP_EXPAND3(...) ORV_PP_EXPAND2(ORV_PP_EXPAND2(ORV_PP_EXPAND2(ORV_PP_EXPAND2(__VA_ARGS__))))
#define ORV_PP_EXPAND2(...) ORV_PP_EXPAND1(ORV_PP_EXPAND1(ORV_PP_EXPAND1(ORV_PP_EXPAND1(__VA_ARGS__))))
#define ORV_PP_EXPAND1(...) __VA_ARGS__
#define ORV_PP_FOR_EACH(macro, ...) __VA_OPT__(ORV_PP_EXPAND(ORV_PP_FOR_EACH_STEP(macro, __VA_ARGS__)))
#define ORV_PP_FOR_EACH_STEP(macro, first, ...) \
  macro(first) __VA_OPT__(ORV_PP_FOR_EACH_AGAIN ORV_PP_PARENS(macro, __VA_ARGS__))
#define ORV_PP_FOR_EACH_AGAIN() ORV_PP_FOR_EACH_STEP

// A model carrying the identifier of its record at an outside platform.
class TOrvBaseObjectIntegration : public TOrvModelBaseObject {
 public:
  std::string IntegrationID;

  void Clear() override;
  ORV_MODEL(TOrvBaseObjectIntegration, TOrvModelBaseObject, IntegrationID)
};

// A list filter with paging: RecsSkip records are skipped, -1 skips none.
class TOrvBaseObjectFilter : public TOrvModelBaseObject {
 public:
  std::int64_t RecsSkip = 0;

  void Clear() override;
  ORV_MODEL(TOrvBaseObjectFilter, TOrvModelBaseObject, RecsSkip)
};

// Appends the text without leading and trailing blanks.
void AddString(TOrvArrayOfString& list, std::string_view value);
void AddInteger(TOrvArrayOfInteger& list, std::int32_t value);

// Frees the object a field holds, leaving the field nil first (unique_ptr::reset
// does exactly that); nothing when already nil.
template <class T>
void FreeObject(std::unique_ptr<T>& object) {
  object.reset();
}

}  // namespace orv
