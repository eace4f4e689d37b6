/*
 * Trims blanks, turns bytes into hexadecimal digits and escapes text for display, with no state
 * kept between calls. Both public hex functions share one helper and differ only in the digit
 * table. SafeText goes by code point and borrows HexUpper for its escapes.
 */
#include "plain_text.h"

#include <algorithm>

#include "codepage.h"

namespace orv::text {

// Returns a view into the caller's bytes, valid only as long as they are. Compared as signed char,
// UTF-8 bytes from 0x80 up would fall below the space and be trimmed too.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

namespace {

std::string Hex(std::string_view bytes, const char* digits) {
  std::string out;
  out.reserve(2 * bytes.size());
  for (const char c : bytes) {
    // Unsigned, so the index cannot go negative: 0xAF gives 10 and 15, hence "AF".
    const auto b = static_cast<unsigned char>(c);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

}  // namespace

std::string HexUpper(std::string_view bytes) { return Hex(bytes, "0123456789ABCDEF"); }

std::string HexLower(std::string_view bytes) { return Hex(bytes, "0123456789abcdef"); }

namespace {

bool Control(long cp) { return cp < 0x20 || cp == 0x7F; }
// The C1 controls too: a log line shows them, a text argument may hold them
// (they stand for the code page's undefined bytes).
bool Unprintable(long cp) { return Control(cp) || (cp >= 0x80 && cp < 0xA0); }

}  // namespace

std::string SafeText(std::string_view text, std::size_t limit) {
  std::string out;
  out.reserve(std::min(text.size(), limit) + 4);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const long cp = nextCodePoint(text, pos);
    const bool plain = cp >= 0 && !Unprintable(cp);
    // Each escaped byte takes four output bytes. With limit 5, "ab\ncd" stops at the line break (2
    // + 4 > 5) and gives "ab..."; the dots come on top of the limit.
    const std::size_t size = plain ? pos - start : 4 * (pos - start);
    if (out.size() + size > limit) {
      out += "...";
      break;
    }
    if (plain) {
      out.append(text.substr(start, pos - start));
    } else {
      for (std::size_t i = start; i < pos; ++i) out += "\\x" + HexUpper(text.substr(i, 1));
    }
  }
  return out;
}

}  // namespace orv::text
