/*
 * Attaches to databases, runs transactions, prepares and executes statements, and decodes rows
 * from the client's message buffers. Statements and result sets share their transaction's state,
 * which in turn shares the attachment's state, so neither state is destroyed while something still
 * refers to it. An ended transaction is one whose handle is empty; active() turns later use into
 * an error before a client object is touched. Closing a connection works from the attachment's
 * side: it frees the registered statements, rolls back the registered transactions, then hands the
 * attachment to the pool or lets it detach.
 */
#include "fb_connection.h"
#include "fb_lock_wait.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <set>

#include "fb_client.h"
#include "fb_param_encoder.h"
#include "fb_pool.h"
#include "fb_values.h"
#include "fb_watchdog.h"
#include "codepage.h"

using namespace Firebird;

namespace orv::fb {

using client::countAttached;
using client::countEnded;
using client::fail;
using client::finish;
using client::guarded;
using client::Handle;
using client::master;
using client::Status;
using values::dateTimeToText;
using values::doubleToText;
using values::fromIsc;
using values::kDaysTo1899;
using values::parseScaled;
using values::pow10;
using values::scaledToText;

namespace {

// The lambda takes unsigned char because toupper is undefined for negative values, which bytes
// above 127 would be where char is signed.
std::string upper(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return std::toupper(c); });
  return r;
}

// Firebird's id for OCTETS. Columns in it hold raw bytes, so they are neither trimmed nor
// converted.
constexpr unsigned kCharsetOctets = 1;

// The lowest bit of a Firebird type code only says that the value may be null, so it is masked off
// first: 497 becomes 496, SQL_LONG, and maps to Integer.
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

// Copies everything out of the metadata, so the result stays valid after the metadata is released.
// The offsets hold only for a message laid out by this same metadata object; bindInto builds
// another layout and must ask that one for its offsets.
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
// Attachment and transaction state, shared by a connection, its transactions,
// their statements and result sets.

// The deadline of the caller's whole operation on this thread (CallDeadlineScope).
thread_local std::optional<std::chrono::steady_clock::time_point> t_callDeadline;

// Each registered transaction and statement keeps this object alive through a shared pointer and
// removes itself from its set when destroyed, so the raw pointers in the two sets do not dangle.
struct AttachmentState {
  Handle<IAttachment> att;
  int dialect = 1;
  int lockTimeout = 10;
  std::chrono::milliseconds statementTimeout{0};
  // a call failed for the connection, or was refused a right (the
  // attachment keeps the refusal, so a grant given since would not reach
  // it): never reused
  bool broken = false;
  bool singleByte = true;  // connection character set is WIN1252 (or another one-byte set)
  // Picks the Latin-1 converters over the WIN1252 ones; read only when singleByte is set.
  bool latin1 = false;
  // Transactions not yet ended. They enter in the TransactionState constructor and leave on
  // commit, rollback or destruction; closeIfIdle() takes an empty set to mean idle.
  std::set<TransactionState*> open;
  std::set<Statement*> statements;

  std::string toDb(std::string_view utf8) const {
    if (!singleByte) return std::string(utf8);
    return latin1 ? orv::text::utf8ToLatin1(utf8) : orv::text::utf8ToWin1252(utf8);
  }
  std::string fromDb(std::string_view bytes) const {
    if (!singleByte) return std::string(bytes);
    return latin1 ? orv::text::latin1ToUtf8(bytes) : orv::text::win1252ToUtf8(bytes);
  }
  // Frees the statements, rolls back the transactions left open and hands
  // over the attachment.
  Handle<IAttachment> end();
  // Whatever registers here also owns a share of this object, so both sets are empty by now and
  // only the attachment is left to let go.
  ~AttachmentState() { end(); }  // the handle detaches as it goes

  // Runs a call on the attachment, cancelled when it runs past the statement
  // time-out; the client's errors come out as FbError.
  // `ending`: a commit or a rollback, which the caller's deadline never cuts.
  template <class F>
  auto call(F&& f, bool ending = false) -> decltype(f()) {
    std::chrono::milliseconds limit = statementTimeout;
    bool byDeadline = false;
    if (t_callDeadline && !ending) {
      using namespace std::chrono;
      // a deadline already passed still cancels the call, at once
      const auto left = std::max(milliseconds(1), ceil<milliseconds>(*t_callDeadline - steady_clock::now()));
      if (left < limit) limit = left, byDeadline = true;
    }
    // Declared outside the try block so that it still exists in the handler, where fired() is
    // asked.
    StatementWatchdog::Guard guard(att.get(), limit);
    try {
      return f();
    } catch (const FbException& e) {
      FbError error = client::toError(e.getStatus());
      // Set before anything is thrown, so that a later close() sees it and keeps the attachment
      // out of the pool.
      if (error.kind() == ErrorKind::Connection || error.hasCode(isc_no_priv)) broken = true;
      // Both conditions are needed: an unrelated error that arrives just as the limit passes keeps
      // its own text, and a cancellation that the guard did not cause is not reported as a
      // time-out.
      if (guard.fired() && error.hasCode(isc_cancelled))
        throw byDeadline ? FbError(std::string(error.what()) + "\n-the call ran past the deadline of its operation",
                                   error.codes(), error.sqlCode(), error.kind())
                         : timedOut(error);
      throw error;
    }
  }

  // Keeps the codes and kind of the original error and adds only a line of text. Whole seconds are
  // written as such: 30000 ms gives "30 s", 1500 ms gives "1500 ms".
  FbError timedOut(const FbError& error) const {
    const auto ms = statementTimeout.count();
    const std::string limit = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
    return FbError(std::string(error.what()) + "\n-the call ran past its time limit of " + limit, error.codes(),
                   error.sqlCode(), error.kind());
  }
};

// The state behind a Transaction, shared with its statements and result sets. The handle is the
// only mark of being active: commit and rollback empty it, and all sharers see that at once.
struct TransactionState {
  TransactionState(std::shared_ptr<AttachmentState> a, Handle<ITransaction> h)
      : attachment(std::move(a)), handle(std::move(h)) {
    attachment->open.insert(this);
  }
  ~TransactionState() {
    handle.reset();  // rolls back when still active
    attachment->open.erase(this);
  }
  TransactionState(const TransactionState&) = delete;
  TransactionState& operator=(const TransactionState&) = delete;

  // The client's transaction, for a call that needs it active.
  ITransaction* active() const {
    if (!handle) fail("transaction is not active");
    return handle.get();
  }
  // Throws when the transaction has already ended. If the commit itself fails, finish() leaves the
  // handle in place and the erase is not reached, so the transaction is still active, still
  // registered, and can be rolled back.
  void commit() {
    active();
    attachment->call([&] { finish(handle, [](ITransaction* h, ThrowStatusWrapper* st) { h->commit(st); }); }, true);
    attachment->open.erase(this);
  }
  // Does nothing once the transaction has ended, so it may follow a commit or another rollback.
  // The registration and the handle are given up before the client is called; even when that call
  // throws, the transaction counts as ended.
  void rollback() {
    if (!handle) return;
    attachment->open.erase(this);
    // ended either way: after a failed rollback only the release is left
    Handle<ITransaction> h = std::move(handle);
    attachment->call([&] { finish(h, [](ITransaction* t, ThrowStatusWrapper* st) { t->rollback(st); }); }, true);
  }

  std::shared_ptr<AttachmentState> attachment;
  Handle<ITransaction> handle;
};

// ---------------------------------------------------------------------------
// Connection

Connection::Connection(ConnectionParams params, std::shared_ptr<AttachmentPool> pool)
    : params_(std::move(params)), pool_(std::move(pool)) {}

Connection::~Connection() { close(); }

// Checking state_ alone is not enough: dropDatabase empties the attachment handle while the state
// still exists.
bool Connection::isOpen() const { return state_ && state_->att; }

namespace {

// An empty user, password or character set is left out of the block rather than sent as an empty
// string. With create, the connection's character set also becomes the default of the new
// database.
Handle<IXpbBuilder> makeDpb(const ConnectionParams& p, bool create) {
  Status st;
  Handle<IXpbBuilder> dpb(master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0));
  if (!p.user.empty()) dpb->insertString(&st, isc_dpb_user_name, p.user.c_str());
  if (!p.password.empty()) dpb->insertString(&st, isc_dpb_password, p.password.c_str());
  if (!p.charset.empty()) dpb->insertString(&st, isc_dpb_lc_ctype, p.charset.c_str());
  dpb->insertInt(&st, isc_dpb_sql_dialect, p.dialect);
  if (p.connectTimeoutSeconds > 0) dpb->insertInt(&st, isc_dpb_connect_timeout, p.connectTimeoutSeconds);
  if (create) {
    if (!p.charset.empty()) dpb->insertString(&st, isc_dpb_set_db_charset, p.charset.c_str());
    dpb->insertInt(&st, isc_dpb_page_size, 8192);
  }
  return dpb;
}

// Set by LockWaitScope and read in begin(), so it affects transactions begun on this thread within
// the scope; one already running keeps its wait mode.
thread_local bool t_noLockWait = false;

// lockTimeout below 0: no wait at all.
Handle<ITransaction> startTransaction(IAttachment* att, int lockTimeout, Access access) {
  Status st;
  Handle<IXpbBuilder> tpb(master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0));
  tpb->insertTag(&st, access == Access::ReadOnly ? isc_tpb_read : isc_tpb_write);
  tpb->insertTag(&st, isc_tpb_read_committed);
  tpb->insertTag(&st, isc_tpb_rec_version);
  // Three cases: -1 asks for no wait, so a lock conflict fails at once; 0 waits with no time
  // limit, since no lock_timeout item follows; 10 waits up to 10 seconds.
  tpb->insertTag(&st, lockTimeout < 0 ? isc_tpb_nowait : isc_tpb_wait);
  if (lockTimeout > 0) tpb->insertInt(&st, isc_tpb_lock_timeout, lockTimeout);
  return Handle<ITransaction>(att->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st)));
}

}  // namespace

// The new state is built in a local and moved into state_ last, so a failed attach throws and
// leaves the connection closed, ready for another try.
void Connection::open() {
  if (isOpen()) return;
  if (params_.database.empty()) fail("Database parameter is empty", ErrorKind::Connection);
  auto state = std::make_shared<AttachmentState>();
  state->dialect = params_.dialect;
  state->lockTimeout = params_.lockTimeoutSeconds;
  state->statementTimeout = params_.statementTimeout;
  const std::string cs = upper(params_.charset);
  // With UTF8, UNICODE_FSS, NONE or no character set, toDb and fromDb pass bytes through
  // unchanged. The name is upper-cased first, so "utf8" counts too.
  state->singleByte = !(cs == "UTF8" || cs == "UNICODE_FSS" || cs == "NONE" || cs.empty());
  state->latin1 = cs == "ISO8859_1";
  // The pool may have nothing to give; the handle is then empty and a new attachment is made
  // below.
  if (pool_) state->att = pool_->take(params_);
  if (!state->att) {
    guarded([&] {
      Status st;
      auto dpb = makeDpb(params_, false);
      state->att.reset(master()->getDispatcher()->attachDatabase(&st, params_.database.c_str(),
                                                                 dpb->getBufferLength(&st), dpb->getBuffer(&st)));
    });
    // Only a new attachment is counted. One taken from the pool was counted when it was made and
    // has stayed in the count while idle.
    countAttached();
  }
  state_ = std::move(state);
}

// Leaves this object with no statements, no transactions and an empty handle, so a second call
// finds nothing to do. Statements and transactions that outlive it keep a valid, ended state to
// look at.
Handle<IAttachment> AttachmentState::end() {
  for (Statement* s : std::set<Statement*>(statements)) s->forget();
  statements.clear();
  // Walks a copy because rollback() erases the transaction from `open`, which would invalidate the
  // iterator of a loop over the set itself.
  for (TransactionState* t : std::set<TransactionState*>(open)) {
    try {
      t->rollback();
    } catch (const FbError&) {
      // One failed rollback does not stop the others, but the attachment must not be reused after
      // it; close() reads this flag once end() has returned.
      broken = true;
    }
  }
  open.clear();
  return std::move(att);
}

void Connection::close() {
  if (!state_) return;
  auto attachment = state_->end();
  // The flag is tested after end(), which may have just set it. An attachment that is not given to
  // the pool stays in the local handle, whose deleter detaches it on return.
  if (attachment && pool_ && !state_->broken) pool_->give(params_, std::move(attachment));
  state_.reset();
}

// Also true for a connection that was never opened. A Transaction object that has committed or
// rolled back does not count as open, even if it still exists.
bool Connection::closeIfIdle() {
  if (state_ && !state_->open.empty()) return false;
  close();
  return true;
}

// Saves the thread's setting and puts it back on destruction, so scopes may nest; they must end in
// reverse order on the thread that made them.
LockWaitScope::LockWaitScope(bool wait) : previous_(t_noLockWait) { t_noLockWait = !wait; }
LockWaitScope::~LockWaitScope() { t_noLockWait = previous_; }

// A nested scope can only bring the deadline forward: within an outer scope with 5 s left, an
// inner one of 10 s changes nothing, while one of 2 s applies until it ends.
CallDeadlineScope::CallDeadlineScope(std::chrono::steady_clock::time_point deadline) : previous_(t_callDeadline) {
  if (!t_callDeadline || deadline < *t_callDeadline) t_callDeadline = deadline;
}
CallDeadlineScope::~CallDeadlineScope() { t_callDeadline = previous_; }

// Opens the connection if needed, so state_ is set from here on. The new transaction shares that
// state and registers itself in it, which is how close() later finds it.
std::unique_ptr<Transaction> Connection::begin(Access access) {
  open();
  const int lockTimeout = t_noLockWait ? -1 : state_->lockTimeout;
  auto handle = state_->call([&] { return startTransaction(state_->att.get(), lockTimeout, access); });
  return std::unique_ptr<Transaction>(
      new Transaction(std::make_shared<TransactionState>(state_, std::move(handle))));
}

// Makes its attachment directly and detaches it before returning, so it never reaches the pool; a
// later open() attaches anew.
void Connection::createDatabase(const ConnectionParams& params, bool forcedWrites, int pageBuffers) {
  guarded([&] {
    Status st;
    auto dpb = makeDpb(params, true);
    // Written only to switch forced writes off; with the default argument the item is left out.
    if (!forcedWrites) dpb->insertInt(&st, isc_dpb_force_write, 0);
    if (pageBuffers > 0) dpb->insertInt(&st, isc_dpb_set_page_buffers, pageBuffers);
    Handle<IAttachment> att(master()->getDispatcher()->createDatabase(&st, params.database.c_str(),
                                                                      dpb->getBufferLength(&st), dpb->getBuffer(&st)));
    countAttached();
    finish(att, [](IAttachment* a, ThrowStatusWrapper* s) { a->detach(s); });
    countEnded();
  });
}

void Connection::dropDatabase(const ConnectionParams& params) {
  // idle attachments would keep the database in use
  AttachmentPool::process()->closeIdle(params.database);
  // Made without a pool, so the attachment used for the drop is this connection's own and cannot
  // be handed on to others.
  Connection c(params);
  c.open();
  // Dropping ends the attachment as well, so finish() empties the handle and the destructor of `c`
  // has nothing left to detach. The call bypasses AttachmentState::call, so the statement time-out
  // does not apply to it.
  guarded([&] { finish(c.state_->att, [](IAttachment* a, ThrowStatusWrapper* st) { a->dropDatabase(st); }); });
  countEnded();
}

// ---------------------------------------------------------------------------
// Transaction

Transaction::Transaction(std::shared_ptr<TransactionState> state) : state_(std::move(state)) {}

Transaction::~Transaction() {
  try {
    // Does nothing after a commit or rollback; otherwise this is what undoes work that was never
    // committed, for instance when an exception unwinds the caller.
    state_->rollback();
  } catch (const FbError&) {
    // nothing to report to from a destructor; the transaction is gone either way
  }
}

bool Transaction::isActive() const { return state_->handle != nullptr; }

void Transaction::commit() { state_->commit(); }

void Transaction::rollback() { state_->rollback(); }

// The statement is prepared for this one call and freed on return. A select gives 0 here, as
// Statement::execute does not count rows read.
std::int64_t Transaction::execute(std::string_view sql) {
  Statement s(*this, sql);
  return s.execute();
}

// ---------------------------------------------------------------------------
// Row

void Row::describe(IMessageMetadata* meta) {
  fields_ = describeMeta(meta);
  Status st;
  // Sized by the metadata, because the client writes a whole message into it on a fetch or a
  // RETURNING. A statement without output columns ends up with no fields.
  buffer_.assign(meta->getMessageLength(&st), 0);
}

// The range check for the whole class: data() and isNull() come through here before they use an
// offset.
const FieldInfo& Row::field(std::size_t i) const {
  if (i >= fields_.size()) fail("column index " + std::to_string(i) + " out of range");
  return fields_[i];
}

// Aliases win over underlying names, and the first match wins among duplicates. For "select A as
// B, B as C", the name "b" gives 0 through the alias, and "a" gives 0 in the second pass.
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

// The index is checked before the buffer, so a wrong index throws instead of reading as null. The
// null indicator is a short of its own in the message; any value but 0 means null.
bool Row::isNull(std::size_t i) const {
  const auto& f = field(i);
  if (buffer_.empty()) return true;
  return *reinterpret_cast<const short*>(buffer_.data() + f.nullOffset) != 0;
}

namespace {

// Copies instead of casting the pointer, so reading does not depend on the alignment of the buffer
// or break aliasing rules.
template <class T>
T load(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A VARCHAR carries a two-byte length before its bytes. A CHAR fills its declared length, so "AB"
// in a CHAR(5) arrives with three spaces, which are cut; in an OCTETS column they may be data and
// stay.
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

// The column holds only the blob's id; the content is fetched now and needs the transaction
// active, so a blob must be read before commit. The whole read is one call(), so one time limit
// covers all its segments.
std::string Row::readBlob(std::size_t i) const {
  ITransaction* tra = tx_->active();
  ISC_QUAD id = load<ISC_QUAD>(data(i));
  return tx_->attachment->call([&] {
    Status st;
    Handle<IBlob> blob(tx_->attachment->att->openBlob(&st, tra, &id, 0, nullptr));
    std::string out;
    char chunk[32768];
    for (;;) {
      unsigned len = 0;
      const int r = blob->getSegment(&st, sizeof chunk, chunk, &len);
      // RESULT_SEGMENT means the segment was larger than the chunk and the next call continues it,
      // so both results carry data. Anything else ends the blob, since errors are thrown by the
      // status.
      if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT) break;
      out.append(chunk, len);
    }
    finish(blob, [](IBlob* b, ThrowStatusWrapper* s) { b->close(s); });
    return out;
  });
}

// Null gives 0, so a caller that must tell them apart asks isNull() first. Text and blobs are
// parsed from their string form.
std::int64_t Row::getInt64(std::size_t i) const {
  if (isNull(i)) return 0;
  const auto& f = field(i);
  const unsigned char* p = data(i);
  auto unscale = [&](std::int64_t v) -> std::int64_t {
    if (f.scale == 0) return v;
    if (f.scale > 0) return v * pow10(f.scale);
    // A NUMERIC with scale -2 that holds 12.34 is stored as 1234; 1234 / 100 rounds to 12. Halves
    // go to the even neighbour in the default rounding mode: 1250 gives 12, 1350 gives 14.
    return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(v) / static_cast<double>(pow10(-f.scale))));
  };
  // NaN, infinities and magnitudes beyond 2^63 have no 64-bit value
  auto rounded = [&](double d) -> std::int64_t {
    const double r = std::nearbyint(d);
    // The test is negated because NaN fails every comparison and so reaches the error. The upper
    // bound is exclusive: 2^63 is one more than the largest 64-bit value.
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
      // Keeps the whole days and drops the time, cutting toward zero: 1.75 gives 1.
      return static_cast<std::int64_t>(std::trunc(getDateTime(i)));
    default: {
      std::string s = getString(i);
      std::int64_t v;
      if (parseScaled(s, 0, v)) return v;
      fail("conversion error from string \"" + s + "\" in column " + f.name);
    }
  }
}

// Refuses instead of wrapping: 3000000000 throws, as the largest value that fits is 2147483647.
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
    // from_chars reads "." as the decimal point whatever the process locale is.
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
      // Text written with a decimal comma is accepted: "3,5" is read as 3.5.
      for (auto& c : s) if (c == ',') c = '.';
      double d;
      // from_chars does not skip leading spaces, so they are stepped over first.
      const char* b = s.data();
      while (b < s.data() + s.size() && *b == ' ') ++b;
      auto r = std::from_chars(b, s.data() + s.size(), d);
      if (r.ec == std::errc()) return d;
      fail("conversion error from string \"" + s + "\" in column " + f.name);
    }
  }
}

// Scaled integers are turned into text without passing through floating point: 1234 with scale -2
// gives "12.34". Null gives an empty string, not "0".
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

// getInt64 and getDouble fall back on this for text, and this falls back on getDecimalText for
// numbers; as the types handled on each side do not overlap, the calls cannot loop.
std::string Row::getString(std::size_t i) const {
  if (isNull(i)) return {};
  const auto& f = field(i);
  const unsigned char* p = data(i);
  switch (f.type) {
    case SqlType::Text: case SqlType::VarText: {
      std::string raw = rawText(f, p);
      return f.charSet == kCharsetOctets ? raw : tx_->attachment->fromDb(raw);
    }
    case SqlType::Blob: {
      std::string raw = readBlob(i);
      // Only a text blob (sub-type 1) outside OCTETS is converted to UTF-8; other blobs come back
      // byte for byte.
      return f.subType == 1 && f.charSet != kCharsetOctets ? tx_->attachment->fromDb(raw) : raw;
    }
    case SqlType::SmallInt: case SqlType::Integer: case SqlType::BigInt: case SqlType::Float: case SqlType::Double:
      return getDecimalText(i);
    case SqlType::Timestamp: case SqlType::Date: case SqlType::Time: return dateTimeToText(getDateTime(i), f.type);
    case SqlType::Boolean: return *p ? "TRUE" : "FALSE";
    default: fail("unsupported column type in " + f.name);
  }
}

// Strings come back in the connection's character set, not as UTF-8, though CHAR padding is still
// cut. Types that are neither blob nor string give their text form.
std::string Row::getBytes(std::size_t i) const {
  if (isNull(i)) return {};
  const auto& f = field(i);
  if (f.type == SqlType::Blob) return readBlob(i);
  if (f.type == SqlType::Text || f.type == SqlType::VarText) return rawText(f, data(i));
  return getString(i);
}

// Numbers are taken as a count of days through getDouble, which calls back here only for the date
// and time types handled above, so the two do not loop. Text is refused, not parsed.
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

// Text is true for 1, S, T, TRUE and Y in either case, and other text is false without an error.
// CHAR padding is already cut, so "T" in a CHAR(5) matches.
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

// Each fetch overwrites the same buffer, so the accessors read the latest row only. A closed
// result set gives false, while one whose transaction has ended throws.
bool ResultSet::next() {
  if (!cursor_) return false;
  tx_->active();
  return tx_->attachment->call([&] {
    Status st;
    return cursor_->fetchNext(&st, buffer_.data()) == IStatus::RESULT_OK;
  });
}

// Fields and buffer are left alone, so plain values of the last row can still be read afterwards.
void ResultSet::close() {
  // a cursor whose transaction already ended has nothing left to close: the
  // handle then only releases it
  cursor_.reset();
  meta_.reset();
}

// ---------------------------------------------------------------------------
// Statement

struct Statement::Bound {
  // Defined here and only declared in the header, so users of the header do not need the encoder's
  // types.
  encoder::Value value;
};

Statement::Statement(Transaction& tx, std::string_view sql) {
  tx_ = tx.state_;
  ITransaction* tra = tx_->active();
  const AttachmentState& att = *tx_->attachment;
  const std::string text = att.toDb(sql);
  tx_->attachment->call([&] {
    Status st;
    // The metadata is fetched along with the prepare, which spares the describing calls below
    // further trips to the server.
    stmt_.reset(att.att->prepare(&st, tra, static_cast<unsigned>(text.size()), text.c_str(),
                                 static_cast<unsigned>(att.dialect), IStatement::PREPARE_PREFETCH_METADATA));
    type_ = stmt_->getType(&st);
    params_ = describeMeta(Handle<IMessageMetadata>(stmt_->getInputMetadata(&st)).get());
    outMeta_.reset(stmt_->getOutputMetadata(&st));
    // Sets up this statement's own row, which execute() fills with RETURNING values.
    describe(outMeta_.get());
  });
  values_.resize(params_.size());
  // Registered last: if anything above throws, no destructor runs to remove the pointer from the
  // set.
  tx_->attachment->statements.insert(this);
}

Statement::~Statement() {
  tx_->attachment->statements.erase(this);
  forget();
}

// When the connection closes, the transactions are ended right after this, so execute() and open()
// stop at active() and never reach the empty handle.
void Statement::forget() {
  outMeta_.reset();
  stmt_.reset();
}

const FieldInfo& Statement::param(std::size_t i) const {
  if (i >= params_.size())
    fail("parameter index " + std::to_string(i) + " out of range (" + std::to_string(params_.size()) + " parameters)");
  return params_[i];
}

// Only the index is checked here. The value is kept as given and converted in bindInto, so a value
// that does not fit its parameter is reported by execute() or open(). Bound values stay for later
// runs until replaced or cleared.
void Statement::bind(std::size_t i, Bound value) {
  param(i);  // range check
  values_[i] = std::move(value);
}

void Statement::setNull(std::size_t i) { bind(i, {encoder::Null{}}); }
void Statement::setInt(std::size_t i, std::int64_t x) { bind(i, {x}); }
void Statement::setDouble(std::size_t i, double x) { bind(i, {x}); }
// Decimal, Text and Bytes each wrap a string of their own, so the caller's buffer may go away, and
// the wrapper type tells the encoder how to treat the characters.
void Statement::setDecimal(std::size_t i, std::string_view t) { bind(i, {encoder::Decimal{std::string(t)}}); }
void Statement::setString(std::size_t i, std::string_view t) { bind(i, {encoder::Text{std::string(t)}}); }
void Statement::setBytes(std::size_t i, std::string_view t) { bind(i, {encoder::Bytes{std::string(t)}}); }
void Statement::setDateTime(std::size_t i, double x) { bind(i, {encoder::DateTime{x}}); }
void Statement::setBool(std::size_t i, bool x) { bind(i, {x}); }

void Statement::clearParams() {
  for (auto& v : values_) v = Bound{};
}

bool Statement::isSelect() const {
  return type_ == isc_info_sql_stmt_select || type_ == isc_info_sql_stmt_select_for_upd;
}

// Without parameters it returns no metadata and leaves `buf` empty, and the callers then pass null
// for both. It runs as a call of its own, so encoding and blob writing have a time limit separate
// from the execution's.
Handle<IMessageMetadata> Statement::bindInto(std::vector<unsigned char>& buf) {
  if (params_.empty()) return nullptr;
  return tx_->attachment->call([&] {
    Status st;
    // the wire of each value, then a message laid out for them
    std::vector<encoder::Wire> wires;
    wires.reserve(params_.size());
    const AttachmentState& att = *tx_->attachment;
    const auto toDb = [&](std::string_view utf8) { return att.toDb(utf8); };
    for (std::size_t i = 0; i < params_.size(); ++i)
      wires.push_back(encoder::wireFor(params_[i], values_[i].value, toDb, i));
    // Starts from the layout the server described and replaces each parameter's type and size by
    // those of its value's wire form, so the message fits what is really sent.
    Handle<IMetadataBuilder> builder(Handle<IMessageMetadata>(stmt_->getInputMetadata(&st))->getBuilder(&st));
    for (std::size_t i = 0; i < wires.size(); ++i) {
      const auto idx = static_cast<unsigned>(i);
      builder->setType(&st, idx, wires[i].type);
      builder->setLength(&st, idx, wires[i].length);
      builder->setScale(&st, idx, wires[i].scale);
      builder->setSubType(&st, idx, wires[i].subType);
      builder->setCharSet(&st, idx, wires[i].charSet);
    }
    Handle<IMessageMetadata> meta(builder->getMetadata(&st));

    // Stores the bytes as a new blob in the current transaction and returns its id, which is what
    // the message carries. It writes at most 32768 bytes at a time: 70000 bytes go out as 32768,
    // 32768 and 4464.
    const auto writeBlob = [&](const std::string& bytes) {
      ISC_QUAD id{};
      Handle<IBlob> blob(att.att->createBlob(&st, tx_->active(), &id, 0, nullptr));
      for (std::size_t off = 0; off < bytes.size();) {
        const unsigned n = static_cast<unsigned>(std::min<std::size_t>(32768, bytes.size() - off));
        blob->putSegment(&st, n, bytes.data() + off);
        off += n;
      }
      finish(blob, [](IBlob* b, ThrowStatusWrapper* s) { b->close(s); });
      return id;
    };
    buf.assign(meta->getMessageLength(&st), 0);
    for (std::size_t i = 0; i < params_.size(); ++i) {
      const auto idx = static_cast<unsigned>(i);
      // Offsets come from the rebuilt metadata; those in params_ describe the server's original
      // layout and could point at the wrong bytes.
      auto* nullFlag = reinterpret_cast<short*>(buf.data() + meta->getNullOffset(&st, idx));
      const encoder::Value& v = values_[i].value;
      *nullFlag = std::holds_alternative<encoder::Null>(v) ? -1 : 0;
      if (*nullFlag == 0) encoder::encode(wires[i], v, buf.data() + meta->getOffset(&st, idx), writeBlob, i);
    }
    return meta;
  });
}

std::int64_t Statement::execute() {
  tx_->active();
  // A select is opened and closed again without fetching a row, so this path returns 0.
  if (isSelect()) {
    auto rs = open();
    rs->close();
    return 0;
  }
  std::vector<unsigned char> in;
  const auto inMeta = bindInto(in);
  // Output columns on a statement that is not a select are delivered as a single message straight
  // into this statement's buffer, not through a cursor.
  const bool returning = !fields_.empty();
  return tx_->attachment->call([&] {
    Status st;
    stmt_->execute(&st, tx_->active(), inMeta.get(), in.empty() ? nullptr : in.data(),
                   returning ? outMeta_.get() : nullptr, returning ? buffer_.data() : nullptr);
    hasReturning_ = returning;
    return static_cast<std::int64_t>(stmt_->getAffectedRecords(&st));
  });
}

// The result set gets its own metadata, fields and buffer, apart from the row of the statement
// itself. If opening the cursor fails, the half-built result set is freed as the error passes.
std::unique_ptr<ResultSet> Statement::open() {
  tx_->active();
  std::vector<unsigned char> in;
  const auto inMeta = bindInto(in);
  std::unique_ptr<ResultSet> rs(new ResultSet());
  tx_->attachment->call([&] {
    Status st;
    // Sharing the transaction's state lets next() and blob reads notice that the transaction has
    // ended.
    rs->tx_ = tx_;
    rs->meta_.reset(stmt_->getOutputMetadata(&st));
    rs->describe(rs->meta_.get());
    rs->cursor_.reset(
        stmt_->openCursor(&st, tx_->active(), inMeta.get(), in.empty() ? nullptr : in.data(), rs->meta_.get(), 0));
  });
  return rs;
}

// ---------------------------------------------------------------------------
// ConnectionFactory

std::unique_ptr<Connection> ConnectionFactory::make(const ConnectionParams& params) {
  // Does not attach yet, so wrong parameters show up only at the first open() or begin().
  return std::make_unique<Connection>(params, AttachmentPool::process());
}

std::unique_ptr<Connection> ConnectionFactory::open(const ConnectionParams& params) {
  auto c = make(params);
  c->open();
  return c;
}

}  // namespace orv::fb
