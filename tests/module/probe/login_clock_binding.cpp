// The module's own binding with its failed logins on a clock of the test's:
// the milliseconds written in "login-clock" beside the module, which every
// child reads at each login (0 while there is none).
#include <fstream>

#include "app_paths.h"
#include "binding_classes.h"
#include "srv_container_main.h"

namespace orv {

std::vector<TOrvServerMethodClass> BindingClasses() { return ModuleServerClasses(); }

bool BindingAuthenticates() { return true; }

std::function<TFailedLogins::Millis()> BindingLoginClock() {
  return [file = AppFolder() + "login-clock"] {
    TFailedLogins::Millis now = 0;
    std::ifstream(file) >> now;
    return now;
  };
}

}  // namespace orv
