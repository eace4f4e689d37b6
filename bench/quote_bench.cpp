// Creating a quote of 50 items through the sales-order data-access object
// (one object per quote, as every caller makes it), side by side with the
// bare client running the same statements on one attachment in one
// transaction: the generator, the customer lookup, the header insert, then
// per item the product lookup, the price lookup and the item insert (a new
// quote's first row of a product is not looked for first), then the quote's
// line keys and one size-grid procedure call per line, and the commit. That
// is four statements an item. Embedded database, attachments reused. The goal: at most 1.5
// times the bare client. Compare medians of interleaved repetitions:
//   quote_bench --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true
//               --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <firebird/Interface.h>
#include <ibase.h>

#include <memory>
#include <string>
#include <vector>

#include "bare_client.h"
#include "dao_adm_sales_order.h"
#include "dml_orc_corp.h"
#include "dml_orcamento.h"
#include "domain_test_env.h"
#include "quote_fixtures.h"
#include "sql_text.h"
#include "text_utils.h"

namespace {

using namespace orv;

constexpr int kItems = 50;

std::string ProductCode(int i) { return "B" + std::to_string(1000 + i); }

std::string CatalogueRows() {
  std::string rows = R"(
insert into GRADE (CODIGO, GRADE01, GRADE02) values (4, 'P', 'M');
insert into TABELA (CODIGO, NOME) values (3, 'VAREJO');
insert into CLIENTES (CODIGO, NOME, CPF) values (5, 'CLIENTE', '123.456.789-09');
)";
  for (int i = 0; i < kItems; ++i) {
    const std::string code = ProductCode(i);
    rows += "insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE, GRADE) values ('" + code + "', 'PRODUTO " + code +
            "', 'UN', 4);\n";
    rows += "insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('" + code + "-3', '" + code +
            "', 3, 12.345);\n";
  }
  return rows;
}

test::DomainTestEnv& World() {
  static auto* env = [] {
    auto* e = new test::DomainTestEnv(test::QuoteFixtureScript(), false);
    e->main().run(CatalogueRows());
    return e;
  }();
  return *env;
}

void FillOrder(TOrvModelSalesOrder& order) {
  order.Clear();
  order.Id = 77;
  order.Company->Id = 2;
  order.People->FedCode = 12345678909;
  order.PriceList->Id = 3;
  order.AddSalesMan().Id = 7;
  for (int i = 0; i < kItems; ++i) {
    TOrvModelSalesOrderItem& item = order.AddItem();
    item.Clear();
    item.Item->ItemBase->MainCode = ProductCode(i);
    item.Item->ItemBase->AddAttribute().Order = 1 + i % 2;
    item.Amount = 2;
    item.UnitatyValue = 10;
  }
}

void BM_QuoteInsert(benchmark::State& state) {
  World();
  for (auto _ : state) {
    state.PauseTiming();
    TOrvModelSalesOrder order;
    FillOrder(order);
    state.ResumeTiming();
    TOrvDAOAdmSalesOrder dao;
    dao.SetIsSendEmail(false);
    if (!dao.Insert(order, true, false)) state.SkipWithError(dao.MessageResult().c_str());
  }
  state.SetLabel("50 items, 4 statements an item");
}

// The bare client over the same database and statements.
class Bare {
 public:
  explicit Bare(const fb::ConnectionParams& p) : a_(p) {}

  // Runs a select and fetches every row; the first column of the first row
  // as an integer when asked.
  std::int64_t select(Firebird::ITransaction* tra, const std::string& sql, bool wantInt = false) {
    using namespace Firebird;
    auto& st = a_.st;
    IStatement* stmt = a_.att->prepare(&st, tra, 0, sql.c_str(), 1, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* out = stmt->getOutputMetadata(&st);
    std::vector<unsigned char> buf(out->getMessageLength(&st));
    IResultSet* rs = stmt->openCursor(&st, tra, nullptr, nullptr, out, 0);
    std::int64_t value = 0;
    bool first = true;
    while (rs->fetchNext(&st, buf.data()) == IStatus::RESULT_OK) {
      if (first && wantInt) {
        if (out->getType(&st, 0) == SQL_INT64) {
          value = *reinterpret_cast<std::int64_t*>(buf.data() + out->getOffset(&st, 0));
        } else {
          value = *reinterpret_cast<std::int32_t*>(buf.data() + out->getOffset(&st, 0));
        }
      }
      first = false;
    }
    rs->close(&st);
    out->release();
    stmt->free(&st);
    return value;
  }
  void execute(Firebird::ITransaction* tra, const std::string& sql) {
    a_.att->execute(&a_.st, tra, 0, sql.c_str(), 1, nullptr, nullptr, nullptr, nullptr);
  }
  Firebird::ITransaction* begin() { return a_.begin(); }
  Firebird::ThrowStatusWrapper& st() { return a_.st; }

 private:
  bench::BareAttachment a_;
};

std::string Joined(std::vector<std::string> lines) {
  for (auto& line : lines)
    if (!line.empty() && line[0] == ':') line = "null" + std::string(line.find(',') == std::string::npos ? ")" : ",");
  return JoinSqlLines(lines);
}

void BM_BareQuoteStatements(benchmark::State& state) {
  const auto& env = World();
  Bare bare(env.main().params());
  // the statement texts, made once: the quote's code goes in per quote
  TOrvDMLOrcamentoValues header;
  header.SetCODIGO(424242);
  header.SetCLIENTE(5);
  header.SetSITUACAO("OC");
  header.SetORVREP_PEDIDO(77);
  const std::string headerSql = Joined(TOrvDMLOrcamento().InsertSQL(header, false));
  std::vector<std::string> itemSql;
  for (int i = 0; i < kItems; ++i) {
    TOrvDMLOrcCorpValues item;
    item.SetCODIGO("P424242-" + ProductCode(i));
    item.SetNOTA(424242);
    item.SetPRODUTO(ProductCode(i));
    item.SetDESCRICAO("PRODUTO " + ProductCode(i));
    item.SetSAIDA(2);
    item.SetVALOR(12.35);
    item.SetGD(1 + i % 2, 2);
    itemSql.push_back(Joined(TOrvDMLOrcCorp().InsertSQL(item, false)));
  }
  for (auto _ : state) {
    Firebird::ITransaction* tra = bare.begin();
    const std::string code =
        std::to_string(bare.select(tra, "select gen_id(GEN_ORCAMENTO, 1) from RDB$DATABASE", true));
    bare.select(tra, "select first 1 skip 0 CL.CODIGO, CL.NOME from CLIENTES CL where CL.CPF = '123.456.789-09'");
    bare.execute(tra, ReplaceAll(headerSql, "424242", code));
    for (int i = 0; i < kItems; ++i) {
      const std::string product = ProductCode(i);
      bare.select(tra, "select PR.CODIGO, PR.DESCRICAO, PR.UNIDADE, PR.GRADE, PR.CORES from PRODUTO PR where "
                       "PR.CODIGO = '" + product + "' order by PR.CODIGO");
      bare.select(tra, "select PT.TABELA as CODIGO_TABELA, TB.NOME as DESCRICAO_TABELA, PT.VALORFMT from PROD_TAB PT "
                       "inner join TABELA TB on (TB.CODIGO = PT.TABELA) where PT.TABELA > 0 and PT.PRODUTO = '" +
                           product + "' and PT.TABELA in(3) group by PT.TABELA, TB.NOME, PT.VALORFMT");
      bare.execute(tra, ReplaceAll(itemSql[i], "424242", code));
    }
    bare.select(tra, "select CODIGO from ORC_CORP where NOTA = " + code);
    for (int i = 0; i < kItems; ++i)
      bare.execute(tra, "execute procedure P_PRODUTOS_GRADE_TABELA('ORC','P" + code + "-" + ProductCode(i) + "')");
    tra->commit(&bare.st());
  }
  state.SetLabel("one attachment, one transaction");
}

BENCHMARK(BM_QuoteInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareQuoteStatements)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
