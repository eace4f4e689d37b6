#pragma once
// The statements the MySQL store client runs on the store's own database:
// the accepted-auction orders changed since a moment, a page of them at a
// time, and the items of one order or of a page's orders. The database name comes from the settings row: it must be an
// identifier ([A-Za-z0-9_]+) and is written in backticks; anything else is
// refused before a statement is made.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
  // The order statement, one line per entry joined by line feeds: the rows
  // of the orders of the window after order AAfterID (a keyset on the
  // order's id), in the order's id order, at most ARows of them.
  static std::string OrderSQL(const std::string& ADatabase, TDateTime AFrom, std::int64_t AAfterID,
                              std::size_t ARows);
  static std::string ItemSQL(std::int64_t AOrderID);
  // The items of every order of AOrderIDs (not empty), in the order's id
  // order: a page's items in one statement.
  static std::string PageItemsSQL(const std::vector<std::int64_t>& AOrderIDs);
};

}  // namespace orv
