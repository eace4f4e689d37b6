#pragma once
// The reader of executed activity histories: lists the account's histories
// not yet exported, reads each in its hierarchical form into a
// TActivityHistory, hands it to the descendant and acknowledges it on the
// platform (executionExportStatus true). A history listed again after it was
// acknowledged (changed on the platform, or its acknowledgement lost) is read
// as any other: the descendant compares it with what it wrote.
//
// A history whose detail could not be read (no answer) is skipped and left
// unacknowledged, so the next pass reads it again; a history the descendant
// could not turn into ERP data (ProcessActivityHistory false) is not
// acknowledged either. Only a history the ERP holds leaves the listing.
#include <string>
#include <string_view>
#include <vector>

#include "text_utils.h"
#include "umovme_base.h"

namespace orv {

struct TActivity {
  std::string Id, Description, AlternativeIdentifier, DisplayOrder, Active, ComunicationType, ExecutionType;
};

struct TAgent {
  std::string Id, Name, Login, Active, AlternativeIdentifier, ValidateClient, CenterwebUser, CenterwebUserRole,
      MobileUser, BiUser, BiUserRole, InputWebAsAnotherUser, Observation, Country, State, City, Neighborhood,
      StreetType, Street, StreetComplement, Email, ChangePassword, RecordComplement1, RecordComplement2,
      LastSynchronismDate, LastSynchronismTime, ExportStatus, DiscoveryStep, ViewServiceLocal, ImeiLastSynchronism,
      LockLoginInChangeImei, Blocked, WrongLoginAttempts, RootUser;
};

struct TServiceLocal {
  std::string Id, Description, Active, AlternativeIdentifier, CorporateName, Country, State, City, CityNeighborhood,
      Street, StreetNumber, StreetComplement, ZipCode, CellphoneIdd, CellphoneStd, CellphoneNumber, PhoneIdd,
      PhoneStd, PhoneNumber, Email, Observation, GeoCoordinate, RecordComplement1, RecordComplement2,
      RecordComplement3, RecordComplement4, Origin, InsertDateTime, LastUpdateDateTime;
};

struct TSituation {
  std::string Id, Description;
};

struct TSchedule {
  std::string Id, AlternativeIdentifier, Date, Hour, RecreateTaskOnPda, Observation, Origin, ExecutionDate,
      ExecutionHour, ExportSituation, Active, ActivitiesOrigin, CustomField1, CustomField2, CustomField3,
      CustomField4, CustomField5, CustomField6, CustomField7, CustomField8, CustomField9, CustomField10,
      ExecutionStartDate, ExecutionStartTime, ExecutionEndTime, AccessToken, IgnoringCanceledOnQuery;
  TAgent Agent;
  TServiceLocal ServiceLocal;
  TSituation Situation;
};

struct TFieldHistory {
  std::string Id, Value, ValueForExibition, Status;
};

struct TField {
  std::string Id, AlternativeIdentifier, MobilePageNumber, Order, Nullable, Description, Updatable, Visible, Tip,
      Typex, Active, ShowValueInMobile, ShowDataCollected, Persistent, Locked, RoundNumber, UniqueField,
      FillLeftZeros;
  TFieldHistory FieldHistory;
};

struct TItem {
  std::string Id, Description, AlternativeIdentifier, CustomField1, Active;
  std::vector<TField> Fields;
};

struct TSection {
  std::string Id, Description, Order, AlternativeIdentifier, Active, Mandatory, UseItem, FindItemsByIdentifier,
      ItemFillMode, GroupingItemsTypeOnMobile, ActivityHistoryReportType, DisplayItemsInMobile,
      SeeItemsCollectedAutomatically, QuizMode, Locked, MarkCompleteGroup, ExecutionWayItem, CleanFilterSearchItem;
  std::vector<TItem> Items;
};

struct TGeoCoordinate {
  std::string Id, Date, Hour, Latitude, Longitude, TypeGeo, Observation, Provider, WithGps, GpsEnabled,
      NetworkEnabled, ActivityHistory;
};

struct TActivityHistory {
  std::string Id, StartTimeOnSystem, FinishTimeOnSystem, Status;
  TActivity Activity;
  TSchedule Schedule;
  std::vector<TSection> Sections;
  TuMovMeActivity TypeActivity = TuMovMeActivity::acPedidoVenda;
  std::vector<TGeoCoordinate> GeoCoordinates;
};

struct TFilter {
  TDateTime InitialStartTimeOnSystem = 0;
  TDateTime EndFinishTimeOnSystem = 0;
};

class TuMovMeHttpGetActivityHistoryHierarchical : public TuMovMeUmvBase {
 public:
  void Default() override;
  std::string GetCancelXml() override { return {}; }

  void Execute(const TFilter& filter = {});

  void SetAgentId(std::string_view value) { FAgendId = std::string(Trim(value)); }
  const std::string& GetAgentId() const { return FAgendId; }
  void SetImportAll(bool value) { FImportAll = value; }
  bool GetImportAll() const { return FImportAll; }
  void SetFilter(std::string_view value) { FFilter = std::string(Trim(value)); }
  const std::string& GetFilter() const { return FFilter; }

  static void ParseAgent(const pugi::xml_node& agent, TAgent& out);
  // Throws std::runtime_error for a reply that is not well-formed XML or whose
  // text is in no encoding read.
  static TActivityHistory ParseActivityHistoryText(const std::string& reply);
  void AcknowledgeActivityHistory(const std::string& id, bool exported);

 protected:
  // True when the history may leave the listing (its ERP data is written, or
  // it carries none); false keeps it for the next pass.
  virtual bool ProcessActivityHistory(const TActivityHistory& history) = 0;
  virtual void BeforeActivityHistories() = 0;
  virtual void AfterActivityHistories() = 0;
  // True for a history set aside (refused by its own data before): neither
  // read nor acknowledged, it stays in the listing.
  virtual bool IsActivityHistorySetAside(const std::string&) { return false; }
  // Sets aside a history whose detail cannot be read, once it was logged.
  virtual void SetActivityHistoryAside(const std::string&) {}
  // Asked between histories: true ends the listing early (the service stops).
  virtual bool StopRequested() const { return GetHttpOptions().Cancel && GetHttpOptions().Cancel(); }

 private:
  std::string FAgendId;
  bool FImportAll = false;
  std::string FFilter;
};

}  // namespace orv
