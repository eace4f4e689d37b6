#pragma once
// A table class as the remote-method server publishes it: its method table is
// built from the remote-method list its definition carries (Definition().
// remoteMethods), so no table class lists its methods by hand. One adapter
// serves every table: each listed name is resolved once, when the class is
// bound, to the engine operation and column it stands for.
#include "table_classes.h"
#include "remote_class.h"

namespace orv {

// Throws std::logic_error when a listed method names nothing the engine has
// (the definition and the adapter disagree).
remote::ClassInfo TableRemoteClass(const TableClassInfo& info);

}  // namespace orv
