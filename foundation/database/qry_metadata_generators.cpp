/*
 * Builds a select whose gen_id call does the advancing as the row is read; a rollback does not
 * take it back.
 */
#include "qry_metadata_generators.h"

#include "sql_text.h"

namespace orv {

void TOrvQryMetaDataGenerators::SetGENERATOR(std::string_view value) { FGENERATOR = TrimText(value); }

std::int64_t TOrvQryMetaDataGenerators::GetID() const { return Fields(0).AsLargeInt(); }

void TOrvQryMetaDataGenerators::BuildSQL() {
  // An increment of 0, the default, reads the value without advancing it.
  SQL() = {"  select gen_id(" + CheckSqlName(FGENERATOR) + ", " + SqlInteger(FINCREMENT) + ")",
           "  from rdb$generators ",
           "  where rdb$generator_name = " + SqlString(FGENERATOR)};
}

}  // namespace orv
