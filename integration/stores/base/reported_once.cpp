#include "base/reported_once.h"

#include <string>

#include "lib_hash.h"

namespace orv {

ReportedOnce::Digest ReportedOnce::DigestOf(std::string_view key) {
  // The first 128 bits of the SHA-256: two messages that differ anywhere,
  // however long, keep apart.
  const std::string hex = TOrvLibHash::Sha256Hex(key);
  return {std::stoull(hex.substr(0, 16), nullptr, 16), std::stoull(hex.substr(16, 16), nullptr, 16)};
}

bool ReportedOnce::First(std::string_view key) {
  const Digest digest = DigestOf(key);
  std::lock_guard lock(mutex_);
  if (const auto found = keys_.find(digest); found != keys_.end()) {
    recent_.splice(recent_.begin(), recent_, found->second);
    return false;
  }
  if (keys_.size() >= limit_) {
    keys_.erase(recent_.back());
    recent_.pop_back();
  }
  recent_.push_front(digest);
  keys_.emplace(digest, recent_.begin());
  return true;
}

std::size_t ReportedOnce::Size() const {
  std::lock_guard lock(mutex_);
  return keys_.size();
}

}  // namespace orv
