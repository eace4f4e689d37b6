// The JSON interface of the service over real HTTP against the test database:
// reached only by a logged-in session, acting for the configured JSON user;
// the reads through their key maps and the error envelope; the customer and
// order writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connection_auth.h"
#include "customer_document_rule.h"
#include "customer_fixtures.h"
#include "default_params.h"
#include "domain_test_env.h"
#include "fixture_tables.h"
#include "held_row.h"
#include "raw_query.h"
#include "remote_client.h"
#include "srv_container.h"
#include "srv_json_ecommerce.h"
#include "srv_orvadm_cep.h"
#include "srv_orvrep_login.h"
#include "tables/test_schema.h"
#include "test_database.h"

namespace orv {
namespace {

using test::RemoteHttpClient;

constexpr std::string_view kKey = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";
constexpr std::int32_t kJsonUser = 20;
constexpr std::string_view kCnpj = "11.222.333/0001-81";
constexpr std::string_view kCnpjPath = "11.222.333%2F0001-81";  // a "/" inside a path segment

std::string Envelope(std::string_view code, std::string_view text) {
  return R"({"erros":[{"erro":")" + std::string(code) + R"(","texto":")" + std::string(text) + R"("}]})";
}

std::string Schema() {
  std::string script = test::CustomerFixtureScript();
  for (const char* table : {"AUDITORIA", "ORCAMENTO", "ORC_CORP", "UMOVME_ACTIVITYHISTORY", "UMOVME_GEOCOORDENADAS",
                            "PRODUTO", "ENDERECO_ENTREGA", "DICIONARIO_ERROS", "COLECOES", "TABELA", "GRADE_TABELA",
                            "CODIGOBARRAS"}) {
    script += test::FindTableSchema(table)->ddl;
  }
  script += test::ddl::Script({test::ddl::kOrvRepUsuarios, test::ddl::kOrvRepOrcamentos,
                               test::ddl::kOrvRepUsuariosFilial, test::ddl::kOrvRepListas, test::ddl::kOrvRepCatalogo,
                               test::ddl::kDicionarioErrosJson, test::ddl::kJsonApiStandIns});
  // The JSON user 20 logs the session in (the app's view gives it salesman 9
  // and price table 2); in the ERP it has salesman 7 and price tables 1 and 3.
  // ANA, a rep, may log in too.
  script += R"(
insert into FX_ORVREP_USUARIOS values (20, 9, 'LOJA', 'segredo', '2', 2, null, 'Loja', 0, 1, '100201');
insert into FX_ORVREP_USUARIOS values (15, 9, 'ANA', 'anapw', '2', 2, null, 'Ana', 0, 1, '100201');
insert into USUARIOS (CODIGO, NOME, VISUALIZAR_OUTROS) values (15, 'ANA', 'N');
insert into USUARIOS (CODIGO, NOME, VISUALIZAR_OUTROS, VENDEDOR, TABELAS) values (20, 'LOJA', 'S', 7, ' 1,3 ');
insert into CEP (CODIGO, CIDADE, UF) values (4106902, 'CURITIBA', 'PR');
insert into CEP (CODIGO, CIDADE, UF) values (3550308, 'SAO PAULO', 'SP');
insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE, CADASTRO) values ('ABC', 'CAMISA', 'UN', '2024-01-01');
insert into FILIAL (CODIGO, FANTASIA) values (1, 'MATRIZ');
insert into FILIAL (CODIGO, FANTASIA) values (2, 'LOJA');
)";
  return script;
}

class JsonECommerceTest : public ::testing::Test {
 protected:
  JsonECommerceTest() : db_(Schema()), params_(db_.params()) {
    folder_ = dir_.path() + "/";
    const auto keyPath = folder_ + std::string(kArquivoChaveConexao);
    std::ofstream(keyPath) << kKey << "\n";
    ::chmod(keyPath.c_str(), 0600);
    cfg_.BancoDados.Porta = 0;
    cfg_.HttpJson.Porta = 0x10000;
    cfg_.HttpJson.Usuario = kJsonUser;
    options_.address = "127.0.0.1";
    options_.threads = 2;
    TOrvSrvDbaLoginUsuario::SetFailureDelay({});
    container_ = std::make_unique<TSrvContainer>(cfg_, folder_, options_);
    container_->Start();
    http_ = std::make_unique<RemoteHttpClient>(container_->HttpPort());
  }

  std::string Credentials() const {
    const std::string user = Sha256HexUpper(kKey);
    return test::BasicAuthorization(user, Sha256HexUpper(user));
  }

  // Opens a session and logs the JSON user in (or `login`); later calls run
  // in that session.
  void LogIn(const std::string& login = "LOJA", const std::string& password = "segredo") {
    auto opened = http_->Send("GET", "/orvane/adm/TOrvSrvDbaLoginUsuario/SetLogin/" + login,
                              {{"Authorization", Credentials()}});
    ASSERT_EQ(opened.status, 200u) << opened.body;
    pragma_ = "dssession=" + test::SessionOf(opened.pragma);
    Call("GET", "TOrvSrvDbaLoginUsuario/SetSenha/" + Sha256HexUpper(password));
    ASSERT_EQ(Call("GET", "TOrvSrvDbaLoginUsuario/IsLogin").body, R"({"result":[true]})");
  }

  test::HttpAnswer Call(std::string_view method, const std::string& path, std::string_view body = {}) {
    std::vector<std::pair<std::string, std::string>> headers{{"Pragma", pragma_}};
    if (!body.empty()) headers.emplace_back("Content-Type", "application/json");
    return http_->Send(method, "/orvane/adm/" + path, headers, body);
  }
  // The body of a JSON call that must succeed at the HTTP level.
  std::string Json(const std::string& path) {
    const auto answer = Call("GET", "TJsonECommerce/" + path);
    EXPECT_EQ(answer.status, 200u) << path << ": " << answer.body;
    return answer.body;
  }
  std::string Post(const std::string& path, std::string_view body) {
    const auto answer = Call("POST", "TJsonECommerce/" + path, body);
    EXPECT_EQ(answer.status, 200u) << path << ": " << answer.body;
    return answer.body;
  }

  std::string Text(std::string_view sql) const { return test::DomainTestEnv::queryText(db_, sql); }
  long long Count(std::string_view sql) const { return test::QueryInt(db_, sql); }
  // Every column of the first row, "|" between them.
  std::string Row(std::string_view sql) const {
    test::RawQuery q(db_, sql);
    std::string out;
    if (!q.next()) return out;
    for (std::size_t i = 0; i < q.row().columnCount(); ++i) {
      out += q.row().field(i).name + "=" + (q.row().isNull(i) ? "null" : q.row().getString(i)) + "|";
    }
    return out;
  }

  test::TempDir dir_{"jsonapi"};
  std::string folder_;
  test::TestDatabase db_;
  test::DefaultParamsScope params_;
  TCfgArqIni cfg_;
  TSrvContainerOptions options_;
  std::unique_ptr<TSrvContainer> container_;
  std::unique_ptr<RemoteHttpClient> http_;
  std::string pragma_;
};

// ---------------------------------------------------------------- access

TEST_F(JsonECommerceTest, OnlyALoggedInSessionReachesTheClass) {
  const auto anonymous = http_->Send("GET", "/orvane/adm/TJsonECommerce/Detalhes/0");
  EXPECT_EQ(anonymous.status, 401u);
  const auto notLoggedIn =
      http_->Send("GET", "/orvane/adm/TJsonECommerce/Detalhes/0", {{"Authorization", Credentials()}});
  EXPECT_EQ(notLoggedIn.status, 401u);
  EXPECT_EQ(notLoggedIn.body, "Acesso Negado");

  LogIn();
  EXPECT_EQ(Json("Detalhes/0"), Envelope("E0002", "Nenhum registro encontrado"));
  bool invocation = false;
  for (const auto& b : container_->Server().Bindings()) {
    if (b.name == "TJsonECommerce") invocation = b.lifeCycle == remote::LifeCycle::Invocation;
  }
  EXPECT_TRUE(invocation);
}

// The class acts for the JSON user, so only that user's session reaches it:
// a rep's session reads and writes nothing through it, whatever it names.
TEST_F(JsonECommerceTest, OnlyTheJsonUsersSessionReachesTheClass) {
  db_.run(R"(
insert into CLIENTES (CODIGO, NOME, CPF, EMAIL) values (5, 'ACME', '11.222.333/0001-81', 'acme@acme.com');
insert into FX_ORVREP_CLIENTES (CLIENTE, CNPJ) values (5, '11.222.333/0001-81');
)");
  const std::string before = Row("select * from CLIENTES where CODIGO = 5");
  LogIn("ANA", "anapw");
  const struct {
    const char* method;
    std::string path;
    const char* body;
  } calls[] = {
      {"GET", "Clientes/" + std::string(kCnpjPath), ""},
      {"GET", "Detalhes/0", ""},
      {"POST", "Clientes/" + std::string(kCnpjPath), R"({"cnpjCpf":"11.222.333/0001-81","email":"b@b.com"})"},
      {"POST", "Pedidos/" + std::string(kCnpjPath), "{}"},
  };
  for (const auto& k : calls) {
    SCOPED_TRACE(k.path);
    http_ = std::make_unique<RemoteHttpClient>(container_->HttpPort());  // a refusal may close the connection
    const auto answer = Call(k.method, "TJsonECommerce/" + k.path, k.body);
    EXPECT_EQ(answer.status, 401u);
    EXPECT_EQ(answer.body, "Acesso Negado");
  }
  EXPECT_EQ(Row("select * from CLIENTES where CODIGO = 5"), before);
  // the same session reaches the app's classes
  http_ = std::make_unique<RemoteHttpClient>(container_->HttpPort());
  EXPECT_EQ(Call("GET", "TOrvSrvDbaLoginUsuario/GetCodigoUsuario").body, R"({"result":[15]})");

  LogIn();
  EXPECT_NE(Json("Clientes/" + std::string(kCnpjPath)).find("\"codigoCliente\":5"), std::string::npos);
}

// ---------------------------------------------------------------- reads

TEST_F(JsonECommerceTest, ClientesMapsTheRowAndRefusesMissingOrUnknownKeys) {
  db_.run(R"(
insert into FX_ORVREP_CLIENTES (CLIENTE, PESSOA, RAZAO_SOCIAL, FANTASIA, CNPJ, VENDEDOR_UM, ENDER_CEP, EMAIL,
  DATA_UPDATE, LIMITE_TOTAL) values (5, 'J', 'ACME S/A. LTDA', '   ', '11.222.333/0001-81', 8, '80.010-000', null,
  '2024-05-20 14:30:00', 1500.5);
)");
  LogIn();
  const auto body = boost::json::parse(Json(std::string("Clientes/") + std::string(kCnpjPath)));
  const auto& rows = body.at("clientes").as_array();
  ASSERT_EQ(rows.size(), 1u) << body;
  const auto& c = rows[0].as_object();
  EXPECT_EQ(c.size(), 50u);
  EXPECT_EQ(c.begin()->key(), "codigoCliente");
  EXPECT_EQ(c.at("codigoCliente"), 5);
  EXPECT_EQ(c.at("razaoSocial"), "ACME S/A. LTDA");  // punctuation kept
  EXPECT_EQ(c.at("cnpjCpf"), "11222333000181");      // digits only
  EXPECT_EQ(c.at("enderCep"), "80010000");
  EXPECT_TRUE(c.at("nomeFantasia").is_null());  // blanks
  EXPECT_TRUE(c.at("email").is_null());
  EXPECT_EQ(c.at("dataAtualizacao"), "2024-05-20_14:30:00");
  EXPECT_EQ(c.at("limiteCredito").to_number<double>(), 1500.5);

  EXPECT_EQ(Json("Clientes/%20"), Envelope("E0001", R"(Chave de pesquisa n\u00E3o informada)"));
  EXPECT_EQ(Json("Clientes/123.456.789-09"), Envelope("E0002", "Nenhum registro encontrado"));
  EXPECT_EQ(Json("Clientes/CNPJ=1"), Envelope("E0002", "Nenhum registro encontrado"));
}

TEST_F(JsonECommerceTest, PedidosNeedAKeyAndTheJsonUsersSalesman) {
  db_.run(R"(
insert into FX_ORVREP_ORCAMENTOS (CODIGO_PEDIDO, CODIGO_ORCAMENTO, DATA_EMISSAO, CODIGO_VENDEDOR_UM, TOTAL_PEDIDO)
  values (10, 1, '2024-05-20', 7, 99.9);
insert into FX_ORVREP_ORCAMENTOS (CODIGO_PEDIDO, CODIGO_ORCAMENTO, CODIGO_VENDEDOR_UM) values (10, 2, 9);
insert into FX_ORVREP_ORCAMENTOS (CODIGO_PEDIDO, CODIGO_ORCAMENTO, CODIGO_VENDEDOR_UM) values (11, 3, 7);
)");
  LogIn();  // logged in as salesman 9: the JSON user's salesman 7 counts
  EXPECT_EQ(Json("Pedidos/10"),
            R"({"pedidos":[{"codigoPedido":10,"codigoPrePedido":1,"dataEmissao":"2024-05-20","dataEntrega":null,)"
            R"("codigoCliente":null,"codigoClienteOrvRep":null,"codigoVendedor":7,"codigoVendedorDois":null,)"
            R"("statusPedido":null,"dataConclusao":null,"dataExpedicao":null,"dataFaturamento":null,)"
            R"("totalPedido":99.9,"percentualDesconto":null,"numeroNotaFiscal":null,"chaveAcessoNfe":null}]})");
  EXPECT_EQ(Json("Pedidos/0"), Envelope("E0001", R"(Chave de pesquisa n\u00E3o informada)"));
  db_.run("update USUARIOS set VENDEDOR = 0 where CODIGO = 20;");
  EXPECT_EQ(Json("Pedidos/10"), Envelope("E0007", R"(Usu\u00E1rio sem vendedor vinculado)"));
}

TEST_F(JsonECommerceTest, BranchesAreTheJsonUsersNotTheSessionUsers) {
  db_.run(R"(
insert into FX_ORVREP_USUARIOS_FILIAL (USUARIO, CODIGO_FILIAL, FANTASIA, CNPJ, ENDER_CEP) values (15, 1, 'ANA', '', '');
insert into FX_ORVREP_USUARIOS_FILIAL (USUARIO, CODIGO_FILIAL, FANTASIA, CNPJ, ENDER_CEP)
  values (20, 2, 'LOJA', '11.222.333/0001-81', '80.010-000');
insert into FX_ORVREP_USUARIOS_FILIAL (USUARIO, CODIGO_FILIAL, FANTASIA, CNPJ, ENDER_CEP) values (20, 9, 'FECHADA', '', '');
)");
  LogIn();
  const auto body = boost::json::parse(Json("Filiais/0"));
  const auto& rows = body.at("filiais").as_array();
  ASSERT_EQ(rows.size(), 1u) << body;  // branch 9 of the list is no longer in FILIAL
  EXPECT_EQ(rows[0].at("codigoFilial"), 2);
  EXPECT_EQ(rows[0].at("cnpj"), "11222333000181");
  EXPECT_EQ(rows[0].at("enderCep"), "80010000");
  EXPECT_EQ(Json("Filiais/1"), Envelope("E0002", "Nenhum registro encontrado"));
  EXPECT_EQ(Json("Filiais/9"), Envelope("E0002", "Nenhum registro encontrado"));
  // the session is still its own afterwards
  EXPECT_EQ(Call("GET", "TOrvSrvDbaLoginUsuario/GetCodigoUsuario").body, R"({"result":[20]})");
}

TEST_F(JsonECommerceTest, TabelasAreTheJsonUsersAndABlankListIsEveryTable) {
  db_.run(R"(
insert into TABELA (CODIGO, NOME) values (1, 'VAREJO');
insert into TABELA (CODIGO, NOME) values (2, 'ATACADO');
insert into TABELA (CODIGO, NOME) values (3, 'PROMO');
)");
  LogIn();
  EXPECT_EQ(Json("Tabelas/0"),
            R"({"tabelas":[{"codigoTabela":1,"descricao":"VAREJO"},{"codigoTabela":3,"descricao":"PROMO"}]})");
  EXPECT_EQ(Json("Tabelas/3"), R"({"tabelas":[{"codigoTabela":3,"descricao":"PROMO"}]})");
  // a blank list is every table, as the user's orders and the sales-rep class read it
  const std::string every = R"({"tabelas":[{"codigoTabela":1,"descricao":"VAREJO"},)"
                            R"({"codigoTabela":2,"descricao":"ATACADO"},{"codigoTabela":3,"descricao":"PROMO"}]})";
  for (const char* blank : {"null", "''", "'  '"}) {
    SCOPED_TRACE(blank);
    db_.run(std::string("update USUARIOS set TABELAS = ") + blank + " where CODIGO = 20;");
    EXPECT_EQ(Json("Tabelas/0"), every);
    EXPECT_EQ(Json("Tabelas/2"), R"({"tabelas":[{"codigoTabela":2,"descricao":"ATACADO"}]})");
  }
  // without the user's row there is no list at all
  db_.run("delete from USUARIOS where CODIGO = 20;");
  EXPECT_EQ(Json("Tabelas/0"), Envelope("E0002", "Nenhum registro encontrado"));
}

TEST_F(JsonECommerceTest, SizesAreReadByPositionAndDetailsThroughTheirClasses) {
  db_.run(R"(
insert into PRODUTO (CODIGO, DESCRICAO, CADASTRO) values ('XYZ', 'BONE', '2024-01-01');
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, GRADE, TAMANHO) values ('790', 'ABC', 2, 'M');
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, GRADE, TAMANHO) values ('789', 'ABC', 1, 'P');
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, GRADE, TAMANHO) values ('791', 'XYZ', 1, 'U');
insert into FX_ORVREP_DETALHES values (1, 'TECIDO', 2, 'TEXTO');
insert into FX_ORVREP_DETALHES values (2, 'MEDIDAS', 1, 'MEDIDA');
insert into FX_ORVREP_DETALHES_ITENS values (2, 1, 'BUSTO');
insert into FX_ORVREP_DETALHES_PRODUTOS values (1, 1, 'ABC', 'Algodão', '2024-05-20');
insert into FX_ORVREP_PRODUTOS_DETALHES values ('ABC', 1, 'Lavar à mão', null);
)");
  LogIn();
  EXPECT_EQ(Json("ProdutosTamanhos/abc"),
            R"({"produtosTamanhos":[{"codigoProduto":"ABC","posicao":1,"tamanho":"P"},)"
            R"({"codigoProduto":"ABC","posicao":2,"tamanho":"M"}]})");
  EXPECT_EQ(Json("Detalhes/2"),
            R"({"detalhes":[{"detalhe":2,"descricao":"MEDIDAS","codigoTipo":1,"descricaoTipo":"MEDIDA"}]})");
  EXPECT_EQ(Json("DetalhesItens/0"), R"({"detalhesItens":[{"detalhe":2,"item":1,"descricao":"BUSTO"}]})");
  EXPECT_EQ(Json("DetalhesProdutos/abc/1"),
            R"({"detalhesProdutos":[{"detalhe":1,"item":1,"codigoProduto":"ABC","texto":"Algod\u00E3o",)"
            R"("dataUpdate":"2024-05-20"}]})");
  EXPECT_EQ(Json("DetalhesProdutos/abc/2"), Envelope("E0002", "Nenhum registro encontrado"));
  EXPECT_EQ(Json("ProdutosCaracteristicas/ABC"),
            R"({"produtosCaracteristicas":[{"codigoProduto":"ABC","item":1,"texto":"Lavar \u00E0 m\u00E3o",)"
            R"("dataUpdate":null}]})");
}

TEST(JsonECommerceValueTest, ValorJsonByKindAndKey) {
  using remote::Cell;
  const struct {
    Cell cell;
    std::string key, json;
  } cases[] = {
      {Cell{}, "codigo", "null"},
      {Cell{std::int32_t{42}}, "codigo", "42"},
      {Cell{std::int64_t{-7}}, "codigo", "-7"},
      {Cell{12.5}, "preco", "12.5"},
      {Cell{remote::DateTime{0}}, "data", "null"},
      {Cell{remote::DateTime{45432}}, "data", "\"2024-05-20\""},               // midnight
      {Cell{remote::DateTime{45432 + 14.5 / 24}}, "data", "\"2024-05-20_14:30:00\""},
      {Cell{std::string("  ")}, "nome", "null"},
      {Cell{std::string(" Rua A, 1 ")}, "nome", "\"Rua A, 1\""},
      {Cell{std::string("80.010-000")}, "enderCep", "\"80010000\""},
      {Cell{std::string("123.456.789-09")}, "cpf", "\"12345678909\""},
      {Cell{std::string("11.222.333/0001-81")}, "razaoSocial", "\"11.222.333\\/0001-81\""},
      {Cell{true}, "ativo", "\"True\""},
      {Cell{remote::Stream("texto")}, "obs", "\"texto\""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.json);
    EXPECT_EQ(TJsonECommerce::ValorJson(k.cell, k.key), k.json);
  }
}

TEST(JsonECommerceValueTest, BodyKeysAsTextNumbersAndDates) {
  const auto body = boost::json::parse(R"({"a":"jos\u00e9","n":12.5,"s":"12,50","t":"1.234,5","i":7,"f":7.5,
    "d1":"2024-05-20","d2":"20240520","d3":"2024-05-20T10:00","d4":"2024-02-30","b":true})")
                        .as_object();
  EXPECT_EQ(TJsonECommerce::GetTexto(body, "a"), "JOSÉ");
  EXPECT_EQ(TJsonECommerce::GetTexto(body, "missing"), "");
  EXPECT_EQ(TJsonECommerce::GetDouble(body, "n"), 12.5);  // a JSON number stays what it is
  EXPECT_EQ(TJsonECommerce::GetDouble(body, "s"), 12.5);  // the decimal comma only in texts
  EXPECT_EQ(TJsonECommerce::GetDouble(body, "t"), 1234.5);
  EXPECT_EQ(TJsonECommerce::GetInteger(body, "i"), 7);
  EXPECT_EQ(TJsonECommerce::GetInteger(body, "f"), 0);
  EXPECT_EQ(TJsonECommerce::GetInteger(body, "a"), 0);
  const TDateTime may20 = EncodeDate(2024, 5, 20);
  for (const char* key : {"d1", "d2", "d3"}) EXPECT_EQ(TJsonECommerce::GetData(body, key), may20) << key;
  EXPECT_EQ(TJsonECommerce::GetData(body, "d4"), 0);
  EXPECT_EQ(TJsonECommerce::GetData(body, "b"), 0);
}

// ---------------------------------------------------------------- customers

std::string NewCustomerBody(std::string_view document) {
  return R"({"cnpjCpf":")" + std::string(document) + R"(","tipoPessoa":"j","razaoSocial":"Acme Ltda",)"
         R"("nomeFantasia":"Acme","enderLogradouro":"Rua XV","enderNumero":"10","enderCep":"80010000",)"
         R"("enderCodigoCidade":0,"enderNomeCidade":"São Paulo","enderUf":"sp","email":"a@b.com",)"
         R"("endCobLogradoro":"Rua B","endCobNumero":"2","codigoVendedorUm":7,)"
         R"("endEntrLogradouro":"Rua C","endEntrNomeCidade":"Curitiba","endEntrUf":"PR","endEntrCep":"80.020-000"})";
}

TEST_F(JsonECommerceTest, ANewCustomerIsWrittenWithItsDeliveryAddress) {
  db_.run("set generator GEN_CLIENTES to 40;");
  LogIn();
  EXPECT_EQ(Post(std::string("Clientes/") + std::string(kCnpjPath), NewCustomerBody(kCnpj)),
            R"({"codigoCliente":"41","status":"Cliente Adicionado com sucesso!"})");
  EXPECT_EQ(Text("select CPF || '|' || NOME || '|' || PESSOA || '|' || CEP || '|' || COD_IBGE || '|' || UF || '|' || "
                 "ENDERECO_COB || '|' || VEND_COD_01 || '|' || ATIVO || '|' || CONTRIBUINTE_UF || '|' || "
                 "CODIGO_PAIS || '|' || EMAIL from CLIENTES where CODIGO = 41"),
            "11.222.333/0001-81|ACME LTDA|J|80.010-000|3550308|SP|RUA B, 2|7|SIM|S|23|A@B.COM");
  EXPECT_EQ(Text("select ORIGEM || '|' || SEQUENCIA || '|' || LOGRADOURO || '|' || CODIGO_CIDADE || '|' || CEP "
                 "from ENDERECO_ENTREGA where CODIGO = 41"),
            "CLI|0|RUA C|4106902|80.020-000");
}

// A JSON user held to his salesman writes only it into a customer's salesman
// columns, or leaves there what they held; one who sees the others' names any.
TEST_F(JsonECommerceTest, ARepWritesOnlyHisOwnSalesman) {
  db_.run(R"(
update USUARIOS set VISUALIZAR_OUTROS = 'N' where CODIGO = 20;
insert into CLIENTES (CODIGO, NOME, CPF, VEND_COD_01) values (5, 'ACME', '11.222.333/0001-81', 8);
)");
  LogIn();
  const std::string path = std::string("Clientes/") + std::string(kCnpjPath);
  const auto body = [](std::string_view members) {
    return R"({"cnpjCpf":"11.222.333/0001-81",)" + std::string(members) + "}";
  };
  const std::string updated = R"({"codigoCliente":"5","status":"Cliente Atualizado com sucesso!"})";
  const auto refused = [](int salesMan) {
    return Envelope("E0000", "Vendedor " + std::to_string(salesMan) + R"( n\u00E3o liberado para o usu\u00E1rio)");
  };
  EXPECT_EQ(Post(path, body(R"("codigoVendedorUm":9)")), refused(9));
  EXPECT_EQ(Post(path, body(R"("codigoVendedorDois":9)")), refused(9));
  EXPECT_EQ(Post(path, body(R"("codigoVendedorUm":8,"email":"x@y.com")")), updated);  // as it was
  EXPECT_EQ(Post(path, body(R"("codigoVendedorDois":7)")), updated);                   // his own
  EXPECT_EQ(Text("select VEND_COD_01 || '/' || VEND_COD_02 from CLIENTES where CODIGO = 5"), "8/7");
  // a new customer into another's portfolio
  std::string another = NewCustomerBody("11.444.777/0001-61");
  another.replace(another.find(R"("codigoVendedorUm":7)"), 20, R"("codigoVendedorUm":8)");
  EXPECT_EQ(Post("Clientes/11.444.777%2F0001-61", another), refused(8));
  EXPECT_EQ(Count("select count(*) from CLIENTES where CPF = '11.444.777/0001-61'"), 0);
  db_.run("update USUARIOS set VISUALIZAR_OUTROS = 'S' where CODIGO = 20;");
  EXPECT_NE(Post("Clientes/11.444.777%2F0001-61", another).find("Cliente Adicionado com sucesso!"), std::string::npos);
}

// A new document's key kept by another writer of it (another process's call
// for that customer stuck in its transaction): a new customer's call waits
// for it three times, then is refused naming the document, and the service
// logs a warning naming the row. The customers' country row kept by an ERP
// screen stops no new customer.
TEST_F(JsonECommerceTest, ARowHeldElsewhereRefusesANewCustomerInBoundedTimeAndIsLogged) {
  test::DefaultParamsScope shortWait(test::WithShortLockWait(db_.params()));
  LogIn();
  {
    const test::HeldRow country(db_, "update PAISES set NOME_PAIS = NOME_PAIS where CODIGO_PAIS = 23");
    EXPECT_EQ(Post("Clientes/11.444.777%2F0001-61", NewCustomerBody("11.444.777/0001-61")),
              R"({"codigoCliente":"1","status":"Cliente Adicionado com sucesso!"})");
  }
  const test::HeldRow held(db_, test::HoldingWriteKey(CustomerDocumentKey(std::string(kCnpj))));
  const std::string answer = test::ExpectRefusedAfterThreeWaits("JSON POST Clientes", [&] {
    return Post(std::string("Clientes/") + std::string(kCnpjPath), NewCustomerBody(kCnpj));
  });
  EXPECT_EQ(answer, Envelope("E0000", "Cliente 11.222.333\\/0001-81 n\\u00E3o gravado: o cadastro de clientes "
                                      "est\\u00E1 em uso por outra grava\\u00E7\\u00E3o. Tente novamente."));
  std::ifstream log(folder_ + std::string(kLogOrvAdm));
  const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(logged.find("Registro bloqueado por outra transação: ORV_GRAVACOES_EM_CURSO CLIENTE 11.222.333/0001-81 "
                        "(cliente 11.222.333/0001-81, 3 tentativas)"),
            std::string::npos)
      << logged;
  EXPECT_EQ(Count("select count(*) from CLIENTES"), 1);
}

// Calls waiting on a held row take at most their share of the HTTP call
// slots (one of the two here): a new customer that meets the row past it is
// refused at once with the held row's text, and a read is answered meanwhile;
// once the row is let go the call that waited writes its customer. (The row
// is the customers' country row an ERP screen keeps, which new customers take
// turns on without the write keys' table: a write key is only ever one of our
// writes, waited for without a place.)
TEST_F(JsonECommerceTest, CallsWaitingOnAHeldRowTakeAShareOfTheCallSlots) {
  using namespace std::chrono;
  db_.run("drop table ORV_GRAVACOES_EM_CURSO;");
  LogIn();
  const auto post = [&](const std::string& document, const std::string& path) {
    RemoteHttpClient client(container_->HttpPort());
    return client
        .Send("POST", "/orvane/adm/TJsonECommerce/Clientes/" + path,
              {{"Pragma", pragma_}, {"Content-Type", "application/json"}}, NewCustomerBody(document))
        .body;
  };
  std::future<std::string> waiting;
  {
    const test::HeldRow held(db_, "update PAISES set NOME_PAIS = NOME_PAIS where CODIGO_PAIS = 23");
    auto a = std::async(std::launch::async, [&] { return post(std::string(kCnpj), std::string(kCnpjPath)); });
    auto b = std::async(std::launch::async, [&] { return post("11.444.777/0001-61", "11.444.777%2F0001-61"); });
    // one is refused at once, the other waits on the row
    auto answered = test::FirstAnswered(a, b);
    const std::string refused = answered.first;
    waiting = std::move(answered.second);
    EXPECT_NE(refused.find("o cadastro de clientes est\\u00E1 em uso"), std::string::npos) << refused;
    for (int round = 0; round < 3; ++round) {
      const auto started = steady_clock::now();
      const auto read = Call("GET", "TJsonECommerce/Clientes/" + std::string(kCnpjPath));
      const auto took = duration_cast<milliseconds>(steady_clock::now() - started);
      EXPECT_EQ(read.status, 200u) << read.body;
      std::printf("[ HTTP ] read beside a call waiting on a held row: %lld ms\n",
                  static_cast<long long>(took.count()));
    }
    // answered while the other still waits: none queued behind it, however long it took
    EXPECT_NE(waiting.wait_for(seconds(0)), std::future_status::ready);
    std::ifstream log(folder_ + std::string(kLogOrvAdm));
    const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find("recusada sem esperar; 1 chamadas (chamadas HTTP)"), std::string::npos) << logged;
  }
  EXPECT_EQ(waiting.get().find("em uso"), std::string::npos);
  EXPECT_EQ(Count("select count(*) from CLIENTES"), 1);
}

// Twelve calls for one new document at the same moment, on a Firebird server:
// one adds the customer, the others find it and update it.
TEST(JsonECommerceConcurrency, CustomersOfOneNewDocumentAtOnceAreOne) {
  const auto server = test::serverParams();
  if (!server) GTEST_SKIP() << "no Firebird server (set ORV_TEST_FB_SERVER, e.g. by scripts/fbserver.sh)";
  constexpr int kCalls = 12;
  test::TestDatabase db(*server, Schema());
  test::DefaultParamsScope params(db.params());
  const auto body = boost::json::parse(NewCustomerBody(kCnpj)).as_object();
  std::vector<std::string> answers(kCalls);
  std::atomic<int> ready = 0;
  std::vector<std::thread> calls;
  for (int i = 0; i < kCalls; ++i) {
    calls.emplace_back([&, i] {
      TJsonECommerce api(kJsonUser);
      ++ready;
      while (ready < kCalls) std::this_thread::yield();
      answers[i] = api.UpdateClientes(std::string(kCnpj), body);
    });
  }
  for (auto& t : calls) t.join();
  std::sort(answers.begin(), answers.end());
  std::vector<std::string> expected(kCalls - 1, R"({"codigoCliente":"1","status":"Cliente Atualizado com sucesso!"})");
  expected.insert(expected.begin(), R"({"codigoCliente":"1","status":"Cliente Adicionado com sucesso!"})");
  EXPECT_EQ(answers, expected);
  EXPECT_EQ(test::QueryInt(db, "select count(*) from CLIENTES"), 1);
}

TEST_F(JsonECommerceTest, TheBodyMustCarryTheKeysDocumentFormattedAndValid) {
  LogIn();
  const struct {
    std::string key, document, answer;
  } cases[] = {
      {std::string(kCnpjPath), "11222333000181", Envelope("E0004", "CPF\\/CNPJ do corpo difere da chave")},
      {"11222333000181", "11.222.333/0001-81", R"({"codigoCliente":"1","status":"Cliente Adicionado com sucesso!"})"},
      {"11.111.111%2F1111-11", "11.111.111/1111-11", Envelope("E0003", "CPF\\/CNPJ inv\\u00E1lido")},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.key);
    EXPECT_EQ(Post("Clientes/" + k.key, NewCustomerBody(k.document)), k.answer);
  }
  EXPECT_EQ(Post("Clientes/%20", NewCustomerBody(kCnpj)), Envelope("E0001", R"(Chave de pesquisa n\u00E3o informada)"));
  EXPECT_EQ(Count("select count(*) from CLIENTES"), 1);
}

TEST_F(JsonECommerceTest, AnUpdateChangesOnlyTheColumnsTheBodyCarries) {
  db_.run(R"(
insert into CLIENTES (CODIGO, NOME, CPF, EMAIL, ATIVO, TABELA, CADASTRO, CEP, COD_IBGE, APROVACAO)
  values (5, 'ACME ANTIGA', '11.222.333/0001-81', 'velho@acme.com', 'NAO', 4, '2020-01-02', '80.010-000', 99, 'BLQ');
insert into CLIENTES (CODIGO, NOME, CPF) values (3, 'ACME OUTRA', '11.222.333/0001-81');
insert into FX_ORVREP_CLIENTES (CLIENTE, CNPJ) values (3, '11.222.333/0001-81');
insert into FX_ORVREP_CLIENTES (CLIENTE, CNPJ) values (5, '11.222.333/0001-81');
insert into ENDERECO_ENTREGA (SEQUENCIA, ORIGEM, CODIGO, LOGRADOURO, CEP) values (0, 'CLI', 5, 'RUA VELHA', '1');
)");
  LogIn();
  const std::string before = Row("select * from CLIENTES where CODIGO = 5");
  const std::string other = Row("select * from CLIENTES where CODIGO = 3");
  const std::string address = Row("select * from ENDERECO_ENTREGA");
  // the highest code with the document
  EXPECT_EQ(Post(std::string("Clientes/") + std::string(kCnpjPath),
                 R"({"cnpjCpf":"11.222.333/0001-81","email":"novo@acme.com"})"),
            R"({"codigoCliente":"5","status":"Cliente Atualizado com sucesso!"})");
  std::string expected = before;
  expected.replace(expected.find("velho@acme.com"), 14, "NOVO@ACME.COM");
  EXPECT_EQ(Row("select * from CLIENTES where CODIGO = 5"), expected);
  EXPECT_EQ(Row("select * from CLIENTES where CODIGO = 3"), other);
  EXPECT_EQ(Row("select * from ENDERECO_ENTREGA"), address);  // no delivery key: left alone

  EXPECT_EQ(Post(std::string("Clientes/") + std::string(kCnpjPath),
                 R"({"cnpjCpf":"11.222.333/0001-81","endEntrLogradouro":"Rua Nova"})"),
            R"({"codigoCliente":"5","status":"Cliente Atualizado com sucesso!"})");
  EXPECT_EQ(Text("select LOGRADOURO || '|' || CEP from ENDERECO_ENTREGA"), "RUA NOVA|1");
}

TEST(JsonECommerceCepTest, CityCodesAreLookedUpWithoutAccents) {
  test::TestDatabase db(std::string(test::FindTableSchema("CEP")->ddl) +
                        "insert into CEP (CODIGO, CIDADE, UF) values (3550308, 'SAO PAULO', 'SP');"
                        // one name twice in a state, the higher code stored first
                        "insert into CEP (CODIGO, CIDADE, UF) values (2201988, 'BOM JESUS', 'PI');"
                        "insert into CEP (CODIGO, CIDADE, UF) values (2201903, 'BOM JESUS', 'PI');");
  test::DefaultParamsScope params(db.params());
  TOrvSrvDbaOrvAdmCep cep;
  EXPECT_EQ(cep.GetCodigoIbge("São Paulo", "sp"), 3550308);
  EXPECT_EQ(cep.GetCodigoIbge("Bom Jesus", "PI"), 2201988);  // the last by code, not as stored
  EXPECT_EQ(cep.GetCodigoIbge("Sao Paulo", "RJ"), -1);
  EXPECT_EQ(cep.GetCodigoIbge(" ", "SP"), -1);
  EXPECT_EQ(cep.GetCodigoIbge("São Paulo", ""), -1);
}

// ---------------------------------------------------------------- orders

std::string OrderBody(std::string_view extra, std::string_view item) {
  return R"({"matrizFilial":1,"dataEmissao":"2024-05-20","condPgto":3,"tipoCobranca":"bol",)"
         R"("codigoVendedor":7,"totalProdutos":25,"totalPedido":"25,00","observacoes":"urgente",)" +
         std::string(extra) + R"("itens":[)" + std::string(item) + "]}";
}

constexpr std::string_view kItem =
    R"({"codigoProduto":"abc","quantidade":2,"valorUnitario":"12,50","tamanhos":{"gd01":2,"gd30":1}})";

// What the JSON user 20 sells on: branch 1, price tables 1 and 3 of its list
// (3 left out of the catalogue here), payment term 3 and charge type BOL;
// salesmen 7 (its own) and 8.
constexpr std::string_view kJsonUserLists = R"(
insert into FX_ORVREP_USUARIOS_FILIAL (USUARIO, CODIGO_FILIAL) values (20, 1);
insert into FX_ORVREP_USUARIOS_CONDPGTO (USUARIO, COND_PGTO) values (20, 3);
insert into FX_ORVREP_USUARIOS_TIPOCOB (USUARIO, TIPO_COBRANCA) values (20, 'BOL');
insert into TABELA (CODIGO, NOME) values (1, 'VAREJO');
insert into TABELA (CODIGO, NOME) values (2, 'ATACADO');
insert into VENDEDOR (CODIGO, NOME) values (7, 'LOJA');
insert into VENDEDOR (CODIGO, NOME) values (8, 'BETO');
)";

// A number a program wrote a row under ahead of the generator refuses no
// customer or order: the next one is drawn.
TEST_F(JsonECommerceTest, AKeyTakenAheadRefusesNoOrder) {
  db_.run(R"(
set generator GEN_CLIENTES to 40;
set generator GEN_ORCAMENTO to 119;
insert into CLIENTES (CODIGO, NOME) values (41, 'ERP');
insert into ORCAMENTO (CODIGO, FATURA) values (120, 'ERP');
)");
  db_.run(kJsonUserLists);
  LogIn();
  EXPECT_EQ(Post(std::string("Clientes/") + std::string(kCnpjPath), NewCustomerBody(kCnpj)),
            R"({"codigoCliente":"42","status":"Cliente Adicionado com sucesso!"})");
  db_.run("insert into FX_ORVREP_CLIENTES (CLIENTE, CNPJ) values (42, '11.222.333/0001-81');");
  EXPECT_EQ(Post(std::string("Pedidos/") + std::string(kCnpjPath), OrderBody(R"("tabelaPreco":1,)", kItem)),
            R"({"codigoPedido":"121","status":"Pedido adicionado com sucesso!"})");
}

TEST_F(JsonECommerceTest, AnOrderBecomesAQuoteOfTheDocumentsCustomer) {
  db_.run(R"(
set generator GEN_ORCAMENTO to 119;
insert into FX_ORVREP_CLIENTES (CLIENTE, CNPJ) values (5, '11.222.333/0001-81');
)");
  db_.run(kJsonUserLists);
  LogIn();
  const std::string path = std::string("Pedidos/") + std::string(kCnpjPath);
  EXPECT_EQ(Post(path, OrderBody(R"("tabelaPreco":1,"dataEntrega":"2024-05-30",)", kItem)),
            R"({"codigoPedido":"120","status":"Pedido adicionado com sucesso!"})");
  EXPECT_EQ(Text("select CLIENTE || '|' || TABELA || '|' || TIPO_DOC || '|' || cast(ENTREGA - EMISSAO as integer) "
                 "|| '|' || VENDEDOR from ORCAMENTO where CODIGO = 120"),
            "5|1|BOL|10|7");
  std::string sizes = "select PRODUTO || '|' || DESCRICAO || '|' || cast(SAIDA as integer) || '|' || "
                      "cast(TOTAL_PRODUTO_BRUTO as integer)";
  for (int n = 1; n <= 30; ++n) {
    sizes += " || '|' || cast(GD" + std::string(n < 10 ? "0" : "") + std::to_string(n) + " as integer)";
  }
  EXPECT_EQ(Text(sizes + " from ORC_CORP where NOTA = 120"),
            "ABC|CAMISA|2|25|2|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|1");

  // A JSON number keeps its decimal point; a delivery date before the emission is none.
  EXPECT_EQ(Post(path, OrderBody(R"("tabelaPreco":1,"dataEntrega":"2024-05-01",)",
                                 R"({"codigoProduto":"ABC","quantidade":2,"valorUnitario":12.5,"tamanhos":{}})")),
            R"({"codigoPedido":"121","status":"Pedido adicionado com sucesso!"})");
  EXPECT_EQ(Text("select cast(VALOR * 10 as integer) || '|' || cast(TOTAL_PRODUTO_BRUTO as integer) from ORC_CORP "
                 "where NOTA = 121"),
            "125|25");
  EXPECT_EQ(Count("select count(*) from ORCAMENTO where CODIGO = 121 and ENTREGA = EMISSAO"), 1);
}

// An app's order comes from no visit: its quote is linked to none, and the
// next order is not refused a link keyed by an empty visit.
TEST_F(JsonECommerceTest, AnOrderWithoutAVisitIsLinkedToNone) {
  db_.run("insert into FX_ORVREP_CLIENTES (CLIENTE, CNPJ) values (5, '11.222.333/0001-81');");
  db_.run(kJsonUserLists);
  db_.run("set generator GEN_ORCAMENTO to 119;");
  LogIn();
  const std::string path = std::string("Pedidos/") + std::string(kCnpjPath);
  EXPECT_EQ(Post(path, OrderBody(R"("tabelaPreco":1,)", kItem)),
            R"({"codigoPedido":"120","status":"Pedido adicionado com sucesso!"})");
  EXPECT_EQ(Post(path, OrderBody(R"("tabelaPreco":1,)", kItem)),
            R"({"codigoPedido":"121","status":"Pedido adicionado com sucesso!"})");
  EXPECT_EQ(Count("select count(*) from UMOVME_ACTIVITYHISTORY"), 0);
}

// An order is the JSON user's: written for its salesman, on a branch, price
// table, payment term and charge type of its lists; another salesman only
// for a user who may see other salesmen's data, and only one that exists. A
// refusal names the key and writes nothing.
TEST_F(JsonECommerceTest, AnOrderIsTheJsonUsersOnItsLists) {
  db_.run("insert into FX_ORVREP_CLIENTES (CLIENTE, CNPJ, VENDEDOR_UM) values (5, '11.222.333/0001-81', 7);");
  db_.run(kJsonUserLists);
  db_.run("set generator GEN_ORCAMENTO to 119;");
  LogIn();  // logged in as salesman 9: the JSON user counts
  const std::string path = std::string("Pedidos/") + std::string(kCnpjPath);
  const auto body = [](std::string_view salesman, std::string_view branch, std::string_view table,
                       std::string_view terms, std::string_view kind) {
    return R"({"matrizFilial":)" + std::string(branch) + R"(,"dataEmissao":"2024-05-20","condPgto":)" +
           std::string(terms) + R"(,"tipoCobranca":")" + std::string(kind) + R"(",)" + std::string(salesman) +
           R"("tabelaPreco":)" + std::string(table) + R"(,"totalProdutos":25,"totalPedido":25,"itens":[)" +
           std::string(kItem) + "]}";
  };
  const auto refusal = [](std::string_view text) { return Envelope("E0000", text); };
  db_.run("update USUARIOS set VISUALIZAR_OUTROS = 'N' where CODIGO = 20;"
          "insert into FX_ORVREP_USUARIOS_FILIAL (USUARIO, CODIGO_FILIAL) values (20, 9);");
  const struct {
    std::string body, answer;
  } refused[] = {
      // all the issue's values at once: the salesman is the first looked at
      {body(R"("codigoVendedor":99,)", "7", "3", "99", "XYZ"),
       refusal(R"(Campo \"codigoVendedor\": Vendedor 99 n\u00E3o liberado para o usu\u00E1rio)")},
      {body(R"("codigoVendedor":8,)", "1", "1", "3", "bol"),
       refusal(R"(Campo \"codigoVendedor\": Vendedor 8 n\u00E3o liberado para o usu\u00E1rio)")},
      {body("", "7", "1", "3", "bol"),
       refusal(R"(Campo \"matrizFilial\": Filial 7 n\u00E3o liberada para o usu\u00E1rio)")},
      {body("", "9", "1", "3", "bol"),  // of the user's list, deleted from FILIAL
       refusal(R"(Campo \"matrizFilial\": Filial 9 n\u00E3o liberada para o usu\u00E1rio)")},
      {body("", "1", "2", "3", "bol"),  // a table of the catalogue, not of the user's list
       refusal(R"(Campo \"tabelaPreco\": Tabela de pre\u00E7o 2 n\u00E3o liberada para o usu\u00E1rio)")},
      {body("", "1", "3", "3", "bol"),  // of the user's list, not of the catalogue
       refusal(R"(Campo \"tabelaPreco\": Tabela de pre\u00E7o 3 n\u00E3o liberada para o usu\u00E1rio)")},
      {body("", "1", "1", "99", "bol"),
       refusal(R"(Campo \"condPgto\": Condi\u00E7\u00E3o de pagamento 99 n\u00E3o liberada para o usu\u00E1rio)")},
      {body("", "1", "1", "3", "xyz"),
       refusal(R"(Campo \"tipoCobranca\": Tipo de cobran\u00E7a \"XYZ\" n\u00E3o liberado para o usu\u00E1rio)")},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.body);
    EXPECT_EQ(Post(path, r.body), r.answer);
  }
  EXPECT_EQ(Count("select count(*) from ORCAMENTO"), 0);

  // No salesman named: the user's own.
  EXPECT_EQ(Post(path, body("", "1", "1", "3", "bol")),
            R"({"codigoPedido":"120","status":"Pedido adicionado com sucesso!"})");
  // A user who may see other salesmen's data names one that exists.
  db_.run("update USUARIOS set VISUALIZAR_OUTROS = 'S' where CODIGO = 20;");
  EXPECT_EQ(Post(path, body(R"("codigoVendedor":8,)", "1", "1", "3", "bol")),
            R"({"codigoPedido":"121","status":"Pedido adicionado com sucesso!"})");
  EXPECT_EQ(Post(path, body(R"("codigoVendedor":99,)", "1", "1", "3", "bol")),
            refusal(R"(Campo \"codigoVendedor\": Vendedor 99 n\u00E3o cadastrado)"));
  EXPECT_EQ(Text("select list(CODIGO || ':' || VENDEDOR, ' ') from (select CODIGO, VENDEDOR from ORCAMENTO "
                 "order by CODIGO)"),
            "120:7 121:8");
  // A user without a salesman takes no order.
  db_.run("update USUARIOS set VENDEDOR = 0 where CODIGO = 20;");
  EXPECT_EQ(Post(path, body("", "1", "1", "3", "bol")),
            Envelope("E0007", R"(Usu\u00E1rio sem vendedor vinculado)"));
  EXPECT_EQ(Count("select count(*) from ORCAMENTO"), 2);
}

// An order's customer is one the JSON user reaches, as his reads reach it:
// another salesman's answers as a document no customer has, writing
// nothing; his salesman's is taken, and a user who sees the others' takes any.
TEST_F(JsonECommerceTest, AQuoteNamesOnlyACustomerItsWriterReaches) {
  db_.run("insert into FX_ORVREP_CLIENTES (CLIENTE, CNPJ, VENDEDOR_UM) values (5, '11.222.333/0001-81', 8);");
  db_.run(kJsonUserLists);
  db_.run("set generator GEN_ORCAMENTO to 119;"
          "update USUARIOS set VISUALIZAR_OUTROS = 'N' where CODIGO = 20;");
  LogIn();
  const std::string path = std::string("Pedidos/") + std::string(kCnpjPath);
  const std::string body = OrderBody(R"("tabelaPreco":1,)", kItem);
  EXPECT_EQ(Post(path, body), Envelope("E0005", R"(Cliente n\u00E3o cadastrado)"));
  EXPECT_EQ(Count("select count(*) from ORCAMENTO"), 0);
  // his salesman's second
  db_.run("update FX_ORVREP_CLIENTES set VENDEDOR_DOIS = 7 where CLIENTE = 5;");
  EXPECT_EQ(Post(path, body), R"({"codigoPedido":"120","status":"Pedido adicionado com sucesso!"})");
  // another's, for a user who sees the others'
  db_.run("update FX_ORVREP_CLIENTES set VENDEDOR_DOIS = null where CLIENTE = 5;"
          "update USUARIOS set VISUALIZAR_OUTROS = 'S' where CODIGO = 20;");
  EXPECT_EQ(Post(path, body), R"({"codigoPedido":"121","status":"Pedido adicionado com sucesso!"})");
  EXPECT_EQ(Text("select list(CLIENTE) from ORCAMENTO"), "5,5");
}

// A database whose dictionary lacks the codes: every refusal still names its
// code, with a text of the service's own.
TEST_F(JsonECommerceTest, ARefusalCarriesItsCodeWithoutTheDictionarysText) {
  db_.run("delete from DICIONARIO_ERROS;");
  LogIn();
  const std::string mismatched = std::string("Clientes/") + std::string(kCnpjPath);
  const struct {
    std::string method, path, body, answer;
  } cases[] = {
      {"GET", "Clientes/abc", "", Envelope("E0002", "Nenhum registro encontrado")},
      {"GET", "Clientes/%20", "", Envelope("E0001", R"(Chave de pesquisa n\u00E3o informada)")},
      {"GET", "Detalhes/0", "", Envelope("E0002", "Nenhum registro encontrado")},
      {"GET", "Pedidos/0", "", Envelope("E0001", R"(Chave de pesquisa n\u00E3o informada)")},
      {"POST", mismatched, R"({"cnpjCpf":"11222333000181"})",
       Envelope("E0004", "CPF\\/CNPJ do corpo difere da chave")},
      {"POST", "Pedidos/123.456.789-09", R"({"tabelaPreco":1})", Envelope("E0005", R"(Cliente n\u00E3o cadastrado)")},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.method + " " + k.path);
    const auto answer = Call(k.method, "TJsonECommerce/" + k.path, k.body);
    EXPECT_EQ(answer.status, 200u);
    EXPECT_EQ(answer.body, k.answer);
  }
  db_.run("update USUARIOS set VENDEDOR = 0 where CODIGO = 20;");
  EXPECT_EQ(Json("Pedidos/10"), Envelope("E0007", R"(Usu\u00E1rio sem vendedor vinculado)"));
}

TEST_F(JsonECommerceTest, RefusedOrdersAnswerTheirEnvelopeAndWriteNothing) {
  db_.run("insert into FX_ORVREP_CLIENTES (CLIENTE, CNPJ) values (5, '11.222.333/0001-81');");
  LogIn();
  const std::string path = std::string("Pedidos/") + std::string(kCnpjPath);
  const struct {
    std::string path, body, answer;
  } cases[] = {
      {path, OrderBody("", kItem),
       Envelope("E0000", R"(C\u00F3digo da Tabela de Pre\u00E7o n\u00E3o informado(a)!)")},
      {path, OrderBody(R"("tabelaPreco":1,)", R"({"codigoProduto":"NADA","tamanhos":{}})"),
       Envelope("E0000", R"(Registro n\u00E3o encontrado!)")},
      {path, OrderBody(R"("tabelaPreco":1,)", R"({"codigoProduto":"ABC"})"),
       Envelope("E0006", "Erro inesperado ao gravar o pedido")},
      {path, R"({"tabelaPreco":1})", Envelope("E0006", "Erro inesperado ao gravar o pedido")},
      {path,
       OrderBody(R"("tabelaPreco":1,)",
                 R"({"codigoProduto":"ABC","quantidade":1,"valorUnitario":1,"tamanhos":{"gd01":2,"gd09":-1}})"),
       Envelope("E0000", R"(Item \"ABC\": quantidade negativa na posi\u00E7\u00E3o 09 da grade)")},
      {path, OrderBody(R"("tabelaPreco":1,)", R"({"codigoProduto":"ABC","quantidade":-2,"tamanhos":{}})"),
       Envelope("E0000", R"(Item \"ABC\": quantidade negativa)")},
      // a size quantity that is not a number would be stored as 0
      {path,
       OrderBody(R"("tabelaPreco":1,)",
                 R"({"codigoProduto":"ABC","quantidade":1,"valorUnitario":1,"tamanhos":{"gd01":"1,5","gd02":"abc"}})"),
       Envelope("E0000", R"(Item \"ABC\": quantidade \"abc\" inv\u00E1lida na posi\u00E7\u00E3o 02 da grade)")},
      {path,
       OrderBody(R"("tabelaPreco":1,)",
                 R"({"codigoProduto":"ABC","quantidade":1,"valorUnitario":1,"tamanhos":{"gd01":"0x10"}})"),
       Envelope("E0000", R"(Item \"ABC\": quantidade \"0x10\" inv\u00E1lida na posi\u00E7\u00E3o 01 da grade)")},
      {path,
       OrderBody(R"("tabelaPreco":1,)",
                 R"({"codigoProduto":"ABC","quantidade":1,"valorUnitario":1,"tamanhos":{"gd09":""}})"),
       Envelope("E0000", R"(Item \"ABC\": quantidade \"\" inv\u00E1lida na posi\u00E7\u00E3o 09 da grade)")},
      {"Pedidos/123.456.789-09", OrderBody(R"("tabelaPreco":1,)", kItem),
       Envelope("E0005", R"(Cliente n\u00E3o cadastrado)")},
      {"Pedidos/123.456.789-00", OrderBody(R"("tabelaPreco":1,)", kItem),
       Envelope("E0003", R"(CPF\/CNPJ inv\u00E1lido)")},
      {"Pedidos/%20", OrderBody(R"("tabelaPreco":1,)", kItem), ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.path + " " + k.body);
    EXPECT_EQ(Post(k.path, k.body), k.answer);
  }
  EXPECT_EQ(Count("select count(*) from ORCAMENTO"), 0);
  EXPECT_EQ(Count("select count(*) from ORC_CORP"), 0);
}

// ---------------------------------------------------------------- what a write keeps

// The "texto" of a refusal's envelope ("" for another answer).
std::string RefusalText(const std::string& answer) {
  const auto doc = boost::json::parse(answer).as_object();
  const auto* erros = doc.if_contains("erros");
  return erros ? std::string(erros->as_array().at(0).at("texto").as_string()) : std::string();
}

constexpr std::string_view kOutsideWin1252 =
    "o texto tem caracteres que a coluna não guarda (fora do código de página WIN1252)";

std::string Field(std::string_view key, std::string_view reason) {
  return "Campo \"" + std::string(key) + "\": " + std::string(reason);
}

// A text the database could not keep whole (a character WIN1252 lacks, more
// than its column holds) refuses a customer's or an order's write before any
// of it, naming the body's key; accented Portuguese, "–", "€" and blanks
// around a text that fits are kept as they always were.
TEST_F(JsonECommerceTest, AnAppsWriteRefusesATextItCannotKeep) {
  db_.run(R"(
set generator GEN_CLIENTES to 40;
set generator GEN_ORCAMENTO to 119;
insert into CLIENTES (CODIGO, NOME, CPF, OBSERVACOES) values (5, 'ACME', '11.222.333/0001-81', 'ANTIGA');
insert into FX_ORVREP_CLIENTES (CLIENTE, CNPJ) values (5, '11.222.333/0001-81');
insert into ENDERECO_ENTREGA (SEQUENCIA, ORIGEM, CODIGO, LOGRADOURO, BAIRRO) values (0, 'CLI', 5, 'RUA VELHA', 'CENTRO');
)");
  db_.run(kJsonUserLists);
  LogIn();
  const std::string customer = "select * from CLIENTES where CODIGO = 5";
  const std::string address = "select * from ENDERECO_ENTREGA";
  const std::string before = Row(customer) + Row(address);
  const auto withKey = [](std::string body, std::string_view key, std::string_view text) {
    return body.insert(1, "\"" + std::string(key) + "\":\"" + std::string(text) + "\",");
  };
  const std::string tooLong = " " + std::string(101, 'a') + " ";
  const struct {
    std::string key, text, refusal;
  } refused[] = {
      {"razaoSocial", "Łódź 中文 😀", Field("razaoSocial", kOutsideWin1252)},
      {"observacoes", "ok 😀", Field("observacoes", kOutsideWin1252)},
      {"endEntrBairro", "Łódź", Field("endEntrBairro", kOutsideWin1252)},
      {"razaoSocial", tooLong, Field("razaoSocial", "o texto tem 101 caracteres, a coluna guarda no máximo 100")},
      // "<street>, <number>"
      {"endCobLogradoro", std::string(100, 'r'),
       Field("endCobLogradoro", "o texto tem 101 caracteres, a coluna guarda no máximo 100")},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.key + " " + c.text);
    // the customer that exists and a new one
    EXPECT_EQ(RefusalText(Post(std::string("Clientes/") + std::string(kCnpjPath),
                               withKey(R"({"cnpjCpf":"11.222.333/0001-81"})", c.key, c.text))),
              c.refusal);
    EXPECT_EQ(RefusalText(Post("Clientes/11.444.777%2F0001-61",
                               withKey(R"({"cnpjCpf":"11.444.777/0001-61"})", c.key, c.text))),
              c.refusal);
  }
  EXPECT_EQ(Row(customer) + Row(address), before);
  EXPECT_EQ(Count("select count(*) from CLIENTES"), 1);
  EXPECT_EQ(Count("select gen_id(GEN_CLIENTES, 0) from RDB$DATABASE"), 40);  // no code drawn

  const std::string orders = std::string("Pedidos/") + std::string(kCnpjPath);
  const auto noting = [](std::string_view notes) {
    std::string body = OrderBody(R"("tabelaPreco":1,)", kItem);
    return body.replace(body.find("urgente"), 7, notes);
  };
  EXPECT_EQ(RefusalText(Post(orders, noting("entregar em Łódź 😀"))), Field("observacoes", kOutsideWin1252));
  EXPECT_EQ(Count("select count(*) from ORCAMENTO"), 0);

  // What fits is kept, upper-cased as always.
  EXPECT_EQ(Post(std::string("Clientes/") + std::string(kCnpjPath),
                 R"({"cnpjCpf":"11.222.333/0001-81","razaoSocial":"  Ação São João – 10 €  ","observacoes":"Peça nº 5",)"
                 R"("endEntrLogradouro":"   )" + std::string(60, 'r') + R"(   ","endEntrBairro":"Água Verde"})"),
            R"({"codigoCliente":"5","status":"Cliente Atualizado com sucesso!"})");
  EXPECT_EQ(Text("select NOME || '|' || OBSERVACOES from CLIENTES where CODIGO = 5"), "AÇÃO SÃO JOÃO – 10 €|PEÇA Nº 5");
  EXPECT_EQ(Text("select LOGRADOURO || '|' || BAIRRO from ENDERECO_ENTREGA"), std::string(60, 'R') + "|ÁGUA VERDE");
  std::string newCustomer = NewCustomerBody("11.444.777/0001-61");
  newCustomer.replace(newCustomer.find("Acme Ltda"), 9, " " + std::string(100, 'a') + " ");
  EXPECT_EQ(Post(std::string("Clientes/11.444.777%2F0001-61"), newCustomer),
            R"({"codigoCliente":"41","status":"Cliente Adicionado com sucesso!"})");
  EXPECT_EQ(Post(orders, noting("Entregar à tarde – 2 €")),
            R"({"codigoPedido":"120","status":"Pedido adicionado com sucesso!"})");
  EXPECT_EQ(Text("select ADICIONAIS from ORCAMENTO where CODIGO = 120"), "ENTREGAR À TARDE – 2 €");
}

// A delivery address the database does not keep refuses the customer's
// whole write, the customer's columns too, naming the key where it is the
// text and the database's words otherwise; an existing customer keeps its
// old address. A body without a delivery address is written as before.
TEST_F(JsonECommerceTest, AnAddressTheDatabaseRefusesIsNotAnsweredAsSaved) {
  // the ERP's delivery addresses name a city of its own table
  db_.run(R"(
create table CIDADES (CODIGO integer not null primary key);
insert into CIDADES values (4106902);
alter table ENDERECO_ENTREGA add constraint FK_ENDERECO_ENTREGA_CIDADE foreign key (CODIGO_CIDADE) references CIDADES;
insert into CLIENTES (CODIGO, NOME, CPF) values (5, 'ACME', '11.222.333/0001-81');
insert into FX_ORVREP_CLIENTES (CLIENTE, CNPJ) values (5, '11.222.333/0001-81');
insert into ENDERECO_ENTREGA (SEQUENCIA, ORIGEM, CODIGO, LOGRADOURO, CODIGO_CIDADE) values (0, 'CLI', 5, 'RUA VELHA', 4106902);
)");
  LogIn();
  const std::string street61 = std::string(61, 'r');
  const std::string tooLong = Field("endEntrLogradouro", "o texto tem 61 caracteres, a coluna guarda no máximo 60");
  const std::string newBody = NewCustomerBody("11.444.777/0001-61");
  std::string longStreet = newBody;
  longStreet.replace(longStreet.find("Rua C"), 5, street61);
  std::string unknownCity = newBody;
  unknownCity.replace(unknownCity.find("Curitiba"), 8, "Atlantida");
  EXPECT_EQ(RefusalText(Post("Clientes/11.444.777%2F0001-61", longStreet)), tooLong);
  const std::string cityRefused = RefusalText(Post("Clientes/11.444.777%2F0001-61", unknownCity));
  EXPECT_EQ(cityRefused.rfind("Endereço de entrega não gravado: ", 0), 0u) << cityRefused;
  EXPECT_EQ(Count("select count(*) from CLIENTES"), 1);
  EXPECT_EQ(RefusalText(Post(std::string("Clientes/") + std::string(kCnpjPath),
                             R"({"cnpjCpf":"11.222.333/0001-81","razaoSocial":"Acme Nova","endEntrLogradouro":")" +
                                 street61 + R"("})")),
            tooLong);
  const std::string moved = RefusalText(Post(std::string("Clientes/") + std::string(kCnpjPath),
                                             R"({"cnpjCpf":"11.222.333/0001-81","razaoSocial":"Acme Nova",)"
                                             R"("endEntrLogradouro":"Rua Nova","endEntrNomeCidade":"Atlantida"})"));
  EXPECT_EQ(moved.rfind("Endereço de entrega não gravado: ", 0), 0u) << moved;
  EXPECT_EQ(Text("select C.NOME || '|' || E.LOGRADOURO || '|' || E.CODIGO_CIDADE from CLIENTES C "
                 "join ENDERECO_ENTREGA E on E.CODIGO = C.CODIGO where C.CODIGO = 5"),
            "ACME|RUA VELHA|4106902");
  // none sent: the customer as before, the address row as the database takes it
  std::string noAddress = newBody;
  noAddress.erase(noAddress.find(R"(,"endEntrLogradouro")"));
  const auto added = boost::json::parse(Post("Clientes/11.444.777%2F0001-61", noAddress + "}")).as_object();
  EXPECT_EQ(added.at("status"), "Cliente Adicionado com sucesso!");
  EXPECT_EQ(Count("select count(*) from ENDERECO_ENTREGA where CODIGO = " +
                  std::string(added.at("codigoCliente").as_string())),
            0);
}

}  // namespace
}  // namespace orv
