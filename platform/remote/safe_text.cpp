/*
 * Tests text with the UTF-8 decoder of codepage.h: ValidUtf8 replaces what fails, while
 * IsPlainText only reports it and refuses NUL too.
 */
#include "safe_text.h"

#include "codepage.h"
#include "plain_text.h"

namespace orv::remote {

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
