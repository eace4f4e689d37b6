#pragma once
// The process-wide defaults of the table layer: filled once at start-up from the
// service configuration (the table layer never reads that file itself), copied by
// every table object when it opens its own connection.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv {

class TOrvSrvDbaDatabaseDefault {
 public:
  // Replaces the list with a copy of the given lines ("Database=...", ...).
  static void SetParams(const std::vector<std::string>& params);
  // A copy of the list; nothing before the first SetParams.
  static std::optional<std::vector<std::string>> GetParams();
  // The default branch ([OrvaneADM] FilialPadrao); 1 until set.
  static void SetFilialPadrao(std::int32_t value);
  static std::int32_t GetFilialPadrao();
  // Frees the list and resets the branch (module unload).
  static void ReleaseInstance();
};

}  // namespace orv
