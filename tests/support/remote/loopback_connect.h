#pragma once
// Connecting a test's socket to a server on loopback. A blocking connect gives
// up when a signal interrupts it (EINTR) although the connection goes on in the
// kernel; this one waits for the connection's outcome instead, so a signal the
// test program takes (a fuzzer's timer) cannot fail a connection by chance.
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>

namespace orv::test {

// Opens `socket` when closed and connects it to 127.0.0.1:`port`, ten seconds
// at most; throws boost::system::system_error when the connection fails.
void ConnectLoopback(boost::asio::ip::tcp::socket& socket, std::uint16_t port);

}  // namespace orv::test
