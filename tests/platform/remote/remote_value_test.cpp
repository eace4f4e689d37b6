// Kinds on the wire: what each kind accepts from JSON and from a path
// segment, what it refuses, and the forms results are written in.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "remote_json.h"
#include "remote_value.h"
#include "safe_text.h"

namespace orv::remote {
namespace {

// Checks the value layer at its edges: text and JSON go in through FromText, FromJson and ReadJson
// and come back out through ToJson. Json chains ToJson with the serializer, so expected strings
// are raw JSON, quotes and escapes included. The tables of cases use a null expected string to
// mean that BadValue must be thrown. The middle tests drive ReadJson alone, on one text and on the
// same text in pieces; the later ones call the date, Base64 and escaping helpers directly and then
// write results. The tests share no state, so they can run in any order.
std::string Json(Kind kind, const Value& v) { return boost::json::serialize(ToJson(kind, v)); }

TEST(RemoteValueTest, TextArgumentsOfEveryKind) {
  // The number rows sit on the limits: -32768 is the lowest SmallInt, 32768 is one past the
  // highest. One sign is accepted, two are not, and the whole text must be consumed, so "12abc"
  // and "1.0" are refused as Integer. The literal "a\x01" "b\x1f" is split because a hex escape
  // takes in every hex digit after it, and b is one.
  const struct {
    Kind kind;
    const char* text;
    const char* json;  // the value written back; nullptr: refused
  } cases[] = {
      {Kind::Boolean, "true", "true"},
      {Kind::Boolean, "FALSE", "false"},
      {Kind::Boolean, "1", nullptr},
      {Kind::SmallInt, "-32768", "-32768"},
      {Kind::SmallInt, "32768", nullptr},
      {Kind::Integer, "+42", "42"},
      {Kind::Integer, "+-7", nullptr},
      {Kind::Integer, "-+7", nullptr},
      {Kind::Integer, "+", nullptr},
      {Kind::Integer, "-7", "-7"},
      {Kind::Integer, "2147483648", nullptr},
      {Kind::Integer, "12abc", nullptr},
      {Kind::Integer, "", nullptr},
      {Kind::Integer, "1.0", nullptr},
      {Kind::Int64, "-9223372036854775808", "-9223372036854775808"},
      {Kind::Int64, "9223372036854775808", nullptr},
      {Kind::Double, "1234.5", "1.2345E3"},
      {Kind::Double, "1e3", "1E3"},
      {Kind::Double, "1,5", nullptr},
      {Kind::Double, "nan", nullptr},
      {Kind::String, "", "\"\""},
      {Kind::String, "São Paulo", "\"São Paulo\""},
      {Kind::String, "\xff", nullptr},
      {Kind::String, "\xff\xfe", nullptr},
      {Kind::String, "a\x01" "b\x1f", "\"a\\u0001b\\u001f\""},
      {Kind::String, "a\x7f", "\"a\x7f\""},
      {Kind::String, "a\tb\r\n", "\"a\\tb\\r\\n\""},
      {Kind::DateTime, "2024-02-29T13:45:10.5", "\"2024-02-29T13:45:10.500\""},
      {Kind::DateTime, "2024-02-29 13:45", "\"2024-02-29T13:45:00.000\""},
      {Kind::DateTime, "2024-02-29", "\"2024-02-29T00:00:00.000\""},
      {Kind::DateTime, "2023-02-29", nullptr},
      {Kind::DateTime, "2024-01-01T24:00", nullptr},
      {Kind::DateTime, "2024-01-01T10:00:00Z", nullptr},
      {Kind::Stream, "AAEC/w==", "\"AAEC/w==\""},
      {Kind::Stream, "", "\"\""},
      {Kind::Stream, "AAE", nullptr},
      {Kind::Stream, "AA=A", nullptr},
      {Kind::JsonObject, "{\"a\":1}", "{\"a\":1}"},
      {Kind::JsonObject, "[1]", nullptr},
      {Kind::JsonArray, "[1,2]", "[1,2]"},
      {Kind::JsonValue, "3", "3"},
      {Kind::JsonValue, "{", nullptr},
      {Kind::JsonValue, "1e999", nullptr},
      {Kind::JsonObject, "{\"a\":1,\"a\":2}", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(KindName(c.kind)) + " \"" + c.text + "\"");
    if (c.json) {
      EXPECT_EQ(Json(c.kind, FromText(c.kind, c.text)), c.json);
    } else {
      EXPECT_THROW(FromText(c.kind, c.text), BadValue);
    }
  }
}

// Unlike text, JSON carries its own type, and that must match: "7" in quotes is no Integer.
// Numbers are judged by value, not spelling, so 1.5e1 is 15 and passes while 1.5 fails.
// 9007199254740993 is 2^53 + 1, which a double cannot hold, so that row shows whole numbers
// staying exact. 9.223372036854775807e18 as a double rounds to 2^63, one past the largest Int64.
TEST(RemoteValueTest, JsonArgumentsKeepToTheirKind) {
  const struct {
    Kind kind;
    const char* in;
    const char* out;  // nullptr: refused
  } cases[] = {
      {Kind::Boolean, "true", "true"},
      {Kind::Boolean, "\"true\"", nullptr},
      {Kind::SmallInt, "-5", "-5"},
      {Kind::Integer, "2147483647", "2147483647"},
      {Kind::Integer, "2147483648", nullptr},
      {Kind::Integer, "1.5", nullptr},
      {Kind::Integer, "1e3", "1000"},
      {Kind::Integer, "1.5e1", "15"},
      {Kind::Integer, "1e10", nullptr},
      {Kind::Integer, "-2.147483648e9", "-2147483648"},
      {Kind::Int64, "9.223372036854775807e18", nullptr},
      {Kind::Integer, "\"7\"", nullptr},
      {Kind::Int64, "18446744073709551615", nullptr},
      {Kind::Int64, "9007199254740993", "9007199254740993"},
      {Kind::Double, "3", "3E0"},
      {Kind::Double, "null", nullptr},
      {Kind::String, "\"x\"", "\"x\""},
      {Kind::String, "5", nullptr},
      {Kind::String, "\"a\\u0000b\"", nullptr},
      {Kind::DateTime, "\"1899-12-30T00:00:00\"", "\"1899-12-30T00:00:00.000\""},
      {Kind::DateTime, "0", nullptr},
      {Kind::Stream, "null", "null"},
      {Kind::Stream, "\"\"", "\"\""},
      {Kind::Stream, "\"*\"", nullptr},
      {Kind::JsonObject, "{}", "{}"},
      {Kind::JsonArray, "{}", nullptr},
      {Kind::JsonValue, "null", "null"},
      {Kind::Table, "{}", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(KindName(c.kind)) + " " + c.in);
    const auto read = ReadJson(c.in);
    // Every input must be well-formed JSON, refused rows included, so that the refusal comes from
    // FromJson and not from the reader.
    ASSERT_TRUE(read);
    const auto& in = *read;
    if (c.out) {
      EXPECT_EQ(Json(c.kind, FromJson(c.kind, in)), c.out);
    } else {
      EXPECT_THROW(FromJson(c.kind, in), BadValue);
    }
  }
}

// Boost 1.81's own parse misreads some numbers of 16 and more digits; ours
// reads each number's text exactly, and refuses what a double cannot hold.
TEST(RemoteValueTest, JsonNumbersAreReadExactly) {
  // These sit where rounding is hardest: the largest finite double, the smallest subnormal, a
  // value just under the smallest normal, and 9007199254740993.0, which lies halfway between two
  // doubles and goes to the even one, 9007199254740992.
  for (const char* text : {"99999999999999.99", "0.1", "123456789012345.67", "1.7976931348623157e308",
                           "4.9406564584124654e-324", "2.2250738585072011e-308", "9007199254740993.0"}) {
    SCOPED_TRACE(text);
    const auto json = ReadJson(std::string("[") + text + "]");
    ASSERT_TRUE(json);
    // Compared for exact equality, so an error in the last bit fails. as_double also requires the
    // element to be held as a double, not as an integer.
    EXPECT_EQ(json->as_array()[0].as_double(), std::strtod(text, nullptr));
  }
  // Too small becomes zero and is accepted; only too large is refused.
  EXPECT_EQ(ReadJson("1e-400")->as_double(), 0.0);
  std::string error;
  EXPECT_FALSE(ReadJson("{\"x\":[1e999]}", &error));
  EXPECT_EQ(error, "número fora do alcance");
  EXPECT_FALSE(ReadJson("-1e999"));
  // A repeated name is refused even in a nested object and even when both values are equal.
  EXPECT_FALSE(ReadJson("{\"a\":{\"b\":1,\"b\":1}}", &error));
  EXPECT_EQ(error, "membro repetido");
  EXPECT_FALSE(ReadJson("\"\xff\""));
  EXPECT_FALSE(ReadJson("1 2"));
  // The largest unsigned 64-bit number and the order of the elements must survive reading and
  // writing.
  EXPECT_EQ(boost::json::serialize(*ReadJson(R"({"a":[1,-2,18446744073709551615,"x",null,true]})")),
            R"({"a":[1,-2,18446744073709551615,"x",null,true]})");
}

// A frame held in pieces reads as its whole text, wherever the pieces split it
// (a number, an escape, a UTF-8 character, a repeated name).
TEST(RemoteValueTest, JsonInPiecesReadsAsTheWholeText) {
  for (const std::string text : {R"({"class":"TNotas","args":[99999999999999.99,"a\u00e9b","ção",-1e-3,null]})",
                                 R"({"a":1,"a":2})", R"([1e999])", "\"\xff\"", "1 2", "[1,"}) {
    SCOPED_TRACE(text);
    std::string wholeError;
    // The reading in one piece is the reference, both for the value and for the error message of
    // the texts that are refused.
    const auto whole = ReadJson(text, &wholeError);
    for (std::size_t i = 0; i <= text.size(); ++i) {
      // With j starting at i, every way to cut the text in three is tried, empty pieces included.
      // The 3 bytes of "1 2" give 10 cuts; the count grows with the square of the length, so keep
      // these texts short.
      for (std::size_t j = i; j <= text.size(); ++j) {
        const std::string_view t = text;
        const std::string_view pieces[] = {t.substr(0, i), t.substr(i, j - i), t.substr(j)};
        std::string error;
        const auto read = ReadJson(std::span<const std::string_view>(pieces), &error);
        ASSERT_EQ(read.has_value(), whole.has_value()) << i << "," << j;
        if (whole) ASSERT_EQ(boost::json::serialize(*read), boost::json::serialize(*whole)) << i << "," << j;
        else ASSERT_EQ(error, wholeError) << i << "," << j;
      }
    }
  }
}

// A long text cut inside its characters of two, three and four bytes, at
// every place within them, between escapes: as the whole text reads.
TEST(RemoteValueTest, ALongTextCutInsideItsCharactersReadsWhole) {
  // runs longer than the library's scratch of 4096 bytes, and escapes between them
  std::string run;
  while (run.size() < 20000) run += "ação ü 😀 ";
  const std::string text = R"({"nome":")" + run + R"(\u00e9 \n)" + run + R"(","chave )" + run + R"(":1})";
  const auto whole = ReadJson(text);
  ASSERT_TRUE(whole);
  for (const std::size_t size : {1, 2, 3, 5, 4095, 4096, 4097, 8000, 40000}) {
    // Varying the first piece from 1 to 4 bytes shifts all later cuts, so a given size meets the
    // four-byte character at different offsets.
    for (std::size_t first = 1; first <= 4; ++first) {
      std::vector<std::string_view> pieces{std::string_view(text).substr(0, first)};
      for (std::size_t at = first; at < text.size(); at += size) pieces.push_back(std::string_view(text).substr(at, size));
      const auto read = ReadJson(std::span<const std::string_view>(pieces));
      ASSERT_TRUE(read) << size << "," << first;
      ASSERT_EQ(*read, *whole) << size << "," << first;
    }
  }
  // a character left incomplete at the very end is refused
  const std::string cut = "\"a\xC3";
  const std::string_view halves[] = {std::string_view(cut).substr(0, 2), std::string_view(cut).substr(2)};
  EXPECT_FALSE(ReadJson(std::span<const std::string_view>(halves)));
}

// A refusal names the value it refused in text fit for JSON and a log line.
TEST(RemoteValueTest, RefusalsShowOutsideBytesEscaped) {
  try {
    FromText(Kind::Integer, "\xc0\n1");
    // Reached only if nothing was thrown. A plain try is used because the message itself is
    // checked.
    FAIL();
  } catch (const BadValue& e) {
    EXPECT_STREQ(e.what(), "\"\\xC0\\x0A1\" não é um valor Integer");
  }
  EXPECT_EQ(SafeText("São\x01"), "São\\x01");
  // The default limit is 200 bytes, and the dots come on top of it.
  EXPECT_EQ(SafeText(std::string(300, 'a')), std::string(200, 'a') + "...");
  // The limit counts bytes but never splits a character: each é takes two, so 5 bytes hold two of
  // them and the third is dropped whole.
  EXPECT_EQ(SafeText("ééé", 5), "éé...");
}

TEST(RemoteValueTest, DateTimesFollowTheTableLayersNumbers) {
  // Days since 30/12/1899; before it the fraction still counts forward from midnight.
  const struct {
    // The sign applies to the whole days only: -1.75 is day -1, 29 December, plus 0.75 of a day,
    // 18:00. Ordinary subtraction would give 28 December, 06:00.
    double days;
    const char* text;
  } cases[] = {
      {0, "1899-12-30T00:00:00.000"},
      {1.5, "1899-12-31T12:00:00.000"},
      {-1.75, "1899-12-29T18:00:00.000"},
      {45351.25, "2024-02-29T06:00:00.000"},
      // to the millisecond, never rounded into the next day
      {45351.999999999, "2024-02-29T23:59:59.999"},
      {2958465 + 863999995 / 864e6, "9999-12-31T23:59:59.999"},
      {45351 + 10000015 / 864e6, "2024-02-29T00:16:40.001"},
      {-693593, "0001-01-01T00:00:00.000"},
      {2958465, "9999-12-31T00:00:00.000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // What lies below a millisecond is cut off, not rounded. 864e6 is the number of tenths of a
    // millisecond in a day, so 10000015 of them are 1000001.5 ms, written as 00:16:40.001.
    EXPECT_EQ(FormatDateTime({c.days}), c.text);
  }
  // Only rows that are exact to the millisecond can return to the same number; rows 4 to 6 lose
  // their tail when formatted. The rows are picked by index, so inserting one above shifts them.
  for (const auto& c : {cases[0], cases[1], cases[2], cases[3], cases[7], cases[8]}) {
    EXPECT_DOUBLE_EQ(ParseDateTime(c.text).days, c.days) << c.text;
  }
  // One day past 9999-12-31, the last date in the table above.
  EXPECT_THROW(FormatDateTime({2958466}), BadValue);
  EXPECT_THROW(FormatDateTime({std::numeric_limits<double>::quiet_NaN()}), BadValue);
  // "0", the date the reps' reads take for "everything", is day 0; nothing else short is a date
  EXPECT_EQ(ParseDateTime("0").days, 0);
  for (const char* bad : {"00", "1", "0.0", " 0", ""}) EXPECT_THROW(ParseDateTime(bad), BadValue) << bad;
}

TEST(RemoteValueTest, Base64RoundTripsEveryPadding) {
  // Lengths 0 to 3 cover each padding. The last string needs its explicit length, since it starts
  // with a zero byte.
  for (const std::string& bytes : {std::string(), std::string("a"), std::string("ab"), std::string("abc"),
                                  std::string("\0\xff\x10", 3)}) {
    EXPECT_EQ(Base64Decode(Base64Encode(bytes)), bytes);
  }
  // A fixed text is needed as well: a round trip alone would also pass if both directions shared
  // the same mistake.
  EXPECT_EQ(Base64Encode("ab"), "YWI=");
  EXPECT_THROW(Base64Decode("YW=I"), BadValue);
  EXPECT_THROW(Base64Decode("Y==="), BadValue);
}

TEST(RemoteValueTest, ResultsAreWrittenInTheirWireForm) {
  EXPECT_EQ(Json(Kind::Double, std::numeric_limits<double>::infinity()), "null");
  // A default Stream is null, distinct from the empty one read from "", which is written back as
  // "".
  EXPECT_EQ(Json(Kind::Stream, Stream()), "null");
  EXPECT_EQ(Json(Kind::DateTime, DateTime{45351.5}), "\"2024-02-29T12:00:00.000\"");
  // A result must hold its declared kind: a method that returns the wrong one is an error, not a guess.
  EXPECT_THROW(ToJson(Kind::Integer, std::int64_t{5}), BadValue);

  Table t;
  t.columns = {{"CODIGO", Kind::Integer}, {"NOME_CLIENTE", Kind::String}, {"FOTO", Kind::Stream},
               {"CADASTRO", Kind::DateTime}};
  t.rows.push_back({std::int32_t{1}, std::string("Ana"), Stream("\x01"), DateTime{45351}});
  // An empty cell is written as null whatever its column's kind, either as monostate or as a
  // default Stream.
  t.rows.push_back({std::int32_t{2}, std::monostate{}, Stream(), std::monostate{}});
  EXPECT_EQ(Json(Kind::Table, t),
            "{\"columns\":[{\"name\":\"CODIGO\",\"kind\":\"Integer\"},{\"name\":\"NOME_CLIENTE\",\"kind\":\"String\"},"
            "{\"name\":\"FOTO\",\"kind\":\"Stream\"},{\"name\":\"CADASTRO\",\"kind\":\"DateTime\"}],"
            "\"rows\":[[1,\"Ana\",\"AQ==\",\"2024-02-29T00:00:00.000\"],[2,null,null,null]]}");
  // One cell for four columns: a row that does not match the columns refuses the whole table. This
  // comes last because it alters t.
  t.rows.push_back({std::int32_t{3}});
  EXPECT_THROW(ToJson(Kind::Table, t), BadValue);
}

}  // namespace
}  // namespace orv::remote
