#include "loopback_connect.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

namespace orv::test {
namespace {

[[noreturn]] void Fail(int error, const char* what) {
  throw boost::system::system_error(boost::system::error_code(error, boost::system::system_category()), what);
}

}  // namespace

void ConnectLoopback(boost::asio::ip::tcp::socket& socket, std::uint16_t port) {
  if (!socket.is_open()) socket.open(boost::asio::ip::tcp::v4());
  const int fd = socket.native_handle();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return;
  if (errno != EINTR && errno != EINPROGRESS && errno != EALREADY) Fail(errno, "connect");
  // Interrupted: the connection goes on; wait until it is made or refused.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) Fail(ETIMEDOUT, "connect");
    pollfd p{.fd = fd, .events = POLLOUT, .revents = 0};
    const int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(errno, "connect");
    if (n > 0) break;
  }
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) Fail(errno, "connect");
  if (error != 0) Fail(error, "connect");
}

}  // namespace orv::test
