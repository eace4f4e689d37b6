#pragma once
// Base of the domain layer's query classes. A query class borrows a connection,
// writes its statement in BuildSQL from filter values set through its own
// setters (values only through the literal helpers), gives the filters their
// defaults in InitializeParams, and reads the current row by column position
// through typed getters. Failures come back as False with MessageResult.
//
//   class TOrvQryThing : public TOrvDBQueryBase {
//    public:
//     using TOrvDBQueryBase::TOrvDBQueryBase;
//     ...
//    protected:
//     void BuildSQL() override;
//   };
//   auto qry = TOrvDBQueryBase::Create<TOrvQryThing>(connection);
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "orv_database.h"
#include "orv_query.h"

namespace orv {

class TOrvDBQueryBase : public TOrvDatabase {
 protected:
  // Query objects are made through Create, so InitializeParams runs on the
  // finished object.
  class CreateKey {
    friend class TOrvDBQueryBase;
    CreateKey() = default;
  };

 public:
  TOrvDBQueryBase(CreateKey, TOrvConnection& connection);
  ~TOrvDBQueryBase() override;

  // Makes a query object: InitializeParams, then both integration ids -1.
  template <class T = TOrvDBQueryBase, class... Args>
  static std::unique_ptr<T> Create(TOrvConnection& connection, Args&&... args) {
    auto query = std::make_unique<T>(CreateKey{}, connection, std::forward<Args>(args)...);
    TOrvDBQueryBase& base = *query;
    base.InitializeParams();
    base.FIntegrRestCompanyID = -1;
    base.FIntegrRestEnvironmentID = -1;
    return query;
  }

  std::vector<std::string>& SQL() { return FQuery->SQL(); }

  // Builds the statement and runs it; True when it gave at least one row.
  // Nothing found leaves MessageResult as it was; a failure sets it.
  bool Open();
  // The same, calling resultFields once when rows were found; nothing found
  // gives "Registro Não Encontrado!". A failure inside resultFields is handled
  // like a database failure but leaves the result True.
  bool Open(const std::function<void()>& resultFields);
  // From the first row to the end, proc once per row.
  void Next(const std::function<void()>& proc);
  void Close() { FQuery->Close(); }
  bool IsEmpty() const { return FQuery->IsEmpty(); }
  int RecCount() const { return FQuery->RecordCount(); }
  bool IsRowsAffected() const { return FIsRowsAffected; }

  TOrvQuery& DataSet() { return *FQuery; }
  // Column `index` of the select list (0 is the first) in the current row.
  TOrvField Fields(std::size_t index) const { return FQuery->Fields(index); }
  TOrvField GetFields(std::size_t index) const { return Fields(index); }

  // Fetch presets.
  void CursorKindDefault() { SetCursorKind(0); }
  void CursorKindFetchManual() { SetCursorKind(1); }
  void CursorKindUniDirectional() { SetCursorKind(2); }
  void CursorKindRecsMax() { SetCursorKind(3); }
  void CursorKindAll() { SetCursorKind(4); }

  // Paging.
  std::int32_t RecsMax() const { return FRecsMax; }
  void SetRecsMax(std::int32_t value);
  std::int32_t RecsSkip() const { return FRecsSkip; }
  void SetRecsSkip(std::int32_t value);
  // Page `value` (from 1) of `recsMax` rows; page 0 or below skips nothing.
  void SetRecsPage(std::int32_t value, std::int32_t recsMax);
  std::int32_t RowSetSize() const { return FRowSetSize; }
  // Limits the rows returned, like RecsMax.
  void SetRowSetSize(std::int32_t value);

  std::int64_t IntegrRestCompanyID() const { return FIntegrRestCompanyID; }
  void SetIntegrRestCompanyID(std::int64_t value) { FIntegrRestCompanyID = value; }
  std::int64_t IntegrRestEnvironmentID() const { return FIntegrRestEnvironmentID; }
  void SetIntegrRestEnvironmentID(std::int64_t value) { FIntegrRestEnvironmentID = value; }

 protected:
  virtual void BuildSQL() {}
  virtual void InitializeParams() {}

  void SetCursorKind(int kind);
  static std::int32_t FieldAsIntegerOrZero(const TOrvField& field);
  // The bytes of a BLOB column of the current row; owned by the caller.
  static std::unique_ptr<std::istream> CreateBlobStream(const TOrvField& field);

  TOrvConnection& FConnection;

 private:
  std::unique_ptr<TOrvQuery> FQuery;
  bool FIsRowsAffected = false;
  std::int32_t FRecsMax = 0;
  std::int32_t FRowSetSize = 0;
  std::int32_t FRecsSkip = 0;
  std::int64_t FIntegrRestCompanyID = -1;
  std::int64_t FIntegrRestEnvironmentID = -1;
};

}  // namespace orv
