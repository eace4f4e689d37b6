#pragma once
// Number and date formats of the whole program. Every text that shows or reads
// a number, a date or an amount goes through one TFormatSettings object (the
// Brazilian conventions by default), never through the C locale, so the
// results do not depend on the machine the program runs on.
//
// The masks and format strings are the ones the ERP has always used:
//   numbers  "0.00", "#,##0.00", "000000.00", "0.###", "R$ 0.00", "0.00E+00",
//            "0.00;(0.00);zero" (positive;negative;zero sections)
//   dates    "dd/mm/yyyy hh:nn:ss", "yyyymmdd_hhnnss", "dd.mm.yyyy", "hh:mm:ss"
//            (an "m" right after an "h" means minutes)
#include <cstdint>
#include <string>
#include <string_view>

#include "date_time.h"

namespace orv {

struct TFormatSettings {
  char DecimalSeparator = ',';
  char ThousandSeparator = '.';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "dd/mm/yyyy";
  std::string LongDateFormat = "dd/mm/yyyy";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  std::string CurrencyString = "R$";
  int CurrencyDecimals = 2;
};

// The process formats (Brazilian conventions).
const TFormatSettings& BrazilianFormat();

// Formats a number with a mask:
//   0      a digit, or 0 when there is none
//   #      a digit, or nothing
//   .      the decimal separator (the first one in the section)
//   ,      anywhere: group the integer digits in thousands
//   E+ E-  scientific form; the zeros after it give the exponent's least digits
//   ;      separates the sections for positive, negative and zero values
//   '..' ".."  literal text; any other character is copied as it stands
// Rounds half away from zero on the value's decimal digits (2.675 -> "2,68").
// An empty mask gives FloatToStr.
std::string FormatFloat(std::string_view mask, long double value, const TFormatSettings& fs = BrazilianFormat());

// An amount as the currency shows it, without its symbol: thousands grouped
// and CurrencyDecimals decimals ("1.234,50").
std::string FormatAmount(long double value, const TFormatSettings& fs = BrazilianFormat());

// The general form: up to 15 significant digits, no trailing zeros, and the
// exponent form ("1,5E20", "1E-7") for very large or very small numbers.
std::string FloatToStr(long double value, const TFormatSettings& fs = BrazilianFormat());

// Formats a date-time:
//   d dd ddd dddd ddddd dddddd   day, 2-digit day, short/long day name, short/long date
//   m mm mmm mmmm                month (minutes right after h/hh), short/long month name
//   yy yyyy                      year in 2 or 4 digits
//   h hh n nn s ss z zzz         hour, minute, second, millisecond
//   c t tt                       short date + long time, short time, long time
//   / :                          the date and time separators
//   '..' ".."                    literal text; any other character as it stands
// An empty format gives "c".
std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs = BrazilianFormat());

// Readers. They accept blanks around the text and nothing else that is
// foreign to the form; they never throw.
// Whole numbers: optional sign and decimal digits only, in range.
bool TryStrToInt(std::string_view text, std::int32_t& out);
bool TryStrToInt64(std::string_view text, std::int64_t& out);
// Optional sign, digits, one decimal separator, optional exponent ("1,5E3").
// Thousands separators are not accepted.
bool TryStrToFloat(std::string_view text, long double& out, const TFormatSettings& fs = BrazilianFormat());
// The same reading, telling a text that is no number from one that names a
// number no floating-point value holds: beyond the range, or infinity or NaN
// spelled out ("inf", "-Infinity", "NaN"). `out` is set for a Number only.
enum class FloatText { Number, NotANumber, NotFinite };
FloatText ReadFloat(std::string_view text, long double& out, const TFormatSettings& fs = BrazilianFormat());
// A date in the order of ShortDateFormat ("5/3/2024", "05/03/24"); a first
// number of more than two digits reads as year-month-day ("2024/03/05").
// Without the year, the current year. Two-digit years fall within 50 years of
// the current year.
bool TryStrToDate(std::string_view text, TDateTime& out, const TFormatSettings& fs = BrazilianFormat());
// "hh[:nn[:ss[,zzz]]]", with an optional "AM"/"PM".
bool TryStrToTime(std::string_view text, TDateTime& out, const TFormatSettings& fs = BrazilianFormat());
// A date, then optionally blanks and a time.
bool TryStrToDateTime(std::string_view text, TDateTime& out, const TFormatSettings& fs = BrazilianFormat());

}  // namespace orv
