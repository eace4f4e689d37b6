// The reader of database parameter lines: the lines it writes back read as
// the same parameters, and the password never shows in the text for logs.
#include <string>
#include <vector>

#include "fb_params.h"
#include "fuzz_check.h"

// Cuts the input at line feeds, parses the pieces, writes the result out with toLines and parses
// that again; the two parsed values must then agree field by field. Lines are never compared as
// text, so the writer may spell them differently from the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = FuzzText(data, size);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // One pass more than there are line feeds: empty input still gives one empty line, and "a\n"
  // gives "a" and "".
  for (;;) {
    const auto nl = text.find('\n', start);
    lines.emplace_back(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  const auto params = orv::fb::ConnectionParams::fromLines(lines);
  const auto again = orv::fb::ConnectionParams::fromLines(params.toLines());
  FUZZ_CHECK(again.database == params.database, "the database does not read back");
  FUZZ_CHECK(again.user == params.user, "the user does not read back");
  FUZZ_CHECK(again.password == params.password, "the password does not read back");
  FUZZ_CHECK(again.charset == params.charset, "the character set does not read back");
  FUZZ_CHECK(again.dialect == params.dialect, "the dialect does not read back");
  FUZZ_CHECK(again.isRemote() == params.isRemote(), "local and remote disagree");
  // Equal descriptions mean that not even the presence of a password shows.
  auto withoutPassword = params;
  withoutPassword.password.clear();
  FUZZ_CHECK(orv::fb::describeForLog(params) == orv::fb::describeForLog(withoutPassword),
             "the password shows in the text for logs");
  return 0;
}
