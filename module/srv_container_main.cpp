#include "srv_container_main.h"

#include "srv_mtd_about.h"

namespace orv {
namespace {

TDmdServerContainerMain* g_container = nullptr;

remote::ServerSettings Settings(const TServerContainerOptions& options) {
  remote::ServerSettings s;
  s.sessionTimeout = options.sessionTimeout;
  s.sweepInterval = options.sweepInterval;
  return s;
}

}  // namespace

std::vector<TOrvServerMethodClass> ModuleServerClasses() {
  // The other classes are published as their requests can be authenticated.
  return {TOrvServerMethodClass::Of<smAbout>()};
}

TDmdServerContainerMain::TDmdServerContainerMain(TServerContainerOptions options,
                                                 const std::vector<TOrvServerMethodClass>& classes)
    : DSServer(Settings(options)) {
  if (options.errorSink) DSServer.SetErrorSink(std::move(options.errorSink));
  FServerClasses = TOrvLoadServerClass::Load(DSServer, classes);
  g_container = this;
}

TDmdServerContainerMain::~TDmdServerContainerMain() {
  if (g_container == this) g_container = nullptr;
  DSServer.Stop();
}

TDmdServerContainerMain* TDmdServerContainerMain::Instance() { return g_container; }

}  // namespace orv
