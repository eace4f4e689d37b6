/*
 * Tests models that turn their fields into JSON and back through the ORV_MODEL macro. Small model
 * classes declared here cover the field kinds: numbers, text, dates, an enum, an owned sub-object
 * and lists. Writing runs BeforeSerialize and then puts a class's own fields before those of its
 * parent; reading matches names in any letter case and leaves absent members alone. Further tests
 * cover Clear, which also runs when a model is destroyed, and fingerprints for comparing two
 * models. The fixture starts from one item with a fixed date, so the expected texts can be written
 * out in full.
 */
#include "model_base_object.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "json_text.h"
#include "lib_json.h"
#include "local_zone.h"

namespace orv {
namespace {

enum class TTestKind { tkSale, tkReturn };
// Lists the enumerators so that they travel as their names: tkReturn is written as "tkReturn", and
// a name outside the list is an error on reading.
ORV_JSON_ENUM(TTestKind, tkSale, tkReturn)

class TTestImage : public TOrvModelBaseObject {
 public:
  std::string Url;
  std::string Caption;
  // Names the class, its parent and the fields that take part in JSON; a key is the field name
  // with its first letter in lower case, so Url becomes "url".
  ORV_MODEL(TTestImage, TOrvModelBaseObject, Url, Caption)
};

// Has one field of each kind the tests need, on top of the IntegrationID that comes from the
// parent.
class TTestItem : public TOrvBaseObjectIntegration {
 public:
  std::int32_t Code = 0;
  std::string Name;
  double Price = 0;
  bool Active = false;
  // The type decides the form in JSON: this date is written as ISO 8601 text, while the plain
  // TDateTime below it is written as a number of days.
  JsonDateTime Created;
  TDateTime StartTime = 0;  // a time of day
  TTestKind Kind = TTestKind::tkSale;
  // Owned by the item; a null pointer is written as null and is not left out like an empty list.
  std::unique_ptr<TTestImage> Logo;
  std::vector<std::unique_ptr<TTestImage>> Images;
  TOrvArrayOfString Tags;
  TOrvArrayOfInteger Sizes;

  // The parent's Clear empties IntegrationID, which ResetOwnFields does not cover, as it deals
  // with the fields of this class alone.
  void Clear() override {
    TOrvBaseObjectIntegration::Clear();
    ResetOwnFields();
  }
  // The order here is the order of the members in the text, so moving a name changes what the
  // tests below expect.
  ORV_MODEL(TTestItem, TOrvBaseObjectIntegration, Code, Name, Price, Active, Created, StartTime, Kind, Logo,
            Images, Tags, Sizes)
};

std::unique_ptr<TTestImage> Image(std::string url, std::string caption = {}) {
  auto m = std::make_unique<TTestImage>();
  m->Url = std::move(url);
  m->Caption = std::move(caption);
  return m;
}

class ModelBaseObjectTest : public test::SaoPauloZoneTest {
 protected:
  void SetUp() override {
    // The base sets up first, so the zone is in place before the item is used.
    test::SaoPauloZoneTest::SetUp();
    item.Created = EncodeDateTime(2025, 1, 31, 10, 20, 30, 400);
  }
  TTestItem item;
};

TEST_F(ModelBaseObjectTest, LeavesOutEmptyStringsAndArraysKeepsNullZeroAndFalse) {
  EXPECT_EQ(item.ToJSON(),
            R"({"code":0,"price":0,"active":false,"created":"2025-01-31T10:20:30.400-03:00","startTime":0,)"
            R"("kind":"tkSale","logo":null})");
  // DateIsUTC says that the field already holds UTC, so the same clock reading is written with Z
  // and no hours are added.
  EXPECT_EQ(json::Write(item.ToJsonObject({.DateIsUTC = true})),
            R"({"code":0,"price":0,"active":false,"created":"2025-01-31T10:20:30.400Z","startTime":0,)"
            R"("kind":"tkSale","logo":null})");
}

TEST_F(ModelBaseObjectTest, WithoutTheOmissionsEveryFieldIsWritten) {
  const json::Object o = item.ToJsonObject({.IgnoreEmptyStrings = false, .IgnoreEmptyArrays = false});
  // Eleven fields of the item itself and integrationID from the parent.
  EXPECT_EQ(o.size(), 12u);
  EXPECT_EQ(o.Find("name")->AsString(), "");
  EXPECT_TRUE(o.Find("images")->AsArray().empty());
  EXPECT_EQ(o.Find("integrationID")->AsString(), "");
}

TEST_F(ModelBaseObjectTest, WritesEveryKindOwnFieldsBeforeTheParents) {
  item.IntegrationID = "17";
  item.Code = 7;
  item.Name = "Caf\xC3\xA9 \"Orv\"";
  item.Price = 19.9;
  item.Active = true;
  // A time of day is a fraction of a day, so noon is written as 0.5.
  item.StartTime = EncodeTime(12, 0, 0);
  item.Kind = TTestKind::tkReturn;
  item.Logo = Image("http://x/a.png");
  item.Images.push_back(Image("", ""));  // stays, as an empty object
  // A null entry is written as null and keeps its place, so the positions in the list do not
  // shift.
  item.Images.push_back(nullptr);
  item.Images.push_back(Image("b", ""));
  AddString(item.Tags, "  promo\t");
  AddInteger(item.Sizes, 38);
  EXPECT_EQ(item.ToJSON(),
            R"({"code":7,"name":"Caf\u00E9 \"Orv\"","price":19.9,"active":true,)"
            R"("created":"2025-01-31T10:20:30.400-03:00","startTime":0.5,"kind":"tkReturn",)"
            R"("logo":{"url":"http:\/\/x\/a.png"},"images":[{},null,{"url":"b"}],"tags":["promo"],"sizes":[38],)"
            R"("integrationID":"17"})");
}

TEST(ModelBaseClassesTest, IntegrationAndFilterBases) {
  TOrvBaseObjectIntegration integration;
  EXPECT_EQ(integration.ToJSON(), "{}");
  integration.IntegrationID = "17";
  EXPECT_EQ(integration.ToJSON(), R"({"integrationID":"17"})");
  integration.Clear();
  EXPECT_EQ(integration.IntegrationID, "");

  TOrvBaseObjectFilter filter;
  EXPECT_EQ(filter.ToJSON(), R"({"recsSkip":0})");  // the constructor does not run Clear
  filter.Clear();
  EXPECT_EQ(filter.ToJSON(), R"({"recsSkip":-1})");
}

TEST(ModelBaseClassesTest, AddStringTrimsAndAppends) {
  TOrvArrayOfString list;
  AddString(list, "  abc \r\n");
  AddString(list, "");
  EXPECT_EQ(list, (TOrvArrayOfString{"abc", ""}));
  TOrvArrayOfInteger ints;
  AddInteger(ints, -5);
  AddInteger(ints, 7);
  EXPECT_EQ(ints, (TOrvArrayOfInteger{-5, 7}));
}

// Counts its Clear runs; frees its sub-object there.
class TCountingModel : public TOrvModelBaseObject {
 public:
  // The counter is held by reference because it is read after the model is gone; it therefore has
  // to outlive the model.
  explicit TCountingModel(int& clears) : clears_(clears) {}
  std::unique_ptr<TTestImage> Logo;
  void Clear() override {
    ++clears_;
    FreeObject(Logo);
  }
  ORV_MODEL(TCountingModel, TOrvModelBaseObject, Logo)

 private:
  int& clears_;
};

// Adds a second level with its own ORV_MODEL but no Clear of its own, to show that an extra level
// does not bring an extra run at destruction.
class TCountingChild : public TCountingModel {
 public:
  using TCountingModel::TCountingModel;
  std::string Extra;
  ORV_MODEL(TCountingChild, TCountingModel, Extra)
};

TEST(ModelLifecycleTest, DestructionRunsClearOnceWhateverTheDepth) {
  int clears = 0;
  {
    TCountingChild model(clears);
    model.Logo = Image("a");
    model.Clear();
    EXPECT_EQ(model.Logo, nullptr);
    model.Clear();  // nothing left to free
    EXPECT_EQ(clears, 2);
  }
  // Two runs were called by hand and the third came from the destructor. Clear must therefore
  // tolerate being run again on a model that is already empty.
  EXPECT_EQ(clears, 3);
}

TEST(ModelLifecycleTest, BeforeSerializeRunsFirst) {
  class TStamped : public TOrvModelBaseObject {
   public:
    std::string Stamp;
    void BeforeSerialize() override { Stamp = "set"; }
    ORV_MODEL(TStamped, TOrvModelBaseObject, Stamp)
  } model;
  // The text shows the value set by the hook, so the fields are read after it has run.
  EXPECT_EQ(model.ToJSON(), R"({"stamp":"set"})");
}

TEST_F(ModelBaseObjectTest, ClearPutsListedFieldsBack) {
  item.Code = 3;
  item.Logo = Image("x");
  item.Tags = {"a"};
  item.IntegrationID = "9";
  item.Clear();
  EXPECT_EQ(item.Code, 0);
  // Clear goes back to the empty date, not to the value that SetUp gave the field.
  EXPECT_EQ(item.Created, 0);
  EXPECT_EQ(item.Logo, nullptr);
  EXPECT_TRUE(item.Tags.empty());
  EXPECT_EQ(item.IntegrationID, "");
}

// Two models fingerprint alike only when every field holds the same: no two
// different values meet in one text, whichever field, depth or list holds
// them.
TEST_F(ModelBaseObjectTest, FingerprintsDifferWheneverAValueDoes) {
  // Builds a new model on each call, so a change made for one case cannot leak into the next.
  const auto filled = [] {
    auto m = std::make_unique<TTestItem>();
    m->Code = 7;
    m->Name = "ab";
    m->Price = 0.1;
    m->Created = EncodeDateTime(2025, 1, 31, 10, 20, 30, 400);
    m->Logo = Image("u", "c");
    m->Images.push_back(Image("x"));
    m->Tags = {"a", "b"};
    return m;
  };
  const std::string base = filled()->Fingerprint();
  // Two separately built models agree, so the fingerprint rests on the values and not on where the
  // sub-objects lie in memory.
  EXPECT_EQ(filled()->Fingerprint(), base);
  // Several cases would collide if values were simply strung together: "ab" with "u" and "a" with
  // "bu" both give "abu", and the tags {"a", "b"} joined by a comma look like the single tag
  // "a,b". The price differs by 1e-12, which rounding to a few digits would hide.
  const struct {
    const char* change;
    std::function<void(TTestItem&)> apply;
  } cases[] = {
      {"a number", [](TTestItem& m) { m.Price = 0.1 + 1e-12; }},
      {"a date by a millisecond", [](TTestItem& m) { m.Created = m.Created + 1.0 / 86400000; }},
      {"a text moved between fields", [](TTestItem& m) { m.Name = "a", m.Logo->Url = "bu"; }},
      {"a text moved between list entries", [](TTestItem& m) { m.Tags = {"ab", ""}; }},
      {"list entries joined by what parts them", [](TTestItem& m) { m.Tags = {"a,b"}; }},
      {"fields joined by what parts them", [](TTestItem& m) { m.Name = "ab;0.1"; }},
      {"a text emptied", [](TTestItem& m) { m.Logo->Caption.clear(); }},
      {"a sub-object gone", [](TTestItem& m) { m.Logo.reset(); }},
      {"a sub-object emptied", [](TTestItem& m) { m.Logo = std::make_unique<TTestImage>(); }},
      {"an entry of a list of objects", [](TTestItem& m) { m.Images.push_back(Image("")); }},
      {"a flag", [](TTestItem& m) { m.Active = true; }},
      {"an enum", [](TTestItem& m) { m.Kind = TTestKind::tkReturn; }},
  };
  for (const auto& c : cases) {
    auto m = filled();
    c.apply(*m);
    EXPECT_NE(m->Fingerprint(), base) << c.change;
  }
}

TEST_F(ModelBaseObjectTest, ReadsBackWhatItWrites) {
  item.IntegrationID = "17";
  item.Name = "S\xC3\xA3o/Paulo";
  item.Price = 2.5;
  item.Logo = Image("l");
  item.Images.push_back(Image("a", "c"));
  item.Tags = {"x", "y"};
  item.Kind = TTestKind::tkReturn;
  const std::string text = item.ToJSON();

  TTestItem copy;
  copy.FromJSON(text);
  EXPECT_EQ(copy.ToJSON(), text);
  // The date is compared exactly: its 400 milliseconds are in the text, and the offset written
  // with it brings the same local time back.
  EXPECT_EQ(copy.Created, item.Created);
}

TEST_F(ModelBaseObjectTest, ReadingMatchesKeysWhateverTheirCase) {
  item.Name = "kept";
  item.Logo = Image("gone");
  // Texts are accepted for a flag and a number, and a number for the text field IntegrationID. An
  // unknown member is ignored, and the null frees the Logo set above.
  item.FromJSON(R"({"CODE":5,"Active":"true","price":"1.25","logo":null,"SIZES":[1,2],"created":"2025-01-31T13:00:00Z",)"
                R"("integrationid":17,"unknown":{"a":1}})");
  EXPECT_EQ(item.Code, 5);
  EXPECT_TRUE(item.Active);
  EXPECT_EQ(item.Price, 1.25);
  EXPECT_EQ(item.Name, "kept");  // absent: left alone
  EXPECT_EQ(item.Logo, nullptr);
  EXPECT_EQ(item.Sizes, (TOrvArrayOfInteger{1, 2}));
  EXPECT_EQ(DateToISO8601(item.Created, false), "2025-01-31T10:00:00.000-03:00");  // back in local time
  EXPECT_EQ(item.IntegrationID, "17");

  // With DateIsUTC the field receives 13:00 as it stands, where the read above turned it into
  // 10:00 local time.
  item.FromJSON(R"({"created":"2025-01-31T13:00:00Z"})", {.DateIsUTC = true});
  EXPECT_EQ(DateToISO8601(item.Created, true), "2025-01-31T13:00:00.000Z");
}

TEST_F(ModelBaseObjectTest, MembersThatDoNotFitAreClearErrors) {
  // Unlike the forgiving reads of TOrvJSONObject, a model refuses what does not fit: 1.5 is not
  // cut to 1, 3000000000 does not wrap, and "1,5" with a comma is no number.
  const char* cases[] = {
      R"({"code":"x"})",         R"({"code":1.5})",          R"({"code":3000000000})",
      R"({"active":"yes"})",     R"({"created":"31/01/2025"})", R"({"created":5})",
      R"({"logo":[1]})",         R"({"tags":"a"})",           R"({"kind":"tkOther"})",
      R"({"name":{"a":1}})",     R"({"images":[1]})",         R"({"price":"1,5"})",
  };
  for (const char* text : cases) {
    // A new model for each text, so that a read that stopped halfway does not affect the next one.
    TTestItem m;
    try {
      m.FromJSON(text);
      ADD_FAILURE() << "read: " << text;
    } catch (const JsonModelError& e) {
      EXPECT_NE(std::string(e.what()).find("JSON member \""), std::string::npos) << e.what();
    }
  }
  TTestItem m;
  // Text that cannot be parsed, or that is not an object, fails before any member is looked at and
  // so throws other types than JsonModelError.
  EXPECT_THROW(m.FromJSON("{\"code\":"), json::ParseError);
  EXPECT_THROW(m.FromJSON("[1]"), json::TypeError);
}

TEST_F(ModelBaseObjectTest, PublicPropertyFormKeepsEmptiesAndLeavesOutNil) {
  item.IntegrationID = "";
  const auto o = TOrvLibJSON::ObjectToJsonObject(&item, sjIgnoreEmptyStrings);
  ASSERT_TRUE(o);
  // This form differs from ToJSON in three ways: empty texts and lists stay even with the flag
  // passed, the null Logo is left out, and the date gets a Z without being shifted.
  EXPECT_EQ(json::Write(*o),
            R"({"code":0,"name":"","price":0,"active":false,"created":"2025-01-31T10:20:30.400Z","startTime":0,)"
            R"("kind":"tkSale","images":[],"tags":[],"sizes":[],"integrationID":""})");
  // A null model gives no object here and an empty text below, so callers need no check of their
  // own.
  EXPECT_FALSE(TOrvLibJSON::ObjectToJsonObject(nullptr));
  EXPECT_EQ(TOrvLibJSON::ObjectToJsonString(nullptr), "");
}

}  // namespace
}  // namespace orv
