#pragma once
// The query component of the domain layer: statement lines, named parameters,
// fetch options and a forward cursor over the result. Open positions on the
// first row; fields are read by position or by name from the current row and
// read as null (0, empty text) when there is none.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "date_time.h"
#include "orv_connection.h"
#include "orv_params.h"

namespace orv {

enum class TOrvCursorKind { ckAutomatic, ckForwardOnly };
enum class TOrvFetchMode { fmOnDemand, fmManual, fmAll };

// The fetch settings the presets of the query classes choose. The cursor reads
// forward in every case; RecsSkip (rows read and left out before the first one
// returned), RecsMax (at most that many rows; 0 or less for no limit) and
// Unidirectional (no going back to the first row) change what it delivers, the
// others describe the fetch and are kept as set.
struct TOrvFetchOptions {
  TOrvCursorKind CursorKind = TOrvCursorKind::ckAutomatic;
  TOrvFetchMode Mode = TOrvFetchMode::fmOnDemand;
  int RowsetSize = 50;
  bool Unidirectional = false;
  bool AutoFetchAll = true;
  bool CacheBlobs = true, CacheDetails = true, CacheMetadata = true;
  int RecsMax = -1;
  int RecsSkip = -1;
};

class TOrvQuery;

// A column of the query's current row.
class TOrvField {
 public:
  TOrvField(const TOrvQuery& query, std::size_t index) : query_(&query), index_(index) {}
  std::string FieldName() const;
  bool IsNull() const;
  std::int32_t AsInteger() const;
  std::int64_t AsLargeInt() const;
  double AsFloat() const;
  // Text columns as stored; numbers written with "." and no grouping.
  std::string AsString() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;
  // Raw bytes of a BLOB or text column.
  std::string AsBytes() const;

 private:
  const fb::Row* row() const;  // nullptr without a current row
  const TOrvQuery* query_;
  std::size_t index_;
};

class TOrvQuery {
 public:
  explicit TOrvQuery(TOrvConnection& connection);
  ~TOrvQuery();
  TOrvQuery(const TOrvQuery&) = delete;
  TOrvQuery& operator=(const TOrvQuery&) = delete;

  TOrvConnection& Connection() const { return conn_; }
  std::vector<std::string>& SQL() { return sql_; }
  TOrvParams& Params() { return params_; }
  TOrvFetchOptions& FetchOptions() { return options_; }

  // Runs the select (closing an earlier result first) and moves to its first
  // row. Throws fb::FbError on failure, also for a statement that gives no rows.
  void Open();
  void Open(const std::string& sql);
  void Close();
  bool Active() const { return cursor_ != nullptr; }

  bool Eof() const { return !hasRow_; }
  bool IsEmpty() const { return !hasRow_; }
  void Next();
  // Back to the first row: nothing to do on it; otherwise the select runs
  // again, which a unidirectional query refuses.
  void First();
  // Rows delivered so far.
  int RecordCount() const { return delivered_; }
  int RowsAffected() const { return delivered_; }

  std::size_t FieldCount() const;
  // Throws when the index is out of range or the query is closed.
  TOrvField Fields(std::size_t index) const;
  TOrvField FieldByName(std::string_view name) const;

 private:
  friend class TOrvField;
  bool fetch();
  void discard();  // drops the result and rolls back its own transaction

  TOrvConnection& conn_;
  std::vector<std::string> sql_;
  TOrvParams params_;
  TOrvFetchOptions options_;
  std::unique_ptr<fb::Transaction> ownTx_;
  std::unique_ptr<fb::Statement> stmt_;
  std::unique_ptr<fb::ResultSet> cursor_;
  bool hasRow_ = false;
  int delivered_ = 0;
};

}  // namespace orv
