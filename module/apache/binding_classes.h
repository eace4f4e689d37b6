#pragma once
// The server-method classes the Apache binding publishes. The module links
// binding_classes.cpp (the module's own classes); a test build of the binding
// links a list of its own.
#include <functional>
#include <vector>

#include "failed_logins.h"

#include "srv_mtd_base.h"

namespace orv {

std::vector<TOrvServerMethodClass> BindingClasses();
// Whether the binding authenticates and authorises its callers: the module
// always; only the frame's test binding leaves it out.
bool BindingAuthenticates();
// The clock of the failed logins: none (the monotonic one) in the module; a
// test binding's own.
std::function<TFailedLogins::Millis()> BindingLoginClock();

}  // namespace orv
