// The number and date readers: what they accept is written by the program's
// own formats and reads back to the same value. The first byte chooses the
// reader.
#include <cfloat>
#include <cmath>
#include <string>

#include "format_settings.h"
#include "fuzz_check.h"

namespace {

// Both widths try the same text, as their ranges differ: 3000000000 fits only the 64-bit one.
// Values are compared, not texts, so the input need not be spelled as to_string spells it.
void wholeNumbers(std::string_view text) {
  std::int32_t i = 0;
  if (orv::TryStrToInt(text, i)) {
    std::int32_t again = 0;
    FUZZ_CHECK(orv::TryStrToInt(std::to_string(i), again) && again == i, "a whole number does not read back");
  }
  std::int64_t l = 0;
  if (orv::TryStrToInt64(text, l)) {
    std::int64_t again = 0;
    FUZZ_CHECK(orv::TryStrToInt64(std::to_string(l), again) && again == l, "a 64-bit number does not read back");
  }
}

// The tolerance is relative: rounding to 15 significant digits moves a value by at most 5e-15 of
// its size, half of what is allowed. Zero and magnitudes below LDBL_MIN, where precision runs out,
// need only read back as some number.
void realNumbers(std::string_view text) {
  long double v = 0;
  if (!orv::TryStrToFloat(text, v)) return;
  FUZZ_CHECK(std::isfinite(v), "a number that is not finite was accepted");
  const std::string written = orv::FloatToStr(v);
  long double again = 0;
  FUZZ_CHECK(orv::TryStrToFloat(written, again), "FloatToStr's text does not read back");
  // FloatToStr keeps 15 significant digits
  if (std::fabs(v) >= LDBL_MIN) FUZZ_CHECK(std::fabs(again - v) <= std::fabs(v) * 1e-14L, "a number reads back otherwise");
  (void)orv::FormatFloat("#,##0.00;(#,##0.00);zero", v);
  (void)orv::FormatFloat("0.00E+00", v);
}

void dates(std::string_view text) {
  orv::TDateTime d = 0;
  if (orv::TryStrToDate(text, d)) {
    FUZZ_CHECK(orv::IsDateTimeInRange(d), "a date outside the years 1 to 9999 was accepted");
    orv::TDateTime again = 0;
    FUZZ_CHECK(orv::TryStrToDate(orv::FormatDateTime("dd/mm/yyyy", d), again) && again == d, "a date does not read back");
  }
  orv::TDateTime t = 0;
  if (orv::TryStrToTime(text, t)) {
    FUZZ_CHECK(t >= 0 && t < 1, "a time of day outside the day was accepted");
    orv::TDateTime again = 0;
    // A time is a fraction of a day (0.5 is noon), so multiplying by 86400000 gives milliseconds,
    // the finest unit the written text holds.
    FUZZ_CHECK(orv::TryStrToTime(orv::FormatDateTime("hh:nn:ss,zzz", t), again) && std::fabs(again - t) * 86400000 < 1,
               "a time does not read back");
  }
  orv::TDateTime dt = 0;
  if (orv::TryStrToDateTime(text, dt)) {
    FUZZ_CHECK(orv::IsDateTimeInRange(dt), "a date-time outside the years 1 to 9999 was accepted");
    orv::TDateTime again = 0;
    // Compared in milliseconds with one to spare, because a day count with a fraction need not
    // survive the text bit for bit.
    FUZZ_CHECK(orv::TryStrToDateTime(orv::FormatDateTime("dd/mm/yyyy hh:nn:ss,zzz", dt), again) &&
                   std::fabs(orv::ToUnixMillis(again) - orv::ToUnixMillis(dt)) <= 1,
               "a date-time does not read back");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without a first byte there is no reader to choose, and size - 1 would wrap around.
  if (size == 0) return 0;
  const std::string_view text = FuzzText(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: wholeNumbers(text); break;
    case 1: realNumbers(text); break;
    default: dates(text); break;
  }
  return 0;
}
