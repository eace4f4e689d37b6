#pragma once
// The one builder of the table-write classes. A class is a description of its
// table (columns in statement order with kind and width, the key, the
// operations it offers), written in a .dml file and turned into a value holder
// and a command class by dmlgen.py; the holder keeps one cell per column and
// the builder writes every statement from the description, one clause a line,
// values only through the literal helpers and names only as checked
// identifiers. BLOB columns travel as parameters named after the column.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "date_time.h"
#include "dml_base.h"

namespace orv {

enum class TOrvDMLKind {
  Integer,   // int32, SqlInteger
  SmallInt,  // int16, SqlSmallInt
  Int64,     // SqlInt64
  Double,    // SqlFloat6
  Extended,  // SqlFloat6 (held as double)
  DateTime,  // SqlDateTime
  Timestamp, // SqlTimestamp: to the database's 1/10000 s, a stamp kept exactly
  Boolean,   // SqlBoolean
  String,    // SqlString
  Blob,      // a stream, bound as a parameter
};

// How a text setter treats its value.
enum class TOrvDMLTextRule {
  CutTrim,  // the first `width` characters, then trimmed
  Cut,      // the first `width` characters, blanks kept
  Trim,     // trimmed, never cut
};

struct TOrvDMLColumn {
  std::string_view name;
  TOrvDMLKind kind;
  std::size_t width = 0;  // texts only
  TOrvDMLTextRule rule = TOrvDMLTextRule::CutTrim;
  bool key = false;
};

struct TOrvDMLTableDef {
  std::string_view table;
  std::span<const TOrvDMLColumn> columns;
  // The database gives the (single) key when the holder's is negative: the
  // insert leaves it out and returns it.
  bool generatedKey = false;
};

// A value holder: one cell per column of its description. Setters of the
// generated holders come here, so every text is cut by one rule.
class TOrvDMLRecord : public TOrvDMLValuesBase {
 public:
  explicit TOrvDMLRecord(const TOrvDMLTableDef& def);
  ~TOrvDMLRecord() override;
  TOrvDMLRecord(TOrvDMLRecord&&) noexcept;
  TOrvDMLRecord& operator=(TOrvDMLRecord&&) noexcept;

  const TOrvDMLTableDef& Definition() const { return *def_; }

  // The value of column i as its literal (":NAME" for a BLOB column).
  std::string Literal(std::size_t i) const;
  // The stream of a BLOB column (never null).
  std::iostream& Stream(std::size_t i) const;
  // Copies column i of the current row through the setters.
  void Load(std::size_t i, TOrvQuery& row, std::size_t position);

 protected:
  std::int64_t Int(std::size_t i) const { return cells_[i].i; }
  double Float(std::size_t i) const { return cells_[i].f; }
  const std::string& Text(std::size_t i) const { return cells_[i].s; }
  void SetInt(std::size_t i, std::int64_t value) { cells_[i].i = value; }
  void SetFloat(std::size_t i, double value) { cells_[i].f = value; }
  void SetText(std::size_t i, std::string_view value);
  // The place of member n within a numbered family running from..to;
  // std::out_of_range outside it.
  static std::size_t FamilyOffset(int n, int from, int to);
  // Takes the stream in place of the one held (a null one is replaced by an
  // empty stream).
  void SetStream(std::size_t i, std::unique_ptr<std::iostream> value);

 private:
  friend class TOrvDMLTable;
  struct Cell {
    std::int64_t i = 0;
    double f = 0;
    std::string s;
    std::unique_ptr<std::iostream> blob;
  };
  const TOrvDMLTableDef* def_;
  std::vector<Cell> cells_;
};

// The command class of one described table.
class TOrvDMLTable : public TOrvDMLBase {
 public:
  TOrvDMLTable(const TOrvDMLTableDef& def, TOrvConnection* connection);

  // The statements, line by line, as the operations run them; the BLOB
  // columns are added to params when it is given.
  std::vector<std::string> InsertSQL(const TOrvDMLRecord& values, bool isUpdateOrInsert, TOrvParams* params = nullptr);
  std::vector<std::string> UpdateSQL(const TOrvDMLRecord& values, TOrvParams* params = nullptr) const;
  // The update of the columns named only (each one of the table's, or
  // std::invalid_argument), the row found by the holder's key: the other
  // columns stay as the row holds them.
  std::vector<std::string> UpdateColumnsSQL(const TOrvDMLRecord& values, std::span<const std::string_view> columns,
                                            TOrvParams* params = nullptr) const;
  bool UpdateColumns(const TOrvDMLRecord& values, std::span<const std::string_view> columns);
  std::vector<std::string> DeleteSQL(const TOrvDMLRecord& values) const;
  std::vector<std::string> SelectSQL(const TOrvDMLRecord& values) const;

 protected:
  bool InsertRecord(const TOrvDMLRecord& values, bool isUpdateOrInsert);
  bool UpdateRecord(const TOrvDMLRecord& values);
  bool DeleteRecord(const TOrvDMLRecord& values);
  // The row of the holder's key: copies the other columns into the holder.
  bool SelectRecord(TOrvDMLRecord& values);

 private:
  void CheckHolder(const TOrvDMLRecord& values) const;
  void AddWhere(std::vector<std::string>& sql, const TOrvDMLRecord& values) const;
  void AddBlobParams(const TOrvDMLRecord& values, TOrvParams* params) const;
  // The update of the columns at these places.
  std::vector<std::string> UpdateAtSQL(const TOrvDMLRecord& values, const std::vector<std::size_t>& at,
                                       TOrvParams* params) const;
  // Whether the insert carries the key column i (a generated key only when given).
  bool Carries(const TOrvDMLRecord& values, std::size_t i) const;

  const TOrvDMLTableDef& def_;
};

}  // namespace orv
