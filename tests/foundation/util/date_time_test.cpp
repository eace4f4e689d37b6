#include "date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace orv {
namespace {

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

}  // namespace
}  // namespace orv
