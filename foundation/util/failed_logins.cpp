#include "failed_logins.h"

#include <algorithm>
#include <new>
#include <thread>

#include <openssl/rand.h>

#include "lib_hash.h"
#include "sql_text.h"
#include "text_utils.h"

namespace orv {
namespace {

static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

constexpr int kMomentBits = 40;
constexpr std::uint64_t kMomentMask = (std::uint64_t{1} << kMomentBits) - 1;

// FNV-1a: the same in every process of the server.
std::uint64_t Hash(std::string_view key) {
  std::uint64_t h = 1469598103934665603ull;
  for (const char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// A proxy on the host itself stands for every caller behind it: its address
// is not slowed as an address.
bool SlowedAddress(std::string_view address) {
  return !address.empty() && !address.starts_with("127.") && address != "::1" && !address.starts_with("::ffff:127.");
}

std::uint64_t TagOf(std::uint64_t hash) { return hash >> kMomentBits; }
std::uint64_t Word(std::uint64_t tag, TFailedLogins::Millis moment) {
  return tag << kMomentBits | (static_cast<std::uint64_t>(moment) & kMomentMask);
}
std::uint64_t WordTag(std::uint64_t word) { return word >> kMomentBits; }
TFailedLogins::Millis WordMoment(std::uint64_t word) { return static_cast<TFailedLogins::Millis>(word & kMomentMask); }

// A device as the record names it: the start of its key's digest.
std::string DevicePlace(const std::string& digest) { return std::string(kDevicePlace) + digest.substr(0, 12); }

// 128 random bits, in hexadecimal.
std::string NewDeviceKey() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (const unsigned char b : bytes) {
    key += kHex[b >> 4];
    key += kHex[b & 15];
  }
  return key;
}

}  // namespace

TFailedLogins::Millis TFailedLogins::Now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::size_t TFailedLogins::SharedSize() { return sizeof(Place) * 2 * kPlaces; }

void TFailedLogins::UseShared(void* memory, bool lay) {
  if (!memory) {
    places_ = local_.data();
    return;
  }
  auto* table = static_cast<Place*>(memory);
  if (lay)
    for (int i = 0; i < 2 * kPlaces; ++i) new (&table[i]) Place(0);
  places_ = table;
}

std::optional<TFailedLogins::Millis> TFailedLogins::Moment(const Place* region, std::string_view key,
                                                           Millis now) const {
  const std::uint64_t hash = Hash(key);
  const std::uint64_t tag = TagOf(hash);
  for (int i = 0; i < kProbe; ++i) {
    const std::uint64_t word = region[(hash + i) % kPlaces].load();
    if (WordTag(word) == tag && WordMoment(word) > now) return WordMoment(word);
  }
  return std::nullopt;
}

bool TFailedLogins::Waiting(std::string_view key, Millis now, Millis allowance) const {
  const auto moment = Moment(Waits(), key, now);
  return moment && *moment > now + allowance;
}

std::optional<TFailedLogins::Millis> TFailedLogins::MarkedUntil(std::string_view key, Millis now) const {
  return Moment(Marks(), key, now);
}

template <class From, class Refuse>
bool TFailedLogins::Move(Place* region, std::string_view key, Millis now, From from, Refuse refuse) {
  const std::uint64_t hash = Hash(key);
  const std::uint64_t tag = TagOf(hash);
  for (;;) {
    // the key's own place, else one free (its wait over), else the one free soonest
    Place* own = nullptr;
    Place* free = nullptr;
    Place* soonest = nullptr;
    for (int i = 0; i < kProbe; ++i) {
      Place& place = region[(hash + i) % kPlaces];
      const std::uint64_t word = place.load();
      if (WordTag(word) == tag && WordMoment(word) > now) {
        own = &place;
        break;
      }
      if (!free && WordMoment(word) <= now) free = &place;
      if (!soonest || WordMoment(word) < WordMoment(soonest->load())) soonest = &place;
    }
    Place* place = own ? own : free ? free : soonest;
    std::uint64_t word = place->load();
    if (place != own && WordTag(word) == tag && WordMoment(word) > now) continue;  // taken meanwhile by the key
    const Millis moment = place == own ? WordMoment(word) : now;
    if (refuse(moment)) return false;
    if (place->compare_exchange_strong(word, Word(tag, from(moment)))) return true;
  }
}

void TFailedLogins::Failed(std::string_view key, Millis now, Millis wait) {
  Move(
      Waits(), key, now, [&](Millis moment) { return std::min(moment + wait, now + kMostWait); },
      [](Millis) { return false; });
}

bool TFailedLogins::Admit(std::string_view key, Millis now, Millis allowance, Millis wait) {
  return Move(
      Waits(), key, now, [&](Millis moment) { return std::min(moment + wait, now + kMostWait); },
      [&](Millis moment) { return moment > now + allowance; });
}

void TFailedLogins::Refund(std::string_view key, Millis now, Millis wait) {
  if (!Waiting(key, now)) return;  // its wait is over: nothing to give back
  Move(
      Waits(), key, now, [&](Millis moment) { return std::max(moment - wait, now); }, [](Millis) { return false; });
}

void TFailedLogins::WaitUntil(std::string_view key, Millis now, Millis until) {
  until = std::min(until, now + kMostWait);
  if (until <= now) return;
  Move(
      Waits(), key, now, [&](Millis moment) { return std::max(moment, until); },
      [&](Millis moment) { return moment >= until; });
}

void TFailedLogins::Mark(std::string_view key, Millis now, Millis keep) {
  Move(
      Marks(), key, now, [&](Millis) { return now + keep; }, [](Millis) { return false; });
}

void TLoginAttempt::Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

TLoginAttempt::TLoginAttempt(TFailedLogins& table, TLoginRecord* record, std::string_view name,
                             std::string_view address, std::string_view device, Millis now,
                             const std::function<void()>& pause)
    : FTable(table), FRecord(record), FAddressText(address), FNow(now) {
  FLogin = AsciiLowerCase(TrimText(name));  // letter case and blanks aside
  FName = "u:" + FLogin;
  FFailures = "f:" + FLogin;
  FShared = "s:" + FLogin;
  FPair = "p:" + FLogin + "@" + FAddressText;
  FKnown = "k:" + FLogin + "@" + FAddressText;
  FAddress = "a:" + FAddressText;
  // one mark for the address whatever key comes with it, so a new key each
  // try is looked up no more often than none
  FUnknown = "n:" + FLogin + "@" + FAddressText;
  FDeviceGiven = !device.empty();
  if (FDeviceGiven) {
    const std::string digest = TOrvLibHash::Sha256Hex(device);
    FDeviceKnown = "k:" + FLogin + "#" + digest;
    FDevicePair = "p:" + FLogin + "#" + digest + "@" + FAddressText;
    FDeviceFailures = "d:" + FLogin + "#" + digest;
  }
  FSlowedAddress = SlowedAddress(address);
  if (FSlowedAddress && table.Waiting(FAddress, now, kAddressAllowance)) return;
  if (FRecord) FRecordNow = FRecord->Now();
  FKnownDevice = FDeviceGiven && table.MarkedUntil(FDeviceKnown, now);
  FKnownAddress = table.MarkedUntil(FKnown, now).has_value();
  // the record, for a place the table does not know, unless it did not know
  // it lately either and the try goes as it would anyway
  if (FRecord && !FKnownDevice && (FDeviceGiven || !FKnownAddress) &&
      !(table.MarkedUntil(FUnknown, now) && (FKnownAddress || NameHeld())))
    Look();
  FDeviceKeyKnown = FKnownDevice;
  // a key failing from many addresses at once is in a stranger's hands too: no key then
  if (FKnownDevice && table.Waiting(FDeviceFailures, now, kDeviceAllowance)) FKnownDevice = false;
  if (table.Waiting(FKnownDevice ? FDevicePair : FPair, now)) return;
  for (int pauses = 0;; ++pauses) {
    if (!FKnownDevice) FKnownAddress = FKnownAddress || table.MarkedUntil(FKnown, now);
    // last, as it takes its share of the name's wait
    FAdmitted = FKnownDevice || FKnownAddress ||
                (!table.Waiting(FShared, now, kNameAllowance) && table.Admit(FName, now, kNameAllowance));
    if (FAdmitted || !pause || pauses == kPauses || table.Waiting(FFailures, now) || table.Waiting(FShared, now))
      return;
    pause();
  }
}

void TLoginAttempt::Look() {
  std::vector<std::string> keys{FKnown, FName};
  if (FDeviceGiven) keys.push_back(FDeviceKnown);
  const auto until = FRecord->Read(keys);
  if (!until || until->size() != keys.size()) return;
  FRecordRead = true;
  const auto known = [&](Millis moment, const std::string& key) {
    if (moment <= FRecordNow) return false;
    FTable.Mark(key, FNow, std::min(moment - FRecordNow, kKnownFor));
    return true;
  };
  FKnownAddress = known((*until)[0], FKnown);
  if (FDeviceGiven) FKnownDevice = known((*until)[2], FDeviceKnown);
  if ((*until)[1] > FRecordNow) FTable.WaitUntil(FShared, FNow, FNow + ((*until)[1] - FRecordNow));
  if (FDeviceGiven ? !FKnownDevice : !FKnownAddress) FTable.Mark(FUnknown, FNow, kUnknownFor);
}

bool TLoginAttempt::NameHeld() const {
  return FTable.Waiting(FShared, FNow, kNameAllowance) || FTable.Waiting(FName, FNow, kNameAllowance);
}

TLoginRecord::TKey TLoginAttempt::RecordKey(const std::string& key, const std::string& place) const {
  return {key, FLogin, place};
}

void TLoginAttempt::KeepKnown(const std::string& key, const std::string& place) {
  const auto until = FTable.MarkedUntil(key, FNow);
  if (until && *until - FNow > kKnownFor - kKnownKept) return;  // written within the day
  FTable.Mark(key, FNow, kKnownFor);
  if (FRecord) FRecord->Hold(RecordKey(key, place), FRecordNow + kKnownFor);
}

TLoginAttempt::~TLoginAttempt() {
  if (FAdmitted && !FTold && !FKnownAddress && !FKnownDevice) FTable.Refund(FName, FNow);
}

std::string TLoginAttempt::Succeeded() {
  if (!FAdmitted || FTold) return {};
  FTold = true;
  if (!FKnownAddress && !FKnownDevice) FTable.Refund(FName, FNow);
  KeepKnown(FKnown, FAddressText);
  if (!FDeviceGiven) return {};
  if (FKnownDevice) {
    KeepKnown(FDeviceKnown, DevicePlace(FDeviceKnown.substr(FDeviceKnown.find('#') + 1)));
    return {};
  }
  if (!FRecord) return {};
  if (!FRecordRead && !FDeviceKeyKnown) {
    // not looked up before (a key lately unknown at this address): once now, as a success is rare
    const auto until = FRecord->Read({FDeviceKnown});
    if (!until || until->size() != 1) return {};
    if ((*until)[0] > FRecordNow) {
      FTable.Mark(FDeviceKnown, FNow, std::min((*until)[0] - FRecordNow, kKnownFor));
      return {};
    }
  }
  // a new key only where the record keeps it
  std::string key = NewDeviceKey();
  if (key.empty()) return {};
  const std::string digest = TOrvLibHash::Sha256Hex(key);
  const std::string known = "k:" + FLogin + "#" + digest;
  if (!FRecord->HoldDevice(RecordKey(known, DevicePlace(digest)), FRecordNow + kKnownFor, kDevicesKept)) return {};
  FTable.Mark(known, FNow, kKnownFor);
  return key;
}

void TLoginAttempt::Failed() {
  if (!FAdmitted || FTold) return;
  FTold = true;
  FTable.Failed(FKnownDevice ? FDevicePair : FPair, FNow);
  if (FDeviceKeyKnown) FTable.Failed(FDeviceFailures, FNow);
  if (!FKnownAddress && !FKnownDevice) {
    FTable.Failed(FFailures, FNow);
    // in the record too, within the writes the table allows all who share it
    if (FRecord && FTable.Admit("w:record", FNow, kRecordWriteAllowance, kRecordWriteWait))
      FRecord->Extend(RecordKey(FName, {}), FRecordNow, kFailedLoginWait.count(), TFailedLogins::kMostWait);
  }
  if (FSlowedAddress) FTable.Failed(FAddress, FNow, kAddressWait);
}

std::string TLoginAttempt::Tell(TLoginOutcome outcome) {
  switch (outcome) {
    case TLoginOutcome::Taken:
      return Succeeded();
    case TLoginOutcome::Refused:
      Failed();
      return {};
    case TLoginOutcome::Unavailable:
      break;  // not judged: what it took is given back as it ends
  }
  return {};
}

}  // namespace orv
