#pragma once
// A row another transaction keeps, as an ERP screen left open on it does: the
// row is updated (or written) and not committed until the object goes
// (rolled back then) or Commit.
// The tests of such a row give their connections a short lock time-out, so
// the attempts a writer makes end in seconds, and time the refusal.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "fb_connection.h"
#include "test_database.h"

namespace orv::test {

// The lock time-out (seconds) of the connections of a held-row test. The
// database counts it in whole seconds and may end a wait up to one early, so
// it is two, which a wait always shows as a held row.
inline constexpr int kShortLockWait = 2;

inline fb::ConnectionParams WithShortLockWait(fb::ConnectionParams params) {
  params.lockTimeoutSeconds = kShortLockWait;
  return params;
}

// Of two calls sent at once while a row is held, the answer of the one
// answered first (refused at once) and the other, still waiting. No bound on
// how long the first takes: the one that waits ends by itself after its lock
// waits, and a test then finds it answered too.
inline std::pair<std::string, std::future<std::string>> FirstAnswered(std::future<std::string>& a,
                                                                     std::future<std::string>& b) {
  using namespace std::chrono;
  const auto ready = [](std::future<std::string>& f, milliseconds wait) {
    return f.wait_for(wait) == std::future_status::ready;
  };
  while (!ready(a, milliseconds(10)) && !ready(b, milliseconds(10))) {
  }
  if (ready(a, milliseconds(0))) return std::make_pair(a.get(), std::move(b));
  return std::make_pair(b.get(), std::move(a));
}

// The statement for HeldRow that keeps a write key (write_keys.h) as
// another writer of it does while its transaction lasts: a maker of the same
// new customer, or a send of the same app order, in another process.
inline std::string HoldingWriteKey(std::string_view key) {
  return "insert into ORV_GRAVACOES_EM_CURSO (CHAVE) values ('" + std::string(key) + "')";
}

class HeldRow {
 public:
  // `update` must change exactly one row.
  HeldRow(const TestDatabase& db, std::string_view update) : conn_(db.connect()), tx_(conn_->begin()) {
    if (tx_->execute(update) != 1) throw std::logic_error("no row to hold: " + std::string(update));
  }

  // Ends the hold as a writer that got through does: the update committed.
  void Commit() { tx_->commit(); }

 private:
  std::unique_ptr<fb::Connection> conn_;
  std::unique_ptr<fb::Transaction> tx_;
};

// Runs `call` and checks that it ended after the three waits of the short
// lock time-out, within twice their time and a little more (a loaded machine
// stretches what each attempt does; attempts past the one deadline would go
// on for a minute); prints how long it took.
template <class Call>
auto ExpectRefusedAfterThreeWaits(std::string_view road, Call&& call) -> decltype(call()) {
  const auto start = std::chrono::steady_clock::now();
  auto result = call();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::cout << "[ held row ] " << road << ": refused after " << took.count() << " s\n";
  EXPECT_GE(took.count(), 3 * kShortLockWait * 0.5) << road;  // a wait may end a little early
  EXPECT_LT(took.count(), 2 * 3 * kShortLockWait + 4.0) << road;
  return result;
}

}  // namespace orv::test
