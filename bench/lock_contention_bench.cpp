// Many writers of one row at once: N threads, each on an attachment of its
// own, make one new customer each (distinct documents) by the customers'
// rule on a database without the write keys' table (write_keys.h), so every
// one of them holds PAISES 23 in turn, on the Firebird server
// of the tests (ORV_TEST_FB_SERVER; skipped without one). Side by side, the
// ways a writer that met the row may run again:
//   0 "three": any lock conflict three times in all, at once (the rule before
//     update conflicts were counted apart);
//   1 "at once": update conflicts apart, up to 32, run again at once;
//   2 "pause": as 1, with a random pause that grows after each conflict
//     (lock_conflict.h, as the roads run now).
// What a run of a writer does, the third argument:
//   0 "customer": the customer alone;
//   1 "order": as an order of the roads, look-ups before the row and the
//     quote's header and items written while it is held;
//   2 "order, new attachment": as 1 on an attachment opened for each run (the
//     XML road before it kept one for the whole order);
//   3 "one customer's update": every writer updates the same customer row, as
//     the customers' class does for a document that exists, with the order's
//     statements after it.
// Counters: the writers refused, and the runs of all writers together.
//   lock_contention_bench --benchmark_repetitions=3 --benchmark_filter='/64/'
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cmm_funcoes.h"
#include "customer_document_rule.h"
#include "fb_connection.h"
#include "lock_conflict.h"
#include "test_database.h"

namespace {

using namespace orv;

constexpr const char* kSchema = R"(
create table PAISES (CODIGO_PAIS integer not null primary key, NOME_PAIS varchar(40));
insert into PAISES (CODIGO_PAIS, NOME_PAIS) values (23, 'BRASIL');
create table CLIENTES (CODIGO integer not null primary key, NOME varchar(60), CPF varchar(20));
insert into CLIENTES (CODIGO, NOME, CPF) values (0, 'CLIENTE DE TODOS', '');
create generator GEN_CLIENTES;
create table VENDEDOR (CODIGO integer not null primary key, NOME varchar(40));
insert into VENDEDOR (CODIGO, NOME) values (1, 'VENDEDOR');
create table ORCAMENTO (LANCAMENTO integer not null primary key, CLIENTE integer, VENDEDOR integer);
create table ORCAMENTO_ITENS (LANCAMENTO integer not null, ITEM integer not null, PRODUTO varchar(20),
  QUANTIDADE double precision, primary key (LANCAMENTO, ITEM));
create generator GEN_ORCAMENTO;
)";

constexpr int kOrderLookups = 5, kOrderItems = 20;

enum class Policy { Three = 0, AtOnce = 1, Pause = 2 };
enum class Work { Customer = 0, Order = 1, OrderNewAttachment = 2, UpdateOneCustomer = 3 };

test::TestDatabase* World() {
  static test::TestDatabase* db = [] {
    const auto server = test::serverParams();
    return server ? new test::TestDatabase(*server, kSchema) : nullptr;
  }();
  return db;
}

// One writer's customer in one transaction (without a document: the update
// of customer 0), with an order's statements around it when `order`; the
// lock conflicts go on.
void MakeCustomer(fb::Connection& connection, const std::string& document, bool order) {
  auto tx = connection.begin();
  if (order) {
    for (int i = 0; i < kOrderLookups; ++i) {
      fb::Statement lookup(*tx, "select NOME from VENDEDOR where CODIGO = 1");
      const auto rows = lookup.open();
      while (rows->next()) {
      }
    }
  }
  if (document.empty()) {
    fb::Statement update(*tx, "update CLIENTES set NOME = 'ATUALIZADO' where CODIGO = 0");
    update.execute();
  } else if (HoldCustomerDocument(*tx, document).code == 0) {
    fb::Statement insert(*tx, "insert into CLIENTES (CODIGO, NOME, CPF) values (gen_id(GEN_CLIENTES, 1), 'NOVO', ?)");
    insert.setString(0, document);
    insert.execute();
  }
  if (order) {
    fb::Statement header(*tx,
                         "insert into ORCAMENTO (LANCAMENTO, CLIENTE, VENDEDOR) values (gen_id(GEN_ORCAMENTO, 1), "
                         "gen_id(GEN_CLIENTES, 0), 1) returning LANCAMENTO");
    header.execute();
    const std::int32_t quote = header.getInt32(0);
    fb::Statement item(*tx, "insert into ORCAMENTO_ITENS (LANCAMENTO, ITEM, PRODUTO, QUANTIDADE) values (?, ?, ?, 2)");
    for (int i = 1; i <= kOrderItems; ++i) {
      item.setInt(0, quote);
      item.setInt(1, i);
      item.setString(2, "P" + std::to_string(i));
      item.execute();
    }
  }
  tx->commit();
}

// The n-th CPF with sound check digits.
std::string Cpf(long n) {
  const std::string base = std::to_string(100000000 + n % 800000000);
  for (int check = 0; check < 100; ++check) {
    const std::string cpf = base + (check < 10 ? "0" : "") + std::to_string(check);
    if (TOrvLibCmmFuncoes::IsCpfValid(cpf)) return cpf;
  }
  return base + "00";
}

// Runs the writer as the policy says; false: refused. `runs` counts its runs.
bool Write(Policy policy, Work work, fb::Connection& connection, const std::string& document,
           std::atomic<int>& runs) {
  const auto body = [&] {
    ++runs;
    if (work == Work::OrderNewAttachment) {
      const auto own = World()->connect();
      own->open();
      MakeCustomer(*own, document, true);
    } else if (work == Work::UpdateOneCustomer) {
      MakeCustomer(connection, "", true);
    } else {
      MakeCustomer(connection, document, work == Work::Order);
    }
  };
  try {
    if (policy == Policy::Three) {
      for (int attempt = 1;; ++attempt) {
        try {
          body();
          return true;
        } catch (...) {
          if (attempt >= kLockAttempts || !IsLockConflict(std::current_exception())) throw;
        }
      }
    }
    TLockAttempts attempts(LockWaitOf(connection.params()),
                           policy == Policy::Pause ? kConflictPauseLimit : std::chrono::milliseconds(0));
    for (;;) {
      try {
        body();
        return true;
      } catch (...) {
        if (!attempts.Again(std::current_exception())) throw;
      }
    }
  } catch (...) {
    if (!IsLockConflict(std::current_exception())) throw;
    return false;
  }
}

void BM_WritersOfOneRow(benchmark::State& state) {
  test::TestDatabase* db = World();
  if (!db) {
    state.SkipWithError("no Firebird server (ORV_TEST_FB_SERVER)");
    return;
  }
  const auto writers = static_cast<int>(state.range(0));
  const auto policy = static_cast<Policy>(state.range(1));
  const auto work = static_cast<Work>(state.range(2));
  static std::atomic<long> documents{0};
  double refused = 0, runsInAll = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::unique_ptr<fb::Connection>> connections;
    for (int i = 0; i < writers; ++i) {
      connections.push_back(db->connect());
      connections.back()->open();
    }
    std::atomic<int> ready = 0, runs = 0, refusals = 0;
    std::atomic<bool> go = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < writers; ++i) {
      threads.emplace_back([&, i, document = Cpf(++documents)] {
        ++ready;
        while (!go) std::this_thread::yield();
        if (!Write(policy, work, *connections[i], document, runs)) ++refusals;
      });
    }
    while (ready < writers) std::this_thread::yield();
    state.ResumeTiming();
    go = true;
    for (auto& t : threads) t.join();
    state.PauseTiming();
    refused += refusals;
    runsInAll += runs;
    connections.clear();
    state.ResumeTiming();
  }
  state.counters["refused"] = benchmark::Counter(refused, benchmark::Counter::kAvgIterations);
  state.counters["runs"] = benchmark::Counter(runsInAll, benchmark::Counter::kAvgIterations);
  static const char* const policies[] = {"three", "at once", "pause"};
  static const char* const works[] = {"customer", "order", "order, new attachment", "one customer's update"};
  state.SetLabel(std::string(policies[state.range(1)]) + ", " + works[state.range(2)]);
}

BENCHMARK(BM_WritersOfOneRow)
    ->ArgsProduct({{16, 64, 128}, {0, 1, 2}, {0, 1, 2, 3}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
