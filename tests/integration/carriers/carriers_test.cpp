// Each carrier against a loopback fake of its API: the requests it sends, the
// tokens it keeps, and the tracking rows and dates it writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "carrier_braspress.h"
#include "carrier_patrus.h"
#include "carrier_test.h"
#include "debug_files.h"
#include "json_text.h"
#include "remote_value.h"

namespace orv {
namespace {

using namespace test;

const std::string kInvoiceKey = "35261201234567000189550010000045671000045678";

class Carriers : public CarrierTest {
 protected:
  void SetUp() override {
    CarrierTest::SetUp();
    // freight bill 7 carries orders 21 and 22
    run("insert into CONHECIMENTO_FRETE_PEDIDOS (CONHECIMENTO_FRETE, PEDIDO) values (7, 21);"
        "insert into CONHECIMENTO_FRETE_PEDIDOS (CONHECIMENTO_FRETE, PEDIDO) values (7, 22);");
  }
  static std::string arrival() {
    return text("select DATA_CHEGADA from CONHECIMENTO_FRETE_CHEGADA where CONHECIMENTO_FRETE = 7");
  }
  static long long forecasts(const std::string& day) {
    return count("select count(*) from PEDIDO_EXPEDICAO where PREVISAO_CHEGADA = '" + day + "'");
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// ---------------------------------------------------------------------------
// Correios

const char* const kSro = R"({"objetos":[{"codObjeto":"AB 1/2","eventos":[{"descricao":"Objeto entregue"}]}]})";

TEST_F(Carriers, CorreiosKeepsItsTokenUntilItExpires) {
  const struct {
    const char* what;
    const char* codeApp;
    const char* token;
    const char* expiry;
    bool asks;
    const char* usedToken;
  } cases[] = {
      {"no token yet", "0075 ", "", "", true, "tk-novo"},
      {"expiring this very moment", "0075 ", "tk-velho", "2026-12-14 10:00:00", false, "tk-velho"},
      {"expired a second ago", "0075 ", "tk-velho", "2026-12-14 09:59:59", true, "tk-novo"},
      {"no posting card", "", "tk-velho", "2026-12-01 00:00:00", false, "tk-velho"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run("delete from INTEGRACAO_REST");
    server.on("POST", "/c/token/v1/autentica/cartaopostagem",
              FakeReply(201, R"({"token":"tk-novo","expiraEm":"2026-12-14T22:00:00"})"));
    server.on("GET", "/c/srorastro/v1/objetos/AB%201%2F2", FakeReply(200, kSro));
    const auto before = server.requests().size();
    settingsRow(kCorreios, "/c/", c.codeApp, c.token, c.expiry);
    auto correios = carrier("CorreiosRESTV1", kCorreios);
    std::optional<json::Object> data;
    ASSERT_TRUE(correios->GetTrackingSRO(kCompany, " AB 1/2 ", data));
    EXPECT_EQ(json::Write(*data), json::Write(json::Parse(kSro)));  // handed on as it came
    const auto r = server.requests();
    ASSERT_EQ(r.size() - before, c.asks ? 2u : 1u);
    if (c.asks) {
      const auto& token = r[before];
      EXPECT_EQ(token.body, R"({"numero":"0075 "})");
      EXPECT_EQ(token.header("Authorization"), "Basic " + remote::Base64Encode("usuario:s3nh4-secreta"));
      EXPECT_EQ(text("select ACCESS_TOKEN from INTEGRACAO_REST"), "tk-novo");
      EXPECT_EQ(text("select REFRESH_TOKEN from INTEGRACAO_REST"), "tk-novo");
      EXPECT_EQ(text("select EXPIRATION_ACCESS_TOKEN from INTEGRACAO_REST"), "2026-12-14 22:00:00");
    }
    EXPECT_EQ(r.back().header("Authorization"), std::string("Bearer ") + c.usedToken);
  }
}

TEST_F(Carriers, ARefusedCorreiosTokenLeavesTheOldOneAndAFailedTrackingSaysWhy) {
  server.on("POST", "/c/token/v1/autentica/cartaopostagem", FakeReply(401, R"({"msgs":["negado"]})"));
  server.on("GET", "/c/srorastro/v1/objetos/XX1BR", FakeReply(404, R"({"message":"Objeto não encontrado"})"));
  settingsRow(kCorreios, "/c/", "0075", "tk-velho", "2026-12-01 00:00:00");
  auto correios = carrier("CorreiosRESTV1", kCorreios);
  EXPECT_EQ(correios->Auth().AccessToken.Reveal(), "tk-velho");
  std::optional<json::Object> data;
  // The expired token is not sent: the token's refusal is the answer.
  EXPECT_FALSE(correios->GetTrackingSRO(kCompany, "XX1BR", data));
  ASSERT_TRUE(data);
  EXPECT_TRUE(data->empty());
  EXPECT_EQ(correios->LastError(), "Token de acesso da transportadora não obtido: A transportadora respondeu com o status 401");
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(text("select ACCESS_TOKEN from INTEGRACAO_REST"), "tk-velho");
  // With a good token, the tracking's own failure.
  run("update INTEGRACAO_REST set EXPIRATION_ACCESS_TOKEN = '2026-12-31'");
  correios = carrier("CorreiosRESTV1", kCorreios);
  EXPECT_FALSE(correios->GetTrackingSRO(kCompany, "XX1BR", data));
  EXPECT_EQ(correios->LastError(), "Objeto não encontrado");
  // Correios does not track invoices, and says so.
  std::string message;
  EXPECT_FALSE(correios->GetTracking(7, 100, "4567", kInvoiceKey, message));
  EXPECT_EQ(message, "Correios não rastreia Nota Fiscal nem Conhecimento de Frete (use RastroSRO): não foi consultada");
}

// ---------------------------------------------------------------------------
// BrasPress

const char* const kBrasPressAnswer = R"({"conhecimentos":[{
  "statusEntrega":"ENTREGUE","numero":98765,"origem":"SAO","destino":"BHZ","emissao":"12/12/2026",
  "remetente":"Fábrica Ltda","destinatario":"Loja d'Água","tipoFrete":"CIF","volumes":3,
  "valorMercantil":"1234.5","peso":"12.3","totalFrete":"89.9","previsaoEntrega":"18/12/2026",
  "dataEntrega":"17/12/2026","status":"finalizado","cidade":"Belo Horizonte","uf":"MG",
  "cidadeColeta":"","ufColeta":null,"dataOcorrencia":"17/12/2026","ultimaOcorrencia":"Entregue",
  "timeLine":[{"data":"15/12/2026","descricao":"Coletado"},{"data":"16/12/2026","descricao":"Em trânsito"},
              {"data":"17/12/2026","descricao":"Entregue"}]}]})";

TEST_F(Carriers, BrasPressWritesTheBillsFieldsEventsAndDates) {
  server.on("GET", "/bp/v3/tracking/byNf/01234567000189/4567/json", FakeReply(200, kBrasPressAnswer));
  server.on("GET", "/bp/v3/tracking/byNf/01234567000189/4567/json",
            FakeReply(200, R"({"conhecimentos":[{"status":"DEVOLVIDO","previsaoEntrega":"19/12/2026"}]})"));
  settingsRow(kBrasPress, "/bp/");
  auto bp = carrier("BrasPressRESTV1", kBrasPress);
  std::string message = "x";
  ASSERT_TRUE(bp->GetTracking(7, 100, " 4567 ", kInvoiceKey, message));
  EXPECT_EQ(message, "");
  const auto r = server.requests();
  ASSERT_EQ(r.size(), 1u);  // the CNPJ's 14 digits, leading zero kept
  EXPECT_EQ(r[0].header("Authorization"), "Basic " + remote::Base64Encode("usuario:s3nh4-secreta"));

  const auto rows = trackingRows();
  ASSERT_EQ(rows.size(), 22u);  // 21 fields less the 2 blank ones, and 3 events
  EXPECT_EQ(rows[0].order, 1);
  EXPECT_EQ(rows[0].name, "statusEntrega");
  EXPECT_EQ(rows[0].app, "cteStatusEntrega");
  EXPECT_EQ(rows[0].label, "Status da Entrega");
  EXPECT_EQ(rows[0].freightBill, 7);
  EXPECT_EQ(rows[0].invoice, 100);
  EXPECT_EQ(rows[0].kind, 0);
  auto values = trackingValues();
  EXPECT_EQ(values["numero"], "98765");
  EXPECT_EQ(values["remetente"], "Fábrica Ltda");  // as received
  EXPECT_EQ(values["destinatario"], "Loja d'Água");
  EXPECT_EQ(values["valorMercantil"], "1234,50");
  EXPECT_EQ(values["totalFrete"], "89,90");
  EXPECT_EQ(values["status"], "finalizado");
  EXPECT_EQ(values.count("cidadeColeta"), 0u);
  EXPECT_EQ(values.count("ufColeta"), 0u);
  const auto& last = rows.back();
  EXPECT_EQ(last.name, "cteDadosOcorrencia002");
  EXPECT_EQ(last.order, 24);  // after the 21 numbers of the fields
  EXPECT_EQ(last.kind, 1);
  EXPECT_EQ(last.app, "cteDadosOcorrencia");
  EXPECT_EQ(last.label, "Ocorrência Atual");
  EXPECT_EQ(values["cteDadosOcorrencia000"], "15/12/2026 - Coletado");
  EXPECT_EQ(values["cteDadosOcorrencia001"], "16/12/2026 - Em trânsito");
  // "finalizado" in any case: the arrival; and the orders' forecast
  EXPECT_EQ(arrival(), "2026-12-17 00:00:00");
  EXPECT_EQ(forecasts("2026-12-18"), 2);

  // Tracking again refreshes the rows of the same keys and keeps the others.
  ASSERT_TRUE(bp->GetTracking(7, 100, "4567", kInvoiceKey, message));
  values = trackingValues();
  EXPECT_EQ(trackingRows().size(), 22u);
  EXPECT_EQ(values["status"], "DEVOLVIDO");
  EXPECT_EQ(values["remetente"], "Fábrica Ltda");
  EXPECT_EQ(forecasts("2026-12-19"), 2);
}

TEST_F(Carriers, BrasPressAddressesTheDocumentByItsDigits) {
  server.setDefault(FakeReply(200, R"({"conhecimentos":[]})"));
  EXPECT_EQ(TOrvBrasPressRESTV1::DocumentOf("", "01.234.567/0001-89"), "01234567000189");
  EXPECT_EQ(TOrvBrasPressRESTV1::DocumentOf("", "1234567000189"), "01234567000189");
  EXPECT_EQ(TOrvBrasPressRESTV1::DocumentOf(" 98.765.432/0001-10 ", "01.234.567/0001-89"), "98765432000110");
  EXPECT_EQ(TOrvBrasPressRESTV1::DocumentOf("../x?y", "01.234.567/0001-89"), "");
  EXPECT_EQ(TOrvBrasPressRESTV1::DocumentOf("", ""), "");

  settingsRow(kBrasPress, "/bp/", " 98.765.432/0001-10 ");
  auto bp = carrier("BrasPressRESTV1", kBrasPress);
  std::string message;
  EXPECT_TRUE(bp->GetTracking(7, 100, "4567", "", message));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/bp/v3/tracking/byNf/98765432000110/4567/json");
  // a freight bill, an invoice and its number are needed; no request without them
  EXPECT_FALSE(bp->GetTracking(0, 100, "4567", "", message));
  EXPECT_FALSE(bp->GetTracking(7, 0, "4567", "", message));
  EXPECT_FALSE(bp->GetTracking(7, 100, "  ", "", message));
  EXPECT_FALSE(bp->GetTracking(7, 100, "45/67", "", message));
  EXPECT_EQ(message, "Número da Nota Fiscal inválido: 45/67");
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(Carriers, FormatMoneyWritesTwoDecimalsWithAComma) {
  const std::pair<const char*, const char*> cases[] = {
      {"1234.5", "1234,50"}, {"1234,5", "1234,50"}, {"89.999", "90,00"}, {"0", "0,00"}, {" 7 ", "7,00"},
      {"abc", ""},           {"", ""},              {"1.234.5", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(TOrvBrasPressRESTV1::FormatMoney(in), out) << in;
}

// ---------------------------------------------------------------------------
// Rede Sul

const char* const kRedeSulAnswer = R"({"success":true,"documento":{
  "header":{"remetente":"Fábrica Ltda","destinatario":"joão da silva","nro_nf":"4567","pedido":"p-1"},
  "tracking":[
    {"tipo":"Coleta","data_hora_efetiva":"2026-12-15T08:05:00","descricao":"coletado"},
    {"tipo":"Transferencia","data_hora_efetiva":"2026-12-16T09:00:00","descricao":"em trânsito"},
    {"tipo":"Entrega","data_hora_efetiva":"2026-12-17T14:30:00","descricao":"entregue",
     "nome_recebedor":"maria","nro_doc_recebedor":"12.345"}]}})";

TEST_F(Carriers, RedeSulWritesUpperCaseRowsAndTheDeliveryDay) {
  server.on("POST", "/rs/trackingdanfe", FakeReply(200, kRedeSulAnswer));
  settingsRow(kRedeSul, "/rs");
  auto rs = carrier("RedeSulRESTV1", kRedeSul);
  std::string message = "x";
  ASSERT_TRUE(rs->GetTracking(7, 100, "4567", kInvoiceKey, message));
  EXPECT_EQ(message, "");
  const auto r = server.requests();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].body, R"({"chave_nfe": ")" + kInvoiceKey + R"("})");
  EXPECT_EQ(r[0].header("Content-Type"), "application/json");
  auto values = trackingValues();
  EXPECT_EQ(values["remetente"], "FÁBRICA LTDA");
  EXPECT_EQ(values["destinatario"], "JOÃO DA SILVA");
  EXPECT_EQ(values["pedido"], "P-1");
  EXPECT_EQ(values.count("cteDadosOcorrencia000"), 0u);
  EXPECT_EQ(values["cteDadosOcorrencia001"], "15/12/2026 08:05 - COLETADO");
  EXPECT_EQ(values["cteDadosOcorrencia002"], "16/12/2026 09:00 - EM TRÂNSITO");
  EXPECT_EQ(values["cteDadosOcorrencia003"], "17/12/2026 14:30 - ENTREGUE");
  EXPECT_EQ(values["nome_recebedor"], "MARIA");
  EXPECT_EQ(values["nro_doc_recebedor"], "12.345");
  EXPECT_EQ(values["data_hora_efetiva"], "17/12/2026 14:30:00");
  const auto rows = trackingRows();
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows.front().order, 1);
  EXPECT_EQ(rows.back().order, 10);
  EXPECT_EQ(arrival(), "2026-12-17 00:00:00");
  EXPECT_EQ(forecasts("2026-12-17"), 2);  // the delivery day
}

TEST_F(Carriers, RedeSulWithoutSuccessWritesNothing) {
  server.on("POST", "/rs/trackingdanfe", FakeReply(200, R"({"success":false,"documento":{"header":{"remetente":"x"}}})"));
  settingsRow(kRedeSul, "/rs");
  auto rs = carrier("RedeSulRESTV1", kRedeSul);
  std::string message;
  EXPECT_FALSE(rs->GetTracking(7, 100, "4567", kInvoiceKey, message));
  EXPECT_FALSE(message.empty());
  EXPECT_TRUE(trackingRows().empty());
  EXPECT_EQ(count("select count(*) from CONHECIMENTO_FRETE_CHEGADA"), 0);
  EXPECT_FALSE(rs->GetTracking(0, 100, "4567", kInvoiceKey, message));
  EXPECT_EQ(server.requests().size(), 1u);
}

// ---------------------------------------------------------------------------
// Tokens of every carrier that asks for one

// A carrier's token granted while an ERP screen holds its settings row is
// kept in ORV_TOKENS_DEVIDOS at once (no wait on the screen): the next call,
// in this process or another, goes on with it and asks for none, and once
// the row is free the token is moved into it and nothing is owed.
TEST_F(Carriers, ATokenGrantedWhileTheRowIsHeldIsKeptForTheNextCalls) {
  const struct {
    const char* className;
    int environment;
    const char* resource;
    const char* codeApp;
    const char* tokenPath;
    const char* grant;  // the answer, "%d" the grant's number
  } cases[] = {
      {"CorreiosRESTV1", kCorreios, "/c/", "0075", "/c/token/v1/autentica/cartaopostagem",
       R"({"token":"tk-%d","expiraEm":"2026-12-14T22:00:00"})"},
      {"PatrusTransRESTV1", kPatrus, "/pt/", "SUB-KEY", "/app_services/auth.oauth2.svc/token",
       R"({"access_token":"tk-%d","expires_in":3600,"refresh_token":"ref-%d"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.className);
    run("delete from INTEGRACAO_REST; delete from ORV_TOKENS_DEVIDOS");
    int grants = 0;
    server.answerFirst([&](const RecordedRequest& r) -> std::optional<FakeReply> {
      if (r.path != c.tokenPath) return std::nullopt;
      char body[200];
      ++grants;
      std::snprintf(body, sizeof body, c.grant, grants, grants);
      return FakeReply(200, body);
    });
    settingsRow(c.environment, c.resource, c.codeApp, "tk-velho", "2026-12-14 09:00:00");
    {
      auto screen = env_->main().connect();
      auto editing = screen->begin();
      ASSERT_EQ(editing->execute("update INTEGRACAO_REST set SLEEP = 3"), 1);
      for (int call = 0; call < 2; ++call)
        EXPECT_EQ(carrier(c.className, c.environment)->Auth().AccessToken.Reveal(), "tk-1") << "call " << call;
      EXPECT_EQ(grants, 1);
      EXPECT_EQ(text("select ACCESS_TOKEN from INTEGRACAO_REST"), "tk-velho");
      editing->commit();
    }
    EXPECT_EQ(carrier(c.className, c.environment)->Auth().AccessToken.Reveal(), "tk-1");
    EXPECT_EQ(grants, 1);
    EXPECT_EQ(text("select ACCESS_TOKEN || '|' || SLEEP from INTEGRACAO_REST"), "tk-1|3");
    EXPECT_EQ(count("select count(*) from ORV_TOKENS_DEVIDOS"), 0);
  }
}

// ---------------------------------------------------------------------------
// Patrus

const char* const kPatrusAnswer = R"([{"Data":{
  "DocumentoTransporte":{"PrevisaoEntrega":"2026-12-18T00:00:00",
    "Filial":{"Handle":7,"Sigla":"BHZ","Nome":"Belo Horizonte"},"Status":{"Handle":234,"Descricao":"Entregue"}},
  "DadosEntrega":{"DataEntrega":"2026-12-17T09:15:00","RecebidoPor":"José"},
  "Eventos":[{"Codigo":10,"Descricao":"Coleta","Detalhe":"na origem","Data":"2026-12-15T08:00:00"},
             {"Codigo":99,"Descricao":"Entrega realizada — São Paulo","Detalhe":"ok","Data":"2026-12-17T09:15:00"}]}}])";

const char* const kPatrusToken = R"({"access_token":"tok-novo","expires_in":3600,"refresh_token":"ref-novo"})";

TEST_F(Carriers, PatrusRenewsAnExpiredTokenAndWritesOnlyTheTokenColumns) {
  server.on("POST", "/app_services/auth.oauth2.svc/token", FakeReply(200, kPatrusToken));
  server.on("GET", "/pt/logistica/crm/trackings", FakeReply(200, kPatrusAnswer));
  settingsRow(kPatrus, "/pt/", "SUB-KEY", "tok-velho", "2026-12-14 09:00:00");
  auto patrus = carrier("PatrusTransRESTV1", kPatrus);  // the loader renews it
  ASSERT_EQ(server.requests().size(), 1u);
  const auto token = server.requests()[0];
  EXPECT_EQ(token.body, "username=+usuario+&password=s3nh4-secreta+&grant_type=password");
  EXPECT_EQ(token.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(token.header("subscription"), "SUB-KEY");
  EXPECT_EQ(token.header("Authorization"), "Bearer tok-velho");
  EXPECT_EQ(text("select ACCESS_TOKEN from INTEGRACAO_REST"), "tok-novo");
  EXPECT_EQ(text("select REFRESH_TOKEN from INTEGRACAO_REST"), "ref-novo");
  EXPECT_EQ(text("select EXPIRATION_ACCESS_TOKEN from INTEGRACAO_REST"), "2026-12-14 11:00:00");
  EXPECT_EQ(static_cast<const TOrvPatrusTransRESTV1&>(*patrus).ExpiresIn(), 3600);

  // Expired again an hour later: renewed before the tracking, nothing else written.
  clock.set(EncodeDateTime(2026, 12, 14, 11, 0, 1));
  patrus->Auth().Classification = "MUDOU";
  patrus->Auth().Sleep = 5;
  std::string message;
  ASSERT_TRUE(patrus->GetTracking(7, 100, "4567", "", message));
  const auto r = server.requests();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1].path, "/app_services/auth.oauth2.svc/token");
  EXPECT_EQ(r[2].target, "/pt/logistica/crm/trackings?filtros.notaFiscal=4567");
  EXPECT_EQ(r[2].header("subscription"), "SUB-KEY");
  EXPECT_EQ(r[2].header("Authorization"), "Bearer tok-novo");
  EXPECT_EQ(text("select EXPIRATION_ACCESS_TOKEN from INTEGRACAO_REST"), "2026-12-14 12:00:01");
  EXPECT_EQ(text("select CLASSIFICA from INTEGRACAO_REST"), "CL");
  EXPECT_EQ(text("select coalesce(SLEEP, 0) from INTEGRACAO_REST"), "0");
}

TEST_F(Carriers, PatrusStoresItsFieldsWithAccentsAndTheArrivalOfADelivery) {
  server.on("POST", "/app_services/auth.oauth2.svc/token", FakeReply(200, kPatrusToken));
  server.on("GET", "/pt/logistica/crm/trackings", FakeReply(200, kPatrusAnswer));
  settingsRow(kPatrus, "/pt/", "SUB-KEY", "tok", "2026-12-31 00:00:00");
  auto patrus = carrier("PatrusTransRESTV1", kPatrus);
  std::string message;
  ASSERT_TRUE(patrus->GetTracking(7, 100, "4567", "", message));
  const auto rows = trackingRows();
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0].order, 0);
  EXPECT_EQ(rows[0].name, "statusEntrega");
  EXPECT_EQ(rows[5].name, "cteDadosOcorrencia000");
  EXPECT_EQ(rows[5].order, 5);  // after the five fields
  EXPECT_EQ(rows[6].name, "cteDadosOcorrencia001");
  EXPECT_EQ(rows[6].order, 6);
  auto values = trackingValues();
  EXPECT_EQ(values["statusEntrega"], "234-Entregue");
  EXPECT_EQ(values["previsaoEntrega"], "18/12/2026");
  EXPECT_EQ(values["dataEntrega"], "17/12/2026 09:15:00");
  EXPECT_EQ(values["ultimaOcorrencia"], "7-BHZ - Belo Horizonte");
  EXPECT_EQ(values["RecebidoPor"], "José");
  EXPECT_EQ(values["cteDadosOcorrencia000"], "15/12/2026 08:00 - 10: Coleta -> na origem");
  EXPECT_EQ(values["cteDadosOcorrencia001"], "17/12/2026 09:15 - 99: Entrega realizada — São Paulo -> ok");
  EXPECT_EQ(arrival(), "2026-12-17 00:00:00");
  EXPECT_EQ(forecasts("2026-12-18"), 2);
}

TEST_F(Carriers, PatrusWithoutADeliveryDateWritesNoDateRowAndNoArrival) {
  server.on("GET", "/pt/logistica/crm/trackings",
            FakeReply(200, R"([{"Data":{"DocumentoTransporte":{"PrevisaoEntrega":"2026-12-18T00:00:00",
              "Status":{"Handle":234,"Descricao":"Entregue"}},"DadosEntrega":{"DataEntrega":null}}}])"));
  settingsRow(kPatrus, "/pt/", "SUB-KEY", "tok", "2026-12-31 00:00:00");
  auto patrus = carrier("PatrusTransRESTV1", kPatrus);
  std::string message;
  ASSERT_TRUE(patrus->GetTracking(7, 100, "4567", "", message));
  auto values = trackingValues();
  EXPECT_EQ(values.count("dataEntrega"), 0u);
  EXPECT_EQ(values.count("ultimaOcorrencia"), 0u);
  EXPECT_EQ(values["previsaoEntrega"], "18/12/2026");
  EXPECT_EQ(count("select count(*) from CONHECIMENTO_FRETE_CHEGADA"), 0);
  EXPECT_EQ(forecasts("2026-12-18"), 2);
}

TEST_F(Carriers, PatrusRecordsTheArrivalOnlyForTheDeliveredStatus) {
  server.on("GET", "/pt/logistica/crm/trackings",
            FakeReply(200, R"([{"Data":{"DocumentoTransporte":{"PrevisaoEntrega":"2026-12-18T00:00:00",
              "Status":{"Handle":233,"Descricao":"Saiu para entrega"}},
              "DadosEntrega":{"DataEntrega":"2026-12-17T09:15:00"}}}])"));
  settingsRow(kPatrus, "/pt/", "SUB-KEY", "tok", "2026-12-31 00:00:00");
  auto patrus = carrier("PatrusTransRESTV1", kPatrus);
  std::string message;
  ASSERT_TRUE(patrus->GetTracking(7, 100, "4567", "", message));
  EXPECT_EQ(trackingValues()["statusEntrega"], "233-Saiu para entrega");
  EXPECT_EQ(count("select count(*) from CONHECIMENTO_FRETE_CHEGADA"), 0);
  EXPECT_EQ(forecasts("2026-12-18"), 2);
}

TEST_F(Carriers, PatrusWithoutATokenAsksNoTrackingAndSaysWhyAndLogsARefusal) {
  server.on("POST", "/app_services/auth.oauth2.svc/token",
            FakeReply(400, R"({"error":"invalid_grant","password":"s3nh4-secreta"})"));
  server.on("GET", "/pt/logistica/crm/trackings", FakeReply(401, R"({"message":"Token inválido"})"));
  settingsRow(kPatrus, "/pt/", "SUB-KEY");
  auto patrus = carrier("PatrusTransRESTV1", kPatrus);
  std::string message;
  EXPECT_FALSE(patrus->GetTracking(7, 100, "4567", "", message));
  EXPECT_EQ(message, "Token de acesso da transportadora não obtido: A transportadora respondeu com o status 400");
  const auto r = server.requests();
  ASSERT_EQ(r.size(), 2u);  // token at the load, token again; no tracking without one
  for (const auto& request : r) {
    EXPECT_EQ(request.path, "/app_services/auth.oauth2.svc/token");
    EXPECT_EQ(request.header("subscription"), "SUB-KEY");
    EXPECT_EQ(request.header("Authorization"), "");
  }
  const auto logs = records->Logs();
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].TIPO, "LOGI");
  EXPECT_EQ(logs[0].CODIGO, "Erro");
  EXPECT_EQ(logs[0].INTEGRACAO, "Erro");
  EXPECT_EQ(logs[0].STATUS, 0);
  for (const auto& log : logs) EXPECT_EQ(log.MENSAGEM.find("s3nh4"), std::string::npos);
  EXPECT_EQ(text("select coalesce(ACCESS_TOKEN, '') from INTEGRACAO_REST"), "");
}

TEST_F(Carriers, ThePatrusAnswerIsKeptInLogsOnlyWhenDebugFilesAreOn) {
  server.on("GET", "/pt/logistica/crm/trackings", FakeReply(200, "  []  "));
  settingsRow(kPatrus, "/pt/", "SUB-KEY", "tok", "2026-12-31 00:00:00");
  auto patrus = carrier("PatrusTransRESTV1", kPatrus);
  const std::string dump = env_->appFolder() + "Logs/_Patrus_Ocorrencias.json";
  std::filesystem::remove(dump);
  std::string message;
  EXPECT_TRUE(patrus->GetTracking(7, 100, "4567", "", message));
  EXPECT_FALSE(std::filesystem::exists(dump));
  EXPECT_FALSE(std::filesystem::exists("_Patrus_Ocorrencias.json"));
  SetDebugFiles(true);
  EXPECT_TRUE(patrus->GetTracking(7, 100, "4567", "", message));
  SetDebugFiles(false);
  EXPECT_EQ(ReadFile(dump), "[]");
  EXPECT_EQ(std::filesystem::status(dump).permissions() & std::filesystem::perms::others_all,
            std::filesystem::perms::none);
  EXPECT_TRUE(trackingRows().empty());
}

// ---------------------------------------------------------------------------
// Every carrier fails the same way

TEST_F(Carriers, EveryCarrierAnswersAFailureWithFalseAndAMessage) {
  const struct {
    const char* className;
    int environment;
    const char* method;
    const char* path;
  } carriers[] = {
      {"BrasPressRESTV1", kBrasPress, "GET", "/x/v3/tracking/byNf/01234567000189/4567/json"},
      {"RedeSulRESTV1", kRedeSul, "POST", "/x//trackingdanfe"},
      {"PatrusTransRESTV1", kPatrus, "GET", "/x/logistica/crm/trackings"},
  };
  const struct {
    const char* what;
    FakeReply reply;
    const char* message;
  } answers[] = {
      {"failure status", FakeReply(500, R"({"message":"falhou lá"})"), "falhou lá"},
      {"failure status without a message", FakeReply(503, "<html/>"), "A transportadora respondeu com o status 503"},
      {"success that is no JSON", FakeReply(200, "<html/>"), "Resposta inesperada da transportadora"},
      {"success of another shape", FakeReply(200, R"("texto")"), "Resposta inesperada da transportadora"},
      {"no answer", FakeReply::Dropped(), "Falha na comunicação com a transportadora: "},
  };
  for (const auto& c : carriers) {
    for (const auto& a : answers) {
      SCOPED_TRACE(std::string(c.className) + ": " + a.what);
      run("delete from INTEGRACAO_REST");
      HttpTestServer fake;
      fake.on(c.method, c.path, a.reply);
      run("insert into INTEGRACAO_REST (FILIAL, ENVIRONMENT, ACTIVE, BASE_URL, RESOURCE_URI, CODE_APP, ACCESS_TOKEN, "
          "EXPIRATION_ACCESS_TOKEN, SYNC_TIME_START, SYNC_TIME_END) values (1, " +
          std::to_string(c.environment) + ", 1, '" + fake.baseUrl() + "', '/x/', '', 'tok', '2026-12-31', "
          "'00:00:00', '23:59:59')");
      auto made = carrier(c.className, c.environment);
      std::string message;
      EXPECT_FALSE(made->GetTracking(7, 100, "4567", kInvoiceKey, message));
      EXPECT_TRUE(message.starts_with(a.message)) << message;
      EXPECT_EQ(fake.requests().size(), 1u);
    }
  }
  EXPECT_TRUE(trackingRows().empty());
}

}  // namespace
}  // namespace orv
