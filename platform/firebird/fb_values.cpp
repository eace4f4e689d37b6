#include "platform/firebird/fb_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/firebird/fb_client.h"

namespace orv::fb::values {
namespace {

constexpr double kTicksPerDay = 864000000.0;  // ISC_TIME ticks (1/10000 s) in a day

}  // namespace

std::int64_t pow10(int n) {
  std::int64_t r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

bool parseScaled(std::string_view text, int scale, std::int64_t& out) {
  std::string s;
  for (char c : text) if (c != ' ') s += (c == ',' ? '.' : c);
  if (s.empty()) return false;
  bool neg = false;
  std::size_t i = 0;
  if (s[0] == '-' || s[0] == '+') { neg = s[0] == '-'; i = 1; }
  const int decimals = -scale;
  __int128 v = 0;
  int fracDigits = 0;
  bool dot = false, any = false, roundUp = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '.') { if (dot) return false; dot = true; continue; }
    if (c == 'e' || c == 'E') {
      double d;
      const char* from = s.data() + (s[0] == '+' ? 1 : 0);
      auto r = std::from_chars(from, s.data() + s.size(), d);
      if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
      const double scaled = std::nearbyint(d * static_cast<double>(pow10(decimals)));
      if (!(std::fabs(scaled) < 9.2e18)) return false;
      out = static_cast<std::int64_t>(scaled);
      return true;
    }
    if (c < '0' || c > '9') return false;
    any = true;
    if (dot) {
      if (fracDigits == decimals) { if (fracDigits == decimals && !roundUp) roundUp = c >= '5'; continue; }
      ++fracDigits;
    }
    v = v * 10 + (c - '0');
    if (v > static_cast<__int128>(std::numeric_limits<std::int64_t>::max())) return false;
  }
  if (!any) return false;
  while (fracDigits < decimals) { v *= 10; ++fracDigits; }
  if (roundUp) v += 1;
  if (v > static_cast<__int128>(std::numeric_limits<std::int64_t>::max())) return false;
  out = static_cast<std::int64_t>(neg ? -v : v);
  return true;
}

std::string scaledToText(std::int64_t v, int scale) {
  if (scale >= 0) {
    std::string s = std::to_string(v);
    if (scale > 0 && v != 0) s.append(static_cast<std::size_t>(scale), '0');
    return s;
  }
  const int decimals = -scale;
  const bool neg = v < 0;
  unsigned long long a = neg ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  std::string digits = std::to_string(a);
  if (digits.size() <= static_cast<std::size_t>(decimals)) digits.insert(0, decimals - digits.size() + 1, '0');
  digits.insert(digits.size() - decimals, ".");
  return neg ? "-" + digits : digits;
}

std::string doubleToText(double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", d);
  return buf;
}

void toIsc(double days, ISC_DATE& date, ISC_TIME& time) {
  // 01/01/0001 to 31/12/9999, the server's range
  if (!(days > -693594.0 && days < 2958466.0)) client::fail("value exceeds the range for valid timestamps");
  double whole = std::trunc(days);
  double frac = std::fabs(days - whole);
  auto ticks = static_cast<long long>(std::llround(frac * kTicksPerDay));
  if (ticks >= static_cast<long long>(kTicksPerDay)) {
    ticks = 0;
    whole += days < 0 ? -1 : 1;
  }
  date = static_cast<ISC_DATE>(static_cast<long long>(whole) + kDaysTo1899);
  time = static_cast<ISC_TIME>(ticks);
}

double fromIsc(ISC_DATE date, ISC_TIME time) {
  const double whole = static_cast<double>(date) - kDaysTo1899;
  const double frac = static_cast<double>(time) / kTicksPerDay;
  return whole < 0 ? whole - frac : whole + frac;
}

std::string dateTimeToText(double days, SqlType type) {
  ISC_DATE date;
  ISC_TIME time;
  toIsc(days, date, time);
  unsigned y, m, d, hh, mm, ss, frac;
  client::master()->getUtilInterface()->decodeDate(date, &y, &m, &d);
  client::master()->getUtilInterface()->decodeTime(time, &hh, &mm, &ss, &frac);
  char buf[64];
  if (type == SqlType::Date) std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", y, m, d);
  else if (type == SqlType::Time) std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", hh, mm, ss);
  else std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", y, m, d, hh, mm, ss);
  return buf;
}

}  // namespace orv::fb::values
