#pragma once
// The table engine with a class's definition, its protected parts opened to
// the tests. It behaves as the generated class does: those add only accessors.
#include "srv_dba_table.h"

namespace orv::test {

class TableProbe : public TOrvSrvDbaTable {
 public:
  using TOrvSrvDbaTable::HandleError;
  using TOrvSrvDbaTable::TOrvSrvDbaTable;
  // A transaction is still open.
  bool pending() const { return FTransaction != nullptr; }
  std::int32_t form() const { return FFormulario; }
};

}  // namespace orv::test
