// The built module inside a real Apache, under the event and the prefork MPM.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "apache_server.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPage = "<html><head><title>Orvane Sistemas</title></head><body>Version: 1.0</body></html>";
constexpr const char* kSecret = "segredo-de-fora";

std::string Snippet() {
  std::ifstream in(ORV_MODULE_CONF);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ApacheModuleTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ApacheOptions o;
    o.mpm = GetParam();
    o.moduleFile = ORV_MODULE_FILE;
    o.files = {{"x.css", "body{color:red}"},
               {"js/app.js", "var app;"},
               {"a.txt", kSecret},
               {"templates/a.html", kSecret},
               {"t.HTML", "<p>ok</p>"}};
    o.config = {"Include " + std::string(ORV_MODULE_CONF)};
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

  HttpReply Get(const std::string& path, const std::string& method = "GET", const std::string& body = {}) {
    return HttpRequest(apache_->Port(), path, method, body);
  }

  std::unique_ptr<ApacheServer> apache_;
};

TEST_P(ApacheModuleTest, TheFixedPageAndStaticFilesNeverAFileFromOutside) {
  const struct {
    const char* path;
    const char* contentType;
    const char* body;
  } cases[] = {
      {"/", "text/html", kPage},
      {"/x.css", "text/css", "body{color:red}"},
      {"/js/app.js", "text/javascript", "var app;"},
      {"/t.HTML", "text/html", "<p>ok</p>"},
      {"/a.txt", "text/html", kPage},
      {"/templates/a.html", "text/html", kPage},
      {"/tpl.html", "text/html", kPage},
      {"/link.css", "text/html", kPage},
      {"/out/secret.css", "text/html", kPage},
      {"/../outside/secret.css", "text/html", kPage},
      {"/%2e%2e/outside/secret.css", "text/html", kPage},
      {"/%2E%2E/%2E%2E/etc/passwd", "text/html", kPage},
      {"/..%2foutside%2fsecret.css", "text/html", kPage},
      {"/..%5coutside%5csecret.css", "text/html", kPage},
      {"/%252e%252e/outside/secret.css", "text/html", kPage},
      {"/js/../x.css", "text/css", "body{color:red}"},  // resolved by the web server inside the folder
      {"/nada.css", "text/html", kPage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto r = Get(c.path);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.Header("content-type"), c.contentType);
    EXPECT_EQ(r.Header("access-control-allow-origin"), "*");
    EXPECT_EQ(r.body, c.body);
  }
  EXPECT_EQ(Get("/etc/passwd").body, kPage);
  const auto head = Get("/x.css", "HEAD");
  EXPECT_EQ(head.Header("content-length"), "15");
  EXPECT_EQ(head.body, "");
}

TEST_P(ApacheModuleTest, RestCallsAnswerInTheServersFormWithTheCorsHeader) {
  const auto about = Get("/orv/api/smAbout/App");
  EXPECT_EQ(about.status, 200);
  EXPECT_EQ(about.Header("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(about.Header("access-control-allow-origin"), "*");
  EXPECT_EQ(about.headers.count("pragma"), 0u);  // the session ended with the call
  EXPECT_EQ(about.body,
            R"({"result":[{"version":"1.6","appName":"Orvane ADM","company":"Orvane Sistemas",)"
            R"("email":"suporte@orvane.com.br","site":"https://www.orvane.com.br","phone":"55 11 3456-7890"}]})");

  const struct {
    const char* method;
    const char* path;
    long status;
    const char* body;
  } errors[] = {
      {"GET", "/orv/api/smAdmUser/User", 404, R"({"error":"Classe \"smAdmUser\" não encontrada"})"},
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
  EXPECT_NE(apache_->ErrorLog().find("Classe \"smAdmUser\" n"), std::string::npos);
}

TEST_P(ApacheModuleTest, ConcurrentRequestsEachGetTheirOwnAnswer) {
  const auto about = Get("/orv/api/smAbout/App").body;
  constexpr int kThreads = 8, kRequests = 25;
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      try {
        for (int i = 0; i < kRequests; ++i) {
          const bool rest = (i + t) % 2 == 0;
          const auto r = Get(rest ? "/orv/api/smAbout/App" : "/x.css");
          if (r.status != 200 || r.body != (rest ? about : "body{color:red}")) failures[t] = r.body;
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

TEST(ApacheConfigTest, TheRepositorysSnippetsPassTheConfigurationCheck) {
  std::ifstream load(fs::path(ORV_MODULE_CONF).parent_path() / "orvserveradm.load");
  std::stringstream loadText;
  loadText << load.rdbuf();
  ASSERT_NE(loadText.str().find("LoadModule orvserveradm_module "), std::string::npos);
  const auto [status, out] = ApacheServer::CheckConfig(
      "ServerName localhost\nListen 127.0.0.1:1\n"
      "LoadModule mpm_event_module /usr/lib/apache2/modules/mod_mpm_event.so\n"
      "LoadModule orvserveradm_module " ORV_MODULE_FILE "\n" + Snippet());
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("Syntax OK"), std::string::npos) << out;
}

}  // namespace
}  // namespace orv::test
