#include "base/failure_episodes.h"

namespace orv {
namespace {

constexpr double kCountRowEvery = 1.0 / 24;  // an hour

}  // namespace

FailureEpisodes::Failure FailureEpisodes::Failed(const std::string& AKey, TDateTime ANow) {
  std::lock_guard lock(mutex_);
  auto it = episodes_.find(AKey);
  if (it == episodes_.end()) {
    // Past the bound a new failure is not tracked: it is reported as it comes.
    if (episodes_.size() >= limit_) return Failure{1, ANow, false, false};
    it = episodes_.emplace(AKey, Episode{0, ANow, ANow, false, {}, {}}).first;
  }
  Episode& e = it->second;
  ++e.count;
  Failure f{e.count, e.since, e.reported, false};
  if (e.reported && ANow - e.lastCountRow >= kCountRowEvery) {
    f.CountDue = true;
    e.lastCountRow = ANow;
  }
  return f;
}

void FailureEpisodes::MarkReported(const std::string& AKey, const std::string& AType, const std::string& ACode) {
  std::lock_guard lock(mutex_);
  const auto it = episodes_.find(AKey);
  if (it == episodes_.end() || it->second.reported) return;
  it->second.reported = true;
  it->second.type = AType;
  it->second.code = ACode;
}

std::optional<FailureEpisodes::Ended> FailureEpisodes::Succeeded(const std::string& AKey) {
  std::lock_guard lock(mutex_);
  const auto it = episodes_.find(AKey);
  if (it == episodes_.end()) return std::nullopt;
  const Episode e = it->second;
  episodes_.erase(it);
  if (!e.reported) return std::nullopt;
  return Ended{e.count, e.since, e.type, e.code};
}

}  // namespace orv
