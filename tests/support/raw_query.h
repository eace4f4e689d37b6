#pragma once
// Reads what a test wrote straight from the database, on a connection and a
// transaction of its own, past the code under test.
#include <memory>
#include <string_view>

#include "test_database.h"

namespace orv::test {

class RawQuery {
 public:
  RawQuery(const TestDatabase& db, std::string_view sql);
  ~RawQuery();
  // Moves to the next row; false at the end.
  bool next();
  const fb::Row& row() const { return *rows_; }

 private:
  std::unique_ptr<fb::Connection> connection_;
  std::unique_ptr<fb::Transaction> transaction_;
  std::unique_ptr<fb::Statement> statement_;
  std::unique_ptr<fb::ResultSet> rows_;
};

// The first column of the first row as a number (-1 without a row).
std::int64_t QueryInt(const TestDatabase& db, std::string_view sql);

}  // namespace orv::test
