// The Apache module under load, measured with wrk over loopback with
// keep-alive (run by hand; needs wrk on the PATH and the Debian apache2):
// GET /orv/api/smAbout/App through the module, against the same Apache
// serving a static file of the same size from its document root. Goal: the
// module answers at least 0.8 times as many requests per second.
//
// The three are measured in turns, several rounds, and the median of each is
// kept, so a change in the machine's load touches all of them alike.
//
//   module_http_bench [seconds per run, default 10] [connections, default 32] [mpm, default event]
//                     [rounds, default 3]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apache_server.h"
#include "wrk_run.h"

namespace {

using orv::bench::Median;
using orv::bench::RunWrk;

double Wrk(std::uint16_t port, const std::string& path, int seconds, int connections) {
  return RunWrk("wrk -t2 -c" + std::to_string(connections) + " -d" + std::to_string(seconds) +
                "s http://127.0.0.1:" + std::to_string(port) + path);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  const int connections = argc > 2 ? std::atoi(argv[2]) : 32;
  const std::string mpm = argc > 3 ? argv[3] : "event";
  const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;

  orv::test::ApacheOptions options;
  options.mpm = mpm;
  options.moduleFile = ORV_MODULE_FILE;
  // The static file twice: with the web server's defaults, and without
  // memory-mapping, which costs a mapping per request in a threaded MPM.
  options.config = {"Include " + std::string(ORV_MODULE_CONF),
                    "<Location \"/plain/\">",
                    "  SetHandler none",
                    "</Location>",
                    "<Location \"/plain/nommap/\">",
                    "  EnableMMAP Off",
                    "</Location>"};
  orv::test::ApacheServer apache(options);

  const auto about = orv::test::HttpRequest(apache.Port(), "/orv/api/smAbout/App");
  if (about.status != 200) {
    std::fprintf(stderr, "smAbout answered %ld: %s\n", about.status, about.body.c_str());
    return 1;
  }
  namespace fs = std::filesystem;
  for (const auto& dir : {apache.Folder() / "docs" / "plain", apache.Folder() / "docs" / "plain" / "nommap"}) {
    fs::create_directories(dir);
    std::ofstream(dir / "about.json", std::ios::binary) << about.body;
    fs::permissions(dir, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(dir / "about.json", fs::perms::others_read, fs::perm_options::add);
  }
  for (const char* path : {"/plain/about.json", "/plain/nommap/about.json"}) {
    const auto check = orv::test::HttpRequest(apache.Port(), path);
    if (check.status != 200 || check.body != about.body) {
      std::fprintf(stderr, "%s is not served (%ld)\n", path, check.status);
      return 1;
    }
  }

  std::printf("Apache %s MPM, %d connections, %d rounds of %d s per run, body %zu bytes\n", mpm.c_str(), connections,
              rounds, seconds, about.body.size());
  const char* paths[] = {"/orv/api/smAbout/App", "/plain/about.json", "/plain/nommap/about.json"};
  std::vector<double> runs[3];
  for (int r = 0; r < rounds; ++r) {
    for (int i = 0; i < 3; ++i) runs[i].push_back(Wrk(apache.Port(), paths[i], seconds, connections));
  }
  const double module = Median(runs[0]), file = Median(runs[1]), fileNoMmap = Median(runs[2]);
  std::printf("GET %-28s %10.0f requests/s\n", paths[0], module);
  std::printf("GET %-28s %10.0f requests/s   ratio %5.2f (goal >= 0.80)\n", paths[1], file,
              file > 0 ? module / file : 0.0);
  std::printf("GET %-28s %10.0f requests/s   ratio %5.2f\n", paths[2], fileNoMmap,
              fileNoMmap > 0 ? module / fileNoMmap : 0.0);
  return 0;
}
