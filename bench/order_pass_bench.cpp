// One pass of the order importer over 1,000 orders already imported and
// unchanged on the platform, against a pass over none: the platform's list
// and each order's mapping (its link looked up) are the pass's own cost; a
// quote is written again only when its order changed. The quotes are
// written by the real quote writer on an embedded database. For comparison,
// the same pass when nothing is known of what the quotes were written with
// (a database upgraded from before the record was kept): each of the 1,000
// quotes taken as it stands (what it holds read, its record written), none
// rewritten. And an import of 200 new orders (their quotes, links and
// records written), each iteration on orders not seen before.
//   order_pass_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "background_runner.h"
#include "base/factory_integration_base.h"
#include "base/integration_lookups.h"
#include "base/order_amounts.h"
#include "base/order_importer.h"
#include "base/quote_saving.h"
#include "base/store_address.h"
#include "db/integration_lookups_db.h"
#include "db/quote_saving_db.h"
#include "domain_test_env.h"
#include "integration_fixtures.h"
#include "no_integration_records.h"

namespace {

using namespace orv;

constexpr int kOrders = 1000;
constexpr std::int16_t kEnvironment = 4;


class Client : public TOrvFactoryIntegrationBase, public IOrderAdapter, public IOrderMapper {
 public:
  explicit Client(int AOrders, int AFirst = 1) : orders_(AOrders), first_(AFirst) {
    Auth().CompanyID = 1;
    Auth().EnviromentID = kEnvironment;
  }
  void SyncProductsCategories() override {}
  void SyncProductsAttributes() override {}
  void SyncProducts() override {}
  void SyncCustomers() override {}
  void SyncSalesOrder() override {}
  void SyncSalesOrderStatus() override {}
  void SyncSalesOrderInvoices() override {}

  TOrderPage ListOrders(const std::string&, const std::string&) override {
    TOrderPage page;
    page.read = true;
    for (int n = first_; n < first_ + orders_; ++n) {
      json::Object o;
      o.Add("id", json::Value(std::to_string(n)));
      o.Add("buyer", json::Value("CLIENTE " + std::to_string(n)));
      o.Add("qty", json::Value(1 + n % 3));
      TListedOrder listed;
      listed.id = listed.label = std::to_string(n);
      listed.whole = json::Value(std::move(o));
      page.orders.push_back(std::move(listed));
    }
    return page;
  }
  int MaxOrderPages() const override { return 1; }
  bool PushOrder(const TMappedOrder&, std::int64_t, bool) override { return false; }
  TMappedOrder MapOrder(const TListedOrder& AListed, const json::Value& AOrder) override {
    const json::Object& o = AOrder.AsObject();
    TMappedOrder mapped;
    mapped.platformID = std::stoll(AListed.id);
    TOrvModelSalesOrder& order = *mapped.order;
    order.Id = GetQuoteIDByPlatformOrder(mapped.platformID, 1, kEnvironment);
    order.IntegrationID = AListed.id;
    order.DateIssue = EncodeDateTime(2026, 3, 9, 10, 0, 0);
    order.DeliveryDate = order.DateIssue;
    order.Company->Id = 1;
    order.PriceList->Id = 1;
    TOrvModelPeople& p = *order.People;
    p.Id = -1;
    p.KindPerson = 1;
    p.FullName = p.NickName = o.Find("buyer")->AsString();
    p.FedCode = 12345678909;
    p.FedUnit = "ISENTO";
    p.Nationality = 1;
    p.Active = true;
    p.IndicadorIE = 3;
    AddStoreAddress(p, {.street = "RUA A", .number = "10", .neighborhood = "CENTRO", .zipCode = "01001000",
                        .city = "SAO PAULO", .state = "SP"});
    auto& line = order.AddItem();
    line.Sequence = 1;
    line.Item->ItemBase->MainCode = "MEIA01";
    const double qty = std::stod(std::string(o.Find("qty")->Text()));
    SetLineAmounts(line, qty, 19.9, qty * 19.9, 0);
    return mapped;
  }

 private:
  int orders_;
  int first_;
};

struct World {
  World() : env(test::StoreQuotesFixtureScript() + kCatalogue, false) {
    SetIntegrationRecords(std::make_shared<test::NoIntegrationRecords>());
    SetIntegrationLookups(std::make_shared<TIntegrationLookupsDb>());
    SetQuoteSaving(std::make_shared<TQuoteSavingDb>());
    Client client(kOrders);
    TOrderImporter importer(client, client, client);
    importer.Run();
    imported = importer.Counts().imported;
    BackgroundRunner::Instance().Drain(std::chrono::seconds(30));
  }
  static constexpr const char* kCatalogue = R"(
insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE, ATIVO, GRADE) values ('MEIA01', 'MEIA SOQUETE', 'PC', 'S', 0);
insert into TABELA (CODIGO, NOME) values (1, 'VAREJO');
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('1', 'MEIA01', 1, 24.9);
)";
  test::DomainTestEnv env;
  std::size_t imported = 0;
};

World& TheWorld() {
  static World* world = new World;
  return *world;
}

// One pass over AOrders linked orders; AKnown: what the quotes were written
// with is on record from the passes before (ORV_PEDIDOS_GRAVADOS), else the
// record is emptied before each pass.
void Pass(benchmark::State& state, int AOrders, bool AKnown) {
  World& world = TheWorld();
  if (world.imported != static_cast<std::size_t>(kOrders)) {
    state.SkipWithError("the orders were not imported first");
    return;
  }
  std::size_t rewritten = 0;
  auto pass = [&] {
    Client client(AOrders);
    TOrderImporter importer(client, client, client);
    importer.Run();
    rewritten = importer.Counts().rewritten;
  };
  for (auto _ : state) {
    if (!AKnown) {
      state.PauseTiming();
      world.env.main().run("delete from ORV_PEDIDOS_GRAVADOS");
      state.ResumeTiming();
    }
    pass();
  }
  state.counters["rewritten"] = static_cast<double>(rewritten);
}

void BM_PassOverNone(benchmark::State& state) { Pass(state, 0, true); }
void BM_PassOverUnchanged(benchmark::State& state) { Pass(state, kOrders, true); }
void BM_PassAdoptingEvery(benchmark::State& state) { Pass(state, kOrders, false); }

void BM_Import200(benchmark::State& state) {
  World& world = TheWorld();
  static int first = 100001;  // (orders never seen, across repetitions too)
  std::size_t imported = 0;
  for (auto _ : state) {
    Client client(200, first);
    TOrderImporter importer(client, client, client);
    importer.Run();
    imported = importer.Counts().imported;
    state.PauseTiming();
    BackgroundRunner::Instance().Drain(std::chrono::seconds(30));
    first += 200;
    state.ResumeTiming();
  }
  state.counters["imported"] = static_cast<double>(imported);
  (void)world;
}

BENCHMARK(BM_PassOverNone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassOverUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassAdoptingEvery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
