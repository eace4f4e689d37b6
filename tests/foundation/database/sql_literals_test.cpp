#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "dml_base.h"
#include "orv_database.h"
#include "orv_params.h"
#include "sql_text.h"

namespace orv {
namespace {

using DB = TOrvDatabase;

struct LiteralCase {
  const char* what;
  std::string got;
  const char* expected;
};

TEST(SqlLiterals, WriteValuesAsTheStatementsExpectThem) {
  const TDateTime jan31 = EncodeDateTime(2025, 1, 31, 10, 30, 5);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const LiteralCase cases[] = {
      {"two blanks", DB::SqlString("  "), "null"},
      {"empty", DB::SqlString(""), "null"},
      {"quote kept, blanks kept", DB::SqlString(" a'b "), "' a''b '"},
      {"quote-only injection", DB::SqlString("x' or '1'='1"), "'x'' or ''1''=''1'"},
      {"accents stay UTF-8", DB::SqlString("ação"), "'ação'"},
      {"integer", DB::SqlInteger(-42), "-42"},
      {"smallint", DB::SqlSmallInt(32767), "32767"},
      {"int64", DB::SqlInt64(9007199254740993LL), "9007199254740993"},
      {"float 0 decimals means 2", DB::SqlFloat(0, 1234.5), "1234.50"},
      {"float rounds", DB::SqlFloat(2, 2.345678), "2.35"},
      {"float negative", DB::SqlFloat(3, -0.5), "-0.500"},
      {"float no negative zero", DB::SqlFloat(2, -0.001), "0.00"},
      {"float not a number", DB::SqlFloat(2, nan), "null"},
      {"float infinite", DB::SqlFloat(2, std::numeric_limits<double>::infinity()), "null"},
      {"float6 no grouping", DB::SqlFloat6(1234567.5), "1234567.500000"},
      {"true", DB::SqlBoolean(true), "true"},
      {"false", DB::SqlBoolean(false), "false"},
      {"date", DB::SqlDate(jan31), "'31.01.2025'"},
      {"date zero", DB::SqlDate(0), "null"},
      {"date negative", DB::SqlDate(-3.5), "null"},
      {"date not a number", DB::SqlDate(nan), "null"},
      {"date-time", DB::SqlDateTime(jan31), "'31.01.2025 10:30:05'"},
      {"date-time zero", DB::SqlDateTime(0), "null"},
      {"end of day", DB::SqlDateEndOfDay(jan31), "'31.01.2025 23:59:59'"},
      // a stamp to the database's 1/10000 s, as a timestamp column keeps it
      {"timestamp", DB::SqlTimestamp(jan31 + 1234 / 864000000.0), "'31.01.2025 10:30:05.1234'"},
      {"timestamp whole second", DB::SqlTimestamp(jan31), "'31.01.2025 10:30:05.0000'"},
      {"timestamp rounds into the next day",
       DB::SqlTimestamp(EncodeDate(2025, 1, 31) + (864000000.0 - 0.4) / 864000000.0), "'01.02.2025 00:00:00.0000'"},
      {"timestamp zero", DB::SqlTimestamp(0), "null"},
      {"end of day zero", DB::SqlDateEndOfDay(0), "null"},
      {"integer list", DB::SqlIntegerList(" 4, 5 ,-3"), "4,5,-3"},
      {"integer list drops the rest", DB::SqlIntegerList("1,x,2) or (1=1, 3.5,4a,,99999999999, 7"), "1,7"},
      {"integer list empty", DB::SqlIntegerList(""), ""},
      {"integer list of nothing", DB::SqlIntegerList(" , abc"), ""},
      {"integer list leading zeros", DB::SqlIntegerList(" 3 , 05 ,7 "), "3,5,7"},
      {"integer list of statements", DB::SqlIntegerList("1,2) union select PASSWRD from CFGEMAILS --"), "1"},
      {"integer list of other forms", DB::SqlIntegerList("0x10,1e3,2.5,'1',+4,7"), "7"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  EXPECT_THROW(DB::SqlDate(3e6), std::invalid_argument);
  EXPECT_THROW(DB::SqlDateTime(std::numeric_limits<double>::infinity()), std::invalid_argument);
}

TEST(SqlLiterals, NamesPastedIntoStatementsMustBePlainIdentifiers) {
  for (const char* good : {"USR_ID", "MSG_CODE", "GEN$1", "a"}) EXPECT_TRUE(IsPlainIdentifier(good)) << good;
  for (const char* bad : {"", "1ABC", "USR_ID;", "A B", "X--", "\"Q\"", "_A", "USR_ID) values(1"})
    EXPECT_FALSE(IsPlainIdentifier(bad)) << bad;
  EXPECT_NO_THROW(CheckSqlNameList("CODIGO, FILIAL"));
  EXPECT_THROW(CheckSqlNameList("CODIGO,"), std::invalid_argument);
  EXPECT_THROW(CheckSqlNameList("CODIGO) returning X into :Y"), std::invalid_argument);
  TOrvParams params;
  EXPECT_THROW(params.Add("x;drop"), std::invalid_argument);
}

TEST(SqlLiterals, MessageCodeIsTheUpperCaseSha256OfTheUtf8Text) {
  EXPECT_EQ(MessageCodeOf("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
  // "ã" as UTF-8 (C3 A3), not as a one-byte code page
  EXPECT_EQ(MessageCodeOf("\xC3\xA3"), "59C63E6CAC333A7B990AD1C2A342978CDB72E3E5E702E6620501A29E593E0D84");
}

TEST(SqlLiterals, ErrorItemsAreTheLinesOfTheDatabaseTextWithTheirCodes) {
  const fb::FbError e("Dynamic SQL Error\n-SQL error code = -204\n-Table unknown\n-O'NEIL",
                      {335544569, 335544436, 335544580, 335544382}, -204, fb::ErrorKind::NotFound);
  const auto items = ErrorItemsOf(e);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].Message, "Dynamic SQL Error");
  EXPECT_EQ(items[2].Message, "Table unknown");
  EXPECT_EQ(items[3].Message, "O'NEIL");
  EXPECT_EQ(items[2].ErrorCode, 335544580);
  EXPECT_EQ(items[3].Level, 3);
  // a text the client made itself has no codes
  const fb::FbError own("column \"X\" not found", {}, 0, fb::ErrorKind::NotFound);
  ASSERT_EQ(ErrorItemsOf(own).size(), 1u);
  EXPECT_EQ(ErrorItemsOf(own)[0].ErrorCode, 0);
}

TEST(SqlLiterals, NamedParametersBecomePositionalOutsideQuotesAndComments) {
  TOrvParams params;
  params.Add("IMG");
  params.Add("ID");
  const auto sql = PrepareSqlText(
      "update T set A = ':ID', \"C:ID\" = :img -- :ID\n/* :ID */ where ID = :Id and V = :LOCALVAR\n"
      "returning ID, X { into :Identity, :Other }",
      params);
  EXPECT_EQ(sql.text,
            "update T set A = ':ID', \"C:ID\" = ? -- :ID\n/* :ID */ where ID = ? and V = :LOCALVAR\n"
            "returning ID, X ");
  EXPECT_EQ(sql.inputs, (std::vector<std::string>{"IMG", "ID"}));
  EXPECT_EQ(sql.outputs, (std::vector<std::string>{"Identity", "Other"}));
}

TEST(SqlLiterals, ALiteralTooLongForTheDatabaseBecomesABoundParameter) {
  TOrvParams params;
  params.Add("A");
  params.Add("B");
  const std::string value = "d'" + std::string(kMaxSqlLiteralBytes, 'x');
  const std::string literal = TOrvDatabase::SqlString(value);
  const std::string prefixed = "_WIN1252" + TOrvDatabase::SqlString(std::string(kMaxSqlLiteralBytes, 'y'));
  const auto sql = PrepareSqlText("insert into T values (:A, 'kept', " + literal + ", " + prefixed + ", :B)", params);
  EXPECT_EQ(sql.text, "insert into T values (?, 'kept', ?, " + prefixed + ", ?)");
  EXPECT_EQ(sql.inputs, (std::vector<std::string>{"A", "", "B"}));
  EXPECT_EQ(sql.literals, std::vector<std::string>{value});

  // one that fits stays as written
  const std::string fits = "select '" + std::string(kMaxSqlLiteralBytes - 2, 'z') + "' from RDB$DATABASE";
  EXPECT_EQ(PrepareSqlText(fits, params).text, fits);
  EXPECT_TRUE(PrepareSqlText(fits, params).literals.empty());
}

TEST(SqlLiterals, AStatementTooLongForTheDatabaseLosesItsLargestLiteralsUntilItFits) {
  // each literal fits, all of them together do not: the largest one goes
  const std::size_t each = kMaxSqlLiteralBytes - 10;
  const std::size_t count = kMaxSqlStatementBytes / each + 1;
  std::string sql = "insert into T values ('" + std::string(each + 5, 'L') + "'";
  for (std::size_t i = 1; i < count; ++i) sql += ",'" + std::string(each, 'x') + "'";
  sql += ")";
  ASSERT_GT(sql.size(), kMaxSqlStatementBytes);
  ASSERT_LT(sql.size() - each, kMaxSqlStatementBytes);
  const auto prepared = PrepareSqlText(sql, TOrvParams());
  EXPECT_LE(prepared.text.size(), kMaxSqlStatementBytes);
  EXPECT_EQ(prepared.text.rfind("insert into T values (?,'x", 0), 0u);
  EXPECT_EQ(prepared.literals, std::vector<std::string>{std::string(each + 5, 'L')});
  EXPECT_EQ(prepared.inputs, std::vector<std::string>{""});
}

TEST(SqlLiterals, StreamsAndBlobParameters) {
  std::stringstream stream(std::string(10, 'x'));
  DB::BytesToStream("abc", stream);
  EXPECT_EQ(stream.str(), "abcxxxxxxx");

  TOrvParams params;
  DB::AddBlobParam(nullptr, "IMG", &stream);  // no list: nothing
  DB::AddBlobParam(&params, "IMG", &stream);
  DB::AddBlobParam(&params, "NONE", nullptr);
  ASSERT_EQ(params.Count(), 2u);
  EXPECT_EQ(params.ParamByName("img").AsString(), "abcxxxxxxx");
  EXPECT_EQ(params.ParamByName("IMG").DataKind(), TOrvParam::Kind::Blob);
  EXPECT_TRUE(params.ParamByName("NONE").IsNull());
}

struct ValuesProbe : TOrvDMLValuesBase {
  using TOrvDMLValuesBase::TruncateText;
};

TEST(SqlLiterals, TruncateTextCutsCharactersThenTrims) {
  const std::string seventy(70, 'N');
  EXPECT_EQ(ValuesProbe::TruncateText(seventy, 60), std::string(60, 'N'));
  EXPECT_EQ(ValuesProbe::TruncateText(" abcdef", 4), "abc");
  EXPECT_EQ(ValuesProbe::TruncateText("çãoé", 3), "ção");  // characters, not bytes
  EXPECT_EQ(ValuesProbe::TruncateText("ab", 60), "ab");
}

}  // namespace
}  // namespace orv
