#include "failed_logins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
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

namespace orv {
namespace {

// Another name's logins from many addresses (their marks kept for a month)
// while a stranger guesses at ANA's name from addresses where she never
// logged in: the name's wait holds as it does without them.
TEST(FailedLogins, OtherLoginsDoNotEvictANamesWait) {
  const auto guessesLooked = [](int othersLogins) {
    auto logins = std::make_unique<TFailedLogins>();
    int looked = 0, other = 0;
    for (int guess = 0; guess < 20; ++guess) {
      const TFailedLogins::Millis now = kStart + guess * 100;
      for (int i = 0; i < othersLogins / 20; ++i, ++other) {
        TLoginAttempt bob(*logins, "BOB", "10.9." + std::to_string(other / 250) + "." + std::to_string(other % 250),
                          now);
        if (bob.Admitted()) bob.Succeeded();
      }
      TLoginAttempt stranger(*logins, "ANA", "10.6.0." + std::to_string(guess), now);
      if (!stranger.Admitted()) continue;
      ++looked;
      stranger.Failed();
    }
    return looked;
  };
  const int alone = guessesLooked(0);
  EXPECT_EQ(alone, 1 + TLoginAttempt::kNameAllowance / 1000 + 1);  // a few at once, one a second later
  EXPECT_EQ(guessesLooked(20'000), alone);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// The record every road shares, in memory: its clock the test's, a fixed
// way ahead of the tables' (a wall clock beside a monotonic one).
class MemoryRecord : public TLoginRecord {
 public:
  explicit MemoryRecord(const TFailedLogins::Millis& now) : now_(now) {}
  Millis Now() override { return now_ + kAhead; }
  std::optional<std::vector<Millis>> Read(const std::vector<std::string>& keys) override {
    if (!available) return std::nullopt;
    ++reads;
    std::vector<Millis> out;
    for (const auto& key : keys) out.push_back(until.contains(key) ? until[key] : 0);
    return out;
  }
  bool Hold(const TKey& key, Millis moment) override {
    if (!available) return false;
    ++writes;
    until[key.key] = moment;
    return true;
  }
  bool HoldDevice(const TKey& key, Millis moment, int most) override {
    if (!Hold(key, moment)) return false;
    auto& held = devices[key.name];
    std::erase(held, key.key);
    held.push_back(key.key);  // the newest last
    while (static_cast<int>(held.size()) > most) {
      until.erase(held.front());
      held.erase(held.begin());
    }
    return true;
  }
  void Extend(const TKey& key, Millis now, Millis wait, Millis most) override {
    if (!available) return;
    ++writes;
    auto& moment = until[key.key];
    moment = std::min(std::max(moment, now) + wait, now + most);
  }

  static constexpr Millis kAhead = 1'700'000'000'000;
  bool available = true;
  int reads = 0, writes = 0;
  std::map<std::string, Millis> until;
  std::map<std::string, std::vector<std::string>> devices;  // a name's device keys, the newest last

 private:
  const TFailedLogins::Millis& now_;
};

// The stranger's addresses, 600 taken in turn.
std::string StrangersAddress(int guess) {
  const int n = guess % 600;
  return "10.6." + std::to_string(n / 250) + "." + std::to_string(n % 250);
}

struct Road {
  std::unique_ptr<TFailedLogins> table = std::make_unique<TFailedLogins>();
  TLoginRecord* record;
  const TFailedLogins::Millis& now;

  // Whether a login is looked at; a looked-at one succeeds when `right`
  // (what it hands the device comes back in `key`).
  bool Login(const std::string& name, const std::string& address, bool right, const std::string& device = {},
             std::string* key = nullptr) {
    TLoginAttempt attempt(*table, record, name, address, device, now);
    if (!attempt.Admitted()) return false;
    if (right) {
      const std::string given = attempt.Succeeded();
      if (key) *key = given;
    } else {
      attempt.Failed();
    }
    return true;
  }
  // A stranger's guesses at `name` from 600 addresses, one a try: how many were looked at.
  int Flood(const std::string& name, int guesses, int first = 0) {
    int looked = 0;
    for (int i = first; i < first + guesses; ++i)
      looked += Login(name, StrangersAddress(i), false) ? 1 : 0;
    return looked;
  }
};

std::string Address(int n) { return "10.8." + std::to_string(n / 250) + "." + std::to_string(n % 250); }

// Where ANA logged in (her address, her device's key) is the record's: a
// restart, which loses the table, and another road both find it, so a
// stranger's guesses from elsewhere never hold her there. A place the record
// never held waits with the stranger's; a key it never gave is no device.
TEST(LoginRecord, WhereANameLoggedInOutlivesTheTableAndReachesEveryRoad) {
  TFailedLogins::Millis now = kStart;
  MemoryRecord record(now);
  Road module{.record = &record, .now = now};
  ASSERT_TRUE(module.Login("ANA", "10.0.0.1", true));
  std::string key;
  ASSERT_TRUE(module.Login("ANA", "10.0.0.1", true, "novo", &key));
  EXPECT_EQ(key.size(), 32u);
  std::string again;
  ASSERT_TRUE(module.Login("ANA", "10.0.0.2", true, key, &again));
  EXPECT_EQ(again, "");  // a key it knows is kept

  Road restarted{.record = &record, .now = now}, service{.record = &record, .now = now};
  for (int second = 0; second < 10; ++second, now += 1000) {
    module.table = std::make_unique<TFailedLogins>();  // a restart each second
    EXPECT_EQ(restarted.Flood("ANA", 60, second * 60) + service.Flood("ANA", 60, second * 60 + 30),
              second == 0 ? 1 + TLoginAttempt::kNameAllowance / 1000 : 1);
    EXPECT_TRUE(module.Login("ANA", "10.0.0.1", true));
    EXPECT_TRUE(service.Login("ANA", "10.0.0.1", true));
    EXPECT_TRUE(module.Login("ANA", Address(second), true, key));  // her device, anywhere
    EXPECT_FALSE(module.Login("ANA", Address(100 + second), true));
    EXPECT_FALSE(module.Login("ANA", Address(200 + second), true, "0123456789abcdef0123456789abcdef"));
  }
  // her device's failures are its own: they hold the device where they came from, not her address
  EXPECT_TRUE(module.Login("ANA", Address(300), false, key));
  EXPECT_FALSE(module.Login("ANA", Address(300), true, key));
  EXPECT_TRUE(module.Login("ANA", "10.0.0.1", true));
}

// A stranger who holds her device's key (taken from the phone or the
// network) holds it only at his address: her phone with the key and her
// password gets in from anywhere else. From many addresses at once the key
// is taken for leaked and counts as no key: slowed with the name, her known
// address still open.
TEST(LoginRecord, ALeakedKeysFailuresHoldItOnlyWhereTheyCameFrom) {
  TFailedLogins::Millis now = kStart;
  MemoryRecord record(now);
  Road module{.record = &record, .now = now};
  std::string key;
  ASSERT_TRUE(module.Login("ANA", "10.0.0.1", true, "novo", &key));
  ASSERT_FALSE(key.empty());

  int looked = 0, hers = 0;
  for (int ms = 0; ms < 60'000; ms += 10, now += 10) {
    looked += module.Login("ANA", "10.6.0.1", false, key) ? 1 : 0;
    if (ms % 1000 == 0) hers += module.Login("ANA", Address(ms / 1000), true, key) ? 1 : 0;
  }
  EXPECT_LE(looked, 60 + static_cast<int>(TLoginAttempt::kAddressAllowance / TLoginAttempt::kAddressWait) + 1);
  EXPECT_EQ(hers, 60);

  looked = 0;
  for (int i = 0; i < 6000; ++i, now += 10) looked += module.Login("ANA", StrangersAddress(i), false, key) ? 1 : 0;
  EXPECT_LE(looked, 60 + static_cast<int>((TLoginAttempt::kNameAllowance + TLoginAttempt::kDeviceAllowance) / 1000) + 2);
  EXPECT_TRUE(module.Login("ANA", "10.0.0.1", true));
}

// A new random key each try costs the server what no key costs: the record
// is read no more often, however many keys come; her own key still opens.
TEST(LoginRecord, AnUnknownDeviceKeyCostsNoMoreThanNone) {
  int reads[2] = {0, 0};
  for (const bool keys : {false, true}) {
    SCOPED_TRACE(keys ? "a new key each try" : "no key");
    TFailedLogins::Millis now = kStart;
    MemoryRecord record(now);
    Road module{.record = &record, .now = now};
    std::string key;
    ASSERT_TRUE(module.Login("ANA", "10.0.0.1", true, "novo", &key));
    module.table = std::make_unique<TFailedLogins>();  // her key in the record alone
    record.reads = 0;
    int guesses = 0;
    for (; now < kStart + 10'000; now += 10) {
      for (int i = 0; i < 6; ++i, ++guesses) {
        const std::string random = keys ? "0123456789abcdef" + std::to_string(guesses) : std::string();
        module.Login("ANA", StrangersAddress(guesses % 12), false, random);
      }
    }
    reads[keys] = record.reads;
    EXPECT_TRUE(module.Login("ANA", Address(1), true, key));
  }
  EXPECT_LE(reads[1], reads[0]);
}

// A name keeps its newest devices: a login with a new header each time
// leaves kDevicesKept keys at most, the newest of them still known.
TEST(LoginRecord, ANamesDevicesAreBounded) {
  TFailedLogins::Millis now = kStart;
  MemoryRecord record(now);
  Road module{.record = &record, .now = now};
  std::vector<std::string> keys;
  for (int i = 0; i < 300; ++i, now += 1000) {
    std::string key;
    ASSERT_TRUE(module.Login("ANA", "10.0.0.1", true, "novo" + std::to_string(i), &key));
    keys.push_back(key);
  }
  const auto devices = std::count_if(record.until.begin(), record.until.end(),
                                     [](const auto& row) { return row.first.starts_with("k:ana#"); });
  EXPECT_EQ(devices, TLoginAttempt::kDevicesKept);
  module.table = std::make_unique<TFailedLogins>();
  std::string again;
  EXPECT_TRUE(module.Login("ANA", Address(1), true, keys.back(), &again));
  EXPECT_EQ(again, "");  // known
  EXPECT_TRUE(module.Login("ANA", Address(2), true, keys.front(), &again));
  EXPECT_EQ(again.size(), 32u);  // dropped: a new one is given
}

// Without the record (its table missing, its grant refused) each road keeps
// to its own table, as it did before there was one: nothing outlives it, and
// a device is given no key.
TEST(LoginRecord, WithoutTheRecordEachRoadKeepsItsOwnTable) {
  TFailedLogins::Millis now = kStart;
  MemoryRecord record(now);
  record.available = false;
  Road module{.record = &record, .now = now}, service{.record = &record, .now = now};
  std::string key = "x";
  ASSERT_TRUE(module.Login("ANA", "10.0.0.1", true, "novo", &key));
  EXPECT_EQ(key, "");
  EXPECT_EQ(module.Flood("ANA", 100), 1 + TLoginAttempt::kNameAllowance / 1000);
  EXPECT_TRUE(module.Login("ANA", "10.0.0.1", true));
  EXPECT_EQ(service.Flood("ANA", 100), 1 + TLoginAttempt::kNameAllowance / 1000);
  EXPECT_FALSE(service.Login("ANA", "10.0.0.1", true));
  module.table = std::make_unique<TFailedLogins>();
  module.Flood("ANA", 100);
  EXPECT_FALSE(module.Login("ANA", "10.0.0.1", true));
}

// A flood of guesses at one name, or at a new name each, from 600
// addresses: the record is written a few times a second, and read about
// once for each address a name is tried from.
TEST(LoginRecord, AFloodWritesTheRecordAFewTimesASecond) {
  const struct {
    const char* what;
    bool newNames;
    int mostWrites;  // in ten seconds
  } floods[] = {
      {"one name", false, 10 + TLoginAttempt::kNameAllowance / 1000 + 1},
      {"a new name each", true,
       static_cast<int>((10'000 + TLoginAttempt::kRecordWriteAllowance) / TLoginAttempt::kRecordWriteWait + 1)},
  };
  for (const auto& flood : floods) {
    SCOPED_TRACE(flood.what);
    TFailedLogins::Millis now = kStart;
    MemoryRecord record(now);
    Road road{.record = &record, .now = now};
    int guesses = 0;
    for (; now < kStart + 10'000; now += 10) {
      for (int i = 0; i < 6; ++i, ++guesses) {
        const std::string name = flood.newNames ? "NOME" + std::to_string(guesses) : "ANA";
        road.Login(name, StrangersAddress(guesses), false);
      }
    }
    EXPECT_LE(record.writes, flood.mostWrites);
    if (!flood.newNames) EXPECT_LE(record.reads, 600 * 10'000 / TLoginAttempt::kUnknownFor + 10 + 6);
  }
}

}  // namespace
}  // namespace orv
