#pragma once
// What the HTTP benches share: a wrk run read back, and the median of rounds.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace orv::bench {

// Runs a wrk command line; its requests per second, 0 when wrk did not run.
inline double RunWrk(const std::string& command) {
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return 0;
  double rps = 0;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    if (std::sscanf(line, "Requests/sec: %lf", &rps) == 1) break;
  }
  ::pclose(p);
  return rps;
}

// wrk against one path with one keep-alive connection per session (a wrk
// thread each, the session in its Pragma header); requests per second, 0
// when wrk did not run.
inline double RunWrkPerSession(std::uint16_t port, const std::string& path, const std::vector<std::string>& sessions,
                               int seconds) {
  const std::string script = "/tmp/orv_wrk_sessions_" + std::to_string(::getpid()) + ".lua";
  FILE* f = std::fopen(script.c_str(), "w");
  if (!f) return 0;
  std::fputs("local sessions = {", f);
  for (const auto& s : sessions) std::fprintf(f, "\"%s\",", s.c_str());
  std::fputs("}\nlocal n = 0\nfunction setup(thread)\n  n = n + 1\n  thread:set(\"sid\", sessions[n])\nend\n"
             "function init(args)\n  wrk.headers[\"Pragma\"] = \"dssession=\" .. sid\nend\n",
             f);
  std::fclose(f);
  const std::string n = std::to_string(sessions.size());
  const double rps = RunWrk("wrk -t" + n + " -c" + n + " -s " + script + " -d" + std::to_string(seconds) +
                            "s http://127.0.0.1:" + std::to_string(port) + path);
  std::remove(script.c_str());
  return rps;
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace orv::bench
