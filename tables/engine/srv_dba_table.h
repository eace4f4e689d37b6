#pragma once
// The one engine behind every generated table class. It holds one row of the
// table (a value per column of its definition), builds the four statements,
// binds them by position, reads a row back and maps constraint errors to the
// table's messages. A generated class adds nothing but typed accessors with the
// column's names (SetCdconfiggeral, GetVldoubleStr, ...) over the *At methods.
//
// Values: numbers as their kind holds them; String(N) cut to N single-byte
// (WIN1252) characters after trimming, Text trimmed; a Blob is a stream value,
// either bytes as stored or no stream (NULL). A stream is always written whole,
// and "no stream" and an empty stream stay distinct.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cmm_funcoes.h"
#include "date_time.h"
#include "srv_dba_base.h"
#include "table_def.h"

namespace orv {

class TOrvSrvDbaTable;

// The rows an object reaches when it acts for a caller: a condition on the
// table's own columns that Select, Update and Delete add to the key's (empty:
// every row), and a check of the row held before Insert and Update write it
// (its refusal becomes the object's message). Each asks at each call.
class TRowGuard {
 public:
  virtual ~TRowGuard() = default;
  virtual std::string Condition() = 0;
  virtual std::optional<std::string> CheckWrite(const TOrvSrvDbaTable& row) = 0;
};

class TOrvSrvDbaTable : public TOrvSrvDbaBasePersist {
 public:
  explicit TOrvSrvDbaTable(const TableDef& def);
  ~TOrvSrvDbaTable() override;

  const TableDef& definition() const { return def_; }

  // Resets the message and the session user, sets the form number and gives
  // every column its default.
  void Default() override;
  bool Insert() override;
  // Tables without a key refuse Update, Delete and Select, and a table whose
  // every column is a key refuses Update: False and a message, nothing sent
  // (their statements would change or read every row, or are not valid SQL).
  bool Update() override;
  bool Delete() override;
  // True when a row has the key's values; with SetObject the row is copied in.
  bool Select(bool SetObject) override;
  std::int64_t Sequence(std::int64_t Inc) override;
  // Insert inside a transaction the caller owns (of another object's
  // connection), neither committed nor rolled back here: True, or False with
  // the table's message when the database refused the row; the statement alone
  // is undone and the transaction stays usable. A lock conflict (another
  // writer's row) is not a refusal: the database's error goes on to the
  // caller, whose transaction runs again.
  bool InsertIn(fb::Transaction& transaction);
  // Update of the key's row inside a caller's transaction, as InsertIn, that
  // writes only the given columns (positions; none of them a key), so the
  // row's other columns keep what they hold. The number of rows changed (0
  // when no row has the key), or none with the table's message when the
  // database refused the statement. Throws std::invalid_argument for a key
  // column, an unknown position or a table without a key.
  std::optional<std::int64_t> UpdateIn(fb::Transaction& transaction, const std::vector<std::size_t>& columns);
  // The position of a column of the definition; std::invalid_argument when there is none.
  std::size_t ColumnIndex(std::string_view name) const;
  // From now on Select, Update, Delete and Insert act within the guard's rows.
  void SetRowGuard(std::unique_ptr<TRowGuard> guard) { guard_ = std::move(guard); }

  // Column values by position in the definition; each for its column's kind.
  std::int32_t integerAt(std::size_t i) const { return static_cast<std::int32_t>(number(i)); }
  void setIntegerAt(std::size_t i, std::int32_t value) { number(i) = value; }
  std::int16_t smallIntAt(std::size_t i) const { return static_cast<std::int16_t>(number(i)); }
  void setSmallIntAt(std::size_t i, std::int16_t value) { number(i) = value; }
  Extended extendedAt(std::size_t i) const { return number(i); }
  void setExtendedAt(std::size_t i, Extended value) { number(i) = value; }
  float singleAt(std::size_t i) const { return static_cast<float>(number(i)); }
  void setSingleAt(std::size_t i, float value) { number(i) = value; }
  TDateTime dateTimeAt(std::size_t i) const { return static_cast<TDateTime>(number(i)); }
  void setDateTimeAt(std::size_t i, TDateTime value) { number(i) = value; }
  // String(N) and Text.
  const std::string& textAt(std::size_t i) const { return std::get<std::string>(values_[i]); }
  void setTextAt(std::size_t i, std::string_view value);
  const TStream& streamAt(std::size_t i) const { return std::get<TStream>(values_[i]); }
  void setStreamAt(std::size_t i, TStream value) { values_[i] = std::move(value); }
  // The text form of a column (Get<Prop>Str, Set<Prop>Str). A text that is no
  // number sets 0; one that names a number a float column cannot hold (beyond
  // its range, infinity, NaN) throws remote::BadValue, as the typed setter
  // refuses it, and leaves the value as it was.
  std::string strAt(std::size_t i) const;
  void setStrAt(std::size_t i, std::string_view text);

 protected:
  void HandleError(const std::string& message) override;
  std::string LinkedRecordName(const std::string& message) const override;

 private:
  using Value = std::variant<long double, std::string, TStream>;

  long double number(std::size_t i) const { return std::get<long double>(values_[i]); }
  long double& number(std::size_t i) { return std::get<long double>(values_[i]); }
  void resetColumns();
  bool refuse(std::string message);
  // An operation ends with its transaction, and its command could only run in
  // that one: freed, so that an object kept between calls keeps no statement.
  bool freeCommandAfter(bool result);
  // Prepares FSql for the statement kind (kInsert ... or kSelect) and binds the
  // columns given; a failure rolls back and goes on. For Insert, a column with
  // a fixed insert value binds that value instead. A Select reads in a
  // read-only transaction: it runs alone, as every statement begins its own.
  static constexpr int kSelect = 0;
  void prepareAndBind(int kind, const std::vector<std::size_t>& columns);
  void bind(std::size_t param, std::size_t column, bool insert);
  void read(const fb::Row& row, std::size_t position, std::size_t column);

  // " and <condition>" of the guard, or nothing; a write the guard refuses.
  std::string guardCondition();
  std::optional<std::string> guardRefusal();

  const TableDef& def_;
  std::vector<Value> values_;
  std::unique_ptr<TRowGuard> guard_;
};

}  // namespace orv
