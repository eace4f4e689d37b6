#pragma once
// The one engine behind every generated table class. It holds one row of the
// table (a value per column of its definition), builds the four statements,
// binds them by position, reads a row back and maps constraint errors to the
// table's messages. A generated class adds nothing but typed accessors with the
// column's names (SetCdconfiggeral, GetVldoubleStr, ...) over the *At methods.
//
// Values: numbers as their kind holds them; String(N) and Text trimmed of
// blanks and control characters at both ends, and otherwise kept whole: a text
// that does not fit its column (over N WIN1252 characters, or a character
// WIN1252 lacks) is refused before any statement, never cut or changed; a
// Blob is a stream value, either bytes as stored or no stream (NULL). A
// stream is always written whole, and "no stream" and an empty stream stay
// distinct.
//
// An object keeps which columns its caller set and what Select read of the
// row (and, after its Update, the whole row as the write left it, a
// trigger's change to any column included, which Get then gives): Update writes the set columns only, and only
// while the row still holds what was read of them, so a column nobody set
// keeps what the database holds (NULL included) and a change another user
// made since is never overwritten.
//
// The message (GetMensagem) is that of the last operation that failed; one
// that succeeds leaves none, but for an Insert that drew another key than
// the one its caller set, which names both.
#include <cstdint>
#include <functional>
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
// every row), and a check of the row as Insert or Update leaves it, made
// before the write (its refusal becomes the object's message). Each asks at
// each call.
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
  // Update writes the columns set since Default or Select, guarded by what
  // Select read of them when it read this key (or what the row held after
  // this object's last Update of them); with none set it only tests
  // the key. Update and Delete of a key no row has: False and "Registro não
  // encontrado!"; an Update whose row no longer holds what was read: False,
  // kMsgAlteradoPorOutro, nothing written. A row another transaction holds is
  // waited for as the domain's writes wait (held_row_share.h): then False with
  // kMsgRegistroEmUso, the database's words in the warning log.
  bool Update() override;
  bool Delete() override;
  // True when a row has the key's values; with SetObject the row is copied in.
  bool Select(bool SetObject) override;
  std::int64_t Sequence(std::int64_t Inc) override;
  // Insert inside a transaction the caller owns (of another object's
  // connection), neither committed nor rolled back here: True, or False with
  // the table's message when the database refused the row (a text that does
  // not fit: refused before, as Insert refuses it); the statement alone
  // is undone and the transaction stays usable. A lock conflict (another
  // writer's row) is not a refusal: the database's error goes on to the
  // caller, whose transaction runs again.
  bool InsertIn(fb::Transaction& transaction);
  // Update of the key's row inside a caller's transaction, as InsertIn, that
  // writes only the given columns (positions; none of them a key), so the
  // row's other columns keep what they hold. The number of rows changed (0
  // when no row has the key), or none with the table's message when a text
  // does not fit or the database refused the statement. Throws std::invalid_argument for a key
  // column, an unknown position or a table without a key.
  std::optional<std::int64_t> UpdateIn(fb::Transaction& transaction, const std::vector<std::size_t>& columns);
  // While a guard checks an Update: what the database holds of the number
  // column `i` (NULL as 0); none while it checks an Insert.
  std::optional<std::int64_t> heldIntegerAt(std::size_t i) const;
  // ...and of the text column `i`.
  std::optional<std::string> heldTextAt(std::size_t i) const;
  // The position of a column of the definition; std::invalid_argument when there is none.
  std::size_t ColumnIndex(std::string_view name) const;
  // From now on Select, Update, Delete and Insert act within the guard's rows.
  void SetRowGuard(std::unique_ptr<TRowGuard> guard) { guard_ = std::move(guard); }
  // From now on Insert of a table whose key the generator gives
  // (TableDef::keyGenerated) writes the key the object holds only when
  // `handed` says its caller was handed that number (and takes it); else it
  // draws the key from the generator, a number no row holds (generator_draw.h),
  // after the guard let the row through, and the object holds it.
  void SetKeyFromGenerator(std::function<bool(std::int64_t)> handed) { handed_ = std::move(handed); }

  // Column values by position in the definition; each for its column's kind.
  // A setter marks its column as set by the caller.
  std::int32_t integerAt(std::size_t i) const { return static_cast<std::int32_t>(number(i)); }
  void setIntegerAt(std::size_t i, std::int32_t value) { number(i) = value; set_[i] = true; }
  std::int16_t smallIntAt(std::size_t i) const { return static_cast<std::int16_t>(number(i)); }
  void setSmallIntAt(std::size_t i, std::int16_t value) { number(i) = value; set_[i] = true; }
  Extended extendedAt(std::size_t i) const { return number(i); }
  void setExtendedAt(std::size_t i, Extended value) { number(i) = value; set_[i] = true; }
  float singleAt(std::size_t i) const { return static_cast<float>(number(i)); }
  void setSingleAt(std::size_t i, float value) { number(i) = value; set_[i] = true; }
  TDateTime dateTimeAt(std::size_t i) const { return static_cast<TDateTime>(number(i)); }
  void setDateTimeAt(std::size_t i, TDateTime value) { number(i) = value; set_[i] = true; }
  // String(N) and Text.
  const std::string& textAt(std::size_t i) const { return std::get<std::string>(values_[i]); }
  void setTextAt(std::size_t i, std::string_view value);
  const TStream& streamAt(std::size_t i) const { return std::get<TStream>(values_[i]); }
  void setStreamAt(std::size_t i, TStream value) { values_[i] = std::move(value); set_[i] = true; }
  // Why the text, trimmed, does not fit the String(N) or Text column (see
  // above), or, for a Blob column's text form, holds a character WIN1252
  // lacks; none when it fits. CheckText throws it for column `i` as
  // remote::BadValue naming the column.
  static std::optional<std::string> TextRefusal(const ColumnDef& column, std::string_view value);
  void CheckText(std::size_t i, std::string_view value) const;
  // The text form of a column (Get<Prop>Str, Set<Prop>Str): what Get gives,
  // Set reads back as the same value. Get gives an Extended or a Single with
  // "," as decimal point, at least six (Single: two) decimals and as many as
  // the value needs ("1234,500000", "0,3333333333333333"), or with an
  // exponent below 1e-7 and from 1e21 on ("1E-300"); a DateTime as
  // "dd/mm/yyyy hh:nn:ss" with the part of a second, to the tenth of a
  // millisecond, when there is one ("31/12/2024 23:59:59.9999"), never
  // rounded into the next day. Set<Prop>Str reads only a text that is one
  // value of its column's kind, within what the typed setter takes (blanks
  // around allowed): integers as decimal digits with an optional sign;
  // Extended and Single with "." as decimal point ("1234.5", "-1.5e3") or in
  // the form Get<Prop>Str gives, "," as decimal point and "." between groups
  // of three digits ("1.234,5"), but not a lone "." before three digits
  // ("1.000": one or a thousand); DateTime as "dd/mm/yyyy", "dd/mm/yyyy
  // hh:nn", "dd/mm/yyyy hh:nn:ss" or "dd/mm/yyyy hh:nn:ss.ffff" (or the typed
  // form "yyyy-mm-ddThh:nn:ss.zzz"). Anything else throws remote::BadValue
  // naming the column and the form, and leaves the value as it was.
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
  // The first text among `columns` that does not fit its column, as a message.
  std::optional<std::string> textFault(const std::vector<std::size_t>& columns) const;
  // Whether the key's values are those Select last read the row with.
  bool readThisKey() const;
  bool keyHasRow();
  // Runs FSql, a read bound to the key (and, from the position after it, to
  // what bindMore binds), and hands its row, if any, to onRow.
  bool readKeyRow(const std::function<void(const fb::Row&)>& onRow,
                  const std::function<void(std::size_t)>& bindMore = {});
  // Runs the prepared write (FSql) with its values bound by `bindAll`, as the
  // domain's writes run (held_row_share.h): the rows it changed, or none with
  // FMensagem told (a refusal of the database, a row held too long).
  // `beforeCommit` runs in the write's transaction with the rows it changed.
  template <class Bind, class Done>
  std::optional<std::int64_t> runWrite(int kind, Bind&& bindAll, Done&& beforeCommit);
  // The key's row whole, in the open transaction, as Select reads it into
  // the object (also as what was read, for the next Update); the object
  // itself is left as it was.
  struct Row {
    std::vector<Value> values;
    std::vector<std::optional<Value>> read;
  };
  Row readBack();
  void bindValue(std::size_t param, std::size_t column, const Value& value);
  bool refuse(std::string message);
  // An operation that succeeded leaves no message of an earlier failure.
  bool succeeded(bool result);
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
  // What the row holds of the column, for the guard of a later Update.
  void remember(const fb::Row& row, std::size_t position, std::size_t column);

  // The key an Insert writes, when the generator gives it: False with the
  // message when the generator gave no free number.
  bool drawKey();
  // What a successful Insert tells a caller who set the key `asked` when
  // another one was drawn: both keys.
  std::string KeyReplacedMessage(std::int64_t asked) const;
  // " and <condition>" of the guard, or nothing; a write the guard refuses.
  std::string guardCondition();
  std::optional<std::string> guardRefusal();
  // ...and one of what an Update leaves of the row (a row out of reach: not found).
  std::optional<std::string> guardRefusalOfUpdate();

  const TableDef& def_;
  std::vector<Value> values_;
  // columns the caller set since Default or Select
  std::vector<bool> set_;
  // what Select read of each column as the database holds it (none: NULL;
  // an Extended as its decimal text), valid while readValid_
  std::vector<std::optional<Value>> read_;
  bool readValid_ = false;
  std::unique_ptr<TRowGuard> guard_;
  // the row as the database holds it, while a guard checks an Update
  const std::vector<Value>* held_ = nullptr;
  std::function<bool(std::int64_t)> handed_;
};

}  // namespace orv
