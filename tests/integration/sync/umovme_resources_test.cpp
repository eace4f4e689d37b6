// The uMov.me resource layer against the scripted fake: URLs, the form field
// "data", escaping, the reply of a POST, the error log, the value formats and
// the resources' XML; and the history reader's listing, detail and
// acknowledgement.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "fixed_clock.h"
#include "http_test_server.h"
#include "test_database.h"
#include "umovme_history.h"
#include "umovme_resources.h"

namespace orv {
namespace {

// The token is a segment of each request's path. Its text is distinctive so that a search of the
// error log for it means something.
constexpr const char* kToken = "TOK-SECRET-42";

// Decodes a form body that holds a single field: the name must open the body, or the result is
// empty, and the value runs to the body's end without stopping at "&".
std::string FormValue(const std::string& body, const std::string& name) {
  const std::string prefix = name + "=";
  if (body.rfind(prefix, 0) != 0) return {};
  std::string out;
  for (std::size_t i = prefix.size(); i < body.size(); ++i) {
    if (body[i] == '+') out += ' ';
    else if (body[i] == '%' && i + 2 < body.size()) {
      // For "%3C" the two digits read in base 16 give 60, "<". The index then skips them, and an
      // escape cut short at the end of the body is kept as plain text.
      out += static_cast<char>(std::stoi(body.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else out += body[i];
  }
  return out;
}

// Returns the document itself because its nodes are valid only while it lives. Text that does not
// parse marks the test as failed and shows the text, but does not stop it.
pugi::xml_document ParseXml(const std::string& text) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(text.c_str())) << text;
  return doc;
}

// Runs each test in a folder of its own: the error log goes to the current folder.
class UmovMeTest : public ::testing::Test {
 protected:
  // The current folder belongs to the whole process, so these tests must not run side by side in
  // one process. dir_ is already built here, since members are initialised before the
  // constructor's body.
  UmovMeTest() {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  // Runs before the members are destroyed, so the process has left the folder by the time dir_
  // goes.
  ~UmovMeTest() override { std::filesystem::current_path(old_); }

  template <class R>
  void Account(R& r) {
    Account(r, fake_);
  }
  template <class R>
  void Account(R& r, const test::HttpTestServer& server) {
    r.SetServer(server.baseUrl() + "/api/");
    // The blanks around the token are deliberate: Path has none, so a request matches only if the
    // resource trims them.
    r.SetToken(std::string(" ") + kToken + " ");
  }
  std::string Path(const std::string& rest) const { return std::string("/api/") + kToken + "/" + rest; }

  // Lists whatever is in the folder, not just logs, so a test that expects one file also shows
  // that nothing else was written.
  std::vector<std::string> LogFiles() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) out.push_back(e.path().filename());
    return out;
  }

  // Starts at a fixed instant, from which the expected log name and dates in the tests follow.
  test::FixedClock clock_{EncodeDateTime(2025, 5, 15, 10, 30, 0)};
  test::TempDir dir_{"umovme"};
  std::filesystem::path old_;
  test::HttpTestServer fake_;
};

TEST_F(UmovMeTest, ACustomFieldOfANewAgentFieldGoesToItsAlternativeIdentifierPath) {
  fake_.on("POST", Path("agent/31/customField/alternativeIdentifier/OrvPesFiliais.xml"),
           test::FakeReply(200, "<result><resourceName>customField</resourceName><resourceId>901</resourceId>"
                                "<link>x</link></result>"));
  TuMovMeUmvCustomField field;
  Account(field);
  field.SetEntityId("31");
  field.SetAlternativeIdentifier("OrvPesFiliais");
  const TPostRet ret = field.Post();
  EXPECT_EQ(ret.ResourceId, "901");
  EXPECT_EQ(ret.ResourceName, "customField");
  const auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(FormValue(requests[0].body, "data"),
            "<customField><fieldType>L</fieldType><alternativeIdentifier>OrvPesFiliais</alternativeIdentifier>"
            "<entity>1</entity></customField>");
  // A successful request is followed by the pause, through the clock.
  EXPECT_EQ(Now(), EncodeDateTime(2025, 5, 15, 10, 30, 0) + 0.2 / 86400.0);
}

TEST_F(UmovMeTest, UrlsCarryTheIdWhenKnownAndEncodeIdentifiers) {
  TuMovMeUmvServiceLocal local;
  Account(local);
  local.SetId(57);
  // No reply is scripted for these posts; the test looks only at the addresses they were sent to.
  local.Post();
  TuMovMeUmvItem item;
  Account(item);
  item.SetId(-3);  // not a known id: created
  item.Post();
  TuMovMeUmvCustomField field;
  Account(field);
  field.SetEntity(TuMovMeEntity::etItem);
  field.SetEntityId("812");
  // Holds the characters that would change the address if sent raw: "/" would add a segment, "?"
  // start a query and "#" cut off the rest.
  field.SetAlternativeIdentifier("../x?y#z");
  field.Post();
  const auto targets = fake_.targets();
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[0], Path("serviceLocal/57.xml"));
  EXPECT_EQ(targets[1], Path("item.xml"));
  EXPECT_EQ(targets[2], Path("item/812/customField/alternativeIdentifier/..%2Fx%3Fy%23z.xml"));
}

TEST_F(UmovMeTest, ValuesArriveEscapedAndNormalised) {
  TuMovMeUmvServiceLocal local;
  Account(local);
  local.SetCorporateName("Tom & Jerry <Ltda>");
  // Covers three rules at once: the ";" is dropped, the [char13] marker becomes a carriage return
  // and the "$" becomes a blank, which leaves two blanks before the 10.
  local.SetObservation("linha 1;[char13]custo $10");
  local.SetZipCode("01.310-100");
  local.Post();
  const auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string xml = FormValue(requests[0].body, "data");
  EXPECT_NE(xml.find("<corporateName>Tom &amp; Jerry &lt;Ltda&gt;</corporateName>"), std::string::npos) << xml;
  const auto doc = ParseXml(xml);
  const auto root = doc.child("serviceLocal");
  EXPECT_STREQ(root.child("corporateName").text().get(), "Tom & Jerry <Ltda>");
  // An XML parser turns a raw carriage return into a line feed, so reading "\r" back shows that it
  // travelled as a character reference.
  EXPECT_STREQ(root.child("observation").text().get(), "linha 1\rcusto  10");
  EXPECT_STREQ(root.child("zipCode").text().get(), "01310-100");
  // No phones: the six phone elements carry 0; no id element (it travels in the URL).
  for (const char* phone : {"cellphoneIdd", "cellphoneStd", "cellphoneNumber", "phoneIdd", "phoneStd", "phoneNumber"})
    EXPECT_STREQ(root.child(phone).text().get(), "0") << phone;
  EXPECT_FALSE(root.child("id"));
}

TEST_F(UmovMeTest, NormalizeXmlTextDropsBlanksAndMarksLineBreaks) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  a;b  ", "ab"},
      {"preço $5", "preço  5"},
      {"x[char13]y", "x\ry"},
      {"a\r\nb", "ab"},
      {"<não informado>", "nao informado"},
      {"R[char36]", "R$"},
      {"diz \"oi\"", "diz  oi"},
  };
  // The results fix an order of steps: a raw "$" or line break is removed before the markers are
  // turned, or the "$" made from [char36] would be blanked again. "preço" keeps its accent, so
  // losing the one in "<não informado>" is a rule for that text alone.
  for (const auto& c : cases) EXPECT_EQ(TuMovMeUmvBase::NormalizeXmlText(c.in), c.out) << c.in;
}

TEST_F(UmovMeTest, ValueFormats) {
  EXPECT_EQ(TuMovMeUmvBase::DateToXml(0), "");
  EXPECT_EQ(TuMovMeUmvBase::DateToXml(EncodeDate(2025, 3, 7)), "2025-03-07");
  EXPECT_EQ(TuMovMeUmvBase::TimeToXml(0), "");
  EXPECT_EQ(TuMovMeUmvBase::TimeToXml(EncodeTime(14, 5, 0)), "14:05");
  EXPECT_EQ(TuMovMeUmvBase::FloatToXml(2), "2");
  // At most three decimals, rounded: 1.23456 becomes 1.235, while a whole number such as 2 gets no
  // decimal point.
  EXPECT_EQ(TuMovMeUmvBase::FloatToXml(1.23456), "1.235");
  // A date that does not exist falls back to the current day, which the fixed clock supplies.
  EXPECT_EQ(XmlToDate("2025-02-30"), Date());
  EXPECT_EQ(XmlToDate("2025-02-28"), EncodeDate(2025, 2, 28));
  EXPECT_EQ(XmlToDateTime("2025-02-28 13:14:15"), EncodeDateTime(2025, 2, 28, 13, 14, 15));
  EXPECT_DOUBLE_EQ(XmlToFloat("12.5"), 12.5);
  // A number with separators gives 0 as a whole; its readable start, 1.234, is not taken.
  EXPECT_DOUBLE_EQ(XmlToFloat("1.234,5"), 0.0);
  // A number too large for a double gives 0, not infinity.
  for (const char* huge : {"1e999", "-1e999", " 1.5e400 "}) EXPECT_EQ(XmlToFloat(huge), 0.0) << huge;
  EXPECT_EQ(XmlToInt("abc"), 0);
  EXPECT_EQ(TypeGeoToCode("PERIODICALLY"), 1);
  EXPECT_EQ(TypeGeoToCode("ON_START_ACTIVITY"), 0);
  EXPECT_EQ(TuMovMeUmvLib::GetActivity("ORV000000005"), TuMovMeActivity::acVisitaNegativa);
  // The code is compared with its case, and one that is not known counts as acPedidoVenda.
  EXPECT_EQ(TuMovMeUmvLib::GetActivity("orv000000005"), TuMovMeActivity::acPedidoVenda);

  TuMovMeUmvItem item;
  item.SetAlternativeIdentifier(std::string(120, 'A'));
  // A longer identifier is cut to its first 100 characters without an error.
  EXPECT_EQ(item.GetAlternativeIdentifier(), std::string(100, 'A'));
}

TEST_F(UmovMeTest, AFailedPostLogsWithoutTheTokenAndAppendsWithinTheSameSecond) {
  fake_.on("POST", Path("item.xml"), test::FakeReply(500, "boom"));
  TuMovMeUmvItem item;
  Account(item);
  EXPECT_EQ(item.Post().ResourceId, "");
  // Puts the clock back to the first failure's second, so that both failures share one log name
  // whatever the first call did to the time.
  clock_.set(EncodeDateTime(2025, 5, 15, 10, 30, 0));
  EXPECT_EQ(item.Post().ResourceId, "");
  const auto files = LogFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], "log_20250515_103000.txt");
  std::ifstream in(dir_.file(files[0]));
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  // The token is part of the request's address, so an entry that named the address unmasked would
  // show it here.
  EXPECT_EQ(log.find(kToken), std::string::npos) << log;
  // One line for each of the two failures: the second was appended and did not replace the first.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  EXPECT_NE(log.find("HTTP 500"), std::string::npos) << log;
  // An empty answer is an empty reply too, and a malformed one raises.
  fake_.on("POST", Path("serviceLocal.xml"), test::FakeReply(200, "not xml <"));
  TuMovMeUmvServiceLocal local;
  Account(local);
  // Unlike an HTTP error, which is logged and gives an empty reply, a 200 whose body is not XML
  // raises.
  EXPECT_THROW(local.Post(), std::runtime_error);
}

TEST_F(UmovMeTest, LookupsByAlternativeIdentifier) {
  fake_.on("GET", Path("item/alternativeIdentifier/P-1.xml"), test::FakeReply(200, "<item><id>77</id></item>"));
  fake_.on("GET", Path("schedule.xml"),
           test::FakeReply(200, "<result><entries><entry id=\"5\" link=\"l\"/></entries></result>"));
  TuMovMeUmvItem item;
  Account(item);
  item.SetAlternativeIdentifier("P-1");
  EXPECT_TRUE(item.LoadAlternativeIdentifier());
  EXPECT_EQ(item.GetId(), 77);
  item.SetAlternativeIdentifier("P-2");  // 404: not found
  EXPECT_FALSE(item.LoadAlternativeIdentifier());
  // A lookup that finds nothing also clears the 77 of the lookup before. Were it kept, a later
  // Post would update the wrong item, since a known id goes into the address.
  EXPECT_EQ(item.GetId(), 0);

  TuMovMeUmvSchedule schedule;
  Account(schedule);
  schedule.SetAlternativeIdentifier("12-345");
  EXPECT_TRUE(schedule.LoadAlternativeId_Schedule());
  // Here the id is an attribute of the listing's entry, not a child element as in the item's
  // answer.
  EXPECT_EQ(schedule.GetId(), 5);
  EXPECT_EQ(fake_.targets().back(),
            Path("schedule.xml?alternativeIdentifier=12-345&situation.description=Em%20Campo"));
}

TEST_F(UmovMeTest, ScheduleXml) {
  // At midnight the time part is 0, which TimeToXml writes as an empty text, so the "hour" element
  // is left out.
  clock_.set(EncodeDateTime(2025, 5, 15, 0, 0, 0));
  TuMovMeUmvSchedule schedule;
  schedule.SetOrigin(TuMovMeOrigin::ogAPI);
  schedule.SetSituation(TuMovMeSituation::stCancelada);
  // The blank second entry must not become an element; the count of 1 below checks it.
  schedule.ActivityRelationship() = {"ORV000000003", ""};
  const auto doc = ParseXml(schedule.GetXml());
  const auto root = doc.child("schedule");
  EXPECT_FALSE(root.child("hour"));  // made at midnight
  EXPECT_FALSE(root.child("executionForecastEndDate"));
  EXPECT_FALSE(root.child("executionForecastEndTime"));
  EXPECT_STREQ(root.child("date").text().get(), "2025-05-15");
  EXPECT_STREQ(root.child("origin").text().get(), "3");
  EXPECT_STREQ(root.child("priority").text().get(), "0");
  EXPECT_STREQ(root.child("situation").child("id").text().get(), "70");
  EXPECT_STREQ(root.child("agent").child("id").text().get(), "0");
  EXPECT_STREQ(root.child("activitiesOrigin").text().get(), "1");
  EXPECT_EQ(std::distance(root.child("activityRelationship").children().begin(),
                          root.child("activityRelationship").children().end()),
            1);
  // The numeric code is turned back into its enumeration value, the reverse of the 70 written
  // above for stCancelada.
  schedule.SetSituationCode(60);
  EXPECT_EQ(schedule.GetSituation(), TuMovMeSituation::StAguardandoEnvio);
  schedule.SetId(9);
  // The cancelling XML is a short form of its own: the schedule's id 9 travels in the
  // alternativeIdentifier element, with situation 70 whatever the schedule holds.
  EXPECT_EQ(schedule.GetCancelXml(),
            "<schedule><alternativeIdentifier>9</alternativeIdentifier><situation><id>70</id></situation></schedule>");
}

// ---------------------------------------------------------------- the history reader

class RecordingReader : public TuMovMeHttpGetActivityHistoryHierarchical {
 public:
  std::string GetXml() override { return {}; }
  std::vector<TActivityHistory> processed;
  // The answer given for each history; false stands for a descendant that refuses it, and the
  // reader must then not acknowledge it.
  bool accept = true;
  int before = 0, after = 0;

 protected:
  bool ProcessActivityHistory(const TActivityHistory& h) override {
    // Recorded before the answer is given, so the list counts refused histories as well as
    // accepted ones.
    processed.push_back(h);
    return accept;
  }
  void BeforeActivityHistories() override { ++before; }
  void AfterActivityHistories() override { ++after; }
  // Together with SetActivityHistoryAside this keeps the ids in memory, so what one Execute sets
  // aside is still known to the next one on the same reader.
  bool IsActivityHistorySetAside(const std::string& id) override { return setAside.contains(id); }
  void SetActivityHistoryAside(const std::string& id) override { setAside.insert(id); }

 public:
  std::set<std::string> setAside;
};

// The stated size matters as well as the entries: a listing whose size is 0 or absent is not
// processed.
const char* const kListing =
    "<result><size>2</size><entries><entry id=\"11\" link=\"a\"/><entry id=\"12\" link=\"b\"/></entries></result>";

// A detail with gaps on purpose: an activity code that is not known, a section without items, a
// field without a fieldHistory and a coordinate without an id. Each must be read as empty or
// default values, not as an error.
const char* const kDetail = R"(<activityHistory><id>12</id><status>ok</status>
<activity><alternativeIdentifier>ORV000000099</alternativeIdentifier></activity>
<schedule><id>3</id><agent><id>31</id><login>ana</login></agent><serviceLocal><alternativeIdentifier>5</alternativeIdentifier></serviceLocal>
<situation><id>50</id><description>Executada</description></situation></schedule>
<sections><section><alternativeIdentifier>A</alternativeIdentifier></section>
<section><alternativeIdentifier>B</alternativeIdentifier><items><item><alternativeIdentifier>P1</alternativeIdentifier>
<fields><field><alternativeIdentifier>F1</alternativeIdentifier><type>NUMBER</type><fieldHistory><value>4</value></fieldHistory></field>
<field><alternativeIdentifier>F2</alternativeIdentifier></field></fields></item></items></section></sections>
<geoCoordinates><geoCoordinate><id>g1</id><type>PERIODICALLY</type></geoCoordinate><geoCoordinate><date>x</date></geoCoordinate></geoCoordinates>
</activityHistory>)";

// A history listed again after it was taken (changed on the platform, or its
// acknowledgement lost) is read as any other: the descendant compares it.
TEST_F(UmovMeTest, TheReaderReadsEveryListedHistoryAndAcknowledgesWhatWasTaken) {
  std::string first = kDetail;
  // Replaces the 11 characters of "<id>12</id>" where they first occur, which is the history's own
  // id at the top of the document.
  first.replace(first.find("<id>12</id>"), 11, "<id>11</id>");
  fake_.on("GET", Path("activityHistory.xml"), test::FakeReply(200, kListing));
  fake_.on("GET", Path("activityHistoryHierarchical/11.xml"), test::FakeReply(200, first));
  fake_.on("GET", Path("activityHistoryHierarchical/12.xml"), test::FakeReply(200, kDetail));
  RecordingReader reader;
  Account(reader);
  reader.SetFilter("?executionExportStatus=false");
  reader.Execute();
  EXPECT_EQ(reader.before, 1);
  EXPECT_EQ(reader.after, 1);
  ASSERT_EQ(reader.processed.size(), 2u);
  EXPECT_EQ(reader.processed[0].Id, "11");
  const auto& h = reader.processed[1];
  EXPECT_EQ(h.Id, "12");
  // The detail's ORV000000099 matches no activity, so the default type is taken.
  EXPECT_EQ(h.TypeActivity, TuMovMeActivity::acPedidoVenda);
  EXPECT_EQ(h.Schedule.Agent.Login, "ana");
  EXPECT_EQ(h.Schedule.Situation.Description, "Executada");
  ASSERT_EQ(h.Sections.size(), 2u);
  EXPECT_TRUE(h.Sections[0].Items.empty());
  ASSERT_EQ(h.Sections[1].Items.at(0).Fields.size(), 2u);
  EXPECT_EQ(h.Sections[1].Items[0].Fields[0].FieldHistory.Value, "4");
  EXPECT_EQ(h.Sections[1].Items[0].Fields[0].Typex, "NUMBER");
  EXPECT_EQ(h.Sections[1].Items[0].Fields[1].FieldHistory.Value, "");
  ASSERT_EQ(h.GeoCoordinates.size(), 2u);
  EXPECT_EQ(h.GeoCoordinates[1].Id, "");

  // Each history is acknowledged straight after it is taken and before the next detail is asked
  // for, so a pass that breaks off leaves only histories not yet taken in the listing. The filter
  // is appended to the listing's address as it was given.
  EXPECT_EQ(fake_.targets(), (std::vector<std::string>{Path("activityHistory.xml?executionExportStatus=false"),
                                                      Path("activityHistoryHierarchical/11.xml"),
                                                      Path("activityHistory/11.xml"),
                                                      Path("activityHistoryHierarchical/12.xml"),
                                                      Path("activityHistory/12.xml")}));
  // Index 2 is the POST for history 11, after the listing and that history's detail.
  EXPECT_EQ(FormValue(fake_.requests()[2].body, "data"),
            "<activityHistory><executionExportStatus>true</executionExportStatus></activityHistory>");
}

TEST_F(UmovMeTest, AHistoryWithoutDetailOrRefusedStaysInTheListing) {
  fake_.on("GET", Path("activityHistory.xml"), test::FakeReply(200, kListing));
  fake_.on("GET", Path("activityHistoryHierarchical/11.xml"), test::FakeReply::Dropped());
  fake_.on("GET", Path("activityHistoryHierarchical/12.xml"), test::FakeReply(200, kDetail));
  RecordingReader reader;
  Account(reader);
  reader.accept = false;
  reader.Execute();
  // Only history 12 got as far as being processed, and it was refused; history 11 lost its
  // connection before there was anything to read.
  EXPECT_EQ(reader.processed.size(), 1u);
  for (const auto& r : fake_.requests()) EXPECT_NE(r.method, "POST") << r.target;
  // The closing step runs even though no history was taken.
  EXPECT_EQ(reader.after, 1);
}

// A detail answered 200 but cut on the way is not read: it is read again on
// the next pass; one whose document is whole but wrong is set aside.
TEST_F(UmovMeTest, ACutDetailIsReadAgainAndAWrongOneSetAside) {
  const std::string detail = kDetail;
  // Three places to cut: the middle, inside a closing tag (five characters into it, after "</alt")
  // and three characters before the end, where almost the whole document has arrived.
  for (const std::size_t cut : {detail.size() / 2, detail.find("</alternativeIdentifier>") + 5, detail.size() - 3}) {
    SCOPED_TRACE(cut);
    test::HttpTestServer fake;
    fake.on("GET", Path("activityHistory.xml"), test::FakeReply(200, kListing));
    // This document arrives whole but closes "status" with another tag, so reading it again would
    // not help.
    fake.on("GET", Path("activityHistoryHierarchical/11.xml"),
            test::FakeReply(200, "<activityHistory><id>11</id><status>ok</x></activityHistory>"));
    fake.on("GET", Path("activityHistoryHierarchical/12.xml"), test::FakeReply(200, detail.substr(0, cut)));
    // Two replies for one path are given in turn: the first pass gets the cut detail and the
    // second the whole one.
    fake.on("GET", Path("activityHistoryHierarchical/12.xml"), test::FakeReply(200, detail));
    RecordingReader reader;
    Account(reader, fake);
    reader.Execute();
    EXPECT_TRUE(reader.processed.empty());
    // Exactly one id: the cut history 12 must not be set aside, or the second pass would not read
    // it.
    EXPECT_EQ(reader.setAside, std::set<std::string>{"11"});
    // The same reader runs again, so it still holds what it set aside, and only history 12 is
    // processed.
    reader.Execute();
    ASSERT_EQ(reader.processed.size(), 1u);
    EXPECT_EQ(reader.processed[0].Id, "12");
  }
}

TEST_F(UmovMeTest, AListingOfSizeZeroOrWithoutSizeProcessesNothing) {
  // The first two listings do carry an entry, which shows that the size decides; the last is an
  // empty body, which must not raise either.
  for (const char* listing : {"<result><size>0</size><entries><entry id=\"1\"/></entries></result>",
                              "<result><entries><entry id=\"1\"/></entries></result>", ""}) {
    test::HttpTestServer fake;
    fake.on("GET", "/api/" + std::string(kToken) + "/activityHistory.xml", test::FakeReply(200, listing));
    RecordingReader reader;
    reader.SetServer(fake.baseUrl() + "/api/");
    reader.SetToken(kToken);
    reader.Execute();
    // The single request is the listing itself: no detail was asked for and nothing was
    // acknowledged.
    EXPECT_EQ(fake.requests().size(), 1u) << listing;
    EXPECT_EQ(reader.after, 1);
  }
}

}  // namespace
}  // namespace orv
