// The production-programme lists on the production fixture: their keys and
// order, the date and classification filters, the grouped items and the
// operations' standard-time prefix.
#include <gtest/gtest.h>

#include <string>

#include "dao_adm_ppcp.h"
#include "dao_base.h"
#include "date_time.h"
#include "domain_test_env.h"
#include "json_text.h"
#include "login_fixtures.h"
#include "ppcp_fixtures.h"

namespace orv {
namespace {

using test::DomainTestEnv;

std::string Write(const json::Array& a) { return json::Write(json::Value(a)); }

// The "ID"s of a list, in order.
std::string Ids(const json::Array& a) {
  std::string ids;
  for (const auto& row : a) ids += (ids.empty() ? "" : ",") + std::string(row.AsObject().Find("ID")->Text());
  return ids;
}

class PpcpLists : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { env_ = new DomainTestEnv(test::PpcpFixtureScript() + test::PpcpFixtureRows(), false); }
  static void TearDownTestSuite() {
    delete env_;
    env_ = nullptr;
  }

  static DomainTestEnv* env_;
  TOrvDAOAdmPpcp dao;
};

DomainTestEnv* PpcpLists::env_ = nullptr;

TEST_F(PpcpLists, AProgrammeInKeyOrderWithNullDatesAsDayZero) {
  const auto rows = dao.GetPpcpPends(EncodeDate(2026, 3, 10), 1);
  EXPECT_EQ(Write(rows),
            R"([{"ID":100,"filialID":1,"classID":1,"statusID":1,"pCusID":3,"turnoID":2,"processoID":5,)"
            R"("dataCriacao":"2026-03-01T14:30:00.000Z","dataModifica":"1899-12-30T00:00:00.000Z",)"
            R"("dataEmissao":"2026-03-02T08:00:00.000Z","dataPrograma":"2026-03-10T00:00:00.000Z",)"
            R"("jornadaDia":8,"jornadaExtra":1.5,"jornadaTotal":9.5,"custoUnit":2.25,"percEfic":87.5,)"
            R"("numColabora":12,"filialFantas":"LOJA UM","classDescr":"CORTE","statusDescr":"PENDENTE",)"
            R"("dataStatus":"1899-12-30T00:00:00.000Z","userID":15,"userNome":"ANA SOUZA","turnoDescr":"MANHA",)"
            R"("turnoTempoPdr":480,"processoDescr":"CORTE E COSTURA","pCusDescr":"PLANO 2026","pCusAnoBase":2026,)"
            R"("PCusAtivo":true,"PCusTipo":2}])");
}

TEST_F(PpcpLists, PendingProgrammesOrOneDayWhateverItsStatus) {
  const struct {
    TDateTime date;
    std::int32_t classID;
    const char* ids;
  } cases[] = {
      {0, 0, "100,102"},                                           // pending ones of every day
      {0, 2, "102"},                                               // of one classification
      {EncodeDate(2026, 3, 10), 0, "100,101"},                     // the day, any status, by process
      {EncodeDate(2026, 3, 10) + EncodeTime(15, 0, 0, 0), 2, "101"},  // the time of day is dropped
      {EncodeDate(2026, 3, 12), 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Ids(dao.GetPpcpPends(c.date, c.classID)), c.ids) << c.date << " " << c.classID;
  // a programme with almost nothing filled: zeros, empty texts, day zero, PCusAtivo false
  const std::string bare = Write(dao.GetPpcpPends(EncodeDate(2026, 3, 11), 0));
  EXPECT_NE(bare.find(R"("dataCriacao":"1899-12-30T00:00:00.000Z")"), std::string::npos) << bare;
  EXPECT_NE(bare.find(R"("filialFantas":"","classDescr":"")"), std::string::npos) << bare;
  EXPECT_NE(bare.find(R"("PCusAtivo":false,"PCusTipo":0})"), std::string::npos) << bare;
}

TEST_F(PpcpLists, ClassificationsOperatorsPeriodsAndStoppageKinds) {
  EXPECT_EQ(Write(dao.GetPpcpClassifica()),
            R"([{"ID":1,"descricao":"CORTE"},{"ID":2,"descricao":"COSTURA"}])");
  EXPECT_EQ(Write(dao.GetPpcpPgrOperadores(100)),
            R"([{"ID":11,"nome":"ANA","funcao":"CORTADORA"},{"ID":10,"nome":"JOAO","funcao":"COSTUREIRO"}])");
  // a programme id wider than 32 bits keeps its low bits
  EXPECT_EQ(Ids(dao.GetPpcpPgrOperadores((std::int64_t{1} << 32) + 100)), "11,10");
  EXPECT_EQ(Write(dao.GetPpcpPgrPeriodos(100)),
            R"([{"ID":100,"sequencia":1,"descricao":"PRIMEIRO","horaInicio":"07:00","horaFinal":"08:00","tempoPdr":60},)"
            R"({"ID":100,"sequencia":2,"descricao":"SEGUNDO","horaInicio":"08:00","horaFinal":"09:00","tempoPdr":55.5},)"
            R"({"ID":100,"sequencia":3,"descricao":"TERCEIRO","horaInicio":"09:00","horaFinal":"10:00","tempoPdr":60}])");
  EXPECT_TRUE(dao.GetPpcpPgrPeriodos(999).empty());
  // never the default kind; inactive ones too, by description
  EXPECT_EQ(Write(dao.GetPpcpPgrOcorrencias()),
            R"([{"ID":3,"descricao":"AJUSTE MAQUINA","padrao":false,"ativo":false},)"
            R"({"ID":4,"descricao":"BANHEIRO","padrao":false,"ativo":true},)"
            R"({"ID":2,"descricao":"FALTA DE ENERGIA","padrao":false,"ativo":true}])");
}

TEST_F(PpcpLists, ItemsOnePerItemOrOnePerProduct) {
  EXPECT_EQ(Write(dao.GetPpcpPgrProdutos(100, 1000, 0, false)),
            R"([{"itemID":1000,"programID":100,"itemProduto":"CAMISA","loteID":7,"ordemCorte":70,"qtdePrev":10,)"
            R"("qtdeReal":2,"itemDescr":"CAMISA POLO","itemUN":"PC"}])");
  // every item (1001 twice: one row per production-control link), or one cut order
  EXPECT_EQ(dao.GetPpcpPgrProdutos(100, 0, 0, false).size(), 5u);
  EXPECT_EQ(dao.GetPpcpPgrProdutos(100, 0, 80, false).size(), 2u);
  EXPECT_TRUE(dao.GetPpcpPgrProdutos(100, 1000, 80, false).empty());
  // grouped: zero item, lot and cut order; the sums count 1001 once per link
  EXPECT_EQ(Write(dao.GetPpcpPgrProdutos(100, 0, 0, true)),
            R"([{"itemID":0,"programID":100,"itemProduto":"BONE","loteID":0,"ordemCorte":0,"qtdePrev":0,"qtdeReal":0,)"
            R"("itemDescr":"BONE ABA","itemUN":"UN"},)"
            R"({"itemID":0,"programID":100,"itemProduto":"CALCA","loteID":0,"ordemCorte":0,"qtdePrev":4,"qtdeReal":1,)"
            R"("itemDescr":"CALCA JEANS","itemUN":"UN"},)"
            R"({"itemID":0,"programID":100,"itemProduto":"CAMISA","loteID":0,"ordemCorte":0,"qtdePrev":20,)"
            R"("qtdeReal":2,"itemDescr":"CAMISA POLO","itemUN":"PC"}])");
}

TEST_F(PpcpLists, OperationsCarryTheirSummedStandardTime) {
  EXPECT_EQ(Write(dao.GetPpcpPgrOperacoes("CAMISA", 100)),
            R"([{"ID":1,"descricao":" [ Tpr: 12,5 min ] -> CORTE"},{"ID":2,"descricao":"COSTURA"},)"
            R"({"ID":3,"descricao":"REVISAO"}])");
  EXPECT_EQ(Write(dao.GetPpcpPgrOperacoes(" CAMISA ", 101)), R"([{"ID":2,"descricao":" [ Tpr: 3 min ] -> COSTURA"}])");
  // no standard time for the product, or no product: one empty operation
  EXPECT_EQ(Write(dao.GetPpcpPgrOperacoes("CALCA", 100)), R"([{"ID":0,"descricao":""}])");
  EXPECT_EQ(Write(dao.GetPpcpPgrOperacoes("", 100)), R"([{"ID":0,"descricao":""}])");
  // a quote in the product code is only a character of it
  EXPECT_EQ(Write(dao.GetPpcpPgrOperacoes("X' or '1'='1", 100)), R"([{"ID":0,"descricao":""}])");
  EXPECT_TRUE(dao.GetPpcpPgrOperacoes("CAMISA", 999).empty());
}

// A database without the production tables: every list throws, none answers empty.
class PpcpListsWithoutTables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { env_ = new DomainTestEnv(test::LoginFixtureScript(), false); }
  static void TearDownTestSuite() {
    delete env_;
    env_ = nullptr;
  }
  static DomainTestEnv* env_;
};

DomainTestEnv* PpcpListsWithoutTables::env_ = nullptr;

TEST_F(PpcpListsWithoutTables, AFailedQueryThrowsWithTheDatabaseReason) {
  TOrvDAOAdmPpcp dao;
  EXPECT_THROW(dao.GetPpcpClassifica(), EOrvSelectError);
  EXPECT_THROW(dao.GetPpcpPends(0, 0), EOrvSelectError);
  try {
    dao.GetPpcpPgrProdutos(100, 0, 0, true);
    ADD_FAILURE() << "no exception";
  } catch (const EOrvSelectError& e) {
    EXPECT_FALSE(std::string(e.what()).empty());
  }
}

}  // namespace
}  // namespace orv
