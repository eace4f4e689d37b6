#include "lib_directories.h"

#include <filesystem>

#include "app_paths.h"

namespace orv {

void TORVLibDirectories::Init(const FailureSink& onFailure) {
  const std::string app = AppFolder();
  for (const char* name : {"ConfigDB", "images", "images/stores", "Logs", "email"}) {
    std::error_code ec;
    std::filesystem::create_directories(app + name, ec);
    if (ec && onFailure) onFailure(app + name, ec.message());
  }
}

}  // namespace orv
