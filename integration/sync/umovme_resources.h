/*
 * Objects here are filled through setters and then asked for their XML. The constructors call
 * Default, so a new object already has its starting values. Text is trimmed or cut as it is
 * stored, in most setters, so the getters show the shortened value. Numbered setters count from 1
 * and throw std::out_of_range for a number outside their range. Nothing checks that a field was
 * set before the XML is built.
 */
#pragma once
// The uMov.me resources the ERP writes: list custom fields, service locals
// (customers) with their classification, type and third dimension,
// schedules (visit tasks) and items (products). Each sets its path and writes
// its XML; the exchange itself is the base's (umovme_base.h). Elements whose
// value is blank are left out.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text_utils.h"
#include "umovme_base.h"

namespace orv {

// One entry of a custom field's list, written as a customFieldValue element with an internal and
// an external value.
struct TuMovMeCustomFieldValue {
  std::string InternalValue;
  std::string ExternalValue;
};
using TListCFV = std::vector<TuMovMeCustomFieldValue>;

// A list field hanging on one entity. The entity, its id and the field's own id or alternative
// identifier must be set before PrepareResource, since all of them can decide the path.
class TuMovMeUmvCustomField : public TuMovMeUmvBase {
 public:
  // No resource name is given to the base, as PrepareResource builds it. Within a constructor the
  // virtual call runs this class's Default, even when a derived object is being built.
  TuMovMeUmvCustomField() { Default(); }
  void Default() override;
  void PrepareResource() override;
  std::string GetXml() override;
  // No cancel document exists for this resource, so the text is empty; of the classes here, the
  // schedule alone builds one.
  std::string GetCancelXml() override { return {}; }

  // Keeps at most three bytes and doesn't trim; a shorter or empty value is taken whole.
  void SetFieldType(std::string_view value) { FFieldType = std::string(value.substr(0, 3)); }
  const std::string& GetFieldType() const { return FFieldType; }
  void SetEntity(TuMovMeEntity value) { FEntity = value; }
  TuMovMeEntity GetEntity() const { return FEntity; }
  std::string GetEntityStr() const;
  // The number sent is the enumerator's value plus one, so changing the values in TuMovMeEntity
  // changes what is sent.
  std::int16_t GetEntitySml() const { return static_cast<std::int16_t>(static_cast<int>(FEntity) + 1); }
  void SetEntityId(std::string_view value) { FEntityId = TrimCut(value, 10); }
  const std::string& GetEntityId() const { return FEntityId; }
  // Adds to the list and doesn't look for duplicates; Default empties it, which matters when one
  // object is reused for another list.
  void SetCustomFieldValue(const TuMovMeCustomFieldValue& value) { FCustomFieldValues.push_back(value); }
  const TListCFV& GetCustomFieldValues() const { return FCustomFieldValues; }

 private:
  std::string FFieldType;
  TuMovMeEntity FEntity = TuMovMeEntity::etAgent;
  std::string FEntityId;
  TListCFV FCustomFieldValues;
};

// A customer's record. The lengths in the setters cut longer text silently, so a caller gets no
// sign that the end was lost.
class TuMovMeUmvServiceLocal : public TuMovMeUmvBase {
 public:
  TuMovMeUmvServiceLocal() : TuMovMeUmvBase("serviceLocal") { Default(); }
  void Default() override;
  std::string GetXml() override;
  std::string GetCancelXml() override { return {}; }

  void SetActive(bool v) { FActive = v; }
  void SetCorporateName(std::string_view v) { FCorporateName = TrimCut(v, 100); }
  void SetState(std::string_view v) { FState = TrimCut(v, 10); }
  void SetCity(std::string_view v) { FCity = TrimCut(v, 50); }
  // Trimmed but not cut, as are the observation and the record complements.
  void SetCountry(std::string_view v) { FCountry = std::string(Trim(v)); }
  void SetDescription(std::string_view v) { FDescription = TrimCut(v, 100); }
  void SetGeoCoordinate(std::string_view v) { FGeoCoordinate = TrimCut(v, 60); }
  void SetStreet(std::string_view v) { FStreet = TrimCut(v, 100); }
  void SetZipCode(std::string_view v);
  const std::string& GetZipCode() const { return FZipCode; }
  void SetStreetType(std::string_view v) { FStreetType = TrimCut(v, 50); }
  void SetStreetNumber(std::int64_t v) { FStreetNumber = v; }
  void SetStreetComplement(std::string_view v) { FStreetComplement = TrimCut(v, 50); }
  void SetCellPhoneIdd(std::int64_t v) { FCellPhoneIdd = v; }
  void SetCellPhoneStd(std::int64_t v) { FCellPhoneStd = v; }
  void SetCellPhoneNumber(std::int64_t v) { FCellPhoneNumber = v; }
  void SetPhoneIdd(std::int64_t v) { FPhoneIdd = v; }
  void SetPhoneStd(std::int64_t v) { FPhoneStd = v; }
  void SetPhoneNumber(std::int64_t v) { FPhoneNumber = v; }
  void SetEmail(std::string_view v) { FEmail = TrimCut(v, 50); }
  void SetCityNeighborhood(std::string_view v) { FCityNeighborhood = TrimCut(v, 50); }
  void SetObservation(std::string_view v) { FObservation = std::string(Trim(v)); }
  void SetAccountable(std::string_view v) { FAccountable = TrimCut(v, 1); }
  // Takes n from 1 to 4. An n of 0 becomes a huge index after the subtraction, so at() throws
  // instead of writing outside the vector.
  void SetRecordComplement(int n, std::string_view v) { FRecordComplement.at(n - 1) = std::string(Trim(v)); }
  void SetRecordValue(int n, double v) { FRecordValue.at(n - 1) = v; }
  double GetRecordValue(int n) const { return FRecordValue.at(n - 1); }
  // Expects an XML fragment, as GetXml adds this and the next two values to the document as
  // markup.
  void SetAltIdServiceLocalType(std::string_view v) { FAltIdServiceLocalType = std::string(Trim(v)); }
  void SetAltIdServiceLocalClassification(std::string_view v) { FAltIdServiceLocalClassification = std::string(Trim(v)); }
  void SetAltIdServiceLocal3Dimension(std::string_view v) { FAltIdServiceLocal3Dimension = std::string(Trim(v)); }

 private:
  bool FActive = true;
  std::string FCorporateName, FState, FCity, FCountry, FDescription, FGeoCoordinate, FStreet, FZipCode, FStreetType;
  std::int64_t FStreetNumber = 0;
  std::string FStreetComplement;
  std::int64_t FCellPhoneIdd = 0, FCellPhoneStd = 0, FCellPhoneNumber = 0;
  std::int64_t FPhoneIdd = 0, FPhoneStd = 0, FPhoneNumber = 0;
  std::string FEmail, FCityNeighborhood, FObservation, FAccountable;
  // The sizes 4 and 5 must match the loops in GetXml, which index without a check.
  std::vector<std::string> FRecordComplement = std::vector<std::string>(4);
  std::vector<double> FRecordValue = std::vector<double>(5, 0.0);
  std::string FAltIdServiceLocalType, FAltIdServiceLocalClassification, FAltIdServiceLocal3Dimension;
};

// Classification, type and third dimension of service locals: one shape,
// their element and path named by `kName`.
class TuMovMeUmvServiceLocalKind : public TuMovMeUmvBaseId {
 public:
  // The name serves twice: the base receives it for the resource, and FName keeps it for the root
  // element of the XML.
  explicit TuMovMeUmvServiceLocalKind(const char* name) : TuMovMeUmvBaseId(name), FName(name) { Default(); }
  std::string GetXml() override;

 private:
  // Only the pointer is kept, so the text must outlive the object; the string literals of the
  // derived classes do.
  const char* FName;
};

class TuMovMeUmvServiceLocalClassification : public TuMovMeUmvServiceLocalKind {
 public:
  TuMovMeUmvServiceLocalClassification() : TuMovMeUmvServiceLocalKind("serviceLocalClassification") {}
};
class TuMovMeUmvServiceLocalType : public TuMovMeUmvServiceLocalKind {
 public:
  TuMovMeUmvServiceLocalType() : TuMovMeUmvServiceLocalKind("serviceLocalType") {}
};
// Its element is local3Dimension, without the serviceLocal prefix of the other two.
class TuMovMeUmvServiceLocallocal3Dimension : public TuMovMeUmvServiceLocalKind {
 public:
  TuMovMeUmvServiceLocallocal3Dimension() : TuMovMeUmvServiceLocalKind("local3Dimension") {}
};

// The order matters: the code sent is the position plus one, so a new enumerator goes last and
// needs the range check in GetActivitiesOrigin widened.
enum class TuMovMeActivitiesOrigin { oaAtividadeAgente, oaAtividadeLocal, oaAtividadePadrao, oaAtividadeManual };
// The order matches the code table in SetSituation, which has exactly four entries.
enum class TuMovMeSituation { StAguardandoEnvio, stEmCampo, stExecutada, stCancelada };
enum class TuMovMeOrigin { ogAPI };
enum class TuMovMePriority { ptMaisUrgente };

// A visit task. Origin, situation and priority are stored as the numeric codes that go into the
// XML, and the enumeration getters translate back on request.
class TuMovMeUmvSchedule : public TuMovMeUmvBase {
 public:
  TuMovMeUmvSchedule() : TuMovMeUmvBase("schedule") { Default(); }
  void Default() override;
  std::string GetXml() override;
  std::string GetCancelXml() override;

  void SetActive(bool v) { FActive = v; }
  void SetActivitiesOrigin(TuMovMeActivitiesOrigin v);
  TuMovMeActivitiesOrigin GetActivitiesOrigin() const;
  std::int16_t GetActivitiesOriginSml() const { return FActivitiesOrigin; }
  void SetAgent(std::int64_t v) { FAgent = v; }
  // Keeps the day alone, and SetHour the time alone, so one full timestamp can be passed to both:
  // 2.5 is stored as date 2 and hour 0.5.
  void SetDate(TDateTime v) { FDate = DateOf(v); }
  void SetHour(TDateTime v) { FHour = TimeOf(v); }
  // Stored as given, without splitting off the day or the time.
  void SetExecutionForecastEndDate(TDateTime v) { FExecutionForecastEndDate = v; }
  void SetExecutionForecastEndTime(TDateTime v) { FExecutionForecastEndTime = v; }
  void SetObservation(std::string_view v) { FObservation = std::string(Trim(v)); }
  // The platform takes schedules from the API only: the origin is always 3.
  void SetOrigin(TuMovMeOrigin) { FOrigin = 3; }
  TuMovMeOrigin GetOrigin() const { return TuMovMeOrigin::ogAPI; }
  void SetServiceLocal(std::int64_t v) { FServiceLocal = v; }
  void SetSituation(TuMovMeSituation v);
  // Takes any code unchecked, including ones TuMovMeSituation can't express.
  void SetSituationCode(std::int64_t code) { FSituation = code; }
  TuMovMeSituation GetSituation() const;
  std::int64_t GetSituationI64() const { return FSituation; }
  // The argument is ignored, as the enumeration has a single value.
  void SetPriority(TuMovMePriority) { FPriority = 0; }
  std::int64_t GetPriorityI64() const { return FPriority; }
  // Takes n from 1 to 10 and trims without cutting, whereas the item's method of the same name
  // cuts at 100.
  void SetCustomField(int n, std::string_view v) { FCustomField.at(n - 1) = std::string(Trim(v)); }
  // Gives the list itself for the caller to edit in place; each nonblank line becomes one
  // activity's alternative identifier.
  std::vector<std::string>& ActivityRelationship() { return FActivityRelationship; }
  void SetRecreateTaskOnPda(bool v) { FRecreateTaskOnPda = v; }

 private:
  bool FActive = true;
  std::int16_t FActivitiesOrigin = 1;
  std::int64_t FAgent = 0;
  TDateTime FDate = 0, FHour = 0, FExecutionForecastEndDate = 0, FExecutionForecastEndTime = 0;
  std::string FObservation;
  std::int16_t FOrigin = 3;
  std::int64_t FServiceLocal = 0;
  std::int64_t FSituation = 40;
  std::int64_t FPriority = 0;
  std::int64_t FTolerance[6] = {0, 0, 0, 0, 0, 0};
  std::vector<std::string> FCustomField = std::vector<std::string>(10);
  std::vector<std::string> FActivityRelationship;
  bool FRecreateTaskOnPda = false;
};

class TuMovMeUmvItem : public TuMovMeUmvBase {
 public:
  TuMovMeUmvItem() : TuMovMeUmvBase("item") { Default(); }
  void Default() override;
  std::string GetXml() override;
  std::string GetCancelXml() override { return {}; }

  // Returns a copy, so changes to it reach the item only through SetItemCategory; the subgroup
  // works the same way.
  TFieldBase GetItemCategory() const { return FItemCategory; }
  void SetItemCategory(const TFieldBase& v) { FItemCategory = v; }
  TFieldBase GetSubGroup() const { return FSubGroup; }
  void SetSubGroup(const TFieldBase& v) { FSubGroup = v; }
  void SetActive(bool v) { FActive = v; }
  void SetDescription(std::string_view v) { FDescription = TrimCut(v, 100); }
  void SetCustomField(int n, std::string_view v) { FCustomField.at(n - 1) = TrimCut(v, 100); }

 private:
  TFieldBase FItemCategory, FSubGroup;
  bool FActive = false;
  std::string FDescription;
  // Ten entries, matching the loop in GetXml and the range SetCustomField accepts.
  std::vector<std::string> FCustomField = std::vector<std::string>(10);
};

}  // namespace orv
