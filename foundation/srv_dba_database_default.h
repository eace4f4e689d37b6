#pragma once
// The process-wide default connection parameters of the table layer: filled once
// at start-up from the service configuration, copied by every table object when
// it opens its own connection.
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
  // Frees the list (module unload).
  static void ReleaseInstance();
};

}  // namespace orv
