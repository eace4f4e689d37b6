/*
 * Converts between UTF-8 and the single-byte pages Windows-1252 and ISO-8859-1, and offers
 * counting, cutting and checking by code point. Reading UTF-8 goes through decodeUtf8, which moves
 * forward at least one byte even on bad input, so the loops over it end. Toward Windows-1252 the
 * non-ASCII characters go through a per-thread iconv converter; the other directions are computed
 * here, with a small table for 0x80 to 0x9F.
 */
#include "codepage.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace orv::text {
namespace {

// Decodes one UTF-8 sequence at s[i]; returns the code point or -1 when invalid,
// advancing i past what was consumed.
long decodeUtf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) { ++i; return b0; }
  int len;
  long cp;
  if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; }
  else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; }
  else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; }
  else { ++i; return -1; }
  // On a cut or broken sequence only the lead byte is consumed, so a valid character right after
  // it is still found.
  if (i + len > s.size()) { ++i; return -1; }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) { ++i; return -1; }
    // Six bits from each continuation byte: E2 82 AC gives 2, then 2 * 64 + 2 = 130, then 130 * 64
    // + 44 = 8364, which is U+20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  static const long minimum[] = {0, 0, 0x80, 0x800, 0x10000};
  // The table is indexed by length and refuses overlong forms: C0 80 decodes to 0, below the 0x80
  // a two-byte form must reach. Surrogates and values past U+10FFFF are refused as well.
  if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return -1; }
  i += len;
  return cp;
}

// The lead byte takes the high bits and each further byte six more: 0xE9 becomes C3 A9.
void appendUtf8(std::string& out, unsigned long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// One iconv descriptor per thread and direction; iconv state is not shareable.
class Converter {
 public:
  // The target comes first, as in iconv_open. When it throws, the thread_local in utf8ToWin1252
  // stays uninitialized and the next call on that thread tries again.
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv_open failed: ") + from + " -> " + to);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts one code point (as UTF-8) to a single byte; false when unmappable.
  bool oneByte(std::string_view utf8char, char& out) {
    // Returns the descriptor to its initial state, so a character that failed before cannot affect
    // this one.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(utf8char.data());
    size_t inLeft = utf8char.size();
    char buf[8];
    char* o = buf;
    size_t outLeft = sizeof buf;
    if (iconv(cd_, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1) || o - buf != 1) return false;
    out = buf[0];
    return true;
  }

 private:
  iconv_t cd_;
};

// The five bytes Windows-1252 leaves undefined, read as the C1 controls of the
// same value (see win1252ToUtf8), so that they go back as they came.
bool undefinedInWin1252(long cp) { return cp == 0x81 || cp == 0x8D || cp == 0x8F || cp == 0x90 || cp == 0x9D; }

std::string fromUtf8(std::string_view utf8, Converter& conv) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) { out += static_cast<char>(b); ++i; continue; }
    const std::size_t start = i;
    const long cp = decodeUtf8(utf8, i);
    char c;
    // Has to come before the converter, which is not relied on for these five. An invalid sequence
    // (-1) falls through to '?', one for each byte consumed: a lone E2 82 gives two.
    if (undefinedInWin1252(cp)) out += static_cast<char>(cp);  // back to the byte it came from
    else if (cp >= 0 && conv.oneByte(utf8.substr(start, i - start), c)) out += c;
    else out += '?';
  }
  return out;
}

// Windows-1252's 0x80-0x9F row; 0 marks the five undefined bytes.
constexpr unsigned short kWin1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

}  // namespace

std::string utf8ToWin1252(std::string_view utf8) {
  thread_local Converter conv("WINDOWS-1252", "UTF-8");
  return fromUtf8(utf8, conv);
}

std::string utf8ToLatin1(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const long cp = decodeUtf8(utf8, i);
    // Latin-1 bytes equal their code points, so no converter is needed: U+00E9 becomes 0xE9, while
    // U+20AC becomes '?'.
    out += (cp >= 0 && cp <= 0xFF) ? static_cast<char>(cp) : '?';
  }
  return out;
}

std::string win1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    // 0x80 is looked up as U+20AC. 0x81 has a 0 in the table and, like the bytes outside this row,
    // is written as the code point of its own value.
    if (b >= 0x80 && b < 0xA0 && kWin1252High[b - 0x80] != 0) appendUtf8(out, kWin1252High[b - 0x80]);
    else appendUtf8(out, b);
  }
  return out;
}

std::string latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char ch : bytes) appendUtf8(out, static_cast<unsigned char>(ch));
  return out;
}

std::size_t utf8Length(std::string_view utf8) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    // Only the advance of i matters here; a byte that starts no valid sequence counts as one
    // character.
    decodeUtf8(utf8, i);
    ++n;
  }
  return n;
}

std::string utf8Left(std::string_view utf8, std::size_t n) {
  std::size_t i = 0;
  // Stops at the end of the text, so a larger n returns it whole. Invalid bytes count one each and
  // are copied unchanged.
  for (std::size_t k = 0; k < n && i < utf8.size(); ++k) decodeUtf8(utf8, i);
  return std::string(utf8.substr(0, i));
}

bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (decodeUtf8(text, i) < 0) return false;
  }
  return true;
}

long nextCodePoint(std::string_view utf8, std::size_t& pos) { return decodeUtf8(utf8, pos); }

}  // namespace orv::text
