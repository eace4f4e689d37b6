#pragma once
// The login record every road shares (TLoginRecord, failed_logins.h) in the
// service's own table ORV_LOGINS: a row a key (its digest), the login name
// and the place as the operator reads them, and until when it holds (ATE,
// UTC). Rows past their moment are deleted, an hour apart at most, by a task
// of their own that no login waits for. Of a name's devices the newest are
// kept (HoldDevice).
//
// A database without the table, or a user refused a right on it, is told
// once (to `tell`) and the record reads as unavailable, so the roads keep to
// their own tables; the table is looked for again a minute later (a second
// after any other failure, which the login itself meets and tells).
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failed_logins.h"
#include "fb_connection.h"

namespace orv {

inline constexpr std::string_view kLoginRecordTable = "ORV_LOGINS";

class TLoginRecordDb : public TLoginRecord {
 public:
  using Clock = std::function<Millis()>;
  // Hands a task to run apart from the caller; False when it was not taken.
  using Post = std::function<bool(std::function<void()>)>;
  // `clock`: milliseconds since 1970 (UTC); none: the wall clock. `post`:
  // where the purge runs; none: the process's background runner.
  explicit TLoginRecordDb(std::function<void(std::string_view)> tell, Clock clock = {}, Post post = {});

  Millis Now() override;
  std::optional<std::vector<Millis>> Read(const std::vector<std::string>& keys) override;
  bool Hold(const TKey& key, Millis until) override;
  bool HoldDevice(const TKey& key, Millis until, int most) override;
  void Extend(const TKey& key, Millis now, Millis wait, Millis most) override;

  static constexpr Millis kPurgeEvery = Millis{3600} * 1000;
  static constexpr Millis kLookAgainAfter = 60'000;
  // after another failure (the database out of reach)
  static constexpr Millis kRestAfterFailure = 1000;

 private:
  // One write, again after a conflict with another writer of the key;
  // False when it could not be made.
  bool Write(const std::function<void(fb::Transaction&)>& write);
  // False, told once, for a table missing or refused; other failures too.
  bool Failed(const std::exception& e);
  bool Off();
  // Hands the deletion of the rows past their moment to `FPost` once an hour.
  void PurgeWhenDue();

  std::function<void(std::string_view)> FTell;
  Clock FClock;
  Post FPost;
  std::atomic<Millis> FOffUntil{0};
  std::atomic<Millis> FPurgedAt{0};
  std::atomic<bool> FTold{false};
};

}  // namespace orv
