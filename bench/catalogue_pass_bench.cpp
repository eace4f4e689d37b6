// The passes of a platform sent the products changed (ROI Commerce's client,
// against a loopback fake of its store) over 1,000 products changed at once,
// until every change went: with a read-write transaction another attachment
// keeps open across all the passes (the stamp pinned at its start, as an ERP
// screen that commits retaining pins it), side by side with none held. The
// counter "writes_per_change" is the product writes the store got for each
// change (1.0: each change sent once); "passes" the passes it took (the bound
// is 25 a pass). The products are written in an embedded database.
//   catalogue_pass_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "background_runner.h"
#include "base/dmd_integration_orvadm.h"
#include "db/integration_lookups_db.h"
#include "db/integration_records_db.h"
#include "domain_test_env.h"
#include "fb_connection.h"
#include "fixed_clock.h"
#include "format_settings.h"
#include "http_test_server.h"
#include "integration_fixtures.h"
#include "roi_commerce/roi_commerce_rest_v1.h"

namespace {

using namespace orv;

constexpr int kProducts = 1000;
constexpr int kMaxPasses = 100;

// The store: a product found by its code, made by POST (its answer names
// its id) and changed by PUT; every write counted.
class Store {
 public:
  Store() {
    server_.respondWith([this](const test::RecordedRequest& r) -> std::optional<test::FakeReply> {
      if (r.path.rfind("/api/produtos", 0) != 0) return std::nullopt;
      if (r.method == "GET") {
        if (r.path != "/api/produtos") return test::FakeReply(200, R"({"produto_id":"1","seo_url":"p"})");
        const auto at = r.query.find("codigo=");
        const std::string code = at == std::string::npos ? "" : r.query.substr(at + 7);
        std::lock_guard lock(mutex_);
        const auto it = ids_.find(code);
        if (it == ids_.end()) return test::FakeReply(200, R"({"produtos":[]})");
        return test::FakeReply(200, R"({"produtos":[{"produto_id":")" + std::to_string(it->second) +
                                        R"(","codigo":")" + code + R"("}]})");
      }
      std::string code = r.body.substr(r.body.find("\"codigo\":\"") + 10);
      code = code.substr(0, code.find('"'));
      std::lock_guard lock(mutex_);
      // in the store's trash: listed by its code, its change answered 404
      if (code == trashed_) return test::FakeReply(404, R"({"status":404,"message":"Produto não encontrado"})");
      ++writes_;
      auto [it, made] = ids_.emplace(code, next_);
      if (made) ++next_;
      return test::FakeReply(200, R"({"status":200,"message":"ok","produto_id":")" + std::to_string(it->second) +
                                      R"("})");
    });
  }
  std::string BaseUrl() const { return server_.baseUrl(); }
  void Trash(const std::string& ACode) {
    std::lock_guard lock(mutex_);
    trashed_ = ACode;
  }
  long Writes() const { return writes_; }

 private:
  test::HttpTestServer server_;
  std::mutex mutex_;
  std::map<std::string, std::int64_t> ids_;
  std::int64_t next_ = 1;
  std::string trashed_;
  std::atomic<long> writes_{0};
};

struct World {
  World() : env(test::StoreQuotesFixtureScript() + Catalogue(), false) {
    // our clock at the database's (a log row's pause moves it on, never the bench)
    const std::string now = test::DomainTestEnv::queryText(
        env.main(),
        "select extract(year from T) || '-' || extract(month from T) || '-' || extract(day from T) || ' ' || "
        "extract(hour from T) || ':' || extract(minute from T) || ':' || cast(floor(extract(second from T)) as "
        "integer) from (select current_timestamp as T from RDB$DATABASE)");
    int y = 0, m = 0, d = 0, h = 0, n = 0, sec = 0;
    std::sscanf(now.c_str(), "%d-%d-%d %d:%d:%d", &y, &m, &d, &h, &n, &sec);
    clock.set(EncodeDateTime(y, m, d, h, n, sec, 0));
    RegisterPlatformClient<TOrvROICommerceRESTV1>("ROICommerceRESTV1");
    SetIntegrationRecords(std::make_shared<TIntegrationRecordsDb>());
    SetIntegrationLookups(std::make_shared<TIntegrationLookupsDb>());
    env.main().run(
        "insert into INTEGRACAO_ENVIROMENT (ENVIROM_ID, ENVIROM_CLASS, ENVIROM_DESCR) values (4, 'ROICommerceRESTV1', "
        "'ROI');\n"
        "insert into INTEGRACAO_REST (FILIAL, ENVIRONMENT, ACTIVE, SYNC_SALESORDER, SYNC_INVOICES, SYNC_SHIPPING, "
        "SYNC_PRODUCTS, SYNC_INVENTORY, SYNC_PRICESLIST, TABELA_PRECOS, SYNC_INVENTORY_STOREID, SYNC_TIME_START, "
        "SYNC_TIME_END, BASE_URL, RESOURCE_URI, CODE_APP) values (1, 4, 1, 0, 0, 0, 1, 1, 1, 1, 1, '00:00:00', "
        "'23:59:59', '" + store.BaseUrl() + "', '/api', 'token');\n");
  }
  static std::string Catalogue() {
    return "insert into COLECOES (CODIGO, DESCRICAO, ORVREP, ATIVO) values (1, 'VERAO', 1, 'S');\n"
           "insert into GRUPO (CODIGO, DESCRICAO, GRUPO) values (5, 'VESTUARIO', 50);\n"
           "insert into TABELA (CODIGO, NOME) values (1, 'VAREJO');\n"
           "set term ^ ;\n"
           "execute block as declare n integer = 1; declare c varchar(20); begin\n"
           "  while (n <= " + std::to_string(kProducts) + ") do begin\n"
           "    c = 'P' || lpad(n, 5, '0');\n"
           "    insert into PRODUTO (CODIGO, DESCRICAO, TIPO, UNIDADE, ATIVO, COLECAO, GRUPO, GRADE, ESTOQUE_GRADE, "
           "FILIAL) values (:c, 'PRODUTO ' || :c, 'PA', 'PC', 'S', 1, 5, 0, 'N', 1);\n"
           "    insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values (:c, :c, 1, 9.9);\n"
           "    insert into PRODUTO_ECOMMERCE (PRODUTO, SINCRONIZAR, VISIBILIDADE, GERENCIA_ESTOQUE) values (:c, 'S', "
           "1, 0);\n"
           "    insert into INTEGRACAO_SYNC_PRODUTOS values (1, 4, :c);\n"
           "    n = n + 1;\n"
           "  end\n"
           "end ^\n"
           "set term ; ^\n";
  }
  test::FixedClock clock{EncodeDate(2026, 1, 1)};
  Store store;
  test::DomainTestEnv env;
};

World& TheWorld() {
  static World* world = new World;
  return *world;
}

// Every product changed at once, then passes until a pass sends nothing;
// AHeld: a read-write transaction of another attachment, begun before the
// change, stays open across all of them.
void PassesOverChanged(benchmark::State& state, bool AHeld) {
  World& world = TheWorld();
  TDmdIntegrationOrvAdm pass(nullptr, TIntegrationPassOptions{world.env.appFolder(), {}, [] { return false; }});
  double writesPerChange = 0;
  int passes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto other = world.env.main().connect();
    auto held = other->begin();
    if (AHeld) held->execute("update TABELA set NOME = NOME where CODIGO = 1");
    world.env.main().run("update PRODUTO set EXPORTA = current_timestamp where CODIGO starting with 'P0'");
    const long before = world.store.Writes();
    state.ResumeTiming();
    passes = 0;
    for (long sent = -1; sent != world.store.Writes() && passes < kMaxPasses; ++passes) {
      sent = world.store.Writes();
      pass.TmrIntegrationTimer();
    }
    state.PauseTiming();
    writesPerChange = static_cast<double>(world.store.Writes() - before) / kProducts;
    held->rollback();
    BackgroundRunner::Instance().Drain(std::chrono::seconds(30));
    state.ResumeTiming();
  }
  state.counters["writes_per_change"] = writesPerChange;
  state.counters["passes"] = passes;
}

// The records with the database's clock read as the service's, and no ERP
// transaction open (the bench moves the service's clock on, not the
// database's; its own transactions are no screen's).
class RecordsOnTheServiceClock : public TIntegrationRecordsDb {
 public:
  std::optional<TChangeHorizon> ChangeHorizon() override {
    auto horizon = TIntegrationRecordsDb::ChangeHorizon();
    if (horizon) {
      horizon->DatabaseNow = Now();
      horizon->OldestOpenWrite.reset();
    }
    return horizon;
  }
};

// One product the store never takes (in its trash) while two others change
// each pass, over 100 passes, the service's clock a second on each: the
// counters are the products the pass's selection reaches (stamp not before
// DESDE) after the first pass and after the last, and the mean a pass.
void BM_OneOwedForGood(benchmark::State& state) {
  World& world = TheWorld();
  TDmdIntegrationOrvAdm pass(nullptr, TIntegrationPassOptions{world.env.appFolder(), {}, [] { return false; }});
  const std::string reached =
      "select count(*) from PRODUTO PR inner join ORV_PRODUTOS_PASSAGEM P on (P.FILIAL = 1 and P.ENVIRONMENT = 4) "
      "where coalesce(PR.EXPORTA, PR.CADASTRO) >= P.DESDE";
  auto stamp = [&](const std::string& ACodes) {
    world.env.main().run("update PRODUTO set EXPORTA = '" + FormatDateTime("dd.mm.yyyy hh:nn:ss", Now()) +
                         "' where CODIGO in (" + ACodes + ")");
  };
  long long first = 0, last = 0, sum = 0;
  SetIntegrationRecords(std::make_shared<RecordsOnTheServiceClock>());
  for (auto _ : state) {
    state.PauseTiming();
    // every change of before sent
    world.env.main().run("update PRODUTO set EXPORTA = '01.01.2020' where CODIGO starting with 'P0'");
    world.store.Trash("");
    for (int n = 0; n < kMaxPasses; ++n) pass.TmrIntegrationTimer();
    world.store.Trash("P00001");
    world.clock.sleepFor(std::chrono::seconds(1));
    stamp("'P00001'");
    sum = 0;
    state.ResumeTiming();
    for (int n = 0; n < kMaxPasses; ++n) {
      world.clock.sleepFor(std::chrono::seconds(1));
      char a[8], b[8];
      std::snprintf(a, sizeof a, "P%05d", 2 + (2 * n) % 998);
      std::snprintf(b, sizeof b, "P%05d", 3 + (2 * n) % 998);
      stamp(std::string("'") + a + "', '" + b + "'");
      world.clock.sleepFor(std::chrono::seconds(1));
      pass.TmrIntegrationTimer();
      const long long now = test::DomainTestEnv::queryInt(world.env.main(), reached);
      if (n == 0) first = now;
      last = now;
      sum += now;
    }
    state.PauseTiming();
    BackgroundRunner::Instance().Drain(std::chrono::seconds(30));
    state.ResumeTiming();
  }
  SetIntegrationRecords(std::make_shared<TIntegrationRecordsDb>());
  state.counters["reached_first_pass"] = static_cast<double>(first);
  state.counters["reached_pass_100"] = static_cast<double>(last);
  state.counters["reached_mean"] = static_cast<double>(sum) / kMaxPasses;
}

void BM_ChangedWithNoTransactionHeld(benchmark::State& state) { PassesOverChanged(state, false); }
void BM_ChangedWithATransactionHeld(benchmark::State& state) { PassesOverChanged(state, true); }

BENCHMARK(BM_ChangedWithNoTransactionHeld)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ChangedWithATransactionHeld)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_OneOwedForGood)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
