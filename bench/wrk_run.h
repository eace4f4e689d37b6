#pragma once
// What the HTTP benches share: a wrk run read back, and the median of rounds.
#include <algorithm>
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

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace orv::bench
