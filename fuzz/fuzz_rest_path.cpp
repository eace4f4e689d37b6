// The REST path: a target that reads names a class and a method, and the
// same names and arguments, each segment percent-encoded again, read back the
// same.
#include <string>

#include "fuzz_check.h"
#include "rest_path.h"

namespace {

std::string Encoded(const std::string& segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : segment) {
    const auto b = static_cast<unsigned char>(c);
    const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
                       b == '.' || b == '_' || b == '~' || b == '+';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view target = FuzzText(data, size);
  orv::remote::RestTarget first;
  if (orv::remote::ParseRestTarget(target, "/orvane/adm/", first) != orv::remote::RestParse::Ok) return 0;
  FUZZ_CHECK(!first.className.empty() && !first.methodName.empty(), "a target read without a class or method");
  std::string again = "/orvane/adm/" + Encoded(first.className) + "/" + Encoded(first.methodName);
  for (const auto& a : first.arguments) again += "/" + Encoded(a);
  // A last empty argument needs the trailing "/" that the reader drops.
  if (!first.arguments.empty() && first.arguments.back().empty()) again += "/";
  orv::remote::RestTarget second;
  FUZZ_CHECK(orv::remote::ParseRestTarget(again, "/orvane/adm/", second) == orv::remote::RestParse::Ok,
             "a target written again does not read");
  FUZZ_CHECK(second.className == first.className && second.methodName == first.methodName,
             "the names read otherwise");
  FUZZ_CHECK(second.arguments == first.arguments, "the arguments read otherwise");
  return 0;
}
