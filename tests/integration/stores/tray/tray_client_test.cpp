// The Tray store client against a fake store: token, order import, status
// push, product upload and invoices, on the test database.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/dmd_integration_orvadm.h"
#include "catalogue_fixtures.h"
#include "domain_test_env.h"
#include "fixed_clock.h"
#include "fixture_tables.h"
#include "http_test_server.h"
#include "integration_fixtures.h"
#include "db/integration_lookups_db.h"
#include "integration_test_support.h"
#include "platform_client_test_support.h"
#include "platform_contract.h"
#include "json_text.h"
#include "lib_json.h"
#include "db/quote_saving_db.h"
#include "debug_files.h"
#include "tables/test_schema.h"
#include "test_database.h"
#include "tray/tray_commerce_rest_v1.h"

namespace orv {
namespace {

using test::FakeReply;
using test::HttpTestServer;
using TrayClientStrings = std::vector<std::string>;

const char* const kAccessToken = "AT-s3cr3t-9f1";
const char* const kRefreshToken = "RT-s3cr3t-7c2";
const char* const kConsumerSecret = "CS-s3cr3t-4b8";

// CAM01 is linked to store product 801 (list price 99.90, promotion table 2 at
// 79.90 in March 2026, stock 7, two pictures, a material detail, group 5 with
// store categories 500 and 31); "BONE&1 A" is queued and unknown to the store.
// Store order 5001 pays with form 7 ("CC").
const char* const kTrayClientRows = R"(
insert into COLECOES (CODIGO, DESCRICAO, ORVREP, ATIVO) values (1, 'VERAO', 1, 'S');
insert into GRUPO (CODIGO, DESCRICAO, GRUPO, MAGENTO_CATEGORIA) values (5, 'CAMISAS', 50, 500);
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, GRUPO, CUSTO, PESO_LIQUIDO, CODIGO_NCMSH, PROMOCAO,
  TAB_PROM, INICIO_PROMOCAO, TERMINO_PROMOCAO, MARCA)
  values ('CAM01', 'CAMISA POLO AZUL', 'PA', 'S', 1, 5, 30.5, 0.25, '61051000', 'SIM', 2, '01.03.2026', '31.03.2026',
  'ORVANE');
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, GRUPO) values ('BONE&1 A', 'BONE', 'PA', 'S', 1, 5);
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('7890000000017', 'CAM01', 0, 999, '999');
insert into PRODUTO_ECOMMERCE (PRODUTO, SINCRONIZAR, VISIBILIDADE, GERENCIA_ESTOQUE, DESTAQUE_SITE, MEDIDA_LARGURA,
  MEDIDA_ALTURA, MEDIDA_COMPRIMENTO) values ('CAM01', 'S', 1, 0, 1, 20, 5, 30);
insert into PRODUTO_ECOMMERCE (PRODUTO, SINCRONIZAR, VISIBILIDADE, GERENCIA_ESTOQUE) values ('BONE&1 A', 'S', 1, 1);
insert into INTEGRACAO_SYNC_PRODUTOS values (1, 4, 'CAM01');
insert into INTEGRACAO_SYNC_PRODUTOS values (1, 4, 'BONE&1 A');
insert into INTEGRACAO_PRODUTOS_FILA values (1, 4, 'CAM01');
insert into INTEGRACAO_PRODUTOS_FILA values (1, 4, 'BONE&1 A');
insert into TABELA (CODIGO, NOME) values (1, 'VAREJO');
insert into TABELA (CODIGO, NOME) values (2, 'PROMO');
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('1', 'CAM01', 1, 99.9);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('2', 'CAM01', 2, 79.9);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('3', 'BONE&1 A', 1, 25);
insert into INTEGRACAO_PRODUTOS (PRODUTO_ID, ENVIROMENT, SKU, CODIGO_PRODUTO) values (801, 4, 'CAM01', 'CAM01');
insert into FX_POSICAO_ESTOQUE (PROCEDIMENTO, PRODUTO, FILIAL, TIPO, SALDO_ESTOQUE)
  values ('P_POSICAO_ESTOQUE_ECOMM', 'CAM01', 1, 'S', 7);
insert into FX_PRODUTO_ECOMMERCE_LINKS values ('CAM01', 2, 0, 'https://img/2.jpg', 'Foto');
insert into FX_PRODUTO_ECOMMERCE_LINKS values ('CAM01', 1, 0, 'https://img/1.jpg', 'Foto');
insert into DETALHES (DETALHE, DESCRICAO, TIPO) values (1, 'Material', 2);
insert into DETALHES_ITENS (DETALHE, ITEM, DESCRICAO) values (1, 2, 'Algodao');
insert into DETALHES_PRODUTOS (DETALHE, ITEM, PRODUTO, DESCRICAO) values (1, 2, 'CAM01', 'ALGODAO PENTEADO');
insert into PRODUTO_DETALHES (PRODUTO, ITEM, TEXTO) values ('CAM01', 1, 'Camisa leve');
insert into INTEGRACAO_CATEGORIES_GRUPOS values (4, 1, 5, 31);
insert into INTEGRACOES_FORMAS_PGTOS values (1, 4, '7', 'CC');
)";

std::string TrayClientSchema() { return test::StoreQuotesFixtureScript() + kTrayClientRows; }

using test::ParseObject;
using test::ReadAll;
using test::RecordingQuotes;

TrayClientStrings MemberNames(const json::Object& o) {
  TrayClientStrings names;
  for (const auto& m : o) names.push_back(m.name);
  return names;
}

class TrayClient : public ::testing::Test {
 protected:
  TrayClient() {
    FillSettings(client.Auth());
    client.SetLogFolder(logs.path());
    client.PrepareAuth();
    server.on("GET", "/web_api/orders/statuses", FakeReply(200, kStatuses));
  }
  // The store's statuses (ORDER_STATUS names them or their ids).
  static constexpr const char* kStatuses =
      R"({"paging":{"total":4,"page":1,"offset":0,"limit":50,"maxLimit":50},"OrderStatuses":[)"
      R"({"OrderStatus":{"id":"1","status":"AGUARDANDO PAGAMENTO"}},{"OrderStatus":{"id":"9","status":"A ENVIAR"}},)"
      R"({"OrderStatus":{"id":"12","status":"pedido"}},{"OrderStatus":{"id":"13","status":"a&b"}}]})";
  void FillSettings(TOrvIntegrationAuth& a) {
    a.CompanyID = 1;
    a.EnviromentID = 4;
    a.BaseUrl = server.baseUrl();
    a.ResourceURI = "/web_api";
    a.ConsumerKey = "ck-loja";
    a.ConsumerSecret = kConsumerSecret;
    a.CodeApp = "code-9";
    a.AccessToken = kAccessToken;
    a.RefreshToken = kRefreshToken;
    a.ExpirationAccessToken = EncodeDateTime(2026, 3, 10, 12, 0, 0);
    a.ExpirationRefreshToken = EncodeDateTime(2026, 4, 10, 12, 0, 0);
    a.DefaultPriceList = 1;
    a.OrderSync = "4";
    a.PathNfe = nfe.path();
  }
  long long Count(const std::string& sql) { return test::DomainTestEnv::queryInt(env.main(), sql); }

  std::vector<test::RecordedRequest> Requests(const std::string& method, const std::string& path) const {
    return test::RequestsTo(server, method, path);
  }

  // No secret in a log row, the day files or any other file the run wrote.
  void ExpectNoSecretLogged() {
    const std::string all = test::LoggedText(*records, logs.path());
    for (const char* secret : {kAccessToken, kRefreshToken, kConsumerSecret})
      EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in\n" << all;
  }

  test::FixedClock clock{EncodeDateTime(2026, 3, 10, 10, 0, 0)};
  test::TempDir logs{"traylogs"};
  test::TempDir nfe{"traynfe"};
  test::DomainTestEnv env{TrayClientSchema(), false};
  HttpTestServer server;
  std::shared_ptr<test::MemoryRecords> records = std::make_shared<test::MemoryRecords>();
  std::shared_ptr<RecordingQuotes> quotes = std::make_shared<RecordingQuotes>(env);
  TOrvTrayCommerceRESTV1 client;
  test::InstalledIntegration installed{records, quotes};  // drained before the client goes
};

// ---------------------------------------------------------------------------
// Token

TEST_F(TrayClient, TokenKeptRefreshedOrAskedFor) {
  const std::string answer = R"({"code":201,"message":"ok","access_token":"AT-novo","refresh_token":"RT-novo",)"
                             R"("date_expiration_access_token":"2026-03-10 13:30:00",)"
                             R"("date_expiration_refresh_token":"2026-04-09 13:30:00",)"
                             R"("date_activated":"2026-03-10 10:00:00","store_id":"391250"})";
  struct Case {
    const char* what;
    TDateTime accessExpires, refreshExpires;
    const char* method;  // "" for none
    const char* query;
    const char* body;
  };
  const Case cases[] = {
      {"still valid", EncodeDateTime(2026, 3, 10, 10, 30, 0), EncodeDateTime(2026, 4, 1, 0, 0, 0), "", "", ""},
      {"refreshed", EncodeDateTime(2026, 3, 10, 9, 0, 0), EncodeDateTime(2026, 4, 1, 0, 0, 0), "GET",
       "refresh_token=RT-s3cr3t-7c2", ""},
      {"refresh expired: new", EncodeDateTime(2026, 3, 10, 9, 0, 0), EncodeDateTime(2026, 3, 10, 9, 0, 0), "POST", "",
       "consumer_key=ck-loja&consumer_secret=CS-s3cr3t-4b8&code=code-9"},
  };
  server.on("GET", "/web_api/auth", FakeReply(200, answer));
  server.on("POST", "/web_api/auth", FakeReply(201, answer));
  server.on("POST", "/web_api/auth", FakeReply(401, R"({"code":401,"message":"invalid code"})"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = server.requests().size();
    client.Auth().AccessToken = kAccessToken;
    client.Auth().RefreshToken = kRefreshToken;
    client.Auth().ExpirationAccessToken = c.accessExpires;
    client.Auth().ExpirationRefreshToken = c.refreshExpires;
    client.SetAuthorized(false);
    client.PrepareToken();
    EXPECT_TRUE(client.Authorized());
    const auto requests = server.requests();
    if (*c.method == 0) {
      EXPECT_EQ(requests.size(), before);
      EXPECT_EQ(client.Auth().AccessToken.Reveal(), kAccessToken);
      continue;
    }
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().method, c.method);
    EXPECT_EQ(requests.back().query, c.query);
    EXPECT_EQ(requests.back().body, c.body);
    EXPECT_EQ(client.Auth().AccessToken.Reveal(), "AT-novo");
    EXPECT_EQ(client.Auth().RefreshToken.Reveal(), "RT-novo");
    EXPECT_EQ(client.Auth().ExpirationAccessToken.value, EncodeDateTime(2026, 3, 10, 13, 30, 0));
    EXPECT_EQ(client.Auth().ExpirationRefreshToken.value, EncodeDateTime(2026, 4, 9, 13, 30, 0));
    EXPECT_EQ(client.Auth().StoreId, "391250");
    ASSERT_FALSE(records->saved.empty());
    EXPECT_EQ(records->saved.back().accessToken, "AT-novo");
  }

  // A refused code: without a token the client runs none of its steps
  // (nothing would go out but with an empty token); the refresh token it
  // did not use stays.
  client.Auth().ExpirationAccessToken = 0;
  client.Auth().AccessToken.clear();
  const auto saved = records->saved.size();
  client.PrepareToken();
  EXPECT_FALSE(client.Authorized());
  EXPECT_TRUE(client.Auth().AccessToken.empty());
  EXPECT_EQ(client.Auth().RefreshToken.Reveal(), "RT-novo");
  EXPECT_EQ(records->saved.size(), saved);
  ExpectNoSecretLogged();
}

// A row an operator saved by hand, with the store's tokens and without
// their expiries (EXPIRATION_REFRESH_TOKEN, or both): its refresh token is
// tried, and the pair the store grants is kept. A code the store refuses
// (spent, as a code is once exchanged) never empties the tokens the
// operator saved: only a refresh the store refuses does.
TEST_F(TrayClient, AnOperatorsTokensWithoutExpiriesAreRefreshedAndNeverEmptiedByASpentCode) {
  const std::string granted = R"({"code":200,"access_token":"AT-novo","refresh_token":"RT-novo",)"
                              R"("date_expiration_access_token":"2026-03-10 13:30:00",)"
                              R"("date_expiration_refresh_token":"2026-04-09 13:30:00"})";
  const FakeReply spent(401, R"({"code":401,"message":"Code expirado ou ja utilizado"})");
  const FakeReply refreshRefused(401, R"({"code":401,"message":"Refresh token invalido"})");
  struct Case {
    const char* what;
    TDateTime accessExpires, refreshExpires;
    bool refreshTaken;
    const char* asked;        // the grants two passes asked, in order
    const char* accessAfter;  // "" for none
    const char* refreshAfter;
  };
  const TDateTime past = EncodeDateTime(2026, 3, 10, 9, 0, 0);
  const Case cases[] = {
      {"no refresh expiry", past, 0, true, "GET", "AT-novo", "RT-novo"},
      {"no expiry at all", 0, 0, true, "GET", "AT-novo", "RT-novo"},
      {"no refresh expiry, the refresh refused", past, 0, false, "GET POST", "", ""},
      {"the refresh expired by its date", past, past, true, "POST POST", kAccessToken, kRefreshToken},
  };
  bool refreshTaken = true;
  server.respondWith([&](const test::RecordedRequest& r) -> std::optional<FakeReply> {
    if (r.path != "/web_api/auth") return std::nullopt;
    if (r.method == "POST") return spent;
    return refreshTaken ? FakeReply(200, granted) : refreshRefused;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    refreshTaken = c.refreshTaken;
    const auto before = server.requests().size();
    const auto saved = records->saved.size();
    client.Auth().AccessToken = kAccessToken;
    client.Auth().RefreshToken = kRefreshToken;
    client.Auth().ExpirationAccessToken = c.accessExpires;
    client.Auth().ExpirationRefreshToken = c.refreshExpires;
    client.PrepareToken();
    client.PrepareToken();  // the next pass
    std::string asked;
    const auto requests = server.requests();
    for (std::size_t n = before; n < requests.size(); ++n)
      if (requests[n].path == "/web_api/auth") asked += (asked.empty() ? "" : " ") + requests[n].method;
    EXPECT_EQ(asked, c.asked);
    if (std::string(c.asked).rfind("GET", 0) == 0)
      EXPECT_EQ(requests[before].query, std::string("refresh_token=") + kRefreshToken);
    EXPECT_EQ(client.Auth().AccessToken.Reveal(), c.accessAfter);
    EXPECT_EQ(client.Auth().RefreshToken.Reveal(), c.refreshAfter);
    EXPECT_EQ(client.Authorized(), std::string(c.accessAfter) == "AT-novo");
    if (std::string(c.accessAfter) == kAccessToken) {
      EXPECT_EQ(records->saved.size(), saved);  // nothing written over the operator's tokens
    } else {
      // the pair granted, or the tokens of a refresh refused cleared
      ASSERT_GT(records->saved.size(), saved);
      EXPECT_EQ(records->saved.back().accessToken, c.accessAfter);
    }
  }
  ExpectNoSecretLogged();
}

// The store forgot a token whose stored expiry is years away: the refused
// token is renewed at once and the call made again with the new one; no one
// has to clear ACCESS_TOKEN by hand, and nothing failed that a row should
// tell.
TEST_F(TrayClient, ATokenTheStoreRefusesIsRenewedAndTheCallMadeAgain) {
  const std::string answer = R"({"code":201,"message":"ok","access_token":"AT-novo","refresh_token":"RT-novo",)"
                             R"("date_expiration_access_token":"2030-03-10 13:30:00",)"
                             R"("date_expiration_refresh_token":"2030-04-09 13:30:00"})";
  client.Auth().ExpirationAccessToken = EncodeDateTime(2030, 1, 1, 0, 0, 0);
  client.Auth().ExpirationRefreshToken = EncodeDateTime(2030, 2, 1, 0, 0, 0);
  client.Auth().OrderStatus = "pedido";
  client.PrepareToken();
  EXPECT_TRUE(Requests("GET", "/web_api/auth").empty());  // still valid by its date

  server.on("GET", "/web_api/orders", FakeReply(401, R"({"causes":["Invalid access token"],"code":401})"));
  server.on("GET", "/web_api/orders", FakeReply(200, R"({"Orders":[]})"));
  server.on("GET", "/web_api/auth", FakeReply(200, answer));
  client.SyncSalesOrder();

  const auto renewals = Requests("GET", "/web_api/auth");
  ASSERT_EQ(renewals.size(), 1u);
  EXPECT_EQ(renewals[0].query, std::string("refresh_token=") + kRefreshToken);
  const auto lists = Requests("GET", "/web_api/orders");
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[1].query, "access_token=AT-novo&status=pedido&page=1&limit=50");
  ASSERT_FALSE(records->saved.empty());
  EXPECT_EQ(records->saved.back().accessToken, "AT-novo");
  for (const auto& row : records->Logs()) EXPECT_NE(row.STATUS, 0) << row.TIPO << " " << row.MENSAGEM;
  ExpectNoSecretLogged();
}

// The token lost in the middle of a pass (the store refuses it, then its
// refresh and a new grant): no call of the rest of the pass goes out with an
// empty token; the next listing is not asked for at all; the token
// request's row is the one failure told.
TEST_F(TrayClient, ATokenLostInThePassSendsNoCallWithoutOne) {
  client.Auth().ExpirationAccessToken = EncodeDateTime(2030, 1, 1, 0, 0, 0);
  client.Auth().ExpirationRefreshToken = EncodeDateTime(2030, 2, 1, 0, 0, 0);
  client.Auth().OrderStatus = "pedido;aguardando pagamento";
  client.PrepareToken();
  server.on("GET", "/web_api/orders", FakeReply(401, R"({"causes":["Invalid access token"],"code":401})"));
  server.on("GET", "/web_api/auth", FakeReply(401, R"({"code":401,"message":"invalid refresh_token"})"));
  server.on("POST", "/web_api/auth", FakeReply(401, R"({"code":401,"message":"invalid code"})"));
  client.SyncSalesOrder();
  client.SyncSalesOrderStatus();

  EXPECT_TRUE(client.Auth().AccessToken.empty());
  const auto lists = Requests("GET", "/web_api/orders");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].query, std::string("access_token=") + kAccessToken + "&status=pedido&page=1&limit=50");
  for (const auto& r : server.requests())
    EXPECT_EQ(r.query.find("access_token=&"), std::string::npos) << r.method << " " << r.path << "?" << r.query;
  std::vector<std::string> failures;
  for (const auto& row : records->Logs())
    if (row.STATUS == 0) failures.push_back(row.TIPO + " " + row.CODIGO + " " + row.INTEGRACAO);
  EXPECT_EQ(failures, std::vector<std::string>{"JSON Request OAuth2"});
  ExpectNoSecretLogged();
}

// The store asks to be left alone at its token request (an expired token,
// /web_api/auth answering 429 with Retry-After 120): the token is a request
// of the row's road as any other, so no pass asks for it again, nor calls
// anything else, until the two minutes are over.
TEST_F(TrayClient, ATokenRequestAskedToWaitHoldsTheRoad) {
  test::FakeReply wait(429, R"({"code":429,"message":"Too Many Requests"})");
  wait.headers = {{"Retry-After", "120"}};
  server.on("POST", "/web_api/auth", wait);
  const auto holds = std::make_shared<TRoadHolds>();
  auto pass = [&] {
    // a client a pass, the road's holds lent by the run
    TOrvTrayCommerceRESTV1 passClient;
    FillSettings(passClient.Auth());
    passClient.Auth().ExpirationAccessToken = EncodeDateTime(2026, 3, 10, 9, 0, 0);
    passClient.Auth().ExpirationRefreshToken = EncodeDateTime(2026, 3, 10, 9, 0, 0);
    passClient.Auth().OrderStatus = "pedido";
    passClient.SetLogFolder(logs.path());
    passClient.SetRoadHolds(holds);
    passClient.PrepareAuth();
    passClient.PrepareToken();
    passClient.SyncSalesOrder();
  };
  auto asked = [&] { return Requests("POST", "/web_api/auth").size() + Requests("GET", "/web_api/auth").size(); };
  for (int second = 0; second < 120; second += 20) {
    clock.set(EncodeDateTime(2026, 3, 10, 10, 0, 0) + second / 86400.0);
    pass();
    EXPECT_EQ(asked(), 1u) << "at " << second << " s";
  }
  EXPECT_TRUE(Requests("GET", "/web_api/orders").empty());
  clock.set(EncodeDateTime(2026, 3, 10, 10, 2, 1));
  pass();
  EXPECT_EQ(asked(), 2u);
  ExpectNoSecretLogged();
}

// ORDER_STATUS names the store's statuses by name (in any case) or id,
// separated by ";", blanks around each dropped; the list is asked by the store's own
// name. A value that is none of them is named in a row and keeps the stamp.
TEST_F(TrayClient, OrderStatusIsMatchedToTheStoresStatuses) {
  struct Case {
    const char* setting;
    TrayClientStrings asked;        // the list's status filters, in turn
    const char* refused;  // named in a row ("" for none)
  };
  const Case cases[] = {
      {"9", {"A ENVIAR"}, ""},
      {" a enviar ;AGUARDANDO pagamento ", {"A ENVIAR", "AGUARDANDO PAGAMENTO"}, ""},
      {"a enviar;9", {"A ENVIAR"}, ""},
      {"a enviar;a faturar", {"A ENVIAR"}, "\"a faturar\""},
      {"a faturar", {}, "\"a faturar\""},
      {"  ", {}, "ORDER_STATUS vazio"},  // no status to read: nothing read, said so
  };
  server.on("GET", "/web_api/orders", FakeReply(200, R"({"Orders":[]})"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    TOrvTrayCommerceRESTV1 tray;
    FillSettings(tray.Auth());
    tray.SetLogFolder(logs.path());
    tray.PrepareAuth();
    tray.Auth().OrderStatus = c.setting;
    {
      std::lock_guard lock(records->mutex);
      records->logs.clear();
    }
    const auto before = Requests("GET", "/web_api/orders").size();
    tray.SyncSalesOrder();
    const auto lists = Requests("GET", "/web_api/orders");
    TrayClientStrings asked;
    for (std::size_t n = before; n < lists.size(); ++n) asked.push_back(test::contract::QueryValue(lists[n], "status"));
    EXPECT_EQ(asked, c.asked);
    TrayClientStrings rows;
    for (const auto& r : records->Logs())
      if (r.STATUS == 0) rows.push_back(r.MENSAGEM);
    if (*c.refused == 0) {
      EXPECT_TRUE(rows.empty()) << rows.front();
      EXPECT_FALSE(tray.DataUpdateKept());
      continue;
    }
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].find(c.refused), std::string::npos) << rows[0];
    if (!TrimText(c.setting).empty()) {
      EXPECT_NE(rows[0].find("A ENVIAR (9)"), std::string::npos) << rows[0];
    }
    EXPECT_TRUE(tray.DataUpdateKept());
  }
}

TEST_F(TrayClient, StoreDatesAndPhones) {
  EXPECT_EQ(TOrvTrayCommerceRESTV1::TrayStrToDateTime("2026-03-10 13:30:05"), EncodeDateTime(2026, 3, 10, 13, 30, 5));
  EXPECT_EQ(TOrvTrayCommerceRESTV1::TrayStrToDateTime("2026-00-10 13:30:05"), 0);
  EXPECT_EQ(TOrvTrayCommerceRESTV1::TrayStrToDateTime("2026-03-10 25:99:00"), 0);
  EXPECT_EQ(TOrvTrayCommerceRESTV1::TrayStrToDateTime(""), 0);
  EXPECT_EQ(TOrvTrayCommerceRESTV1::TrayStrToDate("2026-02-30"), 0);
  EXPECT_EQ(TOrvTrayCommerceRESTV1::TrayStrToDate("2024-02-29"), EncodeDate(2024, 2, 29));
  EXPECT_EQ(TOrvTrayCommerceRESTV1::TrayDateToStr(EncodeDate(2026, 3, 1)), "2026-03-01");
  EXPECT_EQ(TOrvTrayCommerceRESTV1::PhoneAreaCode("(44) 99876-5432"), 44);
  EXPECT_EQ(TOrvTrayCommerceRESTV1::PhoneLocalNumber("(44) 99876-5432"), 998765432);
  EXPECT_EQ(TOrvTrayCommerceRESTV1::PhoneLocalNumber("4"), 0);
}

// ---------------------------------------------------------------------------
// Orders

const char* const kOrderList = R"({"Orders":[{"Order":{"id":"5001","status":"A ENVIAR"}}]})";

const char* const kCompleteOrder = R"({"Order":{"id":"5001","date":"2026-03-09","estimated_delivery_date":"2026-03-20",
"taxes":"0.00","shipment_value":"15.00","partial_total":"200.00","discount":"0.00","total":"200.00",
"payment_method_rate":"-5.00","coupon":{"code":"PROMO10","discount":"10.00","type":"$"},
"point_sale":"LOJA VIRTUAL","shipment":"SEDEX","store_note":" ","customer_note":"  entregar à tarde ",
"discount_coupon":"PROMO10",
"Payment":[{"Payment":{"payment_method_id":"7","method":"Cartão","note":"3x sem juros"}},
           {"Payment":{"payment_method_id":"9","method":"Pix","note":"segundo"}}],
"Customer":{"type":"1","company_name":"Joao e Filhos Ltda","cnpj":"12.345.678/0001-95","state_inscription":"ISENTO",
  "nickname":"","email":"Compras@Joao.COM.br","phone":"(44) 3222-1000","cellphone":"(44) 99876-5432",
  "address":"rua das flores","number":"12","complement":"","neighborhood":"centro","zip_code":"87020-000",
  "city":"Maringa","state":"pr",
  "CustomerAddresses":[{"CustomerAddress":{"type":"1","address":"rua b","number":"3","city":"Londrina","state":"pr",
  "zip_code":"86000-000"}}]},
"ProductsSold":[{"ProductsSold":{"product_id":"801","order_id":"5001","variant_id":"0","quantity":"2",
  "price":"100.00"}}]}})";

TEST_F(TrayClient, OrdersAreImportedOnceAndMovedToTheSyncStatus) {
  client.Auth().OrderStatus = "a&b;aguardando pagamento";
  server.on("GET", "/web_api/orders", FakeReply(500, "{}"));  // the first status fails: the next still runs
  server.on("GET", "/web_api/orders", FakeReply(200, kOrderList));
  server.on("GET", "/web_api/orders/5001/complete", FakeReply(200, kCompleteOrder));
  server.on("GET", "/web_api/products/801", FakeReply(200, R"({"Product":{"reference":"CAM01","ean":"789"}})"));
  server.on("PUT", "/web_api/orders/5001", FakeReply(200, R"({"message":"ok"})"));

  client.SyncSalesOrder();
  const auto lists = Requests("GET", "/web_api/orders");
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].query, std::string("access_token=") + kAccessToken + "&status=a%26b&page=1&limit=50");
  EXPECT_EQ(lists[1].query,
            std::string("access_token=") + kAccessToken + "&status=AGUARDANDO+PAGAMENTO&page=1&limit=50");

  ASSERT_EQ(quotes->written.size(), 1u);
  const json::Object order = ParseObject(quotes->written[0]);
  EXPECT_EQ(order.Find("integrationID")->AsString(), "005001");
  EXPECT_EQ(order.Find("discountValue")->Text(), "15");  // 0 + coupon 10 + |rate -5|
  EXPECT_EQ(order.Find("percDiscount")->Text(), "7.5");
  EXPECT_EQ(order.Find("formPaymentCode")->AsString(), "CC");
  const json::Object& people = order.Find("people")->AsObject();
  EXPECT_EQ(people.Find("kindPerson")->Text(), "2");
  EXPECT_EQ(people.Find("fedCode")->Text(), "12345678000195");
  EXPECT_EQ(people.Find("fullName")->AsString(), "JOAO E FILHOS LTDA");
  EXPECT_EQ(people.Find("nickName")->AsString(), "JOAO E FILHOS LTDA");
  EXPECT_EQ(people.Find("fedUnit")->AsString(), "ISENTO");
  const auto& addresses = people.Find("address")->AsArray();
  ASSERT_EQ(addresses.size(), 2u);
  EXPECT_EQ(addresses[1].AsObject().Find("addressType")->AsObject().Find("id")->Text(), "3");
  EXPECT_EQ(addresses[0].AsObject().Find("zipCode")->Text(), "87020000");
  const auto& phones = people.Find("phones")->AsArray();
  ASSERT_EQ(phones.size(), 2u);
  EXPECT_EQ(phones[0].AsObject().Find("number")->Text(), "32221000");
  EXPECT_EQ(phones[1].AsObject().Find("number")->Text(), "998765432");
  EXPECT_EQ(phones[1].AsObject().Find("phoneType")->AsObject().Find("id")->Text(), "3");
  EXPECT_EQ(people.Find("emails")->AsArray()[0].AsObject().Find("email")->AsString(), "compras@joao.com.br");
  TrayClientStrings notes;
  for (const auto& n : order.Find("notes")->AsArray())
    notes.push_back(std::string(n.AsObject().Find("order")->Text()) + " " + n.AsObject().Find("note")->AsString());
  EXPECT_EQ(notes, (TrayClientStrings{"1 Ponto de Venda: LOJA VIRTUAL", "2 Tipo Frete: SEDEX",
                            "3 Nota do Cliente: entregar à tarde", "4 Cupom de Desconto(s): PROMO10",
                            "5 7 - Cartão: 3x sem juros"}));
  const auto& items = order.Find("items")->AsArray();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].AsObject().Find("item")->AsObject().Find("itemBase")->AsObject().Find("mainCode")->AsString(),
            "CAM01");
  EXPECT_EQ(items[0].AsObject().Find("totalItem")->Text(), "200");
  EXPECT_EQ(quotes->options_[0].IsNotValidItems, true);
  EXPECT_EQ(quotes->options_[0].IsSendEmail, false);
  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PEDIDOS where LANCAMENTO = 300 and ID = 5001 and ENVIRONMENT = 4"),
            1);

  // The status is pushed after the import, and again on the next pass,
  // which finds the order linked and does not import it again.
  client.SyncSalesOrder();
  EXPECT_EQ(quotes->written.size(), 1u);
  EXPECT_EQ(Requests("GET", "/web_api/orders/5001/complete").size(), 1u);
  const auto pushes = Requests("PUT", "/web_api/orders/5001");
  ASSERT_EQ(pushes.size(), 2u);  // after the import, then once a pass however many statuses list it
  for (const auto& p : pushes) {
    EXPECT_EQ(p.body, R"({"Order":{"status_id":4}})");
    EXPECT_EQ(p.query, std::string("access_token=") + kAccessToken);
  }
  const auto rows = records->Logs();
  const auto pedi = std::count_if(rows.begin(), rows.end(), [](const TIntegrationLogRow& r) {
    return r.TIPO == "PEDI" && r.STATUS == 1 && r.MENSAGEM == "Status do Pedido: 5001 Orçamento: 300 alterado com sucesso!";
  });
  EXPECT_EQ(pedi, 2);
  ExpectNoSecretLogged();
}

// The order's items as the store sent them are a debug file: in Logs, for
// the owner only, and only when debug files are on.
TEST_F(TrayClient, TheOrdersItemsAreKeptOnlyAsADebugFile) {
  client.Auth().OrderStatus = "pedido";
  server.on("GET", "/web_api/orders", FakeReply(200, kOrderList));
  server.on("GET", "/web_api/orders/5001/complete", FakeReply(200, kCompleteOrder));
  server.on("GET", "/web_api/products/801", FakeReply(200, R"({"Product":{"reference":"CAM01","ean":"789"}})"));
  server.on("PUT", "/web_api/orders/5001", FakeReply(200, "{}"));
  const std::filesystem::path dump = std::filesystem::path(env.appFolder()) / "Logs" / "items.json";
  std::filesystem::remove(dump);
  client.SyncSalesOrder();
  EXPECT_FALSE(std::filesystem::exists(dump));
  EXPECT_FALSE(std::filesystem::exists(logs.file("items.json")));
  EXPECT_FALSE(std::filesystem::exists("items.json"));

  env.main().run("delete from INTEGRACAO_PEDIDOS");
  SetDebugFiles(true);
  client.SyncSalesOrder();
  SetDebugFiles(false);
  ASSERT_TRUE(std::filesystem::exists(dump));
  EXPECT_NE(ReadAll(dump).find(R"("product_id":"801")"), std::string::npos);
  EXPECT_EQ(std::filesystem::status(dump).permissions() & (std::filesystem::perms::group_all |
                                                           std::filesystem::perms::others_all),
            std::filesystem::perms::none);
  EXPECT_FALSE(std::filesystem::exists(logs.file("items.json")));
}

// Order 5001 with a second line, product 802 (the cap).
std::string TwoLineOrder() {
  std::string order = kCompleteOrder;
  const std::string line = R"({"ProductsSold":{"product_id":"802","order_id":"5001","variant_id":"0",)"
                           R"("quantity":"1","price":"25.00"}})";
  order.insert(order.rfind("]}}"), "," + line);
  return order;
}

TEST_F(TrayClient, AnOrderWaitsWholeWhileALineCannotBeReadOrIsUnknown) {
  struct Case {
    const char* what;
    FakeReply first;  // the first answer for product 802; later ones give the cap
    const char* why;  // what the order's one row says
  };
  const Case cases[] = {
      {"a 500 once", FakeReply(500, R"({"message":"erro interno"})"), "não pôde ser lido (HTTP 500"},
      {"a 503 once", FakeReply(503, "<html>indisponível</html>"), "não pôde ser lido (HTTP 503"},
      {"a 429 once", FakeReply(429, "{}"), "não pôde ser lido (HTTP 429"},
      {"unknown to the store", FakeReply(404, R"({"message":"Produto não encontrado"})"), "não localizado"},
      {"a reference the ERP lacks", FakeReply(200, R"({"Product":{"reference":"SUMIU","ean":""}})"),
       "não localizado"},
      {"a 200 without the record", FakeReply(200, R"({"message":"ok"})"),
       "não pôde ser lido (resposta sem \"Product\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HttpTestServer store;
    client.SetBaseURL(store.baseUrl() + "/web_api");
    client.Auth().OrderStatus = "pedido";
    // (the order imported again on purpose: its record, link and quote gone)
    env.main().run("delete from ORV_PEDIDOS_GRAVADOS");
    env.main().run("delete from INTEGRACAO_PEDIDOS");
    env.main().run("delete from ORCAMENTO");
    quotes->written.clear();
    records->Logs();
    {
      std::lock_guard lock(records->mutex);
      records->logs.clear();
    }
    store.on("GET", "/web_api/orders/statuses", FakeReply(200, kStatuses));
    store.on("GET", "/web_api/orders", FakeReply(200, kOrderList));
    store.on("GET", "/web_api/orders/5001/complete", FakeReply(200, TwoLineOrder()));
    store.on("GET", "/web_api/products/801", FakeReply(200, R"({"Product":{"reference":"CAM01","ean":"789"}})"));
    store.on("GET", "/web_api/products/802", c.first);
    store.on("GET", "/web_api/products/802", FakeReply(200, R"({"Product":{"reference":"BONE&1 A","ean":""}})"));
    store.on("PUT", "/web_api/orders/5001", FakeReply(200, "{}"));

    client.SyncSalesOrder();
    EXPECT_TRUE(quotes->written.empty());
    EXPECT_EQ(Count("select count(*) from INTEGRACAO_PEDIDOS where ID = 5001"), 0);
    EXPECT_TRUE(test::RequestsTo(store, "PUT", "/web_api/orders/5001").empty());
    // One row names the order, the line's product and why it waits.
    std::vector<std::string> refused;
    for (const auto& r : records->Logs())
      if (r.TIPO == "PEDI" && r.STATUS == 0) refused.push_back(r.MENSAGEM);
    ASSERT_EQ(refused.size(), 1u);
    for (const char* named : {"5001", "802", c.why}) EXPECT_NE(refused[0].find(named), std::string::npos) << refused[0];

    // The next pass takes it whole.
    client.SyncSalesOrder();
    ASSERT_EQ(quotes->written.size(), 1u);
    TrayClientStrings codes;
    const json::Object written = ParseObject(quotes->written[0]);
    for (const auto& item : written.Find("items")->AsArray())
      codes.push_back(item.AsObject().Find("item")->AsObject().Find("itemBase")->AsObject().Find("mainCode")->AsString());
    EXPECT_EQ(codes, (TrayClientStrings{"CAM01", "BONE&1 A"}));
    EXPECT_EQ(Count("select count(*) from INTEGRACAO_PEDIDOS where ID = 5001"), 1);
  }
}

TEST_F(TrayClient, WithoutASyncStatusNothingIsPushed) {
  client.Auth().OrderStatus = "pedido";
  client.Auth().OrderSync = " ";
  env.main().run("insert into ORCAMENTO (CODIGO, FILIAL) values (310, 1)");
  env.main().run("insert into INTEGRACAO_PEDIDOS values (310, 'ORC', 5001, 0, 4)");
  server.on("GET", "/web_api/orders", FakeReply(200, kOrderList));
  client.SyncSalesOrder();
  EXPECT_TRUE(Requests("GET", "/web_api/orders/5001/complete").empty());
  EXPECT_TRUE(Requests("PUT", "/web_api/orders/5001").empty());
  for (const auto& r : records->Logs()) EXPECT_NE(r.TIPO, "PEDI") << r.MENSAGEM;
}

// Another platform of the branch (environment 9) has its own order 5001:
// this store's 5001 is still imported, and the other quote is never named.
TEST_F(TrayClient, AnOrderNumberOfAnotherPlatformIsNotThisStoresOrder) {
  client.Auth().OrderStatus = "pedido";
  env.main().run("insert into ORCAMENTO (CODIGO, FILIAL) values (310, 1)");
  env.main().run("insert into INTEGRACAO_PEDIDOS values (310, 'ORC', 5001, 0, 9)");
  server.on("GET", "/web_api/orders", FakeReply(200, kOrderList));
  server.on("GET", "/web_api/orders/5001/complete", FakeReply(200, kCompleteOrder));
  server.on("GET", "/web_api/products/801", FakeReply(200, R"({"Product":{"reference":"CAM01","ean":"789"}})"));
  server.on("PUT", "/web_api/orders/5001", FakeReply(200, R"({"message":"ok"})"));

  client.SyncSalesOrder();
  ASSERT_EQ(quotes->written.size(), 1u);
  EXPECT_EQ(ParseObject(quotes->written[0]).Find("id")->Text(), "300");
  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PEDIDOS where ID = 5001 and ENVIRONMENT = 4 and LANCAMENTO = 300"), 1);
  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PEDIDOS where ID = 5001 and ENVIRONMENT = 9 and LANCAMENTO = 310"), 1);
  for (const auto& r : records->Logs()) EXPECT_EQ(r.MENSAGEM.find("310"), std::string::npos) << r.MENSAGEM;
}

TEST_F(TrayClient, ACustomerIsAskedForWhenTheOrderHasNone) {
  client.Auth().OrderStatus = "pedido";
  server.on("GET", "/web_api/orders",
            FakeReply(200, R"({"Orders":[{"Order":{"id":"7/../x"}},{"Order":{"id":"5002"}},{"Order":{"id":"5003"}}]})"));
  server.on("GET", "/web_api/orders/5002/complete",
            FakeReply(200, R"({"Order":{"id":"5002","customer_id":"88/1","partial_total":"50","discount":"5",)"
                           R"("ProductsSold":[]}})"));
  server.on("GET", "/web_api/orders/5003/complete",
            FakeReply(200, R"({"Order":{"id":"5003","customer_id":"99","ProductsSold":[]}})"));
  server.on("GET", "/web_api/customers/88%2F1",
            FakeReply(200, R"({"Customer":{"type":"0","name":"maria souza","cpf":"123.456.789-09","rg":"12.345",)"
                           R"("nickname":"Mari","cellphone":"(11) 91234-5678"}})"));
  server.on("GET", "/web_api/customers/99", FakeReply(404, "{}"));
  server.on("PUT", "/web_api/orders/5002", FakeReply(200, "{}"));
  client.SyncSalesOrder();

  // An id that is not a number reaches no path.
  for (const auto& r : server.requests()) EXPECT_EQ(r.path.find("x"), std::string::npos) << r.target;
  ASSERT_EQ(quotes->written.size(), 1u);  // 5003 has no customer: it waits
  const json::Object order = ParseObject(quotes->written[0]);
  EXPECT_EQ(order.Find("percDiscount")->Text(), "10");
  const json::Object& people = order.Find("people")->AsObject();
  EXPECT_EQ(people.Find("kindPerson")->Text(), "1");
  EXPECT_EQ(people.Find("fedCode")->Text(), "12345678909");
  EXPECT_EQ(people.Find("fedUnit")->AsString(), "12.345");
  EXPECT_EQ(people.Find("fullName")->AsString(), "MARIA SOUZA");
  EXPECT_EQ(people.Find("nickName")->AsString(), "MARI");
  TrayClientStrings phones;  // a cellphone alone is the phone and the mobile
  for (const auto& ph : people.Find("phones")->AsArray())
    phones.push_back(std::string(ph.AsObject().Find("phoneType")->AsObject().Find("id")->Text()) + ":" +
                     std::string(ph.AsObject().Find("ddd")->Text()) + ":" +
                     std::string(ph.AsObject().Find("number")->Text()));
  EXPECT_EQ(phones, (TrayClientStrings{"1:11:912345678", "3:11:912345678"}));
  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PEDIDOS where ID = 5003"), 0);
  const auto rows = records->Logs();
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                          [](const auto& r) { return r.TIPO == "PEDI" && r.STATUS == 0 && r.CODIGO == "5003"; }),
            1);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                          [](const auto& r) { return r.TIPO == "PEDI" && r.STATUS == 0 && r.INTEGRACAO == "7/../x"; }),
            1);
}

TEST_F(TrayClient, StatusChangesSinceTheLastPassArePushed) {
  client.Auth().DataUpdate = EncodeDateTime(2026, 3, 9, 0, 0, 0);
  env.main().run("insert into ORCAMENTO (CODIGO, FILIAL) values (300, 1)");
  env.main().run("insert into PEDIDO (CODIGO, NUM_OC, FILIAL) values (600, 300, 1)");
  env.main().run("insert into INTEGRACAO_PEDIDOS values (300, 'ORC', 5001, 1, 4)");
  env.main().run("insert into PEDIDOS_STATUS values (600, 3, '09.03.2026 08:00:00')");
  env.main().run("insert into PEDIDOS_STATUS values (600, 1, '09.03.2026 09:00:00')");
  env.main().run("insert into PEDIDOS_STATUS values (600, 2, '01.03.2026 09:00:00')");  // before the last pass
  env.main().run("insert into INTEGRACAO_PEDIDO_STATUS values (1, 4, 3, ' 15 ')");
  env.main().run("insert into INTEGRACAO_PEDIDO_STATUS values (1, 4, 1, 'paid')");  // not a store status id
  env.main().run("insert into INTEGRACAO_PEDIDO_STATUS values (1, 4, 2, '16')");
  server.on("PUT", "/web_api/orders/5001", FakeReply(200, "{}"));
  client.SyncSalesOrderStatus();
  const auto pushes = Requests("PUT", "/web_api/orders/5001");
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0].body, R"({"Order":{"status_id":15}})");
}

// ---------------------------------------------------------------------------
// Products

TEST_F(TrayClient, ProductsAreUpdatedCreatedAndLinked) {
  client.Auth().SyncProducts = true;
  server.on("PUT", "/web_api/products/801", FakeReply(200, R"({"message":"Saved","id":"801","code":200})"));
  server.on("POST", "/web_api/products/801/images", FakeReply(201, R"({"message":"Created","id":"801","code":201})"));
  server.on("GET", "/web_api/products", FakeReply(200, R"({"Products":[]})"));
  server.on("POST", "/web_api/products", FakeReply(201, R"({"message":"Created","id":"9001","code":201})"));
  client.SyncProducts();

  const auto put = Requests("PUT", "/web_api/products/801");
  ASSERT_EQ(put.size(), 1u);
  EXPECT_EQ(put[0].query, std::string("access_token=") + kAccessToken);
  const json::Object body = ParseObject(put[0].body);
  const json::Object& p = body.Find("Product")->AsObject();
  EXPECT_EQ(MemberNames(p),
            (TrayClientStrings{"reference", "ean", "price", "promotional_price", "start_promotion", "end_promotion", "stock",
                     "available", "cost_price", "name", "ncm", "description", "description_small", "brand",
                     "weight", "length", "width", "height", "category_id", "hot", "metatag", "related_categories"}));
  EXPECT_EQ(p.Find("reference")->AsString(), "CAM01");
  EXPECT_EQ(p.Find("ean")->AsString(), "7890000000017");
  EXPECT_EQ(p.Find("price")->AsString(), "99.90");
  EXPECT_EQ(p.Find("promotional_price")->AsString(), "79.90");
  EXPECT_EQ(p.Find("start_promotion")->AsString(), "2026-03-01");
  EXPECT_EQ(p.Find("end_promotion")->AsString(), "2026-03-31");
  EXPECT_EQ(p.Find("stock")->AsString(), "7");
  EXPECT_EQ(p.Find("name")->AsString(), "Camisa Polo Azul");
  EXPECT_EQ(p.Find("weight")->AsString(), "250");
  EXPECT_EQ(p.Find("length")->Text(), "20");  // the width column
  EXPECT_EQ(p.Find("width")->Text(), "30");   // the length column
  EXPECT_EQ(p.Find("category_id")->Text(), "500");
  EXPECT_EQ(json::Write(*p.Find("related_categories")), "[31]");
  EXPECT_EQ(json::Write(*p.Find("metatag")), R"([{"type":"Algodao","content":"Algodao Penteado","local":1}])");
  EXPECT_EQ(p.Find("description")->AsString(), "Camisa leve");

  const auto images = Requests("POST", "/web_api/products/801/images");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].body,
            R"({"images":[{"picture_source_1":"https:\/\/img\/1.jpg"},{"picture_source_2":"https:\/\/img\/2.jpg"}]})");

  // The product the store does not know: looked up by its reference (a query
  // value; it has no bar code to look up by), then created and linked.
  const auto lookups = Requests("GET", "/web_api/products");
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(lookups[0].query, std::string("access_token=") + kAccessToken + "&reference=BONE%261+A");
  const auto post = Requests("POST", "/web_api/products");
  ASSERT_EQ(post.size(), 1u);
  const json::Object created = ParseObject(post[0].body);
  EXPECT_EQ(MemberNames(created),
            (TrayClientStrings{"ean", "name", "ncm", "description", "description_small", "price", "cost_price",
                     "promotional_price", "brand", "weight", "length", "width", "height", "stock", "category_id",
                     "available", "reference", "hot", "release", "additional_button", "related_categories"}));
  EXPECT_EQ(created.Find("stock")->AsString(), "0");  // stock kept by the store
  EXPECT_EQ(json::Write(*created.Find("related_categories")), "[31]");
  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PRODUTOS where PRODUTO_ID = 9001 and ENVIROMENT = 4 and "
                  "SKU = 'BONE&1 A' and CODIGO_PRODUTO = 'BONE&1 A'"),
            1);
  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PRODUTOS_FILA"), 0);
  const auto rows = records->Logs();
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.TIPO == "PROD" && r.STATUS == 1; }),
            3);
}

TEST_F(TrayClient, AProductFoundByItsReferenceIsUpdatedAndLinked) {
  env.main().run("delete from INTEGRACAO_PRODUTOS_FILA where CODIGO_PRODUTO = 'CAM01'");
  server.on("GET", "/web_api/products",
            FakeReply(200, R"({"Products":[{"Product":{"id":" 777 ","url":{"http":"http://loja/bone",)"
                           R"("https":"https://loja/bone"}}}]})"));
  server.on("PUT", "/web_api/products/777", FakeReply(200, R"({"message":"Saved","id":"777","code":200})"));
  client.SyncProducts();  // products only get price, stock and availability
  const auto lookups = Requests("GET", "/web_api/products");
  ASSERT_EQ(lookups.size(), 1u);  // found by the reference: no bar code lookup
  const auto put = Requests("PUT", "/web_api/products/777");
  ASSERT_EQ(put.size(), 1u);
  EXPECT_EQ(put[0].body, R"({"Product":{"reference":"BONE&1 A","ean":"","price":"25.00",)"
                         R"("promotional_price":0,"stock":"0","available":1,"cost_price":0}})");
  EXPECT_EQ(test::DomainTestEnv::queryText(env.main(), "select PERMALINK from INTEGRACAO_PRODUTOS where PRODUTO_ID = 777"),
            "https://loja/bone");
  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PRODUTOS_FILA"), 0);
}

TEST_F(TrayClient, AFailedUploadKeepsItsQueueRow) {
  struct Case {
    const char* what;
    FakeReply put;
    bool syncProducts;
    FakeReply post;
    long long queued;  // rows left in the queue
    std::size_t posts;
  };
  const Case cases[] = {
      {"store error and a refused new product", FakeReply(500, "{}"), true, FakeReply(400, R"({"causes":["x"]})"), 1, 1},
      {"no answer at all", FakeReply::Dropped(), true, FakeReply(503, "{}"), 2, 1},
      {"unknown products are not created", FakeReply(200, "{}"), false, FakeReply(201, "{}"), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    env.main().run("delete from INTEGRACAO_PRODUTOS_FILA");
    env.main().run("insert into INTEGRACAO_PRODUTOS_FILA values (1, 4, 'CAM01')");
    env.main().run("insert into INTEGRACAO_PRODUTOS_FILA values (1, 4, 'BONE&1 A')");
    HttpTestServer store;
    store.on("PUT", "/web_api/products/801", c.put);
    store.on("GET", "/web_api/products", FakeReply(200, R"({"Products":[]})"));
    store.on("POST", "/web_api/products", c.post);
    client.Auth().BaseUrl = store.baseUrl();
    client.Auth().SyncProducts = c.syncProducts;
    client.PrepareAuth();
    client.SyncProducts();
    EXPECT_EQ(Count("select count(*) from INTEGRACAO_PRODUTOS_FILA"), c.queued);
    std::size_t posts = 0;
    for (const auto& r : store.requests()) posts += r.method == "POST" && r.path == "/web_api/products";
    EXPECT_EQ(posts, c.posts);
  }
  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PRODUTOS_FILA where CODIGO_PRODUTO = 'CAM01'"), 0);
  ExpectNoSecretLogged();
}

// ---------------------------------------------------------------------------
// Invoices

TEST_F(TrayClient, InvoicesCarryTheirCfopsAndTheNfeXml) {
  const std::string key = "41260312345678000195550010000001231000001234";
  const std::string refusedKey = "41260312345678000195550010000001251000001256";
  std::filesystem::create_directories(nfe.file("2026/03/Email"));
  {
    std::ofstream xml(nfe.file("2026/03/Email/" + key + "-nfe.xml"));
    xml << "  <nfeProc versao=\"4.00\"><NFe/></nfeProc>\n";
  }
  std::ofstream(nfe.file("2026/03/Email/" + refusedKey + "-nfe.xml")) << "<nfeProc/>";
  {
    std::ofstream outside(nfe.file("2026/03/secret-nfe.xml"));
    outside << "<secret/>";
  }
  env.main().run(
      "insert into FX_INTEGRACAO_FATURAS (CODIGO_FILIAL, ENVIRONMENT, CODIGO_FATURA, SYNC, CODIGO_PEDIDO, ORDER_ID, "
      "DATA_EMISSAO, NUMERO_FATURA, SERIE_FATURA, TOTAL_FATURA, CHAVE_ACESSO, FILIAL_FATURA) values "
      "(1, 4, 700, 0, 600, 5001, '05.03.2026', '000123', '1', 215.5, '" + key + "', 1)");
  env.main().run(
      "insert into FX_INTEGRACAO_FATURAS (CODIGO_FILIAL, ENVIRONMENT, CODIGO_FATURA, SYNC, CODIGO_PEDIDO, ORDER_ID, "
      "DATA_EMISSAO, NUMERO_FATURA, SERIE_FATURA, TOTAL_FATURA, CHAVE_ACESSO, FILIAL_FATURA) values "
      "(1, 4, 701, 0, 601, 5002, '05.03.2026', '000124', '1', 10, '../secret', 1)");
  env.main().run(
      "insert into FX_INTEGRACAO_FATURAS (CODIGO_FILIAL, ENVIRONMENT, CODIGO_FATURA, SYNC, CODIGO_PEDIDO, ORDER_ID, "
      "DATA_EMISSAO, NUMERO_FATURA, SERIE_FATURA, TOTAL_FATURA, CHAVE_ACESSO, FILIAL_FATURA) values "
      "(1, 4, 702, 0, 602, 5003, '05.03.2026', '000125', '1', 10, '" + refusedKey + "', 1)");
  env.main().run("insert into FX_INTEGRACAO_FATURAS_ITEMS values (1, 4, 700, '5.102', 801, 'CAM01', 2, 2, 'CAM01')");
  env.main().run("insert into FX_INTEGRACAO_FATURAS_ITEMS values (1, 4, 700, '6102', 802, 'CAM02', 0, 1, 'CAM02')");
  for (int invoice : {700, 701, 702})
    env.main().run("insert into INTEGRACAO_FATURAS (FILIAL, ENVIRONMENT, CODIGO_FATURA, SYNC) values (1, 4, " +
                   std::to_string(invoice) + ", 0)");
  server.on("POST", "/web_api/orders/5001/invoices", FakeReply(201, R"({"message":"Created"})"));
  server.on("POST", "/web_api/orders/5002/invoices", FakeReply(201, R"({"message":"Created"})"));
  server.on("POST", "/web_api/orders/5003/invoices", FakeReply(502, "{}"));
  client.Auth().Sleep = 250;
  client.SyncSalesOrderInvoices();

  const auto sent = Requests("POST", "/web_api/orders/5001/invoices");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body,
            "{\"issue_date\":\"2026-03-05\",\"number\":\"000123\",\"serie\":\"1\",\"value\":215.5,\"key\":\"" + key +
                "\",\"xml_danfe\":\"<nfeProc versao=\\\"4.00\\\"><NFe\\/><\\/nfeProc>\",\"ProductCfop\":["
                "{\"product_id\":801,\"variation_id\":801,\"cfop\":5102},"
                "{\"product_id\":802,\"variation_id\":802,\"cfop\":6102}]}");
  // A key that is not 44 digits never names a file: the invoice waits, with
  // a row saying why.
  EXPECT_TRUE(Requests("POST", "/web_api/orders/5002/invoices").empty());
  EXPECT_EQ(Requests("POST", "/web_api/orders/5003/invoices").size(), 1u);
  EXPECT_EQ(Count("select count(*) from INTEGRACAO_FATURAS where SYNC = 1"), 1);
  EXPECT_EQ(Count("select SYNC from INTEGRACAO_FATURAS where CODIGO_FATURA = 701"), 0);
  EXPECT_EQ(Count("select SYNC from INTEGRACAO_FATURAS where CODIGO_FATURA = 702"), 0);  // left to the next pass
  const auto rows = records->Logs();
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                          [&](const auto& r) {
                            return r.TIPO == "PEDI" && r.STATUS == 0 && r.CODIGO == "5002" && r.INTEGRACAO == "701" &&
                                   r.MENSAGEM.find("../secret") != std::string::npos;
                          }),
            1);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                          [&](const auto& r) {
                            return r.TIPO == "PEDI" && r.STATUS == 1 && r.CODIGO == "5001" && r.INTEGRACAO == "600" &&
                                   r.MENSAGEM == "Pedido: 600 Nº NF: 000123 Chave ACesso: " + key +
                                                     " alterado com sucesso!";
                          }),
            1);
}

// The NF-e folder as the pass builds it from PATH_NFE_BASE and the company.
TEST_F(TrayClient, TheInvoiceXmlIsFoundThroughThePassSettings) {
  const std::string key = "41260312345678000195550010000001231000001234";
  std::filesystem::create_directories(nfe.file("000000001/2026/03/Email"));
  std::ofstream(nfe.file("000000001/2026/03/Email/" + key + "-nfe.xml")) << "<nfeProc/>\n";
  TIntegrationSettingsRow row;
  row.EnviromClass = "TrayCommerceRESTV1";
  row.PathNfeBase = nfe.path();
  FillSettings(*row.Settings);
  TDmdIntegrationOrvAdm pass{records, TIntegrationPassOptions{logs.path(), {}, {}}};
  pass.LoadIntegrationSettings(client, row);
  client.PrepareAuth();
  env.main().run(
      "insert into FX_INTEGRACAO_FATURAS (CODIGO_FILIAL, ENVIRONMENT, CODIGO_FATURA, SYNC, CODIGO_PEDIDO, ORDER_ID, "
      "DATA_EMISSAO, NUMERO_FATURA, SERIE_FATURA, TOTAL_FATURA, CHAVE_ACESSO, FILIAL_FATURA) values "
      "(1, 4, 700, 0, 600, 5001, '05.03.2026', '000123', '1', 215.5, '" + key + "', 1)");
  env.main().run("insert into FX_INTEGRACAO_FATURAS_ITEMS values (1, 4, 700, '5.102', 801, 'CAM01', 2, 2, 'CAM01')");
  env.main().run("insert into INTEGRACAO_FATURAS (FILIAL, ENVIRONMENT, CODIGO_FATURA, SYNC) values (1, 4, 700, 0)");
  server.on("POST", "/web_api/orders/5001/invoices", FakeReply(201, R"({"message":"Created"})"));
  client.SyncSalesOrderInvoices();

  const auto sent = Requests("POST", "/web_api/orders/5001/invoices");
  ASSERT_EQ(sent.size(), 1u);
  const json::Object body = ParseObject(sent[0].body);
  const json::Value* xml = body.Find("xml_danfe");
  ASSERT_NE(xml, nullptr) << sent[0].body;
  EXPECT_EQ(xml->AsString(), "<nfeProc/>");
  EXPECT_EQ(Count("select SYNC from INTEGRACAO_FATURAS where CODIGO_FATURA = 700"), 1);
}

}  // namespace
}  // namespace orv
