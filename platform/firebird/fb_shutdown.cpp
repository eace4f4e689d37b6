#include "fb_shutdown.h"

#include <ibase.h>

#include <atomic>

#include "fb_client.h"

namespace orv::fb {
namespace {

std::atomic<BusyCheck> g_busy{nullptr};
std::atomic<bool> g_ownShutdown{false};
std::atomic<bool> g_leaving{false};

// Not zero refuses: the shutdown on a signal always (the owner shuts down
// itself), the one at exit() once the process has left the client, any
// other while threads still work.
int ConfirmShutdown(const int reason, const int mask, void*) {
  if (mask != fb_shut_confirmation || g_ownShutdown.load()) return 0;
  if (reason == fb_shutrsn_signal) return 1;
  if (reason == fb_shutrsn_exit_called && g_leaving.load() && OpenAttachments() == 0) return 1;
  const BusyCheck busy = g_busy.load();
  return busy && busy() ? 1 : 0;
}

void askBeforeShutdown() {
  static std::atomic<bool> asked{false};
  if (asked.exchange(true)) return;
  ISC_STATUS_ARRAY status{};
  fb_shutdown_callback(status, ConfirmShutdown, fb_shut_confirmation, nullptr);
}

}  // namespace

void HoldClientShutdown(BusyCheck busy) {
  BusyCheck none = nullptr;
  if (!busy || !g_busy.compare_exchange_strong(none, busy)) return;
  askBeforeShutdown();
}

bool ShutdownClient(std::chrono::milliseconds wait) {
  g_ownShutdown.store(true);
  return fb_shutdown(static_cast<unsigned>(wait.count()), fb_shutrsn_app_stopped) == 0;
}

int OpenAttachments() { return client::openAttachments(); }

bool LeaveClient() {
  if (OpenAttachments() != 0) return false;
  g_leaving.store(true);
  askBeforeShutdown();
  return true;
}

}  // namespace orv::fb
