// The carrier base: the factory, the web calls, the settings loader, the
// answer parser and the database helpers.
#include <gtest/gtest.h>

#include <typeinfo>

#include "carrier_correios.h"
#include "carrier_rede_sul.h"
#include "carrier_test.h"
#include "class_registry.h"
#include "remote_value.h"

namespace orv {
namespace {

using test::FakeReply;
using namespace test;

// A store client registered under a carrier-like name.
class NotACarrier : public test::QuietClient {
 public:
  // Counts the living objects, so the factory test can prove that one made and then rejected was
  // also destroyed.
  NotACarrier() { ++live; }
  ~NotACarrier() override { --live; }
  inline static int live = 0;
};

class CarrierFramework : public test::CarrierTest {
 protected:
  static void SetUpTestSuite() {
    CarrierTest::SetUpTestSuite();
    // It is registered under the general integration base, so the name is found, but the class is
    // not a shipping company. That separates a failed cast from an unknown name.
    Classes().Register<NotACarrier, TOrvFactoryIntegrationBase>("TOrvAnyMarketRESTV2", ClassKind::PlatformClient);
  }
  // A carrier whose calls go to the fake, as the loader leaves it.
  TOrvRedeSulRESTV1 web;
  std::string url(const std::string& path) const { return server.baseUrl() + path; }
};

// The factory puts "TOrv" before the given name and looks the result up exactly, without trimming
// or changing case. An empty name therefore searches for "TOrv" itself, which is the text the
// exception shows.
TEST_F(CarrierFramework, FactoryMakesCarriersOnlyAndLeavesNothingOpen) {
  EXPECT_NE(dynamic_cast<TOrvCorreiosRESTV1*>(TOrvFactoryShippingCompany::GetIntance("CorreiosRESTV1").get()), nullptr);
  // Written as try and catch because EXPECT_THROW would check the type but not the text.
  try {
    TOrvFactoryShippingCompany::GetIntance("");
    ADD_FAILURE() << "an empty name made a carrier";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Class TOrv not found");
  }
  // names are taken as written
  EXPECT_THROW(TOrvFactoryShippingCompany::GetIntance("correiosRESTV1"), std::invalid_argument);
  EXPECT_THROW(TOrvFactoryShippingCompany::GetIntance(" CorreiosRESTV1"), std::invalid_argument);
  // Here the class exists and an object is made before the cast fails, hence bad_cast and not
  // invalid_argument.
  EXPECT_THROW(TOrvFactoryShippingCompany::GetIntance("AnyMarketRESTV2"), std::bad_cast);
  // Zero shows that the object behind the failed cast was released while the exception was passing
  // through.
  EXPECT_EQ(NotACarrier::live, 0);
}

// The cases sit on both sides of the upper bound: 210 is still a success and 211 is not. Other
// codes of the 2xx range above 210 would count as failures.
TEST_F(CarrierFramework, SuccessIsAStatusOfTwoHundredToTwoHundredTen) {
  const struct {
    int status;
    const char* body;
    bool ok;
  } cases[] = {{200, R"({"a":1})", true}, {210, "x", true}, {204, "", true},
               {211, "y", false},         {300, "z", false}, {404, R"({"message":"nada"})", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const std::string path = "/s" + std::to_string(c.status);
    server.on("GET", path, FakeReply(c.status, c.body));
    // The old text proves that the answer is replaced even by an empty body, as with 204.
    std::string answer = "old";
    EXPECT_EQ(web.GetWithBasicAuth(url(path), "u", "p", answer), c.ok);
    EXPECT_EQ(answer, c.body);  // the body whatever the status
    EXPECT_EQ(web.LastCallStatus(), c.status);
  }
}

TEST_F(CarrierFramework, EachWebCallSendsItsVerbHeadersAndBody) {
  server.setDefault(FakeReply(200, "{}"));
  std::string answer;
  // The middle entry is of the form kind, so it must not travel as a header; GetWithHeaders and
  // PostFormFields share this list.
  const TOrvRestParamList headers = {{"subscription", TRESTRequestParameterKind::pkHTTPHEADER, "sub-1"},
                                     {"ignored", TRESTRequestParameterKind::pkGETorPOST, "x"},
                                     {"X-Two", TRESTRequestParameterKind::pkHTTPHEADER, "2"}};
  // Basic authentication trims user and password before encoding, so " user " and " pass " become
  // "user:pass". The bearer token in the next call is sent as given, which leaves two spaces after
  // "Bearer".
  ASSERT_TRUE(web.GetWithBasicAuth(url("/basic"), " user ", " pass ", answer));
  ASSERT_TRUE(web.GetWithBearer(url("/bearer"), " tok", answer));
  ASSERT_TRUE(web.GetWithHeaders(url("/headers"), headers, "text/plain", answer));
  // The odd spacing and the accent show that the JSON text is sent byte for byte and not parsed
  // and written again.
  ASSERT_TRUE(web.PostJsonWithBasicAuth(url("/json"), R"({ "k" : "vã" })", "u", "p", answer));
  // Each entry is split at its first "=", and the value is encoded after that. "password=a&b=c"
  // becomes "password=a%26b%3Dc", a space becomes "+", and "ã" becomes its two UTF-8 bytes,
  // %C3%A3.
  ASSERT_TRUE(web.PostFormFields(url("/form"), headers, "application/x-www-form-urlencoded", answer,
                                 {"username=jo ão", "password=a&b=c", "grant_type=password"}));
  ASSERT_TRUE(web.PostFormLine(url("/line"), {}, "application/x-www-form-urlencoded", answer, "a=1 2"));
  const auto r = server.requests();
  // The checks below use fixed positions, so the calls above must keep their order.
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0].method, "GET");
  EXPECT_EQ(r[0].header("Authorization"), "Basic " + remote::Base64Encode("user:pass"));
  EXPECT_EQ(r[0].header("Content-Type"), "application/json");
  EXPECT_EQ(r[1].header("Authorization"), "Bearer  tok");  // untrimmed
  EXPECT_EQ(r[2].header("subscription"), "sub-1");
  EXPECT_EQ(r[2].header("X-Two"), "2");
  EXPECT_EQ(r[2].header("ignored"), "");
  EXPECT_EQ(r[2].header("Content-Type"), "text/plain");
  // A call made with headers alone adds no credentials of its own.
  EXPECT_EQ(r[2].header("Authorization"), "");
  EXPECT_EQ(r[3].method, "POST");
  EXPECT_EQ(r[3].body, R"({ "k" : "vã" })");
  EXPECT_EQ(r[4].body, "username=jo+%C3%A3o&password=a%26b%3Dc&grant_type=password");
  EXPECT_EQ(r[4].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(r[4].header("subscription"), "sub-1");
  EXPECT_EQ(r[5].body, "a=1+2");
}

TEST_F(CarrierFramework, AFailedCallIsLoggedWithoutSecretsAndExplained) {
  // The log row takes its PLATAFORMA from these settings, so they must be set before the call.
  web.Auth().CompanyID = 1;
  web.Auth().EnviromentID = kRedeSul;
  // The connection ends without an answer, which is reported as status 0 with the answer text
  // cleared.
  server.on("GET", "/gone", FakeReply::Dropped());
  std::string answer = "old";
  EXPECT_FALSE(web.GetWithBearer(url("/gone?access_token=abc123"), "tok-secreto", answer));
  EXPECT_EQ(answer, "");
  EXPECT_EQ(web.LastCallStatus(), 0);
  // Only the beginning is compared, because the rest is the transport's own error text.
  EXPECT_TRUE(web.CallFailureMessage(answer).starts_with("Falha na comunicação com a transportadora: "));
  const auto logs = records->Logs();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].TIPO, "JSON");
  EXPECT_EQ(logs[0].CODIGO, "Request");
  EXPECT_EQ(logs[0].STATUS, 0);
  EXPECT_EQ(logs[0].PLATAFORMA, kRedeSul);
  // The address stays readable in the log and only the token's value is replaced.
  EXPECT_NE(logs[0].INTEGRACAO.find("/gone?access_token=********"), std::string::npos);
  // Both secrets are looked for in both fields: one was in the address, the other in the
  // Authorization header.
  for (const auto& field : {logs[0].INTEGRACAO, logs[0].MENSAGEM}) {
    EXPECT_EQ(field.find("abc123"), std::string::npos);
    EXPECT_EQ(field.find("tok-secreto"), std::string::npos);
  }
  // An answer that is not a success: its "message", else its status.
  server.on("GET", "/m", FakeReply(422, R"({"message":" Nota não encontrada "})"));
  EXPECT_FALSE(web.GetWithBearer(url("/m"), "t", answer));
  EXPECT_EQ(web.CallFailureMessage(answer), "Nota não encontrada");
  server.on("GET", "/s", FakeReply(500, "<html>erro</html>"));
  EXPECT_FALSE(web.GetWithBearer(url("/s"), "t", answer));
  EXPECT_EQ(web.CallFailureMessage(answer), "A transportadora respondeu com o status 500");
}

// Three outcomes have to be kept apart: an array, even an empty one, is returned; text that is
// empty or not JSON gives no value; valid JSON of another kind throws. A caller that only tests
// the optional would miss the last.
TEST_F(CarrierFramework, ParseJsonArrayKeepsTheTextAsItIs) {
  const auto accents = ParseJsonArray(R"([{"d":"Entrega realizada — São Paulo"}])");
  ASSERT_TRUE(accents);
  EXPECT_EQ((*accents)[0].AsObject().Find("d")->AsString(), "Entrega realizada — São Paulo");
  EXPECT_TRUE(ParseJsonArray("[]")->empty());
  EXPECT_FALSE(ParseJsonArray("não é json"));
  EXPECT_FALSE(ParseJsonArray(""));
  EXPECT_THROW(ParseJsonArray(R"({"a":1})"), std::bad_cast);
}

// ---------------------------------------------------------------------------
// Settings

class CountingCarrier : public TOrvFactoryIntegrationBaseShippingCompany {
 public:
  // Counts and then runs the base version, so the loader still gets its normal effect.
  void PrepareToken() override {
    ++prepared;
    TOrvFactoryIntegrationBaseShippingCompany::PrepareToken();
  }
  bool GetTracking(std::int64_t, std::int64_t, const std::string&, const std::string&, std::string&) override {
    return false;
  }
  int prepared = 0;
};

// The first carrier is loaded inside the synchronisation window, the second just outside it, and
// the third for an environment without a row.
TEST_F(CarrierFramework, TheLoaderCopiesTheRowAndPreparesTheTokenOnlyInsideTheWindow) {
  settingsRow(kPatrus, "/api/", "SUB", "tok-1", "2026-12-31 00:00:00");
  // Store 0 means none was chosen, and the loader then uses the company number, as checked below.
  run("update INTEGRACAO_REST set PATH_NFE_BASE = '/nfe/', SYNC_INVENTORY_STOREID = 0");
  auto connection = TOrvDatabaseManager::NewConnectionMain();
  // Each call opens its own query, so a row changed between two calls is seen by the second.
  // LoadCarrierSettings needs a query that is already open.
  auto load = [&](CountingCarrier& c, int environment) {
    auto q = TOrvDBQueryBase::Create<TOrvQryIntegraAPI>(*connection);
    q->SetFILIAL(kCompany);
    q->SetENVIRONMENT(environment);
    q->Open();
    LoadCarrierSettings(c, *q);
  };
  CountingCarrier inside;
  load(inside, kPatrus);
  EXPECT_EQ(inside.prepared, 1);
  EXPECT_TRUE(inside.Authorized());
  const TOrvIntegrationAuth& a = inside.Auth();
  EXPECT_EQ(a.CompanyID, kCompany);
  EXPECT_EQ(a.EnviromentID, kPatrus);
  EXPECT_EQ(a.GetUrl(), server.baseUrl() + "/api/");
  // The loader keeps the spaces around key and secret; trimming is left to the code that uses
  // them, such as basic authentication.
  EXPECT_EQ(a.ConsumerKey, " usuario ");
  EXPECT_EQ(a.ConsumerSecret.Reveal(), "s3nh4-secreta ");
  EXPECT_EQ(a.CodeApp.Reveal(), "SUB");
  EXPECT_EQ(a.AccessToken.Reveal(), "tok-1");
  EXPECT_EQ(a.ExpirationAccessToken.value, EncodeDateTime(2026, 12, 31, 0, 0, 0));
  EXPECT_EQ(a.Classification, "CL");
  EXPECT_EQ(a.SyncInventoryStoreID, kCompany);
  // The stored '/nfe/' is extended with a number padded to nine digits.
  EXPECT_EQ(a.PathNfe, "/nfe/000000001");

  // The fixture's clock stands at 10:00:00, so the window opens one second too late. The settings
  // are still copied; only the token preparation is left out.
  run("update INTEGRACAO_REST set SYNC_TIME_START = '10:00:01'");
  CountingCarrier outside;
  load(outside, kPatrus);
  EXPECT_EQ(outside.prepared, 0);
  EXPECT_EQ(outside.Auth().AccessToken.Reveal(), "tok-1");

  CountingCarrier none;  // no row: empty settings
  load(none, kBrasPress);
  EXPECT_EQ(none.Auth().GetUrl(), "");
  EXPECT_EQ(none.Auth().CompanyID, 0);
}

// ---------------------------------------------------------------------------
// Database helpers

TEST_F(CarrierFramework, OrdersBillCodeGoesToTheInvoicesOwnOrderAndToThoseThatPointToIt) {
  // Order 12 is tied to invoice 100 from both sides, 13 only through its own NUM_FA, and 14 points
  // to an invoice that names no order. Order 15 belongs to no invoice and invoice 300 has no
  // order.
  run("insert into PEDIDO (CODIGO, NUM_FA) values (12, 100);"
      "insert into PEDIDO (CODIGO, NUM_FA) values (13, 100);"
      "insert into PEDIDO (CODIGO, NUM_FA) values (14, 200);"
      "insert into PEDIDO (CODIGO) values (15);"
      "insert into FATURA (CODIGO, NUM_PE) values (100, 12);"
      "insert into FATURA (CODIGO) values (200);"
      "insert into FATURA (CODIGO) values (300);");
  // The quote in the code shows that it reaches the column unchanged. Orders 12 and 13 get it,
  // which is the count of 2 below.
  EXPECT_TRUE(web.SetOrdersBillCode("CT-1'A", 100));
  EXPECT_EQ(count("select count(*) from PEDIDO where NUM_CONHEC = 'CT-1''A' and TIPO_NUM_CONHEC = 'CTF'"), 2);
  EXPECT_EQ(text("select NUM_CONHEC from PEDIDO where CODIGO = 13"), "CT-1'A");
  EXPECT_TRUE(web.SetOrdersBillCode("CT-2", 200));  // no NUM_PE: the pointing order alone
  EXPECT_EQ(text("select NUM_CONHEC from PEDIDO where CODIGO = 14"), "CT-2");
  EXPECT_FALSE(web.SetOrdersBillCode("CT-3", 300));  // no order at all
  EXPECT_FALSE(web.SetOrdersBillCode("CT-3", 0));
  // Only order 15 is still without a code: the two failed calls wrote nothing and no update spread
  // beyond its invoice.
  EXPECT_EQ(count("select count(*) from PEDIDO where NUM_CONHEC is null"), 1);

  // This comes from the invoice's NUM_PE; without one the result is 0.
  EXPECT_EQ(web.GetInvoiceOrderID(100), 12);
  EXPECT_EQ(web.GetInvoiceOrderID(300), 0);
  // Invoice 200 has no NUM_PE, so the code is found through order 14, which points to it.
  EXPECT_EQ(web.GetBillCodeByInvoice(200), "CT-2");
  EXPECT_EQ(web.GetBillCodeByInvoice(-1), "");
  run("insert into CONHECIMENTO_FRETE_PEDIDOS (CONHECIMENTO_FRETE, PEDIDO) values (7, 14);");
  EXPECT_EQ(web.GetBillCodeByFreightBill(7), "CT-2");
  // The number is returned with its punctuation, so a caller that needs digits must strip it.
  EXPECT_EQ(web.GetCompanyCNPJ(1), "01.234.567/0001-89");
  EXPECT_EQ(web.GetCompanyCNPJ(0), "");
}

TEST_F(CarrierFramework, ArrivalAndForecastDatesNeedABillAndADate) {
  // Order 21 has no expedition row yet and order 22 has one with an arrival date, so the forecast
  // has to insert one and update the other.
  run("insert into CONHECIMENTO_FRETE_PEDIDOS (CONHECIMENTO_FRETE, PEDIDO) values (7, 21);"
      "insert into CONHECIMENTO_FRETE_PEDIDOS (CONHECIMENTO_FRETE, PEDIDO) values (7, 22);"
      "insert into PEDIDO_EXPEDICAO (PEDIDO, DATA_CHEGADA) values (22, '2026-12-01');");
  // The time of day is there to be dropped: the stored dates below all read 00:00:00. A TDateTime
  // counts in days, so day + 1 is the 21st.
  const TDateTime day = EncodeDateTime(2026, 12, 20, 15, 30, 0);
  // Zero stands for no date and for no freight bill, and either one stops the call before it
  // writes.
  EXPECT_FALSE(web.SetFreightBillArrival(7, 0));
  EXPECT_FALSE(web.SetFreightBillArrival(0, day));
  EXPECT_EQ(count("select count(*) from CONHECIMENTO_FRETE_CHEGADA"), 0);
  EXPECT_TRUE(web.SetFreightBillArrival(7, day));
  EXPECT_TRUE(web.SetFreightBillArrival(7, day + 1));  // again: the row is updated
  EXPECT_EQ(text("select DATA_CHEGADA from CONHECIMENTO_FRETE_CHEGADA where CONHECIMENTO_FRETE = 7"), "2026-12-21 00:00:00");
  EXPECT_FALSE(web.SetFreightBillForecast(7, 0));
  EXPECT_TRUE(web.SetFreightBillForecast(7, day));
  EXPECT_EQ(count("select count(*) from PEDIDO_EXPEDICAO where PREVISAO_CHEGADA = '2026-12-20'"), 2);
  EXPECT_EQ(text("select DATA_CHEGADA from PEDIDO_EXPEDICAO where PEDIDO = 22"), "2026-12-01 00:00:00");  // kept
  // The forecast above already created the row of order 21, so this call fills its arrival date
  // in.
  EXPECT_TRUE(web.SetOrderArrivalDate(21, day));
  EXPECT_EQ(text("select DATA_CHEGADA from PEDIDO_EXPEDICAO where PEDIDO = 21"), "2026-12-20 00:00:00");
  EXPECT_FALSE(web.SetOrderArrivalDate(0, day));
}

TEST_F(CarrierFramework, TheSroConclusionFindsTheObjectByItsBoundNumber) {
  // The doubled quote is SQL for a single one, so the stored number is AB123'BR.
  run("insert into CORREIOS_SRO (OBJETO_SRO, FILIAL) values ('AB123''BR', 1);"
      "insert into CORREIOS_SRO (OBJETO_SRO, FILIAL) values ('CD456BR', 1);");
  EXPECT_TRUE(web.SetSroConclusion(" AB123'BR ", EncodeDateTime(2026, 12, 10, 0, 0, 0)));
  // True means the statement ran, not that an object was found: no number matches this text. Taken
  // as SQL, its "or 1=1" would match both rows; the two checks at the end show that neither was
  // touched.
  EXPECT_TRUE(web.SetSroConclusion("x' or 1=1 --", EncodeDateTime(2026, 12, 11, 0, 0, 0)));
  EXPECT_FALSE(web.SetSroConclusion("   ", EncodeDateTime(2026, 12, 11, 0, 0, 0)));
  EXPECT_EQ(text("select cast(CONCLUSAO as date) from CORREIOS_SRO where OBJETO_SRO = 'AB123''BR'"), "2026-12-10 00:00:00");
  EXPECT_EQ(count("select count(*) from CORREIOS_SRO where CONCLUSAO is null"), 1);
}

TEST_F(CarrierFramework, SaveTokensWritesTheTokenColumnsAlone) {
  settingsRow(kCorreios, "/c/", "123", "velho", "2026-12-01 00:00:00");
  auto c = carrier("CorreiosRESTV1", kCorreios);
  c->Auth().AccessToken = "novo-token";
  c->Auth().RefreshToken = "novo-refresh";
  c->Auth().ExpirationAccessToken = EncodeDateTime(2026, 12, 15, 8, 9, 10);
  c->Auth().ExpirationRefreshToken = EncodeDateTime(2026, 12, 16, 8, 9, 10);
  // Classification and address are changed in memory only, to show that SaveTokens leaves their
  // columns alone.
  c->Auth().Classification = "OUTRA";
  c->Auth().BaseUrl = "https://mudou";
  // The carrier was loaded before this change. Saving the whole row would put the old SLEEP back,
  // so the 77 below proves that only the token columns are written.
  run("update INTEGRACAO_REST set SLEEP = 77");  // edited meanwhile in the ERP
  EXPECT_TRUE(c->SaveTokens());
  EXPECT_EQ(text("select ACCESS_TOKEN from INTEGRACAO_REST"), "novo-token");
  EXPECT_EQ(text("select REFRESH_TOKEN from INTEGRACAO_REST"), "novo-refresh");
  EXPECT_EQ(text("select EXPIRATION_ACCESS_TOKEN from INTEGRACAO_REST"), "2026-12-15 08:09:10");
  EXPECT_EQ(text("select EXPIRATION_REFRESH_TOKEN from INTEGRACAO_REST"), "2026-12-16 08:09:10");
  EXPECT_EQ(text("select CLASSIFICA from INTEGRACAO_REST"), "CL");
  EXPECT_EQ(text("select BASE_URL from INTEGRACAO_REST"), server.baseUrl());
  EXPECT_EQ(count("select SLEEP from INTEGRACAO_REST"), 77);
}

}  // namespace
}  // namespace orv
