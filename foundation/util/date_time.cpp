/*
 * Holds a date-time as a double counting days from 30/12/1899 and converts it to and from calendar
 * parts, Unix time and local time. Encoding and decoding go through day numbers relative to 1970.
 * Below 0 the fraction still counts the time forward from midnight, so shifts in time pass through
 * toLinear and fromLinear. The current time comes from a replaceable clock: NowUtc reads it, Now
 * shifts it to local time and Date drops the time of day.
 */
#include "date_time.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <stdexcept>
#include <thread>

namespace orv {
namespace {

constexpr std::int64_t kMsPerDay = 86400000;
// Unix epoch 1970-01-01 as a TDateTime.
constexpr double kUnixEpoch = 25569.0;

constexpr std::int64_t daysFromCivil(int y, int m, int d) {
  // days since 1970-01-01 (Howard Hinnant's algorithm)
  y -= m <= 2;
  // Years here start on 1 March, which puts the leap day last. An era is 400 years; subtracting
  // 399 first makes the division round down for negative years.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Counts the days before the month, with March as 0: April gives (153 + 2) / 5 = 31 and May (306
  // + 2) / 5 = 61.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil, with the same March-based years; January and February are moved to
// the next calendar year at the end.
void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

// 1899-12-30 as days since 1970-01-01; constant, so a date other files
// encode while their statics are made is right too
constexpr std::int64_t kDays1899 = daysFromCivil(1899, 12, 30);
// Ties the calculated epoch to kUnixEpoch, so that day numbers and Unix times cannot drift apart
// unnoticed.
static_assert(kDays1899 == -25569);

class RealClock : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
  void sleepFor(std::chrono::milliseconds d) const override { std::this_thread::sleep_for(d); }
};

// Null means the real clock. The pointer is not owned, so a clock set here must outlive its use.
std::atomic<const Clock*> g_clock{nullptr};

// A date-time as days on a straight line from 30/12/1899 00:00, and back. The
// two differ only below 0, where -1.25 (29/12/1899 06:00) lies at -0.75.
double toLinear(TDateTime v) { return v < 0 ? 2 * std::trunc(v) - v : v; }
// Rounding down finds the day: -0.75 gives 2 * -1 + 0.75 = -1.25.
TDateTime fromLinear(double days) { return days < 0 ? 2 * std::floor(days) - days : days; }

}  // namespace

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

bool IsValidDate(int y, int m, int d) { return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m); }

// On failure `out` is left untouched.
bool TryEncodeDateTime(int y, int mo, int d, int h, int mi, int s, int ms, TDateTime& out) {
  if (!IsValidDate(y, mo, d)) return false;
  if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59 || ms < 0 || ms > 999) return false;
  const double days = static_cast<double>(daysFromCivil(y, mo, d) - kDays1899);
  const double frac = (((h * 60.0 + mi) * 60.0 + s) * 1000.0 + ms) / static_cast<double>(kMsPerDay);
  // Before the epoch the time is subtracted so that the whole part stays the day: 29/12/1899 06:00
  // is -1 - 0.25 = -1.25.
  out = days < 0 ? days - frac : days + frac;
  return true;
}

TDateTime EncodeDateTime(int y, int mo, int d, int h, int mi, int s, int ms) {
  TDateTime out;
  if (!TryEncodeDateTime(y, mo, d, h, mi, s, ms, out)) throw std::invalid_argument("invalid date or time");
  return out;
}

TDateTime EncodeDate(int y, int m, int d) { return EncodeDateTime(y, m, d, 0, 0, 0, 0); }

TDateTime EncodeTime(int h, int mi, int s, int ms) {
  if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59 || ms < 0 || ms > 999)
    throw std::invalid_argument("invalid time");
  return (((h * 60.0 + mi) * 60.0 + s) * 1000.0 + ms) / static_cast<double>(kMsPerDay);
}

// The bounds are exclusive and leave room for a time of day on both the first and the last date.
bool IsDateTimeInRange(TDateTime value) {
  // 01/01/0001 .. 31/12/9999; anything else (NaN included) is no date at all
  return value > -693594.0 && value < 2958466.0;
}

TDateTime IncMilliSecond(TDateTime value, std::int64_t milliseconds) {
  return fromLinear(toLinear(value) + static_cast<double>(milliseconds) / kMsPerDay);
}

// The day of the week runs from 1 for Sunday to 7 for Saturday.
DateTimeParts DecodeDateTime(TDateTime value) {
  if (!IsDateTimeInRange(value)) throw std::out_of_range("invalid date-time value");
  double whole = std::trunc(value);
  // The absolute fraction is the time of day on either side of 0. Rounding to the nearest
  // millisecond absorbs the binary error, which truncation would show as a time one millisecond
  // early.
  std::int64_t ms = std::llround(std::fabs(value - whole) * kMsPerDay);
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    whole += value < 0 ? -1 : 1;
  }
  DateTimeParts p;
  const std::int64_t days = static_cast<std::int64_t>(whole) + kDays1899;
  civilFromDays(days, p.year, p.month, p.day);
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.millisecond = static_cast<int>(ms % 1000);
  // 1970-01-01 was a Thursday (5)
  p.dayOfWeek = static_cast<int>(((days % 7) + 7 + 4) % 7) + 1;
  return p;
}

TDateTime DateOf(TDateTime v) { return std::trunc(v); }
TDateTime TimeOf(TDateTime v) { return std::fabs(v - std::trunc(v)); }

TDateTime FromUnixMillis(std::int64_t millis) { return fromLinear(kUnixEpoch + static_cast<double>(millis) / kMsPerDay); }
// Rounded for the same reason, so a value made by FromUnixMillis gives back its milliseconds.
std::int64_t ToUnixMillis(TDateTime utc) { return std::llround((toLinear(utc) - kUnixEpoch) * kMsPerDay); }

int LocalUtcOffsetMinutes(TDateTime local) {
  // Before 1970 the zone data gives local mean times (-03:06 for São Paulo in
  // 1899); dates that old are empty or nominal here, so they take the 1970 offset.
  const std::time_t t = std::max<std::time_t>(0, static_cast<std::time_t>(ToUnixMillis(local) / 1000));
  std::tm tmLocal{};
  localtime_r(&t, &tmLocal);
  // The first lookup treats the local time as if it were UTC, which can pick the wrong side of a
  // daylight-saving change. Subtracting that offset gives a close UTC instant, and the second
  // lookup reads the offset there: 12:00 at -03:00 is looked up again at 15:00 UTC.
  const std::time_t guess = t - tmLocal.tm_gmtoff;
  localtime_r(&guess, &tmLocal);
  return static_cast<int>(tmLocal.tm_gmtoff / 60);
}

TDateTime LocalToUtc(TDateTime local) {
  return fromLinear(toLinear(local) - LocalUtcOffsetMinutes(local) / 1440.0);
}

TDateTime UtcToLocal(TDateTime utc) {
  // A UTC value names one exact instant, so a single lookup is enough.
  const std::time_t t = std::max<std::time_t>(0, static_cast<std::time_t>(ToUnixMillis(utc) / 1000));
  std::tm tmLocal{};
  localtime_r(&t, &tmLocal);
  return fromLinear(toLinear(utc) + static_cast<double>(tmLocal.tm_gmtoff) / 86400.0);
}

const Clock& SystemClock() {
  static RealClock real;
  const Clock* c = g_clock.load();
  return c ? *c : real;
}

// Passing null brings back the real clock.
void SetClock(const Clock* clock) { g_clock.store(clock); }

TDateTime NowUtc() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(SystemClock().now().time_since_epoch()).count();
  return FromUnixMillis(ms);
}

TDateTime Now() { return UtcToLocal(NowUtc()); }

TDateTime Date() { return std::trunc(Now()); }

}  // namespace orv
