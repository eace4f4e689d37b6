#pragma once
// An I/O context served by a fixed number of threads, made fresh for every
// start so that a stopped transport can start again.
// Used by the transports only.
#include <boost/asio/io_context.hpp>

#include <memory>
#include <thread>
#include <vector>

namespace orv::remote {

class IoThreads {
 public:
  IoThreads() = default;
  ~IoThreads() { Clear(); }
  IoThreads(const IoThreads&) = delete;
  IoThreads& operator=(const IoThreads&) = delete;

  // A new context; work may be queued on it before Run.
  boost::asio::io_context& Make();
  // Runs the context on `threads` threads.
  void Run(unsigned threads);
  // Stops the context and waits for its threads (a handler that runs ends first).
  void Stop();
  // Stops and frees the context with whatever was still queued. Objects made
  // on the context (an acceptor) must be gone by then.
  void Clear();

 private:
  std::unique_ptr<boost::asio::io_context> context_;
  std::vector<std::thread> threads_;
};

}  // namespace orv::remote
