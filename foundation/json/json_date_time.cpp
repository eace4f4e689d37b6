/*
 * Converts TDateTime values to ISO 8601 text and back. Writing splits the value into parts and
 * appends the zone. Reading moves one cursor through the text with two small helpers that advance
 * it only on a match, so optional parts can simply be tried in turn.
 */
#include "json_date_time.h"

#include <cstdio>
#include <cstdlib>

namespace orv {
namespace {

// Reads exactly n digits at text[pos].
bool Digits(std::string_view text, std::size_t& pos, int n, int& out) {
  if (pos + n > text.size()) return false;
  out = 0;
  for (int k = 0; k < n; ++k) {
    const char c = text[pos + k];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  // The cursor moves only once all n digits matched; on failure out may already hold part of a
  // number.
  pos += n;
  return true;
}

bool Take(std::string_view text, std::size_t& pos, char c) {
  if (pos < text.size() && text[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

}  // namespace

std::string DateToISO8601(TDateTime value, bool inputIsUtc) {
  const DateTimeParts p = DecodeDateTime(value);
  char buf[48];
  int n = std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3d", p.year, p.month, p.day, p.hour,
                        p.minute, p.second, p.millisecond);
  const int offset = inputIsUtc ? 0 : LocalUtcOffsetMinutes(value);
  if (offset == 0) {
    buf[n++] = 'Z';
  } else {
    // The sign is written apart from the digits, because an offset of -30 divides to 0 hours and
    // would lose it; this way it gives "-00:30".
    n += std::snprintf(buf + n, sizeof buf - n, "%s%.2d:%.2d", offset < 0 ? "-" : "+", std::abs(offset) / 60,
                       std::abs(offset) % 60);
  }
  return std::string(buf, n);
}

bool TryISO8601ToDate(std::string_view text, TDateTime& value, bool returnUtc) {
  std::size_t pos = 0;
  int y, mo, d, h = 0, mi = 0, s = 0, ms = 0;
  if (!Digits(text, pos, 4, y) || !Take(text, pos, '-') || !Digits(text, pos, 2, mo) || !Take(text, pos, '-') ||
      !Digits(text, pos, 2, d))
    return false;
  if (Take(text, pos, 'T') || Take(text, pos, ' ')) {
    if (!Digits(text, pos, 2, h) || !Take(text, pos, ':') || !Digits(text, pos, 2, mi)) return false;
    if (Take(text, pos, ':')) {
      if (!Digits(text, pos, 2, s)) return false;
      if (Take(text, pos, '.') || Take(text, pos, ',')) {
        // Each digit weighs a tenth of the one before: ".4" gives 400, and ".1239" gives 123,
        // since scale is 0 from the fourth digit on.
        int scale = 100, digits = 0;
        for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits) {
          ms += (text[pos] - '0') * scale;
          scale /= 10;
        }
        if (digits == 0) return false;
      }
    }
  }
  bool zoned = false;
  int offset = 0;
  if (Take(text, pos, 'Z')) {
    zoned = true;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int sign = text[pos++] == '-' ? -1 : 1;
    int oh, om = 0;
    if (!Digits(text, pos, 2, oh)) return false;
    const bool colon = Take(text, pos, ':');
    // "+03" may end here, but after a colon, or with text left, two minute digits must follow.
    if ((colon || pos < text.size()) && !Digits(text, pos, 2, om)) return false;
    if (oh > 23 || om > 59) return false;
    zoned = true;
    offset = sign * (oh * 60 + om);
  }
  TDateTime v;
  if (pos != text.size() || !TryEncodeDateTime(y, mo, d, h, mi, s, ms, v)) return false;
  if (zoned) {
    // UTC is the written time minus its offset: 10:20 at -03:00 has offset -180, so 180 minutes
    // are added, giving 13:20.
    v = IncMilliSecond(v, -offset * 60000LL);
    if (!returnUtc) v = UtcToLocal(v);
    // the zone may carry it past 31/12/9999 or before 01/01/0001
    if (!IsDateTimeInRange(v)) return false;
  }
  // Assigned last, so a text that is refused leaves the caller's value untouched.
  value = v;
  return true;
}

}  // namespace orv
