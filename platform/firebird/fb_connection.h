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
#include "fb_params.h"

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
}  // namespace Firebird

namespace orv::fb {

class Transaction;
class Statement;
struct AttachmentState;

class Connection {
 public:
  explicit Connection(ConnectionParams params);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Attaches when not attached yet.
  void open();
  // Rolls back what is still open and detaches; safe to call twice.
  void close();
  bool isOpen() const;

  // Begins a transaction (read committed, wait), opening the connection first when closed.
  std::unique_ptr<Transaction> begin();

  const ConnectionParams& params() const { return params_; }

  // Creates a new database file (dialect and default character set from the params).
  // forcedWrites off trades durability for speed, for throw-away test databases.
  static void createDatabase(const ConnectionParams& params, bool forcedWrites = true);
  // Drops the database the params name.
  static void dropDatabase(const ConnectionParams& params);

 private:
  friend class Transaction;
  ConnectionParams params_;
  std::shared_ptr<AttachmentState> state_;
};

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
  Transaction(std::shared_ptr<AttachmentState> state, Firebird::ITransaction* handle);
  std::shared_ptr<AttachmentState> state_;
  Firebird::ITransaction* handle_;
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
  std::shared_ptr<AttachmentState> state_;
  Firebird::ITransaction* tra_ = nullptr;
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
  Firebird::IResultSet* cursor_ = nullptr;
  Firebird::IMessageMetadata* meta_ = nullptr;
};

// A prepared statement with '?' parameters bound by position, from 0.
// Each bound value is converted to the type the server describes for its parameter.
class Statement : public Row {
 public:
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
  struct Bound;
  void bindInto(std::vector<unsigned char>& buf, Firebird::IMessageMetadata*& meta);
  Transaction& tx_;
  Firebird::IStatement* stmt_ = nullptr;
  Firebird::IMessageMetadata* outMeta_ = nullptr;
  std::vector<FieldInfo> params_;
  std::vector<std::unique_ptr<Bound>> values_;
  unsigned type_ = 0;
  bool hasReturning_ = false;
};

// The one place connections are made. Both data stacks get theirs here, so how
// connections are made (and, later, reused) can change without touching callers.
class ConnectionFactory {
 public:
  // A connection for the params, not yet attached.
  static std::unique_ptr<Connection> make(const ConnectionParams& params);
  // A connection for the params, attached.
  static std::unique_ptr<Connection> open(const ConnectionParams& params);
};

}  // namespace orv::fb
