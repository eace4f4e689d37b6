#pragma once
// Attachments kept for reuse. Attaching costs many times what a query does,
// so a connection that lets go of its attachment hands it here instead of
// detaching, and the next connection with the same parameters takes it back.
//
// - Keyed by the full parameter set: a connection only ever gets an
//   attachment made with exactly its parameters, so an edited parameter file
//   takes effect at the next connection.
// - Bounded: at most `poolMaxIdle` idle attachments per parameter set; one
//   more closes the oldest.
// - Never a broken one: the connection hands back only attachments whose calls
//   did not fail for the connection, and one that waited a second or more
//   must still answer a ping before it is lent again. (A ping costs about what
//   a small query does; an attachment let go within the last second is lent as
//   it was left, and should it have broken meanwhile, its first call fails and
//   it is closed.)
// - Idle ones are closed once they waited `poolIdleTimeout`; a time-out of
//   zero turns reuse off for that parameter set.
// What was still open on an attachment is rolled back by its connection
// before the attachment comes here (see Connection::close).
//
// Time comes from an injectable clock. The process's pool also closes expired
// attachments from a thread of its own; a pool made with another clock closes
// them when closeExpired() is called or when it is used.
//
// Thread-safe: one mutex guards the lists; attaching, pinging and detaching
// run outside it.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "fb_handle.h"
#include "fb_params.h"

namespace orv::fb {

class AttachmentPool {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Clock = std::function<TimePoint()>;

  explicit AttachmentPool(Clock clock);
  // Closes every idle attachment.
  ~AttachmentPool();
  AttachmentPool(const AttachmentPool&) = delete;
  AttachmentPool& operator=(const AttachmentPool&) = delete;

  // The pool behind ConnectionFactory: steady clock, expired attachments
  // closed in the background.
  static const std::shared_ptr<AttachmentPool>& process();

  // An idle attachment made with exactly these parameters (one that waited a
  // second or more only when it still answers a ping), or none.
  client::Handle<Firebird::IAttachment> take(const ConnectionParams& params);
  // Keeps a healthy attachment with nothing open on it for reuse (or closes
  // it, when reuse is off for its parameters).
  void give(const ConnectionParams& params, client::Handle<Firebird::IAttachment> attachment);

  // Closes the idle attachments that waited their time-out.
  void closeExpired();
  // Closes every idle attachment to a database (before it is dropped).
  void closeIdle(std::string_view database);
  void closeAll();

  std::size_t idleCount() const;
  std::size_t idleCount(const ConnectionParams& params) const;

 private:
  struct Idle {
    client::Handle<Firebird::IAttachment> attachment;
    TimePoint since;
  };
  struct Entry {
    ConnectionParams params;
    std::deque<Idle> idle;  // oldest first
  };
  using Closing = std::vector<client::Handle<Firebird::IAttachment>>;
  // How long an idle attachment is lent without a ping.
  static constexpr std::chrono::seconds kLentUnchecked{1};

  // Moves what has expired into `out`; drops entries left empty. Under the lock.
  void collectExpired(TimePoint now, Closing& out);
  void startCloser();
  void runCloser();

  Clock clock_;
  mutable std::mutex mutex_;
  std::list<Entry> entries_;
  // the background closer of the process's pool
  std::condition_variable wake_;
  std::thread closer_;
  TimePoint closerUntil_ = TimePoint::max();  // when the sleeping closer wakes
  bool closing_ = false;
  bool stop_ = false;
};

}  // namespace orv::fb
