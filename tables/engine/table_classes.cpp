#include "table_classes.h"

#include <mutex>

namespace orv {

void TableClassRegistry::Register(const TableClassInfo& info) {
  std::unique_lock lock(mutex_);
  const auto [it, added] = byName_.try_emplace(std::string(info.definition->className), classes_.size());
  if (added) classes_.push_back(info);
  else classes_[it->second] = info;
}

const TableClassInfo* TableClassRegistry::Find(std::string_view className) const {
  std::shared_lock lock(mutex_);
  const auto it = byName_.find(className);
  // entries are never removed, so the pointer stays valid
  return it == byName_.end() ? nullptr : &classes_[it->second];
}

std::unique_ptr<TOrvSrvDbaTable> TableClassRegistry::Create(std::string_view className) const {
  const TableClassInfo* info = Find(className);
  return info ? info->create() : nullptr;
}

std::vector<TableClassInfo> TableClassRegistry::All() const {
  std::shared_lock lock(mutex_);
  return {classes_.begin(), classes_.end()};
}

TableClassRegistry& TableClasses() {
  static TableClassRegistry registry;
  return registry;
}

}  // namespace orv
