// The JSON reader: whatever it accepts is written and read back to the same
// tree (strings that are valid UTF-8; the writer replaces the bytes of one
// that is not), and a second write gives the same text as the first.
#include "codepage.h"
#include "fuzz_check.h"
#include "json_text.h"

namespace {

bool allTextIsUtf8(const orv::json::Value& v) {
  using orv::json::Kind;
  switch (v.kind()) {
    case Kind::String: return orv::text::isValidUtf8(v.AsString());
    case Kind::Array:
      for (const auto& e : v.AsArray())
        if (!allTextIsUtf8(e)) return false;
      return true;
    case Kind::Object:
      for (const auto& m : v.AsObject())
        if (!orv::text::isValidUtf8(m.name) || !allTextIsUtf8(m.value)) return false;
      return true;
    default: return true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orv::json::Value value;
  if (!orv::json::TryParse(FuzzText(data, size), value)) return 0;
  const std::string written = orv::json::Write(value);
  orv::json::Value again;
  std::string error;
  FUZZ_CHECK(orv::json::TryParse(written, again, &error), "the writer's text does not read back");
  if (allTextIsUtf8(value)) FUZZ_CHECK(again == value, "the tree read back differs");
  FUZZ_CHECK(orv::json::Write(again) == written, "a second write differs from the first");
  orv::json::Value formatted;
  FUZZ_CHECK(orv::json::TryParse(orv::json::WriteFormatted(value), formatted), "the formatted text does not read back");
  FUZZ_CHECK(formatted == again, "the formatted text reads as another tree");
  return 0;
}
