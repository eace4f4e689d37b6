/*
 * Parses the life-cycle name before touching the server, so an unknown one throws with nothing
 * bound.
 */
#include "srv_server_class.h"

#include <stdexcept>

namespace orv {

TSrvServerClass::TSrvServerClass(remote::RemoteServer& AServer, remote::ClassInfo AClass, std::string_view ALifeCycle)
    : FClassName(AClass.Name()) {
  const auto lifeCycle = remote::ParseLifeCycle(ALifeCycle);
  if (!lifeCycle) throw std::invalid_argument("unknown life cycle \"" + std::string(ALifeCycle) + "\"");
  FLifeCycle = *lifeCycle;
  // AClass is given up here, so its name is taken earlier, in the initializer.
  AServer.Bind(std::move(AClass), FLifeCycle);
}

}  // namespace orv
