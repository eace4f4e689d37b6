#pragma once
// Value conversions of the Firebird layer, for its own sources: exact decimals
// as scaled integers, dates as days since 30/12/1899 and the server's dates,
// numbers and dates written as text.
#include <ibase.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fb_connection.h"

namespace orv::fb::values {

constexpr int kDaysTo1899 = 15018;  // ISC_DATE of 30/12/1899

std::int64_t pow10(int n);

// Decimal text ("-12.345", "1,5", "1.2347e1", blanks ignored) as an integer
// scaled by 10^-scale (scale <= 0), exactly. Digits past the scale are
// rounded as the server rounds them: on the first dropped digit alone, half
// away from zero ("1.2347" to two places is 1.23, "1.235" is 1.24). False
// when the text is not a number or the result does not fit 64 bits.
bool parseScaled(std::string_view text, int scale, std::int64_t& out);

// A scaled integer as decimal text with its scale's places ("-0.05").
std::string scaledToText(std::int64_t v, int scale);

std::string doubleToText(double d);

// Days since 30/12/1899 (time as the fraction) to the server's date and time;
// throws FbError outside 01/01/0001 to 31/12/9999 or for NaN.
void toIsc(double days, ISC_DATE& date, ISC_TIME& time);
double fromIsc(ISC_DATE date, ISC_TIME time);
// "yyyy-mm-dd", "hh:nn:ss" or both, as the type asks.
std::string dateTimeToText(double days, SqlType type);

}  // namespace orv::fb::values
