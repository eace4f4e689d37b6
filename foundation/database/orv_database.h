#pragma once
// Root of the domain layer's database objects: the last result message, the
// turning of a database failure into a Portuguese message (translated through
// MESSAGES and MESSAGES_TRANSLATION, or a fixed text per error kind) with a
// "LogDB_" file, and the helpers that write values as SQL literals. Values
// reach statement texts only through these helpers.
#include <cstdint>
#include <exception>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "date_time.h"
#include "orv_connection.h"
#include "orv_params.h"
#include "orv_query.h"

namespace orv {

// Kinds of database failure, each with its fixed message.
enum class TOrvErrorKind {
  ekOther,
  ekNoDataFound,
  ekTooManyRows,
  ekRecordLocked,
  ekUKViolated,
  ekFKViolated,
  ekObjNotExists,
  ekUserPwdInvalid,
  ekUserPwdExpired,
  ekUserPwdWillExpire,
  ekCmdAborted,
  ekServerGone,
  ekServerOutput,
  ekArrExecMalfunc,
  ekInvalidParams,
};

// One line of the database's error text with the code it stands for; the
// level is the line's place (0 for the main error, then its details).
struct TOrvErrorItem {
  std::string Message;
  std::int32_t ErrorCode = 0;
  std::int32_t Level = 0;
};

TOrvErrorKind ErrorKindOf(const fb::FbError& e);
std::vector<TOrvErrorItem> ErrorItemsOf(const fb::FbError& e);
// The fixed message of a kind ("Registro Duplicado", ...); empty for too many rows.
std::string ErrorKindMessage(TOrvErrorKind kind);
// The key of a text in MESSAGES: its SHA-256 as 64 upper-case hex digits.
std::string MessageCodeOf(std::string_view text);

class TOrvDatabase {
 public:
  TOrvDatabase() = default;
  virtual ~TOrvDatabase() = default;

  const std::string& MessageResult() const { return FMessageResult; }
  void SetMessageResult(std::string value) { FMessageResult = std::move(value); }
  // Why the last statement was refused, for a caller that reports it on:
  // MessageResult, or the database's own text (its lines joined by " - ")
  // where MessageResult is only the general "Erro não informado".
  std::string RefusalReason() const;
  // The last failure for a log line or an exception: MessageResult, followed
  // by the database's own text when it gave one ("Objeto não Existente: Dynamic
  // SQL Error - SQL error code = -204 - Table unknown - INTEGRACAO_PEDIDOS - ..."),
  // so an operator sees the cause and not only its kind; the database's text
  // alone where MessageResult is only the general "Erro não informado".
  std::string FailureText() const;
  // The last refusal met a lock or a concurrent update of another
  // transaction: the same work may pass in a new transaction.
  bool RefusedByLock() const { return FRefusedByLock; }
  // The result of an inner object (a table write's command) as this one's.
  void TakeResult(const TOrvDatabase& AInner) {
    FMessageResult = AInner.FMessageResult;
    FDatabaseText = AInner.FDatabaseText;
    FRefusedByLock = AInner.FRefusedByLock;
  }

  // SQL literals. Empty (after trimming) texts and dates not above 0 are null.
  static std::string SqlString(std::string_view value);  // quotes doubled, not trimmed
  static std::string SqlInteger(std::int32_t value);
  static std::string SqlSmallInt(std::int16_t value);
  static std::string SqlInt64(std::int64_t value);
  // A comma-separated list of whole numbers (from a setting or a caller) for
  // an "in(...)": each item that is an integer, written back in decimal and
  // joined by ","; any other item is dropped, so the list may come out empty.
  static std::string SqlIntegerList(std::string_view commaList);
  // Rounded to `decimals` (0 means 2) with "." and no grouping; a value that is
  // not a finite number is null.
  static std::string SqlFloat(int decimals, double value);
  static std::string SqlFloat6(double value);
  static std::string SqlBoolean(bool value);
  // 'dd.mm.yyyy', 'dd.mm.yyyy hh:mm:ss' and 'dd.mm.yyyy 23:59:59'; a date past
  // the year 9999 throws std::invalid_argument.
  static std::string SqlDate(TDateTime value);
  static std::string SqlDateTime(TDateTime value);
  static std::string SqlDateEndOfDay(TDateTime value);
  // 'dd.mm.yyyy hh:mm:ss.ffff' to the database's 1/10000 s: a stamp read
  // from a timestamp column is written back exactly as it was read.
  static std::string SqlTimestamp(TDateTime value);

  // Appends a BLOB input parameter (with no list, nothing); its value is the
  // whole stream, or null without one.
  static void AddBlobParam(TOrvParams* params, const std::string& name, std::istream* stream);
  // Writes the bytes at the start of the stream, leaving what lies beyond.
  static void BytesToStream(std::string_view bytes, std::ostream& stream);

 protected:
  // The one way a failure becomes a message: the translation of the database's
  // text, or the fixed text of its kind ("Erro não informado" for a failure that
  // is not the database's), and the text in a "LogDB_" file. A failure left
  // with only the general text is also logged as a warning with its cause (the
  // database's words, or the exception's text). Never throws.
  void HandleException(std::exception_ptr e);

  // Steps of HandleException. TranslateErrors makes one users connection for
  // all the lines of the error and records the untranslated ones together in
  // one background task: with the server down a report costs one failed
  // attempt, not one per line.
  std::string TranslateErrors(const fb::FbError& e);
  // One lookup on a connection of its own.
  std::string GetTranslatedMessage(const std::string& messageCode, std::int32_t messageType);
  // Records an untranslated text in the users database, in the background.
  void InsertMessage(const std::string& messageCode, std::int32_t codeError, const std::string& MessageDescrition,
                     std::int32_t level);
  // Appends "hh:nn:ss " and the trimmed text to the day's "Logs/LogDB_yyyymmdd.txt"
  // (readable by the owner only); failures are ignored.
  void SaveErrorLog(const std::string& text);

 private:
  std::string FMessageResult;
  std::string FDatabaseText;  // of the last refusal the database gave
  bool FRefusedByLock = false;
};

// The translation lookup: a users connection and a query on it, made only when
// the users database is active.
class TOrvMessages {
 public:
  TOrvMessages();
  ~TOrvMessages();
  TOrvMessages(const TOrvMessages&) = delete;
  TOrvMessages& operator=(const TOrvMessages&) = delete;

  // The language-1 translation of a text, trimmed; empty when there is none or
  // the users database is not active.
  std::string GetMessage(const std::string& messageCode, std::int32_t messageType);

 private:
  std::unique_ptr<TOrvConnection> FConnectionUsers;
  std::unique_ptr<TOrvQuery> FQry;
};

}  // namespace orv
