#pragma once
// The working folders beside the running module.
namespace orv {

class TORVLibDirectories {
 public:
  // Creates, when missing and with every missing level, in this order:
  // ConfigDB, images, images/stores, Logs, email. Failures are not reported.
  static void Init();
};

}  // namespace orv
