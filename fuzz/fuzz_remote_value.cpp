// Remote values: the first byte chooses a kind, the rest is a path segment's
// text, and then the same bytes as JSON. What a kind accepts is written and
// read back to the same wire form; what it refuses is refused with a message
// that is valid UTF-8; JSON the reader accepts is written back as JSON it
// reads the same, and never holds a number that is not finite.
#include <boost/json/serialize.hpp>

#include <cmath>
#include <string>

#include "codepage.h"
#include "fuzz_check.h"
#include "remote_json.h"
#include "remote_value.h"

namespace {

using orv::remote::Kind;

bool Finite(const boost::json::value& v) {
  if (v.is_double()) return std::isfinite(v.get_double());
  if (const auto* a = v.if_array()) {
    for (const auto& e : *a)
      if (!Finite(e)) return false;
  }
  if (const auto* o = v.if_object()) {
    for (const auto& m : *o)
      if (!Finite(m.value())) return false;
  }
  return true;
}

void RoundTrip(Kind kind, const orv::remote::Value& value) {
  const auto json = orv::remote::ToJson(kind, value);
  const auto text = boost::json::serialize(json);
  FUZZ_CHECK(orv::text::isValidUtf8(text), "a value is written as text that is not UTF-8");
  const auto read = orv::remote::ReadJson(text);
  FUZZ_CHECK(read.has_value(), "a value is written as JSON the reader refuses");
  if (json.is_null()) return;  // a non-finite Double result
  const auto again = orv::remote::FromJson(kind, *read);
  FUZZ_CHECK(boost::json::serialize(orv::remote::ToJson(kind, again)) == text, "a value reads back otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr Kind kKinds[] = {Kind::Boolean,  Kind::SmallInt,   Kind::Integer,   Kind::Int64,
                             Kind::Double,   Kind::String,     Kind::DateTime,  Kind::Stream,
                             Kind::JsonObject, Kind::JsonArray, Kind::JsonValue};
  const Kind kind = kKinds[data[0] % std::size(kKinds)];
  const std::string_view text = FuzzText(data + 1, size - 1);
  try {
    RoundTrip(kind, orv::remote::FromText(kind, text));
  } catch (const orv::remote::BadValue& e) {
    FUZZ_CHECK(orv::text::isValidUtf8(e.what()), "a refusal is not UTF-8");
  }
  if (const auto json = orv::remote::ReadJson(text)) {
    FUZZ_CHECK(Finite(*json), "a number that is not finite was read");
    const auto written = boost::json::serialize(*json);
    const auto again = orv::remote::ReadJson(written);
    FUZZ_CHECK(again && *again == *json, "JSON written back reads otherwise");
    try {
      RoundTrip(kind, orv::remote::FromJson(kind, *json));
    } catch (const orv::remote::BadValue& e) {
      FUZZ_CHECK(orv::text::isValidUtf8(e.what()), "a refusal is not UTF-8");
    }
  }
  return 0;
}
