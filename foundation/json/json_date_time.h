#pragma once
// Dates in JSON: ISO 8601 text with milliseconds, "2025-01-31T10:20:30.400-03:00".
#include <string>
#include <string_view>

#include "date_time.h"

namespace orv {

// A date or date-time that JSON writes as ISO 8601 text. TDateTime itself is a
// plain double, which JSON writes as a number (a time of day is written so);
// this wrapper marks the values that are dates. It converts to and from
// TDateTime freely.
struct JsonDateTime {
  TDateTime value = 0;

  constexpr JsonDateTime() = default;
  constexpr JsonDateTime(TDateTime v) : value(v) {}
  constexpr operator TDateTime() const { return value; }
};

// "yyyy-mm-ddThh:nn:ss.zzz" from the value as it is, then the local zone's
// offset from UTC at that instant ("-03:00"), or "Z" when that offset is zero.
// With inputIsUtc the text always ends in "Z" (the value is not converted).
std::string DateToISO8601(TDateTime value, bool inputIsUtc);

// Reads "yyyy-mm-dd", optionally followed by "T" (or a space) and
// "hh:nn[:ss[.fff]]", optionally followed by a zone: "Z", "+hh:nn", "+hhnn" or
// "+hh" (or "-"). A text with a zone is turned into UTC and then, unless
// returnUtc, into local time; a text without one is taken as it stands.
// False when the text is not of that form, names no real date and time, or
// lands outside the years 1 to 9999 once turned into UTC or local time.
bool TryISO8601ToDate(std::string_view text, TDateTime& value, bool returnUtc);

}  // namespace orv
