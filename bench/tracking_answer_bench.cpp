// One app call of Tracking whose carrier answers one freight bill with a
// huge event list (100,000 events by default, a minute apart, oldest
// first), through the shipping data-access object against a loopback fake
// carrier: the wall time of the call, the answer read and the tracking
// written. Embedded database, in process, the call's Timeout at its ceiling
// (120 s) so that nothing is cut short. Each carrier is one run:
//   tracking_answer_bench --benchmark_filter=BrasPress
//   tracking_answer_bench --benchmark_filter=JTExpress
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "carrier_calls.h"
#include "carrier_fixtures.h"
#include "dao_shipping.h"
#include "domain_test_env.h"
#include "http_test_server.h"
#include "json_text.h"

namespace {

using namespace orv;
using namespace orv::test;

constexpr int kEvents = 100000;

std::unique_ptr<DomainTestEnv> g_env;

void Run(const std::string& sql) { g_env->main().run(sql); }

// "dd/mm/yyyy hh:nn:ss" style texts of event n, from 01/11/2026 00:00.
std::string When(int n, const char* format) {
  char text[40];
  std::snprintf(text, sizeof text, format, 1 + n / 1440 % 28, n % 1440 / 60, n % 60);
  return text;
}

std::string BrasPressAnswer() {
  std::string out = R"({"conhecimentos":[{"status":"EM ROTA","numero":"98765","timeLine":[)";
  for (int n = 0; n < kEvents; ++n)
    out += std::string(n ? "," : "") + R"({"data":")" + When(n, "%02d/11/2026 %02d:%02d:00") +
           R"(","descricao":"Em transferência para a unidade )" + std::to_string(n) + "\"}";
  return out + "]}]}";
}

std::string JTExpressAnswer() {
  std::string out = R"({"code":"1","msg":"success","data":[{"billCode":"JT0002","details":[)";
  for (int n = 0; n < kEvents; ++n)
    out += std::string(n ? "," : "") + R"({"scanType":"Transferencia","billCode":"JT0002","scanTime":")" +
           When(n, "2026-11-%02d %02d:%02d:00") + R"(","desc":"Em transferencia )" + std::to_string(n) + "\"}";
  return out + "]}]}";
}

void Tracking(benchmark::State& state, int environment, const std::string& answer, const std::string& codeApp) {
  HttpTestServer fake;
  fake.setDefault(FakeReply(200, answer));
  Run("delete from INTEGRACAO_TRANSP_FORNECEDOR; delete from INTEGRACAO_REST; delete from "
      "CONHECIMENTO_FRETE_TRACKING;"
      "insert into INTEGRACAO_TRANSP_FORNECEDOR values (1, 60, " +
      std::to_string(environment) +
      ");"
      "insert into INTEGRACAO_REST (FILIAL, ENVIRONMENT, ACTIVE, BASE_URL, RESOURCE_URI, CONSUMER_KEY, "
      "CONSUMER_SECRET, CODE_APP, ACCESS_TOKEN, EXPIRATION_ACCESS_TOKEN, SYNC_TIME_START, SYNC_TIME_END) values (1, " +
      std::to_string(environment) + ", 1, '" + fake.baseUrl() + "', '/x/', 'usuario', 's3nh4', '" + codeApp +
      "', 'tok', '2030-12-31', '00:00:00', '23:59:59')");
  TOrvCarrierCallSettings limits;
  limits.Timeout = TOrvCarrierCallSettings::kMaxTimeout;
  TOrvCarrierCallSettings::SetCurrent(limits);
  const json::Object filter =
      json::Parse(R"({"codigoEmpresa":1,"conhecFreteId":7,"fornecedorId":60,"atualizaCteApi":true})").AsObject();
  bool ok = false;
  std::string message;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    TOrvDAOShipping dao;
    std::optional<json::Object> data;
    ok = dao.Tracking(filter, data);
    message = dao.MessageResult();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
  state.counters["rows"] = static_cast<double>(
      DomainTestEnv::queryInt(g_env->main(), "select count(*) from CONHECIMENTO_FRETE_TRACKING"));
  state.counters["answer_MB"] = static_cast<double>(answer.size()) / (1 << 20);
  if (!ok) state.SkipWithError(("tracking failed: " + message).c_str());
}

void BM_BrasPressTracking(benchmark::State& state) { Tracking(state, 20, BrasPressAnswer(), ""); }
void BM_JTExpressTracking(benchmark::State& state) { Tracking(state, 23, JTExpressAnswer(), "CUST01/senha"); }

BENCHMARK(BM_BrasPressTracking)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JTExpressTracking)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  g_env = std::make_unique<DomainTestEnv>(
      CarrierFixtureScript() + JTExpressTablesScript() +
          "insert into INTEGRACAO_ENVIROMENT (ENVIROM_ID, ENVIROM_CLASS) values (20, 'BrasPressRESTV1');\n"
          "insert into INTEGRACAO_ENVIROMENT (ENVIROM_ID, ENVIROM_CLASS) values (23, 'JTExpressRESTV1');\n"
          "insert into FILIAL (CODIGO, CNPJ) values (1, '01.234.567/0001-89');\n",
      false);
  // freight bill 7 of supplier 60 carries invoice 100 (number 4567) of order 21
  Run("insert into FORNECEDOR (CODIGO) values (60);"
      "insert into FATURA (CODIGO, FILIAL, FATURA, TRANSPORTE, NUM_PE) values (100, 1, '4567', 60, 21);"
      "insert into PEDIDO (CODIGO, NUM_FA, NUM_CONHEC) values (21, 100, 'JT0002');"
      "insert into CONHECIMENTO_FRETE (LANCAMENTO, FILIAL, TIPO_PESSOA, CODIGO_PESSOA) values (7, 1, 'FOR', 60);"
      "insert into CONHECIMENTO_FRETE_MOVIMENTO (CONHECIMENTO_FRETE, FATURA, COMPRA) values (7, 100, 0);"
      "insert into CONHECIMENTO_FRETE_PEDIDOS (CONHECIMENTO_FRETE, PEDIDO) values (7, 21);");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DomainTestEnv::drainBackground();
  g_env.reset();
  return 0;
}
