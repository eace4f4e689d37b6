#pragma once
// The store integration on the service's loop: the integration module and its
// 10-second timer (off until the service start switches it on), with the
// loop's stop request handed to every client, so a pass that waits on a slow
// platform gives way to SIGTERM at once, and the day file in the service's
// folder.
#include <memory>
#include <string>

#include "base/dmd_integration_orvadm.h"

namespace orv {

class EventLoop;
class TTimer;

class TIntegrationService {
 public:
  TIntegrationService(EventLoop& loop, const std::string& folder);
  ~TIntegrationService();
  TIntegrationService(const TIntegrationService&) = delete;
  TIntegrationService& operator=(const TIntegrationService&) = delete;

  TTimer& TmrIntegration() { return *FTimer; }
  TDmdIntegrationOrvAdm& Module() { return FModule; }

 private:
  TDmdIntegrationOrvAdm FModule;
  std::unique_ptr<TTimer> FTimer;
};

}  // namespace orv
