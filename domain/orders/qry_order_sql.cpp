/*
 * Builds the statement pieces the read queries share: the select list and the page line.
 */
#include "qry_order_sql.h"

#include <cstdint>

namespace orv {

std::string DatabasePageClause(TOrvDBQueryBase& query) {
  query.DataSet().FetchOptions().RecsSkip = 0;
  if (query.RecsMax() <= 0) return {};
  // Rows count from 1: skipping 20 with a limit of 10 gives "rows 21 to 30". The 64-bit sums keep
  // a large skip from overflowing.
  const std::int64_t first = static_cast<std::int64_t>(query.RecsSkip() > 0 ? query.RecsSkip() : 0) + 1;
  const std::int64_t last = first + query.RecsMax() - 1;
  return "rows " + std::to_string(first) + " to " + std::to_string(last);
}

std::vector<std::string> SelectLines(const std::vector<std::string>& expressions) {
  std::vector<std::string> lines{"select"};
  for (std::size_t i = 0; i < expressions.size(); ++i)
    lines.push_back("  " + expressions[i] + (i + 1 < expressions.size() ? "," : ""));
  return lines;
}

}  // namespace orv
