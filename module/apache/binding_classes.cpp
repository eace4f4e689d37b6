#include "binding_classes.h"

#include "srv_container_main.h"

namespace orv {

std::vector<TOrvServerMethodClass> BindingClasses() { return ModuleServerClasses(); }

}  // namespace orv
