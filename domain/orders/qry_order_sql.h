#pragma once
// Statement pieces the order and quote read queries share.
//
// Pages of the lists are cut in the database: the statement ends in
// "rows <first> to <last>" and the rows before the page never leave the
// server, so a late page costs the server's walk to it and nothing more.
#include <string>
#include <vector>

#include "db_query_base.h"

namespace orv {

// The "rows" line of the page set with SetRecsPage (or SetRecsMax and
// SetRecsSkip); empty without a row limit. The query's client-side skip is
// cleared, as the statement now skips.
std::string DatabasePageClause(TOrvDBQueryBase& query);

// "select" and the expressions, each on a line of its own after two blanks,
// all but the last followed by ",".
std::vector<std::string> SelectLines(const std::vector<std::string>& expressions);

}  // namespace orv
