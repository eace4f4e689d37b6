#pragma once
// A real Apache HTTP Server (the Debian package's /usr/sbin/apache2) for tests
// and benchmarks: started in the foreground as a child process on a free
// loopback port, with a generated minimal configuration in a folder of its
// own (ServerRoot, PidFile, ErrorLog), never the system's. Run as root, its
// children take the user nobody and the group nogroup, and the folder is
// opened to them. The destructor stops it (SIGTERM, then SIGKILL to its
// process group if it does not end in time) and removes the folder.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orv::test {

struct ApacheOptions {
  std::string mpm = "event";  // "event", "worker" or "prefork"
  // The module to load, copied into ModuleFolder(); none when empty.
  std::string moduleFile;
  std::string moduleName = "orvserveradm_module";
  // Files (path relative to the module folder, content) written before the start.
  std::vector<std::pair<std::string, std::string>> files;
  // The same, readable by the server's children only (mode 0600, given to
  // their user when run as root): secrets such as parameter files.
  std::vector<std::pair<std::string, std::string>> privateFiles;
  // Further lines of the configuration (Include of a snippet, Location blocks).
  std::vector<std::string> config;
  // False for a module built without sanitizers: the web server then runs
  // without the sanitizer run-time a sanitized test build gives it.
  bool sanitizerRuntime = true;
  // The port tried first (0: a free one); another when it is taken.
  std::uint16_t port = 0;
};

// The options of a module as it is deployed: the module file loaded, its
// configuration snippet included in one virtual host (with mod_headers, which
// the snippet needs), and the database parameters, a line each, as its
// ConfigDB/OrvMainDB.cfg. Further files and lines are added by the caller.
ApacheOptions DeployedModuleOptions(const std::string& moduleFile, const std::string& snippet,
                                    const std::vector<std::string>& databaseParams, std::string mpm = "event");

class ApacheServer {
 public:
  // Throws std::runtime_error, with the error log, when the server does not come up.
  explicit ApacheServer(ApacheOptions options);
  ~ApacheServer();
  ApacheServer(const ApacheServer&) = delete;
  ApacheServer& operator=(const ApacheServer&) = delete;

  std::uint16_t Port() const { return port_; }
  const std::filesystem::path& Folder() const { return folder_; }
  std::filesystem::path ModuleFolder() const { return folder_ / "mod"; }
  std::string ErrorLog() const;
  // The process ids of the server's children (its worker processes) now.
  std::vector<int> Children() const;
  // The thread ids of a process (its main thread's is its process id).
  static std::vector<int> Threads(int pid);
  // The signals a thread of a process has blocked, a bit each (signal n at
  // bit n - 1); 0 once it is gone.
  static std::uint64_t BlockedSignals(int pid, int tid);
  // The signals a process has a handler of its own for, bits as above.
  static std::uint64_t CaughtSignals(int pid);
  // The process id of the server's parent.
  int Parent() const { return pid_; }
  // A graceful restart, as `apachectl -k graceful` asks it: returns once the
  // new generation answers (its "resuming normal operations" logged).
  // Throws std::runtime_error when it does not within 30 seconds.
  void Graceful();
  // Stops the server as the destructor does, its folder (the error log)
  // kept until the destructor.
  void Shutdown();
  // Waits until none of these processes is left (reaped by the server);
  // false when one still is after `limit`.
  bool WaitGone(const std::vector<int>& pids, std::chrono::milliseconds limit) const;

  // "apache2 -t" on a configuration text (ServerRoot and ErrorLog are given)
  // written to a folder of its own; the exit status and what it printed.
  static std::pair<int, std::string> CheckConfig(const std::string& text);

 private:
  // Starts the server on port_; false when it ended because the port was taken.
  bool Start(bool sanitizerRuntime);
  void Stop();

  std::filesystem::path folder_;
  std::uint16_t port_ = 0;
  int pid_ = -1;
};

struct HttpReply {
  long status = 0;
  std::string reason;  // the status line's reason phrase
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  // The header's value; empty when absent.
  std::string Header(const std::string& lowerName) const {
    const auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
  }
};

// One request on a new connection, the path sent exactly as given (".." and
// escapes included); a minute at most, so that a server that never answers
// fails the test, while a loaded machine's slow start or a call that waits on
// a held row for its lock waits does not. Throws std::runtime_error when no
// answer comes.
HttpReply HttpRequest(std::uint16_t port, const std::string& path, const std::string& method = "GET",
                      const std::string& body = {}, const std::vector<std::string>& headers = {});

// A client connection on loopback for bytes sent as they are (a request
// line in any form, a body shorter than announced). A read waits 10 seconds
// at most, then throws std::runtime_error.
class RawConnection {
 public:
  // `receiveBuffer`: the socket's receive buffer in bytes, small to hold the
  // server up on what it sends; 0 for the system's.
  explicit RawConnection(std::uint16_t port, int receiveBuffer = 0);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // Sends what the server takes (it may answer and close before taking all).
  void Send(const std::string& bytes);
  void CloseWrite();
  // The first bytes that come.
  std::string ReadSome();
  // What comes until the server closes the connection.
  std::string ReadToEnd();

 private:
  int fd_;
};

// One exchange on a new connection with the bytes given as they are (a
// request line in any form, a body shorter than announced): sends `request`,
// shuts the sending side when `closeWrite`, and returns what the server sends
// until it closes the connection. Throws std::runtime_error when the server
// is silent for 10 seconds.
std::string RawExchange(std::uint16_t port, const std::string& request, bool closeWrite = false);

// The status and the body of an answer read by RawExchange; 0 when it is none.
std::pair<int, std::string> StatusAndBody(const std::string& answer);

}  // namespace orv::test
