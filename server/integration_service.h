#pragma once
// The store integration on the service's loop: the integration module and its
// 10-second timer (off until the service start switches it on), with the
// loop's stop request handed to every client, so a pass that waits on a slow
// platform gives way to SIGTERM at once, and the day file in the service's
// folder. The module's settings are read from the INI file in the service's
// folder once, when it is made.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/dmd_integration_orvadm.h"
#include "changed_since.h"

namespace orv {

class EventLoop;
class TTimer;

class TIntegrationService {
 public:
  static constexpr int kMaxLongestTransactionMinutes = kMaxLongestTransaction.count();

  TIntegrationService(EventLoop& loop, const std::string& folder);
  ~TIntegrationService();
  TIntegrationService(const TIntegrationService&) = delete;
  TIntegrationService& operator=(const TIntegrationService&) = delete;

  TTimer& TmrIntegration() { return *FTimer; }
  TDmdIntegrationOrvAdm& Module() { return FModule; }
  // What the service says of the integration when it starts: a setting
  // refused, and a database user that cannot see the other users'
  // transactions (read from the database now; nothing when it cannot be read).
  std::vector<std::string> StartLines() const;

 private:
  std::string FSettingNote;
  std::chrono::minutes FOverlap;
  TDmdIntegrationOrvAdm FModule;
  std::unique_ptr<TTimer> FTimer;
};

}  // namespace orv
