#pragma once
// The I/O threads of a transport: contexts ("lanes") with a thread of their
// own, half the threads, so that a connection's requests are served by the
// thread that read them (a request handed between threads runs slower on a
// cold one); and a watch that lends the other threads to a lane whose threads
// are all held by long calls, so that no connection waits behind another's
// call for long and as many calls as threads can run at once (the transports
// mark their calls with CallScope). A lane's thread polls a little while
// before it sleeps (kPoll). Made fresh for every start so that a stopped
// transport can start again.
// Used by the transports only.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orv::remote {

class IoThreads {
  struct Lane;

 public:
  IoThreads() = default;
  ~IoThreads() { Clear(); }
  IoThreads(const IoThreads&) = delete;
  IoThreads& operator=(const IoThreads&) = delete;

  // A new first context (the acceptor's); work may be queued on it before Run.
  boost::asio::io_context& Make();
  // Runs the lanes (the first context included) and the watch; `threads` in all.
  void Run(unsigned threads);
  // The context for the next connection, in turn.
  boost::asio::io_context& Next();
  // Stops the contexts and waits for their threads (a handler that runs ends first).
  void Stop();
  // Stops and frees the contexts with whatever was still queued. Objects made
  // on them (an acceptor, sockets) must be gone by then.
  void Clear();

  // How often the watch looks; a context whose last look has not been answered
  // by then gets a helper thread, which leaves after this long without work.
  static constexpr std::chrono::milliseconds kWatchPeriod{10};
  static constexpr std::chrono::milliseconds kHelperIdle{50};
  // How long a lane's own thread polls after its last handler before it sleeps.
  static constexpr std::chrono::microseconds kPoll{200};

  // Marks a call (work that may take long) on a lane's thread for as long as
  // it lives: the watch looks only at lanes with calls running, and sleeps
  // while there are none. Does nothing on other threads.
  class CallScope {
   public:
    CallScope();
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

   private:
    Lane* lane_;
  };

 private:
  struct Helper {
    std::thread thread;
    std::atomic<bool> done{false};
  };
  void RunLane(Lane& lane);
  void Watch();
  void Lend(Lane& lane);  // with mutex_ held

  std::vector<std::unique_ptr<Lane>> lanes_;
  std::vector<std::thread> threads_;
  std::thread watch_;
  std::list<Helper> helpers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  unsigned maxHelpers_ = 0;
  std::atomic<unsigned> next_{0};
  std::atomic<unsigned> calls_{0};  // calls running on all lanes
  bool watchAsleep_ = false;        // with mutex_ held
  static thread_local Lane* current_;  // the lane whose thread this is
};

struct IoThreads::Lane {
  explicit Lane(IoThreads& owner);
  IoThreads& owner;
  std::unique_ptr<boost::asio::io_context> context;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work;
  std::atomic<bool> looked{false};   // a look is queued and not yet run
  std::atomic<unsigned> calls{0};    // calls running on the lane's threads
};

}  // namespace orv::remote
