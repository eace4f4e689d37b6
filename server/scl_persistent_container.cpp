/*
 * Turns per-table switches into live bindings on the remote-method server. A switch and its table
 * share one index in FIs and kSwitchedTables, so SetIs finds a name's position and LoadServerClass
 * walks the same positions. Switches have to be set before the load, which reads them as it goes.
 */
#include "scl_persistent_container.h"

#include <stdexcept>
#include <string>

#include "table_classes.h"
#include "table_remote_class.h"

namespace orv {

TOrvSrvSclPersistentContainer::TOrvSrvSclPersistentContainer(remote::RemoteServer& AServer, bool IsLoadServerClass)
    : TableSwitches(IsLoadServerClass), FServer(AServer) {}

bool TOrvSrvSclPersistentContainer::SetIs(std::string_view table, bool value) {
  for (std::size_t i = 0; i < kSwitchedTables.size(); ++i) {
    if (kSwitchedTables[i].table == table) {
      FIs[i] = value;
      return true;
    }
  }
  return false;
}

void TOrvSrvSclPersistentContainer::LoadServerClass() {
  for (std::size_t i = 0; i < kSwitchedTables.size(); ++i) {
    if (!FIs[i]) continue;
    const auto* info = TableClasses().Find(kSwitchedTables[i].className);
    // When this throws, the tables earlier in the order are already bound and stay in FScl.
    if (!info) throw std::logic_error(std::string(kSwitchedTables[i].className) + " is not registered");
    if (!info->definition->remote) continue;
    // Bindings are appended and never cleared first, so a second call would bind the same tables
    // again.
    FScl.emplace_back(FServer, TableRemoteClass(*info), "Session");
  }
}

}  // namespace orv
