/*
 * Carries a query object from statement to rows: BuildSQL writes the lines, Open executes them on
 * the owned query, and Fields or the Next loop reads what came back. Both Opens call BuildSQL
 * before their try, so an exception from a subclass's builder reaches the caller, while a database
 * failure becomes False with a message. The fetch and paging setters run nothing; they only change
 * options on that same query.
 */
#include "db_query_base.h"

#include <algorithm>
#include <climits>
#include <sstream>

namespace orv {

TOrvDBQueryBase::TOrvDBQueryBase(CreateKey, TOrvConnection& connection)
    : FConnection(connection), FQuery(std::make_unique<TOrvQuery>(connection)) {
  CursorKindUniDirectional();
}

TOrvDBQueryBase::~TOrvDBQueryBase() = default;

bool TOrvDBQueryBase::Open() {
  FIsRowsAffected = false;
  BuildSQL();
  try {
    FQuery->Open();
    FIsRowsAffected = FQuery->RowsAffected() > 0;
    return FIsRowsAffected;
  } catch (...) {
    HandleException(std::current_exception());
    return false;
  }
}

bool TOrvDBQueryBase::Open(const std::function<void()>& resultFields) {
  bool result = false;
  FIsRowsAffected = false;
  BuildSQL();
  try {
    FQuery->Open();
    // A positive row count is enough; when the count stays at zero, a dataset that is not empty
    // also counts as found.
    FIsRowsAffected = FQuery->RowsAffected() > 0 || !FQuery->IsEmpty();
    if (FIsRowsAffected) {
      result = true;
      resultFields();
    } else {
      SetMessageResult("Registro Não Encontrado!");
    }
  } catch (...) {
    HandleException(std::current_exception());
  }
  return result;
}

// An empty result never calls proc. The loop moves the cursor itself, so a proc that also advances
// it would skip rows.
void TOrvDBQueryBase::Next(const std::function<void()>& proc) {
  FQuery->First();
  while (!FQuery->Eof()) {
    proc();
    FQuery->Next();
  }
}

void TOrvDBQueryBase::SetCursorKind(int kind) {
  TOrvFetchOptions& o = FQuery->FetchOptions();
  auto cacheAll = [&](bool on) { o.CacheBlobs = o.CacheDetails = o.CacheMetadata = on; };
  // A preset changes only the options its case names. After kind 3 the limit of 20 rows stays when
  // kind 0 is chosen, until SetRecsMax is called again.
  switch (kind) {
    case 0:  // on demand
    case 4:  // all rows at once
      o.CursorKind = TOrvCursorKind::ckAutomatic;
      o.Mode = kind == 0 ? TOrvFetchMode::fmOnDemand : TOrvFetchMode::fmAll;
      o.RowsetSize = 50;
      cacheAll(true);
      o.Unidirectional = false;
      break;
    case 1:
      o.CursorKind = TOrvCursorKind::ckForwardOnly;
      o.Mode = TOrvFetchMode::fmManual;
      o.RowsetSize = 30;
      cacheAll(false);
      break;
    case 2:
      o.CursorKind = TOrvCursorKind::ckForwardOnly;
      o.Unidirectional = true;
      o.AutoFetchAll = false;
      break;
    case 3:
      o.CursorKind = TOrvCursorKind::ckForwardOnly;
      o.RowsetSize = 0;
      o.Unidirectional = true;
      SetRecsMax(20);
      break;
    default: break;
  }
}

void TOrvDBQueryBase::SetRecsMax(std::int32_t value) {
  FRecsMax = value;
  FQuery->FetchOptions().RecsMax = value;
}

void TOrvDBQueryBase::SetRecsSkip(std::int32_t value) {
  FRecsSkip = value;
  FQuery->FetchOptions().RecsSkip = value;
}

void TOrvDBQueryBase::SetRecsPage(std::int32_t value, std::int32_t recsMax) {
  SetRecsMax(recsMax);
  // Page 3 of 20 rows skips (3 - 1) * 20 = 40. The product is taken in 64 bits and then clamped,
  // so a huge page number cannot wrap to a negative skip.
  const std::int64_t skip = value > 0 ? (static_cast<std::int64_t>(value) - 1) * recsMax : 0;
  SetRecsSkip(static_cast<std::int32_t>(std::clamp<std::int64_t>(skip, 0, INT32_MAX)));
}

void TOrvDBQueryBase::SetRowSetSize(std::int32_t value) {
  FRowSetSize = value;
  FQuery->FetchOptions().RecsMax = value;
}

std::int32_t TOrvDBQueryBase::FieldAsIntegerOrZero(const TOrvField& field) {
  return field.IsNull() ? 0 : field.AsInteger();
}

std::unique_ptr<std::istream> TOrvDBQueryBase::CreateBlobStream(const TOrvField& field) {
  return std::make_unique<std::istringstream>(field.AsBytes());
}

}  // namespace orv
