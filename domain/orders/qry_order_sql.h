#pragma once
// What the order and quote read queries share: typed column reads and
// statement pieces.
//
// Pages of the lists are cut in the database: the statement ends in
// "rows <first> to <last>" and the rows before the page never leave the
// server, so a late page costs the server's walk to it and nothing more.
#include <cstdint>
#include <string>
#include <vector>

#include "date_time.h"
#include "db_query_base.h"
#include "sql_text.h"

namespace orv {

// Base of the order read queries: typed reads of a column of the current
// row by position, null read as 0 or empty.
class TOrvQryOrderRead : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

 protected:
  std::int32_t Int(std::size_t index) const { return FieldAsIntegerOrZero(Fields(index)); }
  double Dbl(std::size_t index) const { return Fields(index).AsFloat(); }
  TDateTime Date(std::size_t index) const { return Fields(index).AsDateTime(); }
  std::string Text(std::size_t index) const { return Fields(index).AsString(); }
  std::string Trimmed(std::size_t index) const { return TrimText(Fields(index).AsString()); }
};

// The "rows" line of the page set with SetRecsPage (or SetRecsMax and
// SetRecsSkip); empty without a row limit. The query's client-side skip is
// cleared, as the statement now skips.
std::string DatabasePageClause(TOrvDBQueryBase& query);

// "select" and the expressions, each on a line of its own after two blanks,
// all but the last followed by ",".
std::vector<std::string> SelectLines(const std::vector<std::string>& expressions);

}  // namespace orv
