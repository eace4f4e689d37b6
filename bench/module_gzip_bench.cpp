// What loading the Apache module costs the other sites of the same server
// (run by hand; needs wrk on the PATH and the Debian apache2 with
// mod_deflate). Two servers side by side, configured alike, one with the
// module loaded and its virtual host, one without: a 64 KiB text file of a
// second virtual host the module does not serve, compressed by mod_deflate
// for a client that accepts gzip, as Debian's default configuration does.
// Before the runs, the module's server takes large bodies (the registration
// pair's call, 15 MB each), as an app's batches come, so that whatever they
// leave in its children is there while the file is served.
//
// The servers are measured in turns, several rounds, and the median of each
// is kept. Goal: the server with the module at least 0.95 times the other.
//
//   module_gzip_bench [seconds per run, default 5] [connections, default 32] [mpm, default event]
//                     [rounds, default 3]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apache_server.h"
#include "remote_value.h"
#include "wrk_run.h"

namespace {

namespace fs = std::filesystem;
using orv::bench::Median;
using orv::bench::RunWrk;

const std::string kPairUser(64, 'a');
const std::string kPairPassword(64, 'b');

double Wrk(std::uint16_t port, int seconds, int connections) {
  return RunWrk("wrk -t2 -c" + std::to_string(connections) + " -d" + std::to_string(seconds) +
                "s -H 'Host: static.test' -H 'Accept-Encoding: gzip' http://127.0.0.1:" + std::to_string(port) +
                "/page.css");
}

// A style sheet of 64 KiB that compresses as text does.
std::string Page() {
  std::string page;
  for (int i = 0; page.size() < 64 * 1024; ++i) {
    page += ".item-" + std::to_string(i) + " { margin: " + std::to_string(i % 17) + "px; color: #" +
            std::to_string(100000 + i * 7919 % 900000) + "; }\n";
  }
  page.resize(64 * 1024);
  return page;
}

orv::test::ApacheOptions Options(const std::string& mpm, bool withModule) {
  orv::test::ApacheOptions o;
  o.mpm = mpm;
  o.config = {"LoadModule headers_module /usr/lib/apache2/modules/mod_headers.so",
              "LoadModule deflate_module /usr/lib/apache2/modules/mod_deflate.so",
              // the first host answers every other name: the static site
              "<VirtualHost *>", "  ServerName static.test", "  SetOutputFilter DEFLATE", "</VirtualHost>",
              "<VirtualHost *>", "  ServerName api.test", "  Include " + std::string(ORV_MODULE_CONF), "</VirtualHost>"};
  // Prefork: children enough for every connection from the start and kept
  // between runs, so both servers are measured serving, not making children.
  if (mpm == "prefork") o.config.insert(o.config.begin(), {"StartServers 40", "MinSpareServers 40", "MaxSpareServers 80"});
  if (withModule) {
    o.moduleFile = ORV_MODULE_FILE;
    o.privateFiles = {{"ConfigDB/OrvServerAdmAuth.cfg",
                       "RegisterUser=" + kPairUser + "\nRegisterPassword=" + kPairPassword + "\n"}};
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const auto [seconds, connections, mpm, rounds] = orv::bench::ParseHttpBenchArgs(argc, argv);
  orv::test::ApacheServer with(Options(mpm, true));
  orv::test::ApacheServer without(Options(mpm, false));
  const std::string page = Page();
  for (const auto* apache : {&with, &without}) {
    std::ofstream(apache->Folder() / "docs" / "page.css", std::ios::binary) << page;
    fs::permissions(apache->Folder() / "docs" / "page.css", fs::perms::others_read, fs::perm_options::add);
    const auto check = orv::test::HttpRequest(apache->Port(), "/page.css", "GET", {},
                                              {"Host: static.test", "Accept-Encoding: gzip"});
    if (check.status != 200 || check.Header("content-encoding") != "gzip") {
      std::fprintf(stderr, "the static site does not answer gzip (%ld, \"%s\")\n", check.status,
                   check.Header("content-encoding").c_str());
      return 1;
    }
  }

  // Large bodies through the module: read, parsed and refused by the call.
  const std::string body = "{\"filler\":[" + std::string(15'000'000, ' ') + "1]}";
  const std::string pair = "Authorization: Basic " + orv::remote::Base64Encode(kPairUser + ":" + kPairPassword);
  int answered = 0;
  for (int i = 0; i < 40; ++i) {
    const auto r = orv::test::HttpRequest(with.Port(), "/orv/api/smAdmUser/Register", "POST", body,
                                          {"Host: api.test", pair, "Content-Type: application/json"});
    if (r.status != 401 && r.status != 404) ++answered;
  }
  std::printf("Apache %s MPM, %d connections, %d rounds of %d s per run; %d of 40 large bodies taken by the module\n",
              mpm.c_str(), connections, rounds, seconds, answered);

  std::vector<double> withModule, withoutModule;
  for (int r = 0; r < rounds; ++r) {
    withModule.push_back(Wrk(with.Port(), seconds, connections));
    withoutModule.push_back(Wrk(without.Port(), seconds, connections));
  }
  const double a = Median(withModule), b = Median(withoutModule);
  std::printf("gzip of a 64 KiB file, with the module %10.0f vs without %10.0f requests/s   ratio %5.2f (goal >= 0.95)\n",
              a, b, b > 0 ? a / b : 0.0);
  return 0;
}
