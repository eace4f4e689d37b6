#include "fb_shutdown.h"

#include <ibase.h>

#include <atomic>

namespace orv::fb {
namespace {

std::atomic<BusyCheck> g_busy{nullptr};
std::atomic<bool> g_ownShutdown{false};

// Not zero refuses: the shutdown on a signal always (the owner shuts down
// itself), any other while threads still work.
int ConfirmShutdown(const int reason, const int mask, void*) {
  if (mask != fb_shut_confirmation || g_ownShutdown.load()) return 0;
  if (reason == fb_shutrsn_signal) return 1;
  const BusyCheck busy = g_busy.load();
  return busy && busy() ? 1 : 0;
}

}  // namespace

void HoldClientShutdown(BusyCheck busy) {
  BusyCheck none = nullptr;
  if (!busy || !g_busy.compare_exchange_strong(none, busy)) return;
  ISC_STATUS_ARRAY status{};
  fb_shutdown_callback(status, ConfirmShutdown, fb_shut_confirmation, nullptr);
}

bool ShutdownClient(std::chrono::milliseconds wait) {
  g_ownShutdown.store(true);
  return fb_shutdown(static_cast<unsigned>(wait.count()), fb_shutrsn_app_stopped) == 0;
}

}  // namespace orv::fb
