#include "failed_logins.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orv {
namespace {

constexpr TFailedLogins::Millis kStart = 5'000'000;

// Attempts of `key` at `now`: those not waiting are checked, and fail.
int CheckedOf(TFailedLogins& logins, const std::string& key, TFailedLogins::Millis now, int attempts) {
  int checked = 0;
  for (int i = 0; i < attempts; ++i) {
    if (logins.Waiting(key, now)) continue;
    ++checked;
    logins.Failed(key, now);
  }
  return checked;
}

TEST(FailedLogins, FailedLoginsAreSlowed) {
  auto logins = std::make_unique<TFailedLogins>();
  // ten seconds of a hundred wrong tries a second: one is checked a second
  int checked = 0;
  for (int ms = 0; ms < 10'000; ms += 10) checked += CheckedOf(*logins, "u:ana", kStart + ms, 1);
  EXPECT_EQ(checked, 10);
  // another name and another address never waited
  EXPECT_FALSE(logins->Waiting("u:bia", kStart + 9'999));
  EXPECT_FALSE(logins->Waiting("a:10.0.0.2", kStart + 9'999));
  // the right password is taken once the wait is over, not before
  EXPECT_TRUE(logins->Waiting("u:ana", kStart + 9'999));
  EXPECT_FALSE(logins->Waiting("u:ana", kStart + 10'000));
}

TEST(FailedLogins, FailuresAtOnceAddUpToABoundedWait) {
  auto logins = std::make_unique<TFailedLogins>();
  // five tries that passed at the same moment wait five seconds together
  for (int i = 0; i < 5; ++i) logins->Failed("u:ana", kStart);
  EXPECT_TRUE(logins->Waiting("u:ana", kStart + 4'999));
  EXPECT_FALSE(logins->Waiting("u:ana", kStart + 5'000));
  // a hundred: never more than the longest wait
  for (int i = 0; i < 100; ++i) logins->Failed("u:bia", kStart);
  EXPECT_TRUE(logins->Waiting("u:bia", kStart + TFailedLogins::kMostWait - 1));
  EXPECT_FALSE(logins->Waiting("u:bia", kStart + TFailedLogins::kMostWait));
}

TEST(FailedLogins, AnAllowanceLetsAFewFailuresPassAtOnce) {
  auto logins = std::make_unique<TFailedLogins>();
  // a quarter of a second each, two seconds allowed ahead: eight pass at once, then four a second
  int passed = 0;
  for (int i = 0; i < 20; ++i) {
    if (logins->Waiting("a:10.0.0.1", kStart, 2'000)) continue;
    ++passed;
    logins->Failed("a:10.0.0.1", kStart, 250);
  }
  EXPECT_EQ(passed, 9);
  EXPECT_TRUE(logins->Waiting("a:10.0.0.1", kStart + 249, 2'000));
  EXPECT_FALSE(logins->Waiting("a:10.0.0.1", kStart + 250, 2'000));
}

// Tries counted as they are let through: however many come at the same
// moment (in parallel), the allowance's worth pass; those that did not fail
// give their share back.
TEST(FailedLogins, TriesLetThroughAreCountedBeforeTheyFail) {
  auto logins = std::make_unique<TFailedLogins>();
  int admitted = 0;
  for (int i = 0; i < 200; ++i) admitted += logins->Admit("u:ana", kStart, 2'000) ? 1 : 0;
  EXPECT_EQ(admitted, 3);
  EXPECT_FALSE(logins->Admit("u:ana", kStart + 999, 2'000));
  EXPECT_TRUE(logins->Admit("u:ana", kStart + 1'000, 2'000));
  // a try that succeeds gives its second back: the next passes at once
  logins->Refund("u:ana", kStart + 1'000);
  EXPECT_TRUE(logins->Admit("u:ana", kStart + 1'000, 2'000));
  // a key at rest takes nothing back
  logins->Refund("u:bia", kStart);
  EXPECT_FALSE(logins->Waiting("u:bia", kStart));
}

// The rule of a login: a stranger's failures hold the name back from
// addresses where it never logged in, never from one where it did.
TEST(FailedLogins, ANamesWaitHoldsOnlyWhereItNeverLoggedIn) {
  auto logins = std::make_unique<TFailedLogins>();
  const auto attempt = [&](const char* address, TFailedLogins::Millis now, bool right) {
    TLoginAttempt a(*logins, " Ana ", address, now);
    if (!a.Admitted()) return false;
    if (right) a.Succeeded();
    else a.Failed();
    return right;
  };
  ASSERT_TRUE(attempt("10.0.0.1", kStart, true));
  for (int i = 0; i < 50; ++i) attempt(("10.6.0." + std::to_string(i)).c_str(), kStart, false);
  EXPECT_TRUE(attempt("10.0.0.1", kStart, true));    // her address
  EXPECT_FALSE(attempt("10.0.0.2", kStart, true));   // a new one waits with the stranger's
  EXPECT_TRUE(attempt("10.0.0.2", kStart + 1'000, true));
  EXPECT_TRUE(attempt("10.0.0.2", kStart + 1'000, true));  // known from then on
  // the address that failed waits there, the name elsewhere goes on
  EXPECT_FALSE(attempt("10.0.0.2", kStart + 1'000, false));
  EXPECT_FALSE(TLoginAttempt(*logins, "ANA", "10.0.0.2", kStart + 1'999).Admitted());
  EXPECT_TRUE(TLoginAttempt(*logins, "ANA", "10.0.0.1", kStart + 1'999).Admitted());
}

// An app's first calls from a new address, in flight together before any
// has been answered, all pass: those past the share of the name wait for the
// first to succeed, which makes the address known. Tries held back while
// the name has failed lately do not wait.
TEST(FailedLogins, AnAppsFirstCallsFromANewAddressPassTogether) {
  auto logins = std::make_unique<TFailedLogins>();
  std::vector<std::unique_ptr<TLoginAttempt>> calls;
  int pauses = 0;
  const auto firstAnswered = [&] {
    ++pauses;
    calls.front()->Succeeded();
  };
  for (int i = 0; i < 20; ++i)
    calls.push_back(std::make_unique<TLoginAttempt>(*logins, "ANA", "10.0.0.7", kStart, firstAnswered));
  EXPECT_EQ(pauses, 1);
  for (auto& call : calls) {
    EXPECT_TRUE(call->Admitted());
    call->Succeeded();
  }
  EXPECT_TRUE(TLoginAttempt(*logins, "ANA", "10.0.0.8", kStart).Admitted());

  // a stranger's guesses at once: a share looked at, the others refused at once
  std::vector<std::unique_ptr<TLoginAttempt>> guesses;
  pauses = 0;
  const auto counted = [&] { ++pauses; };
  for (int i = 0; i <= TLoginAttempt::kNameAllowance / 1000; ++i)
    guesses.push_back(std::make_unique<TLoginAttempt>(*logins, "BIA", "10.6.0." + std::to_string(i), kStart));
  guesses.front()->Failed();
  EXPECT_FALSE(TLoginAttempt(*logins, "BIA", "10.6.1.1", kStart, counted).Admitted());
  EXPECT_EQ(pauses, 0);
}

TEST(FailedLogins, ManyKeysAtOnceKeepTheNewest) {
  auto logins = std::make_unique<TFailedLogins>();
  // far more keys than places: each still waits right after its failure
  for (int i = 0; i < 20'000; ++i) {
    const std::string key = "a:10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
    logins->Failed(key, kStart + i);
    ASSERT_TRUE(logins->Waiting(key, kStart + i)) << key;
  }
}

TEST(FailedLogins, ATableInSharedMemoryIsOneForEveryUser) {
  std::vector<std::uint64_t> memory(TFailedLogins::SharedSize() / sizeof(std::uint64_t) + 1, 0xffu);
  auto parent = std::make_unique<TFailedLogins>();
  auto child = std::make_unique<TFailedLogins>();
  parent->UseShared(memory.data(), true);
  child->UseShared(memory.data(), false);
  parent->Failed("u:ana", kStart);
  EXPECT_TRUE(child->Waiting("u:ana", kStart + 1));
  EXPECT_FALSE(child->Waiting("u:bia", kStart + 1));
  child->UseShared(nullptr, false);  // its own table again
  EXPECT_FALSE(child->Waiting("u:ana", kStart + 1));
}

}  // namespace
}  // namespace orv
