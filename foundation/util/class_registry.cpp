/*
 * Keeps the registered classes in one vector, in order of first registration, and finds them by a
 * linear scan on the name, with a single mutex guarding each method defined here.
 */
#include "class_registry.h"

#include <algorithm>

namespace orv {

void ClassRegistry::Put(std::string name, ClassKind kind, std::any factory) {
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
  if (it != entries_.end()) {
    it->kind = kind;
    it->factory = std::move(factory);
    return;
  }
  entries_.push_back({std::move(name), kind, std::move(factory)});
}

std::optional<ClassKind> ClassRegistry::KindOf(std::string_view name) const {
  std::lock_guard lock(mutex_);
  for (const auto& e : entries_)
    if (e.name == name) return e.kind;
  return std::nullopt;
}

std::any ClassRegistry::FactoryOf(std::string_view name) const {
  // The factory is returned as a copy, so Create runs it after this lock is gone. A factory may
  // therefore use the registry itself, which would deadlock on the non-recursive mutex otherwise.
  std::lock_guard lock(mutex_);
  for (const auto& e : entries_)
    if (e.name == name) return e.factory;
  return {};
}

std::vector<std::string> ClassRegistry::Names(std::optional<ClassKind> kind) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& e : entries_)
    if (!kind || e.kind == *kind) out.push_back(e.name);
  return out;
}

void ClassRegistry::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

ClassRegistry& Classes() {
  // Built on the first call, so registrations made while other statics are being initialised
  // already find it.
  static ClassRegistry registry;
  return registry;
}

}  // namespace orv
