/*
 * Turns the fields of each resource into the XML to send, and builds the path of custom fields.
 * Default puts in starting values, the setters fill in the rest, and GetXml builds a new pugixml
 * document on each call, so it can be called again after a change. Plain values go through Element
 * and ready-made XML through AppendFragment; the order of the calls is the order of the elements.
 * Enumerations are written as numeric codes, which the schedule converts in both directions.
 */
#include "umovme_resources.h"

#include "text_utils.h"

namespace orv {

using umovme_xml::Element;

namespace {

std::string Num(std::int64_t v) { return std::to_string(v); }

}  // namespace

// ---------------------------------------------------------------- custom field

void TuMovMeUmvCustomField::Default() {
  // The base's defaults come first, so the values set below are the ones that stand.
  TuMovMeUmvBase::Default();
  FFieldType = "L";
  FEntity = TuMovMeEntity::etAgent;
  FEntityId.clear();
  FCustomFieldValues.clear();
}

std::string TuMovMeUmvCustomField::GetEntityStr() const {
  switch (FEntity) {
    case TuMovMeEntity::etAgent: return "agent";
    case TuMovMeEntity::etLocal: return "serviceLocal";
    case TuMovMeEntity::etItem: return "item";
    case TuMovMeEntity::etSchedule: return "schedule";
  }
  // Reached only by a value outside the enumeration; it falls back to the entity that Default
  // chooses.
  return "agent";
}

// Replaces the resource name after the base's step, because the path depends on the owning entity.
// For etLocal, entity id 15, no id of its own and identifier CP, plain segments give
// serviceLocal/15/customField/alternativeIdentifier/CP. With a nonzero FId the name ends at
// customField.
void TuMovMeUmvCustomField::PrepareResource() {
  TuMovMeUmvBase::PrepareResource();
  FResourceName = GetEntityStr() + "/" + Seg(FEntityId) + "/customField";
  if (FId == 0) FResourceName += "/alternativeIdentifier/" + Seg(FAlternativeIdentifier);
}

std::string TuMovMeUmvCustomField::GetXml() {
  pugi::xml_document doc;
  auto root = doc.append_child("customField");
  Element(root, "id", GetIdStr());
  Element(root, "fieldType", FFieldType);
  Element(root, "alternativeIdentifier", FAlternativeIdentifier);
  Element(root, "entity", Num(GetEntitySml()));
  // The parent is created only when there are values, so an empty list leaves no empty
  // customFieldValues element.
  if (!FCustomFieldValues.empty()) {
    auto values = root.append_child("customFieldValues");
    for (const auto& v : FCustomFieldValues) {
      auto value = values.append_child("customFieldValue");
      Element(value, "internalValue", v.InternalValue);
      Element(value, "externalValue", v.ExternalValue);
    }
  }
  return umovme_xml::Serialize(root);
}

// ---------------------------------------------------------------- service local

void TuMovMeUmvServiceLocal::Default() {
  TuMovMeUmvBase::Default();
  FActive = true;
  FCorporateName = FState = FCity = FCountry = FDescription = FGeoCoordinate = FStreet = FZipCode = FStreetType = {};
  FStreetNumber = 0;
  FStreetComplement.clear();
  FCellPhoneIdd = FCellPhoneStd = FCellPhoneNumber = FPhoneIdd = FPhoneStd = FPhoneNumber = 0;
  FEmail = FCityNeighborhood = FObservation = FAccountable = {};
}

// Dots go before the cut, so they don't use up the ten characters: "12.345-678" is stored as
// "12345-678".
void TuMovMeUmvServiceLocal::SetZipCode(std::string_view v) { FZipCode = TrimCut(ReplaceAll(v, ".", ""), 10); }

std::string TuMovMeUmvServiceLocal::GetXml() {
  pugi::xml_document doc;
  auto root = doc.append_child("serviceLocal");
  Element(root, "active", BoolToXml(FActive));
  Element(root, "corporateName", FCorporateName);
  Element(root, "alternativeIdentifier", FAlternativeIdentifier);
  Element(root, "state", FState);
  Element(root, "city", FCity);
  Element(root, "country", FCountry);
  Element(root, "description", FDescription);
  Element(root, "geoCoordinate", FGeoCoordinate);
  Element(root, "street", FStreet);
  Element(root, "zipCode", FZipCode);
  Element(root, "streetType", FStreetType);
  // A zero reaches Element as the text "0", not as a blank; the same holds for the phone parts
  // below.
  Element(root, "streetNumber", Num(FStreetNumber));
  Element(root, "streetComplement", FStreetComplement);
  Element(root, "cellphoneIdd", Num(FCellPhoneIdd));
  Element(root, "cellphoneStd", Num(FCellPhoneStd));
  Element(root, "cellphoneNumber", Num(FCellPhoneNumber));
  Element(root, "phoneIdd", Num(FPhoneIdd));
  Element(root, "phoneStd", Num(FPhoneStd));
  Element(root, "phoneNumber", Num(FPhoneNumber));
  Element(root, "email", FEmail);
  Element(root, "cityNeighborhood", FCityNeighborhood);
  Element(root, "observation", FObservation);
  Element(root, "accountable", FAccountable);
  // Element names count from 1 and the vector from 0: i = 0 writes recordComplement1. The
  // temporary name lives until the call returns, so its c_str() stays valid.
  for (int i = 0; i < 4; ++i)
    Element(root, ("recordComplement" + Num(i + 1)).c_str(), FRecordComplement[i]);
  for (int i = 0; i < 5; ++i) Element(root, ("recordValue" + Num(i + 1)).c_str(), FloatToXml(FRecordValue[i]));
  // Despite their names, these three fields are added as XML fragments and not as text values, so
  // they must hold markup rather than bare identifiers.
  umovme_xml::AppendFragment(root, FAltIdServiceLocalType);
  umovme_xml::AppendFragment(root, FAltIdServiceLocalClassification);
  umovme_xml::AppendFragment(root, FAltIdServiceLocal3Dimension);
  return umovme_xml::Serialize(root);
}

// ---------------------------------------------------------------- classification, type, third dimension

std::string TuMovMeUmvServiceLocalKind::GetXml() {
  pugi::xml_document doc;
  // The root element takes the name given to the constructor, which lets one method serve all
  // three kinds.
  auto root = doc.append_child(FName);
  Element(root, "id", GetIdStr());
  Element(root, "description", FDescription);
  Element(root, "alternativeIdentifier", FAlternativeIdentifier);
  Element(root, "active", GetActiveStr());
  return umovme_xml::Serialize(root);
}

// ---------------------------------------------------------------- schedule

void TuMovMeUmvSchedule::Default() {
  TuMovMeUmvBase::Default();
  FActive = true;
  // Code 1 reads back as oaAtividadeAgente, and the 40 set below as stEmCampo.
  FActivitiesOrigin = 1;
  FAgent = 0;
  // Day and time are taken when Default runs, so a schedule whose date is never set keeps the
  // moment of its construction or last reset.
  FDate = Date();
  FHour = TimeOf(Now());
  FExecutionForecastEndDate = FExecutionForecastEndTime = 0;
  FObservation.clear();
  FOrigin = 3;
  FServiceLocal = 0;
  FSituation = 40;
  FPriority = 0;
  for (auto& t : FTolerance) t = 0;
  // Must stay at ten entries: GetXml indexes them without a bounds check.
  FCustomField.assign(10, {});
  FActivityRelationship.clear();
  FRecreateTaskOnPda = false;
}

void TuMovMeUmvSchedule::SetActivitiesOrigin(TuMovMeActivitiesOrigin v) {
  // The enumeration counts from 0 and the stored code from 1, so oaAtividadeManual (3) is stored
  // as 4.
  FActivitiesOrigin = static_cast<std::int16_t>(static_cast<int>(v) + 1);
}

TuMovMeActivitiesOrigin TuMovMeUmvSchedule::GetActivitiesOrigin() const {
  // The check keeps a code outside 1 to 4 from being cast to a value the enumeration doesn't name.
  if (FActivitiesOrigin >= 1 && FActivitiesOrigin <= 4)
    return static_cast<TuMovMeActivitiesOrigin>(FActivitiesOrigin - 1);
  return TuMovMeActivitiesOrigin::oaAtividadeAgente;
}

void TuMovMeUmvSchedule::SetSituation(TuMovMeSituation v) {
  // Indexed by the enumerator's position: stExecutada is 2 and gives 50. Reordering
  // TuMovMeSituation without this table would send wrong codes.
  static constexpr std::int64_t kCodes[] = {30, 40, 50, 70};
  FSituation = kCodes[static_cast<int>(v)];
}

TuMovMeSituation TuMovMeUmvSchedule::GetSituation() const {
  switch (FSituation) {
    case 40: return TuMovMeSituation::stEmCampo;
    case 50: return TuMovMeSituation::stExecutada;
    case 70: return TuMovMeSituation::stCancelada;
    // Takes 30 and any code the enumeration has no name for, such as a 60 stored by
    // SetSituationCode; GetSituationI64 still gives the stored number.
    default: return TuMovMeSituation::StAguardandoEnvio;
  }
}

std::string TuMovMeUmvSchedule::GetXml() {
  // Runs parallel to FTolerance: the name at position i labels the value at position i, so both
  // must keep the same order and length.
  static const char* const kTolerances[] = {"toleranceBeforeStart", "toleranceAfterStart", "toleranceBeforeEnd",
                                            "toleranceAfterEnd",    "toleranceBlockBefore", "toleranceBlockAfter"};
  pugi::xml_document doc;
  auto root = doc.append_child("schedule");
  Element(root, "active", BoolToXml(FActive));
  Element(root, "activitiesOrigin", Num(FActivitiesOrigin));
  auto agent = root.append_child("agent");
  Element(agent, "id", Num(FAgent));
  Element(root, "alternativeIdentifier", FAlternativeIdentifier);
  Element(root, "date", DateToXml(FDate));
  Element(root, "hour", TimeToXml(FHour));
  Element(root, "executionForecastEndDate", DateToXml(FExecutionForecastEndDate));
  Element(root, "executionForecastEndTime", TimeToXml(FExecutionForecastEndTime));
  Element(root, "id", GetIdStr());
  Element(root, "observation", FObservation);
  Element(root, "origin", Num(FOrigin));
  auto situation = root.append_child("situation");
  Element(situation, "id", Num(FSituation));
  Element(root, "priority", Num(FPriority));
  for (int i = 0; i < 6; ++i) Element(root, kTolerances[i], Num(FTolerance[i]));
  Element(root, "recreateTaskOnPda", BoolToXml(FRecreateTaskOnPda));
  auto local = root.append_child("serviceLocal");
  Element(local, "id", Num(FServiceLocal));
  bool anyActivity = false;
  // Looks for a nonblank line first, so that a list of blanks alone creates no
  // activityRelationship element.
  for (const auto& line : FActivityRelationship) anyActivity = anyActivity || !Trim(line).empty();
  if (anyActivity) {
    auto list = root.append_child("activityRelationship");
    for (const auto& line : FActivityRelationship) {
      // Blank lines between others are passed over: "A", "", "B" gives two activities. The
      // trimming serves only this test; the line is handed on as it stands.
      if (Trim(line).empty()) continue;
      auto activity = list.append_child("activity");
      Element(activity, "alternativeIdentifier", line);
    }
  }
  for (int i = 0; i < 10; ++i) Element(root, ("customField" + Num(i + 1)).c_str(), FCustomField[i]);
  return umovme_xml::Serialize(root);
}

std::string TuMovMeUmvSchedule::GetCancelXml() {
  pugi::xml_document doc;
  auto root = doc.append_child("schedule");
  root.append_child("alternativeIdentifier").text().set(GetIdStr().c_str());
  // The same code SetSituation stores for stCancelada; the object's own FSituation is neither read
  // nor changed.
  root.append_child("situation").append_child("id").text().set("70");
  return umovme_xml::Serialize(root);
}

// ---------------------------------------------------------------- item

void TuMovMeUmvItem::Default() {
  TuMovMeUmvBase::Default();
  ClearFieldBase(FItemCategory);
  ClearFieldBase(FSubGroup);
  // An item is written as inactive until SetActive(true) is called, unlike a service local, which
  // starts active.
  FActive = false;
  FDescription.clear();
  FCustomField.assign(10, {});
}

std::string TuMovMeUmvItem::GetXml() {
  pugi::xml_document doc;
  auto root = doc.append_child("item");
  Element(root, "id", GetIdStr());
  // Only the Xml member of the subgroup, and of the category below, is used here.
  umovme_xml::AppendFragment(root, FSubGroup.Xml);
  Element(root, "description", FDescription);
  Element(root, "alternativeIdentifier", FAlternativeIdentifier);
  Element(root, "active", BoolToXml(FActive));
  umovme_xml::AppendFragment(root, FItemCategory.Xml);
  for (int i = 0; i < 10; ++i) Element(root, ("customField" + Num(i + 1)).c_str(), FCustomField[i]);
  return umovme_xml::Serialize(root);
}

}  // namespace orv
