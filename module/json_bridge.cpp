#include "json_bridge.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "json_text.h"
#include "remote_value.h"

namespace orv {

boost::json::value ToBoostJson(const json::Value& value) { return boost::json::parse(json::Write(value)); }

boost::json::array ToBoostJson(const json::Array& value) { return ToBoostJson(json::Value(value)).as_array(); }

boost::json::object ToBoostJson(const json::Object& value) {
  return boost::json::parse(json::Write(value)).as_object();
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
