#pragma once
// Helpers of the table tests: a table's engine opened up for the checks, and the
// test database's DDL of a few defined tables.
#include <string>
#include <string_view>
#include <vector>

#include "tables/test_schema.h"
#include "table_probe.h"

namespace orv::test {

inline std::string SchemaOf(const std::vector<std::string_view>& tables) {
  std::string script;
  for (const auto t : tables) script += FindTableSchema(t)->ddl;
  return script;
}

}  // namespace orv::test
