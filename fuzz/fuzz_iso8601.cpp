// The ISO 8601 reader: a date it accepts can be written (it lies within the
// years 1 to 9999) and reads back to the same instant.
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "fuzz_check.h"
#include "json_date_time.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // a zone with an offset, and daylight saving time in its past
  setenv("TZ", "America/Sao_Paulo", 1);
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool returnUtc = data[0] & 1;
  orv::TDateTime value = 0;
  if (!orv::TryISO8601ToDate(FuzzText(data + 1, size - 1), value, returnUtc)) return 0;
  FUZZ_CHECK(orv::IsDateTimeInRange(value), "a date outside the years 1 to 9999 was accepted");
  const std::string written = orv::DateToISO8601(value, true);
  orv::TDateTime again = 0;
  FUZZ_CHECK(orv::TryISO8601ToDate(written, again, true), "the writer's text does not read back");
  FUZZ_CHECK(std::fabs(orv::ToUnixMillis(again) - orv::ToUnixMillis(value)) <= 1, "the date read back differs");
  (void)orv::DateToISO8601(value, false);
  return 0;
}
