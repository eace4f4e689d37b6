/*
 * Runs a select and delivers its rows one at a time through a forward cursor. Open prepares the
 * text, joins the connection's active transaction or begins one of its own, and steps to the first
 * row; Next goes on from there. Fields hold no data but read through the query, so cursor_ and
 * hasRow_ decide what they return. Close commits an own transaction, while discard drops it after
 * a failure.
 */
#include "orv_query.h"

#include "sql_text.h"

namespace orv {
namespace {

[[noreturn]] void fail(const std::string& text) { throw fb::FbError(text, {}, 0, fb::ErrorKind::Other); }

}  // namespace

// ---------------------------------------------------------------------------
// TOrvField

const fb::Row* TOrvField::row() const {
  const fb::Row* r = query_->cursor_.get();
  if (!r) fail("the query is not open");
  // Comes before the test for a current row, so a bad index fails even on an empty result.
  r->field(index_);  // range check
  return query_->hasRow_ ? r : nullptr;
}

std::string TOrvField::FieldName() const {
  if (!query_->cursor_) fail("the query is not open");
  return query_->cursor_->field(index_).name;
}

bool TOrvField::IsNull() const {
  const fb::Row* r = row();
  return !r || r->isNull(index_);
}

std::int32_t TOrvField::AsInteger() const {
  const fb::Row* r = row();
  return r ? r->getInt32(index_) : 0;
}

std::int64_t TOrvField::AsLargeInt() const {
  const fb::Row* r = row();
  return r ? r->getInt64(index_) : 0;
}

double TOrvField::AsFloat() const {
  const fb::Row* r = row();
  return r ? r->getDouble(index_) : 0;
}

std::string TOrvField::AsString() const {
  const fb::Row* r = row();
  return r ? r->getString(index_) : std::string();
}

TDateTime TOrvField::AsDateTime() const {
  const fb::Row* r = row();
  return r ? r->getDateTime(index_) : 0;
}

bool TOrvField::AsBoolean() const {
  const fb::Row* r = row();
  return r && r->getBool(index_);
}

std::string TOrvField::AsBytes() const {
  const fb::Row* r = row();
  return r ? r->getBytes(index_) : std::string();
}

// ---------------------------------------------------------------------------
// TOrvQuery

TOrvQuery::TOrvQuery(TOrvConnection& connection) : conn_(connection) {}

// An exception must not leave a destructor, so a failing Close ends in discard.
TOrvQuery::~TOrvQuery() {
  try {
    Close();
  } catch (...) {
    discard();
  }
}

void TOrvQuery::Open() {
  Close();
  const TOrvPreparedSql sql = PrepareSqlText(JoinSqlLines(sql_), params_);
  // A transaction already active on the connection is only borrowed: ownTx_ stays empty and Close
  // leaves it alone.
  fb::Transaction* tx = conn_.ActiveTransaction();
  if (!tx) {
    ownTx_ = conn_.BeginOwn();
    tx = ownTx_.get();
  }
  try {
    stmt_ = PrepareStatement(*tx, sql, params_);
    if (!stmt_->isSelect()) fail("the statement returns no rows to open");
    cursor_ = stmt_->open();
    // a page past the last row is empty: the cursor is not asked again once it ended
    bool more = true;
    // Skipped rows do not count as delivered: RecsSkip 20 with RecsMax 10 passes over 20 rows and
    // returns at most the next 10. The default of -1 skips none.
    for (int i = 0; more && i < options_.RecsSkip; ++i) more = cursor_->next();
    hasRow_ = more && fetch();
  } catch (...) {
    discard();
    throw;
  }
}

void TOrvQuery::Open(const std::string& sql) {
  sql_ = {sql};
  Open();
}

bool TOrvQuery::fetch() {
  // Tested before the cursor moves, so no row beyond the limit is read.
  if (options_.RecsMax > 0 && delivered_ >= options_.RecsMax) return false;
  if (!cursor_->next()) return false;
  ++delivered_;
  return true;
}

void TOrvQuery::Next() {
  if (hasRow_) hasRow_ = fetch();
}

void TOrvQuery::First() {
  // Nothing to do when closed, on the first row or when no row was delivered. Past the end of a
  // one-row result hasRow_ is false, so the select does run again, with the SQL and parameters as
  // they are now.
  if (!cursor_ || (hasRow_ && delivered_ == 1) || delivered_ == 0) return;
  if (options_.Unidirectional) fail("a unidirectional query cannot go back to its first row");
  Open();
}

void TOrvQuery::Close() {
  // The cursor goes before its statement, and both before the transaction they run in ends.
  cursor_.reset();
  stmt_.reset();
  hasRow_ = false;
  delivered_ = 0;
  if (ownTx_) {
    // Moved out first, so ownTx_ is already empty if the commit throws.
    auto tx = std::move(ownTx_);
    if (tx->isActive()) tx->commit();  // a reading transaction; on failure it rolls back as it goes
  }
}

void TOrvQuery::discard() {
  cursor_.reset();
  stmt_.reset();
  ownTx_.reset();
  hasRow_ = false;
  delivered_ = 0;
}

std::size_t TOrvQuery::FieldCount() const { return cursor_ ? cursor_->columnCount() : 0; }

TOrvField TOrvQuery::Fields(std::size_t index) const {
  if (!cursor_) fail("the query is not open");
  cursor_->field(index);
  return TOrvField(*this, index);
}

TOrvField TOrvQuery::FieldByName(std::string_view name) const {
  if (!cursor_) fail("the query is not open");
  // The field points back to this query and follows its current row, so it must not outlive the
  // query.
  return TOrvField(*this, cursor_->indexOf(name));
}

}  // namespace orv
