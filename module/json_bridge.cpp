#include "json_bridge.h"

#include <boost/json/serialize.hpp>

#include "json_text.h"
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
  return json::Parse(boost::json::serialize(value)).AsObject();
}

void ReadModel(TOrvModelBaseObject& model, const boost::json::object& value) {
  try {
    model.FromJsonObject(FromBoostJson(value));
  } catch (const JsonModelError& e) {
    throw remote::ArgumentError(e.what());
  }
}

}  // namespace orv
