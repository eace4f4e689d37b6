#pragma once
// The date-time value of the whole system: days since 30/12/1899 as a double,
// the time of day as the fraction (so 0 is 30/12/1899 00:00 and 1.5 is
// 31/12/1899 12:00). Negative values keep the time as a positive fraction, so
// -1.25 is 29/12/1899 06:00.
#include <chrono>
#include <cstdint>
#include <functional>

namespace orv {

using TDateTime = double;

struct DateTimeParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  int dayOfWeek = 7;  // 1 = Sunday ... 7 = Saturday
};

bool IsValidDate(int year, int month, int day);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Throws std::invalid_argument for a date or time that does not exist.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond = 0);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond = 0);
// False instead of throwing.
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond, TDateTime& out);

// Rounds to the nearest millisecond before splitting. Throws std::out_of_range
// for a value outside 01/01/0001..31/12/9999 (NaN included).
DateTimeParts DecodeDateTime(TDateTime value);

// True for a value DecodeDateTime can split (01/01/0001 to 31/12/9999).
bool IsDateTimeInRange(TDateTime value);

// The value moved by a number of milliseconds. Before 30/12/1899 the time of
// day stays a positive fraction of a negative day, so plain adding would move
// such a time the wrong way.
TDateTime IncMilliSecond(TDateTime value, std::int64_t milliseconds);

// Whole days and the time of day alone.
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

// Between a date-time taken as UTC and the Unix epoch in milliseconds.
TDateTime FromUnixMillis(std::int64_t millis);
std::int64_t ToUnixMillis(TDateTime utc);

// The local zone's offset from UTC, in minutes, at a local date-time
// (-180 for Brasília). Uses the process's TZ.
int LocalUtcOffsetMinutes(TDateTime local);
TDateTime LocalToUtc(TDateTime local);
TDateTime UtcToLocal(TDateTime utc);

// The clock everything asks for the time. Tests replace it so nothing sleeps
// or depends on the wall clock.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;
  // Sleeping goes through the clock too; a test clock just advances.
  virtual void sleepFor(std::chrono::milliseconds d) const = 0;
};

// The process-wide clock (the system clock unless a test set another).
const Clock& SystemClock();
void SetClock(const Clock* clock);  // nullptr restores the system clock

// Local date-time now, and UTC now, from the process-wide clock.
TDateTime Now();
TDateTime NowUtc();
TDateTime Date();

}  // namespace orv
