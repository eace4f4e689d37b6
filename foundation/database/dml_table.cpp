/*
 * Does for any table, from a column definition, what a hand-written table-write class does for
 * one. A record keeps one cell per column, in definition order, and turns each cell into a literal
 * or a blob parameter. The table object builds statement lines from those cells and passes them to
 * the base class to run. Column indexes are shared by definition, cells and select list, which is
 * what lets a row be loaded back by position. Both objects refer to the definition without copying
 * it, so it must outlive them.
 */
#include "dml_table.h"

#include <sstream>
#include <stdexcept>

#include "codepage.h"
#include "sql_text.h"

namespace orv {

// ---------------------------------------------------------------------------
// Value holder

TOrvDMLRecord::TOrvDMLRecord(const TOrvDMLTableDef& def) : def_(&def), cells_(def.columns.size()) {
  // Each blob column starts with an empty stream, so Stream has something to return before any
  // value is set.
  for (std::size_t i = 0; i < cells_.size(); ++i)
    if (def.columns[i].kind == TOrvDMLKind::Blob) cells_[i].blob = std::make_unique<std::stringstream>();
}

TOrvDMLRecord::~TOrvDMLRecord() = default;
// Moving hands over the cells together with their blob streams, while the definition pointer is
// simply copied.
TOrvDMLRecord::TOrvDMLRecord(TOrvDMLRecord&&) noexcept = default;
TOrvDMLRecord& TOrvDMLRecord::operator=(TOrvDMLRecord&&) noexcept = default;

void TOrvDMLRecord::SetText(std::size_t i, std::string_view value) {
  const TOrvDMLColumn& c = def_->columns[i];
  // The column's own rule decides the stored text. With width 3, " abcd" becomes "ab" under
  // CutTrim, since the cut counts the leading blank before it is trimmed, but " ab" under Cut;
  // Trim ignores the width and gives "abcd".
  switch (c.rule) {
    case TOrvDMLTextRule::CutTrim: cells_[i].s = TruncateText(value, c.width); break;
    case TOrvDMLTextRule::Cut: cells_[i].s = text::utf8Left(value, c.width); break;
    case TOrvDMLTextRule::Trim: cells_[i].s = TrimText(value); break;
  }
}

// Turns the number of a numbered column into a zero-based offset within its family: 3 in a family
// from 1 to 10 gives 2. A number outside the family throws, as it would otherwise reach a
// neighbouring column.
std::size_t TOrvDMLRecord::FamilyOffset(int n, int from, int to) {
  if (n < from || n > to)
    throw std::out_of_range("column number " + std::to_string(n) + " outside " + std::to_string(from) + " to " +
                            std::to_string(to));
  return static_cast<std::size_t>(n - from);
}

void TOrvDMLRecord::SetStream(std::size_t i, std::unique_ptr<std::iostream> value) {
  // A null stream is replaced by an empty one, which keeps the rule that a blob cell always has a
  // stream.
  cells_[i].blob = value ? std::move(value) : std::make_unique<std::stringstream>();
}

// For blob columns only: other cells are created without a stream. The record keeps ownership, and
// reading from the result moves the position of the stored stream.
std::iostream& TOrvDMLRecord::Stream(std::size_t i) const { return *cells_[i].blob; }

std::string TOrvDMLRecord::Literal(std::size_t i) const {
  const Cell& cell = cells_[i];
  switch (def_->columns[i].kind) {
    // Integers of all widths share one 64-bit cell and are narrowed here. A value must fit its
    // column: 70000 in a SmallInt column would come out as 4464.
    case TOrvDMLKind::Integer: return TOrvDatabase::SqlInteger(static_cast<std::int32_t>(cell.i));
    case TOrvDMLKind::SmallInt: return TOrvDatabase::SqlSmallInt(static_cast<std::int16_t>(cell.i));
    case TOrvDMLKind::Int64: return TOrvDatabase::SqlInt64(cell.i);
    case TOrvDMLKind::Double:
    case TOrvDMLKind::Extended: return TOrvDatabase::SqlFloat6(cell.f);
    case TOrvDMLKind::DateTime: return TOrvDatabase::SqlDateTime(cell.f);
    case TOrvDMLKind::Timestamp: return TOrvDatabase::SqlTimestamp(cell.f);
    case TOrvDMLKind::Boolean: return TOrvDatabase::SqlBoolean(cell.i != 0);
    case TOrvDMLKind::String: return TOrvDatabase::SqlString(cell.s);
    // Only a placeholder goes into the text; the bytes travel as a parameter of the same name,
    // added by AddBlobParams or UpdateAtSQL.
    case TOrvDMLKind::Blob: return ":" + std::string(def_->columns[i].name);
  }
  // Reached only when kind holds a value outside the cases above.
  throw std::logic_error("unknown column kind");
}

// `i` is the column in the definition and `position` its place in the select list; they may
// differ. Text goes through SetText, so a loaded value follows the same cut and trim rule as one
// set by hand.
void TOrvDMLRecord::Load(std::size_t i, TOrvQuery& row, std::size_t position) {
  const TOrvField field = row.Fields(position);
  switch (def_->columns[i].kind) {
    case TOrvDMLKind::Integer: SetInt(i, field.AsInteger()); break;
    case TOrvDMLKind::SmallInt: SetInt(i, static_cast<std::int16_t>(field.AsInteger())); break;
    case TOrvDMLKind::Int64: SetInt(i, field.AsLargeInt()); break;
    case TOrvDMLKind::Double:
    case TOrvDMLKind::Extended: SetFloat(i, field.AsFloat()); break;
    case TOrvDMLKind::DateTime:
    case TOrvDMLKind::Timestamp: SetFloat(i, field.AsDateTime()); break;
    case TOrvDMLKind::Boolean: SetInt(i, field.AsBoolean() ? 1 : 0); break;
    case TOrvDMLKind::String: SetText(i, field.AsString()); break;
    case TOrvDMLKind::Blob:
      // the stream holds the row's bytes only, never the tail of a longer value read before
      SetStream(i, std::make_unique<std::stringstream>(field.AsBytes()));
      break;
  }
}

// ---------------------------------------------------------------------------
// Builder

TOrvDMLTable::TOrvDMLTable(const TOrvDMLTableDef& def, TOrvConnection* connection)
    : TOrvDMLBase(connection), def_(def) {
  // names reach the statements as they stand: each is checked once here
  if (!IsPlainIdentifier(def.table)) throw std::invalid_argument("not a table name: " + std::string(def.table));
  for (const auto& c : def.columns)
    if (!IsPlainIdentifier(c.name)) throw std::invalid_argument("not a column name: " + std::string(c.name));
}

// Compares addresses, not contents: a holder made from an equal but separate definition is
// refused. Without this check the indexes of one table would be applied to the cells of another.
void TOrvDMLTable::CheckHolder(const TOrvDMLRecord& values) const {
  if (&values.Definition() != &def_)
    throw std::invalid_argument("value holder of another table for " + std::string(def_.table));
}

bool TOrvDMLTable::Carries(const TOrvDMLRecord& values, std::size_t i) const {
  const TOrvDMLColumn& c = def_.columns[i];
  // Only the key of a table with generated keys can be left out of an insert. There a negative
  // value such as -1 means no key yet, while 0 or 15 is written as given.
  if (!(def_.generatedKey && c.key)) return true;
  return values.Int(i) >= 0;
}

// Joins all key columns with "and", using the values now in the record. A definition without a key
// column adds no line, so the statement is not limited to one row.
void TOrvDMLTable::AddWhere(std::vector<std::string>& sql, const TOrvDMLRecord& values) const {
  bool first = true;
  for (std::size_t i = 0; i < def_.columns.size(); ++i) {
    if (!def_.columns[i].key) continue;
    sql.push_back((first ? "where " : "and ") + std::string(def_.columns[i].name) + " = " + values.Literal(i));
    first = false;
  }
}

// Binds every blob column, which suits an insert because its values list has a placeholder for
// each of them.
void TOrvDMLTable::AddBlobParams(const TOrvDMLRecord& values, TOrvParams* params) const {
  for (std::size_t i = 0; i < def_.columns.size(); ++i)
    if (def_.columns[i].kind == TOrvDMLKind::Blob)
      AddBlobParam(params, std::string(def_.columns[i].name), &values.Stream(i));
}

std::vector<std::string> TOrvDMLTable::InsertSQL(const TOrvDMLRecord& values, bool isUpdateOrInsert,
                                                 TOrvParams* params) {
  CheckHolder(values);
  // Must precede InsertVerb and MatchingClause, which both read this flag.
  SetIsUpdateOrInsert(isUpdateOrInsert);
  std::vector<std::size_t> cols;
  // Names and values are both written from this one list, so they stay paired when the key is left
  // out. For columns ID and NOME with a generated ID of -1, the lines are "insert into T(",
  // "NOME)", "values(" and the one literal closed by ")".
  for (std::size_t i = 0; i < def_.columns.size(); ++i)
    if (Carries(values, i)) cols.push_back(i);

  std::vector<std::string> sql{InsertVerb() + " into " + std::string(def_.table) + "("};
  for (std::size_t n = 0; n < cols.size(); ++n)
    sql.push_back(std::string(def_.columns[cols[n]].name) + (n + 1 < cols.size() ? "," : ")"));
  sql.push_back("values(");
  for (std::size_t n = 0; n < cols.size(); ++n)
    sql.push_back(values.Literal(cols[n]) + (n + 1 < cols.size() ? "," : ")"));

  std::string keys;
  std::string keyName;
  for (const auto& c : def_.columns)
    if (c.key) {
      keys += (keys.empty() ? "" : ", ") + std::string(c.name);
      // Ends up as the last key column in the definition, and that is the one the returning clause
      // asks for.
      keyName = c.name;
    }
  // For a plain insert the clause is empty and adds a blank line.
  if (!keys.empty()) sql.push_back(MatchingClause(keys));
  if (def_.generatedKey) sql.push_back(ReturningClause(keyName));
  AddBlobParams(values, params);
  return sql;
}

// Assigns every column, keys included; the keys get the value the where clause already matched.
// Use UpdateColumnsSQL when the record holds only some current values, since this one overwrites
// the rest of the row too.
std::vector<std::string> TOrvDMLTable::UpdateSQL(const TOrvDMLRecord& values, TOrvParams* params) const {
  std::vector<std::size_t> all(def_.columns.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  return UpdateAtSQL(values, all, params);
}

std::vector<std::string> TOrvDMLTable::UpdateColumnsSQL(const TOrvDMLRecord& values,
                                                        std::span<const std::string_view> columns,
                                                        TOrvParams* params) const {
  std::vector<std::size_t> at;
  // Names are matched exactly, letter case included, and keep the order given. An unknown name
  // throws before any text is built.
  for (const std::string_view name : columns) {
    std::size_t i = 0;
    while (i < def_.columns.size() && def_.columns[i].name != name) ++i;
    if (i == def_.columns.size())
      throw std::invalid_argument(std::string(def_.table) + " has no column " + std::string(name));
    at.push_back(i);
  }
  // An empty list would give a set clause with nothing in it, so it is refused here.
  if (at.empty()) throw std::invalid_argument("an update of " + std::string(def_.table) + " names no column");
  return UpdateAtSQL(values, at, params);
}

// Shared end of both updates. With columns ID (key), NOME and VALOR, an `at` of {2} gives "update
// T set", "VALOR = " with its literal, and the where line on ID.
std::vector<std::string> TOrvDMLTable::UpdateAtSQL(const TOrvDMLRecord& values, const std::vector<std::size_t>& at,
                                                   TOrvParams* params) const {
  CheckHolder(values);
  std::vector<std::string> sql{"update " + std::string(def_.table) + " set"};
  for (std::size_t n = 0; n < at.size(); ++n)
    sql.push_back((n ? "," : "") + std::string(def_.columns[at[n]].name) + " = " + values.Literal(at[n]));
  AddWhere(sql, values);
  // Only the listed blobs are bound, because a blob left out of the set list has no placeholder in
  // the statement.
  for (const std::size_t i : at)
    if (def_.columns[i].kind == TOrvDMLKind::Blob)
      AddBlobParam(params, std::string(def_.columns[i].name), &values.Stream(i));
  return sql;
}

std::vector<std::string> TOrvDMLTable::DeleteSQL(const TOrvDMLRecord& values) const {
  CheckHolder(values);
  std::vector<std::string> sql{"delete from " + std::string(def_.table)};
  AddWhere(sql, values);
  return sql;
}

std::vector<std::string> TOrvDMLTable::SelectSQL(const TOrvDMLRecord& values) const {
  CheckHolder(values);
  std::vector<std::string> sql{"select"};
  // Every column is selected in definition order, keys too, so column i of the row is column i of
  // the definition; SelectRecord depends on this.
  for (std::size_t i = 0; i < def_.columns.size(); ++i)
    sql.push_back((i ? "," : "") + std::string(def_.columns[i].name));
  sql.push_back("from " + std::string(def_.table));
  AddWhere(sql, values);
  return sql;
}

// The builder runs inside DMLInsert, so an exception from InsertSQL, such as a holder of another
// table, passes through to the caller and nothing is executed.
bool TOrvDMLTable::InsertRecord(const TOrvDMLRecord& values, bool isUpdateOrInsert) {
  return DMLInsert([&](std::vector<std::string>& sql, TOrvParams* params) {
    auto lines = InsertSQL(values, isUpdateOrInsert, params);
    sql.insert(sql.end(), lines.begin(), lines.end());
  });
}

bool TOrvDMLTable::UpdateRecord(const TOrvDMLRecord& values) {
  return DMLUpdate([&](std::vector<std::string>& sql, TOrvParams* params) {
    auto lines = UpdateSQL(values, params);
    sql.insert(sql.end(), lines.begin(), lines.end());
  });
}

// Names are checked only once the builder runs: a wrong or empty list throws out of this call
// instead of returning False.
bool TOrvDMLTable::UpdateColumns(const TOrvDMLRecord& values, std::span<const std::string_view> columns) {
  return DMLUpdate([&](std::vector<std::string>& sql, TOrvParams* params) {
    auto lines = UpdateColumnsSQL(values, columns, params);
    sql.insert(sql.end(), lines.begin(), lines.end());
  });
}

bool TOrvDMLTable::DeleteRecord(const TOrvDMLRecord& values) {
  return DMLDelete([&](std::vector<std::string>& sql, TOrvParams*) {
    auto lines = DeleteSQL(values);
    sql.insert(sql.end(), lines.begin(), lines.end());
  });
}

// The record is both the question and the answer: its keys select the row, then its other cells
// are overwritten. Keys are skipped when loading, so they stay exactly as the caller set them.
bool TOrvDMLTable::SelectRecord(TOrvDMLRecord& values) {
  return DMLSelect(
      [&](std::vector<std::string>& sql, TOrvParams*) {
        auto lines = SelectSQL(values);
        sql.insert(sql.end(), lines.begin(), lines.end());
      },
      [&](TOrvQuery& dataSet) {
        for (std::size_t i = 0; i < def_.columns.size(); ++i)
          if (!def_.columns[i].key) values.Load(i, dataSet, i);
      });
}

}  // namespace orv
