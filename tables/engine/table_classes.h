#pragma once
// The class registry of the table classes: every generated class is registered
// by its class name at start-up (RegisterTableClasses), so that the server
// container and the table-class loader can find and create a class by name.
#include <deque>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "srv_dba_table.h"
#include "table_def.h"

namespace orv {

struct TableClassInfo {
  const TableDef* definition = nullptr;  // name, columns, remote methods
  std::unique_ptr<TOrvSrvDbaTable> (*create)() = nullptr;
};

class TableClassRegistry {
 public:
  // Registering a name again replaces the earlier entry in its place.
  void Register(const TableClassInfo& info);
  const TableClassInfo* Find(std::string_view className) const;
  // A new instance of the class, or none for an unknown name.
  std::unique_ptr<TOrvSrvDbaTable> Create(std::string_view className) const;
  // Every registered class, in the order of registration (the start-up
  // order, see RegisterTableClasses).
  std::vector<TableClassInfo> All() const;

 private:
  mutable std::shared_mutex mutex_;
  std::deque<TableClassInfo> classes_;  // a deque keeps Find's pointers valid
  std::map<std::string, std::size_t, std::less<>> byName_;
};

// The process's registry of table classes.
TableClassRegistry& TableClasses();

}  // namespace orv
