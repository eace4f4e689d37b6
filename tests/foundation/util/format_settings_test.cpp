#include "format_settings.h"

#include <gtest/gtest.h>

#include "fixed_clock.h"

namespace orv {
namespace {

// A reader's answer to each text: whether it reads it, and what.
template <typename T>
struct ReadCase {
  const char* text;
  bool ok;
  T expected;
};

template <typename T, typename Reader>
void expectReads(std::initializer_list<ReadCase<T>> cases, Reader read, double tolerance = 0) {
  for (const auto& c : cases) {
    T out{};
    EXPECT_EQ(read(c.text, out), c.ok) << c.text;
    if (c.ok) {
      EXPECT_NEAR(static_cast<double>(out), static_cast<double>(c.expected), tolerance) << c.text;
    }
  }
}

struct FloatCase {
  const char* mask;
  long double value;
  const char* expected;
};

TEST(FormatFloat, MasksOfTheSystem) {
  const FloatCase cases[] = {
      {"0.000000", 1234.5, "1234,500000"},
      {"0.00", 2.5, "2,50"},
      {"0.00", 2.5L, "2,50"},
      {"0.00", 0, "0,00"},
      {"#,##0.00", 1234567.891, "1.234.567,89"},
      {"#,##0.00", 0.5, "0,50"},
      {"#,##0.00", -1234.5, "-1.234,50"},
      {"#,##0", 999.5, "1.000"},
      {"000000.00", 1234.56, "001234,56"},
      {"0.###", 1.5, "1,5"},
      {"0.###", 2, "2"},
      {"0.###", 1.23456, "1,235"},
      {"0.0##", 2, "2,0"},
      {"R$ 0.00", 2.5, "R$ 2,50"},
      {"R$ #,##0.00", 1234.5, "R$ 1.234,50"},
      {"\"R$\" 0.00", 1, "R$ 1,00"},
      {"0.00E+00", 1234.5, "1,23E+03"},
      {"0.00E-00", 0.00012345, "1,23E-04"},
      {"0.00E-00", 1234.5, "1,23E03"},
      {"0.00E+00", 0, "0,00E+00"},
      {"0.00;(0.00)", -2.5, "(2,50)"},
      {"0.00;(0.00);'zero'", 0, "zero"},
      {"0.00;(0.00);'zero'", -0.001, "zero"},
      {"0.00", -0.001, "0,00"},
      {"#", 0, ""},
      {".00", 0.5, ",50"},
      {"00-00", 1234, "12-34"},
      {"0", 123456789012345678.0L, "123456789012345678"},
      {"0", -7, "-7"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatFloat(c.mask, c.value), c.expected) << c.mask << " " << static_cast<double>(c.value);
}

TEST(FormatFloat, RoundsHalfAwayFromZeroOnTheDecimalValue) {
  const FloatCase cases[] = {
      {"0.00", 2.675, "2,68"},
      {"0.00", -2.675, "-2,68"},
      {"0.00", 0.125, "0,13"},
      {"0.00", 1.005, "1,01"},
      {"0.00", 2.675L, "2,68"},
      {"0.00", 9.995, "10,00"},
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"0.00", 1.0049999, "1,00"},
      {"0.0", 0.05, "0,1"},
      {"0.000000", 0.1 + 0.2, "0,300000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatFloat(c.mask, c.value), c.expected) << c.mask << " " << static_cast<double>(c.value);
}

TEST(FormatFloat, OtherSettingsAndGeneralForm) {
  TFormatSettings us;
  us.DecimalSeparator = '.';
  us.ThousandSeparator = ',';
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, us), "1,234.50");
  EXPECT_EQ(FormatFloat("", 1234.5), "1234,5");

  const struct {
    long double value;
    const char* expected;
  } general[] = {{1234.5, "1234,5"},
                 {0, "0"},
                 {0.1 + 0.2, "0,3"},
                 {-0.5, "-0,5"},
                 {1e20, "1E20"},
                 {1.5e-7, "1,5E-7"},
                 {123456789012345678.0L, "1,23456789012346E17"},
                 {0.00001, "0,00001"},
                 {1.0 / 3, "0,333333333333333"}};
  for (const auto& g : general) EXPECT_EQ(FloatToStr(g.value), g.expected);
}

class DateFormats : public ::testing::Test {
 protected:
  test::FixedClock clock{EncodeDateTime(2025, 1, 31, 14, 30, 5, 123)};
};

TEST_F(DateFormats, FormatDateTime) {
  const TDateTime v = EncodeDateTime(2024, 3, 5, 14, 30, 7, 89);
  const struct {
    const char* format;
    TDateTime value;
    const char* expected;
  } cases[] = {
      {"dd/mm/yyyy hh:nn:ss", v, "05/03/2024 14:30:07"},
      {"dd/mm/yyyy hh:nn:ss", 0, "30/12/1899 00:00:00"},
      {"yyyymmdd_hhnnss", v, "20240305_143007"},
      {"dd.mm.yyyy", v, "05.03.2024"},
      {"mm/dd/yyyy", v, "03/05/2024"},
      {"hh:mm:ss", v, "14:30:07"},
      {"yyyymmddhhmmsszzz", v, "20240305143007089"},
      {"hh:mm dd/mm", v, "14:30 05/03"},
      {"d/m/yy h:n:s", v, "5/3/24 14:30:7"},
      {"dddd, d 'de' mmmm", v, "terça-feira, 5 de março"},
      {"ddd mmm", v, "ter mar"},
      {"yyyy-mm-dd\"T\"hh:nn:ss", v, "2024-03-05T14:30:07"},
      {"c", v, "05/03/2024 14:30:07"},
      {"", EncodeDate(2024, 3, 5), "05/03/2024"},
      {"ddddd t", v, "05/03/2024 14:30"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, c.value), c.expected) << c.format;
}

TEST_F(DateFormats, ReadsDates) {
  expectReads<TDateTime>(
      {
          {"05/03/2024", true, EncodeDate(2024, 3, 5)},
          {" 5/3/2024 ", true, EncodeDate(2024, 3, 5)},
          {"05/03/24", true, EncodeDate(2024, 3, 5)},
          {"05/03/80", true, EncodeDate(1980, 3, 5)},
          {"05/03", true, EncodeDate(2025, 3, 5)},
          {"2024/03/05", true, EncodeDate(2024, 3, 5)},
          {"31/12/1899", true, 1},
          {"31/02/2024", false, 0},
          {"05-03-2024", false, 0},
          {"05/03/2024x", false, 0},
          {"", false, 0},
          {"abc", false, 0},
      },
      [](const char* t, TDateTime& o) { return TryStrToDate(t, o); });
}

TEST_F(DateFormats, ReadsTimesAndDateTimes) {
  expectReads<TDateTime>(
      {
          {"14:30", true, EncodeTime(14, 30, 0)},
          {"14:30:15", true, EncodeTime(14, 30, 15)},
          {"2:30 PM", true, EncodeTime(14, 30, 0)},
          {"12:00 am", true, 0},
          {"25:00", false, 0},
          {"14:60", false, 0},
          {"abc", false, 0},
          {"14:", false, 0},
      },
      [](const char* t, TDateTime& o) { return TryStrToTime(t, o); }, 1e-9);
  expectReads<TDateTime>(
      {
          {"05/03/2024 14:30:15", true, EncodeDateTime(2024, 3, 5, 14, 30, 15)},
          {"05/03/2024", true, EncodeDate(2024, 3, 5)},
          {"14:30", true, EncodeTime(14, 30, 0)},
          {"05/03/2024 99:00", false, 0},
          {"05/03/2024 14:30 x", false, 0},
      },
      [](const char* t, TDateTime& o) { return TryStrToDateTime(t, o); }, 1e-9);
}

TEST(NumberReaders, Floats) {
  expectReads<long double>(
      {
          {"1,5", true, 1.5L},
          {" 2,5 ", true, 2.5L},
          {"-1,5E3", true, -1500},
          {"+3", true, 3},
          {",5", true, 0.5L},
          {"1.5", false, 0},
          {"abc", false, 0},
          {"", false, 0},
          {",", false, 0},
          {"1e", false, 0},
          {"1,5,3", false, 0},
          {"inf", false, 0},
          {"1e99999", false, 0},
      },
      [](const char* t, long double& o) { return TryStrToFloat(t, o); });
}

TEST(NumberReaders, WholeNumbersOnlyInDecimal) {
  expectReads<std::int32_t>(
      {
          {"12", true, 12},
          {" 12 ", true, 12},
          {"+5", true, 5},
          {"-5", true, -5},
          {"12a", false, 0},
          {"2147483648", false, 0},
          {"-2147483648", true, INT32_MIN},
          {"0x10", false, 0},
          {"$10", false, 0},
          {"", false, 0},
          {"+", false, 0},
          {"+-1", false, 0},
      },
      [](const char* t, std::int32_t& o) { return TryStrToInt(t, o); });
  std::int64_t big = 0;
  EXPECT_TRUE(TryStrToInt64("9223372036854775807", big));
  EXPECT_EQ(big, INT64_MAX);
  EXPECT_FALSE(TryStrToInt64("9223372036854775808", big));
}

}  // namespace
}  // namespace orv
