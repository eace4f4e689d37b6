// 1,000 small GETs over one kept connection to the loopback fake platform:
// through the outgoing HTTP component, and through libcurl's easy interface
// alone doing the same (one handle, the answer gathered into a string). The
// goal: the component at 0.9 times the bare rate or better. Compare medians
// of interleaved repetitions:
//   http_client_bench --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true
//                     --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>

#include "http_client.h"
#include "http_test_server.h"

namespace {

constexpr int kRequests = 1000;
constexpr const char* kBody = R"({"id":1,"sku":"ABC-01","stock":3})";

orv::test::HttpTestServer& Server() {
  static orv::test::HttpTestServer server;
  static bool scripted = [] {
    server.on("GET", "/products/1", orv::test::FakeReply(200, kBody));
    return true;
  }();
  (void)scripted;
  return server;
}

void Component(benchmark::State& state) {
  const std::string url = Server().baseUrl() + "/products/1";
  orv::http::HttpClient client;
  const orv::http::HttpRequest request{orv::http::Method::Get, url, {{"Accept", "application/json"}}, std::nullopt,
                                       std::nullopt};
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      const auto answer = client.Perform(request);
      if (answer.Status != 200) state.SkipWithError("status");
      benchmark::DoNotOptimize(answer.Body.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}

std::size_t Gather(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

void BareCurl(benchmark::State& state) {
  const std::string url = Server().baseUrl() + "/products/1";
  CURL* h = curl_easy_init();
  curl_slist* fields = curl_slist_append(nullptr, "Accept: application/json");
  std::string body;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, fields);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Gather);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      body.clear();
      long status = 0;
      if (curl_easy_perform(h) != CURLE_OK) state.SkipWithError("perform");
      curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
      if (status != 200) state.SkipWithError("status");
      benchmark::DoNotOptimize(body.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
  curl_slist_free_all(fields);
  curl_easy_cleanup(h);
}

BENCHMARK(Component)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareCurl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
