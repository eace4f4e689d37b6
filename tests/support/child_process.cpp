#include "child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace orv::test {

using namespace std::chrono_literals;

namespace {

// The first port the kernel hands out for a socket bound to port 0 or an
// outgoing connection; the ports below it are only taken by an explicit bind.
std::uint16_t EphemeralPortsFrom() {
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  unsigned low = 0;
  if (range >> low && low > 2048 && low <= 65535) return static_cast<std::uint16_t>(low);
  return 32768;
}

// True when a listener may bind the port on every interface now.
bool Bindable(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("no socket");
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(port);
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

// Below the kernel's ephemeral range: a port handed out there for another
// process's outgoing connection or port-0 listener could take the one picked
// here before the program under test binds it. Two pickers may still choose
// the same port, so a start on it is retried (PortTaken).
std::uint16_t FreeLoopbackPort() {
  static std::mutex lock;
  static std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  const std::uint16_t high = EphemeralPortsFrom();
  const std::uint16_t low = high > 12000 ? 10000 : 1024;
  std::uniform_int_distribution<int> pick(low, high - 1);
  for (int tries = 0; tries < 1000; ++tries) {
    std::uint16_t port = 0;
    {
      const std::lock_guard guard(lock);
      port = static_cast<std::uint16_t>(pick(random));
    }
    if (Bindable(port) && !AcceptsOnLoopback(port)) return port;
  }
  throw std::runtime_error("no free port");
}

bool PortTaken(const std::string& log) {
  return log.find("Address already in use") != std::string::npos ||
         log.find("address already in use") != std::string::npos;
}

bool AcceptsOnLoopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  // With no listener, a probe whose own port the kernel picks equal to the
  // one asked connects to itself: that is no listener either.
  sockaddr_in self{};
  socklen_t len = sizeof self;
  if (ok && ::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &len) == 0 && self.sin_port == a.sin_port) ok = false;
  ::close(fd);
  return ok;
}

std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  return env;
}

int SpawnProcess(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                 const std::filesystem::path& output, bool ownGroup) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (ownGroup) {
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
  }
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envText = environment;
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0].c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
  return pid;
}

int WaitForExit(int pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    if (r < 0) return 128;
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(10ms);  // polling interval, bounded by the deadline
  }
}

void StopProcess(int pid, std::chrono::milliseconds grace) {
  ::kill(pid, SIGTERM);
  if (WaitForExit(pid, grace) < 0) {
    ::kill(-pid, SIGKILL);
    WaitForExit(pid, 5s);
  }
}

std::string ReadTextFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace orv::test
