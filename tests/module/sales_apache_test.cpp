// The customer, catalogue and sales-order methods of the built module inside
// a real Apache, on a test database of the Firebird server, with a loopback
// fake of the postal-code service; and new customers made by the module and
// by service programs on one database at once.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "apache_server.h"
#include "module_apache.h"
#include "catalogue_fixtures.h"
#include "customer_document_rule.h"
#include "customer_fixtures.h"
#include "fixture_tables.h"
#include "held_row.h"
#include "http_test_server.h"
#include "json_date_time.h"
#include "lib_hash.h"
#include "login_fixtures.h"
#include "order_burst_fixtures.h"
#include "quote_fixtures.h"
#include "raw_query.h"
#include "remote_value.h"
#include "service_process.h"
#include "tables/test_schema.h"
#include "url.h"
#include "test_database.h"

namespace orv::test {
namespace {

// Rio de Janeiro stored in mixed case, so the state's upper-casing shows;
// a second salesman, 8; an order 903 of salesman 7 already imported as quote 50 (its status-1
// entry lies ahead of any clock); quotes are numbered from 1000.
const char* const kRows = R"(
insert into CEP (CODIGO, CIDADE, UF, ESTADO, COD_UF, COD_PAIS) values (3304557, 'Rio de Janeiro', 'rj', 'Rio de Janeiro', 33, 1);
insert into VENDEDOR (CODIGO, NOME) values (8, 'BETO');
insert into ORCAMENTO (CODIGO, VENDEDOR, ORVREP_PEDIDO, EMISSAO) values (50, 7, 903, '11.03.2025');
insert into ORCAMENTO_STATUS_LOG (CODIGO_ORCAMENTO, STATUS_ORCAMENTO, DATA_STATUS) values (50, 1, '01.01.2099 00:00');
set generator GEN_ORCAMENTO to 999;
)";

// The module in Apache over the test database Fixture::Script() makes once
// per suite, with the postal-code service pointed at the fake.
template <class Fixture>
class ModuleApacheTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto server = serverParams();
    if (!server) return;
    db_ = new TestDatabase(*server, Fixture::Script());
  }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }

  void SetUp() override {
    if (!db_) GTEST_SKIP() << "no Firebird server (ORV_TEST_FB_SERVER)";
    ApacheOptions o = ModuleApacheOptions(db_->params().toLines());
    o.privateFiles.push_back({"ConfigDB/OrvServerAdmServices.ini",
                              Lines({"[CEP]", "ViaCepUrl=" + viaCep_.baseUrl(), "ConnectTimeout=2000", "Timeout=5000"})});
    apache_ = std::make_unique<ApacheServer>(o);
  }

  static std::string As(const std::string& user, const std::string& password) {
    return "Authorization: Basic " + remote::Base64Encode(user + ":" + TOrvLibHash::Sha256Hex(password));
  }
  HttpReply Get(const std::string& path, const std::string& who = As("ANA", "SEGREDO")) {
    return HttpRequest(apache_->Port(), path, "GET", {}, {who});
  }
  HttpReply Post(const std::string& path, const std::string& body, const std::string& who = As("ANA", "SEGREDO")) {
    return HttpRequest(apache_->Port(), path, "POST", body, {who, "Content-Type: application/json"});
  }
  // The one value of the {"result": [value]} envelope.
  static boost::json::value Result(const HttpReply& r) {
    EXPECT_EQ(r.status, 200) << r.body;
    const auto doc = boost::json::parse(r.body);
    return doc.at("result").as_array().at(0);
  }

  static TestDatabase* db_;
  HttpTestServer viaCep_;
  std::unique_ptr<ApacheServer> apache_;
};

template <class Fixture>
TestDatabase* ModuleApacheTest<Fixture>::db_ = nullptr;

// The quote tables with the login users.
struct QuoteDatabase {
  static std::string Script() {
    return QuoteFixtureScript() +
           LoginFixtureScript({"CEP", "PAISES", "FILIAL", "USUARIOS", "VENDEDOR", "LIVRE", "TABELA"}) +
           LoginFixtureRows() + kRows;
  }
};

class SalesApacheTest : public ModuleApacheTest<QuoteDatabase> {};

TEST_F(SalesApacheTest, ZipCodeAsksForTheEightDigitsAndCompletesTheCityFromTheErp) {
  viaCep_.on("GET", "/ws/01310100/json/",
             FakeReply(200, R"({"cep":"01310-100","logradouro":"Avenida Paulista","bairro":"Bela Vista",)"
                            R"("localidade":"São Paulo","uf":"SP","ibge":"3304557"})"));
  const auto a = Result(Get("/orv/api/smAdmCustomers/ZipCode/1310100")).as_object();
  EXPECT_EQ(a.at("streetName"), "AVENIDA PAULISTA");
  EXPECT_EQ(a.at("neighborhood"), "BELA VISTA");
  EXPECT_EQ(a.at("zipCode"), 1310100);
  const auto& city = a.at("city").as_object();
  EXPECT_EQ(city.at("id"), 3304557);
  EXPECT_EQ(city.at("description"), "Rio de Janeiro");  // as stored
  EXPECT_EQ(city.at("state").at("id"), 33);
  EXPECT_EQ(city.at("state").at("initials"), "RJ");
  EXPECT_EQ(city.at("state").at("description"), "RIO DE JANEIRO");
  ASSERT_EQ(viaCep_.requests().size(), 1u);
  EXPECT_EQ(viaCep_.requests()[0].target, "/ws/01310100/json/");
}

TEST_F(SalesApacheTest, ZipCodeFallsBackToTheServiceCityAndAnswersTheEmptyAddressOnFailure) {
  viaCep_.on("GET", "/ws/87020000/json/",
             FakeReply(200, R"({"logradouro":"Rua X","bairro":"Zona 7","localidade":"Maringá","uf":"pr",)"
                            R"("ibge":"1234567"})"));
  const auto a = Result(Get("/orv/api/smAdmCustomers/ZipCode/87020000")).as_object();
  const auto& city = a.at("city").as_object();
  EXPECT_EQ(city.at("id"), 0);
  EXPECT_EQ(city.at("description"), "MARINGÁ");
  EXPECT_EQ(city.at("state").at("id"), -1);
  EXPECT_EQ(city.at("state").at("initials"), "PR");
  EXPECT_EQ(city.at("state").at("description"), "PR");

  viaCep_.on("GET", "/ws/00000001/json/", FakeReply(200, "not json"));
  viaCep_.on("GET", "/ws/00000002/json/", FakeReply(500, "{}"));
  // 0 and a negative code ask nothing; every case answers the empty address
  for (const char* code : {"1", "2", "0", "-5"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(boost::json::serialize(Result(Get(std::string("/orv/api/smAdmCustomers/ZipCode/") + code))),
              R"({"zipCode":0,"city":{"id":0,"code":0,"state":{"id":0,"country":{"id":0,"ddi":0}}},)"
              R"("addressType":{"id":0},"peopleID":0,"delete":false})");
  }
  EXPECT_EQ(viaCep_.requests().size(), 3u);
}

TEST_F(SalesApacheTest, EachMethodIsRefusedWithoutTheRightOfItsRule) {
  const struct {
    const char* verb;
    const char* path;
    const char* rule;  // nullptr: ANA (right 700010 only) passes
  } cases[] = {
      {"POST", "/orv/api/smAdmCatalog/ListStock", "700000"},
      {"POST", "/orv/api/smAdmSalesOrders/Budgets", "700011"},
      {"POST", "/orv/api/smAdmSalesOrders/BusinessBudgets", "700011"},
      {"GET", "/orv/api/smAdmSalesOrders/ShipmentStatus/5", "300904"},
      {"GET", "/orv/api/smAdmSalesOrders/ShipmentItemDetail/5/A%27B", "300904"},
      {"POST", "/orv/api/smAdmSalesOrders/ShippingItem", "300904"},
      {"GET", "/orv/api/smAdmSalesOrders/SaleOrder/5", nullptr},
      {"POST", "/orv/api/smAdmSalesOrders/SalesOrders", nullptr},
      {"POST", "/orv/api/smAdmCatalog/Attributes", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto r = std::string(c.verb) == "GET" ? Get(c.path) : Post(c.path, "{}");
    if (c.rule) {
      EXPECT_EQ(r.status, 401);
      EXPECT_EQ(r.body, std::string("Acesso Restrito. Permissão: ") + c.rule);
    } else {
      EXPECT_NE(r.status, 401) << r.body;
    }
    // DIEGO holds no right at all
    if (c.rule || std::string(c.path).find("SalesOrder") != std::string::npos) {
      const auto d = std::string(c.verb) == "GET" ? Get(c.path, As("DIEGO", "DIEGO")) : Post(c.path, "{}", As("DIEGO", "DIEGO"));
      EXPECT_EQ(d.status, 401);
    }
  }
}

TEST_F(SalesApacheTest, AttributesAnswerTheDefaultFirst) {
  EXPECT_EQ(boost::json::serialize(Result(Post("/orv/api/smAdmCatalog/Attributes", "{}"))),
            R"({"recordCount":1,"data":[{"id":0,"description":"Default","values":[{"order":999,"value":"Qtde"}]}]})");
}

// An order of ANA's (salesman 7) on her lists: branch 1, price table 3,
// payment condition 10 and charge type BOL.
constexpr std::string_view kAnasLists =
    R"("company":{"id":1},"priceList":{"id":3,"updatePrice":true},)"
    R"("payments":[{"paymCond":{"id":10},"finanDocum":{"initials":"BOL"}}])";

std::string Order(int id, int salesMan) {
  return R"({"id":)" + std::to_string(id) + R"(,"dateIssue":"2025-03-10T00:00:00.000Z","salesMan":[{"id":)" +
         std::to_string(salesMan) + "}]," + std::string(kAnasLists) + "}";
}

std::string Imported(const std::string& id, int order) {
  return R"({"success":true,"messages":["Registro Inserido com Sucesso"],"id":")" + id + R"(","integrationID":")" +
         std::to_string(order) + R"("})";
}

TEST_F(SalesApacheTest, AnAlreadyImportedOrderInTheMiddleOfABatchLeavesTheOthersImported) {
  const std::string batch = "[" + Order(901, 7) + "," + Order(902, 0) + ",7," + Order(903, 7) + ",\"x\"," +
                            Order(904, 7) + "," + Order(905, 7) + "]";
  const auto r = Post("/orv/api/smAdmSalesOrders/ImportOrders", batch);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, "{\"result\":[[" + Imported("1000", 901) + "," + Imported("1001", 902) + "," +
                        Imported("50", 903) + "," + Imported("1002", 904) + "," + Imported("1003", 905) + "]]}");
  RawQuery q(*db_, "select count(*) from ORCAMENTO where ORVREP_PEDIDO = 903");
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.row().getString(0), "1");
}

TEST_F(SalesApacheTest, AnOrderThatFailsAnswersItsFailureAndTheBatchGoesOn) {
  // the item check reads catalogue tables this database lacks: the order's
  // call fails, the orders around it are imported and answered
  const std::string failing = R"({"id":912,"dateIssue":"2025-03-10T00:00:00.000Z","salesMan":[{"id":7}],)" +
                              std::string(kAnasLists) +
                              R"(,"items":[{"amount":1,"item":{"itemBase":{"mainCode":"CAM-01"}}}]})";
  const auto r = Post("/orv/api/smAdmSalesOrders/ImportOrders", "[" + Order(911, 7) + "," + failing + "," +
                                                                    Order(913, 7) + "]");
  ASSERT_EQ(r.status, 200) << r.body;
  const auto answers = boost::json::parse(r.body).at("result").at(0).as_array();
  ASSERT_EQ(answers.size(), 3u) << r.body;
  EXPECT_EQ(answers[0].at("success"), true);
  EXPECT_EQ(answers[1].at("success"), false) << r.body;
  EXPECT_EQ(answers[1].at("integrationID"), "912");
  EXPECT_EQ(answers[2].at("success"), true);
  EXPECT_EQ(answers[2].at("integrationID"), "913");
}

TEST_F(SalesApacheTest, AnOrderSentAgainLaterAnswersTheQuoteMadeTheFirstTime) {
  // Order 7001 became quote 60, registered open two minutes ago; its answer was lost.
  db_->run("insert into ORCAMENTO (CODIGO, VENDEDOR, ORVREP_PEDIDO, EMISSAO) values (60, 7, 7001, '10.03.2025');\n"
           "insert into ORCAMENTO_STATUS_LOG (CODIGO_ORCAMENTO, STATUS_ORCAMENTO, DATA_STATUS)"
           " values (60, 1, dateadd(-2 minute to current_timestamp));\n");
  const auto r = Post("/orv/api/smAdmSalesOrders/ImportOrders", "[" + Order(7001, 7) + "]");
  EXPECT_EQ(r.body, "{\"result\":[[" + Imported("60", 7001) + "]]}");
  RawQuery q(*db_, "select count(*) from ORCAMENTO where ORVREP_PEDIDO = 7001");
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.row().getString(0), "1");
}

// The quote's id of each answer element, "" for a failure.
std::vector<std::string> QuoteIds(const HttpReply& r) {
  std::vector<std::string> ids;
  const auto doc = boost::json::parse(r.body);
  for (const auto& a : doc.at("result").at(0).as_array()) {
    ids.push_back(a.at("success") == true ? std::string(a.at("id").as_string()) : std::string());
  }
  return ids;
}

long long QuotesOf(const TestDatabase& db, int order) {
  RawQuery q(db, "select count(*) from ORCAMENTO where ORVREP_PEDIDO = " + std::to_string(order));
  return q.next() ? q.row().getInt64(0) : -1;
}

// The first column of the first row as text ("" without a row).
std::string TextOf(const TestDatabase& db, std::string_view sql) {
  RawQuery q(db, sql);
  return q.next() ? q.row().getString(0) : std::string();
}

// An order is the caller's: written for his salesman, on a branch, price
// table, payment condition and charge type of his own (ANA: salesman 7,
// branches 1 to 3, tables 1 and 3, conditions 10 and 20, BOL and PIX; ZZZ is
// hers but no document); another salesman only for a user who may see other
// salesmen's data, and one that exists. A refusal names the key and writes
// nothing, and is the whole answer even for an order imported before.
TEST_F(SalesApacheTest, AnOrderIsTheCallersOnHisOwnLists) {
  const auto order = [](int id, std::string_view salesMan, long long company, int priceList,
                        std::string_view payments) {
    return R"({"id":)" + std::to_string(id) + R"(,"dateIssue":"2025-03-10T00:00:00.000Z",)" + std::string(salesMan) +
           R"("company":{"id":)" + std::to_string(company) + R"(},"priceList":{"id":)" + std::to_string(priceList) +
           "}" + std::string(payments) + "}";
  };
  const auto payment = [](int condition, std::string_view document) {
    return R"(,"payments":[{"paymCond":{"id":)" + std::to_string(condition) + R"(},"finanDocum":{"initials":")" +
           std::string(document) + R"("}}])";
  };
  const auto refused = [](int id, std::string_view message) {
    return R"({"success":false,"messages":[")" + std::string(message) + R"("],"id":")" + std::to_string(id) +
           R"(","integrationID":")" + std::to_string(id) + R"("})";
  };
  const std::string mine = payment(10, "BOL");
  const struct {
    std::string order, answer;
  } cases[] = {
      {order(8001, R"("salesMan":[{"id":8}],)", 1, 3, mine),
       refused(8001, R"(Campo \"salesMan[0].id\": Vendedor 8 não liberado para o usuário)")},
      {order(903, R"("salesMan":[{"id":8}],)", 1, 3, mine),  // the quote of 903 is not shown
       refused(903, R"(Campo \"salesMan[0].id\": Vendedor 8 não liberado para o usuário)")},
      {order(8002, "", 7, 3, mine), refused(8002, R"(Campo \"company.id\": Filial 7 não liberada para o usuário)")},
      // past 32 bits: not branch 1 or salesman 7 by their low half
      {order(8013, "", 4294967297LL, 3, mine),
       refused(8013, R"(Campo \"company.id\": Filial 4294967297 não liberada para o usuário)")},
      {order(8014, R"("salesMan":[{"id":4294967303}],)", 1, 3, mine),
       refused(8014, R"(Campo \"salesMan[0].id\": Vendedor 4294967303 não liberado para o usuário)")},
      {order(8003, "", 1, 2, mine),
       refused(8003, R"(Campo \"priceList.id\": Tabela de preço 2 não liberada para o usuário)")},
      {order(8004, "", 1, 3, payment(30, "BOL")),
       refused(8004, R"(Campo \"payments[0].paymCond.id\": Condição de pagamento 30 não liberada para o usuário)")},
      {order(8005, "", 1, 3, R"(,"payments":[{"finanDocum":{"initials":"BOL"}}])"),
       refused(8005, R"(Campo \"payments[0].paymCond.id\": Condição de pagamento 0 não liberada para o usuário)")},
      {order(8006, "", 1, 3, payment(10, "CHQ")),
       refused(8006, R"(Campo \"payments[0].finanDocum.initials\": Tipo de cobrança \"CHQ\" não liberado para o usuário)")},
      {order(8007, "", 1, 3, payment(10, "ZZZ")),
       refused(8007, R"(Campo \"payments[0].finanDocum.initials\": Tipo de cobrança \"ZZZ\" não liberado para o usuário)")},
      {order(8008, "", 1, 3, payment(10, "") + R"(,"formPaymentCode":"DIN")"),
       refused(8008, R"(Campo \"formPaymentCode\": Tipo de cobrança \"DIN\" não liberado para o usuário)")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    EXPECT_EQ(Post("/orv/api/smAdmSalesOrders/ImportOrders", "[" + c.order + "]").body,
              "{\"result\":[[" + c.answer + "]]}");
  }
  EXPECT_EQ(QueryInt(*db_, "select count(*) from ORCAMENTO where ORVREP_PEDIDO between 8001 and 8008 or "
                          "ORVREP_PEDIDO in (8013, 8014)"),
            0);
  // DIEGO has no salesman: no order of his
  EXPECT_EQ(Post("/orv/api/smAdmSalesOrders/ImportOrders", "[" + order(8009, "", 1, 3, mine) + "]",
                 As("DIEGO", "DIEGO")).body,
            "{\"result\":[[" + refused(8009, R"(Campo \"salesMan[0].id\": Usuário sem vendedor vinculado)") + "]]}");

  // None named: ANA's own, under its name; the charge type of the order when
  // the payment names none.
  ASSERT_EQ(QuoteIds(Post("/orv/api/smAdmSalesOrders/ImportOrders",
                          "[" + order(8010, "", 2, 1, payment(20, "") + R"(,"formPaymentCode":" PIX ")") + "]"))
                .size(),
            1u);
  EXPECT_EQ(TextOf(*db_, "select VENDEDOR || '|' || NOME_VENDEDOR || '|' || FILIAL || '|' || TABELA || '|' || COND_PGTO || "
                 "'|' || TIPO_DOC from ORCAMENTO where ORVREP_PEDIDO = 8010"),
            "7|ANINHA|2|1|20|PIX");
  // A user who may see other salesmen's data names one that exists.
  db_->run("update USUARIOS set VISUALIZAR_OUTROS = 'S' where CODIGO = 15;");
  const auto other = Post("/orv/api/smAdmSalesOrders/ImportOrders",
                          "[" + order(8011, R"("salesMan":[{"id":8}],)", 1, 3, mine) + "," +
                              order(8012, R"("salesMan":[{"id":99}],)", 1, 3, mine) + "]");
  db_->run("update USUARIOS set VISUALIZAR_OUTROS = null where CODIGO = 15;");
  const auto ids = QuoteIds(other);
  ASSERT_EQ(ids.size(), 2u) << other.body;
  EXPECT_FALSE(ids[0].empty()) << other.body;
  EXPECT_EQ(boost::json::serialize(boost::json::parse(other.body).at("result").at(0).at(1)),
            refused(8012, R"(Campo \"salesMan[0].id\": Vendedor 99 não cadastrado)"));
  EXPECT_EQ(TextOf(*db_, "select VENDEDOR from ORCAMENTO where ORVREP_PEDIDO = 8011"), "8");
}

// The customer an order's document names, when stored, is one the caller
// reaches: another salesman's reads as one not there and is refused writing
// nothing; his own is taken, and a user who sees the others' takes any.
TEST_F(SalesApacheTest, AQuoteNamesOnlyACustomerItsWriterReaches) {
  db_->run("insert into CLIENTES (CODIGO, NOME, CPF, VEND_COD_01) values (990001, 'DO BETO', '741.852.963-55', 8);");
  const auto order = [](int id) {
    return "[{\"id\":" + std::to_string(id) +
           R"(,"dateIssue":"2025-03-10T00:00:00.000Z","salesMan":[{"id":7}],)"
           R"("people":{"fedCode":74185296355,"fullName":"Outra Loja"},)" + std::string(kAnasLists) + "}]";
  };
  EXPECT_EQ(Post("/orv/api/smAdmSalesOrders/ImportOrders", order(8401)).body,
            R"({"result":[[{"success":false,"messages":["Campo \"people.fedCode\": Cliente 741.852.963-55 )"
            R"(não cadastrado"],"id":"8401","integrationID":"8401"}]]})");
  EXPECT_EQ(QueryInt(*db_, "select count(*) from ORCAMENTO where ORVREP_PEDIDO = 8401"), 0);
  EXPECT_EQ(TextOf(*db_, "select NOME || '|' || VEND_COD_01 from CLIENTES where CODIGO = 990001"), "DO BETO|8");
  EXPECT_EQ(QueryInt(*db_, "select count(*) from CLIENTES where CPF = '741.852.963-55'"), 1);

  // his own, as second salesman
  db_->run("update CLIENTES set VEND_COD_02 = 7 where CODIGO = 990001;");
  ASSERT_EQ(QuoteIds(Post("/orv/api/smAdmSalesOrders/ImportOrders", order(8402))).size(), 1u);
  EXPECT_EQ(QueryInt(*db_, "select CLIENTE from ORCAMENTO where ORVREP_PEDIDO = 8402"), 990001);

  // another's, for a user who sees the others'
  db_->run("update CLIENTES set VEND_COD_02 = null where CODIGO = 990001;"
           "update USUARIOS set VISUALIZAR_OUTROS = 'S' where CODIGO = 15;");
  const auto seen = QuoteIds(Post("/orv/api/smAdmSalesOrders/ImportOrders", order(8403)));
  db_->run("update USUARIOS set VISUALIZAR_OUTROS = null where CODIGO = 15;");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(QueryInt(*db_, "select CLIENTE from ORCAMENTO where ORVREP_PEDIDO = 8403"), 990001);
}

// Numbers a program wrote rows under ahead of the generators refuse no order:
// the quote and the new customer pass over them, and Apache's log says so.
TEST_F(SalesApacheTest, AKeyTakenAheadRefusesNoOrder) {
  const long long quote = QueryInt(*db_, "select gen_id(GEN_ORCAMENTO, 0) from RDB$DATABASE") + 1;
  const long long customer = QueryInt(*db_, "select gen_id(GEN_CLIENTES, 0) from RDB$DATABASE") + 1;
  db_->run("insert into ORCAMENTO (CODIGO, FATURA) values (" + std::to_string(quote) + ", 'ERP');"
           "insert into ORCAMENTO (CODIGO, FATURA) values (" + std::to_string(quote + 1) + ", 'ERP');"
           "insert into CLIENTES (CODIGO, NOME) values (" + std::to_string(customer) + ", 'ERP');");
  const auto ids = QuoteIds(Post("/orv/api/smAdmSalesOrders/ImportOrders",
                                 R"([{"id":8201,"dateIssue":"2025-03-10T00:00:00.000Z","salesMan":[{"id":7}],)"
                                 R"("people":{"fedCode":39053344705,"fullName":"Loja Adiante"},)" +
                                     std::string(kAnasLists) + "}]"));
  ASSERT_EQ(ids, std::vector<std::string>{std::to_string(quote + 2)});
  EXPECT_EQ(QueryInt(*db_, "select CLIENTE from ORCAMENTO where ORVREP_PEDIDO = 8201"), customer + 1);
  // Apache's log writes the accented letters escaped: the numbers are what counts
  const std::string log = apache_->ErrorLog();
  for (const std::string& told : std::vector<std::string>{
           "GEN_ORCAMENTO deu n", "usados em ORCAMENTO, pulados: " + std::to_string(quote) + ", " +
                                   std::to_string(quote + 1) + "; usado " + std::to_string(quote + 2),
        "GEN_CLIENTES deu n", "usados em CLIENTES, pulados: " + std::to_string(customer) + "; usado " +
                                  std::to_string(customer + 1)})
    EXPECT_NE(log.find(told), std::string::npos) << told << "\n" << log;
}

// An order's further salesmen (the quote's attendant, a new customer's
// second salesman) are the rep's own or none; a user who sees the others'
// names any.
TEST_F(SalesApacheTest, ARepWritesOnlyHisOwnSalesman) {
  const auto order = [](int id, std::string_view second) {
    return R"([{"id":)" + std::to_string(id) + R"(,"dateIssue":"2025-03-10T00:00:00.000Z","salesMan":[{"id":7},)" +
           std::string(second) + R"(],"people":{"fedCode":86281349059,"fullName":"Loja Dois"},)" +
           std::string(kAnasLists) + "}]";
  };
  EXPECT_EQ(Post("/orv/api/smAdmSalesOrders/ImportOrders", order(8301, R"({"id":8})")).body,
            R"({"result":[[{"success":false,"messages":["Campo \"salesMan[1].id\": Vendedor 8 não liberado para o )"
            R"(usuário"],"id":"8301","integrationID":"8301"}]]})");
  EXPECT_EQ(QueryInt(*db_, "select count(*) from ORCAMENTO where ORVREP_PEDIDO = 8301"), 0);
  EXPECT_EQ(QueryInt(*db_, "select count(*) from CLIENTES where CPF = '862.813.490-59'"), 0);
  ASSERT_EQ(QuoteIds(Post("/orv/api/smAdmSalesOrders/ImportOrders", order(8302, R"({"id":7})"))).size(), 1u);
  EXPECT_EQ(TextOf(*db_, "select C.VEND_COD_01 || '/' || C.VEND_COD_02 || '/' || O.ATENDENTE from ORCAMENTO O join "
                         "CLIENTES C on C.CODIGO = O.CLIENTE where O.ORVREP_PEDIDO = 8302"),
            "7/7/7");
  db_->run("update USUARIOS set VISUALIZAR_OUTROS = 'S' where CODIGO = 15;");
  const auto other = QuoteIds(Post("/orv/api/smAdmSalesOrders/ImportOrders", order(8303, R"({"id":8})")));
  db_->run("update USUARIOS set VISUALIZAR_OUTROS = null where CODIGO = 15;");
  ASSERT_EQ(other.size(), 1u);
  EXPECT_FALSE(other[0].empty());
}

// What the user's app is offered, the order rule takes: the app's ordinary
// order names no payment and is taken as before the rule, also from a user
// with no payment condition (his app is offered none), while a payment it
// names is still one of his; a blank price-table list offers every table
// (the user's document, the catalogue) and the rule takes every one.
TEST_F(SalesApacheTest, WhatTheUsersAppIsOfferedTheOrderRuleTakes) {
  const auto order = [](int id, int priceList, std::string_view payments) {
    return R"({"id":)" + std::to_string(id) + R"(,"dateIssue":"2025-03-10T00:00:00.000Z","salesMan":[{"id":7}],)"
           R"("company":{"id":1},"priceList":{"id":)" + std::to_string(priceList) + "}" + std::string(payments) + "}";
  };
  db_->run("delete from USUARIOS_COND_PGTO where USUARIO = 15;\n"
           "update USUARIOS set TABELAS = null where CODIGO = 15;\n");
  const std::string user = boost::json::serialize(Result(Get("/orv/api/smAdmUser/User")));
  const auto sent = Post("/orv/api/smAdmSalesOrders/ImportOrders",
                         "[" + order(8101, 3, "") + "," + order(8102, 2, R"(,"formPaymentCode":"BOL")") + "," +
                             order(8103, 1, R"(,"payments":[{"paymCond":{"id":10},"finanDocum":{"initials":"BOL"}}])") +
                             "]");
  db_->run("insert into USUARIOS_COND_PGTO (USUARIO, COND_PGTO) values (15, 20);\n"
           "insert into USUARIOS_COND_PGTO (USUARIO, COND_PGTO) values (15, 10);\n"
           "update USUARIOS set TABELAS = '1, 3' where CODIGO = 15;\n");

  EXPECT_EQ(user.find("paymentConditions"), std::string::npos) << user;
  EXPECT_NE(user.find(R"("priceList":[{"id":1,"description":"VAREJO","updatePrice":true},{"id":2,)"),
            std::string::npos)
      << user;
  const auto ids = QuoteIds(sent);
  ASSERT_EQ(ids.size(), 3u) << sent.body;
  EXPECT_FALSE(ids[0].empty()) << sent.body;
  EXPECT_FALSE(ids[1].empty()) << sent.body;
  EXPECT_EQ(boost::json::serialize(boost::json::parse(sent.body).at("result").at(0).at(2).at("messages")),
            R"(["Campo \"payments[0].paymCond.id\": Condição de pagamento 10 não liberada para o usuário"])");
  EXPECT_EQ(TextOf(*db_, "select TABELA || '|' || TIPO_DOC from ORCAMENTO where ORVREP_PEDIDO = 8102"), "2|BOL");
}

TEST_F(SalesApacheTest, AnOrderSentAgainAtOnceOrMuchLaterAnswersTheQuoteItsFirstSendMade) {
  // Order 7002 became quote 70 long ago; nothing wrote a status entry for it.
  db_->run("insert into ORCAMENTO (CODIGO, VENDEDOR, ORVREP_PEDIDO, EMISSAO) values (70, 7, 7002, '10.03.2025');");
  const auto late = Post("/orv/api/smAdmSalesOrders/ImportOrders", "[" + Order(7002, 7) + "]");
  EXPECT_EQ(late.body, "{\"result\":[[" + Imported("70", 7002) + "]]}");

  const auto first = QuoteIds(Post("/orv/api/smAdmSalesOrders/ImportOrders", "[" + Order(7003, 7) + "]"));
  ASSERT_EQ(first.size(), 1u);
  ASSERT_FALSE(first[0].empty());
  EXPECT_EQ(QuoteIds(Post("/orv/api/smAdmSalesOrders/ImportOrders", "[" + Order(7003, 7) + "]")), first);
  // twice in one batch
  const auto twice = QuoteIds(Post("/orv/api/smAdmSalesOrders/ImportOrders", "[" + Order(7004, 7) + "," +
                                                                                Order(7004, 7) + "]"));
  ASSERT_EQ(twice.size(), 2u);
  EXPECT_FALSE(twice[0].empty());
  EXPECT_EQ(twice[1], twice[0]);
  for (const int order : {7002, 7003, 7004}) EXPECT_EQ(QuotesOf(*db_, order), 1) << order;
}

// A null the app sends is taken as absent, at any depth: the order is
// imported as without it (it used to end the web server's child).
TEST_F(SalesApacheTest, ANullInAnOrderIsTakenAsAbsent) {
  const std::string lists = R"("company":{"id":1},"priceList":{"id":3},)";
  const std::string payments = R"("payments":[{"paymCond":{"id":10},"finanDocum":{"initials":"BOL"}})";
  const std::string withNulls[] = {
      lists + payments + R"(],"people":null)",
      lists + payments + R"(],"salesMan":[{"id":7,"people":null},null])",
      lists + payments + R"(,null])",
      lists + payments + R"(],"items":[null],"notes":[null],"deliveryDate":null)",
  };
  int id = 9900;
  for (const auto& fields : withNulls) {
    SCOPED_TRACE(fields);
    ++id;
    const std::string order =
        R"({"id":)" + std::to_string(id) + R"(,"dateIssue":"2025-03-10T00:00:00.000Z",)" + fields + "}";
    const auto ids = QuoteIds(Post("/orv/api/smAdmSalesOrders/ImportOrders", "[" + order + "]"));
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_FALSE(ids[0].empty());
    EXPECT_EQ(TextOf(*db_, "select VENDEDOR from ORCAMENTO where ORVREP_PEDIDO = " + std::to_string(id)), "7");
  }
}

TEST_F(SalesApacheTest, SendsOfOneOrderAtTheSameMomentMakeOneQuote) {
  constexpr int kSends = 8;
  std::vector<std::string> ids(kSends);
  std::vector<std::thread> sends;
  for (int i = 0; i < kSends; ++i) {
    sends.emplace_back([&, i] {
      try {
        const auto got = QuoteIds(Post("/orv/api/smAdmSalesOrders/ImportOrders", "[" + Order(7101, 7) + "]"));
        if (got.size() == 1) ids[i] = got[0];
      } catch (const std::exception&) {
        // an empty id fails the test below
      }
    });
  }
  for (auto& t : sends) t.join();
  EXPECT_FALSE(ids[0].empty());
  for (const auto& id : ids) EXPECT_EQ(id, ids[0]);
  EXPECT_EQ(QuotesOf(*db_, 7101), 1);
}

// A row another transaction keeps (another send of the same order, or an
// order of the same new customer, stuck in its transaction in another
// process): the order waits for it, without a place of the share, until its
// deadline of three lock waits, then answers its refusal,
// writes no quote, and Apache's error log names the row. The salesman's row
// and the customers' country row kept by ERP screens stop no order.
TEST_F(SalesApacheTest, ARowHeldElsewhereRefusesTheOrderInBoundedTimeAndIsLogged) {
  apache_ = std::make_unique<ApacheServer>(ModuleApacheOptions(WithShortLockWait(db_->params()).toLines()));
  const auto newCustomer = [](int id, std::string_view fedCode) {
    return R"({"id":)" + std::to_string(id) + R"(,"dateIssue":"2025-03-10T00:00:00.000Z","salesMan":[{"id":7}],)" +
           R"("people":{"fedCode":)" + std::string(fedCode) + R"(,"fullName":"Loja Nova"},)" +
           std::string(kAnasLists) + "}";
  };
  const struct {
    const char* row;
    std::string hold;
    int order;
    std::string body, message, warning;  // no message: taken
  } cases[] = {
      {"VENDEDOR 7 and PAISES 23",
       "update VENDEDOR set NOME = NOME where CODIGO = 7", 7403, newCustomer(7403, "52998224725"), "", ""},
      {"the order's key", HoldingWriteKey("PEDIDO APP 7/7401"), 7401, Order(7401, 7), "Registro Bloqueado",
       // (Apache's log writes the bytes of "transação" escaped)
       "ORV_GRAVACOES_EM_CURSO PEDIDO APP 7/7401 (pedido 7401 do app) (3 tentativas)"},
      {"the new customer's key", HoldingWriteKey(CustomerDocumentKey("111.444.777-35")), 7402,
       newCustomer(7402, "11144477735"),
       "Cliente 111.444.777-35 não gravado: o cadastro de clientes está em uso por outra gravação. Tente novamente.",
       "ORV_GRAVACOES_EM_CURSO CLIENTE 111.444.777-35 (cliente 111.444.777-35) (3 tentativas)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    const HeldRow held(*db_, c.hold);
    if (c.message.empty()) {
      const HeldRow country(*db_, "update PAISES set NOME_PAIS = NOME_PAIS where CODIGO_PAIS = 23");
      const auto ids = QuoteIds(Post("/orv/api/smAdmSalesOrders/ImportOrders", "[" + c.body + "]"));
      ASSERT_EQ(ids.size(), 1u);
      EXPECT_FALSE(ids[0].empty());
      EXPECT_EQ(QuotesOf(*db_, c.order), 1);
      continue;
    }
    const auto reply = ExpectRefusedAfterThreeWaits(std::string("module ImportOrders, ") + c.row, [&] {
      return Post("/orv/api/smAdmSalesOrders/ImportOrders", "[" + c.body + "]");
    });
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto answer = boost::json::parse(reply.body).at("result").at(0).at(0);
    EXPECT_EQ(answer.at("success"), false) << reply.body;
    EXPECT_EQ(std::string(answer.at("messages").at(0).as_string()), c.message) << reply.body;
    EXPECT_NE(apache_->ErrorLog().find("] Registro bloqueado por outra transa\\xc3\\xa7\\xc3\\xa3o: " + c.warning),
              std::string::npos)
        << apache_->ErrorLog();
    EXPECT_EQ(QuotesOf(*db_, c.order), 0);
  }
}

// The quote database without the write keys' table: makers of a new customer
// take turns on the customers' country row, which an ERP screen may keep.
struct QuoteDatabaseWithoutWriteKeys {
  static std::string Script() { return QuoteDatabase::Script() + "drop table ORV_GRAVACOES_EM_CURSO;\n"; }
};

// Orders waiting on a row held elsewhere (the customers' country row an ERP
// screen keeps, which makers of a new customer take turns on here; a write
// key is only ever one of our writes, waited for without a place) take at
// most a quarter of the server's workers (eight, in one
// child of threads or in eight children):
// past that share an order that meets the held row is refused at once with
// the held row's text, and a login is answered meanwhile.
// Once the row is let go the orders that waited go through.
class HeldRowShareApacheTest : public ModuleApacheTest<QuoteDatabaseWithoutWriteKeys>,
                               public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    ModuleApacheTest<QuoteDatabaseWithoutWriteKeys>::SetUp();
    if (!db_) return;
    apache_.reset();
    auto o = EightWorkerModuleOptions(db_->params().toLines(), GetParam());
    apache_ = std::make_unique<ApacheServer>(o);
  }

  // The new customer all the orders name: each server's own, as the suite's
  // database is shared by both.
  std::string Document() const { return Cpf(std::string(GetParam()) == "event" ? 300000001 : 300000002); }
  std::vector<std::future<HttpReply>> SendOrders(int first, int count) {
    std::vector<std::future<HttpReply>> orders;
    for (int id = first; id < first + count; ++id)
      orders.push_back(std::async(std::launch::async, [this, id] {
        return Post("/orv/api/smAdmSalesOrders/ImportOrders",
                    R"([{"id":)" + std::to_string(id) +
                        R"(,"dateIssue":"2025-03-10T00:00:00.000Z","salesMan":[{"id":7}],"people":{"fedCode":)" +
                        Document() + R"(,"fullName":"Loja Nova"},)" + std::string(kAnasLists) + "}]");
      }));
    return orders;
  }
  static bool Refused(const HttpReply& r) {
    return r.status == 200 && r.body.find(R"("success":false)") != std::string::npos &&
           r.body.find("o cadastro de clientes está em uso por outra gravação") != std::string::npos;
  }
};

TEST_P(HeldRowShareApacheTest, OrdersWaitingOnAHeldRowTakeAShareOfTheWorkers) {
  using namespace std::chrono;
  // the suite's database is shared by both servers: orders of their own
  const int first = std::string(GetParam()) == "event" ? 7601 : 7801;
  std::vector<std::future<HttpReply>> waiting;
  {
    // the customers' country row, kept by an ERP screen
    const HeldRow held(*db_, "update PAISES set NOME_PAIS = NOME_PAIS where CODIGO_PAIS = 23");
    waiting = SendOrders(first, 6);
    // The orders past the share are refused without waiting, however long
    // they take to meet the row on a busy machine; two wait on the row.
    const auto refused = FirstAnswers(waiting, 4);
    for (const auto& r : refused) EXPECT_TRUE(Refused(r)) << r.body;
    EXPECT_EQ(refused.size(), 4u);
    for (int round = 0; round < 3; ++round) {
      auto more = SendOrders(first + 10 + 10 * round, 4);
      LoginWhileHeld([this](const std::string& path) { return Get(path); }, GetParam(),
                     "beside orders waiting on a held row", waiting);
      for (auto& order : more) {
        const auto r = order.get();
        EXPECT_TRUE(Refused(r)) << r.body;
      }
    }
    EXPECT_NE(apache_->ErrorLog().find("recusada sem esperar; 2 chamadas (trabalhadores do Apache)"), std::string::npos)
        << apache_->ErrorLog();
  }
  // let go: the two that waited are imported, for one customer
  int imported = 0;
  for (auto& order : waiting)
    if (order.valid()) {
      const auto r = order.get();
      EXPECT_NE(r.body.find(R"("success":true)"), std::string::npos) << r.body;
      ++imported;
    }
  EXPECT_EQ(imported, 2);
  EXPECT_EQ(QueryInt(*db_, "select count(*) from CLIENTES where CPF = '" + FormattedCpf(Document()) + "'"), 1);
}

INSTANTIATE_TEST_SUITE_P(Mpm, HeldRowShareApacheTest, ::testing::Values("event", "prefork"),
                         [](const auto& info) { return std::string(info.param); });

// Different orders of one customer the ERP does not have yet, sent at the
// same moment by the app under two salesmen: each becomes its own quote, and
// all of them name the one customer the first of them made.
TEST_F(SalesApacheTest, OrdersOfOneNewCustomerAtTheSameMomentMakeOneCustomer) {
  constexpr int kSends = 8;
  constexpr std::string_view kDocument = "529.982.247-25";
  const auto order = [](int id) {
    return R"({"id":)" + std::to_string(id) + R"(,"dateIssue":"2025-03-10T00:00:00.000Z","salesMan":[{"id":)" +
           std::to_string(id % 2 ? 7 : 8) + R"(}],"people":{"fedCode":52998224725,"fullName":"Loja Nova"},)" +
           std::string(kAnasLists) + "}";
  };
  db_->run("update USUARIOS set VISUALIZAR_OUTROS = 'S' where CODIGO = 15;");
  std::vector<std::vector<std::string>> ids(kSends);
  std::vector<std::thread> sends;
  for (int i = 0; i < kSends; ++i) {
    sends.emplace_back([&, i] {
      try {
        ids[i] = QuoteIds(Post("/orv/api/smAdmSalesOrders/ImportOrders", "[" + order(7301 + i) + "]"));
      } catch (const std::exception&) {
        // no answer fails the test below
      }
    });
  }
  for (auto& t : sends) t.join();
  db_->run("update USUARIOS set VISUALIZAR_OUTROS = null where CODIGO = 15;");

  for (int i = 0; i < kSends; ++i) {
    ASSERT_EQ(ids[i].size(), 1u) << 7301 + i;
    EXPECT_FALSE(ids[i][0].empty()) << 7301 + i;
  }
  EXPECT_EQ(QueryInt(*db_, "select count(*) from CLIENTES where CPF = '" + std::string(kDocument) + "'"), 1);
  EXPECT_EQ(QueryInt(*db_, "select count(distinct CLIENTE) from ORCAMENTO where ORVREP_PEDIDO between 7301 and 7308"),
            1);
  EXPECT_EQ(QueryInt(*db_, "select count(*) from ORCAMENTO O join CLIENTES C on C.CODIGO = O.CLIENTE"
                           " where O.ORVREP_PEDIDO between 7301 and 7308 and C.CPF = '" + std::string(kDocument) + "'"),
            kSends);
}

// The quote database with what the service's XML order import reads besides:
// ANA is the app's user on the service too (salesman 7, branch 1, price
// table 1, payment term 10, charge type BOL).
struct QuoteAndServiceDatabase {
  static std::string Script() { return QuoteDatabase::Script() + AppServiceScript(); }
};

class ServicesAndModuleApacheTest : public ModuleApacheTest<QuoteAndServiceDatabase> {};

// The app's XML document of one order of ANA's for the customer of `cpf`.
std::string XmlOrder(int number, std::string_view cpf) {
  const std::string n = std::to_string(number);
  return "<pedidos><pedido><lancamento>" + n + "</lancamento><codigovendedor>7</codigovendedor>"
         "<codigoempresa>1</codigoempresa><condpgto><codigo>10</codigo><descricao>A VISTA</descricao></condpgto>"
         "<tipocobranca>BOL</tipocobranca><tabelapreco>1</tabelapreco><logusuario>ANA</logusuario>"
         "<dataemissao>05-11-2026</dataemissao><pedidohashcode>H-" + n + "</pedidohashcode>"
         "<cliente><cnpj>" + std::string(cpf) + "</cnpj><razaosocial>Maria da Silva</razaosocial></cliente>"
         "<itens></itens></pedido></pedidos>";
}

// One new CPF at the same moment through two service programs (the app's XML
// orders, several sessions each) on the module's database, first alone and
// then beside the module's order intake in Apache (several requests): one
// customer per document, whose code every quote carries.
TEST_F(ServicesAndModuleApacheTest, OneNewDocumentThroughTwoServicesAndTheModuleMakesOneCustomer) {
  const TcpServiceProcess first(db_->params()), second(db_->params());
  constexpr int kSessionsEach = 3;
  std::vector<std::unique_ptr<RemoteTcpClient>> sessions;
  for (const auto* service : {&first, &second}) {
    for (int i = 0; i < kSessionsEach; ++i) {
      sessions.push_back(service->Connect());
      sessions.back()->Call("TOrvSrvDbaLoginUsuario", "SetLogin", {"ANA"});
      sessions.back()->Call("TOrvSrvDbaLoginUsuario", "SetSenha", {Sha256HexUpper("segredo")});
      ASSERT_EQ(boost::json::serialize(sessions.back()->Call("TOrvSrvDbaLoginUsuario", "IsLogin")),
                R"({"result":[true]})");
    }
  }

  const struct {
    std::string digits, document;
    int moduleSends;
  } rounds[] = {{"12345678909", "123.456.789-09", 0}, {"52998224725", "529.982.247-25", 4}};
  int number = 1100;
  for (const auto& round : rounds) {
    SCOPED_TRACE(round.document);
    const int senders = static_cast<int>(sessions.size()) + round.moduleSends;
    std::atomic<int> ready = 0;
    const auto together = [&] {
      ++ready;
      while (ready < senders) std::this_thread::yield();
    };
    std::vector<std::string> answers(sessions.size());
    std::vector<std::vector<std::string>> module(round.moduleSends);
    std::vector<std::thread> threads;
    const int firstOrder = number + 1;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      threads.emplace_back([&, i, xml = XmlOrder(++number, round.digits)] {
        together();
        answers[i] = boost::json::serialize(sessions[i]->Call("TOrvSrvXmlOrcamentos", "SetXml", {xml}));
      });
    }
    for (int i = 0; i < round.moduleSends; ++i) {
      const std::string order = R"([{"id":)" + std::to_string(++number) +
                                R"(,"dateIssue":"2025-03-10T00:00:00.000Z","salesMan":[{"id":7}],"people":{"fedCode":)" +
                                round.digits + R"(,"fullName":"Maria da Silva"},)" + std::string(kAnasLists) + "}]";
      threads.emplace_back([&, i, order] {
        together();
        try {
          module[i] = QuoteIds(Post("/orv/api/smAdmSalesOrders/ImportOrders", order));
        } catch (const std::exception&) {
          // no answer fails the test below
        }
      });
    }
    for (auto& t : threads) t.join();

    EXPECT_EQ(QueryInt(*db_, "select count(*) from CLIENTES where CPF = '" + round.document + "'"), 1);
    for (std::size_t i = 0; i < answers.size(); ++i) {
      EXPECT_NE(answers[i].find("<pedido>" + std::to_string(firstOrder + static_cast<int>(i)) + "</pedido><orcamento>"),
                std::string::npos)
          << answers[i];
    }
    for (const auto& ids : module) {
      ASSERT_EQ(ids.size(), 1u);
      EXPECT_FALSE(ids[0].empty());
    }
    const std::string orders = " from ORCAMENTO O join CLIENTES C on C.CODIGO = O.CLIENTE where O.ORVREP_PEDIDO between " +
                               std::to_string(firstOrder) + " and " + std::to_string(number);
    EXPECT_EQ(QueryInt(*db_, "select count(*)" + orders + " and C.CPF = '" + round.document + "'"), senders);
    EXPECT_EQ(QueryInt(*db_, "select count(distinct O.CLIENTE)" + orders), 1);
  }
}

// The same new documents sent at once through the module and the service,
// 20 documents 5 times each, in 5 rounds: the key row of a document one
// process writes is met by the other's writers, whose boards do not see that
// write; they wait for it without a place of their share, so every order is
// taken and each document makes one customer.
TEST_F(ServicesAndModuleApacheTest, TwoProcessesOneNewDocument) {
  constexpr int kDocuments = 20, kTries = 5, kRounds = 5;
  const TcpServiceProcess service(db_->params());
  // try t of document d goes through the service when d + t is even
  std::vector<std::future<std::unique_ptr<RemoteTcpClient>>> opening;
  for (int i = 0; i < kDocuments * kTries / 2; ++i) {
    opening.push_back(std::async(std::launch::async, [&] {
      auto client = service.Connect();
      client->Call("TOrvSrvDbaLoginUsuario", "SetLogin", {"ANA"});
      client->Call("TOrvSrvDbaLoginUsuario", "SetSenha", {Sha256HexUpper("segredo")});
      EXPECT_EQ(boost::json::serialize(client->Call("TOrvSrvDbaLoginUsuario", "IsLogin")), R"({"result":[true]})");
      return client;
    }));
  }
  std::vector<std::unique_ptr<RemoteTcpClient>> sessions;
  for (auto& o : opening) sessions.push_back(o.get());

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int first = 30001 + round * kDocuments * kTries;
    std::vector<std::string> documents;
    for (int d = 0; d < kDocuments; ++d) documents.push_back(Cpf(310000000LL + round * kDocuments + d));
    std::atomic<int> ready = 0;
    std::vector<std::string> answers(kDocuments * kTries);
    std::vector<std::thread> threads;
    std::size_t session = 0;
    for (int d = 0; d < kDocuments; ++d) {
      for (int t = 0; t < kTries; ++t) {
        const int i = d * kTries + t;
        const int number = first + i;
        std::function<std::string()> send;
        if ((d + t) % 2 == 0) {
          send = [client = sessions.at(session++).get(), xml = XmlOrder(number, documents[d])] {
            return boost::json::serialize(client->Call("TOrvSrvXmlOrcamentos", "SetXml", {xml}));
          };
        } else {
          send = [this, order = R"([{"id":)" + std::to_string(number) +
                                R"(,"dateIssue":"2025-03-10T00:00:00.000Z","salesMan":[{"id":7}],"people":{"fedCode":)" +
                                documents[d] + R"(,"fullName":"Maria da Silva"},)" + std::string(kAnasLists) + "}]"] {
            const auto reply = Post("/orv/api/smAdmSalesOrders/ImportOrders", order);
            const auto ids = QuoteIds(reply);
            return ids.size() == 1 && !ids[0].empty() ? std::string("taken") : reply.body;
          };
        }
        threads.emplace_back([&, i, send = std::move(send)] {
          ++ready;
          while (ready < kDocuments * kTries) std::this_thread::yield();
          try {
            answers[i] = send();
          } catch (const std::exception& e) {
            answers[i] = std::string("no answer: ") + e.what();
          }
        });
      }
    }
    for (auto& t : threads) t.join();

    for (int i = 0; i < kDocuments * kTries; ++i) {
      const bool taken = answers[i] == "taken" ||
                         answers[i].find("<pedido>" + std::to_string(first + i) + "</pedido><orcamento>") != std::string::npos;
      EXPECT_TRUE(taken) << "order " << first + i << ": " << answers[i];
    }
    const std::string orders = " from ORCAMENTO O join CLIENTES C on C.CODIGO = O.CLIENTE where O.ORVREP_PEDIDO between " +
                               std::to_string(first) + " and " + std::to_string(first + kDocuments * kTries - 1);
    EXPECT_EQ(QueryInt(*db_, "select count(*)" + orders), kDocuments * kTries);
    EXPECT_EQ(QueryInt(*db_, "select count(distinct O.CLIENTE)" + orders), kDocuments);
    for (const auto& document : documents)
      EXPECT_EQ(QueryInt(*db_, "select count(*) from CLIENTES where CPF = '" + FormattedCpf(document) + "'"), 1)
          << document;
  }
}

struct OrderBurstDatabase {
  static std::string Script() { return OrderBurstScript(); }
};

// 100 orders of ANA's sent at the same moment over one road, nothing held by
// anyone else: each for a customer of its own, 40 of them new, all for the
// one product (order_burst_fixtures.h). Every order is taken, and each new
// document makes one customer.
class OrderBurstApacheTest : public ModuleApacheTest<OrderBurstDatabase>,
                             public ::testing::WithParamInterface<const char*> {
 protected:
  std::string Road() const { return GetParam(); }
  // The road's orders and new documents are its own: the suite's database is shared.
  TOrderBurst Burst() const {
    const std::string road = Road();
    return TOrderBurst(road == "module_event" ? 20001 : road == "module_prefork" ? 21001 : road == "service_tcp" ? 22001 : 23001);
  }
};

TEST_P(OrderBurstApacheTest, EveryOrderIsTaken) {
  const TOrderBurst burst = Burst();
  const bool module = Road().starts_with("module");
  std::unique_ptr<TcpServiceProcess> service;
  // what sends order i, ready once every sender is
  std::vector<std::function<std::string()>> senders(TOrderBurst::kOrders);
  if (module) {
    // 25 request workers: one child of threads, or 25 children
    apache_.reset();
    ApacheOptions o = ModuleApacheOptions(db_->params().toLines(), Road() == "module_event" ? "event" : "prefork");
    if (Road() == "module_prefork")
      o.config.insert(o.config.begin(), {"ServerLimit 25", "StartServers 25", "MinSpareServers 1",
                                         "MaxSpareServers 25", "MaxRequestWorkers 25"});
    else
      o.config.insert(o.config.begin(), {"ServerLimit 1", "StartServers 1", "ThreadLimit 25", "ThreadsPerChild 25",
                                         "MaxRequestWorkers 25", "MinSpareThreads 1", "MaxSpareThreads 25"});
    apache_ = std::make_unique<ApacheServer>(o);
    for (int i = 0; i < TOrderBurst::kOrders; ++i)
      senders[i] = [this, &burst, i] { return Post("/orv/api/smAdmSalesOrders/ImportOrders", burst.AppJson(i)).body; };
  } else {
    // a session of ANA's for each order, logged in beforehand
    service = std::make_unique<TcpServiceProcess>(db_->params());
    std::vector<std::future<std::function<std::string()>>> sessions;
    for (int i = 0; i < TOrderBurst::kOrders; ++i) {
      sessions.push_back(std::async(std::launch::async, [&, i]() -> std::function<std::string()> {
        if (Road() == "service_tcp") {
          std::shared_ptr<RemoteTcpClient> client = service->Connect();
          client->Call("TOrvSrvDbaLoginUsuario", "SetLogin", {"ANA"});
          client->Call("TOrvSrvDbaLoginUsuario", "SetSenha", {Sha256HexUpper("segredo")});
          EXPECT_EQ(boost::json::serialize(client->Call("TOrvSrvDbaLoginUsuario", "IsLogin")), R"({"result":[true]})");
          return [client, xml = burst.AppXml(i)] {
            return boost::json::serialize(client->Call("TOrvSrvXmlOrcamentos", "SetXml", {xml}));
          };
        }
        auto client = std::make_shared<RemoteHttpClient>(service->HttpPort());
        const auto opened = client->Send("GET", "/orvane/adm/TOrvSrvDbaLoginUsuario/SetLogin/ANA",
                                         {{"Authorization", TcpServiceProcess::HttpCredentials()}});
        const std::vector<std::pair<std::string, std::string>> session{{"Pragma", "dssession=" + SessionOf(opened.pragma)}};
        client->Send("GET", "/orvane/adm/TOrvSrvDbaLoginUsuario/SetSenha/" + Sha256HexUpper("segredo"), session);
        EXPECT_EQ(client->Send("GET", "/orvane/adm/TOrvSrvDbaLoginUsuario/IsLogin", session).body,
                  R"({"result":[true]})");
        return [client, session, path = "/orvane/adm/TOrvSrvXmlOrcamentos/SetXml/" + http::EncodePathSegment(burst.AppXml(i))] {
          return client->Send("GET", path, session).body;
        };
      }));
    }
    for (int i = 0; i < TOrderBurst::kOrders; ++i) senders[i] = sessions[i].get();
  }

  std::atomic<int> ready = 0;
  std::vector<std::string> answers(TOrderBurst::kOrders);
  std::vector<std::thread> threads;
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < TOrderBurst::kOrders; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready < TOrderBurst::kOrders) std::this_thread::yield();
      try {
        answers[i] = senders[i]();
      } catch (const std::exception& e) {
        answers[i] = std::string("no answer: ") + e.what();
      }
    });
  }
  for (auto& t : threads) t.join();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  int taken = 0;
  for (int i = 0; i < TOrderBurst::kOrders; ++i) {
    if (module ? TOrderBurst::JsonTaken(answers[i]) : TOrderBurst::XmlTaken(answers[i])) ++taken;
    else ADD_FAILURE() << "order " << burst.First() + i << ": " << answers[i];
  }
  std::printf("[ %s ] %d of %d orders taken at once in %.2f s\n", Road().c_str(), taken, TOrderBurst::kOrders,
              took.count());
  const std::string orders = " from ORCAMENTO O join CLIENTES C on C.CODIGO = O.CLIENTE where O.ORVREP_PEDIDO between " +
                             std::to_string(burst.First()) + " and " + std::to_string(burst.Last());
  EXPECT_EQ(QueryInt(*db_, "select count(*)" + orders), TOrderBurst::kOrders);
  EXPECT_EQ(QueryInt(*db_, "select count(distinct O.CLIENTE)" + orders), TOrderBurst::kOrders);
  for (int i = 0; i < TOrderBurst::kNew; ++i)
    EXPECT_EQ(QueryInt(*db_, "select count(*) from CLIENTES where CPF = '" + FormattedCpf(burst.Document(i)) + "'"), 1)
        << i;
}

INSTANTIATE_TEST_SUITE_P(Roads, OrderBurstApacheTest,
                         ::testing::Values("module_event", "module_prefork", "service_tcp", "service_http"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(SalesApacheTest, ShipmentStatusAndShippingItemAnswerTheirCompletion) {
  db_->run("insert into USU_CORP (CODIGO, USUARIO, HABILITA) values ('15-300904', 15, 'Sim');");
  EXPECT_EQ(boost::json::serialize(Result(Get("/orv/api/smAdmSalesOrders/ShipmentStatus/0"))),
            R"({"completed":false,"message":"Nº do Pedido Não Informado!"})");
  // no item id from the domain: no "ItemID"
  EXPECT_EQ(boost::json::serialize(Result(Post("/orv/api/smAdmSalesOrders/ShippingItem", "{}"))),
            R"({"completed":false,"message":"Item, Código, Refência e/ou Código de Barras do Produto Não Informado"})");
  db_->run("delete from USU_CORP where CODIGO = '15-300904';");
}

TEST_F(SalesApacheTest, ABatchWithoutAnOrderAnswersOneFailure) {
  const std::string nothing =
      R"({"result":[[{"success":false,"messages":["Nenhum Registro foi Encontrado para Concluir a Operação"]}]]})";
  for (const char* batch : {"[]", "[1,\"a\",null]"}) {
    SCOPED_TRACE(batch);
    EXPECT_EQ(Post("/orv/api/smAdmSalesOrders/ImportOrders", batch).body, nothing);
  }
}

// The catalogue tables with the login users: two sizes in grid 4, groups
// 5 (apps, registered 01.05.2024), 7 (apps, older) and 12 (exported
// 01.08.2024, not for the apps).
struct CatalogueDatabase {
  static std::string Script() {
    return CatalogueFixtureScript() +
           LoginFixtureScript({"CEP", "PAISES", "FILIAL", "USUARIOS", "VENDEDOR", "LIVRE", "TABELA",
                               "USUARIO_FILIAL"}) +
           LoginFixtureRows() + R"(
insert into GRADE (CODIGO, GRADE01, GRADE02) values (4, 'P', 'M');
insert into FX_GRUPOS (CODIGO, DESCRICAO, GRUPO, GRAUCD, CODIGO_GRUPO_PAI, DESCRICAO_GRUPO_PAI, LISTAR_APPS, CADASTRO)
  values (5, 'CAMISAS', 50, '1.01', 1, 'VESTUARIO', 1, '01.05.2024');
insert into FX_GRUPOS (CODIGO, DESCRICAO, GRUPO, LISTAR_APPS, EXPORTA, CADASTRO)
  values (12, 'BERMUDAS', 120, 0, '01.08.2024', '01.01.2020');
insert into FX_GRUPOS (CODIGO, DESCRICAO, GRUPO, LISTAR_APPS, CADASTRO) values (7, 'ACESSORIOS', 70, 1, '01.01.2020');
)";
  }
};

class CatalogApacheTest : public ModuleApacheTest<CatalogueDatabase> {
 protected:
  std::string Ids(const std::string& filter) {
    std::string out;
    const auto list = Result(Post("/orv/api/smAdmCatalog/Categories", filter));
    for (const auto& g : list.at("data").as_array())
      out += (out.empty() ? "" : ",") + std::to_string(g.at("id").as_int64());
    return out;
  }
};

TEST_F(CatalogApacheTest, AttributesListTheSizesOfTheGridsAfterTheDefault) {
  EXPECT_EQ(boost::json::serialize(Result(Post("/orv/api/smAdmCatalog/Attributes", R"({"listApps":true})"))),
            R"({"recordCount":2,"data":[{"id":0,"description":"Default","values":[{"order":999,"value":"Qtde"}]},)"
            R"({"id":1,"description":"Tamanho","values":[{"order":-1,"value":"M"},{"order":-1,"value":"P"}]}]})");
}

TEST_F(CatalogApacheTest, AMemberThatCannotBeReadIsTheCallersMistake) {
  for (const char* path : {"/orv/api/smAdmCustomers/List", "/orv/api/smAdmCatalog/Items", "/orv/api/smAdmCatalog/Stock",
                           "/orv/api/smAdmCatalog/Categories", "/orv/api/smAdmCatalog/Inactive"}) {
    SCOPED_TRACE(path);
    const auto r = Post(path, R"({"dateUpdate":"not a date"})");
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, R"({"error":"JSON member \"dateUpdate\" cannot be read: an ISO 8601 date was expected"})");
  }
  // Logged at debug level only: nothing at the server's warn level.
  const auto log = apache_->ErrorLog();
  EXPECT_EQ(log.find("dateUpdate"), std::string::npos) << log;
}

TEST_F(CatalogApacheTest, CategoriesFollowTheFilter) {
  EXPECT_EQ(Ids("{}"), "5,7,12");
  EXPECT_EQ(Ids(R"({"listApps":true})"), "7,5");  // by description
  EXPECT_EQ(Ids(R"({"dateUpdate":"2024-07-01T00:00:00.000Z"})"), "12");
  const auto list = Result(Post("/orv/api/smAdmCatalog/Categories", R"({"listApps":true})"));
  EXPECT_EQ(boost::json::serialize(list.at("data").at(1)),
            R"({"id":5,"description":"CAMISAS","active":true,"categoryId":50,"groupCode":"1.01","parentID":1,)"
            R"("parentDescription":"VESTUARIO"})");
}

// The catalogue and the customers with their change stamps, three days old.
struct ChangedListsDatabase {
  static std::string Script() {
    std::string script = CatalogueDatabase::Script();
    for (const char* table : {"CLIENTES", "CLIENTES_VENDEDOR_FILIAL", "REGIAO"}) script += FindTableSchema(table)->ddl;
    return script + CustomerStandInsScript() + R"(
insert into FX_ORVREP_CLIENTES (CLIENTE, VENDEDOR_UM, DATA_UPDATE) values (1, 7, cast('NOW' as timestamp) - 3);
insert into FX_GRUPOS (CODIGO, DESCRICAO, GRUPO, LISTAR_APPS, EXPORTA, CADASTRO)
  values (20, 'MEIAS', 200, 1, cast('NOW' as timestamp) - 3, '01.01.2020');
insert into PRODUTO (CODIGO, DESCRICAO, ATIVO, EXPORTA, CADASTRO) values ('P4', 'MEIA', 'N', cast('NOW' as timestamp) - 3, '01.01.2020');
insert into COLECOES (CODIGO, DESCRICAO, ORVREP) values (9, 'MEIAS', 1);
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, EXPORTA, CADASTRO)
  values ('P5', 'MEIA', 'PA', 'S', 9, cast('NOW' as timestamp) - 3, '01.01.2020');
)";
  }
};

class ChangedListsApacheTest : public ModuleApacheTest<ChangedListsDatabase> {
 protected:
  // The database's clock moved by `offset` days, as an app sends a date.
  std::string DatabaseNow(double offset = 0) const { return DateToISO8601(DatabaseDays() + offset, false); }
  double DatabaseDays() const {
    RawQuery q(*db_, "select cast('NOW' as timestamp) - cast('30.12.1899' as timestamp) from RDB$DATABASE");
    q.next();
    return q.row().getDouble(0);
  }
  std::int64_t Count(const std::string& path, const std::string& since) {
    return Result(Post(path, R"({"salesManID":7,"dateUpdate":")" + since + R"("})")).at("recordCount").as_int64();
  }
};

// An ERP screen changes a row, stamped by the database's clock, in a
// transaction still open while the app lists at T1, and commits after: the
// app's next list from T1 brings it, on every list of what changed.
TEST_F(ChangedListsApacheTest, ASyncAfterALateCommitBringsTheChange) {
  const char* const stamped = "current_timestamp";
  const struct {
    const char* path;
    std::string update;  // in the screen's open transaction
  } lists[] = {
      {"/orv/api/smAdmCustomers/List",
       std::string("update FX_ORVREP_CLIENTES set FANTASIA = 'NOVA', DATA_UPDATE = ") + stamped + " where CLIENTE = 1"},
      {"/orv/api/smAdmCatalog/Categories",
       std::string("update FX_GRUPOS set DESCRICAO = 'MEIAS LONGAS', EXPORTA = ") + stamped + " where CODIGO = 20"},
      {"/orv/api/smAdmCatalog/Inactive",
       std::string("update PRODUTO set DESCRICAO = 'MEIA LONGA', EXPORTA = ") + stamped + " where CODIGO = 'P4'"},
      {"/orv/api/smAdmCatalog/Items",
       std::string("update PRODUTO set DESCRICAO = 'MEIA CURTA', EXPORTA = ") + stamped + " where CODIGO = 'P5'"},
  };
  const std::string before = DatabaseNow(-1.0 / 24);
  for (const auto& list : lists) {
    SCOPED_TRACE(list.path);
    const std::int64_t unchanged = Count(list.path, before);
    HeldRow screen(*db_, list.update);
    const std::string t1 = DatabaseNow(2.0 / 86400);  // by the app's clock, two seconds ahead of the database's
    EXPECT_EQ(Count(list.path, t1), 0);
    screen.Commit();
    EXPECT_EQ(Count(list.path, t1), 1);
    EXPECT_EQ(Count(list.path, before), unchanged + 1);
  }
}

// The module's lists, as the service's reads: an ERP screen's transaction
// changes a customer, a category, an inactive item and an item and stays
// open across the app's list 1; it commits right after, and another rep reads
// a second later with nothing open (noted so). List 2 asks from list 1's
// (last read's) start by the device's clock, a few seconds ahead or behind or minutes ahead
// (the database's clock slow, lists minutes apart): it brings each change,
// and so does the same list retried with the same date. The time between
// passes by moving back what the reads noted and the changes' stamps.
TEST_F(ChangedListsApacheTest, ADeviceClockAFewSecondsAheadStillGetsTheChange) {
  const struct {
    const char* path;
    const char* table;
    const char* stamp;
    const char* row;
  } lists[] = {{"/orv/api/smAdmCustomers/List", "FX_ORVREP_CLIENTES", "DATA_UPDATE", "CLIENTE = 1"},
               {"/orv/api/smAdmCatalog/Categories", "FX_GRUPOS", "EXPORTA", "CODIGO = 20"},
               {"/orv/api/smAdmCatalog/Inactive", "PRODUTO", "EXPORTA", "CODIGO = 'P4'"},
               {"/orv/api/smAdmCatalog/Items", "PRODUTO", "EXPORTA", "CODIGO = 'P5'"}};
  const auto stamped = [&](const auto& list, const std::string& value) {
    return std::string("update ") + list.table + " set " + list.stamp + " = " + value + " where " + list.row;
  };
  for (const ddl::SyncSkew& c : ddl::SyncSkews()) {
    SCOPED_TRACE(c.what);
    db_->run("delete from ORV_SINCRONIA_HORIZONTE; delete from ORV_SINCRONIA_SERVIDA;");
    for (const auto& list : lists) db_->run(stamped(list, "cast('NOW' as timestamp) - 3") + ";");
    for (const auto& list : lists) Post(list.path, R"({"salesManID":7})");  // the first sync, whole
    const std::string before = DatabaseNow(-1.0 / 24);
    auto erp = db_->connect();
    auto screen = erp->begin();
    for (const auto& list : lists) screen->execute(stamped(list, "current_timestamp"));
    double list1 = 0;  // when its last read began, by the database's clock
    for (const auto& list : lists) {
      list1 = DatabaseDays();
      EXPECT_EQ(Count(list.path, before), 0) << list.path;
    }
    screen->commit();
    db_->run(ddl::SyncNotesMovedBack(c.interval));
    for (const auto& list : lists)
      db_->run(stamped(list, "dateadd(" + std::to_string(-c.interval) + " second to " + list.stamp + ")") + ";");
    RawQuery last(*db_, "select max(MOMENTO) - cast('30.12.1899' as timestamp) from ORV_SINCRONIA_HORIZONTE");
    last.next();
    for (const int other : c.others) {
      const std::string moment = "cast('30.12.1899' as timestamp) + " + std::to_string(last.row().getDouble(0)) +
                                 " + " + std::to_string(other) + ".0 / 86400";
      db_->run("insert into ORV_SINCRONIA_HORIZONTE (MOMENTO, DESDE) values (" + moment + ", " + moment + ");");
    }
    const std::string since = DateToISO8601(list1 + (c.ahead - c.interval) / 86400.0, false);
    for (const auto& list : lists) {
      EXPECT_EQ(Count(list.path, since), 1) << list.path;
      EXPECT_EQ(Count(list.path, since), 1) << list.path << ", retried";
    }
  }
}

// The items' list returns each item's prices and its grid's additions: an
// item comes in the next incremental list when one of them changes, however
// it was written (the price screen's stamp, a batch update, a price row
// stamped in the past, an addition of its grid), again when retried with the
// same date, and not in the list after. The first incremental list, with
// nothing served on record (after the upgrade), brings every item priced.
TEST_F(ChangedListsApacheTest, AnItemsPriceChangeReachesTheModulesList) {
  db_->run(R"(
delete from ORV_SINCRONIA_SERVIDA;
update PRODUTO set EXPORTA = cast('NOW' as timestamp) - 3 where CODIGO in ('P4', 'P5');
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, GRADE, EXPORTA, CADASTRO)
  values ('Q1', 'MEIA', 'PA', 'S', 9, 4, cast('NOW' as timestamp) - 3, '01.01.2020');
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, EXPORTA, CADASTRO)
  values ('Q2', 'MEIA', 'PA', 'S', 9, cast('NOW' as timestamp) - 3, '01.01.2020');
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT, LOG_EMISSAO) values ('Q1-1', 'Q1', 1, 10, cast('NOW' as timestamp) - 3);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT, LOG_EMISSAO) values ('Q2-1', 'Q2', 1, 10, cast('NOW' as timestamp) - 3);
insert into GRADE_TABELA (GRADE, TABELA, POSICAO, VALOR_UNITARIO) values (4, 1, 'GD01', 2);
)");
  const struct {
    const char* what;
    const char* update;
  } changes[] = {
      {"the price screen", "update PROD_TAB set VALORFMT = 12, LOG_EMISSAO = current_timestamp where CODIGO = 'Q1-1'"},
      {"a batch update of the values", "update PROD_TAB set VALORFMT = VALORFMT * 1.1 where PRODUTO = 'Q1'"},
      {"a price row stamped in the past",
       "update PROD_TAB set VALORFMT = 15, LOG_EMISSAO = cast('NOW' as timestamp) - 10 where CODIGO = 'Q1-1'"},
      {"an addition of its grid", "update GRADE_TABELA set VALOR_UNITARIO = 3 where GRADE = 4 and TABELA = 1"},
  };
  const auto items = [&](const std::string& since) {
    std::vector<std::string> codes;
    const auto list = Result(Post("/orv/api/smAdmCatalog/Items", R"({"dateUpdate":")" + since + R"("})"));
    for (const auto& item : list.at("data").as_array()) codes.emplace_back(item.at("mainCode").as_string());
    return codes;
  };
  // each list from the start of the one before
  std::string since = DatabaseNow();
  auto first = items(DatabaseNow(-1.0 / 24));
  std::erase_if(first, [](const std::string& code) { return code[0] != 'Q'; });
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, (std::vector<std::string>{"Q1", "Q2"}));
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    db_->run(std::string(change.update) + ";");
    const std::string start = DatabaseNow();
    EXPECT_EQ(items(since), std::vector<std::string>{"Q1"});
    EXPECT_EQ(items(since), std::vector<std::string>{"Q1"}) << "retried";
    since = start;
  }
  EXPECT_EQ(items(since), std::vector<std::string>{});
}

// One rep (ANA) lists the items from a tablet and a phone, each with the
// device key the module gave it and its own dates: a batch update of a price
// between their lists reaches both, whichever lists first.
TEST_F(ChangedListsApacheTest, EachDeviceOfOneUserGetsEveryChange) {
  db_->run(R"(
delete from ORV_SINCRONIA_SERVIDA;
update PRODUTO set EXPORTA = cast('NOW' as timestamp) - 3 where CODIGO in ('P4', 'P5');
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, EXPORTA, CADASTRO)
  values ('R1', 'MEIA', 'PA', 'S', 9, cast('NOW' as timestamp) - 3, '01.01.2020');
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, EXPORTA, CADASTRO)
  values ('R2', 'MEIA', 'PA', 'S', 9, cast('NOW' as timestamp) - 3, '01.01.2020');
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT, LOG_EMISSAO) values ('R1-1', 'R1', 1, 10, cast('NOW' as timestamp) - 3);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT, LOG_EMISSAO) values ('R2-1', 'R2', 1, 10, cast('NOW' as timestamp) - 3);
)");
  const auto post = [&](const std::string& path, const std::string& body, const std::string& device) {
    return HttpRequest(apache_->Port(), path, "POST", body,
                       {As("ANA", "SEGREDO"), "Content-Type: application/json", "X-Orv-Device: " + device});
  };
  // the key the module gives a device that asks (the one it brought, where it keeps none)
  const auto keyOf = [&](const std::string& asked) {
    const auto reply =
        HttpRequest(apache_->Port(), "/orv/api/smAdmCatalog/ItemTypes", "GET", {},
                    {As("ANA", "SEGREDO"), "X-Orv-Device: " + asked});
    EXPECT_EQ(reply.status, 200) << reply.body;
    const std::string key = reply.Header("x-orv-device");
    return key.empty() ? asked : key;
  };
  const std::string tablet = keyOf("novo-tablet"), phone = keyOf("novo-telefone");
  ASSERT_NE(tablet, phone);
  const auto items = [&](const std::string& device, const std::string& since) {
    std::vector<std::string> codes;
    const auto list = Result(post("/orv/api/smAdmCatalog/Items", R"({"dateUpdate":")" + since + R"("})", device));
    for (const auto& item : list.at("data").as_array())
      if (const std::string code(item.at("mainCode").as_string()); code[0] == 'R') codes.push_back(code);
    std::sort(codes.begin(), codes.end());
    return codes;
  };
  const std::string tabletSince = DatabaseNow();
  EXPECT_EQ(items(tablet, DatabaseNow(-1.0 / 24)), (std::vector<std::string>{"R1", "R2"}));
  const std::string phoneSince = DatabaseNow();
  EXPECT_EQ(items(phone, DatabaseNow(-1.0 / 24 - 1.0 / 1440)), (std::vector<std::string>{"R1", "R2"}));
  db_->run("update PROD_TAB set VALORFMT = VALORFMT * 1.1 where PRODUTO = 'R1';");
  EXPECT_EQ(items(tablet, tabletSince), std::vector<std::string>{"R1"});
  EXPECT_EQ(items(phone, phoneSince), std::vector<std::string>{"R1"});
}

// A promotion begins or ends by its dates alone, moving no stamp: the items'
// list brings the item the day it turns, as the service's list of prices
// does, and not one whose promotion turned before the last list.
TEST_F(ChangedListsApacheTest, APromotionTurnedByItsDatesReachesTheModulesList) {
  db_->run(R"(
delete from ORV_SINCRONIA_SERVIDA;
delete from ORV_SINCRONIA_HORIZONTE;
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, EXPORTA, CADASTRO, PROMOCAO, INICIO_PROMOCAO, TERMINO_PROMOCAO)
  values ('BEGINS', 'MEIA', 'PA', 'S', 9, cast('NOW' as timestamp) - 3, '01.01.2020', 'SIM', 'TODAY', cast('TODAY' as date) + 5);
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, EXPORTA, CADASTRO, PROMOCAO, INICIO_PROMOCAO, TERMINO_PROMOCAO)
  values ('ENDED', 'MEIA', 'PA', 'S', 9, cast('NOW' as timestamp) - 3, '01.01.2020', 'SIM', cast('TODAY' as date) - 5, 'YESTERDAY');
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, EXPORTA, CADASTRO, PROMOCAO, INICIO_PROMOCAO, TERMINO_PROMOCAO)
  values ('BEFORE', 'MEIA', 'PA', 'S', 9, cast('NOW' as timestamp) - 3, '01.01.2020', 'SIM', cast('TODAY' as date) - 3, cast('TODAY' as date) + 3);
)");
  Post("/orv/api/smAdmCatalog/Items", "{}");  // the app's first list, whole
  RawQuery today(*db_, "select cast('TODAY' as timestamp) - cast('30.12.1899' as timestamp) from RDB$DATABASE");
  today.next();
  // the last list yesterday at 23:00 (the module reaches back a day)
  const std::string since = DateToISO8601(today.row().getDouble(0) - 1.0 / 24, false);
  std::vector<std::string> codes;
  const auto list = Result(Post("/orv/api/smAdmCatalog/Items", R"({"dateUpdate":")" + since + R"("})"));
  for (const auto& item : list.at("data").as_array()) {
    const std::string code(item.at("mainCode").as_string());
    if (code == "BEGINS" || code == "ENDED" || code == "BEFORE") codes.push_back(code);
  }
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<std::string>{"BEGINS", "ENDED"}));
}

}  // namespace
}  // namespace orv::test
