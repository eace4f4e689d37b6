#include "table_classes.h"

#include <mutex>

namespace orv {

void TableClassRegistry::Register(const TableClassInfo& info) {
  std::unique_lock lock(mutex_);
  classes_.insert_or_assign(std::string(info.definition->className), info);
}

const TableClassInfo* TableClassRegistry::Find(std::string_view className) const {
  std::shared_lock lock(mutex_);
  const auto it = classes_.find(className);
  // entries are never removed, so the pointer stays valid
  return it == classes_.end() ? nullptr : &it->second;
}

std::unique_ptr<TOrvSrvDbaTable> TableClassRegistry::Create(std::string_view className) const {
  const TableClassInfo* info = Find(className);
  return info ? info->create() : nullptr;
}

std::vector<TableClassInfo> TableClassRegistry::All() const {
  std::shared_lock lock(mutex_);
  std::vector<TableClassInfo> out;
  out.reserve(classes_.size());
  for (const auto& [name, info] : classes_) out.push_back(info);
  return out;
}

TableClassRegistry& TableClasses() {
  static TableClassRegistry registry;
  return registry;
}

}  // namespace orv
