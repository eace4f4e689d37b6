// The built module inside a real Apache, under the event and the prefork MPM:
// the module itself, and the binding again with the probe class smProbe
// (a method taking a body, one taking two path arguments, one failing).
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "apache_server.h"
#include "module_apache.h"
#include "tcp_test_listener.h"
#include "web_module_main.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kPage = "<html><head><title>Orvane Sistemas</title></head><body>Version: 1.0</body></html>";
constexpr const char* kSecret = "segredo-de-fora";
constexpr const char* kHeaders = "LoadModule headers_module /usr/lib/apache2/modules/mod_headers.so";

std::string Slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The snippet inside one virtual host, as the README says to install it.
std::vector<std::string> ApiHost(const std::vector<std::string>& extra = {}) {
  std::vector<std::string> lines{kHeaders, "<VirtualHost *>", "ServerName api.test",
                                 "Include " + std::string(ORV_MODULE_CONF)};
  lines.insert(lines.end(), extra.begin(), extra.end());
  lines.emplace_back("</VirtualHost>");
  return lines;
}

class ApacheModuleTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ApacheOptions o;
    o.mpm = GetParam();
    o.moduleFile = ORV_MODULE_FILE;
    o.files = {{"x.css", "body{color:red}"},
               {"js/app.js", "var app;"},
               {"orvane.css", "orvane{}"},
               {"a.txt", kSecret},
               {"templates/a.html", kSecret},
               {"t.HTML", "<p>ok</p>"}};
    o.config = ApiHost();
    apache_ = std::make_unique<ApacheServer>(o);
    // Ways out of the module's folder: a linked file and a linked folder.
    const auto outside = apache_->Folder() / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "secret.css") << kSecret;
    fs::permissions(outside / "secret.css", fs::perms::others_read, fs::perm_options::add);
    fs::permissions(outside, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::create_symlink(outside / "secret.css", apache_->ModuleFolder() / "link.css");
    fs::create_symlink(outside, apache_->ModuleFolder() / "out");
    fs::create_symlink(apache_->ModuleFolder() / "templates" / "a.html", apache_->ModuleFolder() / "tpl.html");
  }

  HttpReply Get(const std::string& path, const std::string& method = "GET", const std::string& body = {},
                const std::vector<std::string>& headers = {}) {
    return HttpRequest(apache_->Port(), path, method, body, headers);
  }

  std::unique_ptr<ApacheServer> apache_;
};

TEST_P(ApacheModuleTest, TheFixedPageAndStaticFilesNeverAFileFromOutside) {
  const struct {
    const char* path;
    long status;
    const char* contentType;
    const char* body;
  } cases[] = {
      {"/", 200, "text/html", kPage},
      {"/x.css", 200, "text/css", "body{color:red}"},
      {"/js/app.js", 200, "text/javascript", "var app;"},
      {"/t.HTML", 200, "text/html", "<p>ok</p>"},
      {"/orvane.css", 200, "text/css", "orvane{}"},  // not the API's
      {"/orv/x", 200, "text/html", kPage},
      {"/a.txt", 200, "text/html", kPage},
      {"/templates/a.html", 200, "text/html", kPage},
      {"/tpl.html", 200, "text/html", kPage},
      {"/link.css", 200, "text/html", kPage},
      {"/out/secret.css", 200, "text/html", kPage},
      {"/%252e%252e/outside/secret.css", 200, "text/html", kPage},
      {"/..%5coutside%5csecret.css", 200, "text/html", kPage},
      {"/js/../x.css", 200, "text/css", "body{color:red}"},  // resolved by the web server inside the folder
      {"/nada.css", 200, "text/html", kPage},
      // Refused by the web server before any handler: the fixed page with the status kept.
      {"/../outside/secret.css", 400, "text/html", kPage},
      {"/%2e%2e/outside/secret.css", 400, "text/html", kPage},
      {"/%2E%2E/%2E%2E/etc/passwd", 400, "text/html", kPage},
      {"/..%2foutside%2fsecret.css", 404, "text/html", kPage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto r = Get(c.path);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.Header("content-type"), c.contentType);
    EXPECT_EQ(r.Header("access-control-allow-origin"), "*");
    EXPECT_EQ(r.body, c.body);
  }
  EXPECT_EQ(Get("/etc/passwd").body, kPage);
  const auto head = Get("/x.css", "HEAD");
  EXPECT_EQ(head.Header("content-length"), "15");
  EXPECT_EQ(head.body, "");
}

TEST_P(ApacheModuleTest, StaticFilesAnswerConditionalAndRangeRequestsAsTheCoreDoes) {
  const auto first = Get("/x.css");
  const auto etag = first.Header("etag");
  ASSERT_FALSE(etag.empty());
  ASSERT_FALSE(first.Header("last-modified").empty());
  EXPECT_EQ(first.Header("accept-ranges"), "bytes");

  const auto unchanged = Get("/x.css", "GET", {}, {"If-None-Match: " + etag});
  EXPECT_EQ(unchanged.status, 304);
  EXPECT_EQ(unchanged.body, "");
  EXPECT_EQ(Get("/x.css", "GET", {}, {"If-Modified-Since: " + first.Header("last-modified")}).status, 304);
  const auto part = Get("/x.css", "GET", {}, {"Range: bytes=0-3"});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, "body");
  EXPECT_EQ(part.Header("access-control-allow-origin"), "*");
}

// Without credentials every REST call is refused before the server looks for
// its class (auth_apache_test.cpp has the logged-in calls).
TEST_P(ApacheModuleTest, AnonymousRestCallsAreRefusedWithTheCorsHeader) {
  for (const char* path : {"/orv/api/smAbout/App", "/orv/api/smAdmUser/User", "/orv/api/smAbout/Nada"}) {
    SCOPED_TRACE(path);
    const auto r = Get(path);
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.reason, "Acesso Negado");
    EXPECT_EQ(r.Header("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r.Header("access-control-allow-origin"), "*");
    EXPECT_EQ(r.headers.count("pragma"), 0u);
    EXPECT_EQ(r.body, "Acesso Negado");
  }
  const auto outside = Get("/orv/api/");
  EXPECT_EQ(outside.status, 404);
  EXPECT_EQ(outside.body, R"({"error":"Caminho não encontrado: /orv/api/"})");
}

TEST_P(ApacheModuleTest, ConcurrentRequestsEachGetTheirOwnAnswer) {
  const std::string about = "Acesso Negado";
  constexpr int kThreads = 8, kRequests = 25;
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      try {
        for (int i = 0; i < kRequests; ++i) {
          const bool rest = (i + t) % 2 == 0;
          const auto r = Get(rest ? "/orv/api/smAbout/App" : "/x.css");
          if (r.status != (rest ? 401 : 200) || r.body != (rest ? about : "body{color:red}")) failures[t] = r.body;
        }
      } catch (const std::exception& e) {
        failures[t] = e.what();
      }
    });
  }
  for (auto& th : threads) th.join();
  for (const auto& f : failures) EXPECT_EQ(f, "");
}

INSTANTIATE_TEST_SUITE_P(Mpm, ApacheModuleTest, ::testing::Values("event", "prefork"),
                         [](const auto& info) { return std::string(info.param); });

// The binding with smProbe, and a way to the server's raw bytes.
class ApacheProbeTest : public ::testing::TestWithParam<const char*> {
 protected:
  static std::unique_ptr<ApacheServer> Start(const char* mpm, const std::vector<std::string>& extra = {},
                                             const std::vector<std::pair<std::string, std::string>>& files = {}) {
    ApacheOptions o;
    o.mpm = mpm;
    o.moduleFile = ORV_PROBE_MODULE_FILE;
    o.files = files;
    o.config = ApiHost(extra);
    return std::make_unique<ApacheServer>(o);
  }
  void SetUp() override {
    apache_ = Start(GetParam(), {"<Location \"/orv/api/smProbe/Join\">", "Require all denied", "</Location>",
                                 "<Location \"/orv/api/smAdmCache\">", "Require all denied", "</Location>"});
  }

  HttpReply Get(const std::string& path, const std::string& method = "GET", const std::string& body = {}) {
    return HttpRequest(apache_->Port(), path, method, body);
  }
  std::pair<int, std::string> Raw(const std::string& request, bool closeWrite = false) {
    return StatusAndBody(RawExchange(apache_->Port(), request, closeWrite));
  }

  std::unique_ptr<ApacheServer> apache_;
};

// The frame's answers, on the test binding, which leaves authentication out.
TEST_P(ApacheProbeTest, RestCallsAnswerInTheServersFormWithTheCorsHeader) {
  const auto about = Get("/orv/api/smAbout/App");
  EXPECT_EQ(about.status, 200);
  EXPECT_EQ(about.Header("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(about.Header("access-control-allow-origin"), "*");
  EXPECT_EQ(about.headers.count("pragma"), 0u);  // the session ended with the call
  EXPECT_EQ(about.body,
            R"({"result":[{"version":"1.6","appName":"Orvane ADM","company":"Orvane Sistemas",)"
            R"("email":"suporte@orvane.com.br","site":"https://www.orvane.com.br","phone":"55 11 3456-7890"}]})");
  // HEAD answers like GET, without the body.
  const auto head = Get("/orv/api/smAbout/App", "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.Header("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(head.Header("content-length"), std::to_string(about.body.size()));
  EXPECT_EQ(head.body, "");

  const struct {
    const char* method;
    const char* path;
    long status;
    const char* body;
  } errors[] = {
      {"GET", "/orv/api/smAdmNenhuma/Items", 404, R"({"error":"Classe \"smAdmNenhuma\" não encontrada"})"},
      {"GET", "/orv/api/smAbout/Nada", 404, R"({"error":"Método \"smAbout.Nada\" não encontrado"})"},
      {"GET", "/orv/api/smAbout/App/1", 400, R"({"error":"Método \"smAbout.App\" espera 0 argumento(s) e recebeu 1"})"},
      {"POST", "/orv/api/smAbout/App", 404, R"({"error":"Método \"smAbout.updateApp\" não encontrado"})"},
      {"GET", "/orv/api/", 404, R"({"error":"Caminho não encontrado: /orv/api/"})"},
  };
  for (const auto& e : errors) {
    SCOPED_TRACE(std::string(e.method) + " " + e.path);
    const auto r = Get(e.path, e.method, e.method == std::string("POST") ? "{\"a\":1}" : "");
    EXPECT_EQ(r.status, e.status);
    EXPECT_EQ(r.Header("access-control-allow-origin"), "*");
    EXPECT_EQ(r.body, e.body);
  }
}

TEST_P(ApacheProbeTest, TheCallIsThePathTheWebServerCheckedItsRulesAgainst) {
  // Denied by the web server's rule, however the path is written.
  EXPECT_EQ(Get("/orv/api/smProbe/Join/a/b").status, 403);
  EXPECT_EQ(Get("/orv/api/x/../smProbe/Join/a/b").status, 403);
  // The web server resolves this to "/orv/api/", which it lets through: it
  // must not call the method the target as received names.
  const auto dots = Get("/orv/api/smProbe/Join/../..");
  EXPECT_EQ(dots.status, 404);
  EXPECT_EQ(dots.body, R"({"error":"Caminho não encontrado: /orv/api/"})");
  // The absolute form is refused as the service refuses it.
  const auto absolute = Raw("GET http://127.0.0.1:" + std::to_string(apache_->Port()) +
                            "/orv/api/smAbout/App HTTP/1.1\r\nHost: api.test\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(absolute.first, 400);
  EXPECT_EQ(absolute.second, R"({"error":"Caminho inválido"})");
  EXPECT_EQ(Get("/orv/api/smAbout/App?x=1&y=%41").status, 200);
}

TEST_P(ApacheProbeTest, TheRulesOfThePublishedSpellingHoldForEverySpelling) {
  // Apache matches <Location> with case, the module finds classes and methods without it.
  for (const char* path : {"/orv/api/smAdmCache/Cities", "/orv/api/smadmcache/Cities", "/orv/api/SMADMCACHE/Cities",
                           "/orv/api/smAdmcache/cities", "/orv/api/smProbe/Join/a/b", "/orv/api/smProbe/join/a/b",
                           "/orv/api/SMPROBE/JOIN/a/b", "/orv/api/smprobe/Join/a/b"}) {
    SCOPED_TRACE(path);
    const auto r = Get(path);
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.Header("access-control-allow-origin"), "*");
    EXPECT_EQ(r.body.find("result"), std::string::npos) << r.body;
  }
  // What the rules let through answers in every spelling, as before.
  const auto about = Get("/orv/api/smAbout/App");
  EXPECT_EQ(about.status, 200);
  EXPECT_EQ(Get("/orv/api/SMABOUT/app").body, about.body);
  EXPECT_EQ(Get("/orv/api/smprobe/ECHO", "POST", R"({"a":1})").body, R"({"result":[{"a":1}]})");
  EXPECT_EQ(Get("/orv/api/smProbe/Echo", "POST", R"({"a":1})").body, R"({"result":[{"a":1}]})");
}

TEST_P(ApacheProbeTest, EmptySegmentsTheWebServerLeavesAreRefused) {
  auto apache = Start(GetParam(), {"MergeSlashes Off"});
  const auto empty = HttpRequest(apache->Port(), "/orv/api/smProbe/Join//b");
  EXPECT_EQ(empty.status, 400);
  EXPECT_EQ(empty.body, R"({"error":"Caminho inválido"})");
  EXPECT_EQ(HttpRequest(apache->Port(), "/orv/api/smProbe/Join/a%25b/c%3Fd").body, R"({"result":["a%b|c?d"]})");
}

TEST_P(ApacheProbeTest, NoBodyIsReadForACallThatCannotRun) {
  // The answer comes while 15 MB are still announced and unsent: nothing waits for them.
  for (const char* path : {"/orv/api/smNada/Echo", "/orv/api/smAbout/App"}) {
    SCOPED_TRACE(path);
    const auto answer = RawExchange(apache_->Port(), std::string("POST ") + path +
                                                         " HTTP/1.1\r\nHost: api.test\r\nExpect: 100-continue\r\n"
                                                         "Content-Length: 15000000\r\n\r\n{");
    EXPECT_EQ(StatusAndBody(answer).first, 404);
    EXPECT_EQ(answer.find("100 Continue"), std::string::npos);
  }
  // A call that runs takes its body.
  const auto echo = Get("/orv/api/smProbe/Echo", "POST", R"({"a":[1,"dois"]})");
  EXPECT_EQ(echo.status, 200);
  EXPECT_EQ(echo.body, R"({"result":[{"a":[1,"dois"]}]})");
}

TEST_P(ApacheProbeTest, ABodyCutShortOrTooLargeIsAnsweredForWhatItIs) {
  const auto cut =
      Raw("POST /orv/api/smProbe/Echo HTTP/1.1\r\nHost: api.test\r\nContent-Length: 100\r\n\r\n{\"a\":", true);
  EXPECT_EQ(cut.first, 400);
  EXPECT_EQ(cut.second, R"({"error":"Corpo da requisição incompleto"})");
  const auto big = Get("/orv/api/smProbe/Echo", "POST", "[" + std::string(17u << 20, ' ') + "]");
  EXPECT_EQ(big.status, 413);
  EXPECT_EQ(big.body, R"({"error":"Requisição grande demais"})");
  EXPECT_EQ(Get("/orv/api/smAbout/App").status, 200);
}

TEST_P(ApacheProbeTest, ABodyIsReadWholeAcrossThePiecesItIsHeldIn) {
  // A text longer than three pieces of 64 KiB, its two-byte characters
  // falling across their edges, announced and sent in chunks of another size.
  std::string text;
  while (text.size() < 3 * 65536) text += "ação-";
  const std::string body = R"({"t":")" + text + R"("})";
  const auto echoed = [&](const std::string& answer) {
    boost::json::error_code ec;
    const auto doc = boost::json::parse(answer, ec);
    return !ec && doc.is_object() && doc.as_object().contains("result") &&
           doc.at("result").at(0) == boost::json::parse(body);
  };
  const auto announced = Get("/orv/api/smProbe/Echo", "POST", body);
  ASSERT_EQ(announced.status, 200) << announced.body.substr(0, 300) << apache_->ErrorLog();
  EXPECT_TRUE(echoed(announced.body)) << announced.body.substr(0, 200);
  std::string chunked = "POST /orv/api/smProbe/Echo HTTP/1.1\r\nHost: api.test\r\nConnection: close\r\n"
                        "Transfer-Encoding: chunked\r\n\r\n";
  for (std::size_t at = 0; at < body.size(); at += 40000) {
    const auto piece = body.substr(at, 40000);
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    chunked += size + piece + "\r\n";
  }
  const auto [status, answer] = StatusAndBody(RawExchange(apache_->Port(), chunked + "0\r\n\r\n"));
  ASSERT_EQ(status, 200);
  EXPECT_TRUE(echoed(answer)) << answer.size() << " " << announced.body.size() << " " << answer.substr(answer.size() - 100);
  // The limit itself is taken; a byte more is not.
  const std::size_t limit = TDmdWebModuleMain::kMaxBody;
  EXPECT_EQ(Get("/orv/api/smProbe/Echo", "POST", "[" + std::string(limit - 2, ' ') + "]").body,
            R"({"result":[[]]})");
  EXPECT_EQ(Get("/orv/api/smProbe/Echo", "POST", "[" + std::string(limit - 1, ' ') + "]").status, 413);
}

TEST_P(ApacheProbeTest, ClientMistakesAreNotWarningsButTheModulesFailuresAre) {
  EXPECT_EQ(Get("/orv/api/smNada/App").status, 404);
  EXPECT_EQ(Get("/orv/api/smAbout/App/1").status, 400);
  HttpReply fail;
  try {
    fail = Get("/orv/api/smProbe/Fail");
  } catch (const std::exception& e) {
    FAIL() << e.what() << apache_->ErrorLog();
  }
  EXPECT_EQ(fail.status, 500);
  EXPECT_EQ(fail.body, R"({"error":"falha da sonda"})");
  const auto log = apache_->ErrorLog();
  EXPECT_EQ(log.find("smNada"), std::string::npos) << log;
  EXPECT_EQ(log.find("espera 0"), std::string::npos) << log;
  EXPECT_NE(log.find("falha da sonda"), std::string::npos) << log;
}

TEST_P(ApacheProbeTest, TheSnippetLeavesTheOtherSitesAloneAndItsHostAlwaysCarriesTheCorsHeader) {
  ApacheOptions o;
  o.mpm = GetParam();
  o.moduleFile = ORV_PROBE_MODULE_FILE;
  // Another site of the same server, the default one, then the module's host.
  o.config = {"<VirtualHost *>", "ServerName outro.test", "</VirtualHost>"};
  for (const auto& line : ApiHost({"<Location \"/fechado\">", "Require all denied", "</Location>"})) {
    o.config.push_back(line);
  }
  o.files = {{"x.css", "body{}"}};
  ApacheServer apache(o);
  for (const char* path : {"/", "/orv/api/smAbout/App", "/x.css", "/../x"}) {
    SCOPED_TRACE(path);
    const auto r = HttpRequest(apache.Port(), path);
    EXPECT_NE(r.body, kPage);
    EXPECT_NE(r.body, "body{}");
    EXPECT_EQ(r.body.find("\"result\""), std::string::npos);
    EXPECT_EQ(r.Header("access-control-allow-origin"), "");
  }
  EXPECT_EQ(HttpRequest(apache.Port(), "/orv/api/smAbout/App", "GET", {}, {"Host: api.test"}).status, 200);
  // An answer the web server makes itself in the module's host.
  const auto denied = HttpRequest(apache.Port(), "/fechado", "GET", {}, {"Host: api.test"});
  EXPECT_EQ(denied.status, 403);
  EXPECT_EQ(denied.Header("access-control-allow-origin"), "*");
}

TEST_P(ApacheProbeTest, AWorkingFolderThatCannotBeMadeIsLoggedOnceWithTheReason) {
  // A file stands where the Logs folder goes.
  auto apache = Start(GetParam(), {}, {{"Logs", "não é pasta"}});
  const auto line = "working folder " + (apache->ModuleFolder() / "Logs").string() + " not made: ";
  ASSERT_TRUE(Eventually([&] { return apache->ErrorLog().find(line) != std::string::npos; })) << apache->ErrorLog();
  // Every child has made its server by the time it answers.
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { HttpRequest(apache->Port(), "/orv/api/smAbout/App"); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(Count(apache->ErrorLog(), line), 1u) << apache->ErrorLog();
}

INSTANTIATE_TEST_SUITE_P(Mpm, ApacheProbeTest, ::testing::Values("event", "prefork"),
                         [](const auto& info) { return std::string(info.param); });

// Another process may bind the port picked for the server before the server
// does (a busy machine's tests, an outgoing connection): it starts again on another.
TEST(ApacheStartTest, APortTakenBeforeTheServerBindsItIsLeftForAnother) {
  const TcpTestListener taken(TcpTestListener::Mode::CloseAtOnce);
  ApacheOptions o;
  o.moduleFile = ORV_PROBE_MODULE_FILE;
  o.config = ApiHost();
  o.port = taken.port();
  const ApacheServer apache(o);
  EXPECT_NE(apache.Port(), taken.port());
  EXPECT_EQ(HttpRequest(apache.Port(), "/orv/api/smProbe/Echo", "POST", "{}").status, 200)
      << apache.ErrorLog();
}

TEST(ApacheStalledBodyTest, ABodyThatStopsComingIsATimeOut) {
  ApacheOptions o;
  o.moduleFile = ORV_PROBE_MODULE_FILE;
  o.config = ApiHost({"Timeout 1"});  // the web server's own limit, in whole seconds
  ApacheServer apache(o);
  RawConnection connection(apache.Port());
  connection.Send("POST /orv/api/smProbe/Echo HTTP/1.1\r\nHost: api.test\r\nContent-Length: 100\r\n\r\n{\"a\":");
  const auto answer = connection.ReadToEnd();
  const auto [status, body] = StatusAndBody(answer);
  EXPECT_EQ(status, 408) << answer;
  EXPECT_EQ(body, R"({"error":"Tempo esgotado ao ler o corpo da requisição"})");
}

TEST(ApachePreforkTest, TheServersThreadTakesNoTerminationSignal) {
  ApacheOptions o;
  o.mpm = "prefork";
  o.moduleFile = ORV_MODULE_FILE;
  o.config = ApiHost();
  ApacheServer apache(o);
  ASSERT_EQ(HttpRequest(apache.Port(), "/orv/api/smAbout/App").status, 401);  // anonymous
  // The threads besides each child's main thread are the server's.
  std::vector<std::pair<int, int>> threads;
  ASSERT_TRUE(Eventually([&] {
    threads.clear();
    for (const int child : apache.Children()) {
      for (const int tid : ApacheServer::Threads(child))
        if (tid != child) threads.emplace_back(child, tid);
    }
    return !threads.empty();
  }));
  for (const auto& [child, tid] : threads) {
    const auto blocked = ApacheServer::BlockedSignals(child, tid);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGWINCH}) {
      EXPECT_NE(blocked & (1ull << (sig - 1)), 0u) << "signal " << sig << " on thread " << tid;
    }
  }
}

// Whether a child of the server has a file mapped into its memory now.
bool Mapped(const ApacheServer& apache, const fs::path& file) {
  for (const int child : apache.Children()) {
    if (Slurp("/proc/" + std::to_string(child) + "/maps").find(file.string()) != std::string::npos) return true;
  }
  return false;
}

// A request whose answer the client stops reading after its first bytes: the
// rest of the file waits in the web server, which holds what it sends it from.
// The web server reads the first piece of the file (mapped, or copied into
// buffers) before it writes a byte, so once the client has its first bytes
// that piece is held, for as long as some of it stays unsent.
class StalledDownload {
 public:
  StalledDownload(std::uint16_t port, const std::string& path) : connection_(port, 4096) {
    connection_.Send("GET " + path + " HTTP/1.1\r\nHost: api.test\r\n\r\n");
    if (connection_.ReadSome().empty()) throw std::runtime_error("no answer for " + path);
  }

 private:
  RawConnection connection_;
};

TEST(ApacheStaticFileTest, EnableMmapIsHonouredForTheModulesFiles) {
  const std::string big(24u << 20, 'x');
  ApacheOptions o;
  o.moduleFile = ORV_MODULE_FILE;
  o.files = {{"mmap/big.css", big}, {"nommap/big.css", big}};
  o.config = ApiHost({"<Location \"/nommap/\">", "EnableMMAP Off", "</Location>"});
  o.config.insert(o.config.begin(), {
                                        "CoreDumpDirectory /tmp",  // the children's maps stay readable
                                        // Sent by reading the file, never by sendfile, which maps nothing.
                                        "EnableSendfile Off",
                                        // A send buffer the system may not grow: it takes a few
                                        // kilobytes of a mapped 4 MiB piece, never the whole file.
                                        "SendBufferSize 8192",
                                    });
  ApacheServer apache(o);
  const StalledDownload off(apache.Port(), "/nommap/big.css");
  const StalledDownload on(apache.Port(), "/mmap/big.css");
  // With the default (on) the file is mapped while it is sent; with EnableMMAP Off it never is.
  EXPECT_TRUE(Mapped(apache, apache.ModuleFolder() / "mmap" / "big.css"));
  EXPECT_FALSE(Mapped(apache, apache.ModuleFolder() / "nommap" / "big.css"));
}

// The functions of other libraries the module's file calls, by name.
std::vector<std::string> ImportedFunctions(const std::string& file) {
  std::vector<std::string> names;
  FILE* nm = ::popen(("nm -D --undefined-only --format=posix '" + file + "' 2>/dev/null").c_str(), "r");
  if (!nm) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, nm)) {
    std::string name(line, std::strcspn(line, " @\n"));
    if (!name.empty()) names.push_back(name);
  }
  ::pclose(nm);
  return names;
}

TEST(ApacheModuleFileTest, TheModuleChangesNoSettingOfTheWholeProcess) {
  // The allocator's tuning, the locale and the environment belong to the web
  // server and every module in its processes.
  const auto imported = ImportedFunctions(ORV_MODULE_FILE);
  ASSERT_NE(std::find(imported.begin(), imported.end(), "malloc"), imported.end()) << "nm read nothing";
  for (const char* name : {"mallopt", "malloc_trim", "setlocale", "setenv", "putenv", "unsetenv"}) {
    EXPECT_EQ(std::find(imported.begin(), imported.end(), name), imported.end()) << name;
  }
}

TEST(ApacheConfigTest, TheRepositorysSnippetsPassTheConfigurationCheck) {
  const auto load = Slurp(fs::path(ORV_MODULE_CONF).parent_path() / "orvserveradm.load");
  ASSERT_NE(load.find("LoadModule orvserveradm_module "), std::string::npos);
  // What a2enmod would enable takes over no path of any site.
  EXPECT_FALSE(fs::exists(fs::path(ORV_MODULE_CONF).parent_path() / "orvserveradm.conf"));
  std::string conf = "ServerName localhost\nListen 127.0.0.1:1\n"
                     "LoadModule mpm_event_module /usr/lib/apache2/modules/mod_mpm_event.so\n"
                     "LoadModule orvserveradm_module " ORV_MODULE_FILE "\n";
  for (const auto& line : ApiHost()) conf += line + "\n";
  const auto [status, out] = ApacheServer::CheckConfig(conf);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("Syntax OK"), std::string::npos) << out;
}

}  // namespace
}  // namespace orv::test
