#include "io_threads.h"

#include <cstdio>
#include <exception>

namespace orv::remote {

boost::asio::io_context& IoThreads::Make() {
  Clear();
  context_ = std::make_unique<boost::asio::io_context>();
  return *context_;
}

void IoThreads::Run(unsigned threads) {
  for (unsigned i = 0; i < (threads == 0 ? 1 : threads); ++i) {
    threads_.emplace_back([ctx = context_.get()] {
      for (;;) {
        try {
          ctx->run();
          return;
        } catch (const std::exception& e) {
          // Connection code catches its own errors; this is the last guard of the thread.
          std::fprintf(stderr, "remote server thread: %s\n", e.what());
        }
      }
    });
  }
}

void IoThreads::Stop() {
  if (!context_) return;
  context_->stop();
  for (auto& t : threads_) t.join();
  threads_.clear();
}

void IoThreads::Clear() {
  Stop();
  context_.reset();
}

}  // namespace orv::remote
