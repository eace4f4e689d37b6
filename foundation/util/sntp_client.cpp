#include "sntp_client.h"

#include <algorithm>
#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <functional>
#include <optional>

namespace orv {
namespace {

using Packet = std::array<unsigned char, 48>;

constexpr std::int64_t kNtpToUnixSeconds = 2208988800;  // 1900-01-01 to 1970-01-01
constexpr std::size_t kOriginate = 24, kReceive = 32, kTransmit = 40;

std::int64_t nowUnixMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SystemClock().now().time_since_epoch()).count();
}

void writeTimestamp(Packet& p, std::size_t at, std::int64_t unixMillis) {
  const auto seconds = static_cast<std::uint32_t>(unixMillis / 1000 + kNtpToUnixSeconds);
  const auto fraction = static_cast<std::uint32_t>((static_cast<std::uint64_t>(unixMillis % 1000) << 32) / 1000);
  for (int i = 0; i < 4; ++i) {
    p[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(seconds >> (24 - 8 * i));
    p[at + 4 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(fraction >> (24 - 8 * i));
  }
}

std::uint32_t word(const Packet& p, std::size_t at) {
  return static_cast<std::uint32_t>(p[at]) << 24 | static_cast<std::uint32_t>(p[at + 1]) << 16 |
         static_cast<std::uint32_t>(p[at + 2]) << 8 | p[at + 3];
}

std::int64_t readTimestamp(const Packet& p, std::size_t at) {
  std::int64_t seconds = word(p, at);
  // with the top bit clear the stamp lies in 2036-2104 (RFC 4330, section 3)
  if (!(seconds & 0x80000000)) seconds += std::int64_t{1} << 32;
  const std::int64_t millis = static_cast<std::int64_t>((static_cast<std::uint64_t>(word(p, at + 4)) * 1000) >> 32);
  return (seconds - kNtpToUnixSeconds) * 1000 + millis;
}

bool sameStamp(const Packet& a, std::size_t atA, const Packet& b, std::size_t atB) {
  return std::equal(a.begin() + static_cast<long>(atA), a.begin() + static_cast<long>(atA + 8),
                    b.begin() + static_cast<long>(atB));
}

}  // namespace

TDateTime SntpQueryUtc(const SntpServer& server) {
  namespace net = boost::asio;
  using udp = net::ip::udp;

  net::io_context io;
  udp::resolver resolver(io);
  udp::socket socket(io);
  Packet request{}, reply{};
  request[0] = 0x23;  // no leap warning, version 4, client
  const std::int64_t sent = nowUnixMillis();
  writeTimestamp(request, kTransmit, sent);

  std::optional<std::int64_t> result;
  std::string failure = "sem resposta de " + server.host;
  std::function<void()> receive = [&] {
    socket.async_receive(net::buffer(reply), [&](const boost::system::error_code& ec, std::size_t n) {
      if (ec) {
        failure = ec.message();
        return;
      }
      // a late or foreign answer does not echo our stamp: wait for ours
      if (n < reply.size() || (reply[0] & 7) != 4 || !sameStamp(reply, kOriginate, request, kTransmit)) {
        receive();
        return;
      }
      if ((reply[0] >> 6) == 3 || reply[1] == 0 || word(reply, kTransmit) == 0) {
        failure = "servidor de hora recusou a consulta";
        return;
      }
      const std::int64_t arrived = nowUnixMillis();
      const std::int64_t offset =
          ((readTimestamp(reply, kReceive) - sent) + (readTimestamp(reply, kTransmit) - arrived)) / 2;
      result = arrived + offset;
    });
  };
  resolver.async_resolve(udp::v4(), server.host, std::to_string(server.port),
                         [&](const boost::system::error_code& ec, const udp::resolver::results_type& endpoints) {
                           if (ec) {
                             failure = ec.message();
                             return;
                           }
                           boost::system::error_code connectError;
                           net::connect(socket, endpoints, connectError);
                           if (connectError) {
                             failure = connectError.message();
                             return;
                           }
                           socket.async_send(net::buffer(request),
                                             [&](const boost::system::error_code& sendError, std::size_t) {
                                               if (sendError)
                                                 failure = sendError.message();
                                               else
                                                 receive();
                                             });
                         });
  io.run_for(server.timeout);
  if (!result) throw SntpError(failure);
  return FromUnixMillis(*result);
}

}  // namespace orv
