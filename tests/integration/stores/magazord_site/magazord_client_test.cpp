// The Magazord site client against a fake platform: product, size, stock and
// price uploads, delivered-order statuses and invoices, on the test database.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "catalogue_fixtures.h"
#include "codepage.h"
#include "domain_test_env.h"
#include "fixed_clock.h"
#include "fixture_tables.h"
#include "http_test_server.h"
#include "integration_fixtures.h"
#include "db/integration_lookups_db.h"
#include "integration_test_support.h"
#include "json_text.h"
#include "lib_json.h"
#include "magazord_marketplace/magazord_marketplace_v1.h"
#include "magazord_site/magazord_rest_v1.h"
#include "db/quote_saving_db.h"
#include "tables/test_schema.h"
#include "test_database.h"

namespace orv {
namespace {

using test::FakeReply;
using test::HttpTestServer;

const char* const kKey = "41260312345678000199550010000012341000012345";

// CAM01: colour 15;Azul, grid stock with sizes P (known to the platform) and
// M (new), list price 99.99 in table 1 (platform table 77), maximum discount
// 10, stock -10 of size P. BONE1: no grid, already on the platform. SEMCAT:
// its group has no platform category. Invoice 900 of order 70 (document
// "MZ-1001"), queued as delivered.
const char* const kMagazordClientRows = R"(
insert into COLECOES (CODIGO, DESCRICAO, ORVREP, ATIVO) values (1, 'VERAO', 1, 'S');
insert into GRUPO (CODIGO, DESCRICAO, GRUPO, MAGENTO_CATEGORIA) values (5, 'CAMISAS', 50, 500);
insert into GRUPO (CODIGO, DESCRICAO, GRUPO, MAGENTO_CATEGORIA) values (6, 'SEM', 60, -1);
insert into CORES (CODIGO, DESCRICAO) values ('AZ', 'AZUL');
insert into INTEGRACAO_CORES values ('AZ', 1, 4, '15;Azul');
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, GRUPO, PESO, CODIGO_NCMSH, PROMOCAO, TAB_PROM,
  ESTOQUE_GRADE, CORES, FILIAL, DESCONTO_MAXIMO, CEST)
  values ('CAM01', 'camisa polo', 'PA', 'S', 1, 5, 0.257, '61051000', 'SIM', 2, 'S', 'AZ', 1, 10, 2800100);
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, GRUPO, ESTOQUE_GRADE, FILIAL)
  values ('BONE1', 'bone', 'PA', 'S', 1, 5, 'N', 1);
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, GRUPO, ESTOQUE_GRADE, FILIAL)
  values ('SEMCAT', 'sem', 'PA', 'S', 1, 6, 'N', 1);
insert into PRODUTO_ECOMMERCE (PRODUTO, SINCRONIZAR, VISIBILIDADE, MARCA_ID, DATA_PREVENDA)
  values ('CAM01', 'S', 1, 9, '2026-03-01 10:20:30');
insert into PRODUTO_ECOMMERCE (PRODUTO, SINCRONIZAR, VISIBILIDADE, MARCA_ID) values ('BONE1', 'S', 1, 9);
insert into PRODUTO_ECOMMERCE (PRODUTO, SINCRONIZAR, VISIBILIDADE, MARCA_ID) values ('SEMCAT', 'S', 1, 9);
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('7890000000101', 'CAM01', 1, 1, 'P');
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('7890000000102', 'CAM01', 1, 2, 'M');
insert into INTEGRACAO_SYNC_PRODUTOS values (1, 4, 'CAM01');
insert into INTEGRACAO_SYNC_PRODUTOS values (1, 4, 'BONE1');
insert into INTEGRACAO_SYNC_PRODUTOS values (1, 4, 'SEMCAT');
insert into INTEGRACAO_PRODUTOS_FILA values (1, 4, 'CAM01');
insert into INTEGRACAO_PRODUTOS_FILA values (1, 4, 'BONE1');
insert into INTEGRACAO_PRODUTOS_FILA values (1, 4, 'SEMCAT');
insert into TABELA (CODIGO, NOME) values (1, 'VAREJO');
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('1', 'CAM01', 1, 99.99);
insert into INTEGRACAO_TABELAS values (1, 4, 1, 77);
insert into FX_POSICAO_ESTOQUE (PROCEDIMENTO, PRODUTO, FILIAL, TIPO, SALDO_ESTOQUE, SALDO_GD01)
  values ('P_POSICAO_ESTOQUE_ECOMM', 'CAM01', 1, 'S', -10, -10);
insert into FX_POSICAO_ESTOQUE (PROCEDIMENTO, PRODUTO, FILIAL, TIPO, SALDO_ESTOQUE)
  values ('P_POSICAO_ESTOQUE_ECOMM', 'BONE1', 1, 'S', 4);
insert into FX_INTEGRACAO_FATURAS (CODIGO_FILIAL, ENVIRONMENT, CODIGO_FATURA, SYNC, CODIGO_PEDIDO, CODIGO_ORCAMENTO,
  ORDER_ID, DATA_EMISSAO, NUMERO_FATURA, SERIE_FATURA, TOTAL_FATURA, CHAVE_ACESSO, FILIAL_FATURA, VALOR_FRETE,
  TIPO_NUM_CONHEC, NUM_CONHEC, DOCUMENTO_PEDIDO, DATA_EMISSAO_HORA, EXPED_DATA_CHEGADA)
  values (1, 4, 900, 0, 70, 300, 5001, '2026-03-09', '000001234', '1', 150.5,
  '41260312345678000199550010000012341000012345', 1, 10, 'SRO', '', 'MZ-1001', '2026-03-09 14:05:06',
  '2026-03-10 09:00:00');
insert into INTEGRACAO_FATURAS (FILIAL, ENVIRONMENT, CODIGO_FATURA, SYNC) values (1, 4, 900, 0);
insert into INTEGRA_PEDIDO_STATUS_FILA values (1, 4, 70, 1);
insert into ORCAMENTO (CODIGO, FILIAL) values (300, 1);
insert into INTEGRACAO_PEDIDOS (LANCAMENTO, MOVIMENTO, ID, SYNC_STATUS, ENVIRONMENT) values (300, 'ORC', 7002, 0, 4);
insert into INTEGRACOES_FORMAS_PGTOS values (1, 4, 'CC', 'CAR');
insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('508FAT', 1, 'AB');
insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('508FAT', 2, 'XY');
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, GRUPO, ESTOQUE_GRADE, FILIAL)
  values ('1234', 'tenis', 'PA', 'S', 1, 5, 'S', 1);
insert into PRODUTO_ECOMMERCE (PRODUTO, SINCRONIZAR, VISIBILIDADE, MARCA_ID) values ('1234', 'S', 1, 9);
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('7890000000421', '1234', 1, 3, '42');
insert into INTEGRACAO_SYNC_PRODUTOS values (1, 4, '1234');
insert into FX_POSICAO_ESTOQUE (PROCEDIMENTO, PRODUTO, FILIAL, TIPO, SALDO_ESTOQUE, SALDO_GD03)
  values ('P_POSICAO_ESTOQUE_ECOMM', '1234', 1, 'S', 5, 5);
insert into FX_ORCAMENTO_ITEMS_VARIACAO (ORCAMENTO, SKU_PREFIXO, QUANTIDADE) values (300, 'AB1234-42', 2);
insert into FX_ORCAMENTO_ITEMS_VARIACAO (ORCAMENTO, SKU_PREFIXO, QUANTIDADE) values (300, 'AB1234-43', 0);
)";

std::string MagazordClientSchema() {
  std::string integration = test::IntegrationFixtureScript();
  for (const char* table : {"PRODUTO", "GRUPO", "FILIAL", "DETALHES", "DETALHES_ITENS", "VENDEDOR"}) {
    const std::string ddl(test::FindTableSchema(table)->ddl);
    if (const auto at = integration.find(ddl); at != std::string::npos) integration.erase(at, ddl.size());
  }
  return test::CatalogueFixtureScript() + integration + std::string(test::ddl::kIntegracaoFaturas) + kMagazordClientRows;
}

json::Value Parse(const std::string& text) { return json::Parse(text); }

// A copy of a body sent, kept for support: it holds the buyer's document and
// address, so it is the service's user's only, and it is the JSON as sent.
void ExpectSupportCopy(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  ASSERT_TRUE(fs::exists(file)) << file;
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write) << file;
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(in.get(), '{') << file;
}

// Whether the log rows after the first `from` hold one of kind TIPO (any when
// empty) whose message carries every text given.
bool RowSays(const std::vector<TIntegrationLogRow>& rows, std::size_t from, const std::string& kind,
             const std::vector<std::string>& texts) {
  for (std::size_t i = from; i < rows.size(); ++i) {
    if (!kind.empty() && rows[i].TIPO != kind) continue;
    bool all = true;
    for (const std::string& t : texts) all = all && rows[i].MENSAGEM.find(t) != std::string::npos;
    if (all) return true;
  }
  return false;
}

// The quote writer stands in for the orders domain: it keeps what it was
// given and makes the quote row; links and lookups are the database's.
class RecordingQuotes : public TQuoteSavingDb {
 public:
  explicit RecordingQuotes(test::DomainTestEnv& env) : env_(env) {}
  // The success row is logged by the client (to the recording records), and
  // the record kept by the client after the write.
  bool WritesImportRow() const override { return false; }
  bool WritesRecord() const override { return false; }
  bool WriteQuote(TOrvModelSalesOrder& order, const TQuoteWriteOptions& options, std::string&) override {
    if (order.Id <= 0) order.Id = 400 + static_cast<std::int64_t>(written.size());
    std::string rows =
        "update or insert into ORCAMENTO (CODIGO, FILIAL) values (" + std::to_string(order.Id) + ", 1);\n";
    if (options.Link)
      rows += "update or insert into INTEGRACAO_PEDIDOS values (" + std::to_string(order.Id) + ", 'ORC', " +
              std::to_string(options.Link->ID) + ", 0, " + std::to_string(options.Link->Environment) +
              ") matching (LANCAMENTO, MOVIMENTO);\n";
    env_.main().run(rows);
    written.push_back(Parse(TOrvLibJSON::ObjectToJsonString(&order)).AsObject());
    return true;
  }
  // what a quote holds: as written (no operator here)
  std::optional<TOrvQuoteDigests> QuoteDigests(std::int32_t) override { return TOrvQuoteDigests{}; }
  std::vector<json::Object> written;

 private:
  test::DomainTestEnv& env_;
};

template <class Client>
class MagazordFixture : public ::testing::Test {
 protected:
  MagazordFixture() {
    SetIntegrationRecords(records);
    SetIntegrationLookups(std::make_shared<TIntegrationLookupsDb>());
    SetQuoteSaving(quotes);
    Configure(client);
  }
  void Configure(Client& c) {
    TOrvIntegrationAuth& a = c.Auth();
    a.CompanyID = 1;
    a.EnviromentID = 4;
    a.BaseUrl = server.baseUrl();
    a.ResourceURI = "/api";
    a.ConsumerKey = "mz-user";
    a.ConsumerSecret = "mz-s3cr3t";
    a.Authentication = 2;
    a.SyncInventory = true;
    a.SyncPricesList = true;
    a.PathNfe = nfe.path();
    c.SetLogFolder(logs.path());
    c.PrepareAuth();
  }
  // The client of the same row as the next pass makes it.
  std::unique_ptr<Client> NextPass() {
    auto c = std::make_unique<Client>();
    Configure(*c);
    c->Auth().DataUpdate = client.Auth().DataUpdate;
    c->Auth().OrderSync = client.Auth().OrderSync;
    return c;
  }
  // The log rows written so far, as "TIPO|CODIGO|INTEGRACAO|STATUS|MENSAGEM" lines.
  std::string LogText() {
    std::string all;
    for (const auto& r : records->Logs())
      all += r.TIPO + "|" + r.CODIGO + "|" + r.INTEGRACAO + "|" + std::to_string(r.STATUS) + "|" + r.MENSAGEM + "\n";
    return all;
  }
  ~MagazordFixture() override {
    BackgroundRunner::Instance().Drain(std::chrono::seconds(10));
    SetQuoteSaving(nullptr);
    SetIntegrationLookups(nullptr);
    SetIntegrationRecords(nullptr);
  }

  long long Count(const std::string& sql) { return test::DomainTestEnv::queryInt(env.main(), sql); }

  std::vector<test::RecordedRequest> Requests(const std::string& method, const std::string& path) const {
    std::vector<test::RecordedRequest> out;
    for (const auto& r : server.requests())
      if (r.method == method && r.path == path) out.push_back(r);
    return out;
  }

  test::FixedClock clock{EncodeDateTime(2026, 3, 10, 10, 0, 0)};
  test::TempDir logs{"mzlogs"};
  test::TempDir nfe{"mznfe"};
  test::DomainTestEnv env{MagazordClientSchema(), false};
  HttpTestServer server;
  std::shared_ptr<test::MemoryRecords> records = std::make_shared<test::MemoryRecords>();
  std::shared_ptr<RecordingQuotes> quotes = std::make_shared<RecordingQuotes>(env);
  Client client;
};

class MagazordClient : public MagazordFixture<TOrvMagazordRESTV1> {};
class MagazordMarket : public MagazordFixture<TOrvMagazordMktPlaceRESTV1> {};

TEST(MagazordRules, StoreNumberEncodingAndWindows) {
  struct Store {
    const char* codigoLoja;
    std::int32_t expected;
  };
  for (const Store& c : {Store{"", 3}, Store{"0", 3}, Store{"abc", 3}, Store{"-2", 3}, Store{" 7 ", 7}})
    EXPECT_EQ(TOrvMagazordRESTV1::StoreNumber(c.codigoLoja, 3), c.expected) << c.codigoLoja;

  // Every character that could end a path segment or start a query is encoded.
  EXPECT_EQ(TOrvMagazordRESTV1::EncodeURLValue(" AB 1/2?x#y&z+w%.-_ "), "AB%201%2F2%3Fx%23y%26z%2Bw%25.-_");
  EXPECT_EQ(TOrvMagazordRESTV1::EncodeURLValue("CAMISÃO"), "CAMIS%C3%83O");

  // Ten days since the last pass and the week before it: one window a day to
  // today.
  const TDateTime now = EncodeDateTime(2026, 3, 10, 10, 0, 0);
  const auto days = TOrvMagazordRESTV1::OrderDays(now - 10 - TOrvMagazordRESTV1::kOrderMarginDays, now);
  ASSERT_EQ(days.size(), 18u);
  EXPECT_EQ(days.front(), now - 17);
  EXPECT_EQ(days[1], EncodeDate(2026, 2, 22));
  EXPECT_EQ(days.back(), EncodeDate(2026, 3, 10));
  // Never synchronised: the last week (OrdersSince), not every day since the epoch.
  EXPECT_EQ(TOrvMagazordRESTV1::OrderDays(now - TOrvFactoryIntegrationBase::kFirstPassDays, now).size(), 8u);

  EXPECT_EQ(TOrvMagazordRESTV1::IsoDateTime(EncodeDateTime(2026, 3, 1, 10, 20, 30, 5)), "2026-03-01T10:20:30.005Z");
  EXPECT_EQ(TOrvMagazordRESTV1::StrToDateYMD("2026-03-09 14:00:00"), EncodeDate(2026, 3, 9));
  EXPECT_EQ(TOrvMagazordRESTV1::StrToDateYMD("2026-02-30"), 0);
  EXPECT_EQ(TOrvMagazordRESTV1::GetPhoneDdd("(44)99876-5432"), 44);
  EXPECT_EQ(TOrvMagazordRESTV1::GetPhoneNumber("(44)99876-5432"), 998765432);
  EXPECT_EQ(TOrvMagazordRESTV1::GetPhoneNumber("(44)"), 0);
  EXPECT_EQ(TOrvMagazordRESTV1::SkuToMainCode("1234-42"), "1234");
  EXPECT_EQ(TOrvMagazordRESTV1::SkuToMainCode(" 1234 "), "1234");
}

TEST_F(MagazordClient, NewGridProductWithSizesStockAndPrices) {
  server.on("GET", "/api/v2/site/produto/CAM01", FakeReply(404, R"({"status":"error"})"));
  server.on("POST", "/api/v2/site/produto", FakeReply(201, R"({"status":"success"})"));
  server.on("GET", "/api/v2/site/produto/CAM01/derivacao/CAM01-P", FakeReply(200, R"({"status":"success"})"));
  server.on("PUT", "/api/v2/site/produto/CAM01/derivacao/CAM01-P", FakeReply(200, R"({"status":"success"})"));
  server.on("POST", "/api/v2/site/produto/CAM01/derivacao", FakeReply(201, R"({"status":"success"})"));
  server.on("GET", "/api/v1/listEstoque",
            FakeReply(200, R"({"data":[{"quantidadeReservadoSaida":2,"quantidadePrevistaEntrada":5}]})"));
  server.on("POST", "/api/v1/estoque", FakeReply(200, "{}"));
  server.on("POST", "/api/v1/preco", FakeReply(200, "{}"));
  client.DoSyncProduct("CAM01", false);

  // Basic authentication on every request.
  for (const auto& r : server.requests()) EXPECT_EQ(r.header("Authorization").rfind("Basic ", 0), 0u) << r.target;

  const auto posted = Requests("POST", "/api/v2/site/produto");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].body,
            R"({"codigo":"CAM01","nome":"Camisa Polo","marca":9,"peso":0.26,"altura":0,"largura":0,)"
            R"("comprimento":0,"unidadeMedida":"","origemFiscal":0,"ativo":true,"derivacoes":[1,2],)"
            R"("categorias":[500],"ncm":"61051000","cest":"2800100","produtoLoja":[{"loja":1,)"
            R"("titulo":"Camisa Polo","tituloComplemento":"","descricao":"","descricaoResumida":"Camisa Polo"}],)"
            R"("dataLancamento":"2026-03-01T10:20:30.000Z"})");

  // P is known: updated; M is new: created; each gets its stock at once.
  const auto put = Requests("PUT", "/api/v2/site/produto/CAM01/derivacao/CAM01-P");
  ASSERT_EQ(put.size(), 1u);
  EXPECT_EQ(put[0].body,
            R"({"codigo":"CAM01-P","nome":"P","peso":0.26,"altura":0,"largura":0,"comprimento":0,"ativo":true,)"
            R"("ean":"7890000000101","derivacoes":[{"derivacao":1,"valor":"Azul"},{"derivacao":2,"valor":"P"}],)"
            R"("lojas":[1]})");
  ASSERT_EQ(Requests("POST", "/api/v2/site/produto/CAM01/derivacao").size(), 1u);
  const auto stockReads = Requests("GET", "/api/v1/listEstoque");
  ASSERT_EQ(stockReads.size(), 2u);
  EXPECT_EQ(stockReads[0].query, "produto=CAM01-P");
  EXPECT_EQ(stockReads[1].query, "produto=CAM01-M");
  // The site's reservation (2) is added, as it takes it off again; the 5 on
  // their way are not for sale. The stock -10 sends as 0, plus the 2.
  const auto stock = Requests("POST", "/api/v1/estoque");
  ASSERT_EQ(stock.size(), 2u);
  EXPECT_EQ(stock[0].body,
            R"({"produto":"CAM01-P","deposito":1,"quantidade":2,"tipo":4,"tipoOperacao":0,"origemMovimento":8})");

  // 10 % off 99.99 in platform table 77, for each size.
  const auto prices = Requests("POST", "/api/v1/preco");
  ASSERT_EQ(prices.size(), 1u);
  const json::Value array = Parse(prices[0].body);
  ASSERT_TRUE(array.IsArray());
  ASSERT_EQ(array.AsArray().size(), 2u);
  EXPECT_EQ(json::Write(array.AsArray()[0]),
            R"({"produto":"CAM01-P","tabelaPreco":77,"precoAntigo":99.99,"precoVenda":89.99,"percentualDesconto":10})");

  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PRODUTOS_FILA where CODIGO_PRODUTO = 'CAM01'"), 0);
  BackgroundRunner::Instance().Drain(std::chrono::seconds(10));
  bool stockLogged = false;
  for (const auto& row : records->Logs())
    if (row.TIPO == "ESTO")
      stockLogged = row.MENSAGEM.find("Reserva Plataforma: 2\rEstoque: 2") != std::string::npos;
  EXPECT_TRUE(stockLogged);
}

TEST_F(MagazordClient, QueueExistingProductAndMissingCategory) {
  client.Auth().CodigoLoja = "7";
  server.on("GET", "/api/v2/site/produto/BONE1", FakeReply(200, R"({"status":"success"})"));
  server.on("PUT", "/api/v2/site/produto/BONE1", FakeReply(200, R"({"status":"success"})"));
  server.on("GET", "/api/v1/listEstoque", FakeReply(500, "{}"));
  server.on("POST", "/api/v1/estoque", FakeReply(200, "{}"));
  server.on("POST", "/api/v1/preco", FakeReply(200, "{}"));
  // CAM01 is refused: it still leaves the queue, with no stock or prices.
  server.on("GET", "/api/v2/site/produto/CAM01", FakeReply(404, "{}"));
  server.on("POST", "/api/v2/site/produto", FakeReply(422, R"({"status":"error"})"));
  client.SyncProducts();

  const auto put = Requests("PUT", "/api/v2/site/produto/BONE1");
  ASSERT_EQ(put.size(), 1u);
  const json::Object body = Parse(put[0].body).AsObject();
  EXPECT_EQ(body.Find("derivacoes"), nullptr);
  EXPECT_EQ(body.Find("dataLancamento"), nullptr);
  EXPECT_NE(json::Write(*body.Find("produtoLoja")).find(R"("loja":7,)"), std::string::npos);
  // No grid: the product's own stock, no reservation read.
  const auto stock = Requests("POST", "/api/v1/estoque");
  ASSERT_EQ(stock.size(), 1u);
  EXPECT_EQ(Parse(stock[0].body).AsObject().Find("quantidade")->NumberText(), "4");
  // No price of BONE1 in the linked tables: no price is posted, and BONE1 stays queued with a row saying so.
  EXPECT_TRUE(Requests("POST", "/api/v1/preco").empty());
  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PRODUTOS_FILA where CODIGO_PRODUTO = 'BONE1'"), 1);

  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PRODUTOS_FILA"), 2);
  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PRODUTOS_FILA where CODIGO_PRODUTO = 'SEMCAT'"), 1);
  EXPECT_TRUE(Requests("GET", "/api/v2/site/produto/SEMCAT").empty());
  BackgroundRunner::Instance().Drain(std::chrono::seconds(10));
  bool missing = false, noPrice = false;
  for (const auto& row : records->Logs()) {
    if (row.TIPO == "PREC" && row.CODIGO == "BONE1")
      noPrice = row.STATUS == 0 && row.MENSAGEM.find("Preço não enviado") != std::string::npos;
    if (row.TIPO == "PROD" && row.CODIGO == "SEMCAT" && row.STATUS == 0)
      missing = row.MENSAGEM.find("Categoria") != std::string::npos;
  }
  EXPECT_TRUE(missing);
  EXPECT_TRUE(noPrice);
}

TEST_F(MagazordClient, DeliveredStatusAndInvoice) {
  server.on("PUT", "/api/v2/site/pedido/MZ-1001/situacao", FakeReply(200, "{}"));
  server.on("POST", "/api/v2/site/pedido/MZ-1001/notaFiscal", FakeReply(200, "{}"));
  {
    const std::filesystem::path dir = std::filesystem::path(nfe.path()) / "2026" / "03" / "Email";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / (std::string(kKey) + "-nfe.xml")) << "  <nfeProc>ok</nfeProc>\n";
  }
  client.SyncSalesOrderStatus();
  EXPECT_EQ(Count("select count(*) from INTEGRA_PEDIDO_STATUS_FILA"), 0);

  client.SyncSalesOrderInvoices();
  const auto invoice = Requests("POST", "/api/v2/site/pedido/MZ-1001/notaFiscal");
  ASSERT_EQ(invoice.size(), 1u);
  EXPECT_EQ(json::Write(Parse(invoice[0].body)),
            json::Write(Parse(R"({"situacao":6,"pedidoRastreio":{"codigoRastreio":"","link":)"
            R"("https://rastreamento.magazord.com.br/correios.php?objeto="},"notaFiscal":[{"numero":1234,"serie":1,)"
            R"("chave":"41260312345678000199550010000012341000012345","data":"2026-03-09 14:05:06",)"
            R"("valorFrete":10,"valor":150.5,"situacao":3,"tipo":1,"xml":"<nfeProc>ok</nfeProc>",)"
            R"("notificaTransportadora":true}]})")));
  std::vector<std::string> statuses;
  for (const auto& r : Requests("PUT", "/api/v2/site/pedido/MZ-1001/situacao")) statuses.push_back(r.body);
  EXPECT_EQ(statuses, (std::vector<std::string>{R"({"situacao":8})", R"({"situacao":5})", R"({"situacao":6})",
                                                R"({"situacao":7})"}));
  EXPECT_EQ(Count("select SYNC from INTEGRACAO_FATURAS where CODIGO_FATURA = 900"), 1);
  ExpectSupportCopy(std::filesystem::path(logs.path()) / "_MZ-1001_magazord_nfe.json");

  // A status that is not a whole number, or a blank order, sends nothing.
  const auto before = server.requests().size();
  EXPECT_FALSE(client.SetPedidoSituacaoText("MZ-1001", "5a"));
  EXPECT_FALSE(client.SetPedidoSituacao(" ", 5));
  EXPECT_EQ(server.requests().size(), before);
}

TEST_F(MagazordClient, RefusedInvoice) {
  server.on("PUT", "/api/v2/site/pedido/MZ-1001/situacao", FakeReply(200, "{}"));
  server.on("POST", "/api/v2/site/pedido/MZ-1001/notaFiscal", FakeReply(400, R"({"message":"invalid"})"));
  server.on("POST", "/api/v2/site/pedido/MZ-1001/notaFiscal",
            FakeReply(400, std::string(R"({"message":"Nota )") + kKey + R"( ja cadastrada"})"));
  const std::filesystem::path dir = std::filesystem::path(nfe.path()) / "2026" / "03" / "Email";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / (std::string(kKey) + "-nfe.xml")) << "<nfeProc>ok</nfeProc>";
  // Refused for another reason: stays pending.
  client.SyncSalesOrderInvoices();
  EXPECT_EQ(Count("select SYNC from INTEGRACAO_FATURAS where CODIGO_FATURA = 900"), 0);
  // Refused as already there (its key in the message): marked as sent, without
  // the statuses after the upload.
  client.SyncSalesOrderInvoices();
  EXPECT_EQ(Count("select SYNC from INTEGRACAO_FATURAS where CODIGO_FATURA = 900"), 1);
  EXPECT_EQ(Requests("PUT", "/api/v2/site/pedido/MZ-1001/situacao").size(), 2u);
}

// Without its NF-e XML an invoice is not sent: nothing reaches the store, it
// stays unsent, and one row a run names it and the file looked for; the pass
// that finds the file sends it.
TEST_F(MagazordClient, AnInvoiceWaitsForItsXml) {
  server.on("PUT", "/api/v2/site/pedido/MZ-1001/situacao", FakeReply(200, "{}"));
  server.on("POST", "/api/v2/site/pedido/MZ-1001/notaFiscal", FakeReply(200, "{}"));
  auto refusals = std::make_shared<ReportedOnce>();
  client.SetRefusalsLogged(refusals);
  const std::filesystem::path dir = std::filesystem::path(nfe.path()) / "2026" / "03" / "Email";
  const std::string file = (dir / (std::string(kKey) + "-nfe.xml")).string();
  client.SyncSalesOrderInvoices();
  client.SyncSalesOrderInvoices();
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(Count("select SYNC from INTEGRACAO_FATURAS where CODIGO_FATURA = 900"), 0);
  BackgroundRunner::Instance().Drain(std::chrono::seconds(10));
  std::vector<std::string> rows;
  for (const auto& r : records->Logs())
    if (r.TIPO == "PEDI" && r.STATUS == 0) rows.push_back(r.CODIGO + " " + r.INTEGRACAO + " " + r.MENSAGEM);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].rfind("5001 900 ", 0), 0u) << rows[0];
  EXPECT_NE(rows[0].find(file), std::string::npos) << rows[0];

  std::filesystem::create_directories(dir);
  std::ofstream(file) << "<nfeProc>ok</nfeProc>";
  client.SyncSalesOrderInvoices();
  ASSERT_EQ(Requests("POST", "/api/v2/site/pedido/MZ-1001/notaFiscal").size(), 1u);
  EXPECT_NE(Requests("POST", "/api/v2/site/pedido/MZ-1001/notaFiscal")[0].body.find("<nfeProc>ok<\\/nfeProc>"),
            std::string::npos);
  EXPECT_EQ(Count("select SYNC from INTEGRACAO_FATURAS where CODIGO_FATURA = 900"), 1);
}

const char* const kOrderA1 = R"({"status":"success","data":{"id":7001,"codigo":"A1","dataHora":"2026-03-09 14:00:00",
  "valorProduto":"100.00","valorFrete":"10.00","valorDesconto":"5.00","valorTotal":"105.00","pedidoSituacao":4,
  "pedidoSituacaoDescricao":"aprovado","pessoaId":55,"email":"cli@x.com","logradouro":"rua a","numero":"10",
  "bairro":"centro","cep":"87000-100","cidadeNome":"maringa","estadoSigla":"pr","formaPagamentoId":"cc",
  "formaPagamentoNome":"cartao","condicaoPagamentoNome":" 1x","marketplaceNome":"loja",
  "arrayPedidoRastreio":[
    {"pedidoItem":[{"quantidade":1,"valorUnitario":"50.00","valorItem":"50.00","valorDesconto":"5.00",
       "produtoId":11,"produtoDerivacaoCodigo":"CAM01-P","produtoDerivacaoId":111,"ean":"7890000000101"},
      {"quantidade":1,"valorUnitario":"30.00","valorItem":"30.00","produtoId":11,
       "produtoDerivacaoCodigo":"CAM01-M","produtoDerivacaoId":112}]},
    {"pedidoItem":[{"quantidade":2,"valorUnitario":"10.00","valorItem":"20.00","produtoId":12,
       "produtoDerivacaoCodigo":"BONE1","produtoDerivacaoId":121}]}]}})";

const char* const kPerson55 = R"({"status":"success","data":{"tipo":2,"cpfCnpj":"12.345.678/0001-99","nome":"acme ltda",
  "nomeFantasia":"acme","dataFundacao":"2001-05-06","inscricaoEstadual":"isento","contribuinteIcms":9,
  "optanteSimplesNacional":0,"pessoaEndereco":[{"id":1}],
  "pessoaContato":[{"tipo":1,"contato":"(44)99876-5432"},{"tipo":4,"contato":"fin@acme.com"},{"tipo":6,"contato":"x"}]}})";

TEST_F(MagazordClient, ADayListingNotAnsweredKeepsDataUpdate) {
  client.Auth().DataUpdate = EncodeDateTime(2026, 3, 9, 10, 0, 0);
  server.on("GET", "/api/v2/site/loja", FakeReply(200, R"({"data":{"items":[{"id":3,"codigo":0}]}})"));
  server.on("GET", "/api/v2/site/pedido", FakeReply(502, "{}"));
  server.on("GET", "/api/v2/site/pedido", FakeReply(200, R"({"status":"success","data":{"items":[]}})"));

  client.SyncSalesOrder();

  EXPECT_GT(Requests("GET", "/api/v2/site/pedido").size(), 1u);  // the other days are still read
  EXPECT_TRUE(client.DataUpdateKept());
}

// ORDER_STATUS as typed: an empty entry refuses the list with its row and
// nothing is asked for; blanks around the ids never reach the filter.
TEST_F(MagazordClient, TheStatusListIsSentTrimmedAndAnEmptyEntryRefused) {
  client.Auth().DataUpdate = EncodeDateTime(2026, 3, 10, 10, 0, 0);
  server.on("GET", "/api/v2/site/loja", FakeReply(200, R"({"data":{"items":[{"id":3,"codigo":0}]}})"));
  server.on("GET", "/api/v2/site/pedido", FakeReply(200, R"({"status":"success","data":{"items":[]}})"));
  client.Auth().OrderStatus = "1,,4";
  client.SyncSalesOrder();
  EXPECT_TRUE(Requests("GET", "/api/v2/site/pedido").empty());
  EXPECT_TRUE(client.DataUpdateKept());
  const auto rows = records->Logs();
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const auto& r) {
    return r.STATUS == 0 && r.INTEGRACAO == "ORDER_STATUS" && r.MENSAGEM.find("\"1,,4\" recusado") != std::string::npos;
  }));

  client.Auth().OrderStatus = " 1 , 4 ";
  client.SyncSalesOrder();
  const auto listings = Requests("GET", "/api/v2/site/pedido");
  ASSERT_FALSE(listings.empty());
  for (const auto& l : listings) EXPECT_EQ(l.query.rfind("situacao=1,4&", 0), 0u) << l.query;
}

TEST_F(MagazordClient, OrderImportWindowsCancellationAndQuote) {
  client.Auth().DataUpdate = EncodeDateTime(2026, 2, 28, 10, 0, 0);  // ten days ago
  client.Auth().OrderSync = "5";
  client.Auth().DefaultPriceList = 1;
  server.on("GET", "/api/v2/site/loja", FakeReply(200, R"({"data":{"items":[{"id":3,"codigo":0}]}})"));
  server.on("GET", "/api/v2/site/pedido",
            FakeReply(200, R"({"status":"success","data":{"items":[{"id":7001,"codigo":"A1"},)"
                           R"({"id":7002,"codigo":"A2"},{"id":7003,"codigo":""}]}})"));
  server.on("GET", "/api/v2/site/pedido", FakeReply(200, R"({"status":"success","data":{"items":[]}})"));
  server.on("GET", "/api/v2/site/pedido/A1", FakeReply(200, kOrderA1));
  server.on("GET", "/api/v2/site/pedido/A2",
            FakeReply(200, R"({"status":"success","data":{"id":7002,"codigo":"A2","pedidoSituacao":9,)"
                           R"("pedidoSituacaoDescricao":"cancelado"}})"));
  server.on("GET", "/api/v2/site/pessoa/55", FakeReply(200, kPerson55));
  server.on("PUT", "/api/v2/site/pedido/A1/situacao", FakeReply(200, "{}"));
  client.SyncSalesOrder();

  EXPECT_FALSE(client.DataUpdateKept());
  // Statuses "1,2,4", one window a day: 18 per store.
  const auto listings = Requests("GET", "/api/v2/site/pedido");
  ASSERT_EQ(listings.size(), 18u);
  EXPECT_EQ(listings.front().query,
            "situacao=1,2,4&orderDirection=asc&dataHora[gte]=2026-02-21&dataHora[lte]=2026-02-21&loja=3&limit=100&page=1");
  EXPECT_EQ(listings.back().query,
            "situacao=1,2,4&orderDirection=asc&dataHora[gte]=2026-03-10&dataHora[lte]=2026-03-10&loja=3&limit=100&page=1");

  // A2 (status 9) cancels its linked quote with the reason.
  EXPECT_EQ(Count("select count(*) from ORCAMENTO where CODIGO = 300 and DT_CANCELAR is not null and "
                  "MT_CANCELAR containing '9-CANCELADO'"),
            1);

  // A1 becomes a new quote: company 1 (store code 0), the person as a company
  // outside the Simples Nacional, contact 6 ignored, items numbered per group.
  ASSERT_EQ(quotes->written.size(), 1u);
  const json::Object& order = quotes->written[0];
  const std::string text = json::Write(order);
  EXPECT_EQ(json::Write(*order.Find("statusID")), R"("4")") << text;
  const json::Object& people = order.Find("people")->AsObject();
  EXPECT_EQ(json::Write(*people.Find("kindPerson")), "2");
  EXPECT_EQ(json::Write(*people.Find("optanteSimplesNacional")), "false");
  EXPECT_EQ(json::Write(*people.Find("fedCode")), "12345678000199");
  EXPECT_EQ(people.Find("phones")->AsArray().size(), 1u);
  EXPECT_EQ(people.Find("emails")->AsArray().size(), 2u);
  std::vector<std::string> sequences;
  for (const json::Value& item : order.Find("items")->AsArray())
    sequences.push_back(json::Write(*item.AsObject().Find("sequence")));
  EXPECT_EQ(sequences, (std::vector<std::string>{"1", "2", "1"}));
  EXPECT_EQ(order.Find("formPaymentCode")->AsString(), "CAR");
  // Status 4 with ORDER_SYNC 5: the platform is told right after the quote.
  const auto pushed = Requests("PUT", "/api/v2/site/pedido/A1/situacao");
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(pushed[0].body, R"({"situacao":5})");
  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PEDIDOS where ID = 7001 and LANCAMENTO = 400"), 1);
}

// A buyer record that cannot be read (a text that is not UTF-8, a 500, no
// answer, a refusal) leaves the order for the next pass with a row naming it:
// no quote for a nameless customer, no link, no status push. Once the record
// reads, the order arrives.
TEST_F(MagazordClient, AnOrderWhoseBuyerCannotBeReadWaits) {
  client.Auth().OrderSync = "5";
  client.Auth().DefaultPriceList = 1;
  server.on("GET", "/api/v2/site/pedido/A1", FakeReply(200, kOrderA1));
  server.on("PUT", "/api/v2/site/pedido/A1/situacao", FakeReply(200, "{}"));
  const std::string badName = std::string(R"({"status":"success","data":{"tipo":1,"cpfCnpj":"123.456.789-01","nome":"Jo)") +
                              "\xe3\xff" + R"(o","pessoaEndereco":[]}})";
  server.on("GET", "/api/v2/site/pessoa/55", FakeReply(200, badName));
  server.on("GET", "/api/v2/site/pessoa/55", FakeReply(500, R"({"status":"error","message":"falha interna"})"));
  // Dropped twice: a kept connection found closed is tried once more.
  server.on("GET", "/api/v2/site/pessoa/55", FakeReply::Dropped());
  server.on("GET", "/api/v2/site/pessoa/55", FakeReply::Dropped());
  server.on("GET", "/api/v2/site/pessoa/55", FakeReply(200, R"({"status":"error","message":"nao encontrado"})"));
  server.on("GET", "/api/v2/site/pessoa/55", FakeReply(200, kPerson55));
  const json::Object listed = Parse(R"({"id":7001,"codigo":"A1"})").AsObject();

  for (const char* fault : {"invalid UTF-8", "500", "no answer", "refused"}) {
    EXPECT_FALSE(client.SetSalesOrder(listed, 0)) << fault;
    EXPECT_TRUE(quotes->written.empty()) << fault;
  }
  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PEDIDOS where ID = 7001"), 0);
  EXPECT_TRUE(Requests("PUT", "/api/v2/site/pedido/A1/situacao").empty());
  BackgroundRunner::Instance().Drain(std::chrono::seconds(10));
  int waiting = 0;
  for (const auto& r : records->Logs())
    if (r.TIPO == "PEDI" && r.STATUS == 0 && r.INTEGRACAO == "A1" &&
        r.MENSAGEM.find("/v2/site/pessoa/55") != std::string::npos)
      ++waiting;
  EXPECT_EQ(waiting, 4);

  EXPECT_TRUE(client.SetSalesOrder(listed, 0));
  ASSERT_EQ(quotes->written.size(), 1u);
  EXPECT_EQ(quotes->written[0].Find("people")->AsObject().Find("fullName")->AsString(), "ACME LTDA");
  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PEDIDOS where ID = 7001"), 1);
}

// ---------------------------------------------------------------------------
// Order listing: pages, failures, bad text, pushes

// A day's listing of the site: orders P<from> to P<to>, and whether more follow.
std::string SiteListing(int from, int to, bool more, int total) {
  std::string items;
  for (int n = from; n <= to; ++n)
    items += std::string(n > from ? "," : "") + R"({"id":)" + std::to_string(9000 + n) + R"(,"codigo":"P)" +
             std::to_string(n) + R"("})";
  return R"({"status":"success","data":{"page":1,"limit":100,"total":)" + std::to_string(total) +
         R"(,"has_more":)" + (more ? "true" : "false") + R"(,"items":[)" + items + "]}}";
}

const char* const kStores = R"({"status":"success","data":{"items":[{"id":3,"codigo":0}]}})";
const char* const kNoOrders = R"({"status":"success","data":{"has_more":false,"items":[]}})";
// An order read whole that was cancelled before it was ever imported: read, nothing written.
const char* const kCancelledOrder = R"({"status":"success","data":{"pedidoSituacao":2,"pedidoSituacaoDescricao":"x"}})";

// The key the fake site answers a request by: the listing of the day of the
// clock ("today") by its page, any other day's listing as one.
std::string ListingKey(const test::RecordedRequest& r) {
  if (r.path != "/api/v2/site/pedido") return r.path;
  const bool today = r.query.find("dataHora[gte]=2026-03-10") != std::string::npos;
  const auto at = r.query.find("&page=");
  return std::string(today ? "today" : "other") + " page " + (at == std::string::npos ? "1" : r.query.substr(at + 6));
}

TEST(MagazordRules, TheLastPageOfAListingIsWhatThePlatformSays) {
  struct Case {
    const char* data;
    std::int32_t page;
    std::size_t count;
    bool last;
  };
  const Case cases[] = {
      {R"({"has_more":true,"total":130})", 1, 100, false},
      {R"({"has_more":false,"total":130})", 2, 30, true},
      {R"({"has_more":"true"})", 1, 100, false},  // as text
      {R"({"has_more":true})", 3, 0, true},       // an empty page ends it whatever it says
      {R"({"total":130})", 1, 100, false},        // no "has_more": the total
      {R"({"total":130})", 2, 30, true},
      {R"({"total":130,"limit":50})", 2, 50, false},  // the platform's own page size
      {R"({"total":130,"limit":50})", 3, 30, true},
      {R"({})", 1, 100, false},  // neither: a full page may have more
      {R"({})", 1, 99, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TOrvMagazordRESTV1::IsLastPage(Parse(c.data).AsObject(), c.page, c.count), c.last)
        << c.data << " page " << c.page << " with " << c.count;
}

// 130 orders on one day, 100 to a page: the second page is asked for by its
// number, and every order of both is read.
TEST_F(MagazordClient, ADayWithMoreOrdersThanAPageIsReadToItsLastPage) {
  client.Auth().DataUpdate = EncodeDateTime(2026, 3, 10, 9, 0, 0);
  server.routeBy(ListingKey);
  server.on("GET", "/api/v2/site/loja", FakeReply(200, kStores));
  server.on("GET", "today page 1", FakeReply(200, SiteListing(1, 100, true, 130)));
  server.on("GET", "today page 2", FakeReply(200, SiteListing(101, 130, false, 130)));
  server.on("GET", "other page 1", FakeReply(200, kNoOrders));
  server.setDefault(FakeReply(200, kCancelledOrder));
  client.SyncSalesOrder();

  std::set<std::string> read;
  std::vector<std::string> todayPages;
  for (const auto& r : server.requests()) {
    if (r.path.rfind("/api/v2/site/pedido/", 0) == 0) read.insert(r.path);
    if (const auto at = r.query.find("&limit="); ListingKey(r).rfind("today", 0) == 0)
      todayPages.push_back(at == std::string::npos ? r.query : r.query.substr(at));
  }
  EXPECT_EQ(read.size(), 130u);
  EXPECT_EQ(read.count("/api/v2/site/pedido/P130"), 1u);
  EXPECT_EQ(todayPages, (std::vector<std::string>{"&limit=100&page=1", "&limit=100&page=2"}));
  EXPECT_FALSE(client.DataUpdateKept());
}

// A site that always says there is more: the pass stops at its bound, keeps
// the stamp (the rest is read again next pass) and says so.
TEST_F(MagazordClient, AListingThatNeverEndsStopsAtItsBound) {
  client.Auth().DataUpdate = EncodeDateTime(2026, 3, 10, 9, 0, 0);
  server.routeBy([](const test::RecordedRequest& r) {
    const std::string key = ListingKey(r);
    return key.rfind("today", 0) == 0 ? std::string("today") : key;
  });
  server.on("GET", "/api/v2/site/loja", FakeReply(200, kStores));
  server.on("GET", "today", FakeReply(200, SiteListing(1, 1, true, 0)));
  server.on("GET", "other page 1", FakeReply(200, kNoOrders));
  server.setDefault(FakeReply(200, kCancelledOrder));
  client.SyncSalesOrder();
  std::size_t pages = 0;
  for (const auto& r : server.requests()) pages += ListingKey(r).rfind("today", 0) == 0 ? 1 : 0;
  EXPECT_EQ(pages, static_cast<std::size_t>(TOrvMagazordRESTV1::kMaxOrderPages));
  EXPECT_TRUE(client.DataUpdateKept());
  EXPECT_TRUE(RowSays(records->Logs(), 0, "PEDI", {"mais de 50 páginas", "DATA_UPDATE mantido"})) << LogText();
}

// A store list or a day's listing that was not read whole leaves DATA_UPDATE
// where it was, with a row naming the resource and why; the next pass reads
// the same window, and once the site answers its orders arrive.
TEST_F(MagazordClient, AListingNotReadWholeKeepsTheStampAndSaysWhy) {
  client.Auth().DataUpdate = EncodeDateTime(2026, 3, 10, 9, 0, 0);
  client.Auth().DefaultPriceList = 1;
  std::string phase;
  server.routeBy([&phase](const test::RecordedRequest& r) { return phase + " " + ListingKey(r); });
  const std::string listing = "Resource: /v2/site/pedido?situacao=1,2,4&orderDirection=asc&dataHora[gte]=";
  struct Case {
    const char* what;
    FakeReply stores, orders;
    std::string kind, resource, why;
  };
  FakeReply page(200, "<html><body><h1>Em manutenção</h1></body></html>");
  page.contentType = "text/html";
  const Case cases[] = {
      {"token refused", FakeReply(200, kStores), FakeReply(401, R"({"status":"error","message":"token inválido"})"),
       "JSON", listing, "Unauthorized: token inválido"},
      {"maintenance page", FakeReply(200, kStores), page, "JSON", listing, "Resposta não lida"},
      {"cut mid-JSON", FakeReply(200, kStores), FakeReply(200, R"({"status":"success","data":{"items":[{"id":1,)"),
       "JSON", listing, "Resposta não lida"},
      {"server error", FakeReply(200, kStores), FakeReply(500, R"({"status":"error","message":"falha interna"})"),
       "JSON", listing, "falha interna"},
      {"no answer", FakeReply(200, kStores), FakeReply::Dropped(), "LOGI", listing, ""},
      {"refused in the body", FakeReply(200, kStores), FakeReply(200, R"({"status":"error","message":"limite"})"),
       "JSON", listing, "Lista não lida: status \"error\": limite"},
      {"stores refused", FakeReply(401, R"({"status":"error","message":"token inválido"})"), FakeReply(200, kNoOrders),
       "JSON", "Resource: /v2/site/loja", "token inválido"},
  };
  std::string window;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    phase = c.what;
    server.on("GET", phase + " /api/v2/site/loja", c.stores);
    for (const char* key : {" today page 1", " other page 1"}) server.on("GET", phase + key, c.orders);
    const std::size_t before = records->Logs().size();
    auto pass = NextPass();
    pass->SyncSalesOrder();
    EXPECT_TRUE(pass->DataUpdateKept());
    EXPECT_TRUE(RowSays(records->Logs(), before, c.kind, {c.resource, c.why})) << LogText();
    EXPECT_TRUE(quotes->written.empty());
    for (const auto& r : server.requests())
      if (r.path == "/api/v2/site/pedido" && window.empty()) window = r.query;
  }

  phase = "answered";
  server.on("GET", "answered /api/v2/site/loja", FakeReply(200, kStores));
  server.on("GET", "answered today page 1",
            FakeReply(200, R"({"status":"success","data":{"has_more":false,"items":[{"id":7001,"codigo":"A1"}]}})"));
  server.on("GET", "answered other page 1", FakeReply(200, kNoOrders));
  server.on("GET", "answered /api/v2/site/pedido/A1", FakeReply(200, kOrderA1));
  server.on("GET", "answered /api/v2/site/pessoa/55", FakeReply(200, kPerson55));
  const std::size_t earlier = server.requests().size();
  auto pass = NextPass();
  pass->SyncSalesOrder();
  EXPECT_FALSE(pass->DataUpdateKept());
  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PEDIDOS where ID = 7001"), 1);
  // the same window as the passes that could not read it
  std::string first;
  const auto all = server.requests();
  for (std::size_t i = earlier; i < all.size() && first.empty(); ++i)
    if (all[i].path == "/api/v2/site/pedido") first = all[i].query;
  EXPECT_EQ(first, window);
  EXPECT_NE(first.find("dataHora[gte]=2026-03-03&"), std::string::npos) << first;
}

// One order whose text is not UTF-8, in the listing or in its own record, is
// set aside with a row naming it; the others of the page are imported in the
// same pass.
TEST_F(MagazordClient, AnOrderWhoseTextIsNotUtf8IsSetAsideAlone) {
  client.Auth().DataUpdate = EncodeDateTime(2026, 3, 10, 9, 0, 0);
  client.Auth().DefaultPriceList = 1;
  server.routeBy(ListingKey);
  server.on("GET", "/api/v2/site/loja", FakeReply(200, kStores));
  server.on("GET", "today page 1",
            FakeReply(200, std::string(R"({"status":"success","data":{"has_more":false,"items":[)") +
                               R"({"id":7101,"codigo":"B1","nomeCliente":"Jo)" + "\xe3\xff" + R"(o"},)" +
                               R"({"id":7102,"codigo":"B2"},{"id":7001,"codigo":"A1"}]}})"));
  server.on("GET", "other page 1", FakeReply(200, kNoOrders));
  server.on("GET", "/api/v2/site/pedido/B2",
            FakeReply(200, std::string(R"({"status":"success","data":{"id":7102,"codigo":"B2","pedidoSituacao":4,)") +
                               R"("logradouro":"rua )" + "\xff" + R"("}})"));
  server.on("GET", "/api/v2/site/pedido/A1", FakeReply(200, kOrderA1));
  server.on("GET", "/api/v2/site/pessoa/55", FakeReply(200, kPerson55));
  client.SyncSalesOrder();

  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PEDIDOS where ID = 7001"), 1);
  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PEDIDOS where ID in (7101, 7102)"), 0);
  EXPECT_TRUE(Requests("GET", "/api/v2/site/pedido/B1").empty());
  const auto rows = records->Logs();
  EXPECT_TRUE(RowSays(rows, 0, "PEDI", {"Pedido Nº B1 não importado", "UTF-8"})) << LogText();
  EXPECT_TRUE(RowSays(rows, 0, "PEDI", {"Pedido Nº B2 não importado", "/v2/site/pedido/B2", "UTF-8"})) << LogText();
  for (const auto& r : rows) EXPECT_TRUE(text::isValidUtf8(r.MENSAGEM)) << r.MENSAGEM;
}

// The status an imported order moves on to (ORDER_SYNC) is sent again on
// later passes while the site still says 4: after a refused push, and after
// a stop between the quote's commit and the push (the link is there, no
// push was made); once the site has it, nothing more is sent.
TEST_F(MagazordClient, TheStatusOfAnImportedOrderIsSentUntilItTakes) {
  client.Auth().OrderSync = "5";
  client.Auth().DefaultPriceList = 1;
  std::string moved = kOrderA1;
  moved.replace(moved.find(R"("pedidoSituacao":4)"), 18, R"("pedidoSituacao":5)");
  server.on("GET", "/api/v2/site/pessoa/55", FakeReply(200, kPerson55));
  const json::Object listed = Parse(R"({"id":7001,"codigo":"A1"})").AsObject();
  const auto pushes = [&] { return Requests("PUT", "/api/v2/site/pedido/A1/situacao").size(); };

  // Refused once: the quote and its link are written, the push fails.
  server.on("GET", "/api/v2/site/pedido/A1", FakeReply(200, kOrderA1));
  server.on("GET", "/api/v2/site/pedido/A1", FakeReply(200, kOrderA1));
  server.on("GET", "/api/v2/site/pedido/A1", FakeReply(200, moved));
  server.on("PUT", "/api/v2/site/pedido/A1/situacao", FakeReply(500, R"({"status":"error"})"));
  server.on("PUT", "/api/v2/site/pedido/A1/situacao", FakeReply(200, R"({"status":"success"})"));
  EXPECT_TRUE(client.SetSalesOrder(listed, 0));
  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PEDIDOS where ID = 7001"), 1);
  EXPECT_EQ(pushes(), 1u);
  NextPass()->SetSalesOrder(listed, 0);  // still 4: sent again, taken
  EXPECT_EQ(pushes(), 2u);
  NextPass()->SetSalesOrder(listed, 0);  // 5 now: nothing more
  EXPECT_EQ(pushes(), 2u);
  for (const auto& r : Requests("PUT", "/api/v2/site/pedido/A1/situacao")) EXPECT_EQ(r.body, R"({"situacao":5})");
  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PEDIDOS where ID = 7001"), 1);

  // Stopped between the quote's commit and the push: order 7002 is linked to
  // quote 300 and was never pushed.
  std::string second = kOrderA1;
  const std::string firstKey = R"("id":7001,"codigo":"A1")";
  second.replace(second.find(firstKey), firstKey.size(), R"("id":7002,"codigo":"A3")");
  server.on("GET", "/api/v2/site/pedido/A3", FakeReply(200, second));
  server.on("PUT", "/api/v2/site/pedido/A3/situacao", FakeReply(200, R"({"status":"success"})"));
  NextPass()->SetSalesOrder(Parse(R"({"id":7002,"codigo":"A3"})").AsObject(), 0);
  const auto late = Requests("PUT", "/api/v2/site/pedido/A3/situacao");
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].body, R"({"situacao":5})");
}

// A delivered status the site refuses stays queued and is sent on the next
// pass until it takes.
TEST_F(MagazordClient, ARefusedDeliveredStatusStaysQueuedUntilItTakes) {
  server.on("PUT", "/api/v2/site/pedido/MZ-1001/situacao", FakeReply(500, R"({"status":"error"})"));
  server.on("PUT", "/api/v2/site/pedido/MZ-1001/situacao", FakeReply(200, R"({"status":"success"})"));
  client.SyncSalesOrderStatus();
  EXPECT_EQ(Count("select count(*) from INTEGRA_PEDIDO_STATUS_FILA"), 1);
  NextPass()->SyncSalesOrderStatus();
  EXPECT_EQ(Count("select count(*) from INTEGRA_PEDIDO_STATUS_FILA"), 0);
  EXPECT_EQ(Requests("PUT", "/api/v2/site/pedido/MZ-1001/situacao").size(), 2u);
}

// ---------------------------------------------------------------------------
// Marketplace

TEST_F(MagazordMarket, PrefixesOnlyAtTheStartLongestFirst) {
  EXPECT_EQ(client.Prefixes(), (std::vector<std::string>{"AB", "XY"}));
  struct Case {
    const char* list;
    const char* sku;
    const char* expected;
  };
  const Case cases[] = {
      {"AB,XY", "AB1234-42", "1234-42"}, {"AB,XY", " XY9-1 ", "9-1"}, {"AB,XY", "1AB2-3", "1AB2-3"},
      {"M", "1M23-4", "1M23-4"},          {"A, AB", "AB12", "12"},       {"AB", "AB", "AB"},
  };
  for (const Case& c : cases) {
    client.SetPrefixes(c.list);
    EXPECT_EQ(client.RemovePrefixes(c.sku), c.expected) << c.list << " " << c.sku;
  }
  EXPECT_EQ(TOrvMagazordMktPlaceRESTV1::GetOrderStatusDescription("approved"), "Pedido Aprovado");
  EXPECT_EQ(TOrvMagazordMktPlaceRESTV1::GetOrderStatusDescription("other"), "");
}

TEST_F(MagazordMarket, NewItemCarriesTheCompanyPrefix) {
  client.Auth().DefaultPriceList = 1;
  client.Auth().SyncProducts = true;  // a new item is made only with the products
  env.main().run("delete from INTEGRACAO_PRODUTOS_FILA");
  env.main().run("insert into INTEGRACAO_PRODUTOS_FILA values (1, 4, '1234')");
  server.on("GET", "/api/items/AB1234-42", FakeReply(404, "{}"));
  server.on("GET", "/api/items/AB1234-42", FakeReply(200, R"({"idMarketplace":"9001","status":"pending"})"));
  server.on("GET", "/api/items/AB1234-42/stock", FakeReply(200, R"({"reserved":-2})"));
  server.on("POST", "/api/items", FakeReply(201, "{}"));
  client.SyncProducts();

  const auto posted = Requests("POST", "/api/items");
  ASSERT_EQ(posted.size(), 1u);
  const json::Object body = Parse(posted[0].body).AsObject();
  EXPECT_EQ(body.Find("id")->AsString(), "AB1234-42");
  EXPECT_EQ(body.Find("productId")->AsString(), "AB1234");
  EXPECT_EQ(json::Write(*body.Find("stock")), R"({"quantity":7})");  // 5 and the 2 reserved
  EXPECT_EQ(json::Write(*body.Find("variations")), R"([{"id":"Tamanho","value":"42"}])");
  EXPECT_EQ(body.Find("warranty")->AsString(), "Sem Garantias");
  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PRODUTOS where PRODUTO_ID = 9001 and SKU = '1234-42'"), 1);
  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PRODUTOS_FILA"), 0);
}

TEST_F(MagazordMarket, ApprovedItemGetsPriceAndStockAndRefusalsAreLogged) {
  client.Auth().DefaultPriceList = 1;
  env.main().run("delete from INTEGRACAO_PRODUTOS_FILA");
  env.main().run("insert into INTEGRACAO_PRODUTOS_FILA values (1, 4, '1234')");
  server.on("GET", "/api/items/AB1234-42", FakeReply(200, R"({"idMarketplace":"9001","status":"approved"})"));
  server.on("GET", "/api/items/AB1234-42/stock", FakeReply(200, R"({"reserved":0})"));
  server.on("PUT", "/api/items/AB1234-42/price", FakeReply(200, "{}"));
  server.on("PUT", "/api/items/AB1234-42/stock", FakeReply(422, R"({"code":"E1","message":"bad","detail":["qty"]})"));
  client.SyncProducts();
  EXPECT_TRUE(Requests("POST", "/api/items").empty());
  ASSERT_EQ(Requests("PUT", "/api/items/AB1234-42/price").size(), 1u);
  const auto stock = Requests("PUT", "/api/items/AB1234-42/stock");
  ASSERT_EQ(stock.size(), 1u);
  EXPECT_EQ(stock[0].body, R"({"quantity":5})");
  BackgroundRunner::Instance().Drain(std::chrono::seconds(10));
  bool refused = false;
  for (const auto& row : records->Logs())
    if (row.TIPO == "PROD" && row.STATUS == 0)
      refused = row.MENSAGEM.find("E1 - bad\rID:  9001\rProduto:  1234\r") != std::string::npos &&
                row.MENSAGEM.find("Erros: qty") != std::string::npos;
  std::string all;
  for (const auto& row : records->Logs()) all += row.TIPO + "|" + row.MENSAGEM + "\n";
  EXPECT_TRUE(refused) << all;
  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PRODUTOS_FILA"), 0);
}

TEST_F(MagazordMarket, OrderItemsLoseTheirPrefix) {
  // 12X4 has no size 42 in the catalogue: the line takes the product alone.
  env.main().run("insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, GRUPO, FILIAL) "
                 "values ('12X4', 'bota', 'PA', 'S', 1, 5, 1)");
  server.on("GET", "/api/orders",
            FakeReply(200, R"({"list":[{"id":8001,"siteId":"S1","status":["approved"],"totalAmount":"10.00",)"
                           R"("client":{"documentNumber":"123.456.789-01","name":"ana",)"
                           R"("phones":[{"type":"cellphone","number":"(44)99876-5432"}]},)"
                           R"("payment":[{"method":"CC","installments":2,"value":"10.00"}],)"
                           R"("items":[{"item":{"id":"ab1234-42"},"quantity":1,"price":"10.00","discount":"1.5"},)"
                           R"({"item":{"id":"ab12x4-42"},"quantity":1,"price":"10.00"}]}]})"));
  client.SyncSalesOrder();
  ASSERT_EQ(quotes->written.size(), 1u);
  const std::string text = json::Write(quotes->written[0]);
  const json::Object& item = quotes->written[0].Find("items")->AsArray().at(0).AsObject();
  const std::string line = json::Write(item);
  EXPECT_NE(line.find(R"("mainCode":"1234")"), std::string::npos) << line;
  EXPECT_NE(line.find(R"(:"1234-42")"), std::string::npos) << line;
  // Upper-cased before the prefix goes: letters of the code too.
  const json::Object& second = quotes->written[0].Find("items")->AsArray().at(1).AsObject();
  const std::string secondLine = json::Write(second);
  EXPECT_NE(secondLine.find(R"(:"12X4-42")"), std::string::npos) << secondLine;
  EXPECT_NE(secondLine.find(R"("mainCode":"12X4")"), std::string::npos) << secondLine;
  EXPECT_EQ(quotes->written[0].Find("formPaymentCode")->AsString(), "CAR");
  EXPECT_EQ(json::Write(*quotes->written[0].Find("people")->AsObject().Find("kindPerson")), "1") << text;
  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PEDIDOS where ID = 8001"), 1);
}

TEST_F(MagazordMarket, OrderPagesEndOnAShortPageAndAreCapped) {
  auto page = [](int n) {
    std::string list;
    for (int i = 0; i < n; ++i) list += std::string(i ? "," : "") + R"({"id":0})";
    return R"({"list":[)" + list + "]}";
  };
  server.on("GET", "/api/orders", FakeReply(200, page(50)));
  server.on("GET", "/api/orders", FakeReply(200, page(3)));
  server.on("GET", "/api/orders", FakeReply(200, page(50)));
  client.SyncSalesOrder();
  auto listings = Requests("GET", "/api/orders");
  ASSERT_EQ(listings.size(), 2u);
  EXPECT_NE(listings[0].query.find("status=approved&"), std::string::npos);
  EXPECT_NE(listings[1].query.find("&limit=50&offset=50"), std::string::npos);

  EXPECT_FALSE(client.DataUpdateKept());

  // A marketplace that always answers a full page: the pass stops at its cap,
  // and as the list was not read to its end the stamp stays, with a row.
  client.SyncSalesOrder();
  listings = Requests("GET", "/api/orders");
  EXPECT_EQ(listings.size(), 2u + TOrvMagazordMktPlaceRESTV1::kMaxPages);
  EXPECT_TRUE(client.DataUpdateKept());
  EXPECT_TRUE(RowSays(records->Logs(), 0, "PEDI", {"orders?status=approved com mais de 20 páginas", "DATA_UPDATE mantido"}))
      << LogText();
}

TEST_F(MagazordMarket, JtExpressShipmentWithTheElevenDigitDocument) {
  env.main().run("update FX_INTEGRACAO_FATURAS set URL_BASE_RASTREIO = 'https://www.jtexpress.com.br/x', "
                 "NUM_CONHEC = 'JT123', DESTINO_CPF_CNPJ = '123.456.789-0', DESTINO_PESSOA = 'F', "
                 "NOME_TRANSPORTADORA = 'J&T'");
  // The first read finds the order approved, the second already shipped.
  server.on("GET", "/api/orders/5001", FakeReply(200, R"({"status":["approved"]})"));
  server.on("GET", "/api/orders/5001", FakeReply(200, R"({"status":["approved","shipped"]})"));
  server.on("PUT", "/api/orders/5001/shipped", FakeReply(200, "{}"));
  client.SyncSalesOrderInvoices();
  const auto shipped = Requests("PUT", "/api/orders/5001/shipped");
  ASSERT_EQ(shipped.size(), 1u);
  const json::Object body = Parse(shipped[0].body).AsObject();
  EXPECT_EQ(body.Find("trackingUrl")->AsString(),
            "https://www.jtexpress.com.br/trajectoryQuery?waybillNo=JT123&cpf=01234567890");
  EXPECT_EQ(json::Write(*body.Find("items")), R"([{"itemId":"AB1234-42","quantity":2}])");
  EXPECT_EQ(json::Write(*body.Find("carrier")), R"({"documentNumber":"JT123","name":"J&T"})");
  EXPECT_NE(body.Find("changeStock"), nullptr);
  EXPECT_EQ(Count("select SYNC from INTEGRACAO_FATURAS where CODIGO_FATURA = 900"), 1);
  ExpectSupportCopy(std::filesystem::path(logs.path()) / "_magazord_mkt_JT123.json");

  // Already shipped: the update, without items or stock change.
  env.main().run("update INTEGRACAO_FATURAS set SYNC = 0");
  server.on("PUT", "/api/orders/5001/updateShipped", FakeReply(200, "{}"));
  client.SyncSalesOrderInvoices();
  const auto updated = Requests("PUT", "/api/orders/5001/updateShipped");
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(Parse(updated[0].body).AsObject().Find("items"), nullptr);
}

// An order list that was not read whole (refused, a maintenance page, cut
// short, a 500, no answer, an answer without "list") keeps DATA_UPDATE, with a
// row naming the resource and why; once the marketplace answers, the orders
// of the same window arrive.
TEST_F(MagazordMarket, AnOrderListNotReadWholeKeepsTheStampAndSaysWhy) {
  client.Auth().DataUpdate = EncodeDateTime(2026, 3, 10, 9, 0, 0);
  std::string phase;
  server.routeBy([&phase](const test::RecordedRequest& r) { return phase + " " + r.path; });
  FakeReply page(200, "<html><body><h1>Em manutenção</h1></body></html>");
  page.contentType = "text/html";
  const std::string resource = "Resource: orders?status=approved&lastUpdate=2026-03-06T09:00:00.000Z&";
  struct Case {
    const char* what;
    FakeReply reply;
    std::string kind, why;
  };
  const Case cases[] = {
      {"token refused", FakeReply(401, R"({"message":"invalid token"})"), "JSON", "Unauthorized: invalid token"},
      {"maintenance page", page, "JSON", "Resposta não lida"},
      {"cut mid-JSON", FakeReply(200, R"({"list":[{"id":8001,"siteId":"S1","cli)"), "JSON", "Resposta não lida"},
      {"server error", FakeReply(500, R"({"message":"internal"})"), "JSON", "internal"},
      {"no answer", FakeReply::Dropped(), "LOGI", ""},
      {"not the list", FakeReply(200, R"({"code":"E9","message":"try later"})"), "JSON", "resposta sem \"list\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    phase = c.what;
    server.on("GET", phase + " /api/orders", c.reply);
    const std::size_t before = records->Logs().size();
    auto pass = NextPass();
    pass->SyncSalesOrder();
    EXPECT_TRUE(pass->DataUpdateKept());
    EXPECT_TRUE(RowSays(records->Logs(), before, c.kind, {resource, c.why})) << LogText();
  }
  EXPECT_TRUE(quotes->written.empty());

  phase = "answered";
  server.on("GET", "answered /api/orders",
            FakeReply(200, R"({"list":[{"id":8001,"siteId":"S1","status":["approved"],"totalAmount":"10.00"},)"
                           R"({"id":8002,"siteId":"S2","status":["approved"],"totalAmount":"20.00"}]})"));
  auto pass = NextPass();
  pass->SyncSalesOrder();
  EXPECT_FALSE(pass->DataUpdateKept());
  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PEDIDOS where ID in (8001, 8002)"), 2);
  const auto listings = Requests("GET", "/api/orders");
  EXPECT_EQ(listings.front().query, listings.back().query);  // the same window
}

// One bad byte in one buyer's name: that order is set aside with a row naming
// it, the other nine of the same answer are imported in the same pass.
TEST_F(MagazordMarket, OneOrderWhoseTextIsNotUtf8IsSetAsideAlone) {
  std::string list;
  for (int n = 1; n <= 10; ++n)
    list += std::string(n > 1 ? "," : "") + R"({"id":)" + std::to_string(8100 + n) + R"(,"siteId":"S)" +
            std::to_string(n) + R"(","status":["approved"],"totalAmount":"10.00","client":{"name":")" +
            (n == 4 ? std::string("Jo\xe3o") : std::string("ana")) + R"("}})";
  server.on("GET", "/api/orders", FakeReply(200, R"({"list":[)" + list + "]}"));
  client.SyncSalesOrder();

  EXPECT_EQ(quotes->written.size(), 9u);
  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PEDIDOS where ID between 8101 and 8110"), 9);
  EXPECT_EQ(Count("select count(*) from INTEGRACAO_PEDIDOS where ID = 8104"), 0);
  EXPECT_EQ(Requests("GET", "/api/orders").size(), 1u);
  const auto rows = records->Logs();
  EXPECT_TRUE(RowSays(rows, 0, "PEDI", {"Pedido Nº S4 não importado", "UTF-8"})) << LogText();
  for (const auto& r : rows) EXPECT_NE(r.TIPO, "JSON") << r.MENSAGEM;  // not an unreadable answer
}

// A shipment the marketplace refuses stays pending and is sent on the next
// pass until it takes.
TEST_F(MagazordMarket, ARefusedShipmentIsSentAgainUntilItTakes) {
  server.on("GET", "/api/orders/5001", FakeReply(200, R"({"status":["approved"]})"));
  server.on("PUT", "/api/orders/5001/shipped", FakeReply(500, R"({"message":"internal"})"));
  server.on("PUT", "/api/orders/5001/shipped", FakeReply(200, "{}"));
  client.SyncSalesOrderInvoices();
  EXPECT_EQ(Count("select SYNC from INTEGRACAO_FATURAS where CODIGO_FATURA = 900"), 0);
  NextPass()->SyncSalesOrderInvoices();
  EXPECT_EQ(Count("select SYNC from INTEGRACAO_FATURAS where CODIGO_FATURA = 900"), 1);
  EXPECT_EQ(Requests("PUT", "/api/orders/5001/shipped").size(), 2u);
}

}  // namespace
}  // namespace orv
