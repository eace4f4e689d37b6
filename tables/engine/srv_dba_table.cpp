#include "srv_dba_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <regex>
#include <stdexcept>
#include <utility>

#include "fb_connection.h"
#include "fb_error.h"
#include "format_settings.h"
#include "generator_draw.h"
#include "held_row_share.h"
#include "lock_conflict.h"
#include "remote_value.h"
#include "safe_text.h"
#include "text_utils.h"
#include "warning_log.h"

namespace orv {
namespace {

// The shortest decimal that reads back as the value.
template <class Float>
std::string shortestText(Float value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// An Extended goes to a scaled decimal column (in dialect 1, a NUMERIC of up
// to nine digits) as an exact decimal made from its double value with at most
// 15 significant digits: an amount an app sent as 10.005 is rounded as
// written, not as the double below it.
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

// The text form of a number: the shortest digits that read back as exactly
// the value, "," as decimal point; fixed with at least `decimals` decimals,
// or with an exponent below 1e-7 and from 1e21 on ("1,5E-300").
template <class Float>
std::string numberText(Float value, std::size_t decimals) {
  if (value == 0) value = 0;  // no "-0"
  const Float magnitude = std::fabs(value);
  const bool exponent = !(magnitude == 0 || (magnitude >= Float(1e-7L) && magnitude < Float(1e21L)));
  char buf[128];
  const auto r = std::to_chars(buf, buf + sizeof buf, value,
                               exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string text(buf, r.ptr);
  if (!exponent) {
    const auto point = text.find('.');
    const std::size_t has = point == std::string::npos ? 0 : text.size() - point - 1;
    if (point == std::string::npos) text += '.';
    if (has < decimals) text.append(decimals - has, '0');
  }
  for (char& ch : text) {
    if (ch == '.') ch = ',';
    else if (ch == 'e') ch = 'E';
  }
  return text;
}

// The database keeps a time to the tenth of a millisecond.
constexpr std::int64_t kTicksPerDay = 864000000;

// Whole days and the time of day in tenths of a millisecond, as the database
// stores them: a value in the last half tenth of a day stays in its day.
std::pair<double, std::int64_t> dayAndTicks(TDateTime value) {
  const double whole = std::trunc(value);
  return {whole, std::min<std::int64_t>(std::llround(std::fabs(value - whole) * kTicksPerDay), kTicksPerDay - 1)};
}

TDateTime fromDayAndTicks(double whole, std::int64_t ticks) {
  const double fraction = static_cast<double>(ticks) / static_cast<double>(kTicksPerDay);
  return whole < 0 ? whole - fraction : whole + fraction;
}

// "dd/mm/yyyy hh:nn:ss", and ".f" to ".ffff" when there is a part of the
// second: the value to the database's step.
std::string dateTimeText(TDateTime value) {
  if (!IsDateTimeInRange(value)) return FormatDateTime("dd/mm/yyyy hh:nn:ss", value);  // throws
  const auto [whole, ticks] = dayAndTicks(value);
  const DateTimeParts day = DecodeDateTime(whole);
  const std::int64_t seconds = ticks / 10000;
  char buf[40];
  int n = std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", day.day, day.month, day.year,
                        static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                        static_cast<int>(seconds % 60));
  if (const auto part = ticks % 10000) {
    n += std::snprintf(buf + n, sizeof buf - n, ".%04d", static_cast<int>(part));
    while (buf[n - 1] == '0') --n;
  }
  return std::string(buf, n);
}

[[noreturn]] void refuseStr(const ColumnDef& c, std::string_view text, std::string_view form) {
  throw remote::BadValue(std::string(c.name) + ": \"" + remote::SafeText(text) + "\" não é " + std::string(form));
}

// A decimal number in "C" form: "." as decimal point ("1234.5", "-1.5e3"),
// or "," as decimal point with "." only between groups of three digits
// ("1.234,5"), the form Get<Prop>Str gives. None for any other text. A text
// that reads both ways, a lone "." after a first group and before three
// digits ("1.000": one, or a thousand), is refused naming both forms.
std::optional<std::string> decimalFromText(const ColumnDef& c, std::string_view text) {
  static const std::regex withComma(R"(^[+-]?(\d{1,3}(\.\d{3})+|\d+)(,\d*)?([eE][+-]?\d+)?$)");
  static const std::regex withDot(R"(^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$)");
  static const std::regex twoWays(R"(^[+-]?[1-9]\d{0,2}\.\d{3}$)");
  std::string s(Trim(text));
  if (s.find(',') != std::string::npos) {
    if (!std::regex_match(s, withComma)) return std::nullopt;
    std::erase(s, '.');
    std::replace(s.begin(), s.end(), ',', '.');
  } else if (!std::regex_match(s, withDot)) {
    return std::nullopt;
  } else if (std::regex_match(s, twoWays)) {
    std::string asDecimal = s;
    std::replace(asDecimal.begin(), asDecimal.end(), '.', ',');
    throw remote::BadValue(std::string(c.name) + ": \"" + s + "\" é ambíguo: escreva \"" + asDecimal +
                           "\" se o ponto é decimal ou \"" + s + ",00\" se separa milhares");
  }
  if (s.front() == '+') s.erase(0, 1);
  return s;
}

template <class Float>
std::optional<Float> parseFloat(const std::string& s) {
  Float value = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return value;
}

// "dd/mm/yyyy[ hh:nn[:ss[.ffff]]]", or the typed form "yyyy-mm-ddThh:nn:ss.zzz".
std::optional<TDateTime> dateTimeFromText(std::string_view text) {
  static const std::regex form(R"(^(\d{2})/(\d{2})/(\d{4})(?: (\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,4}))?)?)?$)");
  const std::string s(Trim(text));
  std::smatch m;
  if (std::regex_match(s, m, form)) {
    const auto part = [&](std::size_t n) { return m[n].matched ? std::stoi(m[n].str()) : 0; };
    TDateTime day = 0;
    if (part(3) < 1 || !TryEncodeDateTime(part(3), part(2), part(1), 0, 0, 0, 0, day)) return std::nullopt;
    if (part(4) > 23 || part(5) > 59 || part(6) > 59) return std::nullopt;
    std::int64_t ticks = ((part(4) * 60 + part(5)) * 60 + part(6)) * std::int64_t{10000};
    if (m[7].matched) ticks += std::stoi((m[7].str() + "000").substr(0, 4));
    return fromDayAndTicks(day, ticks);
  }
  if (s.size() >= 10 && s[4] == '-') {
    try {
      return remote::ParseDateTime(s).days;
    } catch (const remote::BadValue&) {
    }
  }
  return std::nullopt;
}

template <class Int>
Int integerFromText(const ColumnDef& c, std::string_view text, remote::Kind kind, std::string_view form) {
  try {
    return std::get<Int>(remote::FromText(kind, Trim(text)));
  } catch (const remote::BadValue&) {
    refuseStr(c, text, form);
  }
}

// The rows a read of one key gives, each handed to onRow. Firebird 3 may
// pass over a row another writer is changing at that very moment: a read
// that found none runs once more.
bool eachRowOfKey(fb::Statement& read, fb::ResultSet& first, const std::function<void(const fb::Row&)>& onRow) {
  bool found = false;
  for (; first.next(); found = true) onRow(first);
  if (found) return true;
  first.close();
  const auto again = read.open();
  for (; again->next(); found = true) onRow(*again);
  return found;
}

// The columns a database text names ("Problematic key value is ("A" = 1)",
// "validation error for column "T"."A""); empty when it names none.
std::string namedColumns(std::string_view message) {
  static const std::regex keyColumn(R"re("([^"]+)" = )re");
  static const std::regex column(R"re(column "[^"]*"\."([^"]+)")re");
  std::string out;
  const std::string text(message);
  const auto at = text.find("Problematic key value is (");
  if (at != std::string::npos) {
    const std::string list = text.substr(at);
    for (std::sregex_iterator it(list.begin(), list.end(), keyColumn), end; it != end; ++it)
      out += (out.empty() ? "" : ", ") + (*it)[1].str();
  }
  std::smatch m;
  if (out.empty() && std::regex_search(text, m, column)) out = m[1].str();
  return out;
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
  set_.resize(def_.columns.size());
  read_.resize(def_.columns.size());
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
  set_.assign(set_.size(), false);
  readValid_ = false;
}

void TOrvSrvDbaTable::setTextAt(std::size_t i, std::string_view value) {
  // kept whole: a text that does not fit is refused before any statement
  values_[i] = std::string(Trim(value));
  set_[i] = true;
}

std::optional<std::string> TOrvSrvDbaTable::TextRefusal(const ColumnDef& c, std::string_view value) {
  return Win1252Refusal(Trim(value), c.kind == ColumnKind::String ? c.size : 0);
}

void TOrvSrvDbaTable::CheckText(std::size_t i, std::string_view value) const {
  const ColumnDef& c = def_.columns[i];
  if (const auto why = TextRefusal(c, value)) throw remote::BadValue(std::string(c.name) + ": " + *why);
}

std::optional<std::string> TOrvSrvDbaTable::textFault(const std::vector<std::size_t>& columns) const {
  for (const auto i : columns) {
    const ColumnKind kind = def_.columns[i].kind;
    if (kind != ColumnKind::String && kind != ColumnKind::Text) continue;
    if (const auto why = TextRefusal(def_.columns[i], textAt(i)))
      return std::string(def_.columns[i].name) + ": " + *why;
  }
  return std::nullopt;
}

std::string TOrvSrvDbaTable::strAt(std::size_t i) const {
  switch (def_.columns[i].kind) {
    case ColumnKind::Integer: return std::to_string(integerAt(i));
    case ColumnKind::SmallInt: return std::to_string(smallIntAt(i));
    case ColumnKind::Extended: return numberText(extendedAt(i), 6);
    case ColumnKind::Single: return numberText(singleAt(i), 2);
    case ColumnKind::DateTime: return dateTimeText(dateTimeAt(i));
    case ColumnKind::Blob: return TOrvLibCmmFuncoes::ToStreamString(streamAt(i));
    case ColumnKind::String:
    case ColumnKind::Text: return textAt(i);
  }
  return {};
}

void TOrvSrvDbaTable::setStrAt(std::size_t i, std::string_view text) {
  const ColumnDef& c = def_.columns[i];
  constexpr std::string_view kDecimalForm =
      "um número: dígitos com \".\" como separador decimal (1234.5), ou \",\" e \".\" entre milhares (1.234,5)";
  switch (c.kind) {
    case ColumnKind::Integer:
      setIntegerAt(i, integerFromText<std::int32_t>(c, text, remote::Kind::Integer,
                                                    "um inteiro de 32 bits: dígitos e um sinal opcional"));
      break;
    case ColumnKind::SmallInt:
      setSmallIntAt(i, integerFromText<std::int16_t>(c, text, remote::Kind::SmallInt,
                                                     "um inteiro de -32768 a 32767: dígitos e um sinal opcional"));
      break;
    case ColumnKind::Extended:
    case ColumnKind::Single: {
      const auto number = decimalFromText(c, text);
      const auto value = number ? parseFloat<long double>(*number) : std::nullopt;
      if (!value || !(std::fabs(*value) <= std::numeric_limits<double>::max())) refuseStr(c, text, kDecimalForm);
      if (c.kind == ColumnKind::Extended) {
        setExtendedAt(i, *value);
        break;
      }
      // read as a float at once, so the text a Get gave reads back exactly;
      // below the smallest float, as the cast gives it
      if (const auto single = parseFloat<float>(*number)) setSingleAt(i, *single);
      else if (std::fabs(*value) < 1) setSingleAt(i, static_cast<float>(*value));
      else refuseStr(c, text, "um valor Single (até 3,4e38)");
      break;
    }
    case ColumnKind::DateTime: {
      const auto value = dateTimeFromText(text);
      if (!value) refuseStr(c, text, "uma data dd/mm/aaaa, dd/mm/aaaa hh:nn ou dd/mm/aaaa hh:nn:ss");
      setDateTimeAt(i, *value);
      break;
    }
    case ColumnKind::Blob: setStreamAt(i, TOrvLibCmmFuncoes::ToStream(text)); break;
    case ColumnKind::String:
    case ColumnKind::Text: setTextAt(i, text); break;
  }
}

bool TOrvSrvDbaTable::freeCommandAfter(bool result) {
  FreeCommand();
  return result;
}

bool TOrvSrvDbaTable::succeeded(bool result) {
  ClearMensagem();
  return freeCommandAfter(result);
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
    case ColumnKind::Extended: {
      // a float column takes the double itself, a decimal one every digit
      const fb::SqlType type = s.param(param).type;
      if (type == fb::SqlType::Double || type == fb::SqlType::Float) {
        const double value = static_cast<double>(extendedAt(column));
        if (!std::isfinite(value)) throw std::domain_error("invalid decimal value");
        s.setDouble(param, value);
      } else {
        s.setDecimal(param, decimalText(extendedAt(column)));
      }
      break;
    }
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

void TOrvSrvDbaTable::remember(const fb::Row& row, std::size_t position, std::size_t column) {
  if (row.isNull(position)) {
    read_[column].reset();
    return;
  }
  switch (def_.columns[column].kind) {
    case ColumnKind::Extended: {
      // a float column's value exactly; an exact decimal as its text
      const fb::SqlType type = row.field(position).type;
      if (type == fb::SqlType::Double || type == fb::SqlType::Float) {
        read_[column] = static_cast<long double>(row.getDouble(position));
      } else {
        read_[column] = row.getDecimalText(position);
      }
      break;
    }
    case ColumnKind::Single: read_[column] = static_cast<long double>(row.getDouble(position)); break;
    case ColumnKind::DateTime: read_[column] = static_cast<long double>(row.getDateTime(position)); break;
    case ColumnKind::String:
    case ColumnKind::Text: read_[column] = row.getString(position); break;
    case ColumnKind::Blob: read_[column] = TStream(row.getBytes(position)); break;
    case ColumnKind::Integer:
    case ColumnKind::SmallInt: read_[column] = static_cast<long double>(row.getInt64(position)); break;
  }
}

void TOrvSrvDbaTable::read(const fb::Row& row, std::size_t position, std::size_t column) {
  const ColumnDef& c = def_.columns[column];
  // as the database holds it, for the guard of a later Update
  remember(row, position, column);
  // a NULL reads as 0, empty text or no stream
  switch (c.kind) {
    case ColumnKind::Integer: setIntegerAt(column, row.getInt32(position)); break;
    case ColumnKind::SmallInt: setSmallIntAt(column, static_cast<std::int16_t>(row.getInt64(position))); break;
    case ColumnKind::Extended: {
      // a float column as the shortest decimal of what it holds, as an exact one
      const fb::SqlType type = row.field(position).type;
      const std::string text = row.isNull(position)                ? std::string()
                               : type == fb::SqlType::Float  ? shortestText(static_cast<float>(row.getDouble(position)))
                               : type == fb::SqlType::Double ? shortestText(row.getDouble(position))
                                                             : row.getDecimalText(position);
      setExtendedAt(column, fromDecimalText(text));
      break;
    }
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

void TOrvSrvDbaTable::bindValue(std::size_t param, std::size_t column, const Value& value) {
  fb::Statement& s = *ExecComm;
  switch (def_.columns[column].kind) {
    case ColumnKind::Integer:
    case ColumnKind::SmallInt: s.setInt(param, static_cast<std::int64_t>(std::get<long double>(value))); break;
    case ColumnKind::Extended:
      if (const auto* d = std::get_if<long double>(&value)) s.setDouble(param, static_cast<double>(*d));
      else s.setDecimal(param, std::get<std::string>(value));
      break;
    case ColumnKind::Single: s.setDouble(param, static_cast<double>(std::get<long double>(value))); break;
    case ColumnKind::DateTime: s.setDateTime(param, static_cast<double>(std::get<long double>(value))); break;
    case ColumnKind::String:
    case ColumnKind::Text: s.setString(param, std::get<std::string>(value)); break;
    case ColumnKind::Blob: s.setBytes(param, *std::get<TStream>(value)); break;
  }
}

template <class Bind, class Done>
std::optional<std::int64_t> TOrvSrvDbaTable::runWrite(int kind, Bind&& bindAll, Done&& beforeCommit) {
  const THeldRowWaits waits;
  TLockAttempts attempts(LockWaitOf(FConnection->params()));
  for (;;) {
    PrepareCommand(FSql);
    std::int64_t rows = 0;
    try {
      bindAll();
      rows = ExecComm->execute();
      FreeCommand();
      beforeCommit(rows);
      FreeCommand();
      CommitTransaction();
    } catch (const fb::FbError& e) {
      const std::exception_ptr failure = std::current_exception();
      FreeCommand();
      RollbackTransaction();
      if (e.kind() != fb::ErrorKind::LockConflict) {
        HandleDbError(e);
        return std::nullopt;
      }
      if (attempts.Again(failure)) continue;
      std::string key;
      for (const auto k : def_.keys) key += " " + std::string(def_.columns[k].name) + "=" + strAt(k);
      LogWarning("Registro bloqueado por outra transação: " + std::string(def_.table) + key +
                 (waits.Refused() ? std::string(" (recusada sem esperar)")
                                  : " (" + std::to_string(attempts.Runs()) + " tentativas)") +
                 ": " + std::string(Trim(e.what())));
      FMensagem = kMsgRegistroEmUso;
      return std::nullopt;
    } catch (...) {
      FreeCommand();
      RollbackTransaction();
      throw;
    }
    AfterExecute(kind);
    return rows;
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
  const auto columns = def_.statementColumns();
  if (const auto fault = textFault(columns)) return refuse(*fault);
  if (auto refusal = guardRefusal()) return refuse(std::move(*refusal));
  // the key the object held, to tell its caller when another one was drawn
  const std::int64_t asked = def_.keyGenerated ? integerAt(def_.keys[0]) : 0;
  if (!drawKey()) return false;
  FSql = InsertText(def_);
  const auto rows = runWrite(
      kInsert, [&] { for (std::size_t p = 0; p < columns.size(); ++p) bind(p, columns[p], true); },
      [](std::int64_t) {});
  if (!rows) return freeCommandAfter(false);
  succeeded(true);
  if (asked != 0 && asked != integerAt(def_.keys[0])) FMensagem = KeyReplacedMessage(asked);
  return true;
}

std::string TOrvSrvDbaTable::KeyReplacedMessage(std::int64_t asked) const {
  const std::size_t key = def_.keys[0];
  const std::string name(def_.columns[key].name);
  return "Registro gravado com " + name + " " + std::to_string(integerAt(key)) + ": o servidor dá o " + name +
         " e o " + std::to_string(asked) + " informado não foi usado";
}

bool TOrvSrvDbaTable::drawKey() {
  if (!handed_ || !def_.keyGenerated) return true;
  const std::size_t key = def_.keys[0];
  if (handed_(integerAt(key))) return true;
  const auto number = DrawUnusedNumber(def_.generator, def_.table, [&] { return Sequence(1); },
                                       [&](std::int64_t n) {
                                         // a number the column cannot hold is no key
                                         if (n <= 0 || n > std::numeric_limits<std::int32_t>::max()) return true;
                                         setIntegerAt(key, static_cast<std::int32_t>(n));
                                         FSql = ExistsText(def_);
                                         return readKeyRow([](const fb::Row&) {});
                                       });
  if (!number) return freeCommandAfter(refuse(NoUnusedNumberMessage(def_.generator, def_.table)));
  return true;
}

bool TOrvSrvDbaTable::InsertIn(fb::Transaction& transaction) {
  const auto columns = def_.statementColumns();
  if (const auto fault = textFault(columns)) return refuse(*fault);
  FSql = InsertText(def_);
  FreeCommand();
  ExecComm = std::make_unique<fb::Statement>(transaction, FSql);
  try {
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
  return succeeded(true);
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
  if (const auto fault = textFault(columns)) {
    refuse(*fault);
    return std::nullopt;
  }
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
  ClearMensagem();
  return changed;
}

std::size_t TOrvSrvDbaTable::ColumnIndex(std::string_view name) const { return def_.columnIndex(name); }

bool TOrvSrvDbaTable::readThisKey() const {
  if (!readValid_) return false;
  for (const auto k : def_.keys) {
    const auto& was = read_[k];
    if (!was) return false;
    switch (def_.columns[k].kind) {
      case ColumnKind::String:
      case ColumnKind::Text:
        if (Trim(std::get<std::string>(*was)) != textAt(k)) return false;
        break;
      case ColumnKind::Extended: {
        // a float column's value as the double it is
        const auto* d = std::get_if<long double>(&*was);
        if (d ? static_cast<double>(*d) != static_cast<double>(number(k))
              : fromDecimalText(std::get<std::string>(*was)) != number(k)) {
          return false;
        }
        break;
      }
      case ColumnKind::Blob: return false;
      case ColumnKind::Integer: if (std::get<long double>(*was) != integerAt(k)) return false; break;
      case ColumnKind::SmallInt: if (std::get<long double>(*was) != smallIntAt(k)) return false; break;
      default:
        if (std::get<long double>(*was) != number(k)) return false;
        break;
    }
  }
  return true;
}

bool TOrvSrvDbaTable::readKeyRow(const std::function<void(const fb::Row&)>& onRow,
                                 const std::function<void(std::size_t)>& bindMore) {
  prepareAndBind(kSelect, {def_.keys.begin(), def_.keys.end()});
  if (bindMore) {
    try {
      bindMore(def_.keys.size());
    } catch (...) {
      RollbackTransaction();
      throw;
    }
  }
  bool found = false;
  ReadCommand([&](fb::ResultSet& reader) { found = eachRowOfKey(*ExecComm, reader, onRow); });
  return found;
}

bool TOrvSrvDbaTable::keyHasRow() {
  FSql = ExistsText(def_) + guardCondition();
  return readKeyRow([](const fb::Row&) {});
}

std::optional<std::string> TOrvSrvDbaTable::guardRefusalOfUpdate() {
  if (!guard_) return std::nullopt;
  // the row as the write leaves it: the columns set over what the database
  // holds; the object itself stays as its caller left it
  struct Kept {
    TOrvSrvDbaTable& t;
    std::vector<Value> values;
    std::vector<bool> set;
    std::vector<std::optional<Value>> read;
    ~Kept() {
      t.values_ = std::move(values);
      t.set_ = std::move(set);
      t.read_ = std::move(read);
    }
  } kept{*this, values_, set_, read_};
  const auto columns = def_.statementColumns();
  FSql = SelectText(def_) + guardCondition();
  std::vector<Value> held;
  const bool found = readKeyRow([&](const fb::Row& row) {
    for (std::size_t p = 0; p < columns.size(); ++p) read(row, p, columns[p]);
    held = values_;
    for (std::size_t p = 0; p < columns.size(); ++p)
      if (kept.set[columns[p]]) values_[columns[p]] = kept.values[columns[p]];
  });
  // out of reach answers as a key no row has
  if (!found) return std::string(kMsgRegistroNaoEncontrado);
  struct Holding {
    const std::vector<Value>*& at;
    ~Holding() { at = nullptr; }
  } holding{held_ = &held};
  return guard_->CheckWrite(*this);
}

std::optional<std::int64_t> TOrvSrvDbaTable::heldIntegerAt(std::size_t i) const {
  if (!held_) return std::nullopt;
  return static_cast<std::int64_t>(std::get<long double>((*held_)[i]));
}

std::optional<std::string> TOrvSrvDbaTable::heldTextAt(std::size_t i) const {
  if (!held_) return std::nullopt;
  return std::get<std::string>((*held_)[i]);
}

bool TOrvSrvDbaTable::Update() {
  if (def_.keys.empty()) return refuse(refusalNoKey(def_.table));
  if (def_.nonKeyColumns().empty()) return refuse(refusalAllKey(def_.table));
  std::vector<std::size_t> columns;
  for (const auto i : def_.nonKeyColumns())
    if (set_[i]) columns.push_back(i);
  std::vector<std::size_t> checked = columns;
  checked.insert(checked.end(), def_.keys.begin(), def_.keys.end());
  if (const auto fault = textFault(checked)) return refuse(*fault);
  if (columns.empty()) {
    // nothing to write: only whether the row is there
    return keyHasRow() ? succeeded(true) : freeCommandAfter(refuse(std::string(kMsgRegistroNaoEncontrado)));
  }
  if (auto refusal = guardRefusalOfUpdate()) return refuse(std::move(*refusal));
  // over what was read: each column written still holds it
  const bool guarded = readThisKey();
  std::string stillRead;
  if (guarded) {
    for (const auto c : columns) {
      stillRead += "   and ";
      stillRead += def_.columns[c].name;
      stillRead += read_[c] ? " is not distinct from ?" : " is null";
    }
  }
  const auto bindRead = [&](std::size_t p) {
    if (!guarded) return;
    for (const auto c : columns)
      if (read_[c]) bindValue(p++, c, *read_[c]);
  };
  // What the key's row holds of its columns but blobs (Text included: one
  // another writer replaces may be gone before it is read), in the write's
  // transaction, as what was read of them; the object is left as it was.
  const auto rowAsFound = [this] {
    std::vector<std::size_t> found;
    for (const auto i : def_.statementColumns())
      if (def_.columns[i].kind != ColumnKind::Blob && def_.columns[i].kind != ColumnKind::Text) found.push_back(i);
    // beside the write's statement: bind() binds ExecComm's parameters
    auto select = std::make_unique<fb::Statement>(*FTransaction, SelectText(def_, found));
    std::swap(select, ExecComm);
    struct Back {
      std::unique_ptr<fb::Statement>& a;
      std::unique_ptr<fb::Statement>& b;
      ~Back() { std::swap(a, b); }
    } back{select, ExecComm};
    std::size_t p = 0;
    for (const auto k : def_.keys) bind(p++, k, false);
    const std::vector<std::optional<Value>> kept = read_;
    Row row;
    try {
      auto reader = ExecComm->open();
      while (reader->next())
        for (std::size_t i = 0; i < found.size(); ++i) remember(*reader, i, found[i]);
    } catch (...) {
      read_ = kept;
      throw;
    }
    row.read = std::exchange(read_, kept);
    return row;
  };
  std::optional<Row> before, written;
  for (int run = 1;; ++run) {
    before.reset();
    written.reset();
    FSql = UpdateText(def_, columns) + stillRead + guardCondition();
    const auto rows = runWrite(kUpdate, [&] {
      std::size_t p = 0;
      for (const auto c : columns) bind(p++, c, false);
      for (const auto k : def_.keys) bind(p++, k, false);
      bindRead(p);
      // the row as the write finds it, to tell a trigger's change from another user's
      if (guarded) before = rowAsFound();
    }, [&](std::int64_t changed) {
      // the whole row as the write left it (a trigger may have changed any
      // column), for Get and the next edit of this object, read before
      // anyone else may change it
      if (changed > 0) written = readBack();
    });
    if (!rows) return freeCommandAfter(false);
    if (*rows > 0) break;
    // No row matched: gone, changed since it was read, or passed over while
    // another writer held it, which Firebird 3 may do: then it runs again.
    if (guarded && run < kLockAttempts) {
      FSql = ExistsText(def_) + stillRead + guardCondition();
      const bool holdsWhatWasRead = readKeyRow([](const fb::Row&) {}, bindRead);
      if (holdsWhatWasRead) continue;
    }
    const bool there = guarded && keyHasRow();
    return freeCommandAfter(refuse(std::string(there ? kMsgAlteradoPorOutro : kMsgRegistroNaoEncontrado)));
  }
  if (written) {
    // the object holds the row as written: nothing set by its caller. A
    // column it did not write is taken as read only when no one changed it
    // since this object read it, so that a later edit of it is still told.
    for (std::size_t i = 0; i < read_.size(); ++i) {
      const bool wrote = std::find(columns.begin(), columns.end(), i) != columns.end();
      const bool blob = def_.columns[i].kind == ColumnKind::Blob || def_.columns[i].kind == ColumnKind::Text;
      if (!guarded || wrote || (before && !blob && before->read[i] == read_[i]))
        read_[i] = std::move(written->read[i]);
    }
    values_ = std::move(written->values);
  }
  set_.assign(set_.size(), false);
  return succeeded(true);
}

TOrvSrvDbaTable::Row TOrvSrvDbaTable::readBack() {
  const auto columns = def_.statementColumns();
  ExecComm = std::make_unique<fb::Statement>(*FTransaction, SelectText(def_));
  std::size_t p = 0;
  for (const auto k : def_.keys) bind(p++, k, false);
  auto reader = ExecComm->open();
  // read as Select reads it, then handed out: the object keeps its values
  // until the write commits (a write run again binds them)
  Row kept{values_, read_};
  const std::vector<bool> keptSet = set_;
  const auto restore = [&] {
    values_ = std::move(kept.values);
    read_ = std::move(kept.read);
    set_ = keptSet;
  };
  Row row;
  try {
    // several rows with the key: the last one, as Select reads them
    while (reader->next()) {
      for (std::size_t i = 0; i < columns.size(); ++i) read(*reader, i, columns[i]);
    }
    row = Row{std::move(values_), std::move(read_)};
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return row;
}

bool TOrvSrvDbaTable::Delete() {
  if (def_.keys.empty()) return refuse(refusalNoKey(def_.table));
  const std::vector<std::size_t> keys(def_.keys.begin(), def_.keys.end());
  if (const auto fault = textFault(keys)) return refuse(*fault);
  FSql = DeleteText(def_) + guardCondition();
  const auto rows = runWrite(
      kDelete, [&] { for (std::size_t p = 0; p < keys.size(); ++p) bind(p, keys[p], false); }, [](std::int64_t) {});
  if (!rows) return freeCommandAfter(false);
  if (*rows == 0) return freeCommandAfter(refuse(std::string(kMsgRegistroNaoEncontrado)));
  readValid_ = false;
  return succeeded(true);
}

bool TOrvSrvDbaTable::Select(bool SetObject) {
  if (def_.keys.empty()) return refuse(refusalNoKey(def_.table));
  const std::vector<std::size_t> keys(def_.keys.begin(), def_.keys.end());
  // a key that does not fit its column names no row, and never another one
  if (const auto fault = textFault(keys)) return refuse(*fault);
  FSql = SelectText(def_) + guardCondition();
  prepareAndBind(kSelect, keys);
  bool found = false;
  bool failed = false;
  try {
    const auto columns = def_.statementColumns();
    // (a failure after a row was seen still answers that it was found)
    eachRowOfKey(*ExecComm, *ExecComm->open(), [&](const fb::Row& row) {
      found = true;
      if (SetObject)
        for (std::size_t p = 0; p < columns.size(); ++p) read(row, p, columns[p]);
    });
    if (!found) FMensagem = kMsgRegistroNaoEncontrado;
    CommitTransaction();
  } catch (const fb::FbError& e) {
    RollbackTransaction();
    HandleDbError(e);
    failed = true;  // after a row was seen: true, and the failure told
  }
  if (SetObject) {
    // the object now holds the row as read: nothing set by its caller yet
    readValid_ = found;
    if (found) set_.assign(set_.size(), false);
  }
  return found && !failed ? succeeded(true) : freeCommandAfter(found);
}

std::int64_t TOrvSrvDbaTable::Sequence(std::int64_t Inc) {
  const std::int64_t value = NextSequence(def_.generator, Inc);
  ClearMensagem();
  return value;
}

void TOrvSrvDbaTable::HandleError(const std::string& message) {
  TOrvSrvDbaBasePersist::HandleError(message);
  // a parent that is not there is no linked record
  if (message.find("reference target does not exist") != std::string::npos) {
    FMensagem = ConstraintMessage({.name = "", .kind = ConstraintKind::ForeignKey, .label = namedColumns(message)});
  }
  for (const ConstraintTest& test : def_.tests) {
    if (message.find(test.name) == std::string::npos) continue;
    // a test without a label names the column the database names
    const std::string label = test.label.empty() ? namedColumns(message) : std::string(test.label);
    FMensagem = ConstraintMessage({.name = test.name, .kind = test.kind, .label = label});
  }
}

std::string TOrvSrvDbaTable::LinkedRecordName(const std::string&) const { return std::string(def_.table); }

}  // namespace orv
