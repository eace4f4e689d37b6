// What the app and the operator get when a carrier fails: every carrier
// operation against every fault of its fake, the answer's message and the
// integration log row; a tracking that asks no carrier says so; the carrier
// calls together hold at most their share of the server's workers, across
// its processes; a call has one deadline; no request goes without a token;
// trackings of one bill at the same time are all written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <future>
#include <set>
#include <thread>
#include <tuple>

#include "carrier_calls.h"
#include "carrier_test.h"
#include "dao_shipping.h"
#include "json_text.h"
#include "orv_command.h"
#include "tcp_test_listener.h"
#include "text_utils.h"
#include "tracking_fields.h"

namespace orv {
namespace {

using namespace test;
using namespace std::chrono_literals;

constexpr int kJT = 23;
constexpr int kSupplier = 60;
const std::string kKey = "35261201234567000189550010000045671000045678";

// The process's carrier limits for one test.
class CarrierLimits {
 public:
  explicit CarrierLimits(TOrvCarrierCallSettings s) : saved_(TOrvCarrierCallSettings::Current()) {
    TOrvCarrierCallSettings::SetCurrent(std::move(s));
  }
  ~CarrierLimits() { TOrvCarrierCallSettings::SetCurrent(saved_); }

 private:
  TOrvCarrierCallSettings saved_;
};

// The Timeout of a call whose carrier answers at once: never reached, so a
// busy machine cannot spend it before the carrier is asked.
constexpr std::chrono::milliseconds kNeverReached{30000};

// The Timeout of a call to a carrier that never answers: four times the
// longest the same carrier's answered calls took in the same test (what a
// call does before it asks, on this machine now), 500 ms at least.
std::chrono::milliseconds HeldTimeout(std::chrono::milliseconds slowestAnswered) {
  return std::max(std::chrono::milliseconds(500), 4 * slowestAnswered);
}

class CarrierFaults : public CarrierTest {
 protected:
  static void SetUpTestSuite() {
    env_ = std::make_unique<DomainTestEnv>(
        CarrierFixtureScript() + JTExpressTablesScript() +
            "insert into INTEGRACAO_ENVIROMENT (ENVIROM_ID, ENVIROM_CLASS) values (17, 'CorreiosRESTV1');\n"
            "insert into INTEGRACAO_ENVIROMENT (ENVIROM_ID, ENVIROM_CLASS) values (20, 'BrasPressRESTV1');\n"
            "insert into INTEGRACAO_ENVIROMENT (ENVIROM_ID, ENVIROM_CLASS) values (21, 'RedeSulRESTV1');\n"
            "insert into INTEGRACAO_ENVIROMENT (ENVIROM_ID, ENVIROM_CLASS) values (22, 'PatrusTransRESTV1');\n"
            "insert into INTEGRACAO_ENVIROMENT (ENVIROM_ID, ENVIROM_CLASS) values (23, 'JTExpressRESTV1');\n"
            "insert into FILIAL (CODIGO, CNPJ) values (1, '01.234.567/0001-89');\n",
        false);
  }

  void SetUp() override {
    CarrierTest::SetUp();
    // freight bill 7 of supplier 60 carries invoice 100 (number 4567) of order 21
    run("delete from INTEGRACAO_MOVIMENTO_FRETES;"
        "insert into FORNECEDOR (CODIGO) values (60);"
        "insert into FATURA (CODIGO, FILIAL, FATURA, TRANSPORTE, NUM_PE) values (100, 1, '4567', 60, 21);"
        "insert into NFE (STATUS, FATURA, CHAVE_ACESSO, MOVIMENTO, CODIGO_RESPOSTA) values ('A', 100, '" +
        kKey + "', 'F', 100);"
        "insert into PEDIDO (CODIGO, NUM_FA, NUM_CONHEC) values (21, 100, 'JT0002');"
        "insert into CONHECIMENTO_FRETE (LANCAMENTO, FILIAL, TIPO_PESSOA, CODIGO_PESSOA) values (7, 1, 'FOR', 60);"
        "insert into CONHECIMENTO_FRETE_MOVIMENTO (CONHECIMENTO_FRETE, FATURA, COMPRA) values (7, 100, 0);"
        "insert into CONHECIMENTO_FRETE_PEDIDOS (CONHECIMENTO_FRETE, PEDIDO) values (7, 21);");
  }

  // The supplier carries through this environment alone, its row addressed at `base`.
  void carrierOf(int environment, const std::string& base, const std::string& codeApp) {
    run("delete from INTEGRACAO_TRANSP_FORNECEDOR; delete from INTEGRACAO_REST;"
        "insert into INTEGRACAO_TRANSP_FORNECEDOR values (1, 60, " + std::to_string(environment) + ");"
        "insert into INTEGRACAO_REST (FILIAL, ENVIRONMENT, ACTIVE, BASE_URL, RESOURCE_URI, CONSUMER_KEY, "
        "CONSUMER_SECRET, CODE_APP, ACCESS_TOKEN, EXPIRATION_ACCESS_TOKEN, SYNC_TIME_START, SYNC_TIME_END) values "
        "(1, " + std::to_string(environment) + ", 1, '" + base + "', '/x/', 'usuario', 's3nh4', '" + codeApp +
        "', 'tok', '2026-12-31', '00:00:00', '23:59:59')");
  }

  // One more carrier row beside those already there; `linked`: the supplier
  // carries through it too.
  void alsoCarrier(int environment, const std::string& base, const std::string& codeApp, bool linked) {
    if (linked)
      run("insert into INTEGRACAO_TRANSP_FORNECEDOR values (1, 60, " + std::to_string(environment) + ")");
    run("insert into INTEGRACAO_REST (FILIAL, ENVIRONMENT, ACTIVE, BASE_URL, RESOURCE_URI, CONSUMER_KEY, "
        "CONSUMER_SECRET, CODE_APP, ACCESS_TOKEN, EXPIRATION_ACCESS_TOKEN, SYNC_TIME_START, SYNC_TIME_END) values "
        "(1, " + std::to_string(environment) + ", 1, '" + base + "', '/x/', 'usuario', 's3nh4', '" + codeApp +
        "', 'tok', '2026-12-31', '00:00:00', '23:59:59')");
  }

  static json::Object Filter(const std::string& text) { return json::Parse(text).AsObject(); }

  // Invoices 101 to 103 on freight bill 7 beside invoice 100.
  void ThreeMoreInvoicesOnTheBill() {
    for (int n = 1; n <= 3; ++n)
      run("insert into FATURA (CODIGO, FILIAL, FATURA, TRANSPORTE) values (10" + std::to_string(n) + ", 1, '456" +
          std::to_string(7 + n) + "', 60);"
          "insert into CONHECIMENTO_FRETE_MOVIMENTO (CONHECIMENTO_FRETE, FATURA, COMPRA) values (7, 10" +
          std::to_string(n) + ", 0);");
  }
};

struct CarrierCase {
  const char* className;
  int environment;
  const char* operation;  // Tracking, SendOrder or RastroSRO
  const char* method;
  const char* path;
  const char* codeApp;
};

const CarrierCase kCarriers[] = {
    {"BrasPressRESTV1", kBrasPress, "Tracking", "GET", "/x/v3/tracking/byNf/01234567000189/4567/json", ""},
    {"RedeSulRESTV1", kRedeSul, "Tracking", "POST", "/x//trackingdanfe", ""},
    {"PatrusTransRESTV1", kPatrus, "Tracking", "GET", "/x/logistica/crm/trackings", "SUB"},
    {"JTExpressRESTV1", kJT, "Tracking", "POST", "/x//logistics/trace", "CUST01/senha"},
    {"JTExpressRESTV1", kJT, "SendOrder", "POST", "/x//order/addOrder", "CUST01/senha"},
    {"CorreiosRESTV1", kCorreios, "RastroSRO", "GET", "/x/srorastro/v1/objetos/AB123BR", ""},
};

// The operation of the case through the data-access object; its message.
bool RunOperation(const CarrierCase& c, TOrvDAOShipping& dao) {
  std::optional<json::Object> data;
  const std::string op = c.operation;
  if (op == "Tracking")
    return dao.Tracking(json::Parse(R"({"codigoEmpresa":1,"conhecFreteId":7,"fornecedorId":60,"atualizaCteApi":true})")
                            .AsObject(),
                        data);
  if (op == "SendOrder")
    return dao.SendOrder(
        json::Parse(R"({"codigoEmpresa":1,"nfeCodigoFatura":100,"environmentID":)" + std::to_string(c.environment) +
                    "}")
            .AsObject(),
        data);
  return dao.CorreioRastroSRO(json::Parse(R"({"codigoEmpresa":1,"numeroObjetoSRO":"AB123BR"})").AsObject(), data);
}

// The day of December an answer numbered n gives a date.
std::string Day(const std::string& n, int from) { return std::to_string(from + std::stoi(n)); }

const char* const kCutJson =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n"
    R"({"code":"1","conhecimentos":[{"status":"EM ROTA"}])";
const char* const kShortBody =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 400\r\n\r\n"
    R"({"code":"1","conhecimentos":[{"status":"EM ROTA"}])";

TEST_F(CarrierFaults, EveryCarrierFailureIsAnsweredAsAFailureAndLogged) {
  using namespace std::chrono;
  // (the carrier that never answers last: the others' calls time its Timeout)
  const struct {
    const char* what;
    FakeReply reply;
    const char* message;  // the start of the message
  } faults[] = {
      {"401 without a body", FakeReply(401, ""), "A transportadora respondeu com o status 401"},
      {"500 with its message", FakeReply(500, R"({"message":"Erro interno"})"), "Erro interno"},
      {"502 page", FakeReply(502, "<html><body>Bad Gateway</body></html>"),
       "A transportadora respondeu com o status 502"},
      {"HTML page with 200", FakeReply(200, "<html><body>Manutenção</body></html>"),
       "Resposta inesperada da transportadora"},
      {"JSON cut at a clean boundary", FakeReply::Raw(kCutJson), "Resposta inesperada da transportadora"},
      {"body shorter than announced", FakeReply::Raw(kShortBody), "Falha na comunicação com a transportadora: "},
      {"connection closed", FakeReply::Dropped(), "Falha na comunicação com a transportadora: "},
      {"never answers", FakeReply::Held(), "Falha na comunicação com a transportadora: tempo limite de "},
  };
  for (const auto& c : kCarriers) {
    milliseconds slowest{0};
    for (const auto& f : faults) {
      SCOPED_TRACE(std::string(c.className) + " " + c.operation + ": " + f.what);
      const auto timeout = f.reply.hold ? HeldTimeout(slowest) : kNeverReached;
      CarrierLimits limits({milliseconds(2000), timeout, 25, 0});
      HttpTestServer fake;
      fake.on(c.method, c.path, f.reply);
      carrierOf(c.environment, fake.baseUrl(), c.codeApp);
      const auto logged = records->Logs().size();
      TOrvDAOShipping dao;
      const auto started = steady_clock::now();
      EXPECT_FALSE(RunOperation(c, dao));
      if (!f.reply.hold) slowest = std::max(slowest, duration_cast<milliseconds>(steady_clock::now() - started));
      const std::string message =
          f.message + (f.reply.hold ? std::to_string(timeout.count()) + " ms esgotado" : std::string());
      const std::string prefix = std::string(c.operation) == "Tracking" ? std::string(c.className) + ": " : "";
      EXPECT_TRUE(dao.MessageResult().starts_with(prefix + message)) << dao.MessageResult();
      EXPECT_EQ(fake.requests().size(), 1u);
      // The operator's row: the operation, the carrier and the reason.
      const auto logs = records->Logs();
      int rows = 0;
      for (std::size_t i = logged; i < logs.size(); ++i) {
        if (logs[i].CODIGO != c.operation) continue;
        ++rows;
        EXPECT_EQ(logs[i].TIPO, "JSON");
        EXPECT_EQ(logs[i].STATUS, 0);
        EXPECT_EQ(logs[i].PLATAFORMA, c.environment);
        EXPECT_TRUE(logs[i].MENSAGEM.starts_with(std::string(c.className) + ": " + message)) << logs[i].MENSAGEM;
      }
      EXPECT_EQ(rows, 1);
      EXPECT_EQ(dao.GivenUp().size(), f.reply.hold ? 1u : 0u);
      if (f.reply.hold) EXPECT_NE(dao.GivenUp()[0].find(std::string(c.className) + " abandonada"), std::string::npos);
    }
  }
  EXPECT_TRUE(trackingRows().empty());
  EXPECT_EQ(count("select count(*) from CONHECIMENTO_FRETE_CHEGADA"), 0);
  EXPECT_EQ(count("select count(*) from INTEGRACAO_MOVIMENTO_FRETES"), 0);
  EXPECT_EQ(text("select NUM_CONHEC from PEDIDO where CODIGO = 21"), "JT0002");
}

TEST_F(CarrierFaults, ATrackingThatAsksNoCarrierSaysSo) {
  const struct {
    const char* className;
    int environment;
    const char* filter;
    const char* message;
  } cases[] = {
      {"BrasPressRESTV1", kBrasPress, R"({"codigoEmpresa":1,"codigoFatura":100,"fornecedorId":60,"atualizaCteApi":true})",
       "BrasPressRESTV1: Esta transportadora rastreia só pelo Conhecimento de Frete (conhecFreteId): não foi consultada"},
      {"RedeSulRESTV1", kRedeSul, R"({"codigoEmpresa":1,"codigoFatura":100,"fornecedorId":60,"atualizaCteApi":true})",
       "RedeSulRESTV1: Esta transportadora rastreia só pelo Conhecimento de Frete (conhecFreteId): não foi consultada"},
      {"PatrusTransRESTV1", kPatrus,
       R"({"codigoEmpresa":1,"codigoFatura":100,"fornecedorId":60,"atualizaCteApi":true})",
       "PatrusTransRESTV1: Esta transportadora rastreia só pelo Conhecimento de Frete (conhecFreteId): não foi "
       "consultada"},
      {"CorreiosRESTV1", kCorreios, R"({"codigoEmpresa":1,"conhecFreteId":7,"fornecedorId":60,"atualizaCteApi":true})",
       "CorreiosRESTV1: Correios não rastreia Nota Fiscal nem Conhecimento de Frete (use RastroSRO): não foi "
       "consultada"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.className);
    carrierOf(c.environment, server.baseUrl(), "SUB");
    TOrvDAOShipping dao;
    std::optional<json::Object> data;
    EXPECT_FALSE(dao.Tracking(Filter(c.filter), data));
    EXPECT_EQ(dao.MessageResult(), c.message);
  }
  // J&T Express without a bill code on the invoice's orders.
  run("update PEDIDO set NUM_CONHEC = null");
  carrierOf(kJT, server.baseUrl(), "CUST01/senha");
  TOrvDAOShipping dao;
  std::optional<json::Object> data;
  EXPECT_FALSE(dao.Tracking(Filter(R"({"codigoEmpresa":1,"codigoFatura":100,"fornecedorId":60,"atualizaCteApi":true})"),
                            data));
  EXPECT_EQ(dao.MessageResult(),
            "JTExpressRESTV1: Sem código de rastreio da J&T Express nos pedidos: a transportadora não foi consultada");
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(records->Logs().empty());  // nothing was asked of a carrier
}

// A carrier that hangs holds its part of the places and no more: a healthy
// carrier's call still goes, and a refusal names the carriers that hold them.
TEST_F(CarrierFaults, AHangingCarrierLeavesTheOthersTheirPlaces) {
  // 8 workers, a quarter: two carrier calls at once, one of them a carrier's.
  CarrierLimits limits({std::chrono::milliseconds(2000), std::chrono::milliseconds(20000), 25, 8});
  const CarrierCase& correios = kCarriers[5];
  server.on(correios.method, correios.path, FakeReply::Held());
  // BrasPress answers the first tracking, then hangs too.
  server.on(kCarriers[0].method, kCarriers[0].path, FakeReply(200, R"({"conhecimentos":[]})"));
  server.on(kCarriers[0].method, kCarriers[0].path, FakeReply::Held());
  carrierOf(kBrasPress, server.baseUrl(), "");
  alsoCarrier(kCorreios, server.baseUrl(), "", false);
  std::vector<std::thread> held;
  const auto hold = [&](const CarrierCase& c) {
    held.emplace_back([&c] {
      TOrvDAOShipping dao;
      RunOperation(c, dao);
    });
  };
  hold(correios);
  ASSERT_TRUE(server.waitForRequests(1, 10s));
  // Correios holds its part: its next call is refused at once, naming it.
  TOrvDAOShipping again;
  EXPECT_FALSE(RunOperation(correios, again));
  EXPECT_EQ(again.MessageResult(), "Transportadora CorreiosRESTV1 ocupada: 1 consulta(s) a ela em andamento no "
                                   "servidor; tente novamente em instantes");
  ASSERT_EQ(again.GivenUp().size(), 1u);
  EXPECT_NE(again.GivenUp()[0].find("Transportadora CorreiosRESTV1 recusada (RastroSRO, Objeto AB123BR, filial 1): "
                                    "1 chamada(s) a ela em andamento, o limite de uma transportadora"),
            std::string::npos)
      << again.GivenUp()[0];
  // A healthy carrier's call goes.
  TOrvDAOShipping healthy;
  EXPECT_TRUE(RunOperation(kCarriers[0], healthy)) << healthy.MessageResult();
  EXPECT_EQ(server.requests().size(), 2u);
  // BrasPress hangs in turn: every place is taken, and a call to a third
  // carrier is refused with the carriers that hold them.
  hold(kCarriers[0]);
  ASSERT_TRUE(server.waitForRequests(3, 10s));
  carrierOf(kRedeSul, server.baseUrl(), "");
  TOrvDAOShipping third;
  EXPECT_FALSE(RunOperation(kCarriers[1], third));
  EXPECT_EQ(third.MessageResult(),
            "RedeSulRESTV1: Transportadoras ocupadas: 2 consulta(s) a transportadoras em andamento no servidor "
            "(CorreiosRESTV1 1, BrasPressRESTV1 1); tente novamente em instantes");
  ASSERT_EQ(third.GivenUp().size(), 1u);
  EXPECT_NE(third.GivenUp()[0].find("RedeSulRESTV1 recusada (Tracking, Fatura 100 Conhecimento 7, filial 1): 2 "
                                    "chamada(s) a transportadoras em andamento, o limite do servidor"),
            std::string::npos)
      << third.GivenUp()[0];
  EXPECT_EQ(server.requests().size(), 3u);
  server.release();
  for (auto& t : held) t.join();
  // The places are given back: Rede Sul is asked.
  TOrvDAOShipping after;
  RunOperation(kCarriers[1], after);
  EXPECT_EQ(after.MessageResult().find("ocupad"), std::string::npos) << after.MessageResult();
  EXPECT_EQ(server.requests().size(), 4u);
}

// The server's processes count their carrier calls on one board; a place
// held by a process that ended (killed in a call) is taken back.
TEST(CarrierCallBoard, TheBoundHoldsAcrossProcesses) {
  constexpr int kWorkers = 4;  // half of them: two places, one a carrier's
  const std::size_t size = SharedCallBoardSize(kWorkers);
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  UseSharedCallBoard(memory, kWorkers, true);
  CarrierLimits limits({std::chrono::milliseconds(2000), std::chrono::milliseconds(2000), 50, kWorkers});
  int ready[2], hold[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(hold), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // Another process of the server in a call to carrier 1: it takes a
    // place and waits, until it is killed.
    TOrvCarrierBusy busy;
    auto place = TOrvCarrierSlot::Take(1, busy);
    const char taken = place ? '1' : '0';
    (void)!::write(ready[1], &taken, 1);
    char c;
    (void)!::read(hold[0], &c, 1);
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  char taken = 0;
  ASSERT_EQ(::read(ready[0], &taken, 1), 1);
  EXPECT_EQ(taken, '1');
  TOrvCarrierBusy busy;
  // The other process's carrier has its part already.
  EXPECT_FALSE(TOrvCarrierSlot::Take(1, busy));
  EXPECT_TRUE(busy.CarrierFull);
  EXPECT_EQ(busy.OfCarrier, 1);
  {
    auto mine = TOrvCarrierSlot::Take(2, busy);
    EXPECT_TRUE(mine);
    EXPECT_EQ(TOrvCarrierSlot::InFlight(), 2);
    EXPECT_FALSE(TOrvCarrierSlot::Take(3, busy));
    EXPECT_FALSE(busy.CarrierFull);
    EXPECT_EQ(busy.InFlight, 2);
    EXPECT_EQ(busy.ByCarrier, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}}));
    // The same call going on to the full carrier keeps its place, asking none.
    EXPECT_FALSE(mine->MoveTo(1, busy));
    EXPECT_TRUE(busy.CarrierFull);
    EXPECT_EQ(TOrvCarrierSlot::InFlight(), 2);
    EXPECT_TRUE(mine->MoveTo(3, busy));
  }
  auto again = TOrvCarrierSlot::Take(2, busy);
  EXPECT_TRUE(again);
  EXPECT_FALSE(TOrvCarrierSlot::Take(3, busy));
  // Killed in its call: its place is taken back by the next call.
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(TOrvCarrierSlot::Take(3, busy));
  again.reset();
  for (int fd : {ready[0], ready[1], hold[0], hold[1]}) ::close(fd);
  UseSharedCallBoard(nullptr, 0, false);
  ::munmap(memory, size);
}

// One deadline for the app's call, whatever it walks: a bill of four
// invoices whose carrier never answers takes the Timeout once (a deadline per
// invoice would take it four times), with one request.
TEST_F(CarrierFaults, ACallHasOneDeadlineForEveryInvoiceItWalks) {
  using namespace std::chrono;
  constexpr milliseconds kTimeout{1000};
  CarrierLimits limits({milliseconds(2000), kTimeout, 25, 0});
  ThreeMoreInvoicesOnTheBill();
  carrierOf(kBrasPress, server.baseUrl(), "");
  // The baseline: the same walk with a carrier that fails at once, every invoice asked.
  server.setDefault(FakeReply(500, R"({"message":"Erro interno"})"));
  auto started = steady_clock::now();
  {
    TOrvDAOShipping dao;
    EXPECT_FALSE(RunOperation(kCarriers[0], dao));
  }
  const auto walk = steady_clock::now() - started;
  const auto asked = server.requests().size();
  server.setDefault(FakeReply::Held());
  TOrvDAOShipping dao;
  started = steady_clock::now();
  EXPECT_FALSE(RunOperation(kCarriers[0], dao));
  const auto took = steady_clock::now() - started;
  server.release();
  EXPECT_EQ(server.requests().size(), asked + 1);
  // The Timeout once and the walk: a Timeout for each invoice would be four
  // and the walk, past this bound by two Timeouts however slow the machine.
  EXPECT_LT(took, 2 * kTimeout + walk) << duration_cast<milliseconds>(walk).count() << " ms the walk";
  // Every invoice is told, each with the call's limit.
  std::size_t told = 0;
  for (std::size_t at = 0; (at = dao.MessageResult().find("tempo limite de 1000 ms esgotado", at)) != std::string::npos;
       ++at)
    ++told;
  EXPECT_EQ(told, 4u) << dao.MessageResult();
}

// A stop of the server (the stop check) ends a carrier call where it is,
// long before its time limit: the request under way is cut, the bill's other
// invoices are not asked, and nothing is written or logged as a failure of
// the carrier, which did not fail.
TEST_F(CarrierFaults, AStopEndsTheCallWhereItIs) {
  CarrierLimits limits({std::chrono::milliseconds(2000), std::chrono::milliseconds(60000), 25, 0});
  ThreeMoreInvoicesOnTheBill();
  for (const auto& c : kCarriers) {
    SCOPED_TRACE(std::string(c.className) + " " + c.operation);
    HttpTestServer fake;
    fake.setDefault(FakeReply::Held());
    carrierOf(c.environment, fake.baseUrl(), c.codeApp);
    std::atomic<bool> stopping{false};
    auto stop = std::async(std::launch::async, [&] {
      const bool asked = fake.waitForRequests(1, 30s);
      stopping = true;
      return asked;
    });
    const auto logged = records->Logs().size();
    TOrvDAOShipping dao;
    dao.SetStopCheck([&] { return stopping.load(); });
    EXPECT_FALSE(RunOperation(c, dao));
    EXPECT_TRUE(stop.get());
    fake.release();
    EXPECT_TRUE(dao.CutByStop()) << dao.MessageResult();
    EXPECT_EQ(fake.requests().size(), 1u);
    EXPECT_TRUE(dao.GivenUp().empty());
    EXPECT_EQ(records->Logs().size(), logged);
  }
  EXPECT_TRUE(trackingRows().empty());
  // With no stop, the same check lets the call go on to its answer.
  server.setDefault(FakeReply(500, R"({"message":"Erro interno"})"));
  carrierOf(kBrasPress, server.baseUrl(), "");
  TOrvDAOShipping dao;
  dao.SetStopCheck([] { return false; });
  EXPECT_FALSE(RunOperation(kCarriers[0], dao));
  EXPECT_FALSE(dao.CutByStop());
  EXPECT_EQ(server.requests().size(), 4u);  // every invoice of the bill asked
  EXPECT_TRUE(dao.MessageResult().starts_with("BrasPressRESTV1: Erro interno")) << dao.MessageResult();
}

// A carrier that cannot be reached is told by the limit that ended the call:
// the connect time-out, not the call's.
TEST_F(CarrierFaults, AConnectTimeOutIsToldAsSuch) {
  CarrierLimits limits({std::chrono::milliseconds(300), std::chrono::milliseconds(5000), 25, 0});
  UnansweredTcpPort unanswered;
  const std::string base = "http://127.0.0.1:" + std::to_string(unanswered.port());
  for (const auto& c : kCarriers) {
    SCOPED_TRACE(std::string(c.className) + " " + c.operation);
    carrierOf(c.environment, base, c.codeApp);
    TOrvDAOShipping dao;
    EXPECT_FALSE(RunOperation(c, dao));
    const std::string prefix = std::string(c.operation) == "Tracking" ? std::string(c.className) + ": " : "";
    EXPECT_EQ(dao.MessageResult(),
              prefix + "Falha na comunicação com a transportadora: tempo limite de conexão de 300 ms esgotado");
    ASSERT_EQ(dao.GivenUp().size(), 1u);
    EXPECT_NE(dao.GivenUp()[0].find("tempo limite de conexão de 300 ms esgotado"), std::string::npos);
  }
}

// A carrier with a token asks nothing without one: the token request's
// failure is what the clerk is told, and the operator's row says it.
TEST_F(CarrierFaults, NoRequestGoesWithoutAToken) {
  using namespace std::chrono;
  const struct {
    const CarrierCase* carrier;
    const char* tokenPath;
    const char* codeApp;
  } carriers[] = {{&kCarriers[5], "/x/token/v1/autentica/cartaopostagem", "0075"},
                  {&kCarriers[2], "/app_services/auth.oauth2.svc/token", "SUB"}};
  const struct {
    const char* what;
    FakeReply reply;
    const char* message;
  } faults[] = {
      {"500 without a body", FakeReply(500, ""), "A transportadora respondeu com o status 500"},
      {"401 with its message", FakeReply(401, R"({"message":"Cartão de postagem inválido"})"),
       "Cartão de postagem inválido"},
      {"HTML page with 200", FakeReply(200, "<html>Manutenção</html>"), "Resposta inesperada da transportadora"},
      {"no token in the answer", FakeReply(200, R"({"expiraEm":"2026-12-31T00:00:00"})"),
       "Resposta inesperada da transportadora"},
      {"connection closed", FakeReply::Dropped(), "Falha na comunicação com a transportadora: "},
      // (last: the others' calls time its Timeout)
      {"never answers", FakeReply::Held(), "Falha na comunicação com a transportadora: tempo limite de "},
  };
  for (const auto& c : carriers) {
    milliseconds slowest{0};
    for (const auto& f : faults) {
      SCOPED_TRACE(std::string(c.carrier->className) + ": " + f.what);
      const auto timeout = f.reply.hold ? HeldTimeout(slowest) : kNeverReached;
      CarrierLimits limits({milliseconds(2000), timeout, 25, 0});
      HttpTestServer fake;
      fake.on("POST", c.tokenPath, f.reply);
      fake.setDefault(FakeReply(200, "{}"));
      carrierOf(c.carrier->environment, fake.baseUrl(), c.codeApp);
      run("update INTEGRACAO_REST set ACCESS_TOKEN = null, EXPIRATION_ACCESS_TOKEN = null");
      const auto logged = records->Logs().size();
      TOrvDAOShipping dao;
      const auto started = steady_clock::now();
      EXPECT_FALSE(RunOperation(*c.carrier, dao));
      if (!f.reply.hold) slowest = std::max(slowest, duration_cast<milliseconds>(steady_clock::now() - started));
      const std::string message =
          f.message + (f.reply.hold ? std::to_string(timeout.count()) + " ms esgotado" : std::string());
      const std::string prefix =
          std::string(c.carrier->operation) == "Tracking" ? std::string(c.carrier->className) + ": " : "";
      const std::string told = prefix + "Token de acesso da transportadora não obtido: " + message;
      EXPECT_TRUE(dao.MessageResult().starts_with(told)) << dao.MessageResult();
      for (const auto& r : fake.requests()) EXPECT_EQ(r.path, c.tokenPath);
      const auto logs = records->Logs();
      bool row = false;
      for (std::size_t i = logged; i < logs.size(); ++i)
        row |= logs[i].TIPO == "JSON" &&
               logs[i].MENSAGEM.find("Token de acesso da transportadora não obtido: " + message) != std::string::npos;
      EXPECT_TRUE(row);
      fake.release();
    }
  }
}

// A carrier that repeats in its refusal the credentials it was sent: neither
// the answer, nor the row, nor what was given up holds one.
TEST_F(CarrierFaults, ACredentialTheCarrierRepeatsIsWrittenNowhere) {
  CarrierLimits limits({std::chrono::milliseconds(2000), kNeverReached, 25, 0});
  const std::map<std::string, std::string> codeApps = {{"PatrusTransRESTV1", "SUB-eco-chave"},
                                                       {"JTExpressRESTV1", "CUST01/senha-eco"}};
  for (const auto& c : kCarriers) {
    const std::string codeApp = codeApps.count(c.className) ? codeApps.at(c.className) : "";
    const std::vector<std::string> secrets = {"usuario-eco", "s3nh4-eco", "tok-eco-1234"};
    std::string echo = "chave invalida:";
    for (const auto& s : secrets) echo += " " + s;
    if (!codeApp.empty()) echo += " " + codeApp;
    const std::string quoted = json::Write(json::Value(echo));
    const FakeReply replies[] = {
        FakeReply(401, R"({"message":)" + quoted + "}"),
        FakeReply(200, R"({"code":"0","msg":)" + quoted + R"(,"message":)" + quoted + "}"),
    };
    for (const auto& reply : replies) {
      SCOPED_TRACE(std::string(c.className) + " " + c.operation + ": " + std::to_string(reply.status));
      HttpTestServer fake;
      fake.setDefault(reply);
      carrierOf(c.environment, fake.baseUrl(), codeApp);
      run("update INTEGRACAO_REST set CONSUMER_KEY = 'usuario-eco', CONSUMER_SECRET = 's3nh4-eco', "
          "ACCESS_TOKEN = 'tok-eco-1234'");
      const auto logged = records->Logs().size();
      TOrvDAOShipping dao;
      RunOperation(c, dao);  // a carrier may read the 200 as an answer: what it wrote is what counts
      std::string written = dao.MessageResult();
      for (const auto& g : dao.GivenUp()) written += "\n" + g;
      const auto logs = records->Logs();
      for (std::size_t i = logged; i < logs.size(); ++i)
        written += "\n" + logs[i].CODIGO + " " + logs[i].INTEGRACAO + " " + logs[i].MENSAGEM;
      std::vector<std::string> all = secrets;
      if (!codeApp.empty()) all.push_back(codeApp);
      for (const auto& s : all) EXPECT_EQ(written.find(s), std::string::npos) << s << " in:\n" << written;
    }
  }
}

// A credential over plain http to another machine is refused in the words
// of every other message.
TEST_F(CarrierFaults, BasicCredentialsOverPlainHttpAreRefusedInPortuguese) {
  HttpTestServer fake;
  const std::string base = "http://0.0.0.0:" + std::to_string(fake.port());  // no loopback name
  const struct {
    const CarrierCase* carrier;
    const char* codeApp;
    const char* message;
  } cases[] = {
      {&kCarriers[0], "", "BrasPressRESTV1: Falha na comunicação com a transportadora: credenciais (Basic) não são "
                          "enviadas por http sem criptografia a 0.0.0.0: o endereço deve começar com https://"},
      {&kCarriers[1], "", "RedeSulRESTV1: Falha na comunicação com a transportadora: credenciais (Basic) não são "
                          "enviadas por http sem criptografia a 0.0.0.0: o endereço deve começar com https://"},
      {&kCarriers[5], "0075", "Token de acesso da transportadora não obtido: Falha na comunicação com a "
                              "transportadora: credenciais (Basic) não são enviadas por http sem criptografia a "
                              "0.0.0.0: o endereço deve começar com https://"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.carrier->className);
    carrierOf(c.carrier->environment, base, c.codeApp);
    run("update INTEGRACAO_REST set ACCESS_TOKEN = null, EXPIRATION_ACCESS_TOKEN = null");
    TOrvDAOShipping dao;
    EXPECT_FALSE(RunOperation(*c.carrier, dao));
    EXPECT_EQ(dao.MessageResult(), c.message);
  }
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(CarrierFaults, TrackingsOfOneBillAtOnceWriteOneAnswerWhole) {
  // Every answer holds its own number in each text and date; all wait until
  // every tracking has asked, so their writes meet.
  constexpr int kCalls = 15;
  std::atomic<int> asked{0};
  server.respondWith([&](const RecordedRequest&) -> std::optional<FakeReply> {
    const std::string n = std::to_string(++asked);
    std::string bill = R"({"statusEntrega":"R)" + n + R"(","numero":"R)" + n + R"(","origem":"R)" + n +
                       R"(","destino":"R)" + n + R"(","remetente":"R)" + n + R"(","destinatario":"R)" + n +
                       R"(","status":"FINALIZADO","dataEntrega":")" + Day(n, 10) + R"(/12/2026","previsaoEntrega":")" +
                       Day(n, 11) + R"(/12/2026","ultimaOcorrencia":"R)" + n + R"(","timeLine":[)";
    for (int e = 0; e < 4; ++e) bill += std::string(e ? "," : "") + R"({"data":"15/12/2026","descricao":"R)" + n + "\"}";
    FakeReply reply(200, R"({"conhecimentos":[)" + bill + "]}]}");
    reply.hold = true;
    return reply;
  });
  carrierOf(kBrasPress, server.baseUrl(), "");
  std::vector<std::thread> calls;
  std::vector<int> ok(kCalls, -1);
  std::vector<std::string> messages(kCalls);
  for (int i = 0; i < kCalls; ++i)
    calls.emplace_back([&, i] {
      TOrvDAOShipping dao;
      ok[i] = RunOperation(kCarriers[0], dao) ? 1 : 0;
      messages[i] = dao.MessageResult();
    });
  ASSERT_TRUE(server.waitForRequests(kCalls, 20s));
  server.release();
  for (auto& t : calls) t.join();
  // Every clerk is told "written": a conflict with another tracking of the
  // same bill is that tracking's rows, not a failure.
  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(ok[i], 1) << messages[i];
  // The rows and the dates are those of one answer, never a mix.
  std::set<std::string> answers;
  for (const auto& row : trackingRows()) {
    const auto r = row.value.find('R');
    if (r != std::string::npos) answers.insert(row.value.substr(r));
  }
  ASSERT_EQ(answers.size(), 1u);
  const std::string n = answers.begin()->substr(1);
  EXPECT_EQ(trackingRows().size(), 14u);  // 10 fields and 4 events
  EXPECT_EQ(text("select DATA_CHEGADA from CONHECIMENTO_FRETE_CHEGADA where CONHECIMENTO_FRETE = 7"),
            "2026-12-" + Day(n, 10) + " 00:00:00");
  EXPECT_EQ(text("select PREVISAO_CHEGADA from PEDIDO_EXPEDICAO where PEDIDO = 21"),
            "2026-12-" + Day(n, 11) + " 00:00:00");
}

// Every scalar of the value given another type than the carrier's API gives
// it: a text as a number, a number as a text with a comma.
void GiveOtherTypes(json::Value& AValue) {
  if (AValue.IsString()) {
    AValue = json::Value(12345.5);
  } else if (AValue.IsNumber()) {
    AValue = json::Value("12345,50");
  } else if (AValue.IsArray()) {
    for (json::Value& v : AValue.AsArray()) GiveOtherTypes(v);
  } else if (AValue.IsObject()) {
    for (json::Member& m : AValue.AsObject()) GiveOtherTypes(m.value);
  }
}

// The answer with the member AName of its first bill, wherever it is, set to AValue.
std::string WithMember(const std::string& AAnswer, const std::string& AName, const std::string& AValue) {
  std::string out = AAnswer;
  const auto at = out.find("\"" + AName + "\":");
  const auto from = at + AName.size() + 3;
  const auto to = out.find_first_of(",}", from);
  return out.replace(from, to - from, AValue);
}

// A carrier answer whose members have other types than its API gives them
// (every scalar, or one: a status or a date as a number, an amount written
// with a comma) is no tracking: the clerk is told "Resposta inesperada da
// transportadora", nothing of it is written, and the tracking a good answer
// wrote before stands, row for row, with the bill's arrival and the orders'
// forecast.
TEST_F(CarrierFaults, ACarrierAnswerOfTheWrongTypesIsUnexpected) {
  CarrierLimits limits({std::chrono::milliseconds(2000), kNeverReached, 25, 0});
  const std::string brasPress =
      R"({"conhecimentos":[{"statusEntrega":"ENTREGUE","numero":98765,"origem":"SAO","destino":"BHZ",)"
      R"("emissao":"12/12/2026","remetente":"Fábrica","destinatario":"Loja","tipoFrete":"CIF","volumes":3,)"
      R"("valorMercantil":1234.5,"peso":"12.3","totalFrete":89.9,"previsaoEntrega":"18/12/2026",)"
      R"("dataEntrega":"17/12/2026","status":"FINALIZADO","cidade":"Belo Horizonte","uf":"MG",)"
      R"("dataOcorrencia":"17/12/2026","ultimaOcorrencia":"Entregue",)"
      R"("timeLine":[{"data":"15/12/2026","descricao":"Coletado"},{"data":"17/12/2026","descricao":"Entregue"}]}]})";
  const struct {
    const CarrierCase* carrier;
    std::string good;
  } carriers[] = {
      {&kCarriers[0], brasPress},
      {&kCarriers[1],
       R"({"success":true,"documento":{"header":{"remetente":"Fábrica","destinatario":"Loja","nro_nf":"4567",)"
       R"("pedido":"p-1"},"tracking":[{"tipo":"Coleta","data_hora_efetiva":"2026-12-15T08:05:00",)"
       R"("descricao":"coletado"},{"tipo":"Entrega","data_hora_efetiva":"2026-12-17T14:30:00",)"
       R"("descricao":"entregue","nome_recebedor":"maria","nro_doc_recebedor":"12.345"}]}})"},
      {&kCarriers[2],
       R"([{"Data":{"DocumentoTransporte":{"PrevisaoEntrega":"2026-12-18T00:00:00",)"
       R"("Filial":{"Handle":7,"Sigla":"BHZ","Nome":"Belo Horizonte"},"Status":{"Handle":234,"Descricao":"Entregue"}},)"
       R"("DadosEntrega":{"DataEntrega":"2026-12-17T09:15:00","RecebidoPor":"José"},)"
       R"("Eventos":[{"Codigo":10,"Descricao":"Coleta","Detalhe":"na origem","Data":"2026-12-15T08:00:00"}]}}])"},
      {&kCarriers[3],
       R"({"code":"1","msg":"success","data":[{"billCode":"JT0002","details":[{"scanType":"Coleta",)"
       R"("billCode":"JT0002","scanTime":"2026-12-12 09:00:00","desc":"Coletado"},{"scanType":"Assinatura de )"
       R"(encomenda","billCode":"JT0002","scanTime":"2026-12-13 15:20:00","desc":"Entregue"}]}]})"},
  };
  // the dates a tracking writes: the bill's arrival, the orders' forecast and arrival, the SRO's conclusion
  const auto dates = [] {
    return text("select coalesce((select list(DATA_CHEGADA) from CONHECIMENTO_FRETE_CHEGADA), '') || '|' || "
                "coalesce((select list(coalesce(PREVISAO_CHEGADA, '') || '/' || coalesce(DATA_CHEGADA, '')) from "
                "PEDIDO_EXPEDICAO), '') || '|' || coalesce((select list(CONCLUSAO) from CORREIOS_SRO), '') from "
                "RDB$DATABASE");
  };
  for (const auto& c : carriers) {
    json::Value flipped = json::Parse(c.good);
    GiveOtherTypes(flipped);
    std::vector<std::pair<std::string, std::string>> answers = {{"every scalar", json::Write(flipped)}};
    if (c.carrier == &kCarriers[0]) {
      answers.emplace_back("statusEntrega 12345.5", WithMember(c.good, "statusEntrega", "12345.5"));
      answers.emplace_back("previsaoEntrega 12345.5", WithMember(c.good, "previsaoEntrega", "12345.5"));
      answers.emplace_back("valorMercantil \"12345,50\"", WithMember(c.good, "valorMercantil", "\"12345,50\""));
    }
    for (const auto& [what, answer] : answers) {
      SCOPED_TRACE(std::string(c.carrier->className) + ": " + what);
      run("delete from CONHECIMENTO_FRETE_TRACKING; delete from CONHECIMENTO_FRETE_CHEGADA; "
          "delete from PEDIDO_EXPEDICAO; delete from CORREIOS_SRO;");
      HttpTestServer fake;
      fake.on(c.carrier->method, c.carrier->path, FakeReply(200, c.good));
      fake.on(c.carrier->method, c.carrier->path, FakeReply(200, answer));
      carrierOf(c.carrier->environment, fake.baseUrl(), c.carrier->codeApp);
      TOrvDAOShipping good;
      ASSERT_TRUE(RunOperation(*c.carrier, good)) << good.MessageResult();
      const auto values = trackingValues();
      ASSERT_FALSE(values.empty());
      const std::string written = dates();
      TOrvDAOShipping wrong;
      EXPECT_FALSE(RunOperation(*c.carrier, wrong));
      EXPECT_TRUE(wrong.MessageResult().starts_with(std::string(c.carrier->className) +
                                                    ": Resposta inesperada da transportadora"))
          << wrong.MessageResult();
      EXPECT_EQ(fake.requests().size(), 2u);
      EXPECT_EQ(trackingValues(), values);
      EXPECT_EQ(dates(), written);
    }
  }
}

// Rede Sul's "success" of another type than true or false is an answer
// read wrong, not an invoice the carrier did not find.
TEST_F(CarrierFaults, RedeSulsSuccessOfAnotherTypeIsUnexpected) {
  CarrierLimits limits({std::chrono::milliseconds(2000), kNeverReached, 25, 0});
  const std::string good =
      R"({"success":true,"documento":{"header":{"remetente":"Fábrica"},"tracking":[{"tipo":"Entrega",)"
      R"("data_hora_efetiva":"2026-12-17T14:30:00","descricao":"entregue","nome_recebedor":"maria"}]}})";
  for (const std::string success : {R"("true")", "1", R"({"ok":true})"}) {
    SCOPED_TRACE(success);
    run("delete from CONHECIMENTO_FRETE_TRACKING; delete from CONHECIMENTO_FRETE_CHEGADA;");
    HttpTestServer fake;
    fake.on("POST", "/x//trackingdanfe", FakeReply(200, good));
    fake.on("POST", "/x//trackingdanfe", FakeReply(200, WithMember(good, "success", success)));
    carrierOf(kRedeSul, fake.baseUrl(), "");
    TOrvDAOShipping first;
    ASSERT_TRUE(RunOperation(kCarriers[1], first)) << first.MessageResult();
    const auto values = trackingValues();
    TOrvDAOShipping wrong;
    EXPECT_FALSE(RunOperation(kCarriers[1], wrong));
    EXPECT_EQ(wrong.MessageResult(), "RedeSulRESTV1: Resposta inesperada da transportadora (success " +
                                         json::Write(json::Parse(success)) + ")");
    EXPECT_EQ(trackingValues(), values);
  }
}

// J&T's acceptance of an order read by the types its API gives: a bill code
// or a code of another type is "Resposta inesperada" and keeps nothing (the
// bill code recorded before stands); a bill code the columns cannot hold is
// kept nowhere and never answered as done. The answer's "data" tells the
// same message as the call.
TEST_F(CarrierFaults, ASendOrderAnswerOfTheWrongTypesIsUnexpected) {
  CarrierLimits limits({std::chrono::milliseconds(2000), kNeverReached, 25, 0});
  const auto accepted = [](const std::string& billCode) {
    return R"({"code":"1","msg":"success","data":{"sortingCode":"SC-9","createOrderTime":"2026-12-14 10:00:01",)"
           R"("orderList":[{"txlogisticId":"100","billCode":)" + billCode + "}]}}";
  };
  const std::string longCode(302, 'J');
  const struct {
    const char* what;
    std::string answer;
    std::string message;
  } cases[] = {
      {"billCode 12345.5", accepted("12345.5"), "Resposta inesperada da transportadora (billCode 12345.5)"},
      {"billCode true", accepted("true"), "Resposta inesperada da transportadora (billCode true)"},
      {"billCode in a list", accepted(R"(["JT0009"])"), "Resposta inesperada da transportadora (billCode [\"JT0009\"])"},
      {"code true", R"({"code":true,"data":{"orderList":[{"txlogisticId":"100","billCode":"JT0009"}]}})",
       "Resposta inesperada da transportadora (code true)"},
      {"data a text", R"({"code":"1","data":"JT0009"})", "Resposta inesperada da transportadora (data \"JT0009\")"},
      {"an order a number", R"({"code":"1","data":{"orderList":[7]}})",
       "Resposta inesperada da transportadora (orderList[] 7)"},
      {"a code of 302 characters", accepted("\"" + longCode + "\""),
       "Pedido aceito pela J&T Express, mas o código de rastreio não foi gravado: o código tem 302 caracteres, e a "
       "coluna guarda 100; não envie o pedido de novo"},
  };
  const auto recorded = [] {
    return text("select coalesce((select NUM_CONHEC || '/' || INTEGRACAO_ID from INTEGRACAO_MOVIMENTO_FRETES), '') "
                "|| '|' || coalesce((select NUM_CONHEC from PEDIDO where CODIGO = 21), '') from RDB$DATABASE");
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HttpTestServer fake;
    fake.on("POST", "/x//order/addOrder", FakeReply(200, accepted(R"("JT0001")")));
    fake.on("POST", "/x//order/addOrder", FakeReply(200, c.answer));
    carrierOf(kJT, fake.baseUrl(), "CUST01/senha");
    TOrvDAOShipping good;
    ASSERT_TRUE(RunOperation(kCarriers[4], good)) << good.MessageResult();
    ASSERT_EQ(recorded(), "JT0001/JT0001|JT0001");
    const auto logged = records->Logs().size();
    TOrvDAOShipping wrong;
    std::optional<json::Object> data;
    EXPECT_FALSE(wrong.SendOrder(Filter(R"({"codigoEmpresa":1,"nfeCodigoFatura":100,"environmentID":23})"), data));
    EXPECT_EQ(wrong.MessageResult(), c.message);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(MemberText(&*data, "message"), c.message);
    EXPECT_EQ(recorded(), "JT0001/JT0001|JT0001");
    // the operator's row says it too
    const auto logs = records->Logs();
    ASSERT_EQ(logs.size(), logged + 1);
    EXPECT_EQ(logs.back().CODIGO, "SendOrder");
    EXPECT_TRUE(logs.back().MENSAGEM.starts_with("JTExpressRESTV1: " + c.message)) << logs.back().MENSAGEM;
  }
}

// The events of the answers of a huge tracking, from the oldest (event 0) to
// the newest, each "ev<n>#", a minute apart from 01/11/2026 00:00.
struct HugeTracking {
  const CarrierCase* carrier;
  std::string answer;
};

std::vector<HugeTracking> HugeTrackings(int events) {
  const auto when = [](int n, const char* format) {
    char text[40];
    std::snprintf(text, sizeof text, format, 1 + n / 1440, n % 1440 / 60, n % 60);
    return std::string(text);
  };
  const auto list = [&](bool newestFirst, const std::function<std::string(int)>& event) {
    std::string out;
    out.reserve(static_cast<std::size_t>(events) * 120);
    for (int i = 0; i < events; ++i) out += (i ? "," : "") + event(newestFirst ? events - 1 - i : i);
    return out;
  };
  return {
      {&kCarriers[0], R"({"conhecimentos":[{"status":"EM ROTA","numero":"98765","timeLine":[)" +
                          list(false, [&](int n) {
                            return R"({"data":")" + when(n, "%02d/11/2026 %02d:%02d:00") +
                                   R"(","descricao":"ev)" + std::to_string(n) + "#\"}";
                          }) +
                          "]}]}"},
      {&kCarriers[1], R"({"success":true,"documento":{"header":{"remetente":"Fábrica"},"tracking":[)" +
                          list(false, [&](int n) {
                            return R"({"tipo":"Transferencia","data_hora_efetiva":")" +
                                   when(n, "2026-11-%02dT%02d:%02d:00") + R"(","descricao":"ev)" +
                                   std::to_string(n) + "#\"}";
                          }) +
                          "]}}"},
      {&kCarriers[2], R"([{"Data":{"DocumentoTransporte":{"PrevisaoEntrega":"2026-12-18T00:00:00",)"
                      R"("Status":{"Handle":7,"Descricao":"Em rota"}},"Eventos":[)" +
                          list(false, [&](int n) {
                            return R"({"Codigo":10,"Descricao":"ev)" + std::to_string(n) +
                                   R"(#","Detalhe":"x","Data":")" + when(n, "2026-11-%02dT%02d:%02d:00") + "\"}";
                          }) +
                          "]}}]"},
      // J&T lists its scans newest first
      {&kCarriers[3], R"({"code":"1","msg":"success","data":[{"billCode":"JT0002","details":[)" +
                          list(true, [&](int n) {
                            return R"({"scanType":"Transferencia","billCode":"JT0002","scanTime":")" +
                                   when(n, "2026-11-%02d %02d:%02d:00") + R"(","desc":"ev)" + std::to_string(n) +
                                   "#\"}";
                          }) +
                          "]}]}"},
  };
}

// A tracking answer of a huge event list is read, kept and written within
// the call's Timeout: the newest events up to the bound, named in three
// digits, and the operator is told how many were left out.
TEST_F(CarrierFaults, AHugeTrackingAnswerIsBoundedAndTold) {
  using namespace std::chrono;
  constexpr int kEvents = 10000;
  constexpr std::size_t kBound = 500;
  constexpr milliseconds kTimeout{5000};
  CarrierLimits limits({milliseconds(2000), kTimeout, 25, 0});
  for (const auto& huge : HugeTrackings(kEvents)) {
    SCOPED_TRACE(huge.carrier->className);
    run("delete from CONHECIMENTO_FRETE_TRACKING");
    HttpTestServer fake;
    fake.setDefault(FakeReply(200, huge.answer));
    carrierOf(huge.carrier->environment, fake.baseUrl(), huge.carrier->codeApp);
    const auto logged = records->Logs().size();
    TOrvDAOShipping dao;
    const auto started = steady_clock::now();
    EXPECT_TRUE(RunOperation(*huge.carrier, dao)) << dao.MessageResult();
    const auto took = duration_cast<milliseconds>(steady_clock::now() - started);
    EXPECT_LT(took, kTimeout);
    // the newest events, up to the bound, each named in three digits
    std::size_t events = 0;
    int oldest = kEvents;
    bool newest = false;
    for (const auto& row : trackingRows()) {
      if (row.kind != 1) continue;
      ++events;
      EXPECT_EQ(row.name.size(), std::string("cteDadosOcorrencia000").size()) << row.name;
      const std::string value = UpperCase(row.value);
      const auto at = value.find("EV");
      ASSERT_NE(at, std::string::npos) << row.value;
      const int n = std::stoi(value.substr(at + 2));
      oldest = std::min(oldest, n);
      newest = newest || n == kEvents - 1;
    }
    EXPECT_EQ(events, kBound);
    EXPECT_EQ(oldest, kEvents - static_cast<int>(kBound));
    EXPECT_TRUE(newest);
    // told once, in the operator's row of the call
    const auto logs = records->Logs();
    ASSERT_EQ(logs.size(), logged + 1);
    EXPECT_EQ(logs.back().CODIGO, "Tracking");
    EXPECT_EQ(logs.back().STATUS, 1);
    EXPECT_EQ(logs.back().MENSAGEM, std::string(huge.carrier->className) +
                                        ": A transportadora enviou 10000 ocorrências: gravadas as 500 mais recentes; "
                                        "as 9500 mais antigas não foram gravadas");
  }
}

// The writing of a tracking is the call's too: a row another transaction
// holds is waited for until the call's deadline, not the lock's time-out,
// and nothing of the tracking is written.
TEST_F(CarrierFaults, ATrackingWriteEndsAtTheCallsDeadline) {
  using namespace std::chrono;
  constexpr milliseconds kTimeout{1500};
  CarrierLimits limits({milliseconds(2000), kTimeout, 25, 0});
  run("insert into CONHECIMENTO_FRETE_TRACKING (CONHECIMENTO_FRETE, MOVIMENTO, LANCAMENTO, TIPO_OCORRENCIA, "
      "NOME_CAMPO, VALOR_CAMPO) values (7, 'FAT', 100, 0, 'status', 'ANTES')");
  server.setDefault(FakeReply(200, R"({"conhecimentos":[{"status":"EM ROTA","statusEntrega":"A"}]})"));
  carrierOf(kBrasPress, server.baseUrl(), "");
  auto holder = TOrvDatabaseManager::NewConnectionMain();
  holder->StartTransaction();
  {
    TOrvCommand held(*holder);
    held.CommandText() = {"update CONHECIMENTO_FRETE_TRACKING set VALOR_CAMPO = 'SEGURA' where NOME_CAMPO = 'status'"};
    held.Execute();
  }
  TOrvDAOShipping dao;
  const auto started = steady_clock::now();
  EXPECT_FALSE(RunOperation(kCarriers[0], dao));
  const auto took = duration_cast<milliseconds>(steady_clock::now() - started);
  holder->Rollback();
  EXPECT_EQ(dao.MessageResult(), "BrasPressRESTV1: Rastreio não gravado: tempo limite de 1500 ms esgotado");
  // the deadline and the cancel of the wait, never the lock's time-out
  EXPECT_LT(took, kTimeout + milliseconds(1000));
  ASSERT_EQ(dao.GivenUp().size(), 1u);
  EXPECT_NE(dao.GivenUp()[0].find("BrasPressRESTV1 abandonada"), std::string::npos) << dao.GivenUp()[0];
  EXPECT_EQ(trackingValues(), (std::map<std::string, std::string>{{"status", "ANTES"}}));
}

// A tracking the database refuses for a reason of its own tells the clerk
// so in words; the database's text goes to the operator's row.
TEST_F(CarrierFaults, ATrackingTheDatabaseRefusesIsToldInWords) {
  run("alter table CONHECIMENTO_FRETE_TRACKING add constraint CK_TRACKING_TESTE check (VALOR_CAMPO <> 'RECUSADO')");
  server.setDefault(FakeReply(200, R"({"conhecimentos":[{"status":"RECUSADO"}]})"));
  carrierOf(kBrasPress, server.baseUrl(), "");
  TOrvDAOShipping dao;
  EXPECT_FALSE(RunOperation(kCarriers[0], dao));
  run("alter table CONHECIMENTO_FRETE_TRACKING drop constraint CK_TRACKING_TESTE");
  EXPECT_EQ(dao.MessageResult(), "BrasPressRESTV1: Rastreio não gravado: o banco de dados recusou a gravação (detalhes "
                                 "no log de integração)");
  const auto logs = records->Logs();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_NE(logs[0].MENSAGEM.find("CK_TRACKING_TESTE"), std::string::npos) << logs[0].MENSAGEM;
  EXPECT_TRUE(trackingRows().empty());
}

// Each value refused is named with the value used instead, for the
// operator's log at start; a value above its ceiling is the ceiling.
TEST(CarrierCallSettings, TheFileGivesTheLimitsAndEachValueRefusedIsTold) {
  const std::string refused = "[Transportadoras] ";
  const struct {
    const char* text;
    long long connect, timeout;
    int share;
    std::vector<std::string> notes;
  } cases[] = {
      {"", 6000, 30000, 25, {}},
      {"[CEP]\nTimeout=1000\n", 6000, 30000, 25, {}},
      {"[Transportadoras]\nConnectTimeout=1500\nTimeout= 90000 \nMaxThreadShare=10\n", 1500, 90000, 10, {}},
      {"[Transportadoras]\nConnectTimeout=0\nTimeout=-8000\nMaxThreadShare=abc\n",
       6000,
       30000,
       25,
       {refused + "ConnectTimeout=0 recusado: deve ser um inteiro de 1 a 120000 ms; usado 6000",
        refused + "Timeout=-8000 recusado: deve ser um inteiro de 1 a 120000 ms; usado 30000",
        refused + "MaxThreadShare=abc recusado: deve ser um inteiro de 1 a 50%; usado 25"}},
      {"[Transportadoras]\nConnectTimeout=8000ms\nTimeout=2e3\nMaxThreadShare=50%\n",
       6000,
       30000,
       25,
       {refused + "ConnectTimeout=8000ms recusado: deve ser um inteiro de 1 a 120000 ms; usado 6000",
        refused + "Timeout=2e3 recusado: deve ser um inteiro de 1 a 120000 ms; usado 30000",
        refused + "MaxThreadShare=50% recusado: deve ser um inteiro de 1 a 50%; usado 25"}},
      {"[Transportadoras]\nConnectTimeout=99999999999\nTimeout=86400000\nMaxThreadShare=100\n",
       120000,
       120000,
       50,
       {refused + "ConnectTimeout=99999999999 recusado: acima do teto de 120000 ms; usado 120000",
        refused + "Timeout=86400000 recusado: acima do teto de 120000 ms; usado 120000",
        refused + "MaxThreadShare=100 recusado: acima do teto de 50%; usado 50"}},
      {"[Transportadoras]\nTimeout=\n", 6000, 30000, 25,
       {refused + "Timeout= recusado: deve ser um inteiro de 1 a 120000 ms; usado 30000"}},
  };
  const auto file = std::filesystem::temp_directory_path() / "orv_carrier_limits_test.ini";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::ofstream(file, std::ios::trunc) << c.text;
    std::vector<std::string> notes;
    const auto s = TOrvCarrierCallSettings::Load(file.string(), &notes);
    EXPECT_EQ(s.ConnectTimeout.count(), c.connect);
    EXPECT_EQ(s.Timeout.count(), c.timeout);
    EXPECT_EQ(s.MaxThreadShare, c.share);
    EXPECT_EQ(notes, c.notes);
  }
  std::filesystem::remove(file);
  // A share of the server's workers, at least one call; no bound without workers.
  TOrvCarrierCallSettings s;
  for (const auto& [workers, share, most] : std::vector<std::tuple<int, int, int>>{
           {25, 25, 6}, {150, 25, 37}, {8, 25, 2}, {1, 25, 1}, {3, 10, 1}, {0, 25, 0}}) {
    s.ServerWorkers = workers;
    s.MaxThreadShare = share;
    EXPECT_EQ(s.MaxCarrierCalls(), most) << workers << " " << share;
  }
}

}  // namespace
}  // namespace orv
