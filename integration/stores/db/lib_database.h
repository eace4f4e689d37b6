#pragma once
// Firebird date literals of the integration's statements.
#include <string>
#include <string_view>

#include "date_time.h"

namespace orv {

class TOrvLibDatabase {
 public:
  // 'dd.mm.yyyy' (quoted) or null when the date is 0 or less.
  static std::string ToDate(TDateTime Value);
  // 'dd.mm.yyyy hh:nn:ss' (quoted) or null when the date is 0 or less.
  static std::string ToDateTime(TDateTime Value);
  // A date text in the process format: the literal, or empty (not null) when
  // it is not a date or not above 0. A text with a time of day is not a date.
  static std::string ToDate(std::string_view Value);
  static std::string ToDateTime(std::string_view Value);
};

}  // namespace orv
