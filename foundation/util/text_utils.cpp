#include "text_utils.h"

#include <limits>
#include <string_view>
#include <utility>

#include "codepage.h"
#include "plain_text.h"

namespace orv {
namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Every U+00C0..U+00FF is written C3 80..C3 BF in UTF-8.
constexpr unsigned char kLatinLead = 0xC3;
bool isLatinLetter(unsigned char second) {
  return second >= 0x80 && second <= 0xBF && second != 0x97 && second != 0xB7;
}

// The plain letters of U+00C0..U+00FF for StripAccents, 0 where none applies.
constexpr std::string_view kAccented =
    "\xC0\xC1\xC2\xC3\xC7\xC8\xC9\xCA\xCC\xCD\xCE\xD2\xD3\xD4\xD5\xD9\xDA\xDB\xDC"
    "\xE0\xE1\xE2\xE3\xE7\xE8\xE9\xEA\xEC\xED\xEE\xF2\xF3\xF4\xF5\xF9\xFA\xFB\xFC";
constexpr std::string_view kPlain = "AAAAAA?CEEEEIIIIDNOOOOO?OUUUUY??aaaaaa?ceeeeiiiidnooooo?ouuuuy?y";

template <typename Map>
std::string mapLatin(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == kLatinLead && i + 1 < text.size()) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      if (map(out, second)) {
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

std::string_view Trim(std::string_view text) { return text::TrimBlanks(text); }

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  std::size_t pos = 0;
  for (auto hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, pos)) {
    out.append(text.substr(pos, hit - pos)).append(to);
    pos = hit + from.size();
  }
  return out.append(text.substr(pos));
}

std::string ReplaceAllNoCase(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    bool match = i + from.size() <= text.size();
    for (std::size_t k = 0; match && k < from.size(); ++k) match = asciiLower(text[i + k]) == asciiLower(from[k]);
    if (match) {
      out.append(to);
      i += from.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string AsciiUpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiUpper(c);
  return out;
}

std::string AsciiLowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiLower(c);
  return out;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

bool StartsWithText(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

bool ContainsText(std::string_view text, std::string_view part) {
  return AsciiLowerCase(text).find(AsciiLowerCase(part)) != std::string::npos;
}

std::string UpperCase(std::string_view text) {
  std::string out = mapLatin(text, [](std::string& o, unsigned char second) {
    if (!isLatinLetter(second) || second < 0xA0 || second == 0xBF) return false;
    o += static_cast<char>(kLatinLead);
    o += static_cast<char>(second - 0x20);
    return true;
  });
  for (char& c : out) c = asciiUpper(c);
  return out;
}

std::string LowerCase(std::string_view text) {
  std::string out = mapLatin(text, [](std::string& o, unsigned char second) {
    if (!isLatinLetter(second) || second >= 0x9F) return false;
    o += static_cast<char>(kLatinLead);
    o += static_cast<char>(second + 0x20);
    return true;
  });
  for (char& c : out) c = asciiLower(c);
  return out;
}

std::string StripAccents(std::string_view text) {
  return mapLatin(text, [](std::string& o, unsigned char second) {
    const auto cp = static_cast<char>(second + 0x40);  // the code point's low byte
    if (second < 0x80 || second > 0xBF || kAccented.find(cp) == std::string_view::npos) return false;
    o += kPlain[static_cast<std::size_t>(second - 0x80)];
    return true;
  });
}

std::string PlainLetters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const long cp = text::nextCodePoint(text, i);
    if (cp >= 0 && cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    if (cp >= 0xC0 && cp <= 0xFF && kPlain[static_cast<std::size_t>(cp - 0xC0)] != '?') {
      out += kPlain[static_cast<std::size_t>(cp - 0xC0)];
      continue;
    }
    const std::string_view one = text.substr(start, i - start);
    switch (cp) {
      case 0x160: out += 'S'; break;
      case 0x161: out += 's'; break;
      case 0x17D: out += 'Z'; break;
      case 0x17E: out += 'z'; break;
      case 0x178: out += 'Y'; break;
      default:
        // the C1 controls only pass through the code page's five unused bytes
        out += cp >= 0xA0 && text::utf8ToWin1252(one) != "?" ? one : std::string_view("?");
    }
  }
  return out;
}

std::optional<std::string> Win1252Refusal(std::string_view text, std::size_t width) {
  const std::string bytes = text::utf8ToWin1252(text);
  if (text::win1252ToUtf8(bytes) != text)
    return "o texto tem caracteres que a coluna não guarda (fora do código de página WIN1252)";
  if (width > 0 && bytes.size() > width)
    return "o texto tem " + std::to_string(bytes.size()) + " caracteres, a coluna guarda no máximo " +
           std::to_string(width);
  return std::nullopt;
}

std::string Win1252Kept(std::string_view text) { return text::win1252ToUtf8(text::utf8ToWin1252(text)); }

std::optional<std::string> Int32Refusal(std::int64_t value) {
  if (std::in_range<std::int32_t>(value)) return std::nullopt;
  return "o número " + std::to_string(value) + " está fora do intervalo da coluna (" +
         std::to_string(std::numeric_limits<std::int32_t>::min()) + " a " +
         std::to_string(std::numeric_limits<std::int32_t>::max()) + ")";
}

std::string FieldRefusal(std::string_view field, std::string_view reason) {
  return "Campo \"" + std::string(field) + "\": " + std::string(reason);
}

std::string OneLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  std::size_t from = 0;
  while (from < text.size()) {
    const auto end = text.find_first_of("\r\n", from);
    const auto part = Trim(text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
    if (!part.empty()) line.append(line.empty() ? "" : "; ").append(part);
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
  return line;
}

}  // namespace orv
