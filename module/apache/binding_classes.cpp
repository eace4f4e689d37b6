#include "binding_classes.h"

#include "srv_container_main.h"

namespace orv {

std::vector<TOrvServerMethodClass> BindingClasses() { return ModuleServerClasses(); }

bool BindingAuthenticates() { return true; }

std::function<TFailedLogins::Millis()> BindingLoginClock() { return {}; }

}  // namespace orv
