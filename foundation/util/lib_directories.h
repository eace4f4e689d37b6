#pragma once
// The working folders beside the running module.
#include <functional>
#include <string>

namespace orv {

class TORVLibDirectories {
 public:
  // Receives a folder that could not be made (its full path) and why.
  using FailureSink = std::function<void(const std::string& folder, const std::string& reason)>;

  // Creates, when missing and with every missing level, in this order:
  // ConfigDB, images, images/stores, Logs, email. A folder that cannot be
  // made goes to `onFailure` when given; the others are still tried.
  static void Init(const FailureSink& onFailure = {});
};

}  // namespace orv
