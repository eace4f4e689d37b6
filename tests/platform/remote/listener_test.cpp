// The listener's waiting places, driven by a transport of the test's own.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <chrono>
#include <future>
#include <memory>

#include "listener.h"

namespace orv::remote {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// A connection closed to make room for a newer one, whose transport asks to
// wait once more afterwards (its coroutine ran late), takes no place: the
// connection that kept its place is not closed for it.
TEST(ListenerTest, AConnectionClosedToMakeRoomNeverWaitsAgain) {
  std::promise<void> firstEnded;
  std::atomic<int> served = 0;
  Listener listener;
  listener.Start({.name = "TEST", .address = "127.0.0.1", .maxWaiting = 2, .fullReply = {}, .fullError = {}},
                 [&](boost::beast::tcp_stream& stream, Listener::Connection& connection) -> asio::awaitable<void> {
                   const int number = ++served;
                   char byte = 0;
                   for (;;) {
                     auto [error, read] = co_await asio::async_read(stream, asio::buffer(&byte, 1),
                                                                 asio::as_tuple(asio::use_awaitable));
                     (void)read;
                     if (error) {
                       if (number == 1) {
                         connection.Waiting(true);
                         firstEnded.set_value();
                       }
                       co_return;
                     }
                     co_await asio::async_write(stream, asio::buffer(&byte, 1), asio::use_awaitable);
                   }
                 },
                 [](const std::string&) {});
  asio::io_context io;
  const tcp::endpoint at(asio::ip::make_address("127.0.0.1"), listener.Port());
  const auto echo = [](tcp::socket& socket) {
    char byte = 'x';
    asio::write(socket, asio::buffer(&byte, 1));
    boost::system::error_code error;
    asio::read(socket, asio::buffer(&byte, 1), error);
    return !error && byte == 'x';
  };
  tcp::socket first(io), second(io), third(io);
  first.connect(at);
  ASSERT_TRUE(echo(first));  // served, in the first place
  second.connect(at);
  ASSERT_TRUE(echo(second));
  third.connect(at);  // the first one's place
  ASSERT_TRUE(echo(third));
  ASSERT_EQ(firstEnded.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(echo(second));
  EXPECT_TRUE(echo(third));
  listener.Stop();
}

}  // namespace
}  // namespace orv::remote
