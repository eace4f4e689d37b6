/*
 * Exercises the JSON object wrapper and the list envelope built on the JSON values. ParseJson
 * makes a wrapper from text or from a copy of a value, typed reads answer a default where a member
 * is missing or of the wrong kind, and AddAttr calls chain to append members. Three outcomes of
 * parsing are kept apart: blank text gives an empty object, malformed text gives a wrapper without
 * an object, and valid JSON of another kind throws a TypeError. The array helpers replace what
 * their target held.
 */
#include "lib_json.h"

#include <gtest/gtest.h>

#include "json_text.h"
#include "local_zone.h"

namespace orv {
namespace {

TEST(TOrvJSONObjectTest, BlankTextGivesAnEmptyObject) {
  for (const char* text : {"", "   ", " \r\n\t "}) EXPECT_EQ(TOrvJSONObject::ParseJson(text).GetJSON(), "{}");
  EXPECT_EQ(TOrvJSONObject::ParseJson(static_cast<const json::Value*>(nullptr)).GetJSON(), "{}");
}

TEST(TOrvJSONObjectTest, TypedReadsForgiveWrongKinds) {
  const TOrvJSONObject o = TOrvJSONObject::ParseJson(
      R"({"a":"1.5","b":2,"c":null,"d":"true","e":true,"f":"null","g":12.5,"h":"1,5","i":3000000000,)"
      R"("j":"True","k":1.50,"l":[1],"m":" 42","b":99})");
  struct Case {
    const char* field;
    std::string str;
    std::int32_t i32;
    std::int64_t i64;
    double dbl;
    bool bol;
  };
  // Numeric reads also accept text, with a comma or a point as decimal sign, but an integer read
  // does not round: "1.5" gives 0 there and 1.5 as a double. 3000000000 is past the 32-bit range,
  // so GetValueInt gives 0 instead of a wrapped number. Text counts as true just when it is "true"
  // in lower case, and the text "null" reads as empty.
  const Case cases[] = {
      {"a", "1.5", 0, 0, 1.5, false},
      {"b", "2", 2, 2, 2, false},  // the first "b"
      {"c", "", 0, 0, 0, false},
      {"d", "true", 0, 0, 0, true},
      {"e", "true", 0, 0, 0, true},
      {"f", "", 0, 0, 0, false},
      {"g", "12.5", 0, 0, 12.5, false},
      {"h", "1,5", 0, 0, 1.5, false},
      {"i", "3000000000", 0, 3000000000, 3e9, false},
      {"j", "True", 0, 0, 0, false},
      {"k", "1.50", 0, 0, 1.5, false},  // as written
      {"l", "", 0, 0, 0, false},
      {"m", " 42", 42, 42, 42, false},
      {"missing", "", 0, 0, 0, false},
      {"A", "", 0, 0, 0, false},  // letter case counts
  };
  for (const Case& c : cases) {
    EXPECT_EQ(o.GetValueStr(c.field), c.str) << c.field;
    EXPECT_EQ(o.GetValueInt(c.field), c.i32) << c.field;
    EXPECT_EQ(o.GetValueI64(c.field), c.i64) << c.field;
    EXPECT_EQ(o.GetValueDbl(c.field), c.dbl) << c.field;
    EXPECT_EQ(o.GetValueBol(c.field), c.bol) << c.field;
  }
}

TEST(TOrvJSONObjectTest, DatesAreReadAsUtc) {
  const TOrvJSONObject o = TOrvJSONObject::ParseJson(
      R"({"a":"2025-01-31T10:00:00.000-03:00","b":"2025-01-31T10:00:00Z","c":"31/01/2025","d":20250131})");
  // The offset is taken out: 10:00 at -03:00 is 13:00 UTC. Text in another date form and a plain
  // number both give 0, the empty date.
  EXPECT_EQ(o.GetValueDate("a"), EncodeDateTime(2025, 1, 31, 13, 0, 0));
  EXPECT_EQ(o.GetValueDate("b"), EncodeDateTime(2025, 1, 31, 10, 0, 0));
  EXPECT_EQ(o.GetValueDate("c"), 0);
  EXPECT_EQ(o.GetValueDate("d"), 0);
}

using TOrvJSONObjectWriteTest = test::SaoPauloZoneTest;

TEST_F(TOrvJSONObjectWriteTest, AddAttrChainsAndKeepsRepeatedNames) {
  json::Object inner;
  inner.Add("x", json::Value(1));
  TOrvJSONObject o;
  o.AddAttr("s", "S\xC3\xA3o/Paulo")
      .AddAttr("", 1)  // no name: nothing added
      .AddAttr("e", "")
      .AddAttr("i", 2)
      .AddAttr("l", std::int64_t{9000000000})
      .AddAttr("d", 1.5)
      .AddAttr("t", JsonDateTime(EncodeDateTime(2025, 1, 31, 10, 20, 30, 400)))
      .AddAttr("b", false)
      .AddAttr("o", inner)
      .AddAttr("a", json::Array{json::Value("x")})
      .AddAttr("s", std::string("again"));
  inner.Add("y", json::Value(2));  // the wrapper holds its own copy
  // The date keeps its clock reading and merely gains a Z: 10:20:30.400 would have become
  // 13:20:30.400 had it been converted from the local zone. The second "s" is appended, and the
  // read below finds the first.
  EXPECT_EQ(o.GetJSON(),
            R"({"s":"S\u00E3o\/Paulo","e":"","i":2,"l":9000000000,"d":1.5,"t":"2025-01-31T10:20:30.400Z",)"
            R"("b":false,"o":{"x":1},"a":["x"],"s":"again"})");
  EXPECT_EQ(o.GetValueStr("s"), "S\xC3\xA3o/Paulo");
  o.RemoveAttrs();
  EXPECT_EQ(o.GetJSON(), "{}");
}

TEST(TOrvJSONObjectTest, AddAttrFmtRoundsAsTheMaskRounds) {
  TOrvJSONObject o;
  // The number goes through text and back: 2.346 becomes "2.35" and is stored as 2.35, whereas
  // 1234.5 becomes "1,234.50", whose grouping sign makes the reading fail and leaves 0.
  o.AddAttrFmt("a", 2.346, "0.00").AddAttrFmt("b", 1234.5, "#,##0.00");  // grouped text does not read back
  EXPECT_EQ(o.GetJSON(), R"({"a":2.35,"b":0})");
}

TEST(TOrvJSONObjectTest, MalformedTextLeavesNoObjectAndReadsAnswerDefaults) {
  TOrvJSONObject o = TOrvJSONObject::ParseJson(R"({"a": 1,)");
  // Malformed text does not throw here. A caller tells it from an empty object by the null
  // pointer, or by GetJSON giving "" instead of {}.
  EXPECT_EQ(o.GetObject(), nullptr);
  EXPECT_EQ(o.GetValue("a"), nullptr);
  EXPECT_EQ(o.GetValueInt("a"), 0);
  EXPECT_EQ(o.GetValueStr("a"), "");
  EXPECT_EQ(o.GetArray("a"), nullptr);
  EXPECT_EQ(o.GetMessage("a"), "");
  EXPECT_EQ(o.GetJSON(), "");
  o.AddAttr("b", true);  // a write starts a new object
  EXPECT_EQ(o.GetJSON(), R"({"b":true})");
}

TEST(TOrvJSONObjectTest, JsonThatIsNotAnObjectIsAnInvalidCast) {
  EXPECT_THROW(TOrvJSONObject::ParseJson("[1,2]"), json::TypeError);
  EXPECT_THROW(TOrvJSONObject::ParseJson("12"), json::TypeError);
  const json::Value number(5);
  EXPECT_THROW(TOrvJSONObject::ParseJson(&number), json::TypeError);
}

TEST(TOrvJSONObjectTest, ParseOfAValueCopiesIt) {
  json::Value v = json::Parse(R"({"a":[1]})");
  TOrvJSONObject o = TOrvJSONObject::ParseJson(&v);
  v.AsObject().Add("b", json::Value(2));
  EXPECT_EQ(o.GetJSON(), R"({"a":[1]})");
}

TEST(TOrvJSONObjectTest, ArraysAndMessages) {
  const TOrvJSONObject o = TOrvJSONObject::ParseJson(
      R"({"errors":["Produto ", "", null, "inv\u00e1lido", 3],"message":"Falhou","n":1})");
  EXPECT_EQ(o.GetArray("errors")->size(), 5u);
  EXPECT_EQ(o.GetArray("none"), nullptr);
  // A missing member gives a null pointer, but one that is present and not an array throws.
  EXPECT_THROW(o.GetArray("n"), json::TypeError);
  // The elements are joined with nothing between them; the empty text and the null add nothing,
  // and the number 3 is added as text.
  EXPECT_EQ(o.GetMessage("errors"), "Produto inv\xC3\xA1lido" "3");
  EXPECT_EQ(o.GetMessage("message"), "Falhou");
  EXPECT_EQ(o.GetMessage("none"), "");
}

TEST(TOrvJSONObjectTest, ParseArrayToIntegersAndToText) {
  const json::Value ints = json::Parse(R"(["1", "x", 2, "3.5", 3000000000, -4])");
  TOrvArrInteger list{99};
  TOrvJSONObject::ParseArray(&ints.AsArray(), list);
  // Entries that are not 32-bit integers are skipped, not stored as 0: "x", "3.5" and 3000000000
  // go, and "1" is converted. The earlier 99 is gone as well.
  EXPECT_EQ(list, (TOrvArrInteger{1, 2, -4}));
  TOrvJSONObject::ParseArray(nullptr, list);
  EXPECT_TRUE(list.empty());

  const json::Value texts = json::Parse(R"([" a ", "", "b", null])");
  std::string joined = "old";
  TOrvJSONObject::ParseArray(&texts.AsArray(), joined, ",");
  // Entries are trimmed, and the empty one and the null are passed over, so no doubled separator
  // appears.
  EXPECT_EQ(joined, "a,b");
  TOrvJSONObject::ParseArray(nullptr, joined, ",");
  EXPECT_EQ(joined, "");
}

TEST(TOrvLibJSONTest, ToListPutsRecordCountFirst) {
  json::Array data;
  for (int i = 0; i < 20; ++i) data.push_back(json::Value(json::Object().Add("id", json::Value(i))));
  const json::Object envelope = TOrvLibJSON::ToList(57, std::move(data));
  const std::string text = json::Write(envelope);
  // The count is written as given, 57, and is not taken from the 20 entries of data.
  EXPECT_EQ(text.rfind(R"({"recordCount":57,"data":[{"id":0},{"id":1},)", 0), 0u) << text;
  EXPECT_EQ(envelope.Find("data")->AsArray().size(), 20u);
  // Without a list the "data" member is left out altogether, not written as null or [].
  EXPECT_EQ(json::Write(TOrvLibJSON::ToList(5, std::nullopt)), R"({"recordCount":5})");
}

TEST(TOrvJSONObjectTest, FormattedTextHasNoBlanksAround) {
  const TOrvJSONObject o = TOrvJSONObject::ParseJson(R"({"a":1,"b":"x"})");
  EXPECT_EQ(o.GetFormatJSON(), "{\n\"a\": 1,\n\"b\": \"x\"\n}");
}

}  // namespace
}  // namespace orv
