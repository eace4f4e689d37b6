#pragma once
// Requests that keep failing the same way (a refused key, a platform that is
// down) are reported as one episode, not once a request: the first failure
// writes its row, the repeats are counted (a day-file line each, and a row
// with the count once an hour), and the first success of the same request
// writes one row saying it answers again and after how many failures. The
// owner lives as long as the run of the service (the pass object) and lends
// it to the short-lived clients. Safe to share between threads.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "date_time.h"

namespace orv {

class FailureEpisodes {
 public:
  explicit FailureEpisodes(std::size_t limit = 10000) : limit_(limit) {}

  struct Failure {
    int Count = 0;          // failures in a row, this one included
    TDateTime Since = 0;    // the first of them
    bool Reported = false;  // its first row is written: this one is a repeat
    bool CountDue = false;  // a repeat whose count row is due (an hour since the last)
  };
  // One more failure of the request AKey at ANow.
  Failure Failed(const std::string& AKey, TDateTime ANow);
  // The first failure's row was written (its type and code are reused by the
  // row of its end).
  void MarkReported(const std::string& AKey, const std::string& AType, const std::string& ACode);

  struct Ended {
    int Count = 0;
    TDateTime Since = 0;
    std::string Type, Code;
  };
  // The request answered: the reported episode it ends, if any.
  std::optional<Ended> Succeeded(const std::string& AKey);

 private:
  struct Episode {
    int count = 0;
    TDateTime since = 0, lastCountRow = 0;
    bool reported = false;
    std::string type, code;
  };
  std::mutex mutex_;
  std::map<std::string, Episode> episodes_;
  std::size_t limit_;
};

}  // namespace orv
