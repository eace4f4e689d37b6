#pragma once
// What has been reported in this run of the service, so that a failure that
// comes back every pass (an order refused for the same reason) writes one row
// per run instead of one a pass. The owner lives as long as the run (the pass
// object) and lends it to the short-lived objects that report. Safe to share
// between threads.
//
// A key is kept as its digest (16 bytes, whatever the length of the message
// it names), and the memory is bounded: past the limit the key used least
// recently is forgotten, one at a time. A failure that keeps coming back is
// used every pass and so stays; only one not seen for a long while may be
// reported once more.
#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace orv {

class ReportedOnce {
 public:
  explicit ReportedOnce(std::size_t limit = 100000) : limit_(limit > 0 ? limit : 1) {}

  // True the first time a key is given (report it), false afterwards.
  bool First(std::string_view key);

  // Keys remembered now (at most the limit).
  std::size_t Size() const;

 private:
  using Digest = std::array<std::uint64_t, 2>;
  struct DigestHash {
    std::size_t operator()(const Digest& d) const { return static_cast<std::size_t>(d[0] ^ (d[1] * 31)); }
  };
  static Digest DigestOf(std::string_view key);

  mutable std::mutex mutex_;
  std::list<Digest> recent_;  // most recently used first
  std::unordered_map<Digest, std::list<Digest>::iterator, DigestHash> keys_;
  std::size_t limit_;
};

}  // namespace orv
