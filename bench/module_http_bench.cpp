// The Apache module under load, measured with wrk over loopback with
// keep-alive (run by hand; needs wrk on the PATH and the Debian apache2), all
// in one Apache with the module's snippet in its virtual host:
//
// - GET /orv/api/smAbout/App through the module against a static file of the
//   same size served by Apache's core with EnableMMAP Off. Goal: at least 0.8.
// - A static file of the module's folder against the same file served by the
//   core with the same settings, EnableMMAP on and off, at the size of the
//   smAbout answer and at 256 KiB. Goal: at least 0.8 each.
//
// The paths are measured in turns, several rounds, and the median of each is
// kept, so a change in the machine's load touches all of them alike.
//
//   module_http_bench [seconds per run, default 5] [connections, default 32] [mpm, default event]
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

namespace fs = std::filesystem;
using orv::bench::Median;
using orv::bench::RunWrk;

double Wrk(std::uint16_t port, const std::string& path, int seconds, int connections) {
  return RunWrk("wrk -t2 -c" + std::to_string(connections) + " -d" + std::to_string(seconds) +
                "s http://127.0.0.1:" + std::to_string(port) + path);
}

void Write(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

// The web server's children may run as nobody.
void OpenToAll(const fs::path& folder) {
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    fs::permissions(e.path(), fs::perms::others_read | (e.is_directory() ? fs::perms::others_exec : fs::perms::none),
                    fs::perm_options::add);
  }
}

struct Pair {
  std::string what;
  std::string path;      // measured
  std::string baseline;  // its baseline
};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  const int connections = argc > 2 ? std::atoi(argv[2]) : 32;
  const std::string mpm = argc > 3 ? argv[3] : "event";
  const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;

  orv::test::ApacheOptions options;
  options.mpm = mpm;
  options.moduleFile = ORV_MODULE_FILE;
  // The module's files under /f/, the core's under /plain/f/; the same
  // EnableMMAP Off below nommap/ for both.
  options.config = {"LoadModule headers_module /usr/lib/apache2/modules/mod_headers.so",
                    "<VirtualHost *>",
                    "Include " + std::string(ORV_MODULE_CONF),
                    "<Location \"/plain/\">",
                    "  SetHandler none",
                    "</Location>",
                    "<LocationMatch \"/nommap/\">",
                    "  EnableMMAP Off",
                    "</LocationMatch>",
                    "</VirtualHost>"};
  orv::test::ApacheServer apache(options);

  const auto about = orv::test::HttpRequest(apache.Port(), "/orv/api/smAbout/App");
  if (about.status != 200) {
    std::fprintf(stderr, "smAbout answered %ld: %s\n", about.status, about.body.c_str());
    return 1;
  }
  const std::pair<const char*, std::string> files[] = {{"small.css", about.body},
                                                       {"large.css", std::string(256u << 10, 'x')}};
  for (const auto& [name, content] : files) {
    for (const char* dir : {"f", "f/nommap"}) {
      Write(apache.ModuleFolder() / dir / name, content);
      Write(apache.Folder() / "docs" / "plain" / dir / name, content);
    }
  }
  OpenToAll(apache.ModuleFolder());
  OpenToAll(apache.Folder() / "docs");
  for (const auto& [name, content] : files) {
    for (const char* dir : {"f", "f/nommap"}) {
      for (const std::string prefix : {"/", "/plain/"}) {
        const auto path = prefix + dir + "/" + name;
        const auto check = orv::test::HttpRequest(apache.Port(), path);
        if (check.status != 200 || check.body != content) {
          std::fprintf(stderr, "%s is not served (%ld)\n", path.c_str(), check.status);
          return 1;
        }
      }
    }
  }

  const std::vector<Pair> pairs = {
      {"smAbout/App vs core file, mmap off", "/orv/api/smAbout/App", "/plain/f/nommap/small.css"},
      {"module file vs core, small, mmap on", "/f/small.css", "/plain/f/small.css"},
      {"module file vs core, small, mmap off", "/f/nommap/small.css", "/plain/f/nommap/small.css"},
      {"module file vs core, 256 KiB, mmap on", "/f/large.css", "/plain/f/large.css"},
      {"module file vs core, 256 KiB, mmap off", "/f/nommap/large.css", "/plain/f/nommap/large.css"},
  };
  std::vector<std::string> paths;
  for (const auto& p : pairs) {
    for (const auto& path : {p.path, p.baseline}) {
      if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    }
  }
  std::printf("Apache %s MPM, %d connections, %d rounds of %d s per run, smAbout body %zu bytes\n", mpm.c_str(),
              connections, rounds, seconds, about.body.size());
  std::vector<std::vector<double>> runs(paths.size());
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
      runs[i].push_back(Wrk(apache.Port(), paths[i], seconds, connections));
    }
  }
  const auto rate = [&](const std::string& path) {
    return Median(runs[std::find(paths.begin(), paths.end(), path) - paths.begin()]);
  };
  for (const auto& p : pairs) {
    const double measured = rate(p.path), baseline = rate(p.baseline);
    std::printf("%-40s %10.0f vs %10.0f requests/s   ratio %5.2f (goal >= 0.80)\n", p.what.c_str(), measured,
                baseline, baseline > 0 ? measured / baseline : 0.0);
  }
  return 0;
}
