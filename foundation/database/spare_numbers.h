#pragma once
// Numbers a write drew from a generator of a database and then did not keep
// (its transaction refused, as on a row another transaction held): the next
// write of the process that draws from the same generator takes them first,
// lowest first, so a refusal burns no number. They are kept in memory: a
// number given back and not taken again before the process ends stays unused.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orv {

class TSpareNumbers {
 public:
  static TSpareNumbers& Process();

  // A spare number of `generator` on `database`, else one `draw` gives.
  std::int64_t Take(const std::string& database, const std::string& generator, const std::function<std::int64_t()>& draw);
  // `number` was not kept (none at 0 or below).
  void GiveBack(const std::string& database, const std::string& generator, std::int64_t number);

 private:
  std::mutex FMutex;
  std::map<std::string, std::vector<std::int64_t>> FSpare;  // by database and generator, lowest first
};

}  // namespace orv
