// The memory of large TCP frames (run by hand): `connections` logged-in
// connections each announce a frame of 16 MiB and send 15 MiB of it, never
// the rest, to a TCP transport with the service's limits (16 MiB a frame, 256
// MiB for all frames being read, 8 threads). Prints the process's resident
// memory at the start, its peak while the frames are held, how many frames
// were held and refused, and the resident memory once every connection has
// closed and the transport has let go of the frames.
//
//   frame_memory_bench [connections, default 40]
#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "loopback_connect.h"
#include "remote_server.h"
#include "tcp_transport.h"

namespace {

namespace asio = boost::asio;
using namespace orv::remote;

// A line of /proc/self/status in MiB ("VmRSS", "VmHWM").
double StatusMiB(const std::string& name) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(name + ":", 0) == 0) return std::strtod(line.c_str() + name.size() + 1, nullptr) / 1024.0;
  }
  return 0;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

class TNada {
 public:
  std::int32_t Um() { return 1; }
};

}  // namespace

int main(int argc, char** argv) {
  const int connections = argc > 1 ? std::atoi(argv[1]) : 40;
  constexpr std::size_t kAnnounced = 16u << 20;
  constexpr std::size_t kSent = 15u << 20;

  RemoteServer server;
  server.Bind(ClassInfo::Of<TNada>("TNada", {Method("Um", &TNada::Um)}), LifeCycle::Session);
  TcpSettings tcp;
  tcp.address = "127.0.0.1";
  auto transport = std::make_unique<TcpTransport>(server, tcp);
  auto* t = transport.get();
  server.AddTransport(std::move(transport));
  server.Start();

  const std::string login = boost::json::serialize(boost::json::object{{"user", "u"}, {"password", "p"}});
  const std::string payload = EncodeFrameHeader(kAnnounced) + std::string(kSent, ' ');
  // Warm up: one ordinary call, so the start counts the threads and the first allocations.
  {
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    orv::test::ConnectLoopback(s, t->Port());
    asio::write(s, asio::buffer(EncodeFrameHeader(login.size()) + login));
    char header[kFrameHeaderBytes];
    asio::read(s, asio::buffer(header));
    std::string answer(DecodeFrameHeader(reinterpret_cast<unsigned char*>(header)), '\0');
    asio::read(s, asio::buffer(answer));
  }
  const double start = StatusMiB("VmRSS");
  ResetPeak();

  std::atomic<int> held{0}, refused{0};
  std::vector<asio::io_context> ios(connections);
  std::vector<std::unique_ptr<asio::ip::tcp::socket>> sockets;
  std::vector<std::thread> senders;
  for (int i = 0; i < connections; ++i) {
    sockets.push_back(std::make_unique<asio::ip::tcp::socket>(ios[i]));
    orv::test::ConnectLoopback(*sockets.back(), t->Port());
  }
  for (int i = 0; i < connections; ++i) {
    senders.emplace_back([&, i] {
      auto& s = *sockets[i];
      boost::system::error_code ec;
      asio::write(s, asio::buffer(EncodeFrameHeader(login.size()) + login), ec);
      char header[kFrameHeaderBytes];
      asio::read(s, asio::buffer(header), ec);
      std::string answer(DecodeFrameHeader(reinterpret_cast<unsigned char*>(header)), '\0');
      asio::read(s, asio::buffer(answer), ec);
      // Sent whole to the server's socket when it reads them; refused frames end with an error.
      std::size_t at = 0;
      while (at < payload.size()) {
        const auto n = ::send(s.native_handle(), payload.data() + at, payload.size() - at, MSG_NOSIGNAL);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      // A refused frame is answered (503) and closed; a held one waits for the rest.
      const timeval limit{2, 0};
      ::setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      char refusal[kFrameHeaderBytes];
      (::recv(s.native_handle(), refusal, sizeof refusal, 0) > 0 ? refused : held)++;
    });
  }
  for (auto& th : senders) th.join();
  const double peak = StatusMiB("VmHWM");
  const double whileHeld = StatusMiB("VmRSS");
  sockets.clear();
  // The transport lets go of a frame when it sees its connection close.
  double after = StatusMiB("VmRSS");
  for (int i = 0; i < 100 && after > start + 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    after = StatusMiB("VmRSS");
  }
  std::printf("connections %d, frames of %zu MiB announced, %zu MiB sent\n", connections, kAnnounced >> 20,
              kSent >> 20);
  std::printf("held %d, refused %d\n", held.load(), refused.load());
  std::printf("resident MiB: start %.1f, peak %.1f (while held %.1f), after close %.1f\n", start, peak, whileHeld,
              after);
  server.Stop();
  return 0;
}
