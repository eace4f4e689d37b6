#include "held_row_share.h"

#include <algorithm>
#include <atomic>
#include <random>

#include "date_time.h"
#include "warning_log.h"

namespace orv {
namespace {

std::atomic<THeldRowShare*> g_processShare{nullptr};
thread_local THeldRowShare* t_share = nullptr;
thread_local bool t_scoped = false;
thread_local THeldRowWaits* t_waits = nullptr;  // the innermost
thread_local int t_placesHeld = 0;

THeldRowShare* CurrentShare() { return t_scoped ? t_share : g_processShare.load(); }

}  // namespace

THeldRowShare::THeldRowShare(int slots, std::string callers)
    : FBound(std::max(1, slots * kHeldRowSharePercent / 100)), FCallers(std::move(callers)) {}

THeldRowShareScope::THeldRowShareScope(THeldRowShare* share) : FPrevious(t_share), FPreviousScoped(t_scoped) {
  t_share = share;
  t_scoped = true;
}

THeldRowShareScope::~THeldRowShareScope() {
  t_share = FPrevious;
  t_scoped = FPreviousScoped;
}

void SetProcessHeldRowShare(THeldRowShare* share) { g_processShare = share; }

THeldRowWaits::THeldRowWaits() : FOuter(t_waits) {
  t_waits = this;
  // a call that holds a place already waits with it
  if (t_placesHeld > 0) return;
  FShare = CurrentShare();
  if (FShare) FWaitScope.emplace(false);
}

THeldRowWaits::~THeldRowWaits() {
  t_waits = FOuter;
  if (!FPlace) return;
  TCallBoard::Give(FPlace);
  --t_placesHeld;
}

THeldRowWaits::Outcome THeldRowWaits::Met() {
  THeldRowWaits* waits = t_waits;
  if (!waits || !waits->FShare || waits->FPlace || waits->FRefused) return Outcome::Waiting;
  const auto now = SystemClock().now();
  if (!waits->FFirstMet) waits->FFirstMet = now;
  // A row kept for a moment (another writer of it about to commit) is met
  // again shortly, share taken or not: only a row still held is refused.
  const bool shareTaken = waits->FShare->Board().InFlight() >= waits->FShare->Bound();
  if (now - *waits->FFirstMet < (shareTaken ? THeldRowWaits::kHeldAfterShareTaken : THeldRowWaits::kHeldAfter)) {
    thread_local std::minstd_rand random(std::random_device{}());
    SystemClock().sleepFor(std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 25)(random)));
    return Outcome::Again;
  }
  waits->FWaitScope.reset();
  int busy = 0;
  waits->FPlace = waits->FShare->Board().Take(waits->FShare->Bound(), 0, busy);
  if (!waits->FPlace) {
    waits->FRefused = true;
    LogWarning("Registro em uso por outra transação: chamada recusada sem esperar; " + std::to_string(busy) +
               " chamadas (" + waits->FShare->Callers() + ") já esperam por registros em uso, o limite de " +
               std::to_string(waits->FShare->Bound()));
    return Outcome::Refused;
  }
  ++t_placesHeld;
  waits->FWaitScope.emplace(true);
  return Outcome::MayWait;
}

}  // namespace orv
