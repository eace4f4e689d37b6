// A table class's Select by key and Insert against the bare Firebird client
// doing the same work: attach, begin, prepare, bind, execute (and fetch, with
// the BLOB read), commit, detach. Embedded, and over TCP when a server is
// given (ORV_TEST_FB_SERVER, as the tests use it).
#include <benchmark/benchmark.h>
#include <firebird/Interface.h>
#include <ibase.h>

#include <cstring>
#include <memory>
#include <string>

#include "srv_dba_database_default.h"
#include "tables/system/configgeral.h"
#include "tables/test_schema.h"
#include "test_database.h"

namespace {

using namespace orv;

constexpr const char* kSelect =
    "select   CDCONFIGGERAL  ,CDFORMULARIO  ,DSCONFIGGERAL  ,VLINTEGER  ,VLDOUBLE  ,VLMONETARIO  ,VLTIPO  ,VLBLOB"
    "  ,TPCONFIGGERAL  ,CDEMPRESA from CONFIGGERAL where    CDCONFIGGERAL = ?   and CDEMPRESA = ?";
constexpr const char* kInsert =
    "insert into CONFIGGERAL( CDCONFIGGERAL,CDFORMULARIO,DSCONFIGGERAL,VLINTEGER,VLDOUBLE,VLMONETARIO,VLTIPO,VLBLOB,"
    "TPCONFIGGERAL,CDEMPRESA) values( ?,?,?,?,?,?,?,?,?,?);";

// One database per transport, made on first use and kept for the run.
const test::TestDatabase* database(bool tcp) {
  static std::unique_ptr<test::TestDatabase> embedded, server;
  auto& slot = tcp ? server : embedded;
  if (!slot) {
    const std::string ddl(test::FindTableSchema("CONFIGGERAL")->ddl);
    const std::string row =
        "INSERT INTO CONFIGGERAL VALUES (1, 2, 'Impressão de etiquetas', 3, 1234.5, 10.25, 'ABC', 'bytes', 'X', 1);";
    if (tcp) {
      const auto params = test::serverParams();
      if (!params) return nullptr;
      slot = std::make_unique<test::TestDatabase>(*params, ddl + row);
    } else {
      slot = std::make_unique<test::TestDatabase>(ddl + row);
    }
  }
  return slot.get();
}

// ---------------------------------------------------------------------------
// The bare client

using namespace Firebird;

IMaster* master() { return fb_get_master_interface(); }

struct Bare {
  explicit Bare(const fb::ConnectionParams& p) : st(master()->getStatus()) {
    IXpbBuilder* dpb = master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st, isc_dpb_user_name, p.user.c_str());
    if (!p.password.empty()) dpb->insertString(&st, isc_dpb_password, p.password.c_str());
    dpb->insertString(&st, isc_dpb_lc_ctype, "WIN1252");
    dpb->insertInt(&st, isc_dpb_sql_dialect, 1);
    att = master()->getDispatcher()->attachDatabase(&st, p.database.c_str(), dpb->getBufferLength(&st),
                                                    dpb->getBuffer(&st));
    dpb->dispose();
    IXpbBuilder* tpb = master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0);
    tpb->insertTag(&st, isc_tpb_write);
    tpb->insertTag(&st, isc_tpb_read_committed);
    tpb->insertTag(&st, isc_tpb_rec_version);
    tpb->insertTag(&st, isc_tpb_wait);
    tra = att->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st));
    tpb->dispose();
  }
  ~Bare() {
    if (tra) tra->commit(&st);
    att->detach(&st);
    st.dispose();
  }
  IStatement* prepare(const char* sql) {
    return att->prepare(&st, tra, 0, sql, 1, IStatement::PREPARE_PREFETCH_METADATA);
  }
  template <class T>
  void put(IMessageMetadata* meta, std::vector<unsigned char>& buf, unsigned i, T v) {
    std::memcpy(buf.data() + meta->getOffset(&st, i), &v, sizeof v);
    *reinterpret_cast<short*>(buf.data() + meta->getNullOffset(&st, i)) = 0;
  }
  void putText(IMessageMetadata* meta, std::vector<unsigned char>& buf, unsigned i, const char* s) {
    const auto n = static_cast<unsigned short>(std::strlen(s));
    unsigned char* p = buf.data() + meta->getOffset(&st, i);
    std::memcpy(p, &n, 2);
    std::memcpy(p + 2, s, n);
    *reinterpret_cast<short*>(buf.data() + meta->getNullOffset(&st, i)) = 0;
  }
  std::string readBlob(const ISC_QUAD& id) {
    IBlob* blob = att->openBlob(&st, tra, const_cast<ISC_QUAD*>(&id), 0, nullptr);
    std::string out;
    char chunk[32768];
    unsigned len = 0;
    for (;;) {
      const int r = blob->getSegment(&st, sizeof chunk, chunk, &len);
      if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT) break;
      out.append(chunk, len);
    }
    blob->close(&st);
    return out;
  }

  ThrowStatusWrapper st;
  IAttachment* att = nullptr;
  ITransaction* tra = nullptr;
};

void bareSelect(const fb::ConnectionParams& p) {
  Bare b(p);
  IStatement* stmt = b.prepare(kSelect);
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
  const auto* db = database(tcp);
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

// Argument: 0 embedded, 1 over TCP.
BENCHMARK(BM_TableClassSelect)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareClientSelect)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableClassInsert)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareClientInsert)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
