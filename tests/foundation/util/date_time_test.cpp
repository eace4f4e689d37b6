#include "date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace orv {
namespace {

// made while the program's statics are, before or after the library's own
const TDateTime kMadeAtStart = EncodeDate(2026, 3, 10);

TEST(DateTime, ADateEncodedWhileStaticsAreMadeIsRight) { EXPECT_DOUBLE_EQ(kMadeAtStart, 46091); }

TEST(DateTime, EncodesAndDecodesAroundTheZeroDate) {
  const struct { double value; int y, mo, d, h, mi, s, ms; } cases[] = {
      {0, 1899, 12, 30, 0, 0, 0, 0},
      {1.5, 1899, 12, 31, 12, 0, 0, 0},
      {-1.25, 1899, 12, 29, 6, 0, 0, 0},  // the time stays a positive fraction
      {45322.5, 2024, 1, 31, 12, 0, 0, 0},
      {-693593, 1, 1, 1, 0, 0, 0, 0},
      {2958465, 9999, 12, 31, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const auto p = DecodeDateTime(c.value);
    EXPECT_EQ(p.year, c.y) << c.value;
    EXPECT_EQ(p.month, c.mo) << c.value;
    EXPECT_EQ(p.day, c.d) << c.value;
    EXPECT_EQ(p.hour, c.h) << c.value;
    EXPECT_EQ(p.millisecond, c.ms) << c.value;
    EXPECT_DOUBLE_EQ(EncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms), c.value);
  }
  // 23:59:59.9996 rounds into the next day
  EXPECT_EQ(DecodeDateTime(1 - 0.0004 / 86400).day, 31);
}

TEST(DateTime, ValuesThatAreNoDateAreRefused) {
  for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300, -1e300,
                   2958466.0, -693594.0}) {
    EXPECT_THROW(DecodeDateTime(v), std::out_of_range) << v;
  }
  EXPECT_THROW(EncodeDate(2023, 2, 29), std::invalid_argument);
  TDateTime out;
  EXPECT_FALSE(TryEncodeDateTime(2024, 13, 1, 0, 0, 0, 0, out));
}

TEST(DateTime, MovingByMillisecondsWorksOnBothSidesOfTheZeroDate) {
  const struct {
    TDateTime from;
    std::int64_t ms;
    TDateTime to;
  } cases[] = {
      {1.5, 6 * 3600000, 1.75},
      {-1.25, 3 * 3600000, -1.375},        // 29/12/1899 06:00 to 09:00
      {-1.25, -6 * 3600000 - 1, -3.0 + 1.0 / 86400000},  // 28/12/1899 23:59:59.999
      {-1.75, 12 * 3600000, 0.25},         // 29/12/1899 18:00 to 30/12/1899 06:00
      {0.25, -12 * 3600000, -1.75},
  };
  for (const auto& c : cases) EXPECT_NEAR(IncMilliSecond(c.from, c.ms), c.to, 1e-9) << c.from << " " << c.ms;
  EXPECT_EQ(ToUnixMillis(EncodeDateTime(1800, 6, 1, 13, 0, 0)), -5351569200000LL);
  const auto p = DecodeDateTime(FromUnixMillis(-5351569200000LL));
  EXPECT_EQ(p.year * 10000 + p.month * 100 + p.day, 18000601);
  EXPECT_EQ(p.hour, 13);
}

}  // namespace
}  // namespace orv
