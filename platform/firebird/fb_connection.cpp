#include "fb_connection.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>

#include "codepage.h"

using namespace Firebird;

namespace orv::fb {
namespace {

IMaster* master() {
  static IMaster* m = fb_get_master_interface();
  return m;
}

// A status wrapper that throws FbException and gives its status back.
struct Status {
  ThrowStatusWrapper st{master()->getStatus()};
  ~Status() { st.dispose(); }
  ThrowStatusWrapper* operator&() { return &st; }
};

std::vector<std::intptr_t> gdsCodes(const std::intptr_t* v) {
  std::vector<std::intptr_t> codes;
  while (v && *v != isc_arg_end) {
    const auto arg = v[0];
    if (arg == isc_arg_gds) codes.push_back(v[1]);
    v += (arg == isc_arg_cstring) ? 3 : 2;
  }
  return codes;
}

std::string toUtf8Message(const char* text) {
  std::string s(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return orv::text::isValidUtf8(s) ? s : orv::text::win1252ToUtf8(s);
}

[[noreturn]] void raise(IStatus* status) {
  char buf[4096];
  master()->getUtilInterface()->formatStatus(buf, sizeof buf, status);
  const std::intptr_t* errors = status->getErrors();
  auto codes = gdsCodes(errors);
  const int sqlCode = static_cast<int>(isc_sqlcode(reinterpret_cast<const ISC_STATUS*>(errors)));
  ErrorKind kind = classifyCodes(codes);
  if (kind == ErrorKind::Other && sqlCode == -204) kind = ErrorKind::NotFound;
  throw FbError(toUtf8Message(buf), std::move(codes), sqlCode, kind);
}

[[noreturn]] void fail(std::string text, ErrorKind kind = ErrorKind::Other) {
  throw FbError(std::move(text), {}, 0, kind);
}

// Runs f, turning the client's exceptions into FbError.
template <class F>
auto guarded(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const FbException& e) {
    raise(e.getStatus());
  }
}

std::string upper(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return std::toupper(c); });
  return r;
}

constexpr int kDaysTo1899 = 15018;  // ISC_DATE of 30/12/1899
constexpr double kTicksPerDay = 864000000.0;  // ISC_TIME ticks (1/10000 s) in a day
constexpr unsigned kCharsetNone = 0, kCharsetOctets = 1;

void toIsc(double days, ISC_DATE& date, ISC_TIME& time) {
  // 01/01/0001 to 31/12/9999, the server's range
  if (!(days > -693594.0 && days < 2958466.0)) fail("value exceeds the range for valid timestamps");
  double whole = std::trunc(days);
  double frac = std::fabs(days - whole);
  auto ticks = static_cast<long long>(std::llround(frac * kTicksPerDay));
  if (ticks >= static_cast<long long>(kTicksPerDay)) {
    ticks = 0;
    whole += days < 0 ? -1 : 1;
  }
  date = static_cast<ISC_DATE>(static_cast<long long>(whole) + kDaysTo1899);
  time = static_cast<ISC_TIME>(ticks);
}

double fromIsc(ISC_DATE date, ISC_TIME time) {
  const double whole = static_cast<double>(date) - kDaysTo1899;
  const double frac = static_cast<double>(time) / kTicksPerDay;
  return whole < 0 ? whole - frac : whole + frac;
}

std::int64_t pow10(int n) {
  std::int64_t r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

// "-12.345" with `scale` decimals (scale <= 0) as a scaled integer, exactly.
bool parseScaled(std::string_view text, int scale, std::int64_t& out) {
  std::string s;
  for (char c : text) if (c != ' ') s += (c == ',' ? '.' : c);
  if (s.empty()) return false;
  bool neg = false;
  std::size_t i = 0;
  if (s[0] == '-' || s[0] == '+') { neg = s[0] == '-'; i = 1; }
  const int decimals = -scale;
  __int128 v = 0;
  int fracDigits = 0;
  bool dot = false, any = false, roundUp = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '.') { if (dot) return false; dot = true; continue; }
    if (c == 'e' || c == 'E') {
      double d;
      const char* from = s.data() + (s[0] == '+' ? 1 : 0);
      auto r = std::from_chars(from, s.data() + s.size(), d);
      if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
      const double scaled = std::nearbyint(d * static_cast<double>(pow10(decimals)));
      if (!(std::fabs(scaled) < 9.2e18)) return false;
      out = static_cast<std::int64_t>(scaled);
      return true;
    }
    if (c < '0' || c > '9') return false;
    any = true;
    if (dot) {
      if (fracDigits == decimals) { if (fracDigits == decimals && !roundUp) roundUp = c >= '5'; continue; }
      ++fracDigits;
    }
    v = v * 10 + (c - '0');
    if (v > static_cast<__int128>(std::numeric_limits<std::int64_t>::max())) return false;
  }
  if (!any) return false;
  while (fracDigits < decimals) { v *= 10; ++fracDigits; }
  if (roundUp) v += 1;
  if (v > static_cast<__int128>(std::numeric_limits<std::int64_t>::max())) return false;
  out = static_cast<std::int64_t>(neg ? -v : v);
  return true;
}

std::string scaledToText(std::int64_t v, int scale) {
  if (scale >= 0) {
    std::string s = std::to_string(v);
    if (scale > 0 && v != 0) s.append(static_cast<std::size_t>(scale), '0');
    return s;
  }
  const int decimals = -scale;
  const bool neg = v < 0;
  unsigned long long a = neg ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  std::string digits = std::to_string(a);
  if (digits.size() <= static_cast<std::size_t>(decimals)) digits.insert(0, decimals - digits.size() + 1, '0');
  digits.insert(digits.size() - decimals, ".");
  return neg ? "-" + digits : digits;
}

std::string doubleToText(double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", d);
  return buf;
}

std::string dateTimeToText(double days, SqlType type) {
  ISC_DATE date;
  ISC_TIME time;
  toIsc(days, date, time);
  unsigned y, m, d, hh, mm, ss, frac;
  master()->getUtilInterface()->decodeDate(date, &y, &m, &d);
  master()->getUtilInterface()->decodeTime(time, &hh, &mm, &ss, &frac);
  char buf[64];
  if (type == SqlType::Date) std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", y, m, d);
  else if (type == SqlType::Time) std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", hh, mm, ss);
  else std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", y, m, d, hh, mm, ss);
  return buf;
}

SqlType sqlTypeOf(unsigned t) {
  switch (t & ~1u) {
    case SQL_NULL: return SqlType::Null;
    case SQL_TEXT: return SqlType::Text;
    case SQL_VARYING: return SqlType::VarText;
    case SQL_SHORT: return SqlType::SmallInt;
    case SQL_LONG: return SqlType::Integer;
    case SQL_INT64: return SqlType::BigInt;
    case SQL_FLOAT: return SqlType::Float;
    case SQL_DOUBLE: case SQL_D_FLOAT: return SqlType::Double;
    case SQL_TIMESTAMP: return SqlType::Timestamp;
    case SQL_TYPE_DATE: return SqlType::Date;
    case SQL_TYPE_TIME: return SqlType::Time;
    case SQL_BLOB: return SqlType::Blob;
    case SQL_BOOLEAN: return SqlType::Boolean;
    default: return SqlType::Other;
  }
}

std::vector<FieldInfo> describeMeta(IMessageMetadata* meta) {
  Status st;
  std::vector<FieldInfo> out;
  const unsigned n = meta->getCount(&st);
  out.reserve(n);
  for (unsigned i = 0; i < n; ++i) {
    FieldInfo f;
    f.name = meta->getAlias(&st, i);
    f.field = meta->getField(&st, i);
    f.relation = meta->getRelation(&st, i);
    f.rawType = meta->getType(&st, i) & ~1u;
    f.type = sqlTypeOf(f.rawType);
    f.subType = meta->getSubType(&st, i);
    f.scale = meta->getScale(&st, i);
    f.length = meta->getLength(&st, i);
    f.charSet = meta->getCharSet(&st, i);
    f.nullable = meta->isNullable(&st, i);
    f.offset = meta->getOffset(&st, i);
    f.nullOffset = meta->getNullOffset(&st, i);
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Attachment state shared by a connection and its transactions.

struct AttachmentState {
  IAttachment* att = nullptr;
  int dialect = 1;
  int lockTimeout = 10;
  bool singleByte = true;  // connection character set is WIN1252 (or another one-byte set)
  bool latin1 = false;
  std::set<Transaction*> open;

  std::string toDb(std::string_view utf8) const {
    if (!singleByte) return std::string(utf8);
    return latin1 ? orv::text::utf8ToLatin1(utf8) : orv::text::utf8ToWin1252(utf8);
  }
  std::string fromDb(std::string_view bytes) const {
    if (!singleByte) return std::string(bytes);
    return latin1 ? orv::text::latin1ToUtf8(bytes) : orv::text::win1252ToUtf8(bytes);
  }
  void detach();
  ~AttachmentState() { detach(); }
};

// ---------------------------------------------------------------------------
// Connection

Connection::Connection(ConnectionParams params) : params_(std::move(params)) {}

Connection::~Connection() { close(); }

bool Connection::isOpen() const { return state_ && state_->att; }

namespace {

IXpbBuilder* makeDpb(ThrowStatusWrapper* st, const ConnectionParams& p, bool create) {
  IXpbBuilder* dpb = master()->getUtilInterface()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0);
  if (!p.user.empty()) dpb->insertString(st, isc_dpb_user_name, p.user.c_str());
  if (!p.password.empty()) dpb->insertString(st, isc_dpb_password, p.password.c_str());
  if (!p.charset.empty()) dpb->insertString(st, isc_dpb_lc_ctype, p.charset.c_str());
  dpb->insertInt(st, isc_dpb_sql_dialect, p.dialect);
  if (p.connectTimeoutSeconds > 0) dpb->insertInt(st, isc_dpb_connect_timeout, p.connectTimeoutSeconds);
  if (create) {
    if (!p.charset.empty()) dpb->insertString(st, isc_dpb_set_db_charset, p.charset.c_str());
    dpb->insertInt(st, isc_dpb_page_size, 8192);
  }
  return dpb;
}

}  // namespace

void Connection::open() {
  if (isOpen()) return;
  if (params_.database.empty()) fail("Database parameter is empty", ErrorKind::Connection);
  auto state = std::make_shared<AttachmentState>();
  state->dialect = params_.dialect;
  state->lockTimeout = params_.lockTimeoutSeconds;
  const std::string cs = upper(params_.charset);
  state->singleByte = !(cs == "UTF8" || cs == "UNICODE_FSS" || cs == "NONE" || cs.empty());
  state->latin1 = cs == "ISO8859_1";
  guarded([&] {
    Status st;
    IXpbBuilder* dpb = makeDpb(&st, params_, false);
    try {
      state->att = master()->getDispatcher()->attachDatabase(&st, params_.database.c_str(), dpb->getBufferLength(&st),
                                                              dpb->getBuffer(&st));
    } catch (...) {
      dpb->dispose();
      throw;
    }
    dpb->dispose();
  });
  state_ = std::move(state);
}

void AttachmentState::detach() {
  // Roll back what callers left open, then leave the database.
  auto pending = open;
  for (Transaction* t : pending) {
    try { t->rollback(); } catch (...) {}
  }
  open.clear();
  if (att) {
    try {
      Status st;
      att->detach(&st);
    } catch (...) {
      att->release();
    }
    att = nullptr;
  }
}

void Connection::close() {
  if (state_) state_->detach();
  state_.reset();
}

std::unique_ptr<Transaction> Connection::begin() {
  open();
  ITransaction* handle = guarded([&] {
    Status st;
    IXpbBuilder* tpb = master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0);
    tpb->insertTag(&st, isc_tpb_write);
    tpb->insertTag(&st, isc_tpb_read_committed);
    tpb->insertTag(&st, isc_tpb_rec_version);
    tpb->insertTag(&st, isc_tpb_wait);
    if (state_->lockTimeout > 0) tpb->insertInt(&st, isc_tpb_lock_timeout, state_->lockTimeout);
    ITransaction* t = nullptr;
    try {
      t = state_->att->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st));
    } catch (...) {
      tpb->dispose();
      throw;
    }
    tpb->dispose();
    return t;
  });
  return std::unique_ptr<Transaction>(new Transaction(state_, handle));
}

void Connection::createDatabase(const ConnectionParams& params, bool forcedWrites) {
  guarded([&] {
    Status st;
    IXpbBuilder* dpb = makeDpb(&st, params, true);
    if (!forcedWrites) dpb->insertInt(&st, isc_dpb_force_write, 0);
    IAttachment* att = nullptr;
    try {
      att = master()->getDispatcher()->createDatabase(&st, params.database.c_str(), dpb->getBufferLength(&st),
                                                       dpb->getBuffer(&st));
    } catch (...) {
      dpb->dispose();
      throw;
    }
    dpb->dispose();
    att->detach(&st);
  });
}

void Connection::dropDatabase(const ConnectionParams& params) {
  Connection c(params);
  c.open();
  guarded([&] {
    Status st;
    c.state_->att->dropDatabase(&st);
    c.state_->att = nullptr;
  });
}

// ---------------------------------------------------------------------------
// Transaction

Transaction::Transaction(std::shared_ptr<AttachmentState> state, ITransaction* handle)
    : state_(std::move(state)), handle_(handle) {
  state_->open.insert(this);
}

Transaction::~Transaction() {
  if (handle_) {
    try { rollback(); } catch (...) {}
  }
  if (handle_) handle_->release();
  state_->open.erase(this);
}

bool Transaction::isActive() const { return handle_ != nullptr; }

void Transaction::commit() {
  if (!handle_) fail("transaction is not active");
  guarded([&] {
    Status st;
    handle_->commit(&st);
  });
  handle_ = nullptr;
  state_->open.erase(this);
}

void Transaction::rollback() {
  if (!handle_) return;
  ITransaction* h = handle_;
  handle_ = nullptr;
  state_->open.erase(this);
  try {
    Status st;
    h->rollback(&st);
  } catch (const FbException& e) {
    h->release();
    raise(e.getStatus());
  }
}

std::int64_t Transaction::execute(std::string_view sql) {
  Statement s(*this, sql);
  return s.execute();
}

// ---------------------------------------------------------------------------
// Row

void Row::describe(IMessageMetadata* meta) {
  fields_ = describeMeta(meta);
  Status st;
  buffer_.assign(meta->getMessageLength(&st), 0);
}

const FieldInfo& Row::field(std::size_t i) const {
  if (i >= fields_.size()) fail("column index " + std::to_string(i) + " out of range");
  return fields_[i];
}

std::optional<std::size_t> Row::findIndex(std::string_view name) const {
  const std::string u = upper(name);
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (upper(fields_[i].name) == u) return i;
  }
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (upper(fields_[i].field) == u) return i;
  }
  return std::nullopt;
}

std::size_t Row::indexOf(std::string_view name) const {
  auto i = findIndex(name);
  if (!i) fail("column \"" + std::string(name) + "\" not found", ErrorKind::NotFound);
  return *i;
}

const unsigned char* Row::data(std::size_t i) const { return buffer_.data() + field(i).offset; }

bool Row::isNull(std::size_t i) const {
  const auto& f = field(i);
  if (buffer_.empty()) return true;
  return *reinterpret_cast<const short*>(buffer_.data() + f.nullOffset) != 0;
}

namespace {

template <class T>
T load(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::string rawText(const FieldInfo& f, const unsigned char* p) {
  if (f.type == SqlType::VarText) {
    const auto len = load<unsigned short>(p);
    return std::string(reinterpret_cast<const char*>(p + 2), len);
  }
  std::string s(reinterpret_cast<const char*>(p), f.length);
  if (f.charSet != kCharsetOctets) {
    while (!s.empty() && s.back() == ' ') s.pop_back();  // CHAR padding
  }
  return s;
}

}  // namespace

std::string Row::readBlob(std::size_t i) const {
  if (!state_ || !state_->att) fail("connection is closed", ErrorKind::Connection);
  ISC_QUAD id = load<ISC_QUAD>(data(i));
  return guarded([&] {
    Status st;
    IBlob* blob = state_->att->openBlob(&st, tra_, &id, 0, nullptr);
    std::string out;
    char chunk[32768];
    try {
      for (;;) {
        unsigned len = 0;
        const int r = blob->getSegment(&st, sizeof chunk, chunk, &len);
        if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT) out.append(chunk, len);
        else break;
      }
      blob->close(&st);
    } catch (...) {
      blob->release();
      throw;
    }
    return out;
  });
}

std::int64_t Row::getInt64(std::size_t i) const {
  if (isNull(i)) return 0;
  const auto& f = field(i);
  const unsigned char* p = data(i);
  auto unscale = [&](std::int64_t v) -> std::int64_t {
    if (f.scale == 0) return v;
    if (f.scale > 0) return v * pow10(f.scale);
    return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(v) / static_cast<double>(pow10(-f.scale))));
  };
  // NaN, infinities and magnitudes beyond 2^63 have no 64-bit value
  auto rounded = [&](double d) -> std::int64_t {
    const double r = std::nearbyint(d);
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
      fail("arithmetic exception, numeric overflow in column " + f.name);
    return static_cast<std::int64_t>(r);
  };
  switch (f.type) {
    case SqlType::SmallInt: return unscale(load<short>(p));
    case SqlType::Integer: return unscale(load<int>(p));
    case SqlType::BigInt: return unscale(load<std::int64_t>(p));
    case SqlType::Float: return rounded(load<float>(p));
    case SqlType::Double: return rounded(load<double>(p));
    case SqlType::Boolean: return *p ? 1 : 0;
    case SqlType::Timestamp: case SqlType::Date: case SqlType::Time:
      return static_cast<std::int64_t>(std::trunc(getDateTime(i)));
    default: {
      std::string s = getString(i);
      std::int64_t v;
      if (parseScaled(s, 0, v)) return v;
      fail("conversion error from string \"" + s + "\" in column " + f.name);
    }
  }
}

std::int32_t Row::getInt32(std::size_t i) const {
  const std::int64_t v = getInt64(i);
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    fail("value of column " + field(i).name + " does not fit a 32-bit integer");
  return static_cast<std::int32_t>(v);
}

double Row::getDouble(std::size_t i) const {
  if (isNull(i)) return 0;
  const auto& f = field(i);
  const unsigned char* p = data(i);
  auto unscale = [&](std::int64_t v) {
    if (f.scale == 0) return static_cast<double>(v);
    // through the decimal text, so 12.34 reads as the double nearest 12.34
    double d = 0;
    const std::string t = scaledToText(v, f.scale);
    std::from_chars(t.data(), t.data() + t.size(), d);
    return d;
  };
  switch (f.type) {
    case SqlType::SmallInt: return unscale(load<short>(p));
    case SqlType::Integer: return unscale(load<int>(p));
    case SqlType::BigInt: return unscale(load<std::int64_t>(p));
    case SqlType::Float: return load<float>(p);
    case SqlType::Double: return load<double>(p);
    case SqlType::Boolean: return *p ? 1 : 0;
    case SqlType::Timestamp: case SqlType::Date: case SqlType::Time: return getDateTime(i);
    default: {
      std::string s = getString(i);
      for (auto& c : s) if (c == ',') c = '.';
      double d;
      const char* b = s.data();
      while (b < s.data() + s.size() && *b == ' ') ++b;
      auto r = std::from_chars(b, s.data() + s.size(), d);
      if (r.ec == std::errc()) return d;
      fail("conversion error from string \"" + s + "\" in column " + f.name);
    }
  }
}

std::string Row::getDecimalText(std::size_t i) const {
  if (isNull(i)) return {};
  const auto& f = field(i);
  const unsigned char* p = data(i);
  switch (f.type) {
    case SqlType::SmallInt: return scaledToText(load<short>(p), f.scale);
    case SqlType::Integer: return scaledToText(load<int>(p), f.scale);
    case SqlType::BigInt: return scaledToText(load<std::int64_t>(p), f.scale);
    case SqlType::Float: return doubleToText(load<float>(p));
    case SqlType::Double: return doubleToText(load<double>(p));
    default: return doubleToText(getDouble(i));
  }
}

std::string Row::getString(std::size_t i) const {
  if (isNull(i)) return {};
  const auto& f = field(i);
  const unsigned char* p = data(i);
  switch (f.type) {
    case SqlType::Text: case SqlType::VarText: {
      std::string raw = rawText(f, p);
      return f.charSet == kCharsetOctets ? raw : state_->fromDb(raw);
    }
    case SqlType::Blob: {
      std::string raw = readBlob(i);
      return f.subType == 1 && f.charSet != kCharsetOctets ? state_->fromDb(raw) : raw;
    }
    case SqlType::SmallInt: case SqlType::Integer: case SqlType::BigInt: case SqlType::Float: case SqlType::Double:
      return getDecimalText(i);
    case SqlType::Timestamp: case SqlType::Date: case SqlType::Time: return dateTimeToText(getDateTime(i), f.type);
    case SqlType::Boolean: return *p ? "TRUE" : "FALSE";
    default: fail("unsupported column type in " + f.name);
  }
}

std::string Row::getBytes(std::size_t i) const {
  if (isNull(i)) return {};
  const auto& f = field(i);
  if (f.type == SqlType::Blob) return readBlob(i);
  if (f.type == SqlType::Text || f.type == SqlType::VarText) return rawText(f, data(i));
  return getString(i);
}

double Row::getDateTime(std::size_t i) const {
  if (isNull(i)) return 0;
  const auto& f = field(i);
  const unsigned char* p = data(i);
  switch (f.type) {
    case SqlType::Timestamp: {
      const auto ts = load<ISC_TIMESTAMP>(p);
      return fromIsc(ts.timestamp_date, ts.timestamp_time);
    }
    case SqlType::Date: return fromIsc(load<ISC_DATE>(p), 0);
    case SqlType::Time: return fromIsc(kDaysTo1899, load<ISC_TIME>(p));
    case SqlType::Text: case SqlType::VarText: case SqlType::Blob:
      fail("conversion error: column " + f.name + " holds text, not a date");
    default: return getDouble(i);
  }
}

bool Row::getBool(std::size_t i) const {
  if (isNull(i)) return false;
  const auto& f = field(i);
  if (f.type == SqlType::Boolean) return *data(i) != 0;
  if (f.type == SqlType::Text || f.type == SqlType::VarText) {
    const std::string s = upper(getString(i));
    return s == "1" || s == "S" || s == "T" || s == "TRUE" || s == "Y";
  }
  return getInt64(i) != 0;
}

// ---------------------------------------------------------------------------
// ResultSet

ResultSet::~ResultSet() { close(); }

bool ResultSet::next() {
  if (!cursor_) return false;
  return guarded([&] {
    Status st;
    return cursor_->fetchNext(&st, buffer_.data()) == IStatus::RESULT_OK;
  });
}

void ResultSet::close() {
  if (cursor_) {
    try {
      Status st;
      cursor_->close(&st);
    } catch (...) {
      cursor_->release();  // the transaction already ended: nothing left to close
    }
    cursor_ = nullptr;
  }
  if (meta_) {
    meta_->release();
    meta_ = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Statement

struct Statement::Bound {
  enum Kind { Null, Int, Double, Decimal, Text, Bytes, DateTime, Bool } kind = Null;
  std::int64_t i = 0;
  double d = 0;
  std::string s;
  bool b = false;
};

Statement::Statement(Transaction& tx, std::string_view sql) : tx_(tx) {
  if (!tx.handle_) fail("transaction is not active");
  state_ = tx.state_;
  tra_ = tx.handle_;
  const std::string text = state_->toDb(sql);
  guarded([&] {
    Status st;
    stmt_ = state_->att->prepare(&st, tra_, static_cast<unsigned>(text.size()), text.c_str(),
                                 static_cast<unsigned>(state_->dialect), IStatement::PREPARE_PREFETCH_METADATA);
    type_ = stmt_->getType(&st);
    IMessageMetadata* in = stmt_->getInputMetadata(&st);
    params_ = describeMeta(in);
    in->release();
    outMeta_ = stmt_->getOutputMetadata(&st);
    describe(outMeta_);
  });
  values_.resize(params_.size());
}

Statement::~Statement() {
  if (outMeta_) outMeta_->release();
  if (stmt_) {
    try {
      Status st;
      stmt_->free(&st);
    } catch (...) {
      stmt_->release();
    }
  }
}

const FieldInfo& Statement::param(std::size_t i) const {
  if (i >= params_.size())
    fail("parameter index " + std::to_string(i) + " out of range (" + std::to_string(params_.size()) + " parameters)");
  return params_[i];
}

#define ORV_SET(idx, body)                                  \
  do {                                                      \
    param(idx);                                             \
    auto v = std::make_unique<Bound>();                     \
    body;                                                   \
    values_[idx] = std::move(v);                            \
  } while (0)

void Statement::setNull(std::size_t i) { ORV_SET(i, v->kind = Bound::Null); }
void Statement::setInt(std::size_t i, std::int64_t x) { ORV_SET(i, (v->kind = Bound::Int, v->i = x)); }
void Statement::setDouble(std::size_t i, double x) { ORV_SET(i, (v->kind = Bound::Double, v->d = x)); }
void Statement::setDecimal(std::size_t i, std::string_view t) { ORV_SET(i, (v->kind = Bound::Decimal, v->s = t)); }
void Statement::setString(std::size_t i, std::string_view t) { ORV_SET(i, (v->kind = Bound::Text, v->s = t)); }
void Statement::setBytes(std::size_t i, std::string_view t) { ORV_SET(i, (v->kind = Bound::Bytes, v->s = t)); }
void Statement::setDateTime(std::size_t i, double x) { ORV_SET(i, (v->kind = Bound::DateTime, v->d = x)); }
void Statement::setBool(std::size_t i, bool x) { ORV_SET(i, (v->kind = Bound::Bool, v->b = x)); }
#undef ORV_SET

void Statement::clearParams() {
  for (auto& v : values_) v.reset();
}

bool Statement::isSelect() const {
  return type_ == isc_info_sql_stmt_select || type_ == isc_info_sql_stmt_select_for_upd;
}

namespace {

// What a bound value is sent as, given the parameter the server described.
struct Wire {
  unsigned type;
  unsigned length;
  int scale;
  int subType;
  unsigned charSet;
  std::string text;  // converted text for VARYING and BLOB
};

bool isText(SqlType t) { return t == SqlType::Text || t == SqlType::VarText; }

}  // namespace

void Statement::bindInto(std::vector<unsigned char>& buf, IMessageMetadata*& meta) {
  meta = nullptr;
  if (params_.empty()) return;
  guarded([&] {
    Status st;
    IMessageMetadata* in = stmt_->getInputMetadata(&st);
    IMetadataBuilder* builder = in->getBuilder(&st);
    in->release();
    std::vector<Wire> wires(params_.size());
    try {
      for (std::size_t i = 0; i < params_.size(); ++i) {
        const FieldInfo& p = params_[i];
        const Bound* v = values_[i].get();
        Wire w{p.rawType, p.length, p.scale, p.subType, p.charSet, {}};
        const Bound::Kind k = v ? v->kind : Bound::Null;
        auto asText = [&](std::string t) {
          // a VARCHAR message field holds at most 32765 bytes; a longer text
          // must never be sent with a wrapped length
          if (t.size() > 32765)
            fail("arithmetic exception, numeric overflow, or string truncation: text of " + std::to_string(t.size()) +
                 " bytes for parameter " + std::to_string(i));
          w.type = SQL_VARYING;
          w.text = std::move(t);
          w.length = static_cast<unsigned>(std::max<std::size_t>(w.text.size(), 1));
          w.scale = 0;
          w.subType = 0;
        };
        if (k == Bound::Null) {
          // keep the described type; only the null flag matters
          if (p.type == SqlType::Null) w.type = SQL_NULL;
        } else if (p.type == SqlType::Blob) {
          std::string t = k == Bound::Bytes ? v->s
                          : k == Bound::Text ? (p.subType == 1 && p.charSet != kCharsetOctets ? state_->toDb(v->s) : v->s)
                          : k == Bound::Int ? std::to_string(v->i)
                          : k == Bound::Double ? doubleToText(v->d)
                          : k == Bound::Decimal ? v->s
                          : k == Bound::Bool ? std::string(v->b ? "1" : "0")
                                             : dateTimeToText(v->d, SqlType::Timestamp);
          w.text = std::move(t);
        } else if (k == Bound::Text) {
          // the server converts text to the parameter's type and reports what does not fit
          const bool octets = p.charSet == kCharsetOctets;
          asText(octets ? v->s : state_->toDb(v->s));
          w.charSet = isText(p.type) ? p.charSet : kCharsetNone;
        } else if (k == Bound::Bytes) {
          asText(v->s);
          w.charSet = isText(p.type) ? p.charSet : kCharsetOctets;
        } else if (isText(p.type)) {
          asText(k == Bound::Int ? std::to_string(v->i)
                 : k == Bound::Double ? doubleToText(v->d)
                 : k == Bound::Decimal ? v->s
                 : k == Bound::Bool ? std::string(v->b ? "1" : "0")
                                    : dateTimeToText(v->d, SqlType::Timestamp));
          w.charSet = p.charSet;
        } else if (p.type == SqlType::Null) {
          // untyped parameter ("? is null"): send the value's own type
          switch (k) {
            case Bound::Int: w = {SQL_INT64, 8, 0, 0, 0, {}}; break;
            case Bound::Double: w = {SQL_DOUBLE, 8, 0, 0, 0, {}}; break;
            case Bound::Decimal: asText(v->s); break;
            case Bound::DateTime: w = {SQL_TIMESTAMP, 8, 0, 0, 0, {}}; break;
            case Bound::Bool: w = {SQL_BOOLEAN, 1, 0, 0, 0, {}}; break;
            default: break;
          }
        }
        wires[i] = std::move(w);
        builder->setType(&st, static_cast<unsigned>(i), wires[i].type);
        builder->setLength(&st, static_cast<unsigned>(i), wires[i].length);
        builder->setScale(&st, static_cast<unsigned>(i), wires[i].scale);
        builder->setSubType(&st, static_cast<unsigned>(i), wires[i].subType);
        builder->setCharSet(&st, static_cast<unsigned>(i), wires[i].charSet);
      }
      meta = builder->getMetadata(&st);
    } catch (...) {
      builder->release();
      throw;
    }
    builder->release();

    buf.assign(meta->getMessageLength(&st), 0);
    for (std::size_t i = 0; i < params_.size(); ++i) {
      const unsigned idx = static_cast<unsigned>(i);
      unsigned char* p = buf.data() + meta->getOffset(&st, idx);
      auto* nullFlag = reinterpret_cast<short*>(buf.data() + meta->getNullOffset(&st, idx));
      const Bound* v = values_[i].get();
      if (!v || v->kind == Bound::Null) {
        *nullFlag = -1;
        continue;
      }
      *nullFlag = 0;
      const Wire& w = wires[i];
      const unsigned t = w.type;
      auto exact = [&]() -> std::int64_t {
        std::int64_t out = 0;
        switch (v->kind) {
          case Bound::Int:
            if (w.scale < 0) {
              const __int128 r = static_cast<__int128>(v->i) * pow10(-w.scale);
              if (r > std::numeric_limits<std::int64_t>::max() || r < std::numeric_limits<std::int64_t>::min())
                fail("arithmetic exception, numeric overflow: " + std::to_string(v->i));
              return static_cast<std::int64_t>(r);
            }
            return v->i;
          case Bound::Double: {
            const double scaled = v->d * static_cast<double>(pow10(-w.scale));
            if (!(std::fabs(scaled) < 9.2e18)) fail("arithmetic exception, numeric overflow: " + doubleToText(v->d));
            // round half away from zero, as the server does with scaled numbers
            return static_cast<std::int64_t>(std::llround(scaled));
          }
          case Bound::Decimal:
            if (!parseScaled(v->s, w.scale, out)) fail("conversion error from string \"" + v->s + "\"");
            return out;
          case Bound::Bool: return v->b ? pow10(-w.scale) : 0;
          case Bound::DateTime: return static_cast<std::int64_t>(std::trunc(v->d)) * pow10(-w.scale);
          default: return 0;
        }
      };
      auto real = [&]() -> double {
        switch (v->kind) {
          case Bound::Int: return static_cast<double>(v->i);
          case Bound::Double: case Bound::DateTime: return v->d;
          case Bound::Bool: return v->b ? 1 : 0;
          case Bound::Decimal: {
            double d = 0;
            std::string s = v->s;
            for (auto& c : s) if (c == ',') c = '.';
            const char* from = s.data() + (!s.empty() && s[0] == '+' ? 1 : 0);
            const auto r = std::from_chars(from, s.data() + s.size(), d);
            if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(d))
              fail("conversion error from string \"" + v->s + "\"");
            return d;
          }
          default: return 0;
        }
      };
      auto checkRange = [&](std::int64_t x, std::int64_t lo, std::int64_t hi) {
        if (x < lo || x > hi) fail("arithmetic exception, numeric overflow, or string truncation: " + std::to_string(x));
        return x;
      };
      switch (t) {
        case SQL_VARYING: {
          const auto len = static_cast<unsigned short>(w.text.size());
          std::memcpy(p, &len, 2);
          std::memcpy(p + 2, w.text.data(), w.text.size());
          break;
        }
        case SQL_SHORT: {
          const short x = static_cast<short>(checkRange(exact(), -32768, 32767));
          std::memcpy(p, &x, sizeof x);
          break;
        }
        case SQL_LONG: {
          const int x = static_cast<int>(checkRange(exact(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
          std::memcpy(p, &x, sizeof x);
          break;
        }
        case SQL_INT64: {
          const std::int64_t x = exact();
          std::memcpy(p, &x, sizeof x);
          break;
        }
        case SQL_FLOAT: {
          const float x = static_cast<float>(real());
          std::memcpy(p, &x, sizeof x);
          break;
        }
        case SQL_DOUBLE: case SQL_D_FLOAT: {
          const double x = real();
          std::memcpy(p, &x, sizeof x);
          break;
        }
        case SQL_TIMESTAMP: case SQL_TYPE_DATE: case SQL_TYPE_TIME: {
          ISC_DATE date;
          ISC_TIME time;
          toIsc(v->kind == Bound::DateTime ? v->d : real(), date, time);
          if (t == SQL_TIMESTAMP) {
            ISC_TIMESTAMP ts{date, time};
            std::memcpy(p, &ts, sizeof ts);
          } else if (t == SQL_TYPE_DATE) {
            std::memcpy(p, &date, sizeof date);
          } else {
            std::memcpy(p, &time, sizeof time);
          }
          break;
        }
        case SQL_BOOLEAN: {
          const bool x = v->kind == Bound::Bool ? v->b : real() != 0;
          *p = x ? 1 : 0;
          break;
        }
        case SQL_BLOB: {
          ISC_QUAD id{};
          IBlob* blob = state_->att->createBlob(&st, tra_, &id, 0, nullptr);
          try {
            std::size_t off = 0;
            while (off < w.text.size()) {
              const unsigned n = static_cast<unsigned>(std::min<std::size_t>(32768, w.text.size() - off));
              blob->putSegment(&st, n, w.text.data() + off);
              off += n;
            }
            blob->close(&st);
          } catch (...) {
            blob->release();
            throw;
          }
          std::memcpy(p, &id, sizeof id);
          break;
        }
        case SQL_TEXT: {
          // fixed CHAR parameter left as described: pad with blanks
          std::string s = v->kind == Bound::Int ? std::to_string(v->i) : doubleToText(real());
          std::memset(p, ' ', w.length);
          std::memcpy(p, s.data(), std::min<std::size_t>(s.size(), w.length));
          break;
        }
        default:
          fail("unsupported parameter type for parameter " + std::to_string(i));
      }
    }
  });
}

std::int64_t Statement::execute() {
  if (!tx_.handle_) fail("transaction is not active");
  if (isSelect()) {
    auto rs = open();
    rs->close();
    return 0;
  }
  std::vector<unsigned char> in;
  IMessageMetadata* inMeta = nullptr;
  try {
    bindInto(in, inMeta);
    const bool returning = !fields_.empty();
    guarded([&] {
      Status st;
      stmt_->execute(&st, tra_, inMeta, in.empty() ? nullptr : in.data(), returning ? outMeta_ : nullptr,
                     returning ? buffer_.data() : nullptr);
    });
    hasReturning_ = returning;
  } catch (...) {
    if (inMeta) inMeta->release();
    throw;
  }
  if (inMeta) inMeta->release();
  return guarded([&] {
    Status st;
    return static_cast<std::int64_t>(stmt_->getAffectedRecords(&st));
  });
}

std::unique_ptr<ResultSet> Statement::open() {
  if (!tx_.handle_) fail("transaction is not active");
  std::vector<unsigned char> in;
  IMessageMetadata* inMeta = nullptr;
  std::unique_ptr<ResultSet> rs(new ResultSet());
  try {
    bindInto(in, inMeta);
    guarded([&] {
      Status st;
      rs->state_ = state_;
      rs->tra_ = tra_;
      rs->meta_ = stmt_->getOutputMetadata(&st);
      rs->describe(rs->meta_);
      rs->cursor_ = stmt_->openCursor(&st, tra_, inMeta, in.empty() ? nullptr : in.data(), rs->meta_, 0);
    });
  } catch (...) {
    if (inMeta) inMeta->release();
    throw;
  }
  if (inMeta) inMeta->release();
  return rs;
}

// ---------------------------------------------------------------------------
// ConnectionFactory

std::unique_ptr<Connection> ConnectionFactory::make(const ConnectionParams& params) {
  return std::make_unique<Connection>(params);
}

std::unique_ptr<Connection> ConnectionFactory::open(const ConnectionParams& params) {
  auto c = make(params);
  c->open();
  return c;
}

}  // namespace orv::fb
