#pragma once
// The values a remote method takes and gives, and their wire forms.
//
// A method's signature is a list of argument kinds and one result kind. Values
// travel as JSON (docs/remote-methods.md has the forms for client writers);
// path segments of a REST call arrive as text and are read by the same kinds.
// Conversions check the kind strictly: an integer out of its range, a number
// where a text is expected or a malformed date is a bad argument, never a
// silent zero.
#include <boost/json/value.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orv::remote {

enum class Kind : std::uint8_t {
  None,        // no value (a procedure's result)
  Boolean,
  SmallInt,    // 16 bits
  Integer,     // 32 bits
  Int64,
  Double,      // Double, Single and Extended travel alike
  String,      // UTF-8 text
  DateTime,    // days since 30/12/1899, the time of day as fraction
  Stream,      // bytes, or no stream at all
  JsonObject,
  JsonArray,
  JsonValue,   // any JSON value
  Table,       // rows read whole inside the call (result only)
};

// The name a kind has on the wire ("Integer", "DateTime", ...).
std::string_view KindName(Kind kind);

// A date-time as the table layer keeps it.
struct DateTime {
  double days = 0;
  bool operator==(const DateTime&) const = default;
};

// Bytes, or no stream (which is not the same as an empty one).
using Stream = std::optional<std::string>;

// One cell of a table: null (monostate) or a scalar of its column's kind.
using Cell = std::variant<std::monostate, bool, std::int16_t, std::int32_t, std::int64_t, double, std::string,
                          DateTime, Stream>;

struct TableColumn {
  std::string name;  // the column's name or its alias in the statement
  Kind kind = Kind::String;
};

// A row reader or a dataset, read whole: its columns and every row.
struct Table {
  std::vector<TableColumn> columns;
  std::vector<std::vector<Cell>> rows;
};

// Rows handed on one at a time as they are read: the columns once, then each
// row (one cell per column).
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void Columns(std::vector<TableColumn> columns) = 0;
  virtual void Row(const std::vector<Cell>& row) = 0;
};

// A table result read while its answer is written, so that its rows are never
// all held at once: `read` runs inside the call that returned it (its instance
// still alive) and hands every row to the sink. It is read once.
struct TableStream {
  std::function<void(RowSink&)> read;
};

// The rows of a stream, read whole.
Table ReadWhole(const TableStream& stream);

// A value of any kind; monostate for None. The JSON kinds all hold a
// boost::json::value; which one the method declared says what it may be. A
// Table result may also be a TableStream.
using Value = std::variant<std::monostate, bool, std::int16_t, std::int32_t, std::int64_t, double, std::string,
                           DateTime, Stream, boost::json::value, Table, TableStream>;

// An argument that does not fit its kind (or a value that cannot be written).
class BadValue : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown by a method for an argument its caller sent that it cannot use (a
// member of the wrong kind): the call answers BadArguments (400) with the
// text, a caller's mistake, where any other exception is the method's failure.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A JSON value read as the kind; throws BadValue.
Value FromJson(Kind kind, const boost::json::value& json);
// The same, taking the value over for the JSON kinds (no copy of a large tree).
Value FromJson(Kind kind, boost::json::value&& json);
// A path segment read as the kind; throws BadValue. JSON kinds parse the text.
Value FromText(Kind kind, std::string_view text);
// A Double argument for a Single (32-bit float): throws BadValue for a value
// beyond what a float holds, which the cast would make infinite.
float ToSingle(double value);
// The wire form of a value of the kind (the value must hold that kind).
boost::json::value ToJson(Kind kind, const Value& value);
boost::json::value CellToJson(Kind kind, const Cell& cell);
// The wire forms of a table's columns and of one of its rows.
boost::json::array ColumnsToJson(const std::vector<TableColumn>& columns);
boost::json::array RowToJson(const std::vector<TableColumn>& columns, const std::vector<Cell>& row);
// Appends a row's wire form as text, byte for byte what serialising RowToJson
// gives, without building the JSON in between.
void AppendRowJson(std::string& out, const std::vector<TableColumn>& columns, const std::vector<Cell>& row);

// ISO 8601 text of a date-time, "yyyy-mm-ddThh:nn:ss.zzz", and back (a space
// may stand for the T; seconds and milliseconds may be left out). Years 1 to
// 9999 only; anything else throws BadValue.
std::string FormatDateTime(DateTime value);
DateTime ParseDateTime(std::string_view text);

// Standard Base64 with padding; Decode throws BadValue on malformed text.
std::string Base64Encode(std::string_view bytes);
std::string Base64Decode(std::string_view text);

}  // namespace orv::remote
