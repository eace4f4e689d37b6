/*
 * Pins down a set of static helpers, reached through the alias F, that turn text into numbers,
 * dates and streams, values into SQL text, and format documents, amounts in words and log lines.
 * Most tests walk a table of inputs and expected results and print the input on failure. Unusable
 * input mostly gives a neutral result such as 0, empty text or null, but GetWhere throws on a bad
 * field name. Text meant for people uses a decimal comma and day-first dates, while SQL literals
 * use a decimal point and month-first dates.
 */
#include "cmm_funcoes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "format_settings.h"
#include "fixed_clock.h"
#include "test_database.h"

namespace orv {
namespace {

using F = TOrvLibCmmFuncoes;

// Text that is not wholly a number within the target's range becomes 0; it is neither cut at the
// bad character nor clipped. So "40000" survives as a 32-bit value but is 0 as a SmallInt, whose
// top is 32767, and 2147483648, one past the 32-bit limit, survives only as Int64.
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

TEST(CmmConversions, DecimalNumbersDropThousandsSeparators) {
  const struct {
    const char* text;
    double expected;
  } cases[] = {
      {"1.234,56", 1234.56}, {"1.234,5", 1234.5}, {"1.5", 15},  {"1,5", 1.5}, {"abc", 0}, {"", 0},
      {"-2,5", -2.5},        {"12a", 0},          {"1,2,3", 0},
  };
  // Points are dropped before the comma is read as the decimal mark: "1.234,56" gives 1234.56, but
  // "1.5" gives 15.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(F::ToDouble(c.text), c.expected) << c.text;
  EXPECT_EQ(F::ToExtended("1.234,5"), 1234.5L);
  // Where long double is wider than double, parsing through a double would give a different value
  // and fail this.
  EXPECT_EQ(F::ToExtended("0,1"), 0.1L);  // at extended precision
  // The double nearest 2.675 lies slightly below it, so rounding the exact binary value would give
  // 2.67. The expected 2.68 needs rounding on the decimal digits.
  EXPECT_DOUBLE_EQ(F::ToDouble(2.675, "0.00"), 2.68);
  EXPECT_DOUBLE_EQ(F::ToDouble(1234.5678, "#,##0.00"), 1234.57);
}

// What the text accessors of each column kind give and read back.
TEST(CmmConversions, EveryColumnKindRoundTrips) {
  // The mask has no thousands separator, so the text holds just the decimal comma and reads back
  // unchanged.
  EXPECT_EQ(FormatFloat("0.000000", 1234.5L), "1234,500000");  // Extended
  EXPECT_EQ(F::ToExtended("1234,500000"), 1234.5L);
  EXPECT_EQ(FormatFloat("0.00", 2.5f), "2,50");  // Single
  EXPECT_FLOAT_EQ(static_cast<float>(F::ToDouble("2,50")), 2.5f);
  // Day 0 of a TDateTime is 30/12/1899.
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", 0), "30/12/1899 00:00:00");  // DateTime
  const TDateTime moment = EncodeDateTime(2024, 3, 5, 14, 30, 15);
  // The tolerance is in days: 1e-9 is about 0.09 milliseconds, so losing even one second would
  // fail.
  EXPECT_NEAR(F::ToDateTime(F::ToDateTimeStr(moment)), moment, 1e-9);
  EXPECT_EQ(F::ToSmallInt(std::to_string(-32768)), -32768);       // SmallInt
  EXPECT_EQ(F::ToInteger(std::to_string(INT32_MIN)), INT32_MIN);  // Integer
  // WIN1252 has no check mark, so it is stored as a question mark and this round trip loses it.
  EXPECT_EQ(F::ToStreamString(F::ToStream("Ação ✓")), "Ação ?");  // Blob, in WIN1252
}

TEST(CmmConversions, DatesAndTimes) {
  test::FixedClock clock(EncodeDateTime(2025, 1, 31, 14, 30, 5));
  EXPECT_DOUBLE_EQ(F::ToDate("05/03/2024"), EncodeDate(2024, 3, 5));
  // An impossible day is not rolled over into March; it gives 0.
  EXPECT_DOUBLE_EQ(F::ToDate("31/02/2024"), 0);
  EXPECT_DOUBLE_EQ(F::ToDate("12a"), 0);
  EXPECT_NEAR(F::ToTime("14:30:15"), EncodeTime(14, 30, 15), 1e-9);
  // Midnight is also 0, so the result alone does not tell a refused time from 00:00.
  EXPECT_DOUBLE_EQ(F::ToTime("24:00"), 0);
  EXPECT_NEAR(F::ToDateTime("05/03/2024 14:30"), EncodeDateTime(2024, 3, 5, 14, 30, 0), 1e-9);
  EXPECT_DOUBLE_EQ(F::ToDateTime("x"), 0);
  EXPECT_DOUBLE_EQ(F::ToDateXml("2024-03-05"), EncodeDate(2024, 3, 5));

  EXPECT_EQ(F::ToDateStr(EncodeDate(2024, 3, 5)), "05/03/2024");
  // Zero and negative values count as no date and are written as empty text; for ToTimeStr that
  // includes midnight.
  EXPECT_EQ(F::ToDateStr(0), "");
  EXPECT_EQ(F::ToTimeStr(EncodeTime(9, 5, 7)), "09:05:07");
  EXPECT_EQ(F::ToTimeStr(0), "");
  EXPECT_EQ(F::ToDateTimeStr(EncodeDateTime(2024, 3, 5, 9, 5, 7)), "05/03/2024 09:05:07");
  EXPECT_EQ(F::ToDateTimeStr(-1), "");
}

TEST(CmmConversions, Booleans) {
  EXPECT_TRUE(F::ToBoolean("1"));
  // The text is compared untrimmed, and for numbers 2 is not true either. The S forms below go by
  // a capital S.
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

TEST(CmmConversions, StreamsKeepNoStreamApartFromAnEmptyOne) {
  // Blank text gives no stream at all, which differs from a stream of length zero, though both
  // read back as empty text.
  EXPECT_EQ(F::ToStream("   "), std::nullopt);
  EXPECT_EQ(F::ToStream(""), std::nullopt);
  EXPECT_EQ(F::ToStreamString(std::nullopt), "");
  EXPECT_EQ(F::ToStreamString(TStream(std::string())), "");
  const TStream s = F::ToStream("  São Paulo\n");
  ASSERT_TRUE(s.has_value());
  // Trimming decides only whether the text is blank; the stored bytes keep the outer spaces and
  // the line break. The ã is the single byte E3 here, not the two bytes of UTF-8.
  EXPECT_EQ(*s, "  S\xE3o Paulo\n");  // untrimmed, WIN1252
  EXPECT_EQ(F::ToStreamString(s), "  São Paulo\n");
  // a byte column's stream: every byte, decoded in WIN1252 (not Latin-1), a NUL not ending it
  using namespace std::string_literals;
  // Byte 80 is the euro sign in WIN1252 but a control code in Latin-1. Byte 81 has no character
  // there and comes back as U+0081, which is C2 81 in UTF-8. The s suffix keeps the literal's full
  // length; without it the text would end at the NUL.
  EXPECT_EQ(F::ToStreamString(TStream("R\x80 1\0\x93x\x94\x81"s)), "R€ 1\0“x”\xC2\x81"s);
}

TEST(CmmConversions, OnlyNumbers) {
  EXPECT_EQ(F::ToOnlyNumber("(44) 3025-1234"), "4430251234");
  EXPECT_EQ(F::ToOnlyNumber("abc"), "");
  EXPECT_EQ(F::ToOnlyNumberInt("R$ 1.234"), 1234);
  // The digits are joined to 123456789012, too large for 32 bits, so the result is 0 and not a
  // wrapped number.
  EXPECT_EQ(F::ToOnlyNumberInt("123.456.789-012"), 0);
  EXPECT_EQ(F::ToOnlyNumberInt64("123.456.789-012"), 123456789012LL);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

using F = TOrvLibCmmFuncoes;

TEST(CmmSqlLiterals, ValuesCannotChangeTheStatement) {
  EXPECT_EQ(F::ToSql(1234.5), "1234.5");
  EXPECT_EQ(F::ToSql(-0.25), "-0.25");
  EXPECT_EQ(F::ToSql(1e20), "1E20");
  EXPECT_EQ(F::ToSql(Extended(1234.5)), "1234.5");
  // SQL has no plain literal for NaN or infinity, so both become null.
  EXPECT_EQ(F::ToSql(std::nan("")), "null");
  EXPECT_EQ(F::ToSql(-std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(F::ToSql(std::numeric_limits<Extended>::infinity()), "null");
  EXPECT_EQ(F::ToSql(std::int16_t{-5}), "-5");
  EXPECT_EQ(F::ToSql(std::int32_t{42}), "42");
  EXPECT_EQ(F::ToSql(std::int64_t{9000000000}), "9000000000");
  EXPECT_EQ(F::ToSql(true), "1");
  EXPECT_EQ(F::ToSql(false), "0");
  EXPECT_EQ(F::ToSql("O'Brien"), "'O''Brien'");
  // The outer spaces go and the inner quote is doubled, so the rest of the text stays inside the
  // literal.
  EXPECT_EQ(F::ToSql(std::string("  x'; delete from USUARIOS; --  ")), "'x''; delete from USUARIOS; --'");
  // Two quotes are doubled to four, and the enclosing pair makes six.
  EXPECT_EQ(F::ToSql("''"), "''''''");
  EXPECT_EQ(F::ToSql("   "), "null");
  EXPECT_EQ(F::ToSql(std::string_view()), "null");
}

TEST(CmmSqlLiterals, Dates) {
  const TDateTime v = EncodeDateTime(2024, 3, 5, 14, 30, 0);
  EXPECT_EQ(F::ToSqlDate(v), "'03/05/2024'");
  EXPECT_EQ(F::ToSqlTime(EncodeTime(14, 30, 0)), "'14:30:00'");
  EXPECT_EQ(F::ToSqlDateTime(v), "'03/05/2024 14:30:00'");
  // The kind decides the time part: tpDate drops it, while the Begin and End kinds replace 14:30
  // with the first and last second of the day.
  EXPECT_EQ(F::ToSqlDateTime(v, tpDate), "'03/05/2024'");
  EXPECT_EQ(F::ToSqlDateTime(v, dtDateTimeBegin), "'03/05/2024 00:00:00'");
  EXPECT_EQ(F::ToSqlDateTime(v, dtDateTimeEnd), "'03/05/2024 23:59:59'");
  for (TDateTime none : {0.0, -1.5}) {
    EXPECT_EQ(F::ToSqlDate(none), "null");
    EXPECT_EQ(F::ToSqlTime(none), "null");
    EXPECT_EQ(F::ToSqlDateTime(none, dtDateTimeEnd), "null");
  }
}

// An interval is split at the caret and each side is converted by the field type, so the empty
// side in "1^" becomes 0. Numeric types go through the number conversions, which turn "1 or 1=1"
// into 0, while ftBoolean and ftUnknown values are quoted as text. The two kinds at the end of the
// table give an empty condition.
TEST(CmmSqlLiterals, WhereConditions) {
  const struct {
    TOrvSqlWhere kind;
    const char* field;
    const char* value;
    TFieldType type;
    const char* expected;
  } cases[] = {
      {swIntervalo, "DATA", "01/03/2024^31/03/2024", ftDate, "DATA  between '03/01/2024' and '03/31/2024'"},
      {swIntervaloNot, "VALOR", "1,5^2.000,75", ftFloat, "VALOR not between 1.5 and 2000.75"},
      {swIntervalo, "CODIGO", "1^", ftInteger, "CODIGO  between 1 and 0"},
      {swIgual, "NOME", "O'Brien", ftString, "NOME  = 'O''Brien'"},
      {swIgual, "CODIGO", "1 or 1=1", ftInteger, "CODIGO  = 0"},
      {swIgual, "QTD", "40000", ftSmallint, "QTD  = 0"},
      {swIgual, "TOTAL", "1.234,5", ftExtended, "TOTAL  = 1234.5"},
      {swIgual, "HORA", "14:30", ftTime, "HORA  = '14:30:00'"},
      {swIgual, "DT_ALT", "05/03/2024 14:30:15", ftDateTime, "DT_ALT  = '03/05/2024 14:30:15'"},
      {swIgual, "RDB$DB_KEY", "x", ftUnknown, "RDB$DB_KEY  = 'x'"},
      {swIgual, "ATIVO", "1) or (1=1", ftBoolean, "ATIVO  = '1) or (1=1'"},
      {swMaior, "CODIGO", "1", ftInteger, ""},
      {swContemTodos, "NOME", "x", ftString, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(F::GetWhere(c.kind, c.field, c.value, c.type), c.expected) << c.field;

  // The field name goes into the condition unquoted, so its form is checked instead: letters,
  // underscore and dollar pass above, while a dot, a space, a quote, a leading digit or an empty
  // name throws.
  for (const char* bad : {"NOME; drop table X", "C.NOME", "1ABC", "", "NOME ", "\"NOME\""})
    EXPECT_THROW(F::GetWhere(swIgual, bad, "1", ftInteger), std::invalid_argument) << bad;
}

TEST(CmmDocuments, Formatting) {
  EXPECT_EQ(F::ToCpf("52998224725"), "529.982.247-25");
  EXPECT_EQ(F::ToCpf("529.982.247-25"), "529.982.247-25");
  // Short numbers are filled with zeros on the left to 11 digits, or to 14 for a CNPJ.
  EXPECT_EQ(F::ToCpf("1234567"), "000.012.345-67");
  EXPECT_EQ(F::ToCpf(""), "");
  EXPECT_EQ(F::ToCpf("99999999999999999999"), "");
  EXPECT_EQ(F::ToCnpj("11222333000181"), "11.222.333/0001-81");
  EXPECT_EQ(F::ToCnpj("1"), "00.000.000/0000-01");
  EXPECT_EQ(F::ToCpfCnpj("52998224725"), "529.982.247-25");
  EXPECT_EQ(F::ToCpfCnpj("11.222.333/0001-81"), "11.222.333/0001-81");
  EXPECT_EQ(F::ToCpfCnpj("1234567"), "000.012.345-67");
  // Empty text gives a placeholder pattern here, while ToCpf gives empty text and ToCep gives
  // zeros.
  EXPECT_EQ(F::ToCpfCnpj(""), "XX.XXX.XXX/XXXX-XX");
  EXPECT_EQ(F::ToCep(87020000), "87.020-000");
  EXPECT_EQ(F::ToCep(1), "00.000-001");
  EXPECT_EQ(F::ToCep("87020-000"), "87.020-000");
  EXPECT_EQ(F::ToCep(""), "00.000-000");
  EXPECT_EQ(F::GetPessoaFisJur("11.222.333/0001-81"), "J");
  EXPECT_EQ(F::GetPessoaFisJur("529.982.247-25"), "F");
}

TEST(CmmDocuments, CheckDigits) {
  const struct {
    const char* text;
    bool cpf, cnpj, either;
  } cases[] = {
      {"529.982.247-25", true, false, true},
      {"52998224725", true, false, true},
      {"52998224726", false, false, false},
      {"52998224715", false, false, false},
      {"00000000000", true, false, true},
      {"5299822472", false, false, false},
      {"11.222.333/0001-81", false, true, true},
      {"11222333000181", false, true, true},
      {"11222333000182", false, false, false},
      {"11222333000171", false, false, false},
      {"1122233300018", false, false, false},
      {"", false, false, false},
      {"abc", false, false, false},
  };
  // For 529982247 the weights 10 down to 2 sum to 295, which leaves 9 modulo 11, so the first
  // check digit is 11 - 9 = 2. With that digit added and weights 11 down to 2 the sum is 347,
  // remainder 6, so the second is 5. The altered rows change one check digit at a time.
  for (const auto& c : cases) {
    EXPECT_EQ(F::IsCpfValid(c.text), c.cpf) << c.text;
    EXPECT_EQ(F::IsCnpjValid(c.text), c.cnpj) << c.text;
    EXPECT_EQ(F::IsCpfCnpjValid(c.text), c.either) << c.text;
  }
  // a short number is checked as the CPF of its digits padded with zeros
  EXPECT_FALSE(F::IsCpfValid("1234567890"));
  // The weighted sums are 156 and 210, with remainders 2 and 1. The first gives 11 - 2 = 9; a
  // remainder below 2 gives 0, hence the ending 90.
  EXPECT_TRUE(F::IsCpfCnpjValid("1234567890"));  // 012.345.678-90
}

TEST(CmmDocuments, ChequeCmc7) {
  TOrvCMCCheques r = F::GetCMCCheque("<12345678<9012345678>901234567890:");
  EXPECT_EQ(r, (TOrvCMCCheques{"901", "123", "4567", "0123456789", "234567", "8", "9", "8", "0"}));
  // Pieces are cut by position in the untrimmed text: the leading space stands where the opening
  // mark would be, so characters 2 to 4 are "123". What lies past the end stays empty.
  r = F::GetCMCCheque(" 12345 ");
  EXPECT_EQ(r, (TOrvCMCCheques{"", "123", "45", "", "", "", "", "", ""}));
  EXPECT_EQ(F::GetCMCCheque("   "), TOrvCMCCheques{});
  F::Default(r);
  EXPECT_EQ(r, TOrvCMCCheques{});
}

TEST(CmmWords, AmountInWords) {
  const std::string outOfRange =
      "O valor está fora do intervalo permitido. O número deve ser maior ou igual a zero e menor que 999.999,99."
      " Se não for corrigido o número não será escrito por extenso.";
  const struct {
    Extended amount;
    std::string expected;
  } cases[] = {
      {1234.56, "(UM MIL E DUZENTOS E TRINTA E QUATRO E CINQUENTA E SEIS)"},
      {100, "CEM"},
      {115, "CENTO E QUINZE"},
      {0.05, "(CINCO)"},
      {0.01, "(UM)"},
      {10, "DEZ"},
      {21, "VINTE E UM"},
      {3.1, "(TRÊS E DEZ)"},
      {1005.5, "(UM MIL E CINCO E CINQUENTA)"},
      {1000, "UM MIL"},
      {1000.5, "(UM MIL E CINQUENTA)"},
      {25000.50, "(VINTE E CINCO MIL E CINQUENTA)"},
      {100000, "CEM MIL"},
      {999999.99, "(NOVECENTOS E NOVENTA E NOVE MIL E NOVECENTOS E NOVENTA E NOVE E NOVENTA E NOVE)"},
      {0, ""},
      {0.001, ""},
      {1000000, outOfRange},
      {999999.995, outOfRange},
      {-1, outOfRange},
  };
  // Whole part and cents are joined by E without naming a currency, and an amount with cents gets
  // brackets: 3.1 is three and ten cents. An amount of 0.001 has no full cent and gives empty text
  // like 0, while 999999.995 is already above the limit.
  for (const auto& c : cases) EXPECT_EQ(F::ValorExtenso(c.amount), c.expected) << static_cast<double>(c.amount);
}

TEST(CmmWords, TextHelpers) {
  EXPECT_EQ(F::GetDataExtenso(EncodeDate(2024, 3, 5)), "5 de Março de 2024");
  EXPECT_EQ(F::RemoverAcentos("  Ação Çedilha Ünico èÀ ñ ä  "), "Acao Cedilha Unico eA ñ ä");
  EXPECT_EQ(F::LPad("7", 3, '0'), "007");
  EXPECT_EQ(F::LPad("1234", 3, '0'), "1234");
  // The width counts characters, not bytes: "ção" has 3 characters but 5 bytes in UTF-8, so
  // counting bytes would add no padding.
  EXPECT_EQ(F::LPad("ção", 5, '*'), "**ção");
  EXPECT_EQ(F::RPad("ção", 5, ' '), "ção  ");
  EXPECT_EQ(F::RPad("abc", 2, ' '), "abc");
  EXPECT_EQ(F::GetIndexTipoAuditoria(taOutros), 0);
  EXPECT_EQ(F::GetIndexTipoAuditoria(taEmAndamento), 13);
  EXPECT_EQ(F::GetIndexTipoAuditoriaStr(taLogin), "11");
  EXPECT_EQ(F::IsStrValid("", "x"), "x");
  EXPECT_EQ(F::IsStrValid("a", "x"), "a");
  // Trimming comes before the cut to 255; the other way round, the two leading spaces would use up
  // places and leave 253 letters.
  EXPECT_EQ(F::ToShortString("  " + std::string(300, 'a') + "  "), std::string(255, 'a'));
  EXPECT_EQ(F::ClearXml("<a>Tom & Jerry's \"show\"\r\n#13ok;"), "aTom E Jerry s  show  ok");
  EXPECT_EQ(F::ClearXml(" 50% º! "), "50");
  // The host part is removed when it is localhost, the server's name or its address, ignoring
  // case; another host, as in the last of these cases, is kept.
  EXPECT_EQ(F::GetPathDBFmt("192.168.0.5", "SERVIDOR", "LocalHost:/Dados/ERP.FDB"), "/Dados/ERP.FDB");
  EXPECT_EQ(F::GetPathDBFmt("192.168.0.5", "SERVIDOR", "servidor:/d/x.fdb"), "/d/x.fdb");
  EXPECT_EQ(F::GetPathDBFmt("192.168.0.5", "SERVIDOR", "192.168.0.5:/d/x.fdb"), "/d/x.fdb");
  EXPECT_EQ(F::GetPathDBFmt("192.168.0.5", "SERVIDOR", "outro:/d/x.fdb"), "outro:/d/x.fdb");
  // This is the packed DOS date: 2024 is stored as 44 years after 1980, and seconds are halved, so
  // 10 becomes 5 and odd seconds cannot be kept.
  EXPECT_EQ(F::ToDate(EncodeDateTime(2024, 3, 5, 14, 30, 10)),
            ((44 << 9 | 3 << 5 | 5) << 16) | (14 << 11 | 30 << 5 | 5));
  // Years before 1980 do not fit the packed form and give 0.
  EXPECT_EQ(F::ToDate(EncodeDate(1979, 12, 31)), 0);
}

TEST(CmmWords, EmailList) {
  const struct {
    const char* text;
    std::vector<std::string> expected;
  } cases[] = {
      {"a@x.com; b@y.com", {"a@x.com", "b@y.com"}},
      {"a@x.com;xa@x.com;", {"a@x.com", "xa@x.com"}},
      {"", {""}},
      {" a@x.com ", {"a@x.com"}},
      {"a;;b", {"a", "", "b"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> list{"first"};
    // Addresses are appended, so the entry already in the list must survive. Parts are trimmed and
    // an empty one in the middle is kept, but a closing semicolon adds nothing; empty text still
    // adds one empty entry.
    F::SetListEmail(c.text, list);
    std::vector<std::string> expected{"first"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(list, expected) << c.text;
  }
}

TEST(CmmLog, AppendsDatedLines) {
  // The clock is held still because its time goes into both the file name and the start of each
  // line.
  test::FixedClock clock(EncodeDateTime(2025, 1, 31, 14, 30, 5));
  test::TempDir dir;
  const std::string folder = dir.path() + "/";
  // With false nothing is written, so the file must hold just the two lines below, in call order.
  F::DoSaveLog("ignored", false, folder);
  F::DoSaveLog("primeira", true, folder);
  F::DoSaveLog("segunda", true, folder);
  std::ifstream in(folder + "LogOrvAdm_20250131.log");
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), "31/01/2025 14:30:05: primeira\n31/01/2025 14:30:05: segunda\n");
}

}  // namespace
}  // namespace orv
