/*
 * Pins down how JSON text is parsed into values and written back. Parsing keeps member order,
 * repeated names and the spelling of numbers, so text without blanks can come back byte for byte,
 * while strings are decoded and then escaped again in the writer's own style. Failures are checked
 * both ways: Parse throws a ParseError with an offset, and TryParse answers false and fills an
 * error text. The lenient parse accepts bytes that are not UTF-8, leaving it to HoldsOnlyUtf8 to
 * find the elements that hold them.
 */
#include "json_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>

namespace orv::json {
namespace {

TEST(JsonTextTest, EscapesBeyondWhatJsonRequires) {
  struct Case {
    std::string in, out;
  };
  // The string with a NUL needs its explicit length, or it would end up empty. For the surrogate
  // pair, U+1F600 less 10000 hex is F600: its upper ten bits, 3D, added to D800 give D83D, and its
  // lower ten, 200, added to DC00 give DE00.
  const Case cases[] = {
      {"São/Paulo", R"("S\u00E3o\/Paulo")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1F", 3), R"("\u0000\u0001\u001F")"},
      {"\x7F~ ", "\"\x7F~ \""},                 // 127 and below stay
      {"\xC2\x80", R"("\u0080")"},               // 128 is escaped
      {"R$ 10 \xE2\x82\xAC", R"("R$ 10 \u20AC")"},  // euro sign
      {"\xF0\x9F\x98\x80", R"("\uD83D\uDE00")"},  // beyond U+FFFF: a surrogate pair, upper case
      {"a\xFFz", R"("a\uFFFDz")"},               // not UTF-8
      {"", R"("")"},
  };
  for (const Case& c : cases) EXPECT_EQ(Write(Value(c.in)), c.out) << c.in;
}

TEST(JsonTextTest, KeepsRepeatedNamesAndNumbersAsWritten) {
  const std::string text =
      R"({"a":1.50,"a":-0,"b":1E5,"c":123456789012345678901234567890,"d":[true,false,null],"e":{},"f":[]})";
  const Value v = Parse(text);
  EXPECT_EQ(Write(v), text);
  const Object& o = v.AsObject();
  // Both members named "a" count, so the seven are a, a, b, c, d, e and f.
  EXPECT_EQ(o.size(), 7u);
  EXPECT_EQ(o.Find("a")->Text(), "1.50");  // the first of the two
  EXPECT_EQ(o.Find("c")->NumberText(), "123456789012345678901234567890");
  EXPECT_EQ(o.Find("A"), nullptr);  // names are matched exactly
}

TEST(JsonTextTest, DecodesEscapesAndWritesThemOurWay) {
  const Value v = Parse(R"(["S\u00e3o\/Paulo", "\ud83d\ude00", "tab\there"])");
  const Array& a = v.AsArray();
  EXPECT_EQ(a[0].AsString(), "São/Paulo");
  EXPECT_EQ(a[1].AsString(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(a[2].AsString(), "tab\there");
  EXPECT_EQ(Write(v), R"(["S\u00E3o\/Paulo","\uD83D\uDE00","tab\there"])");
  // text that is not UTF-8 (Windows-1252 here) is refused, not stored with its letters replaced
  try {
    Parse("{\"cidade\":\"S\xE3o Jo\xE3o\"}");
    ADD_FAILURE() << "parsed";
  } catch (const ParseError& e) {
    // The offset counts bytes from zero: the text up to and including the S fills 0 to 11, so the
    // byte E3 stands at 12.
    EXPECT_STREQ(e.what(), "invalid JSON at offset 12: the text is not valid UTF-8");
  }
}

TEST(JsonTextTest, MalformedTextIsAClearFailure) {
  // One bracket past kMaxDepth; like the other cases it has to end in a ParseError.
  const std::string deep(kMaxDepth + 1, '[');
  const std::string cases[] = {"",        "   ",    "{",          R"({"a":})", "[1,]",         "{'a':1}",
                               "nul",     "{} x",   R"("\x")",    "01",      R"({"a" 1})",   "[1 2]",
                               "\"open",  deep};
  for (const std::string& text : cases) {
    try {
      Parse(text);
      ADD_FAILURE() << "parsed: " << text.substr(0, 20);
    } catch (const ParseError& e) {
      EXPECT_NE(std::string(e.what()).find("invalid JSON at offset"), std::string::npos) << e.what();
    }
  }
}

// A list whose one element holds bytes that are not UTF-8: the list is read,
// and only that element is found out.
TEST(JsonTextTest, AListIsReadAroundAnElementThatIsNotUtf8) {
  const std::string text = "[{\"id\":1,\"nome\":\"Ana\"},{\"id\":2,\"nome\":\"Jo\xE3o\xFF\"},{\"Jo\xE3o\":3}]";
  Value strict;
  EXPECT_FALSE(TryParse(text, strict));
  Value list;
  ASSERT_TRUE(TryParseKeepingBadText(text, list));
  ASSERT_EQ(list.AsArray().size(), 3u);
  EXPECT_TRUE(HoldsOnlyUtf8(list.AsArray()[0]));
  // The member name and the value are both searched, so a bad byte in either marks the element.
  EXPECT_FALSE(HoldsOnlyUtf8(list.AsArray()[1]));
  EXPECT_FALSE(HoldsOnlyUtf8(list.AsArray()[2]));  // in a name
  EXPECT_EQ(list.AsArray()[1].AsObject().Find("id")->Text(), "2");
  std::string error;
  EXPECT_FALSE(TryParseKeepingBadText("[{\"id\":1},", list, &error));  // the grammar still holds
  EXPECT_FALSE(error.empty());
}

TEST(JsonTextTest, TryParseLeavesTheTargetAloneOnFailure) {
  Value out("before");
  std::string error;
  EXPECT_FALSE(TryParse("{\"a\":", out, &error));
  // The target is assigned only once the parse has succeeded, so a caller can keep a default in
  // it.
  EXPECT_EQ(out, Value("before"));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(TryParse(" {\"a\": 1} ", out));
  EXPECT_EQ(Write(out), R"({"a":1})");
}

TEST(JsonTextTest, NumbersFromDoublesAreTheShortestTextThatReadsBack) {
  struct Case {
    double in;
    std::string out;
  };
  const Case cases[] = {{1.5, "1.5"},
                        {2.0, "2"},
                        {1e20, "1e+20"},
                        {0.1 + 0.2, "0.30000000000000004"},  // not 0.3, a different double
                        {DBL_MAX, "1.7976931348623157e+308"},  // 15 digits round past the largest
                        {-DBL_MAX, "-1.7976931348623157e+308"},
                        {DBL_TRUE_MIN, "5e-324"},
                        {NAN, "null"},
                        {INFINITY, "null"}};
  for (const Case& c : cases) {
    const std::string text = Write(Value(c.in));
    EXPECT_EQ(text, c.out) << c.in;
    // NaN and infinity have no JSON number and are written as null, which cannot be read back as a
    // double.
    if (std::isfinite(c.in)) {
      double back = 0;
      const auto [end, rc] = std::from_chars(text.data(), text.data() + text.size(), back);
      // Comparing end with the end of the text catches a number that is read only in part.
      EXPECT_TRUE(rc == std::errc() && end == text.data() + text.size() && back == c.in) << text;
    }
  }
}

TEST(JsonTextTest, FormattedTextPutsOneMemberPerLine) {
  const Value v = Parse(R"({"a":[1,{}],"b":"x"})");
  // Members and elements are parted by line breaks without indentation, and an empty object stays
  // together as {}.
  EXPECT_EQ(WriteFormatted(v), "{\n\"a\": [\n1,\n{}\n],\n\"b\": \"x\"\n}");
}

}  // namespace
}  // namespace orv::json
