#pragma once
// The server-method classes the Apache binding publishes. The module links
// binding_classes.cpp (the module's own classes); a test build of the binding
// links a list of its own.
#include <vector>

#include "srv_mtd_base.h"

namespace orv {

std::vector<TOrvServerMethodClass> BindingClasses();

}  // namespace orv
