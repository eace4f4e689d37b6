#pragma once
// The binding of one class to the remote-method server with a life cycle,
// named as the server knows it: "Server", "Session" or "Invocation". Every
// class this program publishes goes through one. The server keeps the binding
// as long as it lives (also while stopped); this object records what was bound.
#include <string>
#include <string_view>

#include "remote_server.h"

namespace orv {

class TSrvServerClass {
 public:
  // Throws std::invalid_argument for an unknown life cycle or a name bound before.
  TSrvServerClass(remote::RemoteServer& AServer, remote::ClassInfo AClass, std::string_view ALifeCycle);

  const std::string& GetClassName() const { return FClassName; }
  remote::LifeCycle GetLifeCycle() const { return FLifeCycle; }

 private:
  std::string FClassName;
  remote::LifeCycle FLifeCycle;
};

}  // namespace orv
