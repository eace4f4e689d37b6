#pragma once
// A small C++ layer over the Firebird client's object interface: connections,
// transactions, prepared statements with positional parameters and result rows.
// Text is UTF-8 on this side; the connection's character set is converted here.
// Every call that fails throws FbError with the database's text and codes.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fb_error.h"
#include "fb_handle.h"
#include "fb_params.h"

namespace orv::fb {

class Transaction;
class Statement;
class AttachmentPool;
struct AttachmentState;
struct TransactionState;

// How a transaction may use the database. Both read committed data, the newest
// version of a row, without waiting for a writer. A read-only one writes
// nothing (not even its own start), so it is the cheaper for a lone select.
enum class Access { ReadWrite, ReadOnly };

// One attachment at a time, owned alone for as long as it is open. With a
// pool, the connection takes an idle attachment with exactly its parameters
// when there is one, and gives it back instead of detaching.
class Connection {
 public:
  explicit Connection(ConnectionParams params, std::shared_ptr<AttachmentPool> pool = nullptr);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Attaches when not attached yet.
  void open();
  // Frees the statements prepared on it, rolls back what is still open and
  // lets go of the attachment: back to the pool when there is one and no call
  // on it failed for the connection, else detached. Safe to call twice.
  void close();
  bool isOpen() const;
  // Lets go of the attachment as close() does, but only while no transaction
  // begun on it is active: true when it holds none afterwards. Statements
  // prepared on it go too; they could only run in a transaction that ended.
  bool closeIfIdle();

  // Begins a transaction (read committed, wait; a lock waits lockTimeoutSeconds),
  // opening the connection first when closed.
  std::unique_ptr<Transaction> begin(Access access = Access::ReadWrite);

  const ConnectionParams& params() const { return params_; }

  // Creates a new database file (dialect and default character set from the params).
  // forcedWrites off trades durability for speed, for throw-away test databases;
  // pageBuffers above 0 is the page cache kept in its header (0: the server's).
  static void createDatabase(const ConnectionParams& params, bool forcedWrites = true, int pageBuffers = 0);
  // Drops the database the params name.
  static void dropDatabase(const ConnectionParams& params);

 private:
  friend class Transaction;
  ConnectionParams params_;
  std::shared_ptr<AttachmentPool> pool_;
  std::shared_ptr<AttachmentState> state_;
};

// Statements and result sets made in a transaction share its state: once it
// has ended (commit, rollback, its connection closed) they fail with
// "transaction is not active" and never reach what it held.
class Transaction {
 public:
  ~Transaction();  // rolls back when still active
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void commit();
  void rollback();
  bool isActive() const;

  // Runs a statement without parameters; returns the rows it changed.
  std::int64_t execute(std::string_view sql);

 private:
  friend class Connection;
  friend class Statement;
  friend class ResultSet;
  explicit Transaction(std::shared_ptr<TransactionState> state);
  std::shared_ptr<TransactionState> state_;
};

// Column and parameter types as the server describes them.
enum class SqlType { Null, Text, VarText, SmallInt, Integer, BigInt, Float, Double, Timestamp, Date, Time, Blob, Boolean, Other };

struct FieldInfo {
  std::string name;   // column or alias name
  std::string field;  // underlying column name
  std::string relation;
  SqlType type = SqlType::Other;
  int subType = 0;    // for blobs: 1 text, 0 binary
  int scale = 0;      // negative for NUMERIC/DECIMAL stored as integers
  unsigned length = 0;
  unsigned charSet = 0;
  bool nullable = true;
  unsigned offset = 0;
  unsigned nullOffset = 0;
  unsigned rawType = 0;
};

// Reads one row out of a message buffer; shared by result sets and RETURNING values.
class Row {
 public:
  std::size_t columnCount() const { return fields_.size(); }
  const FieldInfo& field(std::size_t i) const;
  // Index of a column by its alias or name, case-insensitive; throws when unknown.
  std::size_t indexOf(std::string_view name) const;
  std::optional<std::size_t> findIndex(std::string_view name) const;

  bool isNull(std::size_t i) const;
  // Numbers: integers, scaled NUMERIC/DECIMAL, floats, text holding a number.
  std::int64_t getInt64(std::size_t i) const;
  std::int32_t getInt32(std::size_t i) const;
  double getDouble(std::size_t i) const;
  // Exact decimal text ("-12.34") of a number column.
  std::string getDecimalText(std::size_t i) const;
  // Text (UTF-8): strings, text BLOBs, and numbers and dates written out.
  std::string getString(std::size_t i) const;
  // Raw bytes of a BLOB (binary or text) or of a string column.
  std::string getBytes(std::size_t i) const;
  // Date and time as days since 30/12/1899 with the time as fraction.
  double getDateTime(std::size_t i) const;
  bool getBool(std::size_t i) const;

  bool isNull(std::string_view name) const { return isNull(indexOf(name)); }
  std::int64_t getInt64(std::string_view name) const { return getInt64(indexOf(name)); }
  std::int32_t getInt32(std::string_view name) const { return getInt32(indexOf(name)); }
  double getDouble(std::string_view name) const { return getDouble(indexOf(name)); }
  std::string getString(std::string_view name) const { return getString(indexOf(name)); }
  std::string getBytes(std::string_view name) const { return getBytes(indexOf(name)); }
  double getDateTime(std::string_view name) const { return getDateTime(indexOf(name)); }
  bool getBool(std::string_view name) const { return getBool(indexOf(name)); }

 protected:
  Row() = default;
  void describe(Firebird::IMessageMetadata* meta);
  // the transaction the row was read in; blobs are read through it
  std::shared_ptr<TransactionState> tx_;
  std::vector<FieldInfo> fields_;
  std::vector<unsigned char> buffer_;

 private:
  const unsigned char* data(std::size_t i) const;
  std::string readBlob(std::size_t i) const;
};

class ResultSet : public Row {
 public:
  ~ResultSet();
  ResultSet(const ResultSet&) = delete;
  ResultSet& operator=(const ResultSet&) = delete;
  // Moves to the next row; false at the end.
  bool next();
  void close();

 private:
  friend class Statement;
  ResultSet() = default;
  client::Handle<Firebird::IResultSet> cursor_;
  client::Handle<Firebird::IMessageMetadata> meta_;
};

// A prepared statement with '?' parameters bound by position, from 0.
// Each bound value is converted to the type the server describes for its parameter.
class Statement : public Row {
 public:
  // Prepared on the transaction's connection; freed when that connection closes.
  Statement(Transaction& tx, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  std::size_t paramCount() const { return params_.size(); }
  const FieldInfo& param(std::size_t i) const;

  void setNull(std::size_t i);
  void setInt(std::size_t i, std::int64_t v);
  void setDouble(std::size_t i, double v);
  // A decimal number written as text with "." ("1234.5", "-0.01").
  void setDecimal(std::size_t i, std::string_view text);
  void setString(std::size_t i, std::string_view utf8);
  // Bytes written as they stand (BLOB or OCTETS).
  void setBytes(std::size_t i, std::string_view bytes);
  void setDateTime(std::size_t i, double days);
  void setBool(std::size_t i, bool v);
  void clearParams();

  // Runs a statement that returns no cursor (insert, update, delete, execute
  // procedure, or insert ... returning, whose values the Row accessors then read).
  // Returns the rows changed.
  std::int64_t execute();
  // Opens a cursor over a select.
  std::unique_ptr<ResultSet> open();
  // True when the statement is a select (or a selectable procedure).
  bool isSelect() const;
  // True after execute() when a RETURNING clause gave values.
  bool hasReturning() const { return hasReturning_; }

 private:
  friend struct AttachmentState;
  struct Bound;
  // Frees the prepared statement (its connection is closing).
  void forget();
  // The input message of the bound values and its metadata (none without parameters).
  client::Handle<Firebird::IMessageMetadata> bindInto(std::vector<unsigned char>& buf);
  void bind(std::size_t i, Bound value);
  client::Handle<Firebird::IStatement> stmt_;
  client::Handle<Firebird::IMessageMetadata> outMeta_;
  std::vector<FieldInfo> params_;
  std::vector<Bound> values_;
  unsigned type_ = 0;
  bool hasReturning_ = false;
};

// The one place connections are made. Both data stacks get theirs here, each
// bound to the process's attachment pool (AttachmentPool::process), so an
// attachment let go is reused as the parameters' pool settings say.
class ConnectionFactory {
 public:
  // A connection for the params, not yet attached.
  static std::unique_ptr<Connection> make(const ConnectionParams& params);
  // A connection for the params, attached.
  static std::unique_ptr<Connection> open(const ConnectionParams& params);
};

}  // namespace orv::fb
