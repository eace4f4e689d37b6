/*
 * Runs one pass over the platform's listing of activity histories: it fetches the list, then each
 * history's detail, turns the XML into plain records and hands each record to
 * ProcessActivityHistory, whose answer decides whether the history is acknowledged. The readers
 * nest as the XML does, from the history down through its schedule, sections, items and fields to
 * the collected values. Values are kept as the text received, except the activity type, which is
 * looked up from the activity's alternative identifier. The hooks before and after the histories
 * frame the pass, and a requested stop ends it without the closing one.
 */
#include "umovme_history.h"

#include <utility>

#include "text_utils.h"

namespace orv {
namespace {

// Pairs an element name with a pointer to the member that receives it, so a reader is just a
// table. Only std::string members fit; a value of another type has to be set apart, as
// TypeActivity is.
template <class T>
using Fields = std::initializer_list<std::pair<const char*, std::string T::*>>;

// Each text from the child element of that name (empty when missing).
template <class T>
void Read(const pugi::xml_node& node, T& out, Fields<T> fields) {
  // Assigns whatever the member held before, so reading into a used record leaves no old text in
  // the listed members.
  for (const auto& [name, member] : fields) out.*member = umovme_xml::Child(node, name);
}

// The element children named `name` of a list node, in order.
std::vector<pugi::xml_node> Entries(const pugi::xml_node& list, const char* name) {
  // The nodes are handles into the parsed document, not copies, so the result must not outlive
  // that document.
  std::vector<pugi::xml_node> out;
  // Siblings of other names are skipped. A missing list is a null node in pugixml, whose child is
  // null too, so the result is then simply empty.
  for (auto n = list.child(name); n; n = n.next_sibling(name)) out.push_back(n);
  return out;
}

// Fills the place inside the schedule's own record. Phone numbers and address parts stay separate
// texts, unjoined and unchecked.
void ReadServiceLocal(const pugi::xml_node& n, TServiceLocal& s) {
  using S = TServiceLocal;
  Read<S>(n, s,
          {{"id", &S::Id},
           {"description", &S::Description},
           {"active", &S::Active},
           {"alternativeIdentifier", &S::AlternativeIdentifier},
           {"corporateName", &S::CorporateName},
           {"country", &S::Country},
           {"state", &S::State},
           {"city", &S::City},
           {"cityNeighborhood", &S::CityNeighborhood},
           {"street", &S::Street},
           {"streetNumber", &S::StreetNumber},
           {"streetComplement", &S::StreetComplement},
           {"zipCode", &S::ZipCode},
           {"cellphoneIdd", &S::CellphoneIdd},
           {"cellphoneStd", &S::CellphoneStd},
           {"cellphoneNumber", &S::CellphoneNumber},
           {"phoneIdd", &S::PhoneIdd},
           {"phoneStd", &S::PhoneStd},
           {"phoneNumber", &S::PhoneNumber},
           {"email", &S::Email},
           {"observation", &S::Observation},
           {"geoCoordinate", &S::GeoCoordinate},
           {"recordComplement1", &S::RecordComplement1},
           {"recordComplement2", &S::RecordComplement2},
           {"recordComplement3", &S::RecordComplement3},
           {"recordComplement4", &S::RecordComplement4},
           {"origin", &S::Origin},
           {"insertDateTime", &S::InsertDateTime},
           {"lastUpdateDateTime", &S::LastUpdateDateTime}});
}

// Reads the schedule's own texts first, then its three nested elements. Any of those may be
// missing: the null node gives empty texts, not an error.
void ReadSchedule(const pugi::xml_node& n, TSchedule& s) {
  using S = TSchedule;
  Read<S>(n, s,
          {{"id", &S::Id},
           {"alternativeIdentifier", &S::AlternativeIdentifier},
           {"date", &S::Date},
           {"hour", &S::Hour},
           {"recreateTaskOnPda", &S::RecreateTaskOnPda},
           {"observation", &S::Observation},
           {"origin", &S::Origin},
           {"executionDate", &S::ExecutionDate},
           {"executionHour", &S::ExecutionHour},
           {"exportSituation", &S::ExportSituation},
           {"active", &S::Active},
           {"activitiesOrigin", &S::ActivitiesOrigin},
           {"customField1", &S::CustomField1},
           {"customField2", &S::CustomField2},
           {"customField3", &S::CustomField3},
           {"customField4", &S::CustomField4},
           {"customField5", &S::CustomField5},
           {"customField6", &S::CustomField6},
           {"customField7", &S::CustomField7},
           {"customField8", &S::CustomField8},
           {"customField9", &S::CustomField9},
           {"customField10", &S::CustomField10},
           {"executionStartDate", &S::ExecutionStartDate},
           {"executionStartTime", &S::ExecutionStartTime},
           {"executionEndTime", &S::ExecutionEndTime},
           {"accessToken", &S::AccessToken},
           {"ignoringCanceledOnQuery", &S::IgnoringCanceledOnQuery}});
  // ParseAgent is static, so this free function can use it without an exchange object.
  TuMovMeHttpGetActivityHistoryHierarchical::ParseAgent(n.child("agent"), s.Agent);
  ReadServiceLocal(n.child("serviceLocal"), s.ServiceLocal);
  s.Situation.Id = umovme_xml::Child(n.child("situation"), "id");
  s.Situation.Description = umovme_xml::Child(n.child("situation"), "description");
}

// Joins a field's definition with what was collected for it, which sits one level down in
// fieldHistory. Without that element the value is empty, so a caller can't tell an unanswered
// field from one answered with an empty text.
TField ReadField(const pugi::xml_node& n) {
  using F = TField;
  TField f;
  Read<F>(n, f,
          {{"id", &F::Id},
           {"alternativeIdentifier", &F::AlternativeIdentifier},
           {"mobilePageNumber", &F::MobilePageNumber},
           {"order", &F::Order},
           {"nullable", &F::Nullable},
           {"description", &F::Description},
           {"updatable", &F::Updatable},
           {"visible", &F::Visible},
           {"tip", &F::Tip},
           {"type", &F::Typex},
           {"active", &F::Active},
           {"showValueInMobile", &F::ShowValueInMobile},
           {"showDataCollected", &F::ShowDataCollected},
           {"persistent", &F::Persistent},
           {"locked", &F::Locked},
           {"roundNumber", &F::RoundNumber},
           {"uniqueField", &F::UniqueField},
           {"fillLeftZeros", &F::FillLeftZeros}});
  using H = TFieldHistory;
  // The field and its history each have an id and they are kept apart: the one read here goes to
  // FieldHistory, not to the field.
  Read<H>(n.child("fieldHistory"), f.FieldHistory,
          {{"id", &H::Id}, {"value", &H::Value}, {"valueForExibition", &H::ValueForExibition}, {"status", &H::Status}});
  return f;
}

TItem ReadItem(const pugi::xml_node& n) {
  using I = TItem;
  TItem item;
  Read<I>(n, item,
          {{"id", &I::Id},
           {"description", &I::Description},
           {"alternativeIdentifier", &I::AlternativeIdentifier},
           {"customField1", &I::CustomField1},
           {"active", &I::Active}});
  // Fields keep the document's order and repeats are kept, so a lookup by identifier must expect
  // more than one match.
  for (const auto& f : Entries(n.child("fields"), "field")) item.Fields.push_back(ReadField(f));
  return item;
}

// The order element is stored as text but not used for sorting; sections and their items stay as
// the reply lists them.
TSection ReadSection(const pugi::xml_node& n) {
  using S = TSection;
  TSection s;
  Read<S>(n, s,
          {{"id", &S::Id},
           {"description", &S::Description},
           {"order", &S::Order},
           {"alternativeIdentifier", &S::AlternativeIdentifier},
           {"active", &S::Active},
           {"mandatory", &S::Mandatory},
           {"useItem", &S::UseItem},
           {"findItemsByIdentifier", &S::FindItemsByIdentifier},
           {"itemFillMode", &S::ItemFillMode},
           {"groupingItemsTypeOnMobile", &S::GroupingItemsTypeOnMobile},
           {"activityHistoryReportType", &S::ActivityHistoryReportType},
           {"displayItemsInMobile", &S::DisplayItemsInMobile},
           {"seeItemsCollectedAutomatically", &S::SeeItemsCollectedAutomatically},
           {"quizMode", &S::QuizMode},
           {"locked", &S::Locked},
           {"markCompleteGroup", &S::MarkCompleteGroup},
           {"executionWayItem", &S::ExecutionWayItem},
           {"cleanFilterSearchItem", &S::CleanFilterSearchItem}});
  for (const auto& i : Entries(n.child("items"), "item")) s.Items.push_back(ReadItem(i));
  return s;
}

// Latitude and longitude stay text, so a point without a position comes out empty and not as zero.
TGeoCoordinate ReadGeo(const pugi::xml_node& n) {
  using G = TGeoCoordinate;
  TGeoCoordinate g;
  Read<G>(n, g,
          {{"id", &G::Id},
           {"date", &G::Date},
           {"hour", &G::Hour},
           {"latitude", &G::Latitude},
           {"longitude", &G::Longitude},
           {"type", &G::TypeGeo},
           {"observation", &G::Observation},
           {"provider", &G::Provider},
           {"withGps", &G::WithGps},
           {"gpsEnabled", &G::GpsEnabled},
           {"networkEnabled", &G::NetworkEnabled}});
  return g;
}

}  // namespace

void TuMovMeHttpGetActivityHistoryHierarchical::Default() {
  // The base goes first so that the value set below stands, whatever the base sets.
  TuMovMeUmvBase::Default();
  FImportAll = false;
}

void TuMovMeHttpGetActivityHistoryHierarchical::ParseAgent(const pugi::xml_node& n, TAgent& a) {
  using A = TAgent;
  Read<A>(n, a,
          {{"id", &A::Id},
           {"name", &A::Name},
           {"login", &A::Login},
           {"active", &A::Active},
           {"alternativeIdentifier", &A::AlternativeIdentifier},
           {"validateClient", &A::ValidateClient},
           {"centerwebUser", &A::CenterwebUser},
           {"centerwebUserRole", &A::CenterwebUserRole},
           {"mobileUser", &A::MobileUser},
           {"biUser", &A::BiUser},
           {"biUserRole", &A::BiUserRole},
           {"inputWebAsAnotherUser", &A::InputWebAsAnotherUser},
           {"observation", &A::Observation},
           {"country", &A::Country},
           {"state", &A::State},
           {"city", &A::City},
           {"neighborhood", &A::Neighborhood},
           {"streetType", &A::StreetType},
           {"street", &A::Street},
           {"streetComplement", &A::StreetComplement},
           {"email", &A::Email},
           {"changePassword", &A::ChangePassword},
           {"recordComplement1", &A::RecordComplement1},
           {"recordComplement2", &A::RecordComplement2},
           {"lastSynchronismDate", &A::LastSynchronismDate},
           {"lastSynchronismTime", &A::LastSynchronismTime},
           {"exportStatus", &A::ExportStatus},
           {"discoveryStep", &A::DiscoveryStep},
           {"viewServiceLocal", &A::ViewServiceLocal},
           {"imeiLastSynchronism", &A::ImeiLastSynchronism},
           {"lockLoginInChangeImei", &A::LockLoginInChangeImei},
           {"blocked", &A::Blocked},
           {"wrongLoginAttempts", &A::WrongLoginAttempts},
           {"rootUser", &A::RootUser}});
}

// Builds the whole record from one detail reply. Every text is copied into the record, so it stays
// valid after the local document is gone. Parse failures leave as exceptions, which Execute sorts
// into those to try again and those to set aside.
TActivityHistory TuMovMeHttpGetActivityHistoryHierarchical::ParseActivityHistoryText(const std::string& reply) {
  TActivityHistory h;
  pugi::xml_document doc;
  umovme_xml::Parse(reply, doc);
  // A document with another root gives a null node here, and the record then has empty texts and
  // no sections or coordinates.
  const auto root = doc.child("activityHistory");
  using H = TActivityHistory;
  Read<H>(root, h,
          {{"id", &H::Id},
           {"startTimeOnSystem", &H::StartTimeOnSystem},
           {"finishTimeOnSystem", &H::FinishTimeOnSystem},
           {"status", &H::Status}});
  using A = TActivity;
  Read<A>(root.child("activity"), h.Activity,
          {{"id", &A::Id},
           {"description", &A::Description},
           {"alternativeIdentifier", &A::AlternativeIdentifier},
           {"displayOrder", &A::DisplayOrder},
           {"active", &A::Active},
           {"comunicationType", &A::ComunicationType},
           {"executionType", &A::ExecutionType}});
  // Must follow the reading of the activity, since the type comes from the alternative identifier
  // just stored there.
  h.TypeActivity = TuMovMeUmvLib::GetActivity(h.Activity.AlternativeIdentifier);
  ReadSchedule(root.child("schedule"), h.Schedule);
  for (const auto& s : Entries(root.child("sections"), "section")) h.Sections.push_back(ReadSection(s));
  for (const auto& g : Entries(root.child("geoCoordinates"), "geoCoordinate")) h.GeoCoordinates.push_back(ReadGeo(g));
  return h;
}

// Posts a small document with the single flag executionExportStatus, as the text true or false, to
// the history's own address. Execute passes only true, after the history was processed.
void TuMovMeHttpGetActivityHistoryHierarchical::AcknowledgeActivityHistory(const std::string& id, bool exported) {
  pugi::xml_document doc;
  auto root = doc.append_child("activityHistory");
  root.append_child("executionExportStatus").text().set(exported ? "true" : "false");
  HttpPost(AccountUrl("activityHistory/" + Seg(id) + ".xml"), umovme_xml::Serialize(root));
}

void TuMovMeHttpGetActivityHistoryHierarchical::Execute(const TFilter&) {
  // Runs before the listing is requested, so this step happens even when there is nothing to
  // import.
  BeforeActivityHistories();
  // The query comes from FFilter, not from the unnamed argument. It is appended unchanged, so it
  // must bring its own separator from the path.
  const std::string listUrl = AccountUrl("activityHistory.xml") + FFilter;
  std::string failure;
  const std::string listing = HttpGet(listUrl, &failure);
  // A failed listing is logged but doesn't end the pass; the closing hook can still run.
  if (!failure.empty()) SaveErrorLog("Históricos não lidos: GET " + listUrl + ": " + failure);
  pugi::xml_document doc;
  // A blank reply is not parsed and leaves the document empty. This parse is outside the try
  // below, so an exception here leaves Execute before the closing hook.
  if (!Trim(listing).empty()) umovme_xml::Parse(listing, doc);
  const auto result = doc.child("result");
  const int size = XmlToInt(umovme_xml::Child(result, "size"));
  // The size only opens the loop; the entries present set how often it runs. With a size of 50 and
  // 20 entries in the reply, 20 are handled.
  if (size > 0) {
    for (const auto& entry : Entries(result.child("entries"), "entry")) {
      // Checked before each history, never in the middle of one. What was acknowledged stays so,
      // the rest waits for another pass, and AfterActivityHistories is skipped.
      if (StopRequested()) return;
      const std::string id(Trim(entry.attribute("id").value()));
      // Tested before the detail is requested, so a history set aside costs no further request.
      if (id.empty() || IsActivityHistorySetAside(id)) continue;
      const std::string detailUrl = AccountUrl("activityHistoryHierarchical/" + Seg(id) + ".xml");
      // The variable is shared with the earlier requests; clearing it keeps an old message from
      // being logged against this history.
      failure.clear();
      const std::string detail = HttpGet(detailUrl, &failure);
      if (!failure.empty()) SaveErrorLog("Histórico " + id + ": detalhe não lido: GET " + detailUrl + ": " + failure);
      // No detail: left in the listing, read again by the next pass.
      if (Trim(detail).empty()) continue;
      TActivityHistory history;
      // Only the parse is guarded; an exception from ProcessActivityHistory is not caught here.
      // The handler for CutShort must stay first, or a reply cut on the way would be set aside
      // instead of being read again.
      try {
        history = ParseActivityHistoryText(detail);
      } catch (const umovme_xml::CutShort& e) {
        // cut on the way: not read, so left in the listing for the next pass
        SaveErrorLog("Histórico " + id + ": detalhe não lido: GET " + detailUrl + ": " + e.what());
        continue;
      } catch (const std::exception& e) {
        // one unreadable detail keeps no other history from coming
        SaveErrorLog("Histórico " + id + ": detalhe recusado: " + e.what());
        // Set aside without being acknowledged: the platform is not told it was exported, and the
        // check at the top of the loop skips it.
        SetActivityHistoryAside(id);
        continue;
      }
      // The acknowledgement comes last, so an interruption before it makes the history come again
      // instead of being lost; processing must therefore cope with a repeat. Of three histories,
      // one processed, one cut short and one unreadable, only the first is acknowledged, the
      // second is tried again and the third is set aside.
      if (ProcessActivityHistory(history)) AcknowledgeActivityHistory(id, true);
    }
  }
  // Also reached when the listing was empty or some histories were skipped, so the work done here
  // can't assume that anything was imported.
  AfterActivityHistories();
}

}  // namespace orv
