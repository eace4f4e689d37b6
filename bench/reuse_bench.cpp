// Reuse of attachments: a table class's Select by key and the domain layer's
// SelectInteger, each with reuse off (a new attachment for every object, as
// before the pool) and on, side by side with the bare client running the same
// statement on one attachment it keeps open (begin, prepare, bind, open,
// fetch, commit). Embedded, and over TCP when a server is given
// (ORV_TEST_FB_SERVER, as the tests use it). The goal: with reuse, within
// 1.5 times the bare client. The engine's timings drift with the order of the
// runs; compare medians of interleaved repetitions:
//   reuse_bench --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true
//               --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <firebird/Interface.h>
#include <ibase.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app_paths.h"
#include "database_manager.h"
#include "lib_directories.h"
#include "srv_dba_database_default.h"
#include "tables/system/configgeral.h"
#include "tables/test_schema.h"
#include "bare_client.h"
#include "domain_test_env.h"
#include "test_database.h"

namespace {

using namespace orv;

constexpr const char* kSelectInteger = "select VLINTEGER from CONFIGGERAL where CDCONFIGGERAL = 1 and CDEMPRESA = 1";

fb::ConnectionParams withReuse(fb::ConnectionParams p, bool reuse) {
  if (!reuse) p.poolIdleTimeout = std::chrono::seconds(0);
  return p;
}

// ---------------------------------------------------------------------------
// The bare client on one open attachment

using namespace Firebird;

struct Bare : bench::BareAttachment {
  using BareAttachment::BareAttachment;

  // What the table class's Select does on its attachment.
  void selectByKey() {
    ITransaction* tra = begin();
    IStatement* stmt = att->prepare(&st, tra, 0, bench::kConfigGeralSelect, 1, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* in = stmt->getInputMetadata(&st);
    IMessageMetadata* out = stmt->getOutputMetadata(&st);
    std::vector<unsigned char> inBuf(in->getMessageLength(&st)), outBuf(out->getMessageLength(&st));
    put<int>(in, inBuf, 0, 1);
    put<int>(in, inBuf, 1, 1);
    IResultSet* rs = stmt->openCursor(&st, tra, in, inBuf.data(), out, 0);
    while (rs->fetchNext(&st, outBuf.data()) == IStatus::RESULT_OK) {
      ISC_QUAD blob;
      std::memcpy(&blob, outBuf.data() + out->getOffset(&st, 7), sizeof blob);
      benchmark::DoNotOptimize(readBlob(tra, blob));
    }
    rs->close(&st);
    in->release();
    out->release();
    stmt->free(&st);
    tra->commit(&st);
  }

  // What SelectInteger does on its attachment.
  int selectInteger() {
    ITransaction* tra = begin();
    IStatement* stmt = att->prepare(&st, tra, 0, kSelectInteger, 1, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* out = stmt->getOutputMetadata(&st);
    std::vector<unsigned char> outBuf(out->getMessageLength(&st));
    IResultSet* rs = stmt->openCursor(&st, tra, nullptr, nullptr, out, 0);
    int value = 0;
    if (rs->fetchNext(&st, outBuf.data()) == IStatus::RESULT_OK)
      std::memcpy(&value, outBuf.data() + out->getOffset(&st, 0), sizeof value);
    rs->close(&st);
    out->release();
    stmt->free(&st);
    tra->commit(&st);
    return value;
  }
};

// ---------------------------------------------------------------------------
// The domain layer over a program folder whose OrvMainDB.cfg names the database.

class DomainWorld {
 public:
  DomainWorld(const fb::ConnectionParams& params, bool reuse) : app_("orvbench") {
    SetAppFolder(app_.path());
    TORVLibDirectories::Init();
    const std::string file = app_.path() + "/ConfigDB/OrvMainDB.cfg";
    test::DomainTestEnv::writeParamFile(file, params);
    if (!reuse) std::ofstream(file, std::ios::app) << "PoolIdleTimeout=0\n";
    TDmdManagerConn::CreateInstance();
  }
  ~DomainWorld() {
    TDmdManagerConn::ReleaseInstance();
    SetAppFolder("");
  }

 private:
  test::TempDir app_;
};

// ---------------------------------------------------------------------------

const test::TestDatabase* prepareOrSkip(benchmark::State& state) {
  const bool tcp = state.range(0) != 0;
  const auto* db = bench::ConfigGeralDatabase(tcp);
  if (!db) state.SkipWithError("no Firebird server (ORV_TEST_FB_SERVER)");
  return db;
}

void label(benchmark::State& state, const char* what) {
  state.SetLabel(std::string(state.range(0) ? "tcp" : "embedded") + (state.range(1) ? ", reuse" : ", no reuse") +
                 (*what ? ", " : "") + what);
}

void BM_TableClassSelect(benchmark::State& state) {
  const auto* db = prepareOrSkip(state);
  if (!db) return;
  label(state, "");
  TOrvSrvDbaDatabaseDefault::SetParams(withReuse(db->params(), state.range(1) != 0).toLines());
  for (auto _ : state) {
    TOrvSrvDbaConfiggeral c;
    c.SetCdconfiggeral(1);
    if (!c.Select(true)) state.SkipWithError("not found");
    benchmark::DoNotOptimize(c.GetVlblob());
  }
}

void BM_BareClientSelect(benchmark::State& state) {
  const auto* db = prepareOrSkip(state);
  if (!db) return;
  label(state, "one open attachment");
  Bare bare(db->params());
  for (auto _ : state) bare.selectByKey();
}

void BM_DomainSelectInteger(benchmark::State& state) {
  const auto* db = prepareOrSkip(state);
  if (!db) return;
  label(state, "");
  DomainWorld world(db->params(), state.range(1) != 0);
  for (auto _ : state) {
    if (SelectInteger(kSelectInteger) != 3) state.SkipWithError("wrong value");
  }
}

void BM_BareClientSelectInteger(benchmark::State& state) {
  const auto* db = prepareOrSkip(state);
  if (!db) return;
  label(state, "one open attachment");
  Bare bare(db->params());
  for (auto _ : state) {
    if (bare.selectInteger() != 3) state.SkipWithError("wrong value");
  }
}

// Arguments: transport (0 embedded, 1 TCP), reuse (0 off, 1 on).
BENCHMARK(BM_TableClassSelect)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareClientSelect)->ArgsProduct({{0, 1}, {1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DomainSelectInteger)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareClientSelectInteger)->ArgsProduct({{0, 1}, {1}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
