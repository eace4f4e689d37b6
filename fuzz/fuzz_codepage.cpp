// Code-page conversion: every single-byte text goes to UTF-8 and back
// unchanged, what comes out as UTF-8 is valid, and the UTF-8 helpers agree
// with each other on any input.
#include "codepage.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orv::text;
  const std::string_view input = FuzzText(data, size);

  const std::string fromWin = win1252ToUtf8(input);
  FUZZ_CHECK(isValidUtf8(fromWin), "Windows-1252 to UTF-8 gave invalid UTF-8");
  FUZZ_CHECK(utf8ToWin1252(fromWin) == input, "Windows-1252 does not go to UTF-8 and back unchanged");
  const std::string fromLatin = latin1ToUtf8(input);
  FUZZ_CHECK(isValidUtf8(fromLatin), "ISO-8859-1 to UTF-8 gave invalid UTF-8");
  FUZZ_CHECK(utf8ToLatin1(fromLatin) == input, "ISO-8859-1 does not go to UTF-8 and back unchanged");

  // one byte out for each character in
  const std::size_t characters = utf8Length(input);
  FUZZ_CHECK(utf8ToWin1252(input).size() == characters, "UTF-8 to Windows-1252 is not one byte a character");
  FUZZ_CHECK(utf8ToLatin1(input).size() == characters, "UTF-8 to ISO-8859-1 is not one byte a character");
  bool valid = true;
  std::size_t steps = 0;
  for (std::size_t pos = 0; pos < input.size(); ++steps) {
    const std::size_t before = pos;
    if (nextCodePoint(input, pos) < 0) valid = false;
    FUZZ_CHECK(pos > before && pos <= input.size(), "nextCodePoint did not move within the text");
  }
  FUZZ_CHECK(steps == characters, "utf8Length and nextCodePoint disagree");
  FUZZ_CHECK(valid == isValidUtf8(input), "isValidUtf8 and nextCodePoint disagree");
  const std::size_t half = characters / 2;
  const std::string left = utf8Left(input, half);
  FUZZ_CHECK(input.substr(0, left.size()) == left && utf8Length(left) == half, "utf8Left cut wrongly");
  if (valid) FUZZ_CHECK(win1252ToUtf8(utf8ToWin1252(input)).size() <= input.size() * 3, "conversion grew too much");
  return 0;
}
