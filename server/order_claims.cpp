#include "order_claims.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>

namespace orv {
namespace {

// One lock over the held keys; a release wakes every waiter, each checks its own key.
struct Claims {
  std::mutex mutex;
  std::condition_variable released;
  std::set<std::string> held;
  std::size_t waiting = 0;
};

Claims& TheClaims() {
  static Claims claims;
  return claims;
}

}  // namespace

TOrderClaim::TOrderClaim(std::string key, std::chrono::milliseconds limit) {
  if (key.empty()) return;
  Claims& c = TheClaims();
  std::unique_lock lock(c.mutex);
  ++c.waiting;
  const bool free = c.released.wait_for(lock, limit, [&] { return !c.held.contains(key); });
  --c.waiting;
  if (!free) throw std::runtime_error("Pedido em importação por outra sessão: tente novamente");
  c.held.insert(key);
  FKey = std::move(key);
}

TOrderClaim::~TOrderClaim() {
  if (FKey.empty()) return;
  Claims& c = TheClaims();
  {
    const std::lock_guard lock(c.mutex);
    c.held.erase(FKey);
  }
  c.released.notify_all();
}

std::size_t TOrderClaim::Waiting() {
  Claims& c = TheClaims();
  const std::lock_guard lock(c.mutex);
  return c.waiting;
}

}  // namespace orv
