#pragma once
// The table-class container: publishes chosen table classes on the remote-
// method server, each as a class of its own with life cycle "Session". There is
// one switch per table (Is<Name> / SetIs<Name>, generated from the table
// definitions with their load order); LoadServerClass binds the tables whose
// switch is on, in that order. A class defined "remote off" is never bound,
// whatever its switch.
#include <string_view>
#include <vector>

#include "remote_server.h"
#include "srv_server_class.h"
#include "tables/persistent_tables.h"

namespace orv {

class TOrvSrvSclPersistentContainer : public TableSwitches {
 public:
  // Every switch starts as IsLoadServerClass; nothing is bound yet.
  TOrvSrvSclPersistentContainer(remote::RemoteServer& AServer, bool IsLoadServerClass);

  // The switch of a table by its name (e.g. "ORC_CORP"); false when no table
  // of that name has a switch (its definition has not arrived yet).
  bool SetIs(std::string_view table, bool value);

  // Binds the switched-on tables. Needs the table classes registered
  // (RegisterTableClasses); a switched-on table whose class is not throws
  // std::logic_error. Switches changed afterwards have no effect.
  void LoadServerClass();

  // The bindings LoadServerClass made, in binding order.
  const std::vector<TSrvServerClass>& Bound() const { return FScl; }

 private:
  remote::RemoteServer& FServer;
  std::vector<TSrvServerClass> FScl;
};

}  // namespace orv
