#include "srv_dba_table.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "codepage.h"
#include "fb_connection.h"
#include "format_settings.h"
#include "remote_value.h"
#include "safe_text.h"
#include "text_utils.h"

namespace orv {
namespace {

// An Extended goes to the database as an exact decimal made from its double
// value with at most 15 significant digits.
std::string decimalText(Extended value) {
  const double d = static_cast<double>(value);
  if (!std::isfinite(d)) throw std::domain_error("invalid decimal value");
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
  return std::string(buf, r.ptr);
}

// ...and comes back as the Extended nearest the decimal, so that a value
// written from its text (a key above all) reads back equal.
Extended fromDecimalText(const std::string& text) {
  long double d = 0;
  std::from_chars(text.data(), text.data() + text.size(), d);
  return d;
}

// A Single goes as a float; the column holds no infinity and no NaN.
float singleValue(float value) {
  if (!std::isfinite(value)) throw std::domain_error("invalid float value");
  return value;
}

// A float column's value from its text form: a text that is no number gives 0;
// a number the column cannot hold (beyond `limit`, or infinity or NaN spelled
// out) is refused as the typed setter refuses it, never stored as another.
long double floatFromText(std::string_view text, long double limit, const char* kind) {
  std::string digits;
  for (const char c : text)
    if (c != BrazilianFormat().ThousandSeparator) digits += c;
  long double value = 0;
  const FloatText read = ReadFloat(digits, value);
  if (read == FloatText::NotANumber) return 0;
  if (read == FloatText::NotFinite || std::fabs(value) > limit) {
    throw remote::BadValue("\"" + remote::SafeText(text) + "\" não é um valor " + kind);
  }
  return value;
}

std::string refusalNoKey(std::string_view table) {
  return "Operação não permitida: a tabela " + std::string(table) + " não possui chave primária.";
}

std::string refusalAllKey(std::string_view table) {
  return "Operação não permitida: todas as colunas da tabela " + std::string(table) + " fazem parte da chave primária.";
}

}  // namespace

TOrvSrvDbaTable::TOrvSrvDbaTable(const TableDef& def) : def_(def) {
  values_.resize(def_.columns.size());
  // the base part of Default ran in the base's constructor and kept a
  // connection failure's message; the columns follow here
  resetColumns();
}

// Out of line, so that the generated classes do not each carry the row's destruction.
TOrvSrvDbaTable::~TOrvSrvDbaTable() = default;

void TOrvSrvDbaTable::Default() {
  TOrvSrvDbaBasePersist::Default();
  resetColumns();
}

void TOrvSrvDbaTable::resetColumns() {
  FFormulario = def_.form;
  for (std::size_t i = 0; i < def_.columns.size(); ++i) {
    const ColumnDef& c = def_.columns[i];
    switch (c.kind) {
      case ColumnKind::String:
      case ColumnKind::Text: values_[i] = std::string(c.text); break;
      case ColumnKind::Blob: values_[i] = c.noStream ? TStream() : TStream(std::string()); break;
      default: values_[i] = c.number; break;
    }
  }
}

void TOrvSrvDbaTable::setTextAt(std::size_t i, std::string_view value) {
  const ColumnDef& c = def_.columns[i];
  value = Trim(value);
  if (c.kind != ColumnKind::String) {
    values_[i] = std::string(value);
    return;
  }
  // cut as single-byte characters, as the column holds them
  std::string bytes = text::utf8ToWin1252(value);
  if (bytes.size() > c.size) bytes.resize(c.size);
  values_[i] = text::win1252ToUtf8(bytes);
}

std::string TOrvSrvDbaTable::strAt(std::size_t i) const {
  switch (def_.columns[i].kind) {
    case ColumnKind::Integer: return std::to_string(integerAt(i));
    case ColumnKind::SmallInt: return std::to_string(smallIntAt(i));
    case ColumnKind::Extended: return FormatFloat("0.000000", extendedAt(i));
    case ColumnKind::Single: return FormatFloat("0.00", singleAt(i));
    case ColumnKind::DateTime: return FormatDateTime("dd/mm/yyyy hh:nn:ss", dateTimeAt(i));
    case ColumnKind::Blob: return TOrvLibCmmFuncoes::ToStreamString(streamAt(i));
    case ColumnKind::String:
    case ColumnKind::Text: return textAt(i);
  }
  return {};
}

void TOrvSrvDbaTable::setStrAt(std::size_t i, std::string_view text) {
  switch (def_.columns[i].kind) {
    case ColumnKind::Integer: setIntegerAt(i, TOrvLibCmmFuncoes::ToInteger(text)); break;
    case ColumnKind::SmallInt: setSmallIntAt(i, TOrvLibCmmFuncoes::ToSmallInt(text)); break;
    case ColumnKind::Extended:
      setExtendedAt(i, floatFromText(text, std::numeric_limits<double>::max(), "Extended"));
      break;
    case ColumnKind::Single:
      setSingleAt(i, static_cast<float>(floatFromText(text, std::numeric_limits<float>::max(), "Single")));
      break;
    case ColumnKind::DateTime: setDateTimeAt(i, TOrvLibCmmFuncoes::ToDateTime(text)); break;
    case ColumnKind::Blob: setStreamAt(i, TOrvLibCmmFuncoes::ToStream(text)); break;
    case ColumnKind::String:
    case ColumnKind::Text: setTextAt(i, text); break;
  }
}

bool TOrvSrvDbaTable::freeCommandAfter(bool result) {
  FreeCommand();
  return result;
}

bool TOrvSrvDbaTable::refuse(std::string message) {
  FMensagem = std::move(message);
  return false;
}

void TOrvSrvDbaTable::bind(std::size_t param, std::size_t column, bool insert) {
  fb::Statement& s = *ExecComm;
  const ColumnDef& c = def_.columns[column];
  if (insert && c.insertFixed) {
    // only whole-number columns have one
    s.setInt(param, static_cast<std::int64_t>(c.insertNumber));
    return;
  }
  switch (c.kind) {
    case ColumnKind::Integer: s.setInt(param, integerAt(column)); break;
    case ColumnKind::SmallInt: s.setInt(param, smallIntAt(column)); break;
    case ColumnKind::Extended: s.setDecimal(param, decimalText(extendedAt(column))); break;
    case ColumnKind::Single: s.setDouble(param, singleValue(singleAt(column))); break;
    case ColumnKind::DateTime: s.setDateTime(param, dateTimeAt(column)); break;
    case ColumnKind::String:
    case ColumnKind::Text: s.setString(param, textAt(column)); break;
    case ColumnKind::Blob: {
      const TStream& stream = streamAt(column);
      if (stream) s.setBytes(param, *stream);
      else s.setNull(param);
      break;
    }
  }
}

void TOrvSrvDbaTable::prepareAndBind(int kind, const std::vector<std::size_t>& columns) {
  if (kind == kSelect) PrepareRead(FSql);
  else PrepareCommand(FSql);
  try {
    for (std::size_t p = 0; p < columns.size(); ++p) bind(p, columns[p], kind == kInsert);
  } catch (...) {
    RollbackTransaction();
    throw;
  }
}

void TOrvSrvDbaTable::read(const fb::Row& row, std::size_t position, std::size_t column) {
  const ColumnDef& c = def_.columns[column];
  // a NULL reads as 0, empty text or no stream
  switch (c.kind) {
    case ColumnKind::Integer: setIntegerAt(column, row.getInt32(position)); break;
    case ColumnKind::SmallInt: setSmallIntAt(column, static_cast<std::int16_t>(row.getInt64(position))); break;
    case ColumnKind::Extended: setExtendedAt(column, fromDecimalText(row.getDecimalText(position))); break;
    case ColumnKind::Single: setSingleAt(column, static_cast<float>(row.getDouble(position))); break;
    case ColumnKind::DateTime: setDateTimeAt(column, row.getDateTime(position)); break;
    case ColumnKind::String:
    case ColumnKind::Text: setTextAt(column, row.getString(position)); break;
    case ColumnKind::Blob:
      if (c.blobRead == BlobRead::Text) setStrAt(column, row.getString(position));
      else setStreamAt(column, row.isNull(position) ? TStream() : TStream(row.getBytes(position)));
      break;
  }
}

std::string TOrvSrvDbaTable::guardCondition() {
  if (!guard_) return {};
  const std::string condition = guard_->Condition();
  return condition.empty() ? std::string() : " and (" + condition + ")";
}

std::optional<std::string> TOrvSrvDbaTable::guardRefusal() {
  return guard_ ? guard_->CheckWrite(*this) : std::nullopt;
}

bool TOrvSrvDbaTable::Insert() {
  if (auto refusal = guardRefusal()) return refuse(std::move(*refusal));
  FSql = InsertText(def_);
  prepareAndBind(kInsert, def_.statementColumns());
  return freeCommandAfter(ExecuteCommand(kInsert));
}

bool TOrvSrvDbaTable::InsertIn(fb::Transaction& transaction) {
  FSql = InsertText(def_);
  FreeCommand();
  ExecComm = std::make_unique<fb::Statement>(transaction, FSql);
  try {
    const auto columns = def_.statementColumns();
    for (std::size_t p = 0; p < columns.size(); ++p) bind(p, columns[p], true);
    ExecComm->execute();
  } catch (const fb::FbError& e) {
    if (e.kind() == fb::ErrorKind::LockConflict) {
      FreeCommand();
      throw;  // another writer's row: the caller's transaction runs again
    }
    HandleDbError(e);
    return freeCommandAfter(false);
  } catch (...) {
    FreeCommand();  // never outlives the caller's transaction
    throw;
  }
  return freeCommandAfter(true);
}

std::optional<std::int64_t> TOrvSrvDbaTable::UpdateIn(fb::Transaction& transaction,
                                                      const std::vector<std::size_t>& columns) {
  if (def_.keys.empty()) throw std::invalid_argument(refusalNoKey(def_.table));
  for (const auto c : columns) {
    if (c >= def_.columns.size() || !def_.columns[c].isColumn() || def_.isKey(c)) {
      throw std::invalid_argument("coluna inválida para atualização de " + std::string(def_.table));
    }
  }
  if (columns.empty()) return 0;
  FSql = UpdateText(def_, columns);
  FreeCommand();
  ExecComm = std::make_unique<fb::Statement>(transaction, FSql);
  std::int64_t changed = 0;
  try {
    std::size_t p = 0;
    for (const auto c : columns) bind(p++, c, false);
    for (const auto k : def_.keys) bind(p++, k, false);
    changed = ExecComm->execute();
  } catch (const fb::FbError& e) {
    if (e.kind() == fb::ErrorKind::LockConflict) {
      FreeCommand();
      throw;  // another writer's row: the caller's transaction runs again
    }
    HandleDbError(e);
    FreeCommand();
    return std::nullopt;
  } catch (...) {
    FreeCommand();  // never outlives the caller's transaction
    throw;
  }
  FreeCommand();
  return changed;
}

std::size_t TOrvSrvDbaTable::ColumnIndex(std::string_view name) const { return def_.columnIndex(name); }

bool TOrvSrvDbaTable::Update() {
  if (def_.keys.empty()) return refuse(refusalNoKey(def_.table));
  auto columns = def_.nonKeyColumns();
  if (columns.empty()) return refuse(refusalAllKey(def_.table));
  columns.insert(columns.end(), def_.keys.begin(), def_.keys.end());
  if (auto refusal = guardRefusal()) return refuse(std::move(*refusal));
  FSql = UpdateText(def_) + guardCondition();
  prepareAndBind(kUpdate, columns);
  return freeCommandAfter(ExecuteCommand(kUpdate));
}

bool TOrvSrvDbaTable::Delete() {
  if (def_.keys.empty()) return refuse(refusalNoKey(def_.table));
  FSql = DeleteText(def_) + guardCondition();
  prepareAndBind(kDelete, {def_.keys.begin(), def_.keys.end()});
  return freeCommandAfter(ExecuteCommand(kDelete));
}

bool TOrvSrvDbaTable::Select(bool SetObject) {
  if (def_.keys.empty()) return refuse(refusalNoKey(def_.table));
  FSql = SelectText(def_) + guardCondition();
  prepareAndBind(kSelect, {def_.keys.begin(), def_.keys.end()});
  bool found = false;
  try {
    const auto columns = def_.statementColumns();
    auto reader = ExecComm->open();
    while (reader->next()) {
      found = true;
      if (!SetObject) continue;
      for (std::size_t p = 0; p < columns.size(); ++p) read(*reader, p, columns[p]);
    }
    if (!found) FMensagem = kMsgRegistroNaoEncontrado;
    reader.reset();
    CommitTransaction();
  } catch (const fb::FbError& e) {
    RollbackTransaction();
    HandleDbError(e);
  }
  return freeCommandAfter(found);
}

std::int64_t TOrvSrvDbaTable::Sequence(std::int64_t Inc) { return NextSequence(def_.generator, Inc); }

void TOrvSrvDbaTable::HandleError(const std::string& message) {
  TOrvSrvDbaBasePersist::HandleError(message);
  for (const ConstraintTest& test : def_.tests)
    if (message.find(test.name) != std::string::npos) FMensagem = ConstraintMessage(test);
}

std::string TOrvSrvDbaTable::LinkedRecordName(const std::string&) const { return std::string(def_.table); }

}  // namespace orv
