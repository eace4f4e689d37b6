// What the Apache module's layers add to the order import (run by hand;
// needs the Debian apache2 and the Firebird server of the tests:
// ORV_TEST_FB_SERVER and ORV_TEST_FB_PASSWORD). In turns, several rounds,
// the median kept:
//
// - a batch of 50 new orders POSTed to smAdmSalesOrders/ImportOrders of the
//   module inside Apache, against
// - the same domain calls in-process (the check that the order is the
//   user's, the import of each order, its look for an earlier quote
//   included) on the same server database.
//
// Goal: the module's batch takes at most 1.2 times the in-process one.
//
//   module_import_bench [rounds, default 5]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apache_server.h"
#include "app_paths.h"
#include "dao_adm_sales_order.h"
#include "database_manager.h"
#include "domain_test_env.h"
#include "lib_directories.h"
#include "lib_hash.h"
#include "login_fixtures.h"
#include "model_sales_order.h"
#include "quote_fixtures.h"
#include "remote_value.h"
#include "test_database.h"
#include "user_order_scope.h"
#include "wrk_run.h"

namespace {

constexpr int kOrders = 50;

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// An order of ANA's (user 15, salesman 7) on her lists.
std::string OrderJson(int id) {
  return R"({"id":)" + std::to_string(id) +
         R"(,"dateIssue":"2025-03-10T00:00:00.000Z","salesMan":[{"id":7}],"company":{"id":1},"priceList":{"id":3},)"
         R"("payments":[{"paymCond":{"id":10},"finanDocum":{"initials":"BOL"}}]})";
}

double Millis(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Milliseconds for the batch of orders first..first+49 through Apache.
double ModuleBatch(std::uint16_t port, const std::string& auth, int first) {
  std::string batch = "[";
  for (int i = 0; i < kOrders; ++i) batch += (i ? "," : "") + OrderJson(first + i);
  batch += "]";
  const auto start = std::chrono::steady_clock::now();
  const auto r = orv::test::HttpRequest(port, "/orv/api/smAdmSalesOrders/ImportOrders", "POST", batch,
                                        {auth, "Content-Type: application/json"});
  const double ms = Millis(start);
  if (r.status != 200 || r.body.find("\"success\":false") != std::string::npos) {
    std::fprintf(stderr, "unexpected answer: %ld %s\n", r.status, r.body.substr(0, 300).c_str());
    std::exit(1);
  }
  return ms;
}

// Milliseconds for the same calls in-process.
double DomainBatch(int first) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kOrders; ++i) {
    orv::TOrvModelSalesOrder order;
    order.FromJSON(OrderJson(first + i));
    order.PriceList->UpdatePrice = false;
    if (const auto refused = orv::TOrvUserOrderScope(15).Check(order)) {
      std::fprintf(stderr, "order refused: %s\n", refused->c_str());
      std::exit(1);
    }
    orv::TOrvDAOAdmSalesOrder orders;
    std::int64_t existing = 0;
    if (!orders.ImportAppOrder(order, false, false, existing)) {
      std::fprintf(stderr, "insert failed: %s\n", orders.MessageResult().c_str());
      std::exit(1);
    }
  }
  return Millis(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const auto server = orv::test::serverParams();
  if (!server) {
    std::fprintf(stderr, "no Firebird server: set ORV_TEST_FB_SERVER and ORV_TEST_FB_PASSWORD\n");
    return 1;
  }
  orv::test::TestDatabase db(
      *server, orv::test::QuoteFixtureScript() +
                   orv::test::LoginFixtureScript({"CEP", "PAISES", "FILIAL", "USUARIOS", "VENDEDOR", "LIVRE", "TABELA"}) +
                   orv::test::LoginFixtureRows());

  orv::test::ApacheOptions options;
  options.moduleFile = ORV_MODULE_FILE;
  options.config = {"LoadModule headers_module /usr/lib/apache2/modules/mod_headers.so", "<VirtualHost *>",
                    "Include " + std::string(ORV_MODULE_CONF), "</VirtualHost>"};
  options.privateFiles = {{"ConfigDB/OrvMainDB.cfg", Lines(db.params().toLines())}};
  orv::test::ApacheServer apache(options);
  const std::string auth =
      "Authorization: Basic " + orv::remote::Base64Encode("ANA:" + orv::TOrvLibHash::Sha256Hex("SEGREDO"));

  orv::test::TempDir app("orvbench");
  orv::SetAppFolder(app.path());
  orv::TORVLibDirectories::Init();
  orv::test::DomainTestEnv::writeParamFile(app.file("ConfigDB/OrvMainDB.cfg"), db.params());
  orv::TDmdManagerConn::CreateInstance();

  // Warm both paths, then alternate; each round imports new orders.
  int next = 100000;
  ModuleBatch(apache.Port(), auth, next);
  next += kOrders;
  DomainBatch(next);
  next += kOrders;
  std::vector<double> module, domain;
  for (int r = 0; r < rounds; ++r) {
    module.push_back(ModuleBatch(apache.Port(), auth, next));
    next += kOrders;
    domain.push_back(DomainBatch(next));
    next += kOrders;
  }
  orv::TDmdManagerConn::ReleaseInstance();
  orv::SetAppFolder("");

  const double m = orv::bench::Median(module), d = orv::bench::Median(domain);
  std::printf("%d rounds of a %d-order batch, median\n", rounds, kOrders);
  std::printf("module in Apache  %8.1f ms a batch\n", m);
  std::printf("domain in-process %8.1f ms a batch\n", d);
  std::printf("ratio             %8.2f (goal: at most 1.20)\n", d > 0 ? m / d : 0.0);
  return 0;
}
