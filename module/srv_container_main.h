#pragma once
// The module's remote-method server and the classes it publishes. One per
// web-server process, made in the child process (never before the web server
// forks: the server runs a thread that ends idle sessions) and shared by all
// request threads; the web module reaches it through Instance().
//
// Sessions: every published class ends its call's session, so a session lasts
// one call; the idle time-out (4 hours) only catches what is left behind.
#include <chrono>
#include <memory>
#include <vector>

#include "remote_server.h"
#include "srv_mtd_base.h"

namespace orv {

// The classes the module publishes, in binding order.
std::vector<TOrvServerMethodClass> ModuleServerClasses();

struct TServerContainerOptions {
  std::chrono::milliseconds sessionTimeout{14'400'000};
  std::chrono::milliseconds sweepInterval{60'000};
  remote::ErrorSink errorSink;  // where the server's errors go
};

class TDmdServerContainerMain {
 public:
  // Binds ModuleServerClasses(); the server stays stopped until Start.
  explicit TDmdServerContainerMain(TServerContainerOptions options = {},
                                   const std::vector<TOrvServerMethodClass>& classes = ModuleServerClasses());
  ~TDmdServerContainerMain();
  TDmdServerContainerMain(const TDmdServerContainerMain&) = delete;
  TDmdServerContainerMain& operator=(const TDmdServerContainerMain&) = delete;

  void Start() { DSServer.Start(); }
  void Stop() { DSServer.Stop(); }
  remote::RemoteServer& Server() { return DSServer; }
  const std::vector<TOrvServerClass>& ServerClasses() const { return FServerClasses; }

  // The process's container while one lives, else nullptr. Set and cleared
  // only before and after the request threads run.
  static TDmdServerContainerMain* Instance();

 private:
  remote::RemoteServer DSServer;
  std::vector<TOrvServerClass> FServerClasses;
};

}  // namespace orv
