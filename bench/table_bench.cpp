// A table class's Select by key, Insert and Update against the bare Firebird client
// doing the same work: attach, begin, prepare, bind, execute (and fetch, with
// the BLOB read), commit, detach. Embedded, and over TCP when a server is
// given (ORV_TEST_FB_SERVER, as the tests use it).
#include <benchmark/benchmark.h>
#include <firebird/Interface.h>
#include <ibase.h>

#include <cstring>
#include <memory>
#include <string>

#include "bare_client.h"
#include "srv_dba_database_default.h"
#include "tables/system/configgeral.h"
#include "tables/test_schema.h"
#include "test_database.h"

namespace {

using namespace orv;

constexpr const char* kInsert =
    "insert into CONFIGGERAL( CDCONFIGGERAL,CDFORMULARIO,DSCONFIGGERAL,VLINTEGER,VLDOUBLE,VLMONETARIO,VLTIPO,VLBLOB,"
    "TPCONFIGGERAL,CDEMPRESA) values( ?,?,?,?,?,?,?,?,?,?);";

// ---------------------------------------------------------------------------
// The bare client

using namespace Firebird;

// One transaction for the whole object, as the table class's operation has.
struct Bare : bench::BareAttachment {
  explicit Bare(const fb::ConnectionParams& p) : BareAttachment(p), tra(begin()) {}
  ~Bare() {
    if (tra) tra->commit(&st);
  }
  IStatement* prepare(const char* sql) {
    return att->prepare(&st, tra, 0, sql, 1, IStatement::PREPARE_PREFETCH_METADATA);
  }
  void putText(IMessageMetadata* meta, std::vector<unsigned char>& buf, unsigned i, const char* s) {
    const auto n = static_cast<unsigned short>(std::strlen(s));
    unsigned char* p = buf.data() + meta->getOffset(&st, i);
    std::memcpy(p, &n, 2);
    std::memcpy(p + 2, s, n);
    *reinterpret_cast<short*>(buf.data() + meta->getNullOffset(&st, i)) = 0;
  }
  std::string readBlob(const ISC_QUAD& id) { return BareAttachment::readBlob(tra, id); }

  ITransaction* tra = nullptr;
};

void bareSelect(const fb::ConnectionParams& p) {
  Bare b(p);
  IStatement* stmt = b.prepare(bench::kConfigGeralSelect);
  IMessageMetadata* in = stmt->getInputMetadata(&b.st);
  IMessageMetadata* out = stmt->getOutputMetadata(&b.st);
  std::vector<unsigned char> inBuf(in->getMessageLength(&b.st)), outBuf(out->getMessageLength(&b.st));
  b.put<int>(in, inBuf, 0, 1);
  b.put<int>(in, inBuf, 1, 1);
  IResultSet* rs = stmt->openCursor(&b.st, b.tra, in, inBuf.data(), out, 0);
  while (rs->fetchNext(&b.st, outBuf.data()) == IStatus::RESULT_OK) {
    ISC_QUAD blob;
    std::memcpy(&blob, outBuf.data() + out->getOffset(&b.st, 7), sizeof blob);
    benchmark::DoNotOptimize(b.readBlob(blob));
  }
  rs->close(&b.st);
  in->release();
  out->release();
  stmt->free(&b.st);
}

void bareInsert(const fb::ConnectionParams& p, int key) {
  Bare b(p);
  IStatement* stmt = b.prepare(kInsert);
  IMessageMetadata* in = stmt->getInputMetadata(&b.st);
  std::vector<unsigned char> buf(in->getMessageLength(&b.st));
  b.put<int>(in, buf, 0, key);
  b.put<int>(in, buf, 1, 2);
  b.putText(in, buf, 2, "Impress\xe3o de etiquetas");
  b.put<int>(in, buf, 3, 3);
  b.put<double>(in, buf, 4, 1234.5);
  b.put<double>(in, buf, 5, 10.25);
  b.putText(in, buf, 6, "ABC");
  ISC_QUAD id{};
  IBlob* blob = b.att->createBlob(&b.st, b.tra, &id, 0, nullptr);
  blob->close(&b.st);
  b.put<ISC_QUAD>(in, buf, 7, id);
  b.putText(in, buf, 8, "X");
  b.put<int>(in, buf, 9, 1);
  stmt->execute(&b.st, b.tra, in, buf.data(), nullptr, nullptr);
  in->release();
  stmt->free(&b.st);
}

// ---------------------------------------------------------------------------

const test::TestDatabase* prepareOrSkip(benchmark::State& state) {
  const bool tcp = state.range(0) != 0;
  state.SetLabel(tcp ? "tcp" : "embedded");
  const auto* db = bench::ConfigGeralDatabase(tcp);
  if (!db) state.SkipWithError("no Firebird server (ORV_TEST_FB_SERVER)");
  return db;
}

int nextKey() {
  static int key = 1000;
  return ++key;
}

void BM_TableClassSelect(benchmark::State& state) {
  const auto* db = prepareOrSkip(state);
  if (!db) return;
  TOrvSrvDbaDatabaseDefault::SetParams(db->params().toLines());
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
  for (auto _ : state) bareSelect(db->params());
}

void BM_TableClassInsert(benchmark::State& state) {
  const auto* db = prepareOrSkip(state);
  if (!db) return;
  TOrvSrvDbaDatabaseDefault::SetParams(db->params().toLines());
  for (auto _ : state) {
    TOrvSrvDbaConfiggeral c;
    c.SetCdconfiggeral(nextKey());
    c.SetCdformulario(2);
    c.SetDsconfiggeral("Impressão de etiquetas");
    c.SetVlinteger(3);
    c.SetVldouble(1234.5L);
    c.SetVlmonetario(10.25L);
    c.SetVltipo("ABC");
    c.SetTpconfiggeral("X");
    if (!c.Insert()) state.SkipWithError(c.GetMensagem().c_str());
  }
}

void BM_BareClientInsert(benchmark::State& state) {
  const auto* db = prepareOrSkip(state);
  if (!db) return;
  for (auto _ : state) bareInsert(db->params(), nextKey());
}

// An edit: the row read (not timed), one column set, Update.
void BM_TableClassUpdate(benchmark::State& state) {
  const auto* db = prepareOrSkip(state);
  if (!db) return;
  TOrvSrvDbaDatabaseDefault::SetParams(db->params().toLines());
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TOrvSrvDbaConfiggeral c;
    c.SetCdconfiggeral(1);
    if (!c.Select(true)) state.SkipWithError("not found");
    state.ResumeTiming();
    c.SetDsconfiggeral(++round % 2 ? "Impressão de etiquetas" : "Impressão de pedidos");
    if (!c.Update()) state.SkipWithError(c.GetMensagem().c_str());
  }
}

// Argument: 0 embedded, 1 over TCP.
BENCHMARK(BM_TableClassSelect)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareClientSelect)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableClassInsert)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareClientInsert)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableClassUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
