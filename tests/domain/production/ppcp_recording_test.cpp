// Production and stoppage recording on the production fixture: the checks and
// their messages in order, what a record stores, the previous-period and
// duplicate rules, the audit row, and that a record is written whole or not
// at all.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "dao_adm_ppcp_apontam.h"
#include "date_time.h"
#include "domain_test_env.h"
#include "json_text.h"
#include "ppcp_fixtures.h"

namespace orv {
namespace {

using test::DomainTestEnv;

json::Object Report(std::string_view text) { return json::Parse(text).AsObject(); }

// Programme 205 is no longer pending (status 3), with one period.
constexpr const char* kClosedProgramme = R"(
insert into PPCP_PROGRAMACAO values (205, 1, 5, '2026-03-09');
insert into VWS_PPCP_PROGRAMACAO (PPCP_PGR_ID, PPCP_PGR_CLASS_ID, PPCP_PGR_STAT_ID, PPCP_PGR_PROGRAMACAO,
  DESCRICAO_PROCESSO) values (205, 1, 3, '2026-03-09', 'CORTE');
insert into PPCP_PROGR_TURNO_PERIODOS values (205, 1, 'PRIMEIRO', '07:00', '08:00', 60);
)";

class PpcpRecording : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    env_ = new DomainTestEnv(test::PpcpFixtureScript() + test::PpcpFixtureRows() + kClosedProgramme, false);
  }
  static void TearDownTestSuite() {
    delete env_;
    env_ = nullptr;
  }
  void SetUp() override {
    env_->main().run(
        "delete from PPCP_APONTAMENTOS; delete from PPCP_APONTA_PRODUTOS; delete from PPCP_APONTA_ANOTACOES;"
        "delete from PPCP_APONTA_OCORRENCIAS; delete from PPCP_APTAOCR_ANOTACOES; delete from PPCP_APTAOCR_PERIODOS;");
  }

  static long long Int(const std::string& sql) { return DomainTestEnv::queryInt(env_->main(), sql); }
  static std::string Text(const std::string& sql) { return DomainTestEnv::queryText(env_->main(), sql); }

  // Records a production report; the message of a refusal, "" when written.
  std::string Produce(std::string_view report) {
    TOrvDAOAdmPpcpApontam dao;
    dao.SetUserCurrentID(15);
    return dao.InsertApontamProduto(Report(report)) ? "" : dao.MessageResult();
  }
  std::string Stop(std::string_view report) {
    TOrvDAOAdmPpcpApontam dao;
    return dao.InsertApontamOcorrencias(Report(report)) ? "" : dao.MessageResult();
  }

  static DomainTestEnv* env_;
};

DomainTestEnv* PpcpRecording::env_ = nullptr;

constexpr const char* kItem1000 =
    R"({"programID":100,"pgrItemID":1000,"produtoID":"CAMISA","periodoSeq":1,"operadorID":10,"operacaoID":1,)"
    R"("quantidade":2.5)";

TEST_F(PpcpRecording, ProductionReportsAreRefusedInOrder) {
  const struct {
    const char* report;
    const char* message;
  } cases[] = {
      {"{}", "ID da Programação Não Informada"},
      {R"({"programID":100})", "ID do Item da Programação Não Informada"},
      {R"({"programID":100,"produtoID":"CAMISA"})", "Período da Programação Não Informado"},
      {R"({"programID":100,"pgrItemID":1000,"periodoSeq":1})", "ID do Operador Não Informado"},
      {R"({"programID":100,"pgrItemID":1000,"periodoSeq":1,"operadorID":10})", "ID da Operação Não Informado"},
      // a blank-only product passes the item check, not the product check
      {R"({"programID":100,"produtoID":"  ","periodoSeq":1,"operadorID":10,"operacaoID":1})",
       "Código do Produto Não Informado"},
      {R"({"programID":100,"produtoID":"CAMISA","periodoSeq":1,"operadorID":10,"operacaoID":1})",
       "Quantidade Não Informada"},
      // a thousands point cannot be read
      {R"({"programID":100,"produtoID":"CAMISA","periodoSeq":1,"operadorID":10,"operacaoID":1,"quantidade":"1.234,5"})",
       "Quantidade Não Informada"},
      // above the item's plan, or the plan of every item of the product
      {R"({"programID":100,"pgrItemID":1000,"produtoID":"CAMISA","periodoSeq":1,"operadorID":10,"operacaoID":1,)"
       R"("quantidade":"10,5"})",
       R"(A Quantidade Informada "10,5" é maior que a Prevista "10")"},
      {R"({"programID":100,"produtoID":"CAMISA","periodoSeq":1,"operadorID":10,"operacaoID":1,"quantidade":16})",
       R"(A Quantidade Informada "16" é maior que a Prevista "15")"},
      {R"({"programID":100,"pgrItemID":1002,"produtoID":"CALCA","periodoSeq":1,"operadorID":10,"operacaoID":1,"quantidade":1})",
       "Nº do Lote Não Informado"},
      {R"({"programID":100,"pgrItemID":1000,"produtoID":"CAMISA","periodoSeq":2,"operadorID":10,"operacaoID":1,"quantidade":1})",
       R"(O Apontamento do Produto "CAMISA não consta no Periodo anterior PRIMEIRO [ 07:00 a 08:00 ])"},
  };
  for (const auto& c : cases) EXPECT_EQ(Produce(c.report), c.message) << c.report;
  EXPECT_EQ(Int("select count(*) from PPCP_APONTAMENTOS"), 0);
}

TEST_F(PpcpRecording, AProductionRecordWithItsNoteAndAudit) {
  ASSERT_EQ(Produce(std::string(kItem1000) + R"(,"notaObs":"  boa  "})"), "");
  const long long id = Int("select PPCP_APTO_ID from PPCP_APONTAMENTOS");
  EXPECT_GT(id, 0);
  EXPECT_EQ(Int("select count(*) from PPCP_APONTAMENTOS where PPCP_PGR_ID = 100 and PPCP_PGR_SEQ = 1 and "
                "PPCP_PGR_OPERADOR = 10 and PPCP_PGR_OCORR_ID = 1 and PPCP_APTO_DATA_EMISSAO = 'TODAY' and "
                "PPCP_APTO_DATA_REGISTRO = 'TODAY'"),
            1);  // no "dataRegistro": today at midnight
  EXPECT_EQ(Text("select PPCP_APTO_PRODUTO || '|' || CRAN_OPERACAO || '|' || PPCP_APTO_LOTE || '|' || "
                 "PPCP_APTO_ORDEM_CORTE || '|' || PPCP_APTO_PCP_MA || '|' || cast(PPCP_APTO_QUANTIDADE * 10 as "
                 "integer) from PPCP_APONTA_PRODUTOS"),
            "CAMISA|1|7|70|500|25");  // lot, cut order and control record from the item
  EXPECT_EQ(Text("select PPCP_APTO_NOTA from PPCP_APONTA_ANOTACOES"), "boa");

  DomainTestEnv::drainBackground();
  EXPECT_EQ(Text("select FORMULARIO || '|' || ACAO || '|' || CONTROLE from AUDITORIA where CONTROLE = '" +
                 std::to_string(id) + "'"),
            "PPCP Programação | Apontamento Produto|Incluir|" + std::to_string(id));
  EXPECT_EQ(Text("select DETALHES from AUDITORIA where CONTROLE = '" + std::to_string(id) + "'"),
            "ID: 100\r\nItem ID: 1000\r\nSeq: 1\r\nOperador: 10\r\nOperação: 1\r\nNota:   boa  \r\nQtde: 2,5\r\n"
            "Produto: CAMISA\r\nLote: 7\r\nOCP: 70\r\nID PCP: 500");
}

TEST_F(PpcpRecording, DuplicatesPerOperatorAndThePreviousPeriodRule) {
  ASSERT_EQ(Produce(std::string(kItem1000) + "}"), "");
  EXPECT_EQ(Produce(std::string(kItem1000) + "}"), R"(Apontamento do Produto "CAMISA"já registrado no período)");
  // the same report by another operator
  EXPECT_EQ(Produce(R"({"operadorID":11,)" + std::string(kItem1000).substr(1) + "}"), "");
  // period 2 follows a period with the same production, by whoever made it
  EXPECT_EQ(Produce(R"({"programID":100,"pgrItemID":1000,"produtoID":"CAMISA","periodoSeq":2,"operadorID":12,)"
                    R"("operacaoID":1,"quantidade":1})"),
            "");
  // period 3: no production in period 2 by anyone for operation 2, but a
  // stoppage of operator 11 there (of any kind) lets his report through
  const std::string period3 =
      R"({"programID":100,"pgrItemID":1000,"produtoID":"CAMISA","periodoSeq":3,"operacaoID":2,"quantidade":1,)"
      R"("operadorID":)";
  EXPECT_EQ(Produce(period3 + "10}"),
            R"(O Apontamento do Produto "CAMISA não consta no Periodo anterior SEGUNDO [ 08:00 a 09:00 ])");
  ASSERT_EQ(Stop(R"({"programID":100,"operadorID":11,"ocorrenciaID":3,"periodos":[{"sequencia":2}]})"), "");
  EXPECT_EQ(Produce(period3 + "11}"), "");
  EXPECT_EQ(Produce(period3 + "10}"),
            R"(O Apontamento do Produto "CAMISA não consta no Periodo anterior SEGUNDO [ 08:00 a 09:00 ])");
}

// A report names only a programme, period, operator, operation and stoppage
// kind that exist, and a product code its column keeps whole; the refusal
// names the field and nothing is written. A programme no longer pending, a
// registration moment ahead or unreadable and a negative time to deduct are
// kept as before.
TEST_F(PpcpRecording, AProductionReportNamesOnlyWhatExists) {
  // a report without an item, with one key replaced
  const auto produced = [](std::string_view key, std::string_view value) {
    std::string report = R"({"programID":100,"produtoID":"CAMISA","periodoSeq":1,"operadorID":10,"operacaoID":1,)"
                         R"("quantidade":1})";
    const std::string field = "\"" + std::string(key) + "\":";
    if (const auto at = report.find(field); at != std::string::npos) {
      const auto end = report.find_first_of(",}", at + field.size());
      report.replace(at + field.size(), end - at - field.size(), value);
    } else {
      report.insert(report.size() - 1, "," + field + std::string(value));
    }
    return report;
  };
  const auto stopped = [](std::string_view head, std::string_view periods) {
    return "{" + std::string(head) + R"(,"periodos":)" + std::string(periods) + "}";
  };
  const std::string code50(50, 'X');
  const std::string code60 = "P" + std::string(59, 'X');
  const struct {
    std::string report;
    bool stoppage;
    std::string message;  // "" when written
  } cases[] = {
      {produced("programID", "299"), false, R"(Campo "programID": Programação 299 não cadastrada)"},
      {produced("periodoSeq", "99"), false, R"(Campo "periodoSeq": Período 99 não cadastrado na programação 100)"},
      {produced("operadorID", "99"), false, R"(Campo "operadorID": Operador 99 não cadastrado)"},
      {produced("operacaoID", "77"), false, R"(Campo "operacaoID": Operação 77 não cadastrada)"},
      {produced("produtoID", "\"" + code60 + "\""), false,
       R"(Campo "produtoID": o texto tem 60 caracteres, a coluna guarda no máximo 50)"},
      {stopped(R"("programID":299,"operadorID":10,"ocorrenciaID":2)", R"([{"sequencia":1}])"), true,
       R"(Campo "programID": Programação 299 não cadastrada)"},
      {stopped(R"("programID":100,"operadorID":99,"ocorrenciaID":2)", R"([{"sequencia":1}])"), true,
       R"(Campo "operadorID": Operador 99 não cadastrado)"},
      {stopped(R"("programID":100,"operadorID":10,"ocorrenciaID":99)", R"([{"sequencia":1}])"), true,
       R"(Campo "ocorrenciaID": Ocorrência 99 não cadastrada)"},
      {stopped(R"("programID":100,"operadorID":10,"ocorrenciaID":2)", R"([{"sequencia":1},{"sequencia":99}])"), true,
       R"(Campo "periodos[1].sequencia": Período 99 não cadastrado na programação 100)"},
      {stopped(R"("programID":100,"operadorID":10,"ocorrenciaID":2)", R"([{"sequencia":0}])"), true,
       R"(Campo "periodos[0].sequencia": Período 0 não cadastrado na programação 100)"},
      // kept
      {produced("programID", "205"), false, ""},
      {produced("dataRegistro", R"("2031-01-01T08:00:00.000Z")"), false, ""},
      {produced("produtoID", "\"" + code50 + "  \""), false, ""},
      {stopped(R"("programID":205,"operadorID":10,"ocorrenciaID":2,"dataRegistro":"ontem")",
               R"([{"sequencia":1,"abatimento":-30}])"),
       true, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.stoppage ? Stop(c.report) : Produce(c.report), c.message) << c.report;
  // "ontem" cannot be read: a production report records today, a stoppage none
  EXPECT_EQ(Produce(produced("operadorID", R"(11,"dataRegistro":"ontem")")), "");

  EXPECT_EQ(Text("select list(PPCP_PGR_ID || ':' || PPCP_PGR_OPERADOR || ':' || "
                 "iif(PPCP_APTO_DATA_REGISTRO = 'TODAY', 'hoje', iif(PPCP_APTO_DATA_REGISTRO = '2031-01-01 08:00', '2031', "
                 "'?')), ' ') from "
                 "(select * from PPCP_APONTAMENTOS order by PPCP_APTO_ID)"),
            "205:10:hoje 100:10:2031 100:10:hoje 100:11:hoje");
  EXPECT_EQ(Text("select list(PPCP_APTO_PRODUTO, ' ') from (select * from PPCP_APONTA_PRODUTOS order by "
                 "PPCP_APTO_ID)"),
            "CAMISA CAMISA " + code50 + " CAMISA");
  EXPECT_EQ(Text("select O.PPCP_PGR_ID || ':' || coalesce(cast(O.PPCP_APTOOCR_DATA_REGISTRO as varchar(30)), 'null') || ':' || "
                 "cast(P.PPCP_PGR_TEMPO_ABATER as integer) from PPCP_APONTA_OCORRENCIAS O join PPCP_APTAOCR_PERIODOS "
                 "P on P.PPCP_APTOOCR_ID = O.PPCP_APTOOCR_ID"),
            "205:null:-30");
}

// The audit row commits with the record it describes: one the database
// refuses leaves none, one written has its row at once.
TEST_F(PpcpRecording, OnlyAWrittenRecordIsAudited) {
  env_->main().run("delete from AUDITORIA;");
  // item 1000 is not a CALCA: the product row is refused
  EXPECT_NE(Produce(R"({"programID":100,"pgrItemID":1000,"produtoID":"CALCA","periodoSeq":1,"operadorID":10,)"
                    R"("operacaoID":1,"quantidade":1})"),
            "");
  // the same period twice: the second period row is refused
  EXPECT_NE(Stop(R"({"programID":100,"operadorID":10,"ocorrenciaID":2,"periodos":[{"sequencia":1},{"sequencia":1}]})"),
            "");
  DomainTestEnv::drainBackground();
  EXPECT_EQ(Int("select count(*) from AUDITORIA"), 0);

  ASSERT_EQ(Produce(std::string(kItem1000) + "}"), "");
  ASSERT_EQ(Stop(R"({"programID":100,"operadorID":10,"ocorrenciaID":2,"periodos":[{"sequencia":1}]})"), "");
  EXPECT_EQ(Text("select list(FORMULARIO || '=' || CONTROLE, ' ') from (select * from AUDITORIA order by "
                 "FORMULARIO)"),
            "PPCP Programação | Apontamento Produto=" + Text("select PPCP_APTO_ID from PPCP_APONTAMENTOS") +
                " PPCP Programação | Registro de Ocorrências=" +
                Text("select PPCP_APTOOCR_ID from PPCP_APONTA_OCORRENCIAS"));
}

TEST_F(PpcpRecording, QuantityLotAndCutOrderOfWhatIsRecorded) {
  // an item planned with 0 records 0, the smaller of sent and planned
  ASSERT_EQ(Produce(R"({"programID":100,"pgrItemID":1003,"produtoID":"BONE","periodoSeq":1,"operadorID":10,"operacaoID":1,)"
                    R"("quantidade":3,"dataRegistro":"2026-03-10T14:30:00.000Z"})"),
            "");
  EXPECT_EQ(Text("select PPCP_APTO_PRODUTO || '|' || cast(PPCP_APTO_QUANTIDADE * 10 as integer) from "
                 "PPCP_APONTA_PRODUTOS"),
            "BONE|0");
  EXPECT_EQ(Int("select count(*) from PPCP_APONTAMENTOS where PPCP_APTO_DATA_REGISTRO = '2026-03-10 14:30:00'"), 1);
  // without an item: the sent quantity, the cut order of the lot's open
  // production control, no production control of its own
  ASSERT_EQ(Produce(R"({"programID":100,"produtoID":"CALCA","loteID":12,"periodoSeq":2,"operadorID":10,)"
                    R"("operacaoID":1,"quantidade":"3,25"})"),
            "");
  EXPECT_EQ(Text("select PPCP_APTO_LOTE || '|' || PPCP_APTO_ORDEM_CORTE || '|' || PPCP_APTO_PCP_MA || '|' || "
                 "cast(PPCP_APTO_QUANTIDADE * 100 as integer) from PPCP_APONTA_PRODUTOS where PPCP_APTO_PRODUTO = "
                 "'CALCA'"),
            "12|1200|0|325");
  // a product that is not planned takes any quantity; a negative lot is 0
  EXPECT_EQ(Produce(R"({"programID":100,"produtoID":"MEIA","loteID":-4,"periodoSeq":1,"operadorID":10,)"
                    R"("operacaoID":1,"quantidade":1000})"),
            "");
  EXPECT_EQ(Int("select PPCP_APTO_LOTE from PPCP_APONTA_PRODUTOS where PPCP_APTO_PRODUTO = 'MEIA'"), 0);
}

TEST_F(PpcpRecording, AProductRowTheDatabaseRefusesLeavesNoHeaderAndNoNote) {
  // item 1000 is not a CALCA: the product code comes back empty and the
  // product row (whose code is part of its key) is refused
  TOrvDAOAdmPpcpApontam dao;
  EXPECT_FALSE(dao.InsertApontamProduto(Report(
      R"({"programID":100,"pgrItemID":1000,"produtoID":"CALCA","periodoSeq":1,"operadorID":10,"operacaoID":1,)"
      R"("quantidade":1,"notaObs":"nota"})")));
  // the database's words, not only that something failed
  EXPECT_NE(dao.MessageResult().find("PPCP_APTO_PRODUTO"), std::string::npos) << dao.MessageResult();
  EXPECT_EQ(Int("select count(*) from PPCP_APONTAMENTOS"), 0);
  EXPECT_EQ(Int("select count(*) from PPCP_APONTA_ANOTACOES"), 0);
  EXPECT_EQ(Int("select count(*) from PPCP_APONTA_PRODUTOS"), 0);
}

// A report is recorded as it was sent or refused naming the field, before
// anything is written: a note or a product code with a character WIN1252
// lacks; accented Portuguese, "–" and "€" are kept.
TEST_F(PpcpRecording, AnAppsWriteRefusesATextItCannotKeep) {
  const std::string outside = "o texto tem caracteres que a coluna não guarda (fora do código de página WIN1252)";
  EXPECT_EQ(Produce(std::string(kItem1000) + R"(,"notaObs":"ok 😀 ✓"})"), "Campo \"notaObs\": " + outside);
  EXPECT_EQ(Produce(R"({"programID":100,"produtoID":"CAMISA✓","periodoSeq":1,"operadorID":10,"operacaoID":1,)"
                    R"("quantidade":1})"),
            "Campo \"produtoID\": " + outside);
  EXPECT_EQ(Stop(R"({"programID":100,"operadorID":10,"ocorrenciaID":2,"notaObs":"luz 💡","periodos":[{"sequencia":2}]})"),
            "Campo \"notaObs\": " + outside);
  EXPECT_EQ(Int("select (select count(*) from PPCP_APONTAMENTOS) + (select count(*) from PPCP_APONTA_OCORRENCIAS) "
                "from RDB$DATABASE"),
            0);

  ASSERT_EQ(Produce(std::string(kItem1000) + R"(,"notaObs":" Peça nº 5 – 10 € "})"), "");
  EXPECT_EQ(Text("select PPCP_APTO_NOTA from PPCP_APONTA_ANOTACOES"), "Peça nº 5 – 10 €");
  ASSERT_EQ(Stop(R"({"programID":100,"operadorID":10,"ocorrenciaID":2,"notaObs":"Queda de energia – São José",)"
                 R"("periodos":[{"sequencia":2}]})"),
            "");
  EXPECT_EQ(Text("select PPCP_APTOOCR_NOTA from PPCP_APTAOCR_ANOTACOES"), "Queda de energia – São José");
}

// A number beyond the 32-bit column it is written to is refused naming the
// field, never written as its low 32 bits (programme 100, period 1, ...).
TEST_F(PpcpRecording, AnIdOutOfItsRangeIsRefused) {
  const auto beyond = [](long long low) { return std::to_string((1LL << 32) + low); };
  const auto refusal = [&](std::string_view field, long long low) {
    return "Campo \"" + std::string(field) + "\": o número " + beyond(low) +
           " está fora do intervalo da coluna (-2147483648 a 2147483647)";
  };
  const std::string rest = R"("produtoID":"CAMISA","operacaoID":1,"quantidade":1)";
  const struct {
    std::string report, message;
  } produced[] = {
      {R"({"programID":)" + beyond(100) + R"(,"pgrItemID":1000,"periodoSeq":1,"operadorID":10,)" + rest + "}",
       refusal("programID", 100)},
      {R"({"programID":100,"pgrItemID":1000,"periodoSeq":)" + beyond(1) + R"(,"operadorID":10,)" + rest + "}",
       refusal("periodoSeq", 1)},
      {R"({"programID":100,"pgrItemID":)" + beyond(1000) + R"(,"periodoSeq":1,"operadorID":10,)" + rest + "}",
       refusal("pgrItemID", 1000)},
      {R"({"programID":100,"pgrItemID":1000,"periodoSeq":1,"operadorID":)" + beyond(10) + "," + rest + "}",
       refusal("operadorID", 10)},
      {R"({"programID":100,"periodoSeq":1,"operadorID":10,"loteID":)" + beyond(12) + "," + rest + "}",
       refusal("loteID", 12)},
  };
  for (const auto& c : produced) EXPECT_EQ(Produce(c.report), c.message) << c.report;
  EXPECT_EQ(Stop(R"({"programID":)" + beyond(100) + R"(,"operadorID":10,"ocorrenciaID":2,"periodos":[{"sequencia":2}]})"),
            refusal("programID", 100));
  EXPECT_EQ(Stop(R"({"programID":100,"operadorID":10,"ocorrenciaID":)" + beyond(2) + R"(,"periodos":[{"sequencia":2}]})"),
            refusal("ocorrenciaID", 2));
  EXPECT_EQ(Int("select (select count(*) from PPCP_APONTAMENTOS) + (select count(*) from PPCP_APONTA_OCORRENCIAS) "
                "from RDB$DATABASE"),
            0);
}

TEST_F(PpcpRecording, StoppageReportsAreRefusedInOrder) {
  const struct {
    const char* report;
    const char* message;
  } cases[] = {
      {"{}", "ID da Programação Não Informada"},
      {R"({"programID":100})", "ID do Operador Não Informado"},
      {R"({"programID":100,"operadorID":10})", "ID da Ocorrência Não Informada"},
      {R"({"programID":100,"operadorID":10,"ocorrenciaID":2})", "Nenhum Período Informado!"},
      {R"({"programID":100,"operadorID":10,"ocorrenciaID":2,"periodos":[]})", "Nenhum Período Informado!"},
      // a sequence that is not a whole number never reaches the statement
      {R"({"programID":100,"operadorID":10,"ocorrenciaID":2,"periodos":[{"sequencia":1},{"sequencia":"1) or (1=1"}]})",
       R"(Período Inválido: "1) or (1=1")"},
  };
  for (const auto& c : cases) EXPECT_EQ(Stop(c.report), c.message) << c.report;
  EXPECT_EQ(Int("select count(*) from PPCP_APONTA_OCORRENCIAS"), 0);

  TOrvDAOAdmPpcpApontam dao;
  EXPECT_THROW(dao.InsertApontamOcorrencias(Report(R"({"programID":100,"operadorID":10,"ocorrenciaID":2,)"
                                                   R"("periodos":[3]})")),
               json::TypeError);
}

TEST_F(PpcpRecording, AStoppageWithItsPeriodsAndTheOverlapRule) {
  ASSERT_EQ(Stop(R"({"programID":100,"operadorID":10,"ocorrenciaID":2,"notaObs":" luz ",)"
                 R"("periodos":[{"sequencia":3,"abatimento":2.25},{"sequencia":2,"abatimento":"1,5"}]})"),
            "");
  EXPECT_EQ(Int("select count(*) from PPCP_APONTA_OCORRENCIAS where PPCP_PGR_ID = 100 and PPCP_APTOOCR_OPERADOR = 10 "
                "and PPCP_PGR_OCORR_ID = 2 and PPCP_APTOOCR_DATA_EMISSAO = 'TODAY' and "
                "PPCP_APTOOCR_DATA_REGISTRO is null and PPCP_APTOOCR_TEMPO_ABATER = 0 and "
                "PPCP_APTOOCR_ABATER_TEMPO_TOTAL = 0"),
            1);
  EXPECT_EQ(Text("select list(PPCP_PGR_SEQ || ':' || cast(PPCP_PGR_TEMPO_ABATER * 100 as integer), ' ') from "
                 "(select * from PPCP_APTAOCR_PERIODOS order by PPCP_PGR_SEQ)"),
            "2:150 3:225");
  EXPECT_EQ(Text("select PPCP_APTOOCR_NOTA from PPCP_APTAOCR_ANOTACOES"), "luz");

  // the same kind by the same operator in any listed period: the first such period
  EXPECT_EQ(Stop(R"({"programID":100,"operadorID":10,"ocorrenciaID":2,"periodos":[{"sequencia":1},{"sequencia":3},)"
                 R"({"sequencia":2}]})"),
            "Ocorrência já registrado no período SEGUNDO [08:00 a 09:00]");
  // another operator, or another kind
  EXPECT_EQ(Stop(R"({"programID":100,"operadorID":11,"ocorrenciaID":2,"periodos":[{"sequencia":2}]})"), "");
  EXPECT_EQ(Stop(R"({"programID":100,"operadorID":10,"ocorrenciaID":4,"periodos":[{"sequencia":2}]})"), "");
  EXPECT_EQ(Int("select count(*) from PPCP_APONTA_OCORRENCIAS"), 3);
}

TEST_F(PpcpRecording, APeriodTheDatabaseRefusesLeavesNoStoppage) {
  // the same period twice breaks the periods' key on the second row
  TOrvDAOAdmPpcpApontam dao;
  EXPECT_FALSE(dao.InsertApontamOcorrencias(Report(
      R"({"programID":100,"operadorID":10,"ocorrenciaID":2,"notaObs":"x","periodos":[{"sequencia":1},{"sequencia":1}]})")));
  EXPECT_FALSE(dao.MessageResult().empty());
  EXPECT_EQ(Int("select count(*) from PPCP_APONTA_OCORRENCIAS"), 0);
  EXPECT_EQ(Int("select count(*) from PPCP_APTAOCR_ANOTACOES"), 0);
  EXPECT_EQ(Int("select count(*) from PPCP_APTAOCR_PERIODOS"), 0);
}

TEST_F(PpcpRecording, TheSameReportSentAtOnceIsWrittenOnce) {
  // whatever the order the reports reach the database in, one is written
  constexpr int kReports = 4;
  const auto race = [&](auto record) {
    std::atomic<int> written{0};
    std::latch start(kReports);
    std::vector<std::thread> threads;
    for (int i = 0; i < kReports; ++i)
      threads.emplace_back([&] {
        start.arrive_and_wait();
        TOrvDAOAdmPpcpApontam dao;
        if (record(dao)) ++written;
      });
    for (auto& t : threads) t.join();
    return written.load();
  };
  EXPECT_EQ(race([](TOrvDAOAdmPpcpApontam& dao) { return dao.InsertApontamProduto(Report(std::string(kItem1000) + "}")); }),
            1);
  EXPECT_EQ(Int("select count(*) from PPCP_APONTAMENTOS"), 1);
  EXPECT_EQ(race([](TOrvDAOAdmPpcpApontam& dao) {
              return dao.InsertApontamOcorrencias(
                  Report(R"({"programID":100,"operadorID":10,"ocorrenciaID":2,"periodos":[{"sequencia":1}]})"));
            }),
            1);
  EXPECT_EQ(Int("select count(*) from PPCP_APONTA_OCORRENCIAS"), 1);
}

}  // namespace
}  // namespace orv
