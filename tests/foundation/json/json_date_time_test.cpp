#include "json_date_time.h"

#include <gtest/gtest.h>

#include "local_zone.h"

namespace orv {
namespace {

using JsonDateTimeTest = test::SaoPauloZoneTest;

TEST_F(JsonDateTimeTest, WritesLocalTimeWithTheOffsetOfThatInstant) {
  const TDateTime summer2025 = EncodeDateTime(2025, 1, 31, 10, 20, 30, 400);
  EXPECT_EQ(DateToISO8601(summer2025, false), "2025-01-31T10:20:30.400-03:00");
  EXPECT_EQ(DateToISO8601(summer2025, true), "2025-01-31T10:20:30.400Z");
  // daylight saving time of 2018/2019
  EXPECT_EQ(DateToISO8601(EncodeDateTime(2018, 12, 1, 12, 0, 0), false), "2018-12-01T12:00:00.000-02:00");
  // the empty date takes the zone's 1970 offset, not a local mean time of 1899
  EXPECT_EQ(DateToISO8601(0, false), "1899-12-30T00:00:00.000-03:00");
}

TEST_F(JsonDateTimeTest, ReadsIso8601) {
  struct Case {
    const char* text;
    bool returnUtc;
    const char* expected;  // as written back with "Z"; nullptr when not a date
  };
  const Case cases[] = {
      {"2025-01-31T10:00:00.000-03:00", true, "2025-01-31T13:00:00.000Z"},
      {"2025-01-31T10:00:00.000-03:00", false, "2025-01-31T10:00:00.000Z"},
      {"2025-01-31T10:00:00Z", true, "2025-01-31T10:00:00.000Z"},
      {"2025-01-31T10:00:00Z", false, "2025-01-31T07:00:00.000Z"},
      {"2025-01-31T10:00:00", false, "2025-01-31T10:00:00.000Z"},  // no zone: as it stands
      {"2025-01-31T10:00:00+0530", true, "2025-01-31T04:30:00.000Z"},
      {"2025-01-31T23:30-01", true, "2025-02-01T00:30:00.000Z"},
      {"2025-01-31 10:20:30.4", true, "2025-01-31T10:20:30.400Z"},
      {"2025-01-31T10:20:30.123456", true, "2025-01-31T10:20:30.123Z"},
      {"2025-01-31", true, "2025-01-31T00:00:00.000Z"},
      {"2025-02-30", true, nullptr},
      {"2025-01-31T24:00:00", true, nullptr},
      {"2025-01-31T10:00:00.", true, nullptr},
      {"2025-01-31T10:00:00+3", true, nullptr},
      {"31/01/2025", true, nullptr},
      {"2025-01-31T10:00:00Z trailing", true, nullptr},
      {"", true, nullptr},
      // before 30/12/1899 the time of day is a positive fraction of a negative day
      {"1800-06-01T10:00:00-03:00", true, "1800-06-01T13:00:00.000Z"},
      {"1800-06-01T13:00:00Z", false, "1800-06-01T10:00:00.000Z"},
      {"1899-12-29T23:00:00-03:00", true, "1899-12-30T02:00:00.000Z"},
      {"1899-12-30T01:00:00+03:00", true, "1899-12-29T22:00:00.000Z"},
      {"1899-12-29T06:00:00+0130", true, "1899-12-29T04:30:00.000Z"},
      // what the zone carries past the years 1 to 9999 cannot be held
      {"9999-12-31T23:59-05:00", true, nullptr},
      {"9999-12-31T23:59:59.999Z", true, "9999-12-31T23:59:59.999Z"},
      {"9999-12-31T23:59:59Z", false, "9999-12-31T20:59:59.000Z"},
      {"0001-01-01T00:00+01:00", true, nullptr},
      {"0001-01-01T00:00Z", false, nullptr},
      {"0001-01-01T02:00+01:00", true, "0001-01-01T01:00:00.000Z"},
  };
  for (const Case& c : cases) {
    TDateTime v = -1;
    const bool ok = TryISO8601ToDate(c.text, v, c.returnUtc);
    ASSERT_EQ(ok, c.expected != nullptr) << c.text;
    if (ok) EXPECT_EQ(DateToISO8601(v, true), c.expected) << c.text;
    else EXPECT_EQ(v, -1) << c.text;
  }
}

}  // namespace
}  // namespace orv
