#pragma once
// Helpers of the table tests: a table's engine opened up for the checks, and the
// test database's DDL of a few defined tables.
#include <initializer_list>
#include <string>
#include <string_view>

#include "foundation/srv_dba_table.h"
#include "tables/test_schema.h"

namespace orv::test {

class TableProbe : public TOrvSrvDbaTable {
 public:
  using TOrvSrvDbaTable::HandleError;
  using TOrvSrvDbaTable::TOrvSrvDbaTable;
  std::int32_t form() const { return FFormulario; }
};

inline std::string SchemaOf(std::initializer_list<std::string_view> tables) {
  std::string script;
  for (const auto t : tables) script += FindTableSchema(t)->ddl;
  return script;
}

}  // namespace orv::test
