/*
 * Turns one bound value into bytes of a statement's input message in two steps. wireFor picks the
 * type, length, scale and character set to declare, and for text and BLOB values also the bytes to
 * send; encode then fills the message slot in that form. Both must be given the same value, since
 * for numbers and dates the wire holds only the type and encode reads the value again. A
 * conversion refused here ends in fail() before the slot is written.
 */
#include "fb_param_encoder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "fb_client.h"
#include "fb_values.h"

namespace orv::fb::encoder {
namespace {

using client::fail;

// Gathers the lambdas' call operators into one overload set for std::visit. An exact match beats a
// conversion, so a bool takes the bool arm and not the integer one, and a const auto& arm takes
// only the types without an arm of their own.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

constexpr unsigned kCharsetNone = 0, kCharsetOctets = 1;
// a VARCHAR message field holds at most this many bytes
constexpr std::size_t kMaxVarying = 32765;

bool isText(SqlType t) { return t == SqlType::Text || t == SqlType::VarText; }

// Copies bytes because the slot lies in a raw buffer that need not be aligned for T. It writes
// sizeof(T) bytes, so callers first cast to the exact width of the wire.
template <class T>
void store(unsigned char* at, T v) {
  std::memcpy(at, &v, sizeof v);
}

// ---------------------------------------------------------------------------
// A value read as the kind its wire needs

// A non-text value written out, for text and BLOB parameters.
std::string textOf(const Value& value) {
  return std::visit(Overloaded{
                        [](std::int64_t i) { return std::to_string(i); },
                        [](double d) { return values::doubleToText(d); },
                        [](const Decimal& d) { return d.text; },
                        [](bool b) { return std::string(b ? "1" : "0"); },
                        [](const DateTime& t) { return values::dateTimeToText(t.days, SqlType::Timestamp); },
                        [](const Text& t) { return t.utf8; },
                        [](const Bytes& b) { return b.bytes; },
                        [](Null) { return std::string(); },
                    },
                    value);
}

// The value as an integer scaled by 10^-scale.
std::int64_t exactOf(const Value& value, int scale) {
  const std::int64_t unit = values::pow10(-scale);
  return std::visit(Overloaded{
                        [&](std::int64_t i) {
                          // The product is formed in 128 bits so that it can be compared with the
                          // 64-bit limits before it is narrowed. At scale -2 the unit is 100, so
                          // 12 is sent as 1200.
                          const __int128 r = static_cast<__int128>(i) * unit;
                          if (r > std::numeric_limits<std::int64_t>::max() ||
                              r < std::numeric_limits<std::int64_t>::min())
                            fail("arithmetic exception, numeric overflow: " + std::to_string(i));
                          return static_cast<std::int64_t>(r);
                        },
                        [&](double d) {
                          const double scaled = d * static_cast<double>(unit);
                          // Written as a negated less-than so that NaN fails too. The bound lies
                          // just under 2^63, about 9.223e18, which keeps llround inside its range.
                          if (!(std::fabs(scaled) < 9.2e18))
                            fail("arithmetic exception, numeric overflow: " + values::doubleToText(d));
                          // half away from zero, as the server rounds scaled numbers
                          return static_cast<std::int64_t>(std::llround(scaled));
                        },
                        [&](const Decimal& d) {
                          std::int64_t out = 0;
                          if (!values::parseScaled(d.text, scale, out))
                            fail("conversion error from string \"" + d.text + "\"");
                          return out;
                        },
                        [&](bool b) { return b ? unit : std::int64_t{0}; },
                        [&](const DateTime& t) { return static_cast<std::int64_t>(std::trunc(t.days)) * unit; },
                        [](const auto&) { return std::int64_t{0}; },
                    },
                    value);
}

double realOf(const Value& value) {
  return std::visit(Overloaded{
                        [](std::int64_t i) { return static_cast<double>(i); },
                        [](double d) { return d; },
                        [](const DateTime& t) { return t.days; },
                        [](bool b) { return b ? 1.0 : 0.0; },
                        [](const Decimal& d) {
                          std::string s = d.text;
                          // from_chars takes a point but neither a comma nor a leading plus; with
                          // both handled here, "+12,5" is read as 12.5.
                          std::replace(s.begin(), s.end(), ',', '.');
                          const char* from = s.data() + (!s.empty() && s[0] == '+' ? 1 : 0);
                          double out = 0;
                          const auto r = std::from_chars(from, s.data() + s.size(), out);
                          // Trailing characters are refused, as in "12x", and so are "inf" and
                          // "nan", which from_chars itself accepts.
                          if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(out))
                            fail("conversion error from string \"" + d.text + "\"");
                          return out;
                        },
                        [](const auto&) { return 0.0; },
                    },
                    value);
}

// Checks the number after scaling, so the limits apply to the stored integer: for a SMALLINT of
// scale -2, 327.67 becomes 32767 and passes, while 327.68 becomes 32768 and fails.
std::int64_t inRange(std::int64_t x, std::int64_t lo, std::int64_t hi) {
  if (x < lo || x > hi) fail("arithmetic exception, numeric overflow, or string truncation: " + std::to_string(x));
  return x;
}

// ---------------------------------------------------------------------------
// Wires

Wire varying(std::string bytes, unsigned charSet, std::size_t index) {
  // a longer text must never be sent with a wrapped length
  if (bytes.size() > kMaxVarying)
    fail("arithmetic exception, numeric overflow, or string truncation: text of " + std::to_string(bytes.size()) +
         " bytes for parameter " + std::to_string(index));
  Wire w;
  w.type = SQL_VARYING;
  // An empty text still declares a field of one byte; its real length, zero, goes into the prefix
  // that encodeVarying writes.
  w.length = static_cast<unsigned>(std::max<std::size_t>(bytes.size(), 1));
  w.charSet = charSet;
  w.text = std::move(bytes);
  return w;
}

Wire described(const FieldInfo& p) { return Wire{p.rawType, p.length, p.scale, p.subType, p.charSet, {}}; }

Wire blobWire(const FieldInfo& p, const Value& value, const ToDb& toDb) {
  Wire w = described(p);
  // Only Text going to a subtype 1 BLOB outside the octets character set is converted; other Text
  // keeps its UTF-8 bytes, and Bytes pass through textOf unchanged. kMaxVarying does not apply,
  // since the message holds just the id that writeBlob returns.
  if (const auto* t = std::get_if<Text>(&value))
    w.text = p.subType == 1 && p.charSet != kCharsetOctets ? toDb(t->utf8) : t->utf8;
  else
    w.text = textOf(value);
  return w;
}

// A parameter the server could not type ("? is null"): the value's own type.
Wire untypedWire(const FieldInfo& p, const Value& value, std::size_t index) {
  return std::visit(Overloaded{
                        [](std::int64_t) { return Wire{SQL_INT64, 8, 0, 0, 0, {}}; },
                        [](double) { return Wire{SQL_DOUBLE, 8, 0, 0, 0, {}}; },
                        [](const DateTime&) { return Wire{SQL_TIMESTAMP, 8, 0, 0, 0, {}}; },
                        [](bool) { return Wire{SQL_BOOLEAN, 1, 0, 0, 0, {}}; },
                        [&](const Decimal& d) { return varying(d.text, kCharsetNone, index); },
                        [&](const auto&) { return described(p); },
                    },
                    value);
}

// ---------------------------------------------------------------------------
// Encoders, one per wire type

void encodeVarying(const Wire& w, unsigned char* at) {
  // A two-byte length comes first, then the bytes without a terminator, so the slot needs
  // text.size() + 2 bytes. The cast cannot wrap because varying() caps the size at 32765.
  store(at, static_cast<unsigned short>(w.text.size()));
  std::memcpy(at + 2, w.text.data(), w.text.size());
}

void encodeShort(const Wire& w, const Value& v, unsigned char* at) {
  store(at, static_cast<short>(inRange(exactOf(v, w.scale), -32768, 32767)));
}

void encodeLong(const Wire& w, const Value& v, unsigned char* at) {
  constexpr auto lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
  store(at, static_cast<std::int32_t>(inRange(exactOf(v, w.scale), lo, hi)));
}

void encodeInt64(const Wire& w, const Value& v, unsigned char* at) { store(at, exactOf(v, w.scale)); }

void encodeFloat(const Value& v, unsigned char* at) { store(at, static_cast<float>(realOf(v))); }

void encodeDouble(const Value& v, unsigned char* at) { store(at, realOf(v)); }

// A plain number bound to a date or time parameter counts as days since 30/12/1899, so 1.5 is noon
// on 31/12/1899.
double daysOf(const Value& v) {
  const auto* t = std::get_if<DateTime>(&v);
  return t ? t->days : realOf(v);
}

void encodeTimestamp(const Value& v, unsigned char* at) {
  ISC_TIMESTAMP ts;
  values::toIsc(daysOf(v), ts.timestamp_date, ts.timestamp_time);
  store(at, ts);
}

void encodeDate(const Value& v, unsigned char* at) {
  ISC_TIMESTAMP ts;
  values::toIsc(daysOf(v), ts.timestamp_date, ts.timestamp_time);
  store(at, ts.timestamp_date);
}

void encodeTime(const Value& v, unsigned char* at) {
  ISC_TIMESTAMP ts;
  values::toIsc(daysOf(v), ts.timestamp_date, ts.timestamp_time);
  store(at, ts.timestamp_time);
}

// A value that is not a bool is true when its number is not zero: a Decimal "0.00" gives 0, a
// double 0.5 gives 1.
void encodeBoolean(const Value& v, unsigned char* at) {
  const auto* b = std::get_if<bool>(&v);
  *at = (b ? *b : realOf(v) != 0) ? 1 : 0;
}

void encodeBlob(const Wire& w, unsigned char* at, const BlobWriter& writeBlob) { store(at, writeBlob(w.text)); }

}  // namespace

Wire wireFor(const FieldInfo& p, const Value& value, const ToDb& toDb, std::size_t index) {
  if (std::holds_alternative<Null>(value)) {
    // only the null flag matters
    Wire w = described(p);
    if (p.type == SqlType::Null) w.type = SQL_NULL;
    return w;
  }
  // Tested ahead of Text and Bytes, which would otherwise be sent as VARCHAR and meet its length
  // limit.
  if (p.type == SqlType::Blob) return blobWire(p, value, toDb);
  // the server converts text to the parameter's type and reports what does not fit
  if (const auto* t = std::get_if<Text>(&value))
    return varying(p.charSet == kCharsetOctets ? t->utf8 : toDb(t->utf8), isText(p.type) ? p.charSet : kCharsetNone,
                   index);
  if (const auto* b = std::get_if<Bytes>(&value))
    return varying(b->bytes, isText(p.type) ? p.charSet : kCharsetOctets, index);
  if (isText(p.type)) return varying(textOf(value), p.charSet, index);
  if (p.type == SqlType::Null) return untypedWire(p, value, index);
  // What is left is a number, date or boolean for a typed parameter; the server's own type and
  // scale are kept, and encode converts the value to them.
  return described(p);
}

// CHAR needs no case because wireFor sends every non-null value of a text parameter as
// SQL_VARYING. A null must not come here: its wire may be SQL_NULL, which ends in the default.
void encode(const Wire& w, const Value& v, unsigned char* at, const BlobWriter& writeBlob, std::size_t index) {
  switch (w.type) {
    case SQL_VARYING: return encodeVarying(w, at);
    case SQL_SHORT: return encodeShort(w, v, at);
    case SQL_LONG: return encodeLong(w, v, at);
    case SQL_INT64: return encodeInt64(w, v, at);
    case SQL_FLOAT: return encodeFloat(v, at);
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return encodeDouble(v, at);
    case SQL_TIMESTAMP: return encodeTimestamp(v, at);
    case SQL_TYPE_DATE: return encodeDate(v, at);
    case SQL_TYPE_TIME: return encodeTime(v, at);
    case SQL_BOOLEAN: return encodeBoolean(v, at);
    case SQL_BLOB: return encodeBlob(w, at, writeBlob);
    default: fail("unsupported parameter type for parameter " + std::to_string(index));
  }
}

}  // namespace orv::fb::encoder
