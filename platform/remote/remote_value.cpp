/*
 * Converts the values of remote calls between their C++ form and the wire, guided by the declared
 * Kind. FromJson and FromText read arguments and share the date, Base64 and JSON rules; ToJson
 * writes results, and a table can also be written row by row as text through AppendRowJson, under
 * the same cell rules. Input of the wrong form, or a result that does not hold its kind's type,
 * ends in a BadValue. Inside the program a date is a count of days from 30/12/1899 with the time
 * of day as its fraction; on the wire it is ISO text.
 */
#include "remote_value.h"

#include <openssl/evp.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/serializer.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "ascii.h"
#include "remote_json.h"
#include "remote_session.h"
#include "safe_text.h"

namespace orv::remote {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

// Being noreturn, it can stand as the last statement of a function that must return a value, as in
// FromJson and FromText.
[[noreturn]] void Bad(Kind kind, std::string_view what) {
  throw BadValue(SafeText(what) + " não é um valor " + std::string(KindName(kind)));
}

[[noreturn]] void BadJson(Kind kind, const boost::json::value& json) {
  Bad(kind, boost::json::serialize(json));
}

// A string argument is valid UTF-8 without NUL.
std::string PlainText(Kind kind, std::string_view text) {
  if (!IsPlainText(text)) Bad(kind, "\"" + std::string(text) + "\"");
  return std::string(text);
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the very end of its year; January and
  // February therefore belong to the year before. For 1970-01-01, y becomes 1969.
  y -= m <= 2;
  // An era is 400 years, always 146097 days. Division truncates towards zero, so negative years
  // are shifted by 399 to round down, which keeps yoe within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // From March the month lengths repeat as 31, 30, 31, 30, 31, which is 153 days in five months;
  // the formula gives the days before the month. 1 January gives (153 * 10 + 2) / 5 = 306.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01: era 4 and doe 135080 give 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years: day 0 gives era 4, doe 135080,
// yoe 369, doy 306, and so 1 January 1970.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last term matters only on the final day of
  // an era, doe 146096, which would otherwise come out as year 400 instead of 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// Day 0 of a DateTime lies 25569 days before 1970-01-01, so kEpoch is -25569, and the days
// accepted run from -693593 to 2958465. The other two constants are computed from kEpoch and must
// stay below it.
const std::int64_t kEpoch = DaysFromCivil(1899, 12, 30);
const std::int64_t kFirstDay = DaysFromCivil(1, 1, 1) - kEpoch;
const std::int64_t kLastDay = DaysFromCivil(9999, 12, 31) - kEpoch;

// Accepts a number in each of the three forms a JSON value can hold it in. One that does not fit T
// falls through to the refusal at the end and is never cut to size.
template <class T>
T IntegerFromJson(Kind kind, const boost::json::value& json) {
  if (json.is_int64()) {
    const auto v = json.get_int64();
    if (v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max()) return static_cast<T>(v);
  } else if (json.is_uint64()) {
    const auto v = json.get_uint64();
    if (v <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(v);
  } else if (json.is_double()) {
    // Written with an exponent or a fraction (1e3, 1000.0): whole and in range.
    const double v = json.get_double();
    constexpr double kBound = -static_cast<double>(std::numeric_limits<T>::min());  // 2^(bits-1), exact
    // The upper bound is exclusive because the largest int64 has no exact double: it rounds up to
    // 2^63, which would overflow in the cast. For SmallInt 32767.0 passes and 32768.0 does not.
    // NaN fails the first comparison, an infinity the range.
    if (v == std::trunc(v) && v >= -kBound && v < kBound) return static_cast<T>(v);
  }
  BadJson(kind, json);
}

// The whole text must be one decimal number within T: "+5" gives 5, while "+-5", "+", " 5" and
// "5x" are refused, as is "40000" for a SmallInt.
template <class T>
T IntegerFromText(Kind kind, std::string_view text) {
  T value{};
  const char* first = text.data();
  const char* last = first + text.size();
  // One optional sign: from_chars reads a minus, never a plus.
  if (first != last && *first == '+' && last - first > 1 && first[1] != '-') ++first;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  if (text.empty() || ec != std::errc() || ptr != last) Bad(kind, "\"" + std::string(text) + "\"");
  return value;
}

// Reads exactly n digits at text[pos].
bool Digits(std::string_view text, std::size_t pos, std::size_t n, int& out) {
  // A text that is too short is a plain false, so callers may ask past its end. They ask for four
  // digits at most, which cannot overflow the int.
  if (pos + n > text.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

// The value must hold exactly the alternative that belongs to its kind; nothing is widened, so an
// int16 in an Integer result is refused. CellHolding does the same for table cells.
template <class Alt>
const Alt& Holding(Kind kind, const Value& value) {
  if (const auto* p = std::get_if<Alt>(&value)) return *p;
  throw BadValue("o resultado não é um valor " + std::string(KindName(kind)));
}

template <class Alt>
const Alt& CellHolding(Kind kind, const Cell& cell) {
  if (const auto* p = std::get_if<Alt>(&cell)) return *p;
  throw BadValue("a célula não é um valor " + std::string(KindName(kind)));
}

boost::json::value StreamToJson(const Stream& s) {
  // A stream without a value is null on the wire, one with zero bytes is the empty string, so a
  // caller can tell them apart.
  if (!s) return nullptr;
  return boost::json::string(Base64Encode(*s));
}

}  // namespace

std::string_view KindName(Kind kind) {
  switch (kind) {
    case Kind::None: return "None";
    case Kind::Boolean: return "Boolean";
    case Kind::SmallInt: return "SmallInt";
    case Kind::Integer: return "Integer";
    case Kind::Int64: return "Int64";
    case Kind::Double: return "Double";
    case Kind::String: return "String";
    case Kind::DateTime: return "DateTime";
    case Kind::Stream: return "Stream";
    case Kind::JsonObject: return "JsonObject";
    case Kind::JsonArray: return "JsonArray";
    case Kind::JsonValue: return "JsonValue";
    case Kind::Table: return "Table";
  }
  // Reached only by a number cast to Kind that names none of its values.
  return "?";
}

std::string FormatDateTime(DateTime value) {
  if (!std::isfinite(value.days)) throw BadValue("data e hora inválida");
  const double whole = std::trunc(value.days);
  // Compared as doubles before the cast further down, since casting a double that does not fit the
  // integer is undefined.
  if (whole < static_cast<double>(kFirstDay) || whole > static_cast<double>(kLastDay)) {
    throw BadValue("data e hora fora dos anos 1 a 9999");
  }
  // The time of day is the fraction's magnitude also below zero (the day before
  // 30/12/1899): to the database's tenth of a millisecond, then cut to the
  // millisecond, so it never rounds into the next day.
  constexpr std::int64_t kTicksPerDay = kMsPerDay * 10;
  // The cap keeps a fraction such as 0.9999999999, which rounds to a full 864000000 ticks, at
  // 863999999, and so at 23:59:59.999 of the same day.
  const std::int64_t ticks =
      std::min<std::int64_t>(std::llround(std::fabs(value.days - whole) * kTicksPerDay), kTicksPerDay - 1);
  const std::int64_t ms = static_cast<std::int64_t>(whole) * kMsPerDay + ticks / 10;
  std::int64_t day = ms / kMsPerDay, rest = ms % kMsPerDay;
  // Division truncates towards zero, so a negative rest borrows a day. For -1.25, ms is -86400000
  // + 21600000 = -64800000; day 0 and rest -64800000 become day -1 and rest 21600000, which is
  // 29/12/1899 at 06:00.
  if (rest < 0) rest += kMsPerDay, --day;
  std::int64_t y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(day + kEpoch, y, m, d);
  if (y < 1 || y > 9999) throw BadValue("data e hora fora dos anos 1 a 9999");
  char buf[32];
  // The milliseconds are written even when zero, so the text has 23 characters, as in
  // 1899-12-29T06:00:00.000.
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03d", static_cast<int>(y), m, d,
                static_cast<int>(rest / 3'600'000), static_cast<int>(rest / 60'000 % 60),
                static_cast<int>(rest / 1000 % 60), static_cast<int>(rest % 1000));
  return buf;
}

// Takes a date alone, or followed by "T" or a blank with hours and minutes, then seconds, then one
// to three decimals; each part needs the one before it. Anything left over, a time zone included,
// is refused.
DateTime ParseDateTime(std::string_view text) {
  if (text == "0") return {0};  // day 0, 30/12/1899: the reps' reads take it for "everything"
  const auto bad = [&]() -> DateTime { Bad(Kind::DateTime, "\"" + std::string(text) + "\""); };
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  // The length test has to come before text[4] and text[7] are read; later conditions rely on the
  // same left-to-right order.
  if (!Digits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !Digits(text, 5, 2, mo) || text[7] != '-' ||
      !Digits(text, 8, 2, d)) {
    return bad();
  }
  std::size_t pos = 10;
  if (pos < text.size()) {
    if ((text[pos] != 'T' && text[pos] != ' ') || !Digits(text, pos + 1, 2, h) || pos + 3 >= text.size() ||
        text[pos + 3] != ':' || !Digits(text, pos + 4, 2, mi)) {
      return bad();
    }
    pos += 6;
    if (pos < text.size()) {
      if (text[pos] != ':' || !Digits(text, pos + 1, 2, s)) return bad();
      pos += 3;
      if (pos < text.size()) {
        if (text[pos] != '.') return bad();
        const std::size_t n = text.size() - pos - 1;
        if (n < 1 || n > 3 || !Digits(text, pos + 1, n, ms)) return bad();
        // The decimals are a fraction of a second, not a count of milliseconds: ".5" becomes 500
        // and ".05" becomes 50.
        for (std::size_t i = n; i < 3; ++i) ms *= 10;
      }
    }
  }
  // February has 29 here, and the leap test refuses that day in other years: 2000-02-29 passes,
  // 1900-02-29 does not.
  static constexpr unsigned kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > static_cast<int>(kMonthDays[mo - 1]) ||
      (mo == 2 && d == 29 && !leap) || h > 23 || mi > 59 || s > 59) {
    return bad();
  }
  const std::int64_t day = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) - kEpoch;
  const double fraction = static_cast<double>(((h * 60 + mi) * 60 + s) * 1000 + ms) / kMsPerDay;
  // Below day zero the time is subtracted, because the fraction's magnitude is the time of day:
  // 1899-12-29T06:00 gives -1 - 0.25 = -1.25, which FormatDateTime reads back as the same moment.
  return {day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction};
}

std::string Base64Encode(std::string_view bytes) {
  // Four characters for each three bytes begun: 3 bytes need 4 characters, 4 bytes need 8.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  if (bytes.empty()) return out;
  // The encoder also writes a closing NUL after its output, which falls on the string's own
  // terminator.
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string Base64Decode(std::string_view text) {
  if (text.empty()) return {};
  // Unpadded text is refused by the first test; the second keeps the length within the int the
  // decoder takes.
  if (text.size() % 4 != 0 || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw BadValue("Base64 inválido");
  }
  std::size_t pad = 0;
  while (pad < 2 && text[text.size() - 1 - pad] == '=') ++pad;
  // The alphabet is checked here because the decoder itself passes over blanks at either end,
  // which would upset the count. An "=" before the closing padding is refused too.
  for (std::size_t i = 0; i + pad < text.size(); ++i) {
    const char c = text[i];
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum && c != '+' && c != '/') throw BadValue("Base64 inválido");
  }
  // Room for the decoder's full count, padding included: "QQ==" fills 3 bytes here and is cut to
  // the single byte "A" below.
  std::string out(3 * text.size() / 4, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) throw BadValue("Base64 inválido");
  // The block decoder counts the padding as zero bytes.
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

// Nothing is converted between JSON types: "1" is no Integer and 1 is no Boolean. Only Stream and
// JsonValue accept null. A case that breaks out of the switch ends in the refusal after it.
Value FromJson(Kind kind, const boost::json::value& json) {
  switch (kind) {
    case Kind::Boolean:
      if (json.is_bool()) return json.get_bool();
      break;
    case Kind::SmallInt: return IntegerFromJson<std::int16_t>(kind, json);
    case Kind::Integer: return IntegerFromJson<std::int32_t>(kind, json);
    case Kind::Int64: return IntegerFromJson<std::int64_t>(kind, json);
    case Kind::Double:
      // Whole numbers count as well: 3 is read as 3.0.
      if (json.is_number()) return json.to_number<double>();
      break;
    case Kind::String:
      if (json.is_string()) return PlainText(kind, json.get_string());
      break;
    case Kind::DateTime:
      if (json.is_string()) return ParseDateTime(json.get_string());
      break;
    case Kind::Stream:
      if (json.is_null()) return Stream();
      if (json.is_string()) return Stream(Base64Decode(json.get_string()));
      break;
    case Kind::JsonObject:
      if (json.is_object()) return json;
      break;
    case Kind::JsonArray:
      if (json.is_array()) return json;
      break;
    case Kind::JsonValue: return json;
    case Kind::None:
    case Kind::Table: break;
  }
  BadJson(kind, json);
}

// Moves a JSON tree that the kind accepts as it stands, which saves copying a large argument. The
// other cases, an object given for a JsonArray among them, go to the overload above, which
// converts or refuses them.
Value FromJson(Kind kind, boost::json::value&& json) {
  const bool taken = kind == Kind::JsonValue || (kind == Kind::JsonObject && json.is_object()) ||
                     (kind == Kind::JsonArray && json.is_array());
  if (taken) return std::move(json);
  return FromJson(kind, static_cast<const boost::json::value&>(json));
}

Value FromText(Kind kind, std::string_view text) {
  switch (kind) {
    case Kind::Boolean:
      if (EqualsNoCase(text, "true")) return true;
      if (EqualsNoCase(text, "false")) return false;
      break;
    case Kind::SmallInt: return IntegerFromText<std::int16_t>(kind, text);
    case Kind::Integer: return IntegerFromText<std::int32_t>(kind, text);
    case Kind::Int64: return IntegerFromText<std::int64_t>(kind, text);
    case Kind::Double: {
      double value = 0;
      const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      // from_chars also reads "inf" and "nan", hence the test for a finite value; the pointer test
      // refuses trailing text such as "1.5x".
      if (!text.empty() && ec == std::errc() && ptr == text.data() + text.size() && std::isfinite(value)) return value;
      break;
    }
    case Kind::String: return PlainText(kind, text);
    case Kind::DateTime: return ParseDateTime(text);
    // Empty text gives a stream of zero bytes; the null stream can only come from JSON.
    case Kind::Stream: return Stream(Base64Decode(text));
    case Kind::JsonObject:
    case Kind::JsonArray:
    case Kind::JsonValue: {
      // Well-formed JSON must still be of the right kind: "[1]" for a JsonObject is refused by
      // FromJson.
      if (const auto json = ReadJson(text)) return FromJson(kind, *json);
      break;
    }
    case Kind::None:
    case Kind::Table: break;
  }
  Bad(kind, "\"" + std::string(text) + "\"");
}

float ToSingle(double value) {
  // Written as a negation so that NaN, for which every such comparison is false, is refused along
  // with infinities and values like 1e39.
  if (!(std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max()))) {
    throw BadValue(SafeText(boost::json::serialize(boost::json::value(value))) + " não é um valor Single");
  }
  return static_cast<float>(value);
}

boost::json::value CellToJson(Kind kind, const Cell& cell) {
  // Tested before the kind, since a null cell is valid in a column of whatever kind.
  if (std::holds_alternative<std::monostate>(cell)) return nullptr;
  switch (kind) {
    case Kind::Boolean: return CellHolding<bool>(kind, cell);
    case Kind::SmallInt: return CellHolding<std::int16_t>(kind, cell);
    case Kind::Integer: return CellHolding<std::int32_t>(kind, cell);
    case Kind::Int64: return CellHolding<std::int64_t>(kind, cell);
    case Kind::Double: {
      const double v = CellHolding<double>(kind, cell);
      // JSON has no form for NaN or an infinity, so they go out as null.
      if (!std::isfinite(v)) return nullptr;
      return v;
    }
    case Kind::String: return boost::json::string(CellHolding<std::string>(kind, cell));
    case Kind::DateTime: return boost::json::string(FormatDateTime(CellHolding<DateTime>(kind, cell)));
    case Kind::Stream: return StreamToJson(CellHolding<Stream>(kind, cell));
    default: throw BadValue("uma coluna não pode ser " + std::string(KindName(kind)));
  }
}

boost::json::array ColumnsToJson(const std::vector<TableColumn>& columns) {
  boost::json::array out;
  out.reserve(columns.size());
  for (const auto& c : columns) out.push_back(boost::json::object{{"name", c.name}, {"kind", KindName(c.kind)}});
  return out;
}

boost::json::array RowToJson(const std::vector<TableColumn>& columns, const std::vector<Cell>& row) {
  // The loop finds each cell's kind by its position, so a longer row would read past the columns.
  if (row.size() != columns.size()) throw BadValue("linha com número de células diferente das colunas");
  boost::json::array cells;
  cells.reserve(row.size());
  for (std::size_t i = 0; i < row.size(); ++i) cells.push_back(CellToJson(columns[i].kind, row[i]));
  return cells;
}

namespace {

// A JSON string as boost::json writes it (same escapes), straight into `out`.
void AppendJsonString(std::string& out, std::string_view text) {
  // Only quotes, backslashes and control characters need escaping; text without them is copied in
  // one piece. The cast to unsigned keeps the bytes of accented letters, negative where char is
  // signed, from passing for control characters.
  const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
    return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
  });
  if (plain) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  boost::json::serializer serializer;
  // The serializer refers to the text without copying it and hands the escaped form over in pieces
  // of up to 4096 bytes.
  serializer.reset(boost::json::string_view(text.data(), text.size()));
  char buffer[4096];
  while (!serializer.done()) {
    const auto piece = serializer.read(buffer, sizeof buffer);
    out.append(piece.data(), piece.size());
  }
}

template <class Int>
void AppendInteger(std::string& out, Int value) {
  // The longest 64-bit number, -9223372036854775808, has 20 characters, so to_chars has room
  // enough.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

}  // namespace

// Appends the text that RowToJson would serialise to, without building a JSON value for each cell:
// 7, null and "a" give [7,null,"a"]. A wrong cell count is thrown before anything is written, but
// a cell of the wrong type leaves the unfinished row in `out`.
void AppendRowJson(std::string& out, const std::vector<TableColumn>& columns, const std::vector<Cell>& row) {
  if (row.size() != columns.size()) throw BadValue("linha com número de células diferente das colunas");
  out += '[';
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i > 0) out += ',';
    const Kind kind = columns[i].kind;
    const Cell& cell = row[i];
    if (std::holds_alternative<std::monostate>(cell)) {
      out += "null";
      continue;
    }
    switch (kind) {
      case Kind::Boolean: out += CellHolding<bool>(kind, cell) ? "true" : "false"; break;
      case Kind::SmallInt: AppendInteger(out, CellHolding<std::int16_t>(kind, cell)); break;
      case Kind::Integer: AppendInteger(out, CellHolding<std::int32_t>(kind, cell)); break;
      case Kind::Int64: AppendInteger(out, CellHolding<std::int64_t>(kind, cell)); break;
      case Kind::String: AppendJsonString(out, CellHolding<std::string>(kind, cell)); break;
      case Kind::Stream: {
        const auto& stream = CellHolding<Stream>(kind, cell);
        if (stream) {
          AppendJsonString(out, Base64Encode(*stream));
        } else {
          out += "null";
        }
        break;
      }
      case Kind::DateTime: AppendJsonString(out, FormatDateTime(CellHolding<DateTime>(kind, cell))); break;
      // Kinds that no column may have also come here, and CellToJson refuses them.
      default: out += boost::json::serialize(CellToJson(kind, cell)); break;  // doubles, short
    }
  }
  out += ']';
}

// Runs the stream's reader into a sink that gathers everything in memory, for callers that need
// the table as one value. A stream without a reader gives an empty table.
Table ReadWhole(const TableStream& stream) {
  struct Collect : RowSink {
    Table table;
    void Columns(std::vector<TableColumn> columns) override { table.columns = std::move(columns); }
    void Row(const std::vector<Cell>& row) override {
      // Asked at each row, so that a long read ends when the server stops; the exception leaves
      // through the reader.
      ThrowIfStopRequested();
      table.rows.push_back(row);
    }
  } sink;
  if (stream.read) stream.read(sink);
  // A member of a local object is not moved on return by itself; without std::move the rows would
  // be copied.
  return std::move(sink.table);
}

boost::json::value ToJson(Kind kind, const Value& value) {
  switch (kind) {
    case Kind::None: return nullptr;
    case Kind::Boolean: return Holding<bool>(kind, value);
    case Kind::SmallInt: return Holding<std::int16_t>(kind, value);
    case Kind::Integer: return Holding<std::int32_t>(kind, value);
    case Kind::Int64: return Holding<std::int64_t>(kind, value);
    case Kind::Double: {
      const double v = Holding<double>(kind, value);
      if (!std::isfinite(v)) return nullptr;
      return v;
    }
    case Kind::String: return boost::json::string(Holding<std::string>(kind, value));
    case Kind::DateTime: return boost::json::string(FormatDateTime(Holding<DateTime>(kind, value)));
    case Kind::Stream: return StreamToJson(Holding<Stream>(kind, value));
    case Kind::JsonObject:
    case Kind::JsonArray:
    case Kind::JsonValue: return Holding<boost::json::value>(kind, value);
    case Kind::Table: {
      // Recurses once only, since ReadWhole returns a Table and no longer a stream.
      if (const auto* stream = std::get_if<TableStream>(&value)) return ToJson(kind, ReadWhole(*stream));
      const auto& table = Holding<Table>(kind, value);
      boost::json::array rows;
      rows.reserve(table.rows.size());
      for (const auto& row : table.rows) rows.push_back(RowToJson(table.columns, row));
      // An Integer column ID with one row holding 7 gives
      // {"columns":[{"name":"ID","kind":"Integer"}],"rows":[[7]]}; an empty table keeps its
      // columns and has an empty "rows".
      return boost::json::object{{"columns", ColumnsToJson(table.columns)}, {"rows", std::move(rows)}};
    }
  }
  return nullptr;
}

}  // namespace orv::remote
