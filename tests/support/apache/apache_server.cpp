/*
 * Runs a private Apache web server for tests and talks to it over loopback. The constructor fills
 * a temporary folder with the module, configuration and content, then starts the server, trying
 * other ports when one is taken; the folder and process id it keeps are what the later restart,
 * inspection and stop calls work on. Readiness and restarts are judged from the error log together
 * with a connection to the port. Clients come in two kinds: a libcurl request that parses the
 * reply, and a bare socket that sends bytes as given and shows the answer as it came.
 */
#include "apache_server.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "child_process.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Both paths follow the Debian layout. On a system that installs Apache elsewhere they have to
// change together, since the server only loads modules built for it.
constexpr const char* kApache = "/usr/sbin/apache2";
constexpr const char* kModules = "/usr/lib/apache2/modules/";

// Makes a fresh folder under the system's temporary directory. mkdtemp writes the unique name over
// the XXXXXX in place, so it needs a writable string, and that same string is the path returned.
fs::path MakeFolder() {
  std::string tmpl = (fs::temp_directory_path() / "orv_apache_XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("no temporary folder");
  // The web server's children may run as nobody.
  fs::permissions(tmpl, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return tmpl;
}

// The environment of the web server: ours, and when this build runs with
// AddressSanitizer, its run-time loaded first (the web server is not built
// with it), then the C++ run-time, so that the sanitizer finds the functions
// it wraps there (an exception thrown in the module) when it starts.
std::vector<std::string> Environment(bool sanitizerRuntime = true) {
  std::vector<std::string> env;
  // Inherited values of the two variables are dropped first, because a second entry with the same
  // name would leave it open which one the server obeys.
  for (const std::string& v : CurrentEnvironment())
    if (!v.starts_with("LD_PRELOAD=") && !v.starts_with("ASAN_OPTIONS=")) env.push_back(v);
#ifdef ORV_TEST_SANITIZER_PRELOAD
  if (sanitizerRuntime) env.emplace_back(std::string("LD_PRELOAD=") + ORV_TEST_SANITIZER_PRELOAD + " libstdc++.so.6");
#else
  (void)sanitizerRuntime;
#endif
  // Turns off the leak report at exit. It is set in builds without the sanitizer too, where
  // nothing reads it.
  env.emplace_back("ASAN_OPTIONS=detect_leaks=0");
  return env;
}

// The directives the server needs to run at all, placed ahead of those of the test. The process id
// file, logs, mutexes and documents are all under the given folder, so servers with different
// folders and ports can run side by side. The mpm name goes into both the module name and its
// file: prefork gives mpm_prefork_module from mod_mpm_prefork.so.
std::string BaseConfig(const fs::path& folder, std::uint16_t port, const std::string& mpm) {
  std::ostringstream c;
  c << "ServerRoot " << folder.string() << "\n"
    << "ServerName localhost\n"
    << "Listen 127.0.0.1:" << port << "\n"
    << "PidFile " << (folder / "httpd.pid").string() << "\n"
    << "ErrorLog " << (folder / "error.log").string() << "\n"
    << "LogLevel warn\n"
    << "DefaultRuntimeDir " << folder.string() << "\n"
    << "Mutex file:" << folder.string() << " default\n"
    << "DocumentRoot " << (folder / "docs").string() << "\n"
    << "LoadModule mpm_" << mpm << "_module " << kModules << "mod_mpm_" << mpm << ".so\n"
    << "LoadModule authz_core_module " << kModules << "mod_authz_core.so\n";
  // Apache switches user only when started as root. Otherwise the children run as the user of the
  // test, and these directives would have no effect.
  if (::geteuid() == 0) c << "User nobody\nGroup nogroup\n";
  if (mpm == "prefork") c << "StartServers 2\nMinSpareServers 1\nMaxSpareServers 4\n";
  return c.str();
}

}  // namespace

// Builds options that load a module the way a deployment does, with its settings in an included
// snippet and the database parameters in a private file.
ApacheOptions DeployedModuleOptions(const std::string& moduleFile, const std::string& snippet,
                                    const std::vector<std::string>& databaseParams, std::string mpm) {
  ApacheOptions o;
  o.mpm = std::move(mpm);
  o.moduleFile = moduleFile;
  // The constructor writes the LoadModule line of the module ahead of these lines, so the snippet
  // may use the module's own directives as well as those of mod_headers.
  o.config = {std::string("LoadModule headers_module ") + kModules + "mod_headers.so", "<VirtualHost *>",
              "Include " + snippet, "</VirtualHost>"};
  std::string params;
  for (const auto& line : databaseParams) params += line + "\n";
  o.privateFiles = {{"ConfigDB/OrvMainDB.cfg", params}};
  return o;
}

namespace {

// Counts the places where the text occurs. The search goes on one character after each match, so
// overlapping ones count too: "aa" is found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Apache logs this at level notice, which reaches a log file even under LogLevel warn. Start waits
// for its first appearance and Graceful for one more, so both depend on this exact wording.
constexpr const char* kResumed = "resuming normal operations";

}  // namespace

// Order matters here: public files are written and opened for reading first, private ones follow,
// and the server starts last, when everything it reads is in place.
ApacheServer::ApacheServer(ApacheOptions options) : folder_(MakeFolder()) {
  try {
    fs::create_directories(ModuleFolder());
    fs::create_directories(folder_ / "docs");
    std::string conf;
    if (!options.moduleFile.empty()) {
      const auto target = ModuleFolder() / fs::path(options.moduleFile).filename();
      fs::copy_file(options.moduleFile, target);
      conf += "LoadModule " + options.moduleName + " " + target.string() + "\n";
    }
    for (const auto& line : options.config) conf += line + "\n";
    for (const auto& [path, content] : options.files) {
      const auto p = ModuleFolder() / path;
      fs::create_directories(p.parent_path());
      std::ofstream(p, std::ios::binary) << content;
    }
    // The copied module and the written files have the modes of their source or the umask, which
    // may shut out children running as nobody. Read is added throughout, and search on folders.
    // Symbolic links are skipped because changing their mode would change the target.
    for (const auto& e : fs::recursive_directory_iterator(folder_)) {
      if (!e.is_symlink()) {
        fs::permissions(e.path(), fs::perms::group_read | fs::perms::others_read |
                                      (e.is_directory() ? fs::perms::group_exec | fs::perms::others_exec
                                                        : fs::perms::none),
                        fs::perm_options::add);
      }
    }
    // Written after the walk above, which would otherwise make them readable to others. The mode
    // is 0600, so under root the owner must be nobody for the server's children to read them;
    // without root the children share the user of the test.
    for (const auto& [path, content] : options.privateFiles) {
      const auto p = ModuleFolder() / path;
      fs::create_directories(p.parent_path());
      std::ofstream(p, std::ios::binary) << content;
      fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
      if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody || ::chown(p.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
          throw std::runtime_error("cannot give " + p.string() + " to nobody");
        }
      }
    }
    // a port another process took between its pick and the bind: another one
    for (int tries = 1;; ++tries) {
      // A port asked for in the options is used on the first try only. If it is taken, later tries
      // pick a free one, so callers must use the port kept in port_, not the one they asked for.
      port_ = tries == 1 && options.port != 0 ? options.port : FreeLoopbackPort();
      // The stream is a temporary, closed at the end of the statement, so the whole file is on
      // disk before Start runs the server. It is rewritten on each try because the Listen line
      // changes.
      std::ofstream(folder_ / "httpd.conf") << BaseConfig(folder_, port_, options.mpm) << conf;
      if (Start(options.sanitizerRuntime)) break;
      if (tries == kPortTries) throw std::runtime_error("apache2 found every port it tried taken: " + ErrorLog());
    }
  } catch (...) {
    // A constructor that throws gets no destructor call, so the process and the folder are cleaned
    // up here. The messages thrown above already hold a copy of the log text.
    Stop();
    throw;
  }
}

// Starts the server and waits until it serves. Returns false only if it ended because the port was
// taken, which the constructor answers with another port; any other early end or the 30 s limit
// throws.
bool ApacheServer::Start(bool sanitizerRuntime) {
  std::error_code ignored;
  // A log left by an earlier try could still hold its port error, which would be taken for the
  // outcome of this one.
  fs::remove(folder_ / "error.log", ignored);
  // With FOREGROUND the parent does not detach, so pid_ is the process that owns the children and
  // takes the signals, not a launcher that ends at once.
  pid_ = SpawnProcess({kApache, "-f", (folder_ / "httpd.conf").string(), "-DFOREGROUND"}, Environment(sanitizerRuntime),
                      folder_ / "stdout.log", true);
  // The port listens before the parent has taken its signals: up once it
  // says so, so that a graceful restart asked at once is not its end.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!AcceptsOnLoopback(port_) || ErrorLog().find(kResumed) == std::string::npos) {
    // A zero wait only asks whether the process has ended. Once it has been collected its number
    // may go to another process, so pid_ is cleared before anything can signal it.
    if (WaitForExit(pid_, 0ms) >= 0) {
      pid_ = -1;
      const std::string said = ReadTextFile(folder_ / "stdout.log") + ErrorLog();
      if (PortTaken(said)) return false;
      throw std::runtime_error("apache2 ended at start: " + said);
    }
    if (std::chrono::steady_clock::now() >= deadline) throw std::runtime_error("apache2 did not listen: " + ErrorLog());
    std::this_thread::sleep_for(10ms);  // polling interval, bounded by the deadline
  }
  return true;
}

ApacheServer::~ApacheServer() { Stop(); }

// Stops the process but keeps the folder, so the logs can still be read afterwards. Clearing pid_
// makes a second call, such as the one from the destructor, do nothing.
void ApacheServer::Shutdown() {
  if (pid_ > 0) StopProcess(pid_, 20s);
  pid_ = -1;
}

// The server goes first, so that it does not write into the folder while it is being removed.
// Removal errors are swallowed because this runs in the destructor and in the constructor's error
// path.
void ApacheServer::Stop() {
  Shutdown();
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

std::string ApacheServer::ErrorLog() const { return ReadTextFile(folder_ / "error.log"); }

// Finds the direct children by scanning /proc for processes whose PPid is the server. A process
// that ends during the scan has no readable status file and is left out.
std::vector<int> ApacheServer::Children() const {
  std::vector<int> children;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const auto name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(e.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("PPid:")) {
        // The number starts after the five characters of "PPid:", and atoi skips the tab in front
        // of it.
        if (std::atoi(line.c_str() + 5) == pid_) children.push_back(std::stoi(name));
        break;
      }
    }
  }
  return children;
}

// Each entry of the task folder is named after a thread id. A process that is gone gives an empty
// list, not an exception.
std::vector<int> ApacheServer::Threads(int pid) {
  std::vector<int> threads;
  std::error_code ec;
  for (const auto& t : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
    threads.push_back(std::stoi(t.path().filename().string()));
  return threads;
}

namespace {

// Reads a signal mask, which /proc prints in hexadecimal. Bit n-1 stands for signal n: 0x200 has
// bit 9 set, which is signal 10. A missing file or field gives 0, the same as an empty mask, so
// callers need to know the process is alive.
std::uint64_t SignalMask(const std::string& statusFile, const std::string& field) {
  std::ifstream status(statusFile);
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stoull(line.substr(field.size()), nullptr, 16);
  }
  return 0;
}

}  // namespace

// The blocked mask belongs to a single thread, hence the path through task; caught signals are
// shared by the whole process and are read from its own status file.
std::uint64_t ApacheServer::BlockedSignals(int pid, int tid) {
  return SignalMask("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/status", "SigBlk:");
}

std::uint64_t ApacheServer::CaughtSignals(int pid) {
  return SignalMask("/proc/" + std::to_string(pid) + "/status", "SigCgt:");
}

// Asks for a graceful restart and returns once the new generation accepts connections. Both waits
// share one 30 s deadline.
void ApacheServer::Graceful() {
  // Counted before the signal goes out, or a fast restart could already be included and the wait
  // would never end. With 1 line before, the loop runs until there are 2.
  const auto before = Count(ErrorLog(), kResumed);
  // The check on pid_ must come first: kill with -1 would signal all processes this user may
  // signal.
  if (pid_ <= 0 || ::kill(pid_, SIGUSR1) != 0) throw std::runtime_error("apache2 not running");
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (Count(ErrorLog(), kResumed) <= before) {
    if (std::chrono::steady_clock::now() >= deadline) throw std::runtime_error("no graceful restart: " + ErrorLog());
    std::this_thread::sleep_for(10ms);  // polling interval, bounded by the deadline
  }
  // The new generation listens on the sockets it inherits; a request proves it serves.
  while (!AcceptsOnLoopback(port_)) {
    if (std::chrono::steady_clock::now() >= deadline) throw std::runtime_error("apache2 did not listen again");
    std::this_thread::sleep_for(10ms);
  }
}

// Waits until none of the processes has a folder in /proc. One that has ended but has not been
// collected by its parent still has it and counts as left. The check comes before the deadline, so
// a limit of 0 still looks once.
bool ApacheServer::WaitGone(const std::vector<int>& pids, std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    bool left = false;
    for (const int pid : pids) left |= fs::exists("/proc/" + std::to_string(pid));
    if (!left) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);  // polling interval, bounded by the deadline
  }
}

// Lets Apache parse a configuration with -t, without serving, and returns the exit status with its
// output. No MPM is loaded here, so the text has to bring the modules its directives need.
std::pair<int, std::string> ApacheServer::CheckConfig(const std::string& text) {
  const auto folder = MakeFolder();
  std::ofstream(folder / "check.conf") << "ServerRoot " << folder.string() << "\nErrorLog " << (folder / "error.log").string()
                                      << "\nDefaultRuntimeDir " << folder.string() << "\n"
                                      << text;
  const int pid =
      SpawnProcess({kApache, "-t", "-f", (folder / "check.conf").string()}, Environment(), folder / "out.log", false);
  // A negative status means the check did not end in 30 s. It is then killed and collected, but
  // the negative value is kept and returned, which tells a hang from a rejected configuration.
  int status = WaitForExit(pid, 30s);
  if (status < 0) {
    ::kill(pid, SIGKILL);
    WaitForExit(pid, 5s);
  }
  auto out = ReadTextFile(folder / "out.log");
  std::error_code ec;
  fs::remove_all(folder, ec);
  return {status, out};
}

// Sends one request and returns status, reason, headers and body. An HTTP error such as 401 or 500
// is an ordinary reply; only a failed transfer throws.
HttpReply HttpRequest(std::uint16_t port, const std::string& path, const std::string& method, const std::string& body,
                      const std::vector<std::string>& headers) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw std::runtime_error("no curl handle");
  HttpReply reply;
  const auto url = "http://127.0.0.1:" + std::to_string(port) + path;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  // Keeps libcurl from resolving "/../" and "/./" itself, so the server sees the path as the test
  // wrote it.
  curl_easy_setopt(curl.get(), CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, 60000L);
  // Keeps libcurl from using signals for timeouts, which would disturb a test program with several
  // threads.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
  // CUSTOMREQUEST changes only the word sent. Without NOBODY, libcurl would wait for the body that
  // a HEAD answer announces but does not carry.
  if (method == "HEAD") curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
  // A POST goes through here even when empty, so that it is sent with a length of 0. libcurl keeps
  // the pointer without copying, so body must live until the transfer ends; the explicit size lets
  // it contain zero bytes.
  if (!body.empty() || method == "POST") {
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> list(nullptr, curl_slist_free_all);
  // The append returns the head of the list, usually the same pointer. Ownership is released first
  // because reset would otherwise free the very list it is given.
  for (const auto& h : headers) list.reset(curl_slist_append(list.release(), h.c_str()));
  if (list) curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, list.get());
  using Sink = size_t (*)(char*, size_t, size_t, void*);
  // The callbacks must be plain function pointers, since curl_easy_setopt takes variable arguments
  // and would not convert a lambda. They must return the full byte count, as a smaller one makes
  // libcurl abort the transfer.
  Sink onBody = [](char* data, size_t size, size_t n, void* user) {
    static_cast<HttpReply*>(user)->body.append(data, size * n);
    return size * n;
  };
  Sink onHeader = [](char* data, size_t size, size_t n, void* user) {
    const std::string line(data, size * n);
    if (line.starts_with("HTTP/")) {  // a status line: "HTTP/1.1 401 Acesso Negado"
      const auto code = line.find(' ');
      // The reason is what follows the second space: in the line above the spaces are at 8 and 12,
      // so the text starts at 13. A line without a second space gives an empty reason. After an
      // interim answer such as 100, the final status line replaces it.
      const auto reason = code == std::string::npos ? code : line.find(' ', code + 1);
      auto& text = static_cast<HttpReply*>(user)->reason;
      text = reason == std::string::npos ? std::string() : line.substr(reason + 1);
      while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
      return size * n;
    }
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      // Header names are case-insensitive, so they are stored in lower case and must be looked up
      // that way. When a header is repeated, the last value wins.
      for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      auto value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
      static_cast<HttpReply*>(user)->headers[name] = value;
    }
    return size * n;
  };
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &reply);
  if (const auto rc = curl_easy_perform(curl.get()); rc != CURLE_OK) {
    throw std::runtime_error(std::string("no answer for ") + path + ": " + curl_easy_strerror(rc));
  }
  // libcurl writes this through a pointer to long, so the field has to have that type.
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

RawConnection::RawConnection(std::uint16_t port, int receiveBuffer) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
  if (fd_ < 0) throw std::runtime_error("no socket");
  // The buffer size is set before connecting because the window scale is agreed in the TCP
  // handshake. A small buffer makes the server's writes stall early when the test does not read.
  if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  // Ten seconds for each single send or receive, not for a whole exchange. The messages in the
  // read methods name this limit.
  timeval limit{10, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  // The destructor does not run when the constructor throws, so the socket is closed here.
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd_);
    throw std::runtime_error("no connection");
  }
}

RawConnection::~RawConnection() { ::close(fd_); }

// Repeats until all bytes are accepted, since send may take only a part. It stops without an error
// when the connection fails, for instance when the server has answered and closed early; that
// shows in the reads that follow.
void RawConnection::Send(const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error result; otherwise SIGPIPE
    // would end the test program.
    const auto n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
}

// Ends the sending side only: the server sees the end of the request while the answer can still be
// read.
void RawConnection::CloseWrite() { ::shutdown(fd_, SHUT_WR); }

// Returns what one receive yields, up to 4096 bytes, which may be just part of an answer. An empty
// string means the server closed its side.
std::string RawConnection::ReadSome() {
  char buf[4096];
  const auto n = ::recv(fd_, buf, sizeof buf, 0);
  if (n < 0) throw std::runtime_error("no answer within 10 s");
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string RawConnection::ReadToEnd() {
  std::string answer;
  char buf[16384];
  for (;;) {
    const auto n = ::recv(fd_, buf, sizeof buf, 0);
    if (n == 0) break;
    if (n < 0) {
      // A server that closes with request bytes still unread resets the connection. What arrived
      // before that counts as the answer; a reset before the first byte is an error.
      if (errno == ECONNRESET && !answer.empty()) break;
      throw std::runtime_error("no end of the answer within 10 s: " + answer);
    }
    answer.append(buf, static_cast<std::size_t>(n));
  }
  return answer;
}

// The answer ends when the server closes, so the request should ask for that, or a kept-alive
// connection can run into the 10 s limit and throw.
std::string RawExchange(std::uint16_t port, const std::string& request, bool closeWrite) {
  RawConnection connection(port);
  connection.Send(request);
  if (closeWrite) connection.CloseWrite();
  return connection.ReadToEnd();
}

// "HTTP/1.1 " takes 9 characters and the code 3 more, hence the minimum of 12. "HTTP/1.1 200 OK",
// a blank line and "hi" gives 200 and "hi"; anything that does not start this way gives 0 and the
// whole text. The body stays as sent, so chunked framing is still in it.
std::pair<int, std::string> StatusAndBody(const std::string& answer) {
  if (!answer.starts_with("HTTP/1.1 ") || answer.size() < 12) return {0, answer};
  const auto end = answer.find("\r\n\r\n");
  return {std::atoi(answer.c_str() + 9), end == std::string::npos ? std::string() : answer.substr(end + 4)};
}

}  // namespace orv::test
