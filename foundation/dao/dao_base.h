#pragma once
// Base of the data-access objects. Each object owns one main connection for
// its whole life and lends it to the queries and commands it makes; a users
// connection is made on first use. Failures come back through MessageResult;
// a single-value select whose statement fails throws EOrvSelectError.
// Log queues one AUDITORIA row on the background runner and returns at once;
// LogInTransaction writes it in the write's own transaction.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "changed_since.h"
#include "date_time.h"
#include "orv_connection.h"
#include "orv_query.h"

namespace orv {

enum class TLogAction { laInsert, laUpdate, laDelete };

// A select of a data-access object could not run; the text is the message
// the failure left (translated, or the fixed text of its kind).
class EOrvSelectError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TOrvDAOBase {
 public:
  // Throws std::runtime_error when no connection can be made (no parameter file).
  TOrvDAOBase();
  virtual ~TOrvDAOBase();
  TOrvDAOBase(const TOrvDAOBase&) = delete;
  TOrvDAOBase& operator=(const TOrvDAOBase&) = delete;

  const std::string& MessageResult() const { return FMessageResult; }
  // The logged-in user's id; -1 for none.
  std::int64_t UserCurrentID() const { return FUserCurrentID; }
  void SetUserCurrentID(std::int64_t value) { FUserCurrentID = value; }
  // The digest of the key the caller's device brought; empty for none.
  const std::string& DeviceCurrent() const { return FDeviceCurrent; }
  void SetDeviceCurrent(std::string value) { FDeviceCurrent = std::move(value); }

  // Queues the audit row of an insert, update or delete; nothing waits for it
  // and its failures are silent. The object may be freed before it runs.
  void Log(const std::string& AControlID, TLogAction AAction, const std::string& ADetail,
           const std::string& AFormCaption, std::int64_t AUserID);
  // Writes the audit row inside the transaction open on the object's
  // connection, so that it commits with the write it describes and is rolled
  // back with it. A row the database refuses leaves that write as it is.
  // Throws std::logic_error when no transaction is open.
  void LogInTransaction(const std::string& AControlID, TLogAction AAction, const std::string& ADetail,
                        const std::string& AFormCaption, std::int64_t AUserID);

 protected:
  TOrvConnection& Connection() { return *FConnection; }
  TOrvConnection& ConnectionUsers();
  void SetMessageResult(std::string value) { FMessageResult = std::move(value); }
  // The reason of a failure that reached us as an exception, as every
  // database object gives it (and its "LogDB_" line): its translation or its
  // kind's text, and where that is only the general "Erro não informado", the
  // database's own words (or the exception's text).
  static std::string FailureTextOf(std::exception_ptr AFailure);

  // Runs the trimmed statement once, committed at once; MessageResult is the
  // command's. False when it changed no row or the database refused it.
  bool ExecSQL(const std::string& sql);

  // Where the list AList asked for AArguments (the price tables, the branch)
  // of what changed since the app's date ADateUpdate starts (changed_since.h,
  // what the logged-in user's device was served of it); a date below 1
  // (none) as given, and recorded as served.
  TChangedSince ChangedSince(TDateTime ADateUpdate, std::string_view AList, std::string_view AArguments = {});

  // Column 0 of the first row; the empty value for a blank statement and for
  // no row. A statement that fails throws EOrvSelectError.
  TDateTime SelectDateTime(const std::string& sql);
  std::int32_t SelectInteger(const std::string& sql);
  std::string SelectString(const std::string& sql);  // trimmed

  // 'dd.mm.yyyy' (0 is a date too, never null) and now as 'dd.mm.yyyy hh:nn:ss'.
  static std::string SqlDate(TDateTime value);
  static std::string SqlNow();

  // The generator's value after adding the increment (0 reads it unchanged);
  // -1 when there is no such generator. Names come from the program and must
  // be plain identifiers (std::invalid_argument otherwise).
  std::int64_t NextGeneratorValue(const std::string& AGenerator, std::int32_t AIncrement);
  // A key of 32 bits for a new row of ATable: a number of AGenerator that no
  // row holds in its column AKey (a spare one first, spare_numbers.h), passed
  // over while taken (generator_draw.h); -1 when the generator gave none free.
  std::int64_t NextUnusedKey(const std::string& AGenerator, const std::string& ATable, const std::string& AKey);

  // "0 - Sistema" without a user, else "<id> - <NOME of USUARIOS>".
  std::string CurrentUserLabel();
  // CADASTRO of the customer; now for an id of 0 or less.
  TDateTime CustomerRegisteredDate(std::int64_t ACustomerID);
  // CEP code of a city and state, compared as given; 0 when either is blank.
  std::int32_t CityCodeByName(const std::string& ACityName, const std::string& AUF);

  // The shipping reservation of a bar code on an order (0 when none), and its
  // marking as registered.
  std::int64_t ShippingReservationID(const std::string& ABarCode, std::int64_t AOrderID);
  bool RegisterShippingReservation(const std::string& ABarCode, std::int64_t AOrderID);

  // Quote, production order and lot of an order; True when the order exists.
  bool OrderProductionInfo(std::int64_t AOrderID, std::int64_t& ABudgetID, std::int64_t& AProductionOrderID,
                           std::int64_t& ALotID);

  // These three read through NewQuery: a failing statement reaches the caller
  // as fb::FbError.
  // True when the order item's shipping status is active (0); otherwise the
  // three-line message "Operação Inválida!" / "Status: ..." / "Observações: ...".
  bool CheckOrderShippingStatus(const std::string& AOrderItemKey, std::int64_t AOrderID, std::string& AMessage);
  // Whether a grid position of a product is enabled ("S" in its PRODUTO_GRADE
  // row; none: every size off), with its size label as the product's grid
  // names it. Blank code or a position below 1 gives False.
  bool IsProductGridPositionEnabled(const std::string& AProductCode, std::int32_t APosition, std::string& ASize);
  // The same by SKU; blank code or SKU gives True.
  bool IsSkuGridPositionEnabled(const std::string& AProductCode, const std::string& ASku, std::string& ASize);

  static std::int32_t StoreID() { return 1; }

  // The trimmed text in UTF-8 with its byte-order mark, replacing the file.
  // Throws std::runtime_error when the file cannot be written.
  static void SaveTextToFile(const std::string& AFileName, const std::string& AText);

  // The details an audit row carries: AddLogDetail appends the text and a
  // line break unless the text is blank; LogDetailsText is the whole, trimmed.
  void AddLogDetail(const std::string& AText);
  void ClearLogDetails() { FLogDetails.clear(); }
  std::string LogDetailsText() const;

  // Runs the steps inside a transaction of the object's connection: committed
  // when they answer True, rolled back when they answer False or throw. A
  // throw sets MessageResult to the failure's reason and answers False.
  // Table-write objects take part through JoinTransaction(Connection()).
  bool InTransaction(const std::function<bool()>& steps);

  // What became of a transaction run by InOneTransaction: committed, or
  // rolled back because its body said no or failed (the failure, if any).
  struct TTransactionOutcome {
    bool committed = false;
    std::exception_ptr failure;
  };
  // ABody in one transaction of Connection(), committed when it answers
  // true and rolled back otherwise; a lock conflict rolls back and runs it
  // again in a new transaction, kLockAttempts times in all (lock_conflict.h);
  // the last conflict is logged as a warning naming the row asked for last
  // (Locking).
  TTransactionOutcome InOneTransaction(const std::function<bool()>& ABody);
  // The row a transaction body is about to hold "with lock", for the warning
  // when another transaction keeps it (e.g. "VENDEDOR 7").
  void Locking(std::string ARow) { FLocking = std::move(ARow); }

  std::string FLogDetails;
  std::string FLocking;

 private:
  // Opens a plain query on the object's connection and hands the open query
  // (on its first row, or on none) to read; a failure throws EOrvSelectError.
  template <class Read>
  void SelectFirstRow(const std::string& sql, Read&& read);

  std::unique_ptr<TOrvConnection> FConnection;
  std::unique_ptr<TOrvConnection> FConnectionUsers;
  std::string FMessageResult;
  std::int64_t FUserCurrentID = -1;
  std::string FDeviceCurrent;
};

class TOrvDBQueryBase;

// Opens a query of a data-access object; one the database refused throws
// EOrvSelectError with its message (no rows is no error).
void OpenOrThrow(TOrvDBQueryBase& query);

// A bare query on the connection for the lookups above (blobs and details
// fetched with the rows); the caller owns it. Its errors are not caught.
std::unique_ptr<TOrvQuery> NewQuery(TOrvConnection& AConnection);

}  // namespace orv
