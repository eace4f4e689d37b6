#include "safe_text.h"

#include <algorithm>

#include "codepage.h"
#include "plain_text.h"

namespace orv::remote {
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
    const long cp = text::nextCodePoint(text, pos);
    const bool plain = cp >= 0 && !Unprintable(cp);
    const std::size_t size = plain ? pos - start : 4 * (pos - start);
    if (out.size() + size > limit) {
      out += "...";
      break;
    }
    if (plain) {
      out.append(text.substr(start, pos - start));
    } else {
      for (std::size_t i = start; i < pos; ++i) out += "\\x" + text::HexUpper(text.substr(i, 1));
    }
  }
  return out;
}

std::string ValidUtf8(std::string_view text) {
  return text::isValidUtf8(text) ? std::string(text) : SafeText(text, std::string_view::npos);
}

bool IsPlainText(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const long cp = text::nextCodePoint(text, pos);
    if (cp <= 0) return false;
  }
  return true;
}

}  // namespace orv::remote
