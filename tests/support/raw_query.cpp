#include "raw_query.h"

namespace orv::test {

RawQuery::RawQuery(const TestDatabase& db, std::string_view sql)
    : connection_(db.connect()),
      transaction_(connection_->begin()),
      statement_(std::make_unique<fb::Statement>(*transaction_, sql)),
      rows_(statement_->open()) {}

RawQuery::~RawQuery() {
  rows_.reset();
  statement_.reset();
}

bool RawQuery::next() { return rows_->next(); }

std::int64_t QueryInt(const TestDatabase& db, std::string_view sql) {
  RawQuery q(db, sql);
  return q.next() ? q.row().getInt64(0) : -1;
}

}  // namespace orv::test
