/*
 * Checks the conversions of TOrvLibCmmFuncoes between text and numbers, dates, booleans and
 * streams. Every call is static, so a test feeds literals straight in and compares the result.
 * Text that does not parse gives zero, false or empty text rather than an error. Decimal text uses
 * the comma for decimals and the dot for thousands, and dates read as day/month/year except in the
 * XML form.
 */
#include "foundation/cmm_funcoes.h"

#include <gtest/gtest.h>

#include "foundation/format_settings.h"
#include "tests/support/fixed_clock.h"

namespace orv {
namespace {

using F = TOrvLibCmmFuncoes;

// A value outside the range of the target width becomes 0 instead of wrapping: "40000" is 40000 as
// Integer but 0 as SmallInt, and 2147483648, one past INT32_MAX, survives only as Int64. The "$"
// hex form is refused here, although ParseIniInteger accepts it.
TEST(CmmConversions, WholeNumbers) {
  const struct {
    const char* text;
    std::int32_t asInteger;
    std::int64_t asInt64;
    std::int16_t asSmallInt;
  } cases[] = {
      {"12", 12, 12, 12},
      {"12a", 0, 0, 0},
      {"", 0, 0, 0},
      {"40000", 40000, 40000, 0},
      {"-32768", -32768, -32768, -32768},
      {"32767", 32767, 32767, 32767},
      {"-32769", -32769, -32769, 0},
      {"2147483648", 0, 2147483648LL, 0},
      {"1.5", 0, 0, 0},
      {"$1F", 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(F::ToInteger(c.text), c.asInteger) << c.text;
    EXPECT_EQ(F::ToInt64(c.text), c.asInt64) << c.text;
    EXPECT_EQ(F::ToSmallInt(c.text), c.asSmallInt) << c.text;
  }
  EXPECT_EQ(F::ToSmallInt(true), 1);
  EXPECT_EQ(F::ToSmallInt(false), 0);
  EXPECT_EQ(F::ToSmallInt(std::string("7")), 7);
}

// Dots are dropped even where they look like a decimal point, so "1.5" gives 15. The comma marks
// the decimals, and a second one makes the whole text unparsable, hence 0 for "1,2,3".
TEST(CmmConversions, DecimalNumbersDropThousandsSeparators) {
  const struct {
    const char* text;
    double expected;
  } cases[] = {
      {"1.234,56", 1234.56}, {"1.234,5", 1234.5}, {"1.5", 15}, {"1,5", 1.5}, {"abc", 0},
      {"", 0},               {"-2,5", -2.5},      {"12a", 0},  {"1,2,3", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(F::ToDouble(c.text), c.expected) << c.text;
  EXPECT_EQ(F::ToExtended("1.234,5"), 1234.5L);
  EXPECT_EQ(F::ToExtended("0,1"), 0.1L);  // at extended precision
  // The double nearest to 2.675 lies slightly below it, so rounding the binary value would give
  // 2.67. The expected 2.68 needs rounding on the decimal digits.
  EXPECT_DOUBLE_EQ(F::ToDouble(2.675, "0.00"), 2.68);
  EXPECT_DOUBLE_EQ(F::ToDouble(1234.5678, "#,##0.00"), 1234.57);
}

// What the text accessors of each column kind give and read back.
TEST(CmmConversions, EveryColumnKindRoundTrips) {
  EXPECT_EQ(FormatFloat("0.000000", 1234.5L), "1234,500000");  // Extended
  EXPECT_EQ(F::ToExtended("1234,500000"), 1234.5L);
  EXPECT_EQ(FormatFloat("0.00", 2.5f), "2,50");  // Single
  EXPECT_FLOAT_EQ(static_cast<float>(F::ToDouble("2,50")), 2.5f);
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", 0), "30/12/1899 00:00:00");  // DateTime
  const TDateTime moment = EncodeDateTime(2024, 3, 5, 14, 30, 15);
  // A day fraction is rarely exact in binary, so the comparison allows 1e-9 of a day, which is
  // under a tenth of a millisecond.
  EXPECT_NEAR(F::ToDateTime(F::ToDateTimeStr(moment)), moment, 1e-9);
  EXPECT_EQ(F::ToSmallInt(std::to_string(-32768)), -32768);  // SmallInt
  EXPECT_EQ(F::ToInteger(std::to_string(INT32_MIN)), INT32_MIN);  // Integer
  EXPECT_EQ(F::ToStreamString(F::ToStream("Ação ✓")), "Ação ?");  // Blob, in WIN1252
}

TEST(CmmConversions, DatesAndTimes) {
  test::FixedClock clock(EncodeDateTime(2025, 1, 31, 14, 30, 5));
  EXPECT_DOUBLE_EQ(F::ToDate("05/03/2024"), EncodeDate(2024, 3, 5));
  // A date that does not exist gives 0 like any garbage; it does not roll over to 02/03/2024. The
  // same holds for 24:00 below.
  EXPECT_DOUBLE_EQ(F::ToDate("31/02/2024"), 0);
  EXPECT_DOUBLE_EQ(F::ToDate("12a"), 0);
  EXPECT_NEAR(F::ToTime("14:30:15"), EncodeTime(14, 30, 15), 1e-9);
  EXPECT_DOUBLE_EQ(F::ToTime("24:00"), 0);
  EXPECT_NEAR(F::ToDateTime("05/03/2024 14:30"), EncodeDateTime(2024, 3, 5, 14, 30, 0), 1e-9);
  EXPECT_DOUBLE_EQ(F::ToDateTime("x"), 0);
  EXPECT_DOUBLE_EQ(F::ToDateXml("2024-03-05"), EncodeDate(2024, 3, 5));

  EXPECT_EQ(F::ToDateStr(EncodeDate(2024, 3, 5)), "05/03/2024");
  EXPECT_EQ(F::ToDateStr(0), "");
  EXPECT_EQ(F::ToTimeStr(EncodeTime(9, 5, 7)), "09:05:07");
  // Zero stands for no value, so midnight on its own also prints as empty text.
  EXPECT_EQ(F::ToTimeStr(0), "");
  EXPECT_EQ(F::ToDateTimeStr(EncodeDateTime(2024, 3, 5, 9, 5, 7)), "05/03/2024 09:05:07");
  EXPECT_EQ(F::ToDateTimeStr(-1), "");
}

// True means exactly 1, not merely nonzero, and the text is neither trimmed nor case-folded. "S"
// counts only for the functions made for S/N values.
TEST(CmmConversions, Booleans) {
  EXPECT_TRUE(F::ToBoolean("1"));
  EXPECT_FALSE(F::ToBoolean(" 1"));
  EXPECT_FALSE(F::ToBoolean("S"));
  EXPECT_TRUE(F::ToBoolean(std::int16_t{1}));
  EXPECT_FALSE(F::ToBoolean(std::int16_t{2}));
  EXPECT_TRUE(F::ToBooleanS("S"));
  EXPECT_FALSE(F::ToBooleanS("s"));
  EXPECT_EQ(F::ToBoolSToSml("S"), 1);
  EXPECT_EQ(F::ToBoolSToSml("N"), 0);
  EXPECT_EQ(F::ToBooleanStr(true), "1");
  EXPECT_EQ(F::ToBooleanStr(false), "0");
}

// A TStream is an optional: nullopt is no stream, an empty string is a stream without bytes. Both
// read back as "", so only the optional itself tells them apart.
TEST(CmmConversions, StreamsKeepNoStreamApartFromAnEmptyOne) {
  EXPECT_EQ(F::ToStream("   "), std::nullopt);
  EXPECT_EQ(F::ToStream(""), std::nullopt);
  EXPECT_EQ(F::ToStreamString(std::nullopt), "");
  EXPECT_EQ(F::ToStreamString(TStream(std::string())), "");
  const TStream s = F::ToStream("  São Paulo\n");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(*s, "  S\xE3o Paulo\n");  // untrimmed, WIN1252
  EXPECT_EQ(F::ToStreamString(s), "  São Paulo\n");
  // read whole every time, however often
  EXPECT_EQ(F::ToStreamString(s), F::ToStreamString(s));
}

TEST(CmmConversions, OnlyNumbers) {
  EXPECT_EQ(F::ToOnlyNumber("(44) 3025-1234"), "4430251234");
  EXPECT_EQ(F::ToOnlyNumber("abc"), "");
  EXPECT_EQ(F::ToOnlyNumberInt("R$ 1.234"), 1234);
  // The digits make 123456789012, too large for 32 bits, so the Int form gives 0 while the Int64
  // form keeps them all.
  EXPECT_EQ(F::ToOnlyNumberInt("123.456.789-012"), 0);
  EXPECT_EQ(F::ToOnlyNumberInt64("123.456.789-012"), 123456789012LL);
}

}  // namespace
}  // namespace orv
