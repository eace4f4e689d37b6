#include "format_settings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>
#include <cmath>
#include <limits>
#include <vector>

namespace orv {
namespace {

// ---------------------------------------------------------------- numbers

// A non-negative value as decimal digits: value = 0.digits x 10^exp. The
// digits carry no leading or trailing zeros; zero has none.
struct Decimal {
  std::string digits;
  int exp = 0;
};

void stripTrailingZeros(Decimal& d) {
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.exp = 0;
}

// The decimal value the user means: whole numbers exactly, values a double can
// hold to 15 significant digits (so 2.675 is 2.675, not 2.67499999...), other
// extended values to 18.
Decimal decimalOf(long double v) {
  Decimal d;
  if (v == 0) return d;
  char buf[64];
  if (v == std::trunc(v) && v < 1e18L) {
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint64_t>(v));
    d.digits.assign(buf, r.ptr);
    d.exp = static_cast<int>(d.digits.size());
  } else {
    const double asDouble = static_cast<double>(v);
    const auto r = static_cast<long double>(asDouble) == v
                       ? std::to_chars(buf, buf + sizeof buf, asDouble, std::chars_format::scientific, 14)
                       : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 17);
    const std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
    const auto e = text.find('e');
    for (char c : text.substr(0, e))
      if (c != '.') d.digits += c;
    int e10 = 0;
    const auto exp = text.substr(e + 1);
    std::from_chars(exp.data() + (exp[0] == '+' ? 1 : 0), exp.data() + exp.size(), e10);
    d.exp = e10 + 1;
  }
  stripTrailingZeros(d);
  return d;
}

// Keeps the first `keep` digits, half away from zero.
void roundDigits(Decimal& d, int keep) {
  if (keep < 0) {
    d = {};
    return;
  }
  if (keep >= static_cast<int>(d.digits.size())) return;
  const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') d.digits[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) {
      d.digits.insert(d.digits.begin(), '1');
      ++d.exp;
    } else {
      ++d.digits[static_cast<std::size_t>(i)];
    }
  }
  stripTrailingZeros(d);
}

// Digit number i of the value counted from its first integer position
// (i = 0 is the digit at 10^(exp-1)).
char digitAt(const Decimal& d, int i) {
  return i >= 0 && i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(i)] : '0';
}

std::string integerDigits(const Decimal& d) {
  std::string s;
  for (int i = 0; i < d.exp; ++i) s += digitAt(d, i);
  return s;
}

std::string fractionDigits(const Decimal& d, int count) {
  std::string s;
  for (int j = 0; j < count; ++j) s += digitAt(d, d.exp + j);
  return s;
}

std::vector<std::string_view> splitSections(std::string_view mask) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  char quote = 0;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    const char c = mask[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      out.push_back(mask.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(mask.substr(start));
  return out;
}

bool isExponentAt(std::string_view s, std::size_t i) {
  return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

// What a section of a mask asks for.
struct MaskLayout {
  int intPlaces = 0;  // 0 and # before the decimal point
  int minInt = 0;     // from the first 0 to the point
  int maxDec = 0;     // 0 and # after the point
  int minDec = 0;     // up to the last 0 after the point
  bool thousands = false;
  bool scientific = false;
  int expDigits = 0;
};

MaskLayout analyse(std::string_view sec) {
  MaskLayout m;
  int firstZero = -1;
  bool point = false;
  char quote = 0;
  for (std::size_t i = 0; i < sec.size(); ++i) {
    const char c = sec[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (m.scientific) {
      continue;
    } else if (c == '0' || c == '#') {
      if (!point) {
        if (c == '0' && firstZero < 0) firstZero = m.intPlaces;
        ++m.intPlaces;
      } else {
        ++m.maxDec;
        if (c == '0') m.minDec = m.maxDec;
      }
    } else if (c == '.') {
      point = true;
    } else if (c == ',') {
      m.thousands = true;
    } else if (isExponentAt(sec, i)) {
      m.scientific = true;
      for (std::size_t j = i + 2; j < sec.size() && sec[j] == '0'; ++j) ++m.expDigits;
      m.expDigits = std::min(m.expDigits, 4);
      ++i;
    }
  }
  m.minInt = firstZero < 0 ? 0 : m.intPlaces - firstZero;
  return m;
}

// Writes one section for a non-negative value already rounded as the section
// asks (`d`), with `exponent` for the scientific form.
std::string renderSection(std::string_view sec, const MaskLayout& m, const Decimal& d, int exponent,
                          const TFormatSettings& fs) {
  std::string intStr, fracStr;
  if (m.scientific) {
    const int lead = std::max(m.intPlaces, 1);
    for (int i = 0; i < lead; ++i) intStr += digitAt(d, i);
    for (int j = 0; j < m.maxDec; ++j) fracStr += digitAt(d, lead + j);
  } else {
    intStr = integerDigits(d);
    fracStr = fractionDigits(d, m.maxDec);
    if (static_cast<int>(intStr.size()) < m.minInt)
      intStr.insert(0, static_cast<std::size_t>(m.minInt) - intStr.size(), '0');
  }
  while (static_cast<int>(fracStr.size()) > m.minDec && fracStr.back() == '0') fracStr.pop_back();

  std::string out;
  const int len = static_cast<int>(intStr.size());
  auto emitDigits = [&](int from, int to) {  // intStr[from..to]
    for (int i = std::max(from, 0); i <= to; ++i) {
      out += intStr[static_cast<std::size_t>(i)];
      const int remaining = len - 1 - i;
      if (m.thousands && !m.scientific && remaining > 0 && remaining % 3 == 0) out += fs.ThousandSeparator;
    }
  };
  bool intDone = m.intPlaces == 0 ? false : true;  // with no integer places the digits go before the point
  auto flushInteger = [&]() {
    if (!intDone) {
      emitDigits(0, len - 1);
      intDone = true;
    }
  };
  int intIndex = 0, decIndex = 0;
  bool point = false, expDone = false;
  char quote = 0;
  for (std::size_t i = 0; i < sec.size(); ++i) {
    const char c = sec[i];
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        out += c;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if ((c == '0' || c == '#') && !point && !expDone) {
      const int idx = intIndex - (m.intPlaces - len);
      emitDigits(intIndex == 0 ? 0 : idx, idx);
      ++intIndex;
    } else if ((c == '0' || c == '#') && point && !expDone) {
      if (decIndex < static_cast<int>(fracStr.size())) out += fracStr[static_cast<std::size_t>(decIndex)];
      ++decIndex;
    } else if (c == '.' && !point && !expDone) {
      flushInteger();
      point = true;
      if (!fracStr.empty()) out += fs.DecimalSeparator;
    } else if (c == ',') {
      // a flag, not a character of the result
    } else if (!expDone && m.scientific && isExponentAt(sec, i)) {
      flushInteger();
      out += c;
      if (exponent < 0)
        out += '-';
      else if (sec[i + 1] == '+')
        out += '+';
      std::string e = std::to_string(std::abs(exponent));
      if (static_cast<int>(e.size()) < m.expDigits) e.insert(0, static_cast<std::size_t>(m.expDigits) - e.size(), '0');
      out += e;
      i += 1;
      while (i + 1 < sec.size() && sec[i + 1] == '0') ++i;
      expDone = true;
    } else {
      out += c;
    }
  }
  if (!point) flushInteger();
  return out;
}

// Rounds `abs` as the section asks; returns the exponent of the scientific form.
int roundForSection(const MaskLayout& m, Decimal& d) {
  if (!m.scientific) {
    roundDigits(d, d.exp + m.maxDec);
    return 0;
  }
  const int lead = std::max(m.intPlaces, 1);
  roundDigits(d, lead + m.maxDec);
  return d.digits.empty() ? 0 : d.exp - lead;
}

std::string nonFinite(long double v) {
  if (std::isnan(v)) return "NAN";
  return v < 0 ? "-INF" : "INF";
}

// ---------------------------------------------------------------- dates

constexpr std::array<const char*, 7> kShortDayNames = {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};
constexpr std::array<const char*, 7> kLongDayNames = {"domingo",      "segunda-feira", "terça-feira", "quarta-feira",
                                                      "quinta-feira", "sexta-feira",   "sábado"};
constexpr std::array<const char*, 12> kShortMonthNames = {"jan", "fev", "mar", "abr", "mai", "jun",
                                                          "jul", "ago", "set", "out", "nov", "dez"};
constexpr std::array<const char*, 12> kLongMonthNames = {"janeiro",  "fevereiro", "março",    "abril",
                                                         "maio",     "junho",     "julho",    "agosto",
                                                         "setembro", "outubro",   "novembro", "dezembro"};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void appendNumber(std::string& out, int value, int width) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
  out += s;
}

void appendDateTime(std::string& out, std::string_view fmt, const DateTimeParts& p, bool hasTime,
                    const TFormatSettings& fs, int depth) {
  if (depth > 2) return;
  char lastToken = ' ';
  std::size_t i = 0;
  while (i < fmt.size()) {
    const char c = fmt[i];
    if (c == '\'' || c == '"') {
      const auto end = fmt.find(c, i + 1);
      out += fmt.substr(i + 1, (end == std::string_view::npos ? fmt.size() : end) - i - 1);
      i = end == std::string_view::npos ? fmt.size() : end + 1;
      continue;
    }
    if (!isLetter(c)) {
      if (c == '/')
        out += fs.DateSeparator;
      else if (c == ':')
        out += fs.TimeSeparator;
      else
        out += c;
      ++i;
      continue;
    }
    char token = upper(c);
    std::size_t count = 1;
    while (i + count < fmt.size() && upper(fmt[i + count]) == upper(c)) ++count;
    i += count;
    if (token == 'M' && lastToken == 'H') token = 'N';
    lastToken = token;
    switch (token) {
      case 'Y':
        if (count <= 2)
          appendNumber(out, p.year % 100, 2);
        else
          appendNumber(out, p.year, 4);
        break;
      case 'M':
        if (count == 1 || count == 2)
          appendNumber(out, p.month, static_cast<int>(count));
        else
          out += (count == 3 ? kShortMonthNames : kLongMonthNames)[static_cast<std::size_t>(p.month - 1)];
        break;
      case 'D':
        if (count <= 2)
          appendNumber(out, p.day, static_cast<int>(count));
        else if (count <= 4)
          out += (count == 3 ? kShortDayNames : kLongDayNames)[static_cast<std::size_t>(p.dayOfWeek - 1)];
        else
          appendDateTime(out, count == 5 ? fs.ShortDateFormat : fs.LongDateFormat, p, hasTime, fs, depth + 1);
        break;
      case 'H':
        appendNumber(out, p.hour, count >= 2 ? 2 : 1);
        break;
      case 'N':
        appendNumber(out, p.minute, count >= 2 ? 2 : 1);
        break;
      case 'S':
        appendNumber(out, p.second, count >= 2 ? 2 : 1);
        break;
      case 'Z':
        appendNumber(out, p.millisecond, count >= 3 ? 3 : 1);
        break;
      case 'C':
        appendDateTime(out, fs.ShortDateFormat, p, hasTime, fs, depth + 1);
        if (hasTime) {
          out += ' ';
          appendDateTime(out, fs.LongTimeFormat, p, hasTime, fs, depth + 1);
        }
        break;
      case 'T':
        appendDateTime(out, count >= 2 ? fs.LongTimeFormat : fs.ShortTimeFormat, p, hasTime, fs, depth + 1);
        break;
      default:
        out.append(fmt.substr(i - count, count));
        break;
    }
  }
}

// ---------------------------------------------------------------- readers

bool isBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

template <typename T>
bool parseWhole(std::string_view text, T& out) {
  auto s = trimmed(text);
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && !isDigit(s.front())) return false;
  }
  if (s.empty()) return false;
  T v{};
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  out = v;
  return true;
}

// Reads up to four digits (as the date and time readers do).
bool scanNumber(std::string_view s, std::size_t& pos, int& value, int& length) {
  value = 0;
  length = 0;
  while (pos < s.size() && isDigit(s[pos]) && length < 4) {
    value = value * 10 + (s[pos] - '0');
    ++pos;
    ++length;
  }
  return length > 0 && !(pos < s.size() && isDigit(s[pos]));
}

bool scanChar(std::string_view s, std::size_t& pos, char c) {
  if (pos < s.size() && s[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

void skipBlanks(std::string_view s, std::size_t& pos) {
  while (pos < s.size() && isBlank(s[pos])) ++pos;
}

enum class DateOrder { DMY, MDY, YMD };

DateOrder dateOrderOf(std::string_view format) {
  for (char c : format) {
    switch (upper(c)) {
      case 'D':
        return DateOrder::DMY;
      case 'M':
        return DateOrder::MDY;
      case 'Y':
        return DateOrder::YMD;
      default:
        break;
    }
  }
  return DateOrder::DMY;
}

bool scanDate(std::string_view s, std::size_t& pos, TDateTime& out, const TFormatSettings& fs) {
  int n1, n2, n3 = 0, l1, l2, l3 = 0;
  if (!scanNumber(s, pos, n1, l1) || !scanChar(s, pos, fs.DateSeparator) || !scanNumber(s, pos, n2, l2)) return false;
  const int currentYear = DecodeDateTime(Now()).year;
  DateOrder order = dateOrderOf(fs.ShortDateFormat);
  int y, m, d;
  if (scanChar(s, pos, fs.DateSeparator)) {
    if (!scanNumber(s, pos, n3, l3)) return false;
    if (l1 > 2) order = DateOrder::YMD;
    switch (order) {
      case DateOrder::DMY:
        d = n1, m = n2, y = n3;
        break;
      case DateOrder::MDY:
        m = n1, d = n2, y = n3;
        break;
      default:
        y = n1, m = n2, d = n3;
        break;
    }
    const int yearLength = order == DateOrder::YMD ? l1 : l3;
    if (y <= 99 && yearLength <= 2) {
      const int base = currentYear - 50;
      y += base / 100 * 100;
      if (y < base) y += 100;
    }
  } else {
    y = currentYear;
    if (order == DateOrder::DMY)
      d = n1, m = n2;
    else
      m = n1, d = n2;
  }
  if (!IsValidDate(y, m, d)) return false;
  out = EncodeDate(y, m, d);
  return true;
}

bool scanTime(std::string_view s, std::size_t& pos, TDateTime& out, const TFormatSettings& fs) {
  int hour, minute = 0, second = 0, ms = 0, len;
  if (!scanNumber(s, pos, hour, len)) return false;
  if (scanChar(s, pos, fs.TimeSeparator)) {
    if (!scanNumber(s, pos, minute, len)) return false;
    if (scanChar(s, pos, fs.TimeSeparator)) {
      if (!scanNumber(s, pos, second, len)) return false;
      if (scanChar(s, pos, fs.DecimalSeparator) && !scanNumber(s, pos, ms, len)) return false;
    }
  }
  skipBlanks(s, pos);
  const auto rest = s.substr(pos);
  auto is = [&](std::string_view w) {
    if (rest.size() != w.size()) return false;
    for (std::size_t i = 0; i < w.size(); ++i)
      if (upper(rest[i]) != w[i]) return false;
    return true;
  };
  if (is("AM") || is("PM")) {
    if (hour == 0 || hour > 12) return false;
    if (hour == 12) hour = 0;
    if (upper(rest[0]) == 'P') hour += 12;
    pos = s.size();
  }
  if (hour > 23 || minute > 59 || second > 59 || ms > 999) return false;
  out = EncodeTime(hour, minute, second, ms);
  return true;
}

// The whole text, blanks around it aside, read by one scanner.
template <typename Scanner>
bool readWhole(std::string_view text, TDateTime& out, const TFormatSettings& fs, Scanner scan) {
  const auto s = trimmed(text);
  std::size_t pos = 0;
  TDateTime v;
  if (!scan(s, pos, v, fs) || pos != s.size()) return false;
  out = v;
  return true;
}

}  // namespace

const TFormatSettings& BrazilianFormat() {
  static const TFormatSettings settings;
  return settings;
}

std::string FloatToStr(long double value, const TFormatSettings& fs) {
  if (!std::isfinite(value)) return nonFinite(value);
  Decimal d = decimalOf(std::fabs(value));
  roundDigits(d, 15);
  if (d.digits.empty()) return "0";
  std::string out = value < 0 ? "-" : "";
  if (d.exp > 15 || d.exp < -4) {
    out += d.digits[0];
    if (d.digits.size() > 1) (out += fs.DecimalSeparator) += d.digits.substr(1);
    out += 'E';
    out += std::to_string(d.exp - 1);
    return out;
  }
  const std::string intStr = integerDigits(d);
  out += intStr.empty() ? "0" : intStr;
  const int decimals = static_cast<int>(d.digits.size()) - d.exp;
  if (decimals > 0) (out += fs.DecimalSeparator) += fractionDigits(d, decimals);
  return out;
}

std::string FormatFloat(std::string_view mask, long double value, const TFormatSettings& fs) {
  if (mask.empty()) return FloatToStr(value, fs);
  if (!std::isfinite(value)) return nonFinite(value);
  const auto sections = splitSections(mask);
  const bool negative = value < 0;
  const bool ownNegative = negative && sections.size() > 1 && !sections[1].empty();
  const std::string_view sec = ownNegative ? sections[1] : sections[0];
  const MaskLayout layout = analyse(sec);
  Decimal d = decimalOf(std::fabs(value));
  const int exponent = roundForSection(layout, d);
  if (d.digits.empty()) {
    // rounds to zero: the zero section when there is one, never a minus sign
    if (sections.size() > 2 && !sections[2].empty()) return renderSection(sections[2], analyse(sections[2]), {}, 0, fs);
    return renderSection(sec, layout, d, exponent, fs);
  }
  std::string out = negative && !ownNegative ? "-" : "";
  return out + renderSection(sec, layout, d, exponent, fs);
}

std::string FormatAmount(long double value, const TFormatSettings& fs) {
  std::string mask = "#,##0";
  if (fs.CurrencyDecimals > 0) mask += "." + std::string(static_cast<std::size_t>(fs.CurrencyDecimals), '0');
  return FormatFloat(mask, value, fs);
}

std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs) {
  const DateTimeParts p = DecodeDateTime(value);
  const bool hasTime = p.hour || p.minute || p.second || p.millisecond;
  std::string out;
  appendDateTime(out, format.empty() ? std::string_view("c") : format, p, hasTime, fs, 0);
  return out;
}

bool TryStrToInt(std::string_view text, std::int32_t& out) { return parseWhole(text, out); }
bool TryStrToInt64(std::string_view text, std::int64_t& out) { return parseWhole(text, out); }

FloatText ReadFloat(std::string_view text, long double& out, const TFormatSettings& fs) {
  const auto s = trimmed(text);
  std::string ascii;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') ascii += '-';
    ++i;
  }
  // Words the C readers take for a value; no column holds one.
  std::string word;
  for (std::size_t k = i; k < s.size() && word.size() < 9; ++k)
    word += static_cast<char>(std::tolower(static_cast<unsigned char>(s[k])));
  if (i + word.size() == s.size() && (word == "nan" || word == "inf" || word == "infinity")) {
    return FloatText::NotFinite;
  }
  // The power of ten of the first significant digit, to tell a number too
  // large from one too small when the value does not fit.
  int digits = 0, integerDigits = 0, fractionZeros = 0;
  bool significant = false;
  for (; i < s.size() && isDigit(s[i]); ++i, ++digits) {
    ascii += s[i];
    if (s[i] != '0') significant = true;
    if (significant) ++integerDigits;
  }
  if (i < s.size() && s[i] == fs.DecimalSeparator) {
    ascii += '.';
    for (++i; i < s.size() && isDigit(s[i]); ++i, ++digits) {
      ascii += s[i];
      if (s[i] != '0') significant = true;
      if (!significant) ++fractionZeros;
    }
  }
  if (digits == 0) return FloatText::NotANumber;
  long exponent = 0;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    ascii += 'e';
    ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      negative = s[i] == '-';
      ascii += s[i++];
    }
    int expDigits = 0;
    for (; i < s.size() && isDigit(s[i]); ++i, ++expDigits) {
      ascii += s[i];
      if (exponent < 1'000'000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (expDigits == 0) return FloatText::NotANumber;
    if (negative) exponent = -exponent;
  }
  if (i != s.size()) return FloatText::NotANumber;
  long double v = 0;
  const auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  if (r.ptr != ascii.data() + ascii.size()) return FloatText::NotANumber;
  if (r.ec == std::errc::result_out_of_range) {
    // too small reads as no number, too large names no value
    const long magnitude = (integerDigits > 0 ? integerDigits : -fractionZeros) + exponent;
    return significant && magnitude > 0 ? FloatText::NotFinite : FloatText::NotANumber;
  }
  if (r.ec != std::errc()) return FloatText::NotANumber;
  if (!std::isfinite(v)) return FloatText::NotFinite;
  out = v;
  return FloatText::Number;
}

bool TryStrToFloat(std::string_view text, long double& out, const TFormatSettings& fs) {
  return ReadFloat(text, out, fs) == FloatText::Number;
}

bool TryStrToDate(std::string_view text, TDateTime& out, const TFormatSettings& fs) {
  return readWhole(text, out, fs, scanDate);
}

bool TryStrToTime(std::string_view text, TDateTime& out, const TFormatSettings& fs) {
  return readWhole(text, out, fs, scanTime);
}

bool TryStrToDateTime(std::string_view text, TDateTime& out, const TFormatSettings& fs) {
  const auto s = trimmed(text);
  std::size_t pos = 0;
  TDateTime date, time = 0;
  if (!scanDate(s, pos, date, fs)) return TryStrToTime(s, out, fs);
  skipBlanks(s, pos);
  if (pos < s.size() && (!scanTime(s, pos, time, fs) || pos != s.size())) return false;
  out = date < 0 ? date - time : date + time;
  return true;
}

}  // namespace orv
