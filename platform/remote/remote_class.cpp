/*
 * Converts life cycle names to and from their enum values, and checks a class's method table once,
 * at construction, so that a lookup by name needs only one hash search.
 */
#include "remote_class.h"

#include "ascii.h"

namespace orv::remote {

std::string_view LifeCycleName(LifeCycle lifeCycle) {
  switch (lifeCycle) {
    case LifeCycle::Server: return "Server";
    case LifeCycle::Session: return "Session";
    case LifeCycle::Invocation: return "Invocation";
  }
  return "?";
}

std::optional<LifeCycle> ParseLifeCycle(std::string_view name) {
  // Compares against LifeCycleName, so both directions share one spelling.
  for (const auto lc : {LifeCycle::Server, LifeCycle::Session, LifeCycle::Invocation}) {
    if (EqualsNoCase(name, LifeCycleName(lc))) return lc;
  }
  return std::nullopt;
}

ClassInfo::ClassInfo(std::string name, std::function<Instance()> create, std::vector<MethodInfo> methods)
    : name_(std::move(name)), create_(std::move(create)), methods_(std::move(methods)) {
  if (name_.empty() || !create_) throw std::invalid_argument("a remote class needs a name and a constructor");
  for (std::size_t i = 0; i < methods_.size(); ++i) {
    if (!methods_[i].invoke) throw std::invalid_argument("method " + methods_[i].name + " of " + name_ + " has no body");
    // emplace refuses a key already present: "GetNome" and "GETNOME" clash. The map holds indexes,
    // not pointers, so it stays right when the ClassInfo is copied.
    if (!byLowerName_.emplace(LowerAscii(methods_[i].name), i).second) {
      throw std::invalid_argument("method " + methods_[i].name + " of " + name_ + " named twice");
    }
  }
}

// The pointer leads into methods_ and is valid only while this ClassInfo lives.
const MethodInfo* ClassInfo::FindMethod(std::string_view name) const {
  const auto it = byLowerName_.find(LowerAscii(name));
  return it == byLowerName_.end() ? nullptr : &methods_[it->second];
}

}  // namespace orv::remote
