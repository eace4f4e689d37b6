#pragma once
// The module's server container: the container of server_container.h with
// the classes the module publishes bound, the postal-code services' settings
// and the carriers' limits read, and the carriers' log rows (MAGENTO_LOGS) sent to the database while
// no other destination is set.
#include <vector>

#include "server_container.h"

namespace orv {

// The classes the module publishes, in binding order.
std::vector<TOrvServerMethodClass> ModuleServerClasses();

class TDmdServerContainerMain : public TServerContainer {
 public:
  explicit TDmdServerContainerMain(TServerContainerOptions options = {},
                                   const std::vector<TOrvServerMethodClass>& classes = ModuleServerClasses());
  ~TDmdServerContainerMain() override;

 private:
  bool FOwnsIntegrationRecords = false;
};

}  // namespace orv
