// The tests' loopback connection survives a signal taken while it waits.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <csignal>
#include <exception>
#include <thread>

#include "loopback_connect.h"

namespace orv::test {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

int StateOf(tcp::socket& socket) {
  tcp_info info{};
  socklen_t size = sizeof info;
  ::getsockopt(socket.native_handle(), IPPROTO_TCP, TCP_INFO, &info, &size);
  return info.tcpi_state;
}

TEST(ConnectLoopback, ASignalWhileTheConnectionWaitsDoesNotFailIt) {
  asio::io_context io;
  // A listener whose queue is full: the kernel drops the next connection's
  // first packet, so that connection waits for its retry.
  tcp::acceptor acceptor(io);
  acceptor.open(tcp::v4());
  acceptor.bind({asio::ip::address_v4::loopback(), 0});
  acceptor.listen(0);
  const auto port = acceptor.local_endpoint().port();
  tcp::socket filler(io);
  ConnectLoopback(filler, port);

  // A handler without SA_RESTART, as a fuzzer's timer has.
  struct sigaction interrupt {}, previous{};
  interrupt.sa_handler = [](int) {};
  sigemptyset(&interrupt.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &interrupt, &previous), 0);

  tcp::socket socket(io);
  socket.open(tcp::v4());
  std::atomic<bool> done{false};
  std::exception_ptr failure;
  std::thread connector([&] {
    try {
      ConnectLoopback(socket, port);
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
  });
  while (!done && StateOf(socket) != TCP_SYN_SENT) std::this_thread::yield();
  for (int i = 0; i < 100 && !done; ++i) {
    ::pthread_kill(connector.native_handle(), SIGUSR1);
    std::this_thread::yield();
  }
  tcp::socket first = acceptor.accept();  // room for the retry
  while (!done) {
    ::pthread_kill(connector.native_handle(), SIGUSR1);
    std::this_thread::yield();
  }
  connector.join();
  ::sigaction(SIGUSR1, &previous, nullptr);
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      FAIL() << e.what();
    }
  }
  EXPECT_EQ(StateOf(socket), TCP_ESTABLISHED);
}

}  // namespace
}  // namespace orv::test
