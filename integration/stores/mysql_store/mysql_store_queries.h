#pragma once
// The statements the MySQL store client runs on the store's own database:
// the accepted-auction orders changed since a moment, and the items of one
// order. The database name comes from the settings row: it must be an
// identifier ([A-Za-z0-9_]+) and is written in backticks; anything else is
// refused before a statement is made.
#include <cstdint>
#include <string>

#include "date_time.h"

namespace orv {

class TOrvMySQLStoreQueries {
 public:
  // True for a name of letters, digits and "_" only (at most 64).
  static bool IsValidIdentifier(const std::string& AName);
  // The name in backticks; throws std::invalid_argument for an invalid one.
  static std::string QuoteIdentifier(const std::string& AName);
  // 'yyyy-mm-dd hh:nn' in single quotes.
  static std::string ToMySQLDateTime(TDateTime AValue);
  // The order statement, one line per entry joined by line feeds.
  static std::string OrderSQL(const std::string& ADatabase, TDateTime AFrom);
  static std::string ItemSQL(std::int64_t AOrderID);
};

}  // namespace orv
