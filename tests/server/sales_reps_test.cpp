// The sales representatives' app's classes on the service's server: the login
// and its audit, access denied to sessions without a user, the quote intake
// (one quote, one transaction), the lists and filters of a session, and the
// receivables, driven over a real TCP session against the test database.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/json/serialize.hpp>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "connection_auth.h"
#include "customer_fixtures.h"
#include "default_params.h"
#include "domain_test_env.h"
#include "fixture_tables.h"
#include "raw_query.h"
#include "remote_client.h"
#include "srv_container.h"
#include "srv_orvrep_login.h"
#include "srv_orvrep_pedidos.h"
#include "tables/test_schema.h"
#include "test_database.h"
#include "text_utils.h"

namespace orv {
namespace {

using test::RemoteTcpClient;

constexpr std::string_view kKey = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";

std::string Text(const boost::json::value& v) { return boost::json::serialize(v); }

// One whole-number column of a table answer, row by row.
std::vector<long long> Column(const boost::json::value& answer, std::size_t column) {
  std::vector<long long> out;
  for (const auto& row : answer.at("result").as_array().at(0).at("rows").as_array())
    out.push_back(row.as_array().at(column).as_int64());
  return out;
}

std::string QueryText(const test::TestDatabase& db, const std::string& sql) {
  return test::DomainTestEnv::queryText(db, sql);
}

std::string Schema() {
  std::string script = test::CustomerFixtureScript();
  for (const char* table : {"AUDITORIA", "ORCAMENTO", "ORC_CORP", "UMOVME_ACTIVITYHISTORY", "UMOVME_GEOCOORDENADAS",
                            "EMAILS_MOVIMENTO", "PRODUTO", "GRADE", "COLECOES", "PROD_EST", "PROD_EST_GRADE",
                            "PROD_EST_UPDATE", "PRODUTO_ECOMMERCE"}) {
    script += test::FindTableSchema(table)->ddl;
  }
  script += test::ddl::Script({test::ddl::kOrvRepUsuarios, test::ddl::kOrvRepOrcamentos, test::ddl::kOrvRepReceber,
                               test::ddl::kOrvRepUsuariosFilial, test::ddl::kOrvRepEstoquePendente});
  // ANA (user 15, salesman 7) may log in with the password "segredo"; BRUNO
  // lacks the app's permission; CARLA's stored login has trailing blanks.
  script += R"(
insert into FX_ORVREP_USUARIOS values (15, 7, 'ANA', 'segredo', '1,3', 2, null, ' Ana Souza ', 12.5, 1, '100100,100201');
insert into FX_ORVREP_USUARIOS values (16, 8, 'BRUNO', 'bruno', '1', 1, null, 'Bruno', 0, 1, '100100');
insert into FX_ORVREP_USUARIOS values (17, 9, 'CARLA  ', 'carla', '2', 1, null, 'Carla', 0, 1, '100201');
insert into USUARIOS (CODIGO, NOME, VISUALIZAR_OUTROS) values (15, 'ANA', 'N');
insert into USUARIOS (CODIGO, NOME, VISUALIZAR_OUTROS) values (17, 'CARLA', 'S');
insert into FX_ORVREP_USUARIOS_FILIAL (USUARIO, CODIGO_FILIAL, FANTASIA) values (15, 1, 'Matriz');
insert into FX_ORVREP_USUARIOS_FILIAL (USUARIO, CODIGO_FILIAL, FANTASIA) values (17, 2, 'Filial');
)";
  return script;
}

class SalesRepsTest : public ::testing::Test {
 protected:
  SalesRepsTest() : db_(Schema()), params_(db_.params()) {
    folder_ = dir_.path() + "/";
    const auto keyPath = folder_ + std::string(kArquivoChaveConexao);
    std::ofstream(keyPath) << kKey << "\n";
    ::chmod(keyPath.c_str(), 0600);
    cfg_.BancoDados.Porta = 0;
    cfg_.HttpJson.Porta = 0x10000;
    options_.address = "127.0.0.1";
    options_.threads = 2;
    TOrvSrvDbaLoginUsuario::SetFailureDelay([this] { ++delays_; });
  }
  ~SalesRepsTest() override { TOrvSrvDbaLoginUsuario::SetFailureDelay({}); }

  TSrvContainer& Server() {
    if (!container_) {
      container_ = std::make_unique<TSrvContainer>(cfg_, folder_, options_);
      container_->Start();
    }
    return *container_;
  }

  std::unique_ptr<RemoteTcpClient> Connect() {
    auto client = std::make_unique<RemoteTcpClient>(Server().TcpPort());
    const std::string user = Sha256HexUpper(kKey);
    EXPECT_EQ(Text(client->Login(user, Sha256HexUpper(user))), R"({"result":[true]})");
    return client;
  }

  // Logs the session in and returns IsLogin's answer.
  static std::string LogIn(RemoteTcpClient& c, std::string_view login, std::string_view digest) {
    c.Call("TOrvSrvDbaLoginUsuario", "SetLogin", {login});
    c.Call("TOrvSrvDbaLoginUsuario", "SetSenha", {digest});
    return Text(c.Call("TOrvSrvDbaLoginUsuario", "IsLogin"));
  }

  long long Count(std::string_view sql) const { return test::QueryInt(db_, sql); }

  test::TempDir dir_{"orvrep"};
  std::string folder_;
  test::TestDatabase db_;
  test::DefaultParamsScope params_;
  TCfgArqIni cfg_;
  TSrvContainerOptions options_;
  std::unique_ptr<TSrvContainer> container_;
  int delays_ = 0;
};

TEST_F(SalesRepsTest, PublishesTheLoginTheTablesTheAppClassesAndTheJsonClassInOrder) {
  std::vector<std::string> bound;
  for (const auto& b : Server().Server().Bindings()) {
    const bool perCall = b.name == "TJsonECommerce";
    EXPECT_EQ(b.lifeCycle, perCall ? remote::LifeCycle::Invocation : remote::LifeCycle::Session) << b.name;
    bound.push_back(b.name);
  }
  EXPECT_EQ(bound, (std::vector<std::string>{
                       "TOrvSrvDbaLoginUsuario", "TOrvSrvDbaClientes", "TOrvSrvDbaOrcamento", "TOrvSrvDbaOrcCorp",
                       "TOrvSrvDbaOrvAdmClientes", "TOrvSrvDbaOrvAdmClientesEnderecos", "TOrvSrvDbaOrvAdmColecoes",
                       "TOrvSrvDbaOrvAdmProdutos", "TOrvSrvDbaOrvAdmProdutosGrades",
                       "TOrvSrvDbaOrvAdmProdutosTabelas", "TOrvSrvDbaOrvAdmTabelas", "TOrvSrvDbaOrvAdmTelefones",
                       "TOrvSrvDbaOrvAdmPedidos", "TOrvSrvDbaOrvAdmTiposCobrancas",
                       "TOrvSrvDbaOrvAdmCondicoesPagamentos", "TOrvSrvDbaOrvAdmProdutosEstoques",
                       "TOrvSrvDbaOrvAdmUsuariosFiliais", "TOrvSrvDbaOrvAdmUsuariosCondPgto",
                       "TOrvSrvDbaOrvAdmUsuariosTiposCobranca", "TOrvSrvDbaOrvAdmReceberPendentes",
                       "TOrvLibCmmOrvAdmConfig", "TJsonECommerce"}));
}

TEST_F(SalesRepsTest, ASessionWithoutAUserReachesOnlyTheLogin) {
  auto c = Connect();
  const std::string refused = R"({"error":"Acesso Negado","status":401})";
  EXPECT_EQ(Text(c->Call("TOrvSrvDbaOrvAdmClientes", "GetClientes", {"2024-01-01", 0})), refused);
  EXPECT_EQ(Text(c->Call("TOrvSrvDbaClientes", "GetNome")), refused);
  EXPECT_EQ(Text(c->Call("TOrvLibCmmOrvAdmConfig", "GetConfigStr", {"185FAT", 1, 1})), refused);
  EXPECT_EQ(Text(c->Call("torvsrvdbaloginusuario", "GetCodigoUsuario")), R"({"result":[-1]})");

  // The same over HTTP.
  test::RemoteHttpClient http(Server().HttpPort());
  const std::string user = Sha256HexUpper(kKey);
  const auto reply = http.Send("GET", "/orvane/adm/TOrvSrvDbaOrvAdmPedidos/GetTiposEntregas",
                               {{"Authorization", test::BasicAuthorization(user, Sha256HexUpper(user))}});
  EXPECT_EQ(reply.status, 401u);
  EXPECT_EQ(reply.body, "Acesso Negado");

  // A failed attempt leaves the session as anonymous as before.
  EXPECT_EQ(LogIn(*c, "ANA", "errada"), R"({"result":[false]})");
  EXPECT_EQ(Text(c->Call("TOrvSrvDbaOrvAdmUsuariosFiliais", "GetFiliais", {15})), refused);
}

TEST_F(SalesRepsTest, LoginMessagesAndAuditRows) {
  auto c = Connect();
  const struct {
    std::string login, digest;
    bool accepted;
    std::string message, usuario, controle;
  } cases[] = {
      {"ANA", Sha256HexUpper("segredo"), true, "Login do Usuário realizado com sucesso.", "15 - ANA", "15"},
      {"ANA", AsciiLowerCase(Sha256HexUpper("segredo")), false, "\"Usuário\" não autorizado(a)!", "0 - ANA", "0"},
      {"ANA", Sha256HexUpper("outra"), false, "\"Usuário\" não autorizado(a)!", "0 - ANA", "0"},
      {"BRUNO", Sha256HexUpper("bruno"), false, "\"Usuário\" não cadastrado(a) e/ou informado(a)!", "0 - BRUNO", "0"},
      {"NINGUEM", Sha256HexUpper("x"), false, "\"Usuário\" não cadastrado(a) e/ou informado(a)!", "0 - NINGUEM", "0"},
      // the stored login matches after trimming; the one given must be exact
      {"CARLA", Sha256HexUpper("carla"), true, "Login do Usuário realizado com sucesso.", "17 - CARLA", "17"},
      {"CARLA  ", Sha256HexUpper("carla"), false, "\"Usuário\" não autorizado(a)!", "0 - CARLA", "0"},  // the column is trimmed
  };
  int failures = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.login + " " + k.digest);
    const auto before = Count("select count(*) from AUDITORIA");
    EXPECT_EQ(LogIn(*c, k.login, k.digest), k.accepted ? R"({"result":[true]})" : R"({"result":[false]})");
    failures += k.accepted ? 0 : 1;
    EXPECT_EQ(Text(c->Call("TOrvSrvDbaLoginUsuario", "GetMensagem")), Text(boost::json::value{
                                                                          {"result", boost::json::array{k.message}}}));
    ASSERT_EQ(Count("select count(*) from AUDITORIA"), before + 1);
    EXPECT_EQ(QueryText(db_, "select first 1 USUARIO from AUDITORIA where CONTROLE = '" + k.controle +
                                       "' and USUARIO = '" + k.usuario + "'"),
              k.usuario);
  }
  EXPECT_EQ(delays_, failures);
  EXPECT_EQ(Count("select count(*) from AUDITORIA where CODIGO <> -1 or ACAO <> 'Login' or "
                  "FORMULARIO <> 'Orvane Administrativo Server'"),
            0);
  EXPECT_EQ(QueryText(db_, "select first 1 cast(DETALHES as varchar(200)) from AUDITORIA where CONTROLE = '15'"),
            "Login do Usuário realizado com sucesso.");
}

TEST_F(SalesRepsTest, TheSessionUserReachesTheOtherClassesAndAFailedAttemptClearsIt) {
  auto c = Connect();
  ASSERT_EQ(LogIn(*c, "ANA", Sha256HexUpper("segredo")), R"({"result":[true]})");
  EXPECT_EQ(Text(c->Call("TOrvSrvDbaLoginUsuario", "GetCodigoVendedor")), R"({"result":[7]})");
  EXPECT_EQ(Text(c->Call("TOrvSrvDbaLoginUsuario", "GetNomeVendedor")), R"({"result":["Ana Souza"]})");
  EXPECT_EQ(Text(c->Call("TOrvSrvDbaLoginUsuario", "GetTabelas")), R"({"result":["1,3"]})");
  EXPECT_EQ(Text(c->Call("TOrvSrvDbaLoginUsuario", "GetFilial")), R"({"result":[2]})");

  // The branches are the session user's, whatever user the caller names.
  const auto branches = c->Call("TOrvSrvDbaOrvAdmUsuariosFiliais", "GetFiliais", {17});
  const auto& rows = branches.at("result").as_array().at(0).at("rows").as_array();
  ASSERT_EQ(rows.size(), 1u) << Text(branches);
  EXPECT_EQ(rows[0].as_array()[0], 15);

  // A second session knows nothing of it.
  auto other = Connect();
  EXPECT_EQ(Text(other->Call("TOrvSrvDbaOrvAdmUsuariosFiliais", "GetFiliais", {15})),
            R"({"error":"Acesso Negado","status":401})");

  EXPECT_EQ(LogIn(*c, "ANA", "errada"), R"({"result":[false]})");
  EXPECT_EQ(Text(c->Call("TOrvSrvDbaLoginUsuario", "GetCodigoUsuario")), R"({"result":[-1]})");
  EXPECT_EQ(Text(c->Call("TOrvSrvDbaLoginUsuario", "GetCodigoVendedor")), R"({"result":[0]})");
  EXPECT_EQ(Text(c->Call("TOrvSrvDbaLoginUsuario", "GetTabelas")), R"({"result":[""]})");
  EXPECT_EQ(Text(c->Call("TOrvSrvDbaOrvAdmUsuariosFiliais", "GetFiliais", {15})),
            R"({"error":"Acesso Negado","status":401})");
}

TEST_F(SalesRepsTest, QuoteListsTakeOnlyWholeNumbersAndFiltersLastTheSession) {
  db_.run(R"(
insert into CLIENTES (CODIGO, NOME) values (1, 'Ana');
insert into FX_ORVREP_ORCAMENTOS (CODIGO_PEDIDO, CODIGO_ORCAMENTO, CODIGO_VENDEDOR_UM) values (10, 1, 7);
insert into FX_ORVREP_ORCAMENTOS (CODIGO_PEDIDO, CODIGO_ORCAMENTO, CODIGO_VENDEDOR_UM) values (11, 2, 7);
insert into FX_ORVREP_ORCAMENTOS (CODIGO_PEDIDO, CODIGO_ORCAMENTO, CODIGO_VENDEDOR_UM) values (12, 3, 8);
)");
  auto c = Connect();
  ASSERT_EQ(LogIn(*c, "ANA", Sha256HexUpper("segredo")), R"({"result":[true]})");
  const auto quotes = [&](int vendedor) {
    return Column(c->Call("TOrvSrvDbaOrvAdmPedidos", "GetOrcamentos", {vendedor}), 1);
  };

  const auto refused = c->Call("TOrvSrvDbaOrvAdmPedidos", "SetListaOrcamento", {"1); delete from CLIENTES; --"});
  EXPECT_NE(Text(refused).find("Lista de orçamentos inválida"), std::string::npos) << Text(refused);
  EXPECT_EQ(Count("select count(*) from CLIENTES"), 1);
  EXPECT_EQ(quotes(0), (std::vector<long long>{1, 2, 3}));

  c->Call("TOrvSrvDbaOrvAdmPedidos", "SetListaOrcamento", {" 1, 3 "});
  EXPECT_EQ(quotes(0), (std::vector<long long>{1, 3}));
  EXPECT_EQ(quotes(7), (std::vector<long long>{1}));  // the list holds for the next call too
  c->Call("TOrvSrvDbaOrvAdmPedidos", "Default");
  EXPECT_EQ(quotes(7), (std::vector<long long>{1, 2}));

  EXPECT_NE(Text(c->Call("TOrvSrvDbaOrvAdmPedidos", "SetUpdateOrcamento", {"1); delete from CLIENTES; --"}))
                .find("Número do orçamento inválido"),
            std::string::npos);
  EXPECT_EQ(Text(c->Call("TOrvSrvDbaOrvAdmPedidos", "SetUpdateOrcamento", {"  "})), R"({"result":[]})");
  EXPECT_EQ(Text(c->Call("TOrvSrvDbaOrvAdmPedidos", "SetUpdateOrcamento", {"120"})), R"({"result":[]})");
  EXPECT_EQ(Text(c->Call("TOrvSrvDbaOrvAdmPedidos", "SetPedidoAcrescimoUnitarioGradeTabela", {"120"})),
            R"({"result":[]})");
  EXPECT_EQ(QueryText(db_, "select list(NOME || ':' || ARGUMENTO, '|') from FX_ORVREP_PROCEDURES"),
            "P_UPDATE_ORCAMENTO:120|P_PRODUTOS_GRADE_TABELA:ORC 120");
}

TEST_F(SalesRepsTest, TheReceivablesStatementListsOnlyWhatWasNotMailed) {
  db_.run(R"(
insert into FX_ORVREP_RECEBER_PENDENTES (LANCAMENTO, TIPO_PESSOA, CODIGO_PESSOA, DATA_VENCIMENTO, TIPO_COBRANCA)
  values (1, 'CLI', 5, '2026-01-10', 'BOL');
insert into FX_ORVREP_RECEBER_PENDENTES (LANCAMENTO, TIPO_PESSOA, CODIGO_PESSOA, DATA_VENCIMENTO, TIPO_COBRANCA)
  values (2, 'CLI', 5, '2026-01-20', 'PIX');
insert into FX_ORVREP_RECEBER_PENDENTES (LANCAMENTO, TIPO_PESSOA, CODIGO_PESSOA, DATA_VENCIMENTO, TIPO_COBRANCA)
  values (3, 'CLI', 6, '2026-01-30', 'BOL');
insert into EMAILS_MOVIMENTO values ('REC', 2, 1);
insert into EMAILS_MOVIMENTO values ('PED', 3, 1);
)");
  auto c = Connect();
  ASSERT_EQ(LogIn(*c, "ANA", Sha256HexUpper("segredo")), R"({"result":[true]})");
  const auto titles = [&] { return Column(c->Call("TOrvSrvDbaOrvAdmReceberPendentes", "GetReceberTitulos"), 0); };
  EXPECT_EQ(titles(), (std::vector<long long>{1, 3}));

  // An item with a quote in it stays one literal.
  c->Call("TOrvSrvDbaOrvAdmReceberPendentes", "SetListTipoCobranca", {"BOL,X') or (1=1"});
  EXPECT_EQ(titles(), (std::vector<long long>{1, 3}));
  c->Call("TOrvSrvDbaOrvAdmReceberPendentes", "SetPessoa", {"CLI", 6});
  EXPECT_EQ(titles(), (std::vector<long long>{3}));  // filters add up and hold
  c->Call("TOrvSrvDbaOrvAdmReceberPendentes", "SetPessoa", {"CLI", 0});
  c->Call("TOrvSrvDbaOrvAdmReceberPendentes", "SetVencimento",
          {boost::json::object{{"DataInicial", 46031}, {"DataFinal", 0}}});  // one bound: no interval
  EXPECT_EQ(titles(), (std::vector<long long>{1, 3}));

  const auto people = c->Call("TOrvSrvDbaOrvAdmReceberPendentes", "GetReceberDados");
  EXPECT_EQ(people.at("result").as_array().at(0).at("rows").as_array().size(), 2u) << Text(people);
}

TEST_F(SalesRepsTest, TheAppReadsOnlyItsOwnSettingCodes) {
  db_.run("insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('185FAT', 1, 'S');"
          "insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('999XYZ', 1, 'segredo');");
  auto c = Connect();
  ASSERT_EQ(LogIn(*c, "ANA", Sha256HexUpper("segredo")), R"({"result":[true]})");
  EXPECT_EQ(Text(c->Call("TOrvLibCmmOrvAdmConfig", "GetConfigStr", {"185FAT", 1, 1})), R"({"result":["S"]})");
  EXPECT_EQ(Text(c->Call("TOrvLibCmmOrvAdmConfig", "IsOrcamentoAdicionaProdutoIndividual")), R"({"result":[true]})");
  EXPECT_EQ(Text(c->Call("TOrvLibCmmOrvAdmConfig", "GetConfigStr", {"999XYZ", 1, 1})),
            R"({"error":"Configuração \"999XYZ\" não disponível","status":500})");
}

TEST_F(SalesRepsTest, CustomersAreThoseTheSessionUserMaySee) {
  db_.run(R"(
insert into FX_ORVREP_CLIENTES (CLIENTE, VENDEDOR_UM, VENDEDOR_DOIS, CNPJ) values (1, 7, 0, '123.456.789-09');
insert into FX_ORVREP_CLIENTES (CLIENTE, VENDEDOR_UM, VENDEDOR_DOIS, CNPJ) values (2, 8, 0, '11.222.333/0001-81');
insert into FX_ORVREP_CLIENTES (CLIENTE, VENDEDOR_UM, VENDEDOR_DOIS) values (3, 8, 0);
insert into CLIENTES_VENDEDOR_FILIAL (CLIENTE, FILIAL, TIPO, VENDEDOR) values (3, 1, 1, 7);
insert into CLIENTES (CODIGO, NOME, VEND_COD_01) values (1, 'Ana', 7);
insert into CLIENTES (CODIGO, NOME, VEND_COD_01) values (2, 'Bia', 8);
)");
  const auto customers = [](RemoteTcpClient& c, int vendedor) {
    auto out = Column(c.Call("TOrvSrvDbaOrvAdmClientes", "GetClientes", {"1899-12-30", vendedor}), 0);
    std::sort(out.begin(), out.end());
    return out;
  };
  // ANA may not see others: her salesman's customers, whatever seller she names.
  auto ana = Connect();
  ASSERT_EQ(LogIn(*ana, "ANA", Sha256HexUpper("segredo")), R"({"result":[true]})");
  EXPECT_EQ(customers(*ana, 0), (std::vector<long long>{1, 3}));
  EXPECT_EQ(customers(*ana, 8), (std::vector<long long>{1, 3}));
  EXPECT_EQ(Text(ana->Call("TOrvSrvDbaOrvAdmClientes", "GetClienteCpfCnpj", {"11222333000181"})), R"({"result":[2]})");
  // A document filter set by GetClientesCpfCnpj holds for the next GetClientes.
  ana->Call("TOrvSrvDbaOrvAdmClientes", "GetClientesCpfCnpj", {"12345678909"});
  EXPECT_EQ(customers(*ana, 0), (std::vector<long long>{1}));
  ana->Call("TOrvSrvDbaOrvAdmClientes", "Default");

  EXPECT_EQ(Text(ana->Call("TOrvSrvDbaOrvAdmClientes", "SetUpdate", {1, 501})), R"({"result":[]})");
  EXPECT_EQ(Text(ana->Call("TOrvSrvDbaOrvAdmClientes", "SetUpdate", {2, 502})),
            R"({"error":"\"Cliente\" não cadastrado(a) e/ou informado(a)!","status":500})");
  EXPECT_EQ(QueryText(db_, "select list(coalesce(ORVREP_CLIENTE, 0), ',') from (select ORVREP_CLIENTE from CLIENTES "
                           "order by CODIGO)"),
            "501,0");

  // CARLA may: every customer.
  auto carla = Connect();
  ASSERT_EQ(LogIn(*carla, "CARLA", Sha256HexUpper("carla")), R"({"result":[true]})");
  EXPECT_EQ(customers(*carla, 0), (std::vector<long long>{1, 2, 3}));

  EXPECT_NE(Text(ana->Call("TOrvSrvDbaOrvAdmTabelas", "GetTabelas", {"1) union select 1,2 from rdb$database --"}))
                .find("Lista de tabelas inválida"),
            std::string::npos);
}

TEST_F(SalesRepsTest, StockIsSentOnlyWhereTheSettingAllowsAndNetOfPendingItems) {
  db_.run(R"(
insert into COLECOES (CODIGO, DESCRICAO, ORVREP) values (1, 'VERAO', 1);
insert into PRODUTO (CODIGO, DESCRICAO, COLECAO) values ('ABC', 'CAMISA', 1);
insert into PROD_EST (CODIGO, PRODUTO, FILIAL_COD, EST_ATUAL) values ('ABC-1', 'ABC', 1, 5);
insert into PROD_EST (CODIGO, PRODUTO, FILIAL_COD, EST_ATUAL) values ('ABC-2', 'ABC', 2, 1);
insert into PROD_EST_GRADE (CODIGO, ESGD01) values ('ABC-1', 5);
insert into FX_ORCAMENTO_ITENS_PENDENTES (CODIGO_PRODUTO, CODIGO_FILIAL, ORC_QTDE, ORC_GD01) values ('ABC', 1, 4, 4);
insert into FX_PEDIDO_ITENS_PENDENTES (CODIGO_PRODUTO, CODIGO_FILIAL, PED_QTDE, PED_GD01) values ('ABC', 1, 3, 3);
)");
  auto c = Connect();
  ASSERT_EQ(LogIn(*c, "ANA", Sha256HexUpper("segredo")), R"({"result":[true]})");
  const auto stock = [&](const char* method) {
    const auto answer = c->Call("TOrvSrvDbaOrvAdmProdutosEstoques", method, {"1899-12-30"});
    std::vector<std::string> out;
    for (const auto& row : answer.at("result").as_array().at(0).at("rows").as_array()) {
      const auto& r = row.as_array();
      out.push_back(Text(r.at(0)) + ":" + Text(r.at(2)) + ":" + Text(r.at(3)));  // branch, balance, size 01
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  // "004SRP" off: no balances at all, whatever the filters.
  EXPECT_EQ(stock("GetProdutoEstoques"), std::vector<std::string>{});
  db_.run("insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('004SRP', 1, 'S');");
  // On, every branch; a pending quantity above the stock comes out negative.
  EXPECT_EQ(stock("GetProdutoEstoques"), (std::vector<std::string>{"1:-2E0:-2E0", "2:1E0:0E0"}));
  c->Call("TOrvSrvDbaOrvAdmProdutosEstoques", "SetCodigoFilial", {2});
  EXPECT_EQ(stock("GetProdutoEstoques"), (std::vector<std::string>{"2:1E0:0E0"}));
  c->Call("TOrvSrvDbaOrvAdmProdutosEstoques", "SetCodigoFilial", {1});
  EXPECT_EQ(stock("GetProdutoEstoquesMGT"), (std::vector<std::string>{"1:5E0:5E0"}));  // gross
}

// ---------------------------------------------------------------- the intake

TOrvanePV Order(std::initializer_list<TOrvAdmPedidosVendaItens> items) {
  TOrvanePV pv;
  pv.Usuario.Login = "ANA";
  pv.Usuario.AgentId = "AG1";
  auto& o = pv.PedidoVenda;
  o.Id = "h-77";
  o.TabelaPreco = 1;
  o.DataEmissao = 46000;
  o.DiasEntrega = 10;
  o.CodigoFilial = 1;
  o.CodigoCliente = 5;
  o.NomeCliente = "Maria";
  o.CodigoVendedor = 7;
  o.Produtos = items;
  o.TotalProdutos = 36;
  o.TotalPedido = 36;
  o.CodigoCondPgto = 10;
  o.CodigoTipoCobranca = "BOL";
  o.Observacoes = "entregar cedo";
  return pv;
}

TOrvAdmPedidosVendaItens Item(std::string product, double quantity) {
  TOrvAdmPedidosVendaItens i;
  i.CodigoProduto = std::move(product);
  i.Quantidade = quantity;
  i.ValorUnitario = 10;
  i.ValorTotal = 40;
  i.PercentualDescontoItem = 10;
  i.ValorDescontoItem = 4;
  i.ValorTotalLiquido = 36;
  i.QuantidadeTamanhos.gd[1] = quantity;
  return i;
}

TEST_F(SalesRepsTest, TheIntakeRefusesAnIncompleteOrderAtItsFirstGap) {
  TOrvSrvDbaOrvAdmPedidos intake;
  auto pv = Order({Item("ABC", 4)});
  pv.PedidoVenda.TabelaPreco = 0;
  pv.PedidoVenda.DataEmissao = 0;
  EXPECT_EQ(intake.SetNovoPedidoVenda(pv, true, 0, true), 0);
  EXPECT_EQ(intake.GetMensagem(), "Código da Tabela de Preço não informado(a)!");

  pv = Order({});
  EXPECT_EQ(intake.SetNovoPedidoVenda(pv, true, 0, true), 0);
  EXPECT_EQ(intake.GetMensagem(), "Lista de Produtos não informado");
  pv.PedidoVenda.Produtos = {Item("ABC", 4)};
  pv.PedidoVenda.CodigoTipoCobranca.clear();
  EXPECT_EQ(intake.SetNovoPedidoVenda(pv, true, 0, true), 0);
  EXPECT_EQ(intake.GetMensagem(), "Código Tipo de Cobrança não informado");

  // Not a quote: nothing written, the message left as it was.
  EXPECT_EQ(intake.SetNovoPedidoVenda(Order({Item("ABC", 4)}), false, 0, true), 0);
  EXPECT_EQ(intake.GetMensagem(), "Código Tipo de Cobrança não informado");
  EXPECT_EQ(Count("select count(*) from ORCAMENTO"), 0);
}

TEST_F(SalesRepsTest, TheIntakeWritesOneQuoteWithItsItemsHistoryAndPositions) {
  db_.run("set generator GEN_ORCAMENTO to 119;");
  TOrvSrvDbaOrvAdmPedidos intake;
  int mails = 0;
  intake.SetEmailSender([&](TOrvAdmMovimento, std::int32_t) { ++mails; });
  auto pv = Order({Item("ABC", 4), Item("XYZ", 0)});
  TGeoCoordenada gps;
  gps.Id = "1.234";
  gps.Latitude = -23.5;
  gps.WithGps = true;
  pv.PedidoVenda.GPS.push_back(gps);
  ASSERT_EQ(intake.SetNovoPedidoVenda(pv, true, -1, false), 120) << intake.GetMensagem();
  EXPECT_EQ(mails, 0);  // the e-mail is off by default

  EXPECT_EQ(QueryText(db_, "select CLIENTE || ' ' || SITUACAO || ' ' || CLASSIFICACAO || ' ' || DOCUMENTO || ' ' "
                                 "|| TIPO_DOC || ' ' || cast(ADICIONAIS as varchar(100)) from ORCAMENTO"),
            "5 OC ORCORVREP H-77 BOL ENTREGAR CEDO");
  EXPECT_EQ(QueryText(db_, "select list(CODIGO || '=' || cast(VALOR as integer) || '/' || SEQ, ' ') from "
                                 "(select CODIGO, VALOR, SEQ from ORC_CORP order by SEQ)"),
            "P120-ABC=9/1 P120-XYZ=10/2");
  EXPECT_EQ(QueryText(db_, "select ID || ' ' || MOVIMENTO || ' ' || LANCAMENTO from UMOVME_ACTIVITYHISTORY"),
            "h-77 ORC 120");
  EXPECT_EQ(QueryText(db_, "select IDENTIFICACAO || ' ' || cast(OBSERVACOES as varchar(20)) || ' ' || GPS "
                                 "|| ' ' || ID_AGENT from UMOVME_GEOCOORDENADAS"),
            "1234.000000000000 120 1 AG1");

  intake.SetEnviarEmail(true);
  ASSERT_EQ(intake.SetNovoPedidoVenda(Order({Item("ABC", 4)}), true, 9, false), 121);
  EXPECT_EQ(mails, 1);
  EXPECT_EQ(Count("select CLIENTE from ORCAMENTO where CODIGO = 121"), 9);
}

TEST_F(SalesRepsTest, AnItemTheDatabaseRefusesRefusesTheWholeQuote) {
  db_.run("set generator GEN_ORCAMENTO to 119;");
  TOrvSrvDbaOrvAdmPedidos intake;
  // Without "185FAT" two items of one product share a key.
  EXPECT_EQ(intake.SetNovoPedidoVenda(Order({Item("ABC", 4), Item("ABC", 2)}), true, 0, false), 0);
  EXPECT_EQ(intake.GetMensagem(), "Item 2 (ABC): Registro já cadastrado(a)!");
  EXPECT_EQ(Count("select count(*) from ORCAMENTO"), 0);
  EXPECT_EQ(Count("select count(*) from ORC_CORP"), 0);
  EXPECT_EQ(Count("select count(*) from UMOVME_ACTIVITYHISTORY"), 0);

  db_.run("insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('185FAT', 1, 'S');");
  ASSERT_EQ(intake.SetNovoPedidoVenda(Order({Item("ABC", 4), Item("ABC", 2)}), true, 0, false), 121);
  EXPECT_EQ(QueryText(db_, "select list(CODIGO, ' ') from (select CODIGO from ORC_CORP order by SEQ)"),
            "P121-ABC-1 P121-ABC-2");
}

}  // namespace
}  // namespace orv
