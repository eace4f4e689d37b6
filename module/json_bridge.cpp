#include "json_bridge.h"

#include "remote_json.h"
#include "remote_value.h"

namespace orv {
namespace {

// A number read from its text as the server reads a request's numbers
// (remote::ReadJson): exactly, never by the library's fast reader.
boost::json::value NumberOf(const std::string& text) {
  std::string error;
  if (auto number = remote::ReadJson(text, &error); number && number->is_number()) return std::move(*number);
  throw std::runtime_error("número JSON ilegível: " + error);
}

// What a method hands to the domain whole (a filter, a report, a device)
// is a few values. One far larger is refused before any of it is copied: its
// copy would take blocks the C library maps for themselves and, once they
// are freed, leaves its arenas holding what came after them.
constexpr std::size_t kMaxMembers = 2048;   // of one array or object
constexpr std::size_t kMaxText = 64 * 1024;  // of one text or name
constexpr std::size_t kMaxValues = 16384;   // in all

[[noreturn]] void RefuseLarge() { throw remote::ArgumentError("Argumento JSON grande demais"); }

void CheckSmall(const boost::json::value& value, std::size_t& values);

void CheckSmall(const boost::json::object& object, std::size_t& values) {
  if (object.size() > kMaxMembers) RefuseLarge();
  for (const auto& member : object) {
    if (member.key().size() > kMaxText) RefuseLarge();
    CheckSmall(member.value(), values);
  }
}

void CheckSmall(const boost::json::value& value, std::size_t& values) {
  if (++values > kMaxValues) RefuseLarge();
  if (const auto* text = value.if_string(); text && text->size() > kMaxText) RefuseLarge();
  if (const auto* array = value.if_array()) {
    if (array->size() > kMaxMembers) RefuseLarge();
    for (const auto& element : *array) CheckSmall(element, values);
  }
  if (const auto* object = value.if_object()) CheckSmall(*object, values);
}

// How nulls are taken: kept, or (for a model) left out.
enum class Nulls { Keep, Drop };

json::Object Convert(const boost::json::object& value, Nulls nulls);

// Member by member, without a text in between; a double is written as the
// shortest text that reads back as it.
json::Value Convert(const boost::json::value& value, Nulls nulls) {
  switch (value.kind()) {
    case boost::json::kind::null: return nullptr;
    case boost::json::kind::bool_: return value.get_bool();
    case boost::json::kind::int64: return value.get_int64();
    case boost::json::kind::uint64: return value.get_uint64();
    case boost::json::kind::double_: return value.get_double();
    case boost::json::kind::string: return std::string_view(value.get_string());
    case boost::json::kind::array: {
      json::Array out;
      out.reserve(value.get_array().size());
      for (const auto& element : value.get_array()) {
        if (nulls == Nulls::Keep || !element.is_null()) out.push_back(Convert(element, nulls));
      }
      return out;
    }
    case boost::json::kind::object: return Convert(value.get_object(), nulls);
  }
  return nullptr;
}

json::Object Convert(const boost::json::object& value, Nulls nulls) {
  json::Object out;
  out.reserve(value.size());
  for (const auto& member : value) {
    if (nulls == Nulls::Keep || !member.value().is_null())
      out.Add(std::string(member.key()), Convert(member.value(), nulls));
  }
  return out;
}

}  // namespace

boost::json::value ToBoostJson(const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::Null: return nullptr;
    case json::Kind::Bool: return value.AsBool();
    case json::Kind::Number: return NumberOf(value.NumberText());
    case json::Kind::String: return boost::json::string(value.AsString());
    case json::Kind::Array: return ToBoostJson(value.AsArray());
    case json::Kind::Object: return ToBoostJson(value.AsObject());
  }
  return nullptr;
}

boost::json::array ToBoostJson(const json::Array& value) {
  boost::json::array out;
  out.reserve(value.size());
  for (const auto& element : value) out.push_back(ToBoostJson(element));
  return out;
}

boost::json::object ToBoostJson(const json::Object& value) {
  boost::json::object out;
  out.reserve(value.size());
  // A name held twice keeps its last value, as the library's parse keeps it.
  for (const auto& member : value) out.insert_or_assign(member.name, ToBoostJson(member.value));
  return out;
}

json::Object FromBoostJson(const boost::json::object& value) {
  std::size_t values = 0;
  CheckSmall(value, values);
  return Convert(value, Nulls::Keep);
}

void ReadModel(TOrvModelBaseObject& model, const boost::json::object& value) {
  // Only the members the model has a field for are copied: a model never
  // reads the others, which may be most of a large body.
  const json::Object fields =
      model.WriteFields(model_json::WriteStyle{.omitEmptyStrings = false, .omitEmptyArrays = false});
  // A null is taken as absent: a model reads null as a sub-model it does not
  // have, and its users take every sub-model and list element as there.
  json::Object read;
  for (const auto& member : value) {
    if (!member.value().is_null() && model_json::FindField(fields, member.key()))
      read.Add(std::string(member.key()), Convert(member.value(), Nulls::Drop));
  }
  try {
    model.FromJsonObject(read);
  } catch (const JsonModelError& e) {
    throw remote::ArgumentError(e.what());
  }
}

}  // namespace orv
