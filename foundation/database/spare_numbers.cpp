#include "spare_numbers.h"

#include <algorithm>

namespace orv {

TSpareNumbers& TSpareNumbers::Process() {
  static TSpareNumbers spares;
  return spares;
}

std::int64_t TSpareNumbers::Take(const std::string& database, const std::string& generator,
                                 const std::function<std::int64_t()>& draw) {
  {
    std::lock_guard lock(FMutex);
    auto& spare = FSpare[database + "|" + generator];
    if (!spare.empty()) {
      const std::int64_t n = spare.front();
      spare.erase(spare.begin());
      return n;
    }
  }
  return draw();
}

void TSpareNumbers::GiveBack(const std::string& database, const std::string& generator, std::int64_t number) {
  if (number <= 0) return;
  std::lock_guard lock(FMutex);
  auto& spare = FSpare[database + "|" + generator];
  spare.insert(std::lower_bound(spare.begin(), spare.end(), number), number);
}

}  // namespace orv
