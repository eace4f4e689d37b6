// The sales representatives' app's classes on the service's server: the login
// and its audit, access denied to sessions without a user, the quote intake
// (one quote, one transaction), the lists and filters of a session, and the
// receivables, driven over a real TCP session against the test database.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "connection_auth.h"
#include "catalogue_fixtures.h"
#include "customer_document_rule.h"
#include "customer_fixtures.h"
#include "default_params.h"
#include "domain_test_env.h"
#include "fixture_tables.h"
#include "held_row.h"
#include "remote_value.h"
#include "raw_query.h"
#include "remote_client.h"
#include "remote_session.h"
#include "rep_login.h"
#include "service_setup.h"
#include "srv_container.h"
#include "umovme_service.h"
#include "srv_orvrep_login.h"
#include "srv_orvrep_pedidos.h"
#include "srv_orvrep_sync.h"
#include "table_row_scope.h"
#include "tables/sales/clientes.h"
#include "tables/system/filial.h"
#include "tables/test_schema.h"
#include "test_database.h"
#include "text_utils.h"

namespace orv {
namespace {

using test::RemoteTcpClient;

std::string Text(const boost::json::value& v) { return boost::json::serialize(v); }

// One whole-number column of a table answer, row by row.
std::vector<long long> Column(const boost::json::value& answer, std::size_t column) {
  std::vector<long long> out;
  for (const auto& row : answer.at("result").as_array().at(0).at("rows").as_array())
    out.push_back(row.as_array().at(column).as_int64());
  return out;
}

// "columns: the first `shown` names | those cells of each row" of a table
// answer (sorted rows when `sorted`, for statements without an order); any
// other answer as its text.
std::string Shape(const boost::json::value& answer, std::size_t shown, bool sorted = false) {
  const auto* result = answer.as_object().if_contains("result");
  if (!result) return Text(answer);
  const auto& table = result->as_array().at(0).as_object();
  const auto& columns = table.at("columns").as_array();
  std::string out = std::to_string(columns.size()) + ":";
  for (std::size_t i = 0; i < shown && i < columns.size(); ++i)
    out += (i ? "," : "") + std::string(columns[i].at("name").as_string());
  std::vector<std::string> rows;
  for (const auto& row : table.at("rows").as_array()) {
    const auto& cells = row.as_array();
    boost::json::array first(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(std::min(shown, cells.size())));
    rows.push_back(Text(first));
  }
  if (sorted) std::sort(rows.begin(), rows.end());
  out += " |";
  for (const auto& r : rows) out += " " + r;
  return out;
}

// One read of a list: the setters it calls first, then the read itself.
struct ListCase {
  std::string cls;
  std::vector<std::pair<std::string, boost::json::array>> calls;  // the last one reads
  std::size_t shown;
  std::string expected;  // Shape() of the read's answer
  bool sorted = false;
};

void RunListCases(RemoteTcpClient& c, const std::vector<ListCase>& cases) {
  for (const auto& k : cases) {
    SCOPED_TRACE(k.cls + "." + k.calls.back().first);
    c.Call(k.cls, "Default");
    for (std::size_t i = 0; i + 1 < k.calls.size(); ++i) {
      EXPECT_EQ(Text(c.Call(k.cls, k.calls[i].first, k.calls[i].second)), R"({"result":[]})");
    }
    EXPECT_EQ(Shape(c.Call(k.cls, k.calls.back().first, k.calls.back().second), k.shown, k.sorted), k.expected);
  }
}

std::string QueryText(const test::TestDatabase& db, const std::string& sql) {
  return test::DomainTestEnv::queryText(db, sql);
}

std::string SalesRepsSchema() {
  std::string script = test::CustomerFixtureScript();
  for (const char* table : {"AUDITORIA", "ORCAMENTO", "ORC_CORP", "UMOVME_ACTIVITYHISTORY", "UMOVME_GEOCOORDENADAS",
                            "EMAILS_MOVIMENTO", "PRODUTO", "GRADE", "COLECOES", "PROD_EST", "PROD_EST_GRADE",
                            "PROD_EST_UPDATE", "PRODUTO_ECOMMERCE", "USUARIO_FILIAL", "MAGENTO_ORCAMENTOS", "PEDIDO",
                            "FATURA", "NFE"}) {
    script += test::FindTableSchema(table)->ddl;
  }
  script += test::ddl::Script({test::ddl::kOrvRepUsuarios, test::ddl::kOrvRepOrcamentos, test::ddl::kOrvRepReceber,
                               test::ddl::kOrvRepUsuariosFilial, test::ddl::kOrvRepEstoquePendente,
                               test::ddl::kOrvRepListas, test::ddl::kTiposEntregas});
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

class SalesRepsFixture : public ::testing::Test {
 protected:
  explicit SalesRepsFixture(const std::string& schema) : db_(schema), params_(db_.params()) {
    TOrvSrvDbaLoginUsuario::SetFailureDelay([this] { ++delays_; });
    TOrvSrvDbaLoginUsuario::SetFailedLogins(failed_.get(), [this] { return now_.load(); });
  }
  ~SalesRepsFixture() override {
    TOrvSrvDbaLoginUsuario::SetFailureDelay({});
    TOrvSrvDbaLoginUsuario::SetFailedLogins(nullptr, {});
  }

  TSrvContainer& Server() { return service_.Server(); }
  std::unique_ptr<RemoteTcpClient> Connect(std::string_view device = {}) { return service_.Connect(device); }

  // Logs the session in and returns IsLogin's answer.
  static std::string LogIn(RemoteTcpClient& c, std::string_view login, std::string_view digest) {
    c.Call("TOrvSrvDbaLoginUsuario", "SetLogin", {login});
    c.Call("TOrvSrvDbaLoginUsuario", "SetSenha", {digest});
    return Text(c.Call("TOrvSrvDbaLoginUsuario", "IsLogin"));
  }

  long long Count(std::string_view sql) const { return test::QueryInt(db_, sql); }

  test::TestDatabase db_;
  test::DefaultParamsScope params_;
  test::ServiceSetup service_;
  int delays_ = 0;
  // the failed logins, on a clock of the test's
  std::unique_ptr<TFailedLogins> failed_ = std::make_unique<TFailedLogins>();
  std::atomic<TFailedLogins::Millis> now_{5'000'000};
};

class SalesRepsTest : public SalesRepsFixture {
 protected:
  SalesRepsTest() : SalesRepsFixture(SalesRepsSchema()) {}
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
                       "TOrvSrvXmlOrcamentos", "TOrvSrvDbaOrvAdmPedidos", "TOrvSrvDbaOrvAdmTiposCobrancas",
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
  const std::string user = Sha256HexUpper(test::kServiceKey);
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

  // The branches are the session user's, whatever user the caller names, and
  // only those FILIAL still holds: branch 9 of the list view was deleted.
  db_.run("insert into FILIAL (CODIGO, FANTASIA) values (1, 'MATRIZ');"
          "insert into FX_ORVREP_USUARIOS_FILIAL (USUARIO, CODIGO_FILIAL, FANTASIA) values (15, 9, 'Fechada');");
  const auto branches = c->Call("TOrvSrvDbaOrvAdmUsuariosFiliais", "GetFiliais", {17});
  const auto& rows = branches.at("result").as_array().at(0).at("rows").as_array();
  ASSERT_EQ(rows.size(), 1u) << Text(branches);
  EXPECT_EQ(rows[0].as_array()[0], 15);
  EXPECT_EQ(rows[0].as_array()[1], 1);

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

// IsLogin again with no new password is a check: true at once while the
// login holds the session, which goes on; a login of another name with no
// password is an attempt as any other, and ends it.
TEST_F(SalesRepsTest, IsLoginAgainIsACheckThatKeepsTheSession) {
  auto c = Connect();
  ASSERT_EQ(LogIn(*c, "ANA", Sha256HexUpper("segredo")), R"({"result":[true]})");
  const auto audits = Count("select count(*) from AUDITORIA");
  const auto branches = [&] { return Text(c->Call("TOrvSrvDbaOrvAdmUsuariosFiliais", "GetFiliais", {15})); };
  const std::string refused = R"({"error":"Acesso Negado","status":401})";
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Text(c->Call("TOrvSrvDbaLoginUsuario", "IsLogin")), R"({"result":[true]})");
    EXPECT_EQ(Text(c->Call("TOrvSrvDbaLoginUsuario", "GetMensagem")),
              R"({"result":["Login do Usuário realizado com sucesso."]})");
    EXPECT_EQ(Text(c->Call("TOrvSrvDbaLoginUsuario", "GetCodigoVendedor")), R"({"result":[7]})");
    EXPECT_NE(branches(), refused);
    c->Call("TOrvSrvDbaLoginUsuario", "SetLogin", {"ANA"});
  }
  EXPECT_EQ(delays_, 0);
  EXPECT_EQ(Count("select count(*) from AUDITORIA"), audits);

  c->Call("TOrvSrvDbaLoginUsuario", "SetLogin", {"CARLA"});
  EXPECT_EQ(Text(c->Call("TOrvSrvDbaLoginUsuario", "IsLogin")), R"({"result":[false]})");
  EXPECT_EQ(delays_, 1);
  EXPECT_EQ(branches(), refused);
  c->Call("TOrvSrvDbaLoginUsuario", "SetLogin", {"ANA"});
  EXPECT_EQ(Text(c->Call("TOrvSrvDbaLoginUsuario", "IsLogin")), R"({"result":[false]})");
  EXPECT_EQ(branches(), refused);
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
  // a list that is not numbers is the caller's mistake
  EXPECT_EQ(Text(refused),
            R"({"error":"Lista de orçamentos inválida: informe números inteiros separados por vírgula","status":400})");
  EXPECT_EQ(Count("select count(*) from CLIENTES"), 1);
  EXPECT_EQ(quotes(0), (std::vector<long long>{1, 2}));  // her salesman's: 3 is salesman 8's

  c->Call("TOrvSrvDbaOrvAdmPedidos", "SetListaOrcamento", {" 1, 3 "});
  EXPECT_EQ(quotes(0), (std::vector<long long>{1}));
  EXPECT_EQ(quotes(7), (std::vector<long long>{1}));  // the list holds for the next call too
  c->Call("TOrvSrvDbaOrvAdmPedidos", "Default");
  EXPECT_EQ(quotes(7), (std::vector<long long>{1, 2}));

  EXPECT_EQ(Text(c->Call("TOrvSrvDbaOrvAdmPedidos", "SetUpdateOrcamento", {"1); delete from CLIENTES; --"})),
            R"({"error":"Número do orçamento inválido: \"1); delete from CLIENTES; --\"","status":400})");
  EXPECT_EQ(Text(c->Call("TOrvSrvDbaOrvAdmPedidos", "SetUpdateOrcamento", {"  "})), R"({"result":[]})");
  // her salesman's quote 2 runs; quote 3 (salesman 8's) and 120 (none) are
  // quotes she has not: refused alike, nothing run
  const std::string quoteNotFound = R"({"error":"\"Orçamento\" não cadastrado(a) e/ou informado(a)!","status":500})";
  for (const char* method : {"SetUpdateOrcamento", "SetPedidoAcrescimoUnitarioGradeTabela"}) {
    SCOPED_TRACE(method);
    EXPECT_EQ(Text(c->Call("TOrvSrvDbaOrvAdmPedidos", method, {"2"})), R"({"result":[]})");
    EXPECT_EQ(Text(c->Call("TOrvSrvDbaOrvAdmPedidos", method, {"3"})), quoteNotFound);
    EXPECT_EQ(Text(c->Call("TOrvSrvDbaOrvAdmPedidos", method, {"120"})), quoteNotFound);
  }
  EXPECT_EQ(QueryText(db_, "select list(NOME || ':' || ARGUMENTO, '|') from FX_ORVREP_PROCEDURES"),
            "P_UPDATE_ORCAMENTO:2|P_PRODUTOS_GRADE_TABELA:ORC 2");

  // another's quote e-mail is refused as one she has not
  c->Call("TOrvSrvDbaOrvAdmPedidos", "SetEnviarEmail", {true});
  EXPECT_EQ(Text(c->Call("TOrvSrvDbaOrvAdmPedidos", "EnviarEmail", {0, 3})), quoteNotFound);
}

// The order and quote reads by number act for the session's user as his
// lists do: a rep who sees only his salesman's reads another's as nothing,
// whatever salesman he names; one who sees the others' reads them all.
TEST_F(SalesRepsTest, AnotherRepsOrderIsNotRead) {
  db_.run(R"(
insert into FX_ORVREP_ORCAMENTOS (CODIGO_PEDIDO, CODIGO_ORCAMENTO, CODIGO_VENDEDOR_UM) values (10, 1, 7);
insert into FX_ORVREP_ORCAMENTOS (CODIGO_PEDIDO, CODIGO_ORCAMENTO, CODIGO_VENDEDOR_UM, CODIGO_VENDEDOR_DOIS)
  values (12, 3, 8, 0);
insert into FX_ORVREP_ORCAMENTOS (CODIGO_PEDIDO, CODIGO_ORCAMENTO, CODIGO_VENDEDOR_UM, CODIGO_VENDEDOR_DOIS)
  values (13, 4, 8, 7);
insert into FX_ORVREP_PEDIDOS (CODIGO_PEDIDO, CODIGO_ORCAMENTO, CODIGO_VENDEDOR_UM) values (10, 1, 7);
insert into FX_ORVREP_PEDIDOS (CODIGO_PEDIDO, CODIGO_ORCAMENTO, CODIGO_VENDEDOR_UM, CODIGO_VENDEDOR_DOIS)
  values (12, 3, 8, 0);
insert into FX_ORVREP_PEDIDOS (CODIGO_PEDIDO, CODIGO_ORCAMENTO, CODIGO_VENDEDOR_UM, CODIGO_VENDEDOR_DOIS)
  values (13, 4, 8, 7);
insert into FX_ORVREP_CLIENTES (CLIENTE, VENDEDOR_UM, VENDEDOR_DOIS, CNPJ) values (900001, 7, 0, '123.456.789-09');
insert into FX_ORVREP_CLIENTES (CLIENTE, VENDEDOR_UM, VENDEDOR_DOIS, CNPJ) values (900002, 8, 0, '11.222.333/0001-81');
insert into FX_ORVREP_CLIENTES_ENDERECOS (TIPO, ORIGEM, CODIGO, ENDER_LOGRAD) values (1, 1, 900001, 'RUA A');
insert into FX_ORVREP_CLIENTES_ENDERECOS (TIPO, ORIGEM, CODIGO, ENDER_LOGRAD) values (1, 1, 900002, 'RUA B');
insert into FX_ORVREP_CLIENTES_TELEFONES values (1, 1, 900001, '44', '3222-0000');
insert into FX_ORVREP_CLIENTES_TELEFONES values (1, 1, 900002, '11', '1234-5678');
)");
  const struct {
    const char* reads;
    const char* setter;  // the number it is read by
  } reads[] = {{"GetOrcamentos", "SetCodigoOrcamento"}, {"GetPedidos", "SetCodigoOrcamento"},
               {"GetOrcamentos", "SetCodigoPedidoOrcamento"}, {"GetPedidos", "SetCodigoPedidoOrcamento"}};
  const struct {
    const char* login;
    const char* password;
    bool readsOwn, readsOther, readsShared;  // quote 1 (salesman 7), 3 (8), 4 (8 with 7 second)
  } callers[] = {
      {"ANA", "segredo", true, false, true},  // salesman 7, sees only his own
      {"CARLA", "carla", true, true, true},   // sees the others'
  };
  for (const auto& caller : callers) {
    auto c = Connect();
    ASSERT_EQ(LogIn(*c, caller.login, Sha256HexUpper(caller.password)), R"({"result":[true]})");
    for (const auto& read : reads) {
      for (const auto& [quote, order, found] : {std::tuple{1, 10, caller.readsOwn},
                                                std::tuple{3, 12, caller.readsOther},
                                                std::tuple{4, 13, caller.readsShared}}) {
        // naming no salesman, or the order's own
        for (const int salesMan : {0, quote == 1 ? 7 : 8}) {
          SCOPED_TRACE(std::string(caller.login) + " " + read.reads + " " + read.setter + " " +
                       std::to_string(quote) + " salesman " + std::to_string(salesMan));
          c->Call("TOrvSrvDbaOrvAdmPedidos", "Default");
          c->Call("TOrvSrvDbaOrvAdmPedidos", read.setter,
                  {std::string(read.setter) == "SetCodigoOrcamento" ? quote : order});
          const auto got = Column(c->Call("TOrvSrvDbaOrvAdmPedidos", read.reads, {salesMan}), 1);
          EXPECT_EQ(got, found ? std::vector<long long>{quote} : std::vector<long long>{});
        }
      }
    }
  }

  // The sync reads of one customer by its code or document act for the
  // caller as the customers' list: 900001 is salesman 7's, 900002 salesman 8's.
  const struct {
    const char* cls;
    const char* method;
    std::function<boost::json::array(int code, const char* document)> args;
    std::function<bool(const boost::json::value& answer, int code)> found;
  } customerReads[] = {
      {"TOrvSrvDbaOrvAdmClientesEnderecos", "GetClientesEnderecos",
       [](int code, auto) { return boost::json::array{boost::json::value(code)}; },
       [](const auto& answer, int code) { return Column(answer, 2) == std::vector<long long>{code}; }},
      {"TOrvSrvDbaOrvAdmTelefones", "GetTelefones", [](int code, auto) { return boost::json::array{0, code}; },
       [](const auto& answer, int code) { return Column(answer, 2) == std::vector<long long>{code}; }},
      {"TOrvSrvDbaOrvAdmClientes", "GetClienteCpfCnpj", [](int, auto document) { return boost::json::array{document}; },
       [](const auto& answer, int code) { return answer.at("result").as_array().at(0) == code; }},
      {"TOrvSrvDbaOrvAdmClientes", "GetClientesCpfCnpj", [](int, auto document) { return boost::json::array{document}; },
       [](const auto& answer, int code) { return Column(answer, 0) == std::vector<long long>{code}; }},
  };
  for (const auto& caller : callers) {
    auto c = Connect();
    ASSERT_EQ(LogIn(*c, caller.login, Sha256HexUpper(caller.password)), R"({"result":[true]})");
    for (const auto& read : customerReads) {
      for (const auto& [code, document, found] : {std::tuple{900001, "12345678909", caller.readsOwn},
                                                  std::tuple{900002, "11222333000181", caller.readsOther}}) {
        SCOPED_TRACE(std::string(caller.login) + " " + read.method + " " + std::to_string(code));
        c->Call(read.cls, "Default");
        const auto answer = c->Call(read.cls, read.method, read.args(code, document));
        EXPECT_EQ(read.found(answer, code), found) << Text(answer);
      }
    }
  }
}

// The service's rep login is slowed by the module's rule, on the test's
// clock: over TCP a name that failed from an address waits there, the right
// password too; a stranger's guesses at ANA's name from addresses where she
// never logged in are looked at about once a second, however many come at
// once (as the module's: the same rule on the same kind of table), and ANA
// from her own address is answered at once all the while.
TEST_F(SalesRepsTest, TheServicesLoginIsSlowedAsTheModules) {
  const std::string right = Sha256HexUpper("segredo");
  auto c = Connect();
  ASSERT_EQ(LogIn(*c, "ANA", right), R"({"result":[true]})");
  EXPECT_EQ(LogIn(*c, "ANA", Sha256HexUpper("chute")), R"({"result":[false]})");
  EXPECT_EQ(LogIn(*c, "ANA", right), R"({"result":[false]})");  // refused without a look
  EXPECT_EQ(Text(c->Call("TOrvSrvDbaLoginUsuario", "GetMensagem")), R"({"result":["\"Usuário\" não autorizado(a)!"]})");
  EXPECT_EQ(LogIn(*c, "CARLA", Sha256HexUpper("carla")), R"({"result":[true]})");
  now_ += kFailedLoginWait.count();
  EXPECT_EQ(LogIn(*c, "ANA", right), R"({"result":[true]})");

  // The same class from other addresses, as a session of the server runs it.
  const auto login = [](const std::string& address, const std::string& digest) {
    return test::RepLogin("ANA", digest, address);
  };
  ASSERT_TRUE(login("10.0.0.1", right));  // her own address
  // twenty seconds of a hundred guesses at once a second, each from its own address
  int looked = 0, refused = 0, guess = 0;
  for (int second = 0; second < 20; ++second, now_ += 1000) {
    for (int i = 0; i < 100; ++i, ++guess) {
      const std::string address = "10.6." + std::to_string(guess / 250 % 250) + "." + std::to_string(guess % 250 + 1);
      // whether this guess is looked at (what the probe takes, it gives back)
      looked += TLoginAttempt(*failed_, "ANA", address, now_).Admitted() ? 1 : 0;
      ASSERT_FALSE(login(address, Sha256HexUpper("chute" + std::to_string(guess))));
    }
    if (!login("10.0.0.1", right)) ++refused;
  }
  EXPECT_EQ(refused, 0);
  // guesses per name per second: one, the first few at once
  EXPECT_LE(looked, 20 + TLoginAttempt::kNameAllowance / 1000);
}

// Without the users' view a login is answered with the service's own words;
// the database's text goes to the service's log.
TEST_F(SalesRepsTest, ALoginWithoutTheUsersViewAnswersPlainly) {
  db_.run("drop view VWS_ORVREP_USUARIOS;");
  auto c = Connect();
  const auto answer = LogIn(*c, "ANA", Sha256HexUpper("segredo"));
  EXPECT_EQ(answer, Text(boost::json::value{{"error", std::string(kMsgLoginNaoConcluido)}, {"status", 500}}));
  EXPECT_EQ(answer.find("VWS_ORVREP_USUARIOS"), std::string::npos);
  EXPECT_NE(service_.Log().find("Table unknown"), std::string::npos) << service_.Log();
  EXPECT_EQ(Text(c->Call("TOrvSrvDbaLoginUsuario", "GetCodigoUsuario")), R"({"result":[-1]})");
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
insert into CLIENTES (CODIGO, NOME, ATIVO, VEND_COD_01) values (5, 'CINCO', 'SIM', 8);
insert into CLIENTES (CODIGO, NOME, ATIVO, VEND_COD_01) values (6, 'SEIS', 'SIM', 8);
insert into CLIENTES_VENDEDOR_FILIAL (CLIENTE, FILIAL, TIPO, VENDEDOR) values (5, 1, 1, 7);
)");
  // CARLA sees the others' customers: all of them
  auto c = Connect();
  ASSERT_EQ(LogIn(*c, "CARLA", Sha256HexUpper("carla")), R"({"result":[true]})");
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

  // ANA sees only her own: the titles of customer 5 (given to her salesman by
  // branch); customer 6, another's, by its number reads as none
  auto ana = Connect();
  ASSERT_EQ(LogIn(*ana, "ANA", Sha256HexUpper("segredo")), R"({"result":[true]})");
  const auto read = [&](const char* method, int person) {
    ana->Call("TOrvSrvDbaOrvAdmReceberPendentes", "Default");
    ana->Call("TOrvSrvDbaOrvAdmReceberPendentes", "SetPessoa", {"CLI", person});
    return Column(ana->Call("TOrvSrvDbaOrvAdmReceberPendentes", method), std::string(method) == "GetReceberDados");
  };
  EXPECT_EQ(read("GetReceberTitulos", 0), (std::vector<long long>{1}));
  EXPECT_EQ(read("GetReceberTitulos", 5), (std::vector<long long>{1}));
  EXPECT_EQ(read("GetReceberTitulos", 6), (std::vector<long long>{}));
  EXPECT_EQ(read("GetReceberDados", 0), (std::vector<long long>{5}));
  EXPECT_EQ(read("GetReceberDados", 6), (std::vector<long long>{}));
}

TEST_F(SalesRepsTest, EveryListOfCustomersOrdersAndTermsReadsItsView) {
  db_.run(R"(
insert into FX_ORVREP_CLIENTES (CLIENTE, VENDEDOR_UM, VENDEDOR_DOIS) values (5, 7, 0);
insert into FX_ORVREP_CLIENTES_ENDERECOS (TIPO, ORIGEM, CODIGO, ENDER_LOGRAD, ENDER_UF, ORVREP_CLIENTE)
  values (1, 1, 5, 'RUA A', 'PR', 501);
insert into FX_ORVREP_CLIENTES_ENDERECOS (TIPO, ORIGEM, CODIGO, ENDER_LOGRAD, ENDER_UF, ORVREP_CLIENTE)
  values (2, 1, 5, 'RUA DA COBRANCA', 'PR', 501);
insert into FX_ORVREP_CLIENTES_ENDERECOS (TIPO, ORIGEM, CODIGO, ENDER_LOGRAD, ENDER_UF) values (1, 1, 6, 'RUA B', 'SP');
insert into FX_ORVREP_CLIENTES_TELEFONES values (1, 1, 5, '44', '3222-0000');
insert into FX_ORVREP_CLIENTES_TELEFONES values (3, 1, 5, '44', '99999-0000');
insert into FX_ORVREP_CLIENTES_TELEFONES values (1, 1, 6, '11', '1234-5678');
insert into FX_ORVREP_PEDIDOS (CODIGO_PEDIDO, CODIGO_ORCAMENTO, CODIGO_VENDEDOR_UM, CODIGO_VENDEDOR_DOIS, DATA_EMISSAO)
  values (20, 1, 7, 0, '2026-01-05');
insert into FX_ORVREP_PEDIDOS (CODIGO_PEDIDO, CODIGO_ORCAMENTO, CODIGO_VENDEDOR_UM, CODIGO_VENDEDOR_DOIS)
  values (21, 0, 8, 7);
insert into FX_ORVREP_PEDIDOS (CODIGO_PEDIDO, CODIGO_ORCAMENTO, CODIGO_VENDEDOR_UM, CODIGO_VENDEDOR_DOIS)
  values (22, 3, 8, 0);
insert into TIPOS_ENTREGAS values (2, 'RETIRA NA LOJA');
insert into TIPOS_ENTREGAS values (1, 'TRANSPORTADORA');
insert into ORCAMENTO (CODIGO) values (100);
insert into ORCAMENTO (CODIGO, DT_CANCELAR, MT_CANCELAR) values (101, '2026-02-01', 'DESISTIU');
insert into ORCAMENTO (CODIGO) values (102);
insert into ORCAMENTO (CODIGO) values (103);
insert into PEDIDO (CODIGO, NUM_OC, EMISSAO, NUM_FA) values (300, 100, '2026-01-05', 400);
insert into PEDIDO (CODIGO, NUM_OC, EMISSAO, NUM_FA) values (301, 103, '2026-01-06', 0);
insert into FATURA (CODIGO, FATURA, EMISSAO) values (400, '000123', '2026-01-07');
insert into NFE (FATURA, STATUS, MOVIMENTO, CHAVE_ACESSO) values (400, 'E', 'F', '41260100000000000000550010000001231000001230');
insert into MAGENTO_ORCAMENTOS (ORCAMENTO, PEDIDO_MAGENTO, VALIDAR) values (100, 9001, 0);
insert into MAGENTO_ORCAMENTOS (ORCAMENTO, PEDIDO_MAGENTO, VALIDAR) values (101, 9002, 0);
insert into MAGENTO_ORCAMENTOS (ORCAMENTO, PEDIDO_MAGENTO, VALIDAR) values (102, 9003, 0);
insert into MAGENTO_ORCAMENTOS (ORCAMENTO, PEDIDO_MAGENTO, VALIDAR) values (103, 9004, 1);
insert into FILIAL (CODIGO, FANTASIA, CNPJ, ORVREP_LOGO_ROMANEIO) values (1, 'MATRIZ', '11.222.333/0001-81', 'LOGO1');
insert into FILIAL (CODIGO, FANTASIA, CNPJ) values (2, 'FILIAL', '11.222.333/0002-62');
insert into USUARIO_FILIAL (CODIGO_USUARIO, CODIGO_FILIAL) values (15, 2);
insert into USUARIO_FILIAL (CODIGO_USUARIO, CODIGO_FILIAL) values (15, 1);
insert into USUARIO_FILIAL (CODIGO_USUARIO, CODIGO_FILIAL) values (17, 2);
insert into FX_ORVREP_USUARIOS_CONDPGTO values (15, 10, 'U10', 'A VISTA', 1);
insert into FX_ORVREP_USUARIOS_CONDPGTO values (15, 11, 'U11', '30/60 DIAS', 2);
insert into FX_ORVREP_USUARIOS_CONDPGTO values (17, 12, 'U12', '90 DIAS', 1);
insert into FX_ORVREP_USUARIOS_TIPOCOB values (15, 'PIX', 'P', 'PIX');
insert into FX_ORVREP_USUARIOS_TIPOCOB values (15, 'BOL', 'B', 'BOLETO');
insert into FX_ORVREP_USUARIOS_TIPOCOB values (17, 'DIN', 'D', 'DINHEIRO');
insert into FX_ORVREP_TIPO_COBRANCA values ('BOL', 'BOLETO');
insert into FX_ORVREP_TIPO_COBRANCA values ('DIN', 'DINHEIRO');
insert into FX_ORVREP_CONDICOES_PAGAMENTO values (10, 'A VISTA', 1);
insert into FX_ORVREP_CONDICOES_PAGAMENTO values (11, '30/60 DIAS', 2);
insert into FX_ORVREP_RECEBER_VENCIDOS (NUMERO_DOCUMENTO, DATA_VENCIMENTO, VALOR_RECEBER, VENDEDOR_UM, CODIGO_CLIENTE)
  values ('D1', '2020-01-01', 100, 7, 5);
insert into FX_ORVREP_RECEBER_VENCIDOS (NUMERO_DOCUMENTO, DATA_VENCIMENTO, VALOR_RECEBER, VENDEDOR_UM, CODIGO_CLIENTE)
  values ('D2', '2020-01-02', 0, 7, 5);
insert into FX_ORVREP_RECEBER_VENCIDOS (NUMERO_DOCUMENTO, DATA_VENCIMENTO, VALOR_RECEBER, VENDEDOR_UM, CODIGO_CLIENTE)
  values ('D3', '2999-01-01', 50, 7, 5);
insert into FX_ORVREP_RECEBER_VENCIDOS (NUMERO_DOCUMENTO, DATA_VENCIMENTO, VALOR_RECEBER, VENDEDOR_UM, CODIGO_CLIENTE)
  values ('D4', '2020-01-03', 10, 8, 6);
)");
  auto c = Connect();
  ASSERT_EQ(LogIn(*c, "ANA", Sha256HexUpper("segredo")), R"({"result":[true]})");
  using A = boost::json::array;
  RunListCases(*c, {
      // the main address of the customer only; the type given to the phones is not used
      {"TOrvSrvDbaOrvAdmClientesEnderecos", {{"GetClientesEnderecos", A{5}}}, 4,
       R"(12:TIPO,ORIGEM,CODIGO,ENDER_LOGRAD | [1,1,5,"RUA A"])"},
      {"TOrvSrvDbaOrvAdmTelefones", {{"GetTelefones", A{9, 5}}}, 5,
       R"(5:TIPO,ORIGEM,CODIGO,DDD,TELEFONE | [1,1,5,"44","3222-0000"] [3,1,5,"44","99999-0000"])", true},
      {"TOrvSrvDbaOrvAdmPedidos", {{"GetPedidos", A{7}}}, 3,
       R"(22:CODIGO_PEDIDO,CODIGO_ORCAMENTO,DATA_EMISSAO | [20,1,"2026-01-05T00:00:00.000"] [21,0,null])", true},
      {"TOrvSrvDbaOrvAdmPedidos", {{"SetIsOrcamentoGerado", A{true}}, {"GetPedidos", A{7}}}, 1,
       "22:CODIGO_PEDIDO | [20]"},
      {"TOrvSrvDbaOrvAdmPedidos", {{"GetTiposEntregas", A{}}}, 2,
       R"(2:TIPO_ENTREGA_ID,TIPENT_DESCRICAO | [1,"TRANSPORTADORA"] [2,"RETIRA NA LOJA"])"},
      // orders that went on or were cancelled, not those still waiting nor those closed
      {"TOrvSrvDbaOrvAdmPedidos", {{"GetStatusPedidosMagento", A{}}}, 11,
       "11:ORCAMENTO,PEDIDO_MAGENTO,DATA_CANCELAMENTO,MOTIVO_CANCELAMENTO,CODIGO_PEDIDO,EMISSAO_PEDIDO,"
       "CONCLUSAO_PEDIDO,EXPEDICAO_PEDIDO,DATA_FATURA,NOTA_FISCAL,CHAVE_ACESSO | "
       R"([100,9001,null,null,300,"2026-01-05T00:00:00.000",null,null,"2026-01-07T00:00:00.000","000123",)"
       R"("41260100000000000000550010000001231000001230"] )"
       R"([101,9002,"2026-02-01T00:00:00.000","DESISTIU",null,null,null,null,null,null,null])"},
      // the session user's, whatever user the caller names
      {"TOrvSrvDbaOrvAdmUsuariosFiliais", {{"GetLogosFiliais", A{17}}}, 2,
       R"(2:CNPJ_FILIAL,ORVREP_LOGO_ROMANEIO | ["11.222.333/0001-81","TE9HTzE="] ["11.222.333/0002-62",null])"},
      {"TOrvSrvDbaOrvAdmUsuariosCondPgto", {{"GetCondPgtos", A{17}}}, 5,
       R"(5:USUARIO,COND_PGTO,UMOVME_ID,DESCRICAO_COND_PGTO,PARCELAS | [15,11,"U11","30/60 DIAS",2] )"
       R"([15,10,"U10","A VISTA",1])"},
      {"TOrvSrvDbaOrvAdmUsuariosCondPgto", {{"SetCondPgto", A{10}}, {"GetCondPgtos", A{15}}}, 2,
       "5:USUARIO,COND_PGTO | [15,10]"},
      {"TOrvSrvDbaOrvAdmUsuariosTiposCobranca", {{"GetTiposCobrancas", A{17}}}, 4,
       R"(4:USUARIO,TIPO_COBRANCA,UMOVME_ID,DESCRICAO_TIPO_COBRANCA | [15,"BOL","B","BOLETO"] [15,"PIX","P","PIX"])"},
      {"TOrvSrvDbaOrvAdmUsuariosTiposCobranca", {{"SetTipoCobranca", A{" pixel "}}, {"GetTiposCobrancas", A{15}}}, 2,
       R"(4:USUARIO,TIPO_COBRANCA | [15,"PIX"])"},
      {"TOrvSrvDbaOrvAdmTiposCobrancas", {{"GetTiposCobrancas", A{}}}, 2,
       R"(2:TIPO_COBRANCA,DESCRICAO | ["BOL","BOLETO"] ["DIN","DINHEIRO"])", true},
      {"TOrvSrvDbaOrvAdmCondicoesPagamentos", {{"GetCondicoesPagamentos", A{}}}, 3,
       R"(3:COND_PGTO,DESCRICAO,PARCELAS | [10,"A VISTA",1] [11,"30/60 DIAS",2])", true},
      {"TOrvSrvDbaOrvAdmCondicoesPagamentos", {{"SetCondPgto", A{11}}, {"GetCondicoesPagamentos", A{}}}, 1,
       "3:COND_PGTO | [11]"},
      // overdue and still owed, of the session's salesman (ANA may not see others')
      {"TOrvSrvDbaOrvAdmReceberPendentes", {{"GetReceberVencidos", A{8}}}, 4,
       R"(11:NUMERO_DOCUMENTO,DATA_VENCIMENTO,VALOR_RECEBER,VENDEDOR_UM | ["D1","2020-01-01T00:00:00.000",1E2,7])"},
  });

  // CARLA may see every salesman's receivables.
  auto carla = Connect();
  ASSERT_EQ(LogIn(*carla, "CARLA", Sha256HexUpper("carla")), R"({"result":[true]})");
  EXPECT_EQ(Shape(carla->Call("TOrvSrvDbaOrvAdmReceberPendentes", "GetReceberVencidos", {0}), 1),
            R"(11:NUMERO_DOCUMENTO | ["D1"] ["D4"])");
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
  // by document too: another salesman's customer is none of hers
  EXPECT_EQ(Text(ana->Call("TOrvSrvDbaOrvAdmClientes", "GetClienteCpfCnpj", {"12345678909"})), R"({"result":[1]})");
  EXPECT_EQ(Text(ana->Call("TOrvSrvDbaOrvAdmClientes", "GetClienteCpfCnpj", {"11222333000181"})), R"({"result":[0]})");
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
  EXPECT_EQ(Text(carla->Call("TOrvSrvDbaOrvAdmClientes", "GetClienteCpfCnpj", {"11222333000181"})),
            R"({"result":[2]})");

  EXPECT_EQ(Text(ana->Call("TOrvSrvDbaOrvAdmTabelas", "GetTabelas", {"1) union select 1,2 from rdb$database --"})),
            R"({"error":"Lista de tabelas inválida: informe números inteiros separados por vírgula","status":400})");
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

// ---------------------------------------------------------------- incremental syncs

// Products, stock, prices and customers with their change stamps, for two
// reps who may not see other salesmen's customers: ANA (user 15, salesman 7)
// and BEA (user 18, salesman 8); the service's own tables.
std::string SyncSchema() {
  std::string script = test::CatalogueFixtureScript();
  for (const char* table : {"AUDITORIA", "PROD_EST_UPDATE", "CLIENTES", "CLIENTES_VENDEDOR_FILIAL", "REGIAO"}) {
    script += test::FindTableSchema(table)->ddl;
  }
  script += test::CustomerStandInsScript();
  script += test::ddl::Script({test::ddl::kOrvRepUsuarios, test::ddl::kOrvRepUsuariosFilial, test::ddl::kOrvRepCatalogo,
                               test::ddl::kOrvRepEstoquePendente});
  script += R"(
insert into FX_ORVREP_USUARIOS values (15, 7, 'ANA', 'segredo', '1', 1, null, 'Ana', 0, 1, '100100,100201');
insert into FX_ORVREP_USUARIOS values (18, 8, 'BEA', 'bea', '1', 1, null, 'Bea', 0, 1, '100100,100201');
insert into FX_ORVREP_USUARIOS_FILIAL (USUARIO, CODIGO_FILIAL) values (15, 1);
insert into FX_ORVREP_USUARIOS_FILIAL (USUARIO, CODIGO_FILIAL) values (18, 1);
insert into USUARIOS (CODIGO, NOME, VISUALIZAR_OUTROS) values (15, 'ANA', 'N');
insert into USUARIOS (CODIGO, NOME, VISUALIZAR_OUTROS) values (18, 'BEA', 'N');
insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('004SRP', 1, 'S');
insert into COLECOES (CODIGO, DESCRICAO, ORVREP) values (1, 'VERAO', 1);
insert into TABELA (CODIGO, NOME) values (1, 'VAREJO');
)";
  return script;
}

// A date-time of the database's clock (an expression of it) in days, and as the app sends a date.
double DatabaseDays(const test::TestDatabase& db, std::string_view expression) {
  test::RawQuery q(db, "select cast(" + std::string(expression) +
                           " as timestamp) - cast('30.12.1899' as timestamp) from RDB$DATABASE");
  q.next();
  return q.row().getDouble(0);
}
std::string AppDate(double days) { return remote::FormatDateTime(remote::DateTime{days}); }
// The literal of a stamp written straight to the database.
std::string Stamp(double days) {
  std::string text = AppDate(days);
  text[10] = ' ';
  return "cast('" + text + "' as timestamp)";
}
constexpr double kMinute = 1.0 / 1440;
constexpr double kSecond = 1.0 / 86400;

// One column of a table answer, as texts, sorted; any other answer as its text.
std::vector<std::string> Keys(const boost::json::value& answer, std::size_t column = 0) {
  const auto* result = answer.as_object().if_contains("result");
  if (!result) return {Text(answer)};
  std::vector<std::string> out;
  for (const auto& row : result->as_array().at(0).at("rows").as_array()) out.push_back(Text(row.as_array().at(column)));
  std::sort(out.begin(), out.end());
  return out;
}
using Texts = std::vector<std::string>;

// One row for each incremental read, changed three days ago: a product (P1),
// a stock (of P2), a price (of P3) and a customer (1) of salesman AVendedor.
std::string OneRowEachRead(int AVendedor) {
  return R"(
insert into FX_ORVREP_PRODUTOS (PRODUTO, DESCRICAO, COLECAO, DATA_UPDATE) values ('P1', 'CAMISA', 1, cast('NOW' as timestamp) - 3);
insert into PRODUTO (CODIGO, DESCRICAO, COLECAO, EXPORTA) values ('P2', 'CALCA', 1, cast('NOW' as timestamp) - 3);
insert into PRODUTO (CODIGO, DESCRICAO, COLECAO, EXPORTA) values ('P3', 'BONE', 1, cast('NOW' as timestamp) - 3);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('P3-1', 'P3', 1, 10);
insert into PROD_EST (CODIGO, PRODUTO, FILIAL_COD, EST_ATUAL) values ('P2-1', 'P2', 1, 5);
insert into PROD_EST_UPDATE (PROD_EST, DATA_UPDATE) values ('P2-1', cast('NOW' as timestamp) - 3);
insert into FX_ORVREP_CLIENTES (CLIENTE, VENDEDOR_UM, DATA_UPDATE) values (1, )" +
         std::to_string(AVendedor) + ", cast('NOW' as timestamp) - 3);\n";
}

class SalesRepsSyncTest : public SalesRepsFixture {
 protected:
  SalesRepsSyncTest() : SalesRepsFixture(SyncSchema()) {}
  ~SalesRepsSyncTest() override { SetSyncOverlap(std::chrono::minutes(1440)); }

  std::unique_ptr<RemoteTcpClient> Rep(std::string_view login, std::string_view password) {
    auto c = Connect();
    EXPECT_EQ(LogIn(*c, login, Sha256HexUpper(password)), R"({"result":[true]})");
    return c;
  }
  // What the database told at a moment (days ago, as DatabaseDays gives it): no change open then is stamped before `since`.
  void Noted(double moment, double since) {
    db_.run("insert into ORV_SINCRONIA_HORIZONTE (MOMENTO, DESDE) values (" + Stamp(moment) + ", " + Stamp(since) +
            ");");
  }
};

// One incremental read of the app: its class and method, its arguments for a
// date, and the column that names the row.
struct SyncRead {
  const char* what;
  const char* cls;
  const char* method;
  boost::json::array (*args)(const std::string&);
  std::size_t key;
};

const std::vector<SyncRead>& SyncReads() {
  using A = boost::json::array;
  static const std::vector<SyncRead> reads = {
      {"products", "TOrvSrvDbaOrvAdmProdutos", "GetProdutos", [](const std::string& d) { return A{d}; }, 0},
      {"stock", "TOrvSrvDbaOrvAdmProdutosEstoques", "GetProdutoEstoques", [](const std::string& d) { return A{d}; }, 1},
      {"prices", "TOrvSrvDbaOrvAdmProdutosTabelas", "GetProdutosTabelas",
       [](const std::string& d) { return A{"1", d}; }, 0},
      {"customers", "TOrvSrvDbaOrvAdmClientes", "GetClientes", [](const std::string& d) { return A{d, 7}; }, 0},
  };
  return reads;
}

// An ERP screen changes a row, stamped by the database's clock, in a
// transaction still open (another attachment) while the app syncs at T1, and
// commits after: the app's next sync, from T1, brings it, and nothing changed
// long before.
TEST_F(SalesRepsSyncTest, ASyncAfterALateCommitBringsTheChange) {
  db_.run(R"(
insert into FX_ORVREP_PRODUTOS (PRODUTO, DESCRICAO, COLECAO, DATA_UPDATE) values ('P1', 'CAMISA', 1, cast('NOW' as timestamp) - 3);
insert into FX_ORVREP_PRODUTOS (PRODUTO, DESCRICAO, COLECAO, DATA_UPDATE) values ('P9', 'MEIA', 1, cast('NOW' as timestamp) - 3);
insert into PRODUTO (CODIGO, DESCRICAO, COLECAO, EXPORTA) values ('P2', 'CALCA', 1, cast('NOW' as timestamp) - 3);
insert into PRODUTO (CODIGO, DESCRICAO, COLECAO, EXPORTA) values ('P3', 'BONE', 1, cast('NOW' as timestamp) - 3);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('P3-1', 'P3', 1, 10);
insert into PROD_EST (CODIGO, PRODUTO, FILIAL_COD, EST_ATUAL) values ('P2-1', 'P2', 1, 5);
insert into PROD_EST (CODIGO, PRODUTO, FILIAL_COD, EST_ATUAL) values ('P3-1', 'P3', 1, 5);
insert into PROD_EST_UPDATE (PROD_EST, DATA_UPDATE) values ('P2-1', cast('NOW' as timestamp) - 3);
insert into PROD_EST_UPDATE (PROD_EST, DATA_UPDATE) values ('P3-1', cast('NOW' as timestamp) - 3);
insert into FX_ORVREP_CLIENTES (CLIENTE, VENDEDOR_UM, DATA_UPDATE) values (1, 7, cast('NOW' as timestamp) - 3);
insert into FX_ORVREP_CLIENTES (CLIENTE, VENDEDOR_UM, DATA_UPDATE) values (2, 7, cast('NOW' as timestamp) - 3);
)");
  struct Change {
    const char* update;  // in the screen's open transaction
    Texts brought;
  };
  const Change changes[] = {
      {"update FX_ORVREP_PRODUTOS set DESCRICAO = 'CAMISA GOLA V', DATA_UPDATE = current_timestamp where PRODUTO = 'P1'",
       {R"("P1")"}},
      {"update PROD_EST_UPDATE set DATA_UPDATE = current_timestamp where PROD_EST = 'P2-1'", {R"("P2")"}},
      {"update PRODUTO set EXPORTA = current_timestamp where CODIGO = 'P3'", {R"("P3")"}},
      {"update FX_ORVREP_CLIENTES set FANTASIA = 'NOVA', DATA_UPDATE = current_timestamp where CLIENTE = 1", {"1"}},
  };
  auto c = Rep("ANA", "segredo");
  for (const SyncRead& read : SyncReads()) c->Call(read.cls, read.method, read.args(AppDate(0)));  // the first sync
  const std::string before = AppDate(DatabaseDays(db_, "'NOW'") - 60 * kMinute);
  for (std::size_t i = 0; i < SyncReads().size(); ++i) {
    const SyncRead& read = SyncReads()[i];
    SCOPED_TRACE(read.what);
    test::HeldRow screen(db_, changes[i].update);
    // the app's sync at T1 (by its clock, two seconds ahead of the database's), while the screen's transaction is open
    const std::string t1 = AppDate(DatabaseDays(db_, "'NOW'") + 2 * kSecond);
    EXPECT_EQ(Keys(c->Call(read.cls, read.method, read.args(before)), read.key), Texts{});
    screen.Commit();
    EXPECT_EQ(Keys(c->Call(read.cls, read.method, read.args(t1)), read.key), changes[i].brought);
  }
}

// An ERP screen's transaction changes a product, a stock, a product's price
// stamp and a customer and stays open across rep ANA's sync 1; it commits
// right after, and another rep reads a second later with nothing open (noted
// so). ANA's sync 2 asks from sync 1's (last read's) start by her device's clock: a few
// seconds ahead or behind, or minutes ahead (the database's clock slow, syncs
// minutes apart), it brings every change, and so does the same sync retried
// with the same date (its answer lost). The time between the syncs passes by
// moving back what the reads noted and the changes' stamps.
TEST_F(SalesRepsSyncTest, ADeviceClockAFewSecondsAheadStillGetsTheChange) {
  SetSyncOverlap(std::chrono::minutes(600));
  db_.run(OneRowEachRead(7));
  // each read's change, as the screen stamps it, and its stamp moved by N seconds
  const struct {
    const char* table;
    const char* stamp;
    const char* row;
  } changed[] = {{"FX_ORVREP_PRODUTOS", "DATA_UPDATE", "PRODUTO = 'P1'"},
                 {"PROD_EST_UPDATE", "DATA_UPDATE", "PROD_EST = 'P2-1'"},
                 {"PRODUTO", "EXPORTA", "CODIGO = 'P3'"},
                 {"FX_ORVREP_CLIENTES", "DATA_UPDATE", "CLIENTE = 1"}};
  const auto stamped = [&](std::size_t i, const std::string& value) {
    return std::string("update ") + changed[i].table + " set " + changed[i].stamp + " = " + value + " where " +
           changed[i].row + ";";
  };
  const Texts brought[] = {{R"("P1")"}, {R"("P2")"}, {R"("P3")"}, {"1"}};
  auto ana = Rep("ANA", "segredo");
  for (const test::ddl::SyncSkew& c : test::ddl::SyncSkews()) {
    SCOPED_TRACE(c.what);
    db_.run("delete from ORV_SINCRONIA_HORIZONTE; delete from ORV_SINCRONIA_SERVIDA;");
    for (std::size_t i = 0; i < std::size(changed); ++i) db_.run(stamped(i, "cast('NOW' as timestamp) - 3"));
    for (const SyncRead& read : SyncReads()) ana->Call(read.cls, read.method, read.args(AppDate(0)));  // the first sync
    const std::string before = AppDate(DatabaseDays(db_, "'NOW'") - 60 * kMinute);
    auto erp = db_.connect();
    auto screen = erp->begin();
    for (std::size_t i = 0; i < std::size(changed); ++i) screen->execute(stamped(i, "current_timestamp"));
    double sync1 = 0;  // when its last read began, by the database's clock
    for (const SyncRead& read : SyncReads()) {
      sync1 = DatabaseDays(db_, "'NOW'");
      EXPECT_EQ(Keys(ana->Call(read.cls, read.method, read.args(before)), read.key), Texts{}) << read.what;
    }
    screen->commit();
    db_.run(test::ddl::SyncNotesMovedBack(c.interval));
    for (std::size_t i = 0; i < std::size(changed); ++i)
      db_.run(stamped(i, "dateadd(" + std::to_string(-c.interval) + " second to " + changed[i].stamp + ")"));
    const double last = DatabaseDays(db_, "(select max(MOMENTO) from ORV_SINCRONIA_HORIZONTE)");
    for (const int other : c.others) Noted(last + other * kSecond, last + other * kSecond);
    const std::string since = AppDate(sync1 - c.interval * kSecond + c.ahead * kSecond);
    for (std::size_t i = 0; i < SyncReads().size(); ++i) {
      const SyncRead& read = SyncReads()[i];
      EXPECT_EQ(Keys(ana->Call(read.cls, read.method, read.args(since)), read.key), brought[i]) << read.what;
      EXPECT_EQ(Keys(ana->Call(read.cls, read.method, read.args(since)), read.key), brought[i])
          << read.what << ", retried";
    }
  }
}

// Rep ANA read in each second about now while a screen's change, stamped five
// minutes ago, was still open (the moments noted so); the screen committed;
// rep BEA read within one of those seconds with nothing open. No read moves
// a moment's DESDE forward, and ANA's next sync, from her date in BEA's
// second, brings the change.
TEST_F(SalesRepsSyncTest, TwoReadsInOneSecondKeepTheEarliestHorizon) {
  SetSyncOverlap(std::chrono::minutes(600));
  const double now = std::floor(DatabaseDays(db_, "'NOW'") / kSecond) * kSecond;
  for (int s = -2; s <= 30; ++s) Noted(now + s * kSecond, now - 10 * kMinute);
  db_.run("insert into FX_ORVREP_PRODUTOS (PRODUTO, COLECAO, DATA_UPDATE) values ('LATE', 1, " +
          Stamp(now - 5 * kMinute) + ");"
          "insert into FX_ORVREP_PRODUTOS (PRODUTO, COLECAO, DATA_UPDATE) values ('OLD', 1, cast('NOW' as timestamp) - 3);");
  auto ana = Rep("ANA", "segredo");
  auto bea = Rep("BEA", "bea");
  bea->Call("TOrvSrvDbaOrvAdmProdutos", "GetProdutos", {AppDate(now - kSecond)});
  const double beaRead = DatabaseDays(db_, "'NOW'");
  ASSERT_LT(beaRead, now + 30 * kSecond) << "the reads took longer than the seconds noted";
  EXPECT_EQ(Count("select count(*) from ORV_SINCRONIA_HORIZONTE where DESDE > " + Stamp(now - 10 * kMinute)), 0);
  const double anaDate = std::floor(beaRead / kSecond) * kSecond + 0.02 * kSecond;
  EXPECT_EQ(Keys(ana->Call("TOrvSrvDbaOrvAdmProdutos", "GetProdutos", {AppDate(anaDate)})), Texts{R"("LATE")"});
}

// Another transaction holds the moment a read would lower: the read waits a
// bounded time, still brings what changed, and the log names the held moment once.
TEST_F(SalesRepsSyncTest, AMomentHeldByAnotherTransactionIsToldAndTheReadGoesOn) {
  test::DefaultParamsScope shortWait(test::WithShortLockWait(db_.params()));
  SetSyncOverlap(std::chrono::minutes(600));
  const double now = std::floor(DatabaseDays(db_, "'NOW'") / kSecond) * kSecond;
  for (int s = -2; s <= 60; ++s) Noted(now + s * kSecond, now + 1);  // each one a read would lower
  db_.run("insert into FX_ORVREP_PRODUTOS (PRODUTO, COLECAO, DATA_UPDATE) values ('NEW', 1, " + Stamp(now - kMinute) + ");");
  auto c = Rep("ANA", "segredo");
  auto holder = db_.connect();
  auto held = holder->begin();
  held->execute("update ORV_SINCRONIA_HORIZONTE set DESDE = DESDE where MOMENTO >= " + Stamp(now - 2 * kSecond));
  const auto products = [&] {
    return Keys(c->Call("TOrvSrvDbaOrvAdmProdutos", "GetProdutos", {AppDate(now - 5 * kMinute)}));
  };
  EXPECT_EQ(test::ExpectRefusedAfterThreeWaits("a held moment", products), Texts{R"("NEW")"});
  held->rollback();
  ASSERT_LT(DatabaseDays(db_, "'NOW'"), now + 60 * kSecond) << "the read took longer than the moments noted";
  const std::string log = service_.Log();
  EXPECT_NE(log.find("ORV_SINCRONIA_HORIZONTE: o momento "), std::string::npos) << log;
  EXPECT_NE(log.find("preso por outra transação após 3 tentativas"), std::string::npos) << log;
}

// The app keeps "since" by the device's clock. An hour ahead of the
// database's: each read still brings what was committed since its last sync
// (from the longest transaction the site expects before the database's now),
// said once for the rep (BEA) that day. An hour behind: nothing lost either.
TEST_F(SalesRepsSyncTest, ADeviceClockAheadStillGetsTheChange) {
  SetSyncOverlap(std::chrono::minutes(30));
  db_.run(OneRowEachRead(8));
  // committed; stamped a few seconds before the commit
  const char* const stamped = "current_timestamp - 5.0 / 86400";
  const std::string changes[] = {
      std::string("update FX_ORVREP_PRODUTOS set DATA_UPDATE = ") + stamped + " where PRODUTO = 'P1'",
      std::string("update PROD_EST_UPDATE set DATA_UPDATE = ") + stamped + " where PROD_EST = 'P2-1'",
      std::string("update PRODUTO set EXPORTA = ") + stamped + " where CODIGO = 'P3'",
      std::string("update FX_ORVREP_CLIENTES set DATA_UPDATE = ") + stamped + " where CLIENTE = 1",
  };
  const Texts brought[] = {{R"("P1")"}, {R"("P2")"}, {R"("P3")"}, {"1"}};
  auto c = Rep("BEA", "bea");
  for (const double offset : {60 * kMinute, -60 * kMinute}) {
    for (std::size_t i = 0; i < SyncReads().size(); ++i) {
      const SyncRead& read = SyncReads()[i];
      SCOPED_TRACE(std::string(read.what) + (offset > 0 ? ", device ahead" : ", device behind"));
      const std::string since = AppDate(DatabaseDays(db_, "'NOW'") + offset);  // the last sync, by the device
      db_.run(changes[i] + ";");
      EXPECT_EQ(Keys(c->Call(read.cls, read.method, read.args(since)), read.key), brought[i]);
    }
  }
  const std::string log = service_.Log();
  const std::string told = "à frente do relógio do banco de dados";
  const auto first = log.find(told);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(told, first + 1), std::string::npos) << log;
}

// A price written in its list stamps the price row (LOG_EMISSAO), not the
// product: the rep's next sync of prices brings it.
TEST_F(SalesRepsSyncTest, APriceWrittenInItsListReachesTheRep) {
  db_.run(R"(
insert into PRODUTO (CODIGO, DESCRICAO, COLECAO, EXPORTA) values ('P3', 'BONE', 1, cast('NOW' as timestamp) - 3);
insert into PRODUTO (CODIGO, DESCRICAO, COLECAO, EXPORTA) values ('P4', 'MEIA', 1, cast('NOW' as timestamp) - 3);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT, LOG_EMISSAO) values ('P3-1', 'P3', 1, 10, cast('NOW' as timestamp) - 3);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT, LOG_EMISSAO) values ('P4-1', 'P4', 1, 10, cast('NOW' as timestamp) - 3);
)");
  auto c = Rep("ANA", "segredo");
  c->Call("TOrvSrvDbaOrvAdmProdutosTabelas", "GetProdutosTabelas", {"1", AppDate(0)});  // the app's first sync
  const std::string since = AppDate(DatabaseDays(db_, "'NOW'"));
  db_.run("update PROD_TAB set VALORFMT = 12, LOG_EMISSAO = current_timestamp where CODIGO = 'P3-1';");
  EXPECT_EQ(Keys(c->Call("TOrvSrvDbaOrvAdmProdutosTabelas", "GetProdutosTabelas", {"1", since})), Texts{R"("P3")"});
}

// A price changed with no stamp the selection reads (a batch update of the
// values, a price row stamped in the past) is written all the same: the rep's
// next incremental read of prices brings that product alone (its row written
// since what the rep was served), again when retried with the same date, and
// not in the sync after. The rep's first incremental read, with nothing
// served on record (after the upgrade), brings every price.
TEST_F(SalesRepsSyncTest, APriceChangedByABatchReachesTheRep) {
  db_.run(R"(
insert into PRODUTO (CODIGO, DESCRICAO, COLECAO, EXPORTA) values ('P3', 'BONE', 1, cast('NOW' as timestamp) - 3);
insert into PRODUTO (CODIGO, DESCRICAO, COLECAO, EXPORTA) values ('P4', 'MEIA', 1, cast('NOW' as timestamp) - 3);
insert into PRODUTO (CODIGO, DESCRICAO, COLECAO, EXPORTA) values ('P5', 'LUVA', 1, cast('NOW' as timestamp) - 3);
insert into PRODUTO (CODIGO, DESCRICAO, COLECAO, EXPORTA) values ('P6', 'CINTO', 1, cast('NOW' as timestamp) - 3);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT, LOG_EMISSAO) values ('P3-1', 'P3', 1, 10, cast('NOW' as timestamp) - 3);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT, LOG_EMISSAO) values ('P4-1', 'P4', 1, 10, cast('NOW' as timestamp) - 3);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT, LOG_EMISSAO) values ('P5-1', 'P5', 1, 10, cast('NOW' as timestamp) - 3);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT, LOG_EMISSAO) values ('P6-1', 'P6', 1, 10, cast('NOW' as timestamp) - 3);
)");
  const struct {
    const char* what;
    const char* update;
    Texts brought;
  } changes[] = {
      {"a batch update of the values", "update PROD_TAB set VALORFMT = VALORFMT * 1.1 where PRODUTO = 'P3'",
       {R"("P3")"}},
      {"a price row stamped in the past",
       "update PROD_TAB set VALORFMT = 15, LOG_EMISSAO = cast('NOW' as timestamp) - 10 where CODIGO = 'P4-1'",
       {R"("P4")"}},
      {"the price screen", "update PROD_TAB set VALORFMT = 12, LOG_EMISSAO = current_timestamp where CODIGO = 'P5-1'",
       {R"("P5")"}},
  };
  auto c = Rep("ANA", "segredo");
  const auto prices = [&](const std::string& since) {
    return Keys(c->Call("TOrvSrvDbaOrvAdmProdutosTabelas", "GetProdutosTabelas", {"1", since}));
  };
  // each sync from the start of the one before
  std::string since = AppDate(DatabaseDays(db_, "'NOW'"));
  EXPECT_EQ(prices(AppDate(DatabaseDays(db_, "'NOW'") - 60 * kMinute)),
            (Texts{R"("P3")", R"("P4")", R"("P5")", R"("P6")"}));
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    db_.run(std::string(change.update) + ";");
    const std::string start = AppDate(DatabaseDays(db_, "'NOW'"));
    EXPECT_EQ(prices(since), change.brought);
    EXPECT_EQ(prices(since), change.brought) << "retried";
    since = start;
  }
}

// One rep (ANA) syncs from a tablet and a phone, each device with its key
// and its own dates. A batch update of a price between their syncs reaches
// both, whichever syncs first. An ERP screen's change of a product and a
// customer, open across both devices' sync 1 and committed after, reaches
// both at sync 2, with the devices' clocks a few seconds ahead and other
// reps reading in between.
TEST_F(SalesRepsSyncTest, EachDeviceOfOneUserGetsEveryChange) {
  SetSyncOverlap(std::chrono::minutes(600));
  db_.run(OneRowEachRead(7) + R"(
insert into PRODUTO (CODIGO, DESCRICAO, COLECAO, EXPORTA) values ('P4', 'MEIA', 1, cast('NOW' as timestamp) - 3);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('P4-1', 'P4', 1, 10);
)");
  const auto login = [&](std::string_view device) {
    auto c = Connect(device);
    EXPECT_EQ(LogIn(*c, "ANA", Sha256HexUpper("segredo")), R"({"result":[true]})");
    return c;
  };
  auto tablet = login("chave-do-tablet");
  auto phone = login("chave-do-telefone");
  const auto prices = [](RemoteTcpClient& c, const std::string& since) {
    return Keys(c.Call("TOrvSrvDbaOrvAdmProdutosTabelas", "GetProdutosTabelas", {"1", since}));
  };
  {
    SCOPED_TRACE("a batch price");
    const std::string tabletSince = AppDate(DatabaseDays(db_, "'NOW'"));
    EXPECT_EQ(prices(*tablet, AppDate(DatabaseDays(db_, "'NOW'") - 60 * kMinute)), (Texts{R"("P3")", R"("P4")"}));
    const std::string phoneSince = AppDate(DatabaseDays(db_, "'NOW'"));
    EXPECT_EQ(prices(*phone, AppDate(DatabaseDays(db_, "'NOW'") - 61 * kMinute)), (Texts{R"("P3")", R"("P4")"}));
    db_.run("update PROD_TAB set VALORFMT = VALORFMT * 1.1 where PRODUTO = 'P4';");
    EXPECT_EQ(prices(*tablet, tabletSince), Texts{R"("P4")"});
    EXPECT_EQ(prices(*phone, phoneSince), Texts{R"("P4")"});
  }
  const SyncRead& products = SyncReads()[0];
  const SyncRead& customers = SyncReads()[3];
  const char* const changes[] = {"update FX_ORVREP_PRODUTOS set DATA_UPDATE = %s where PRODUTO = 'P1'",
                                 "update FX_ORVREP_CLIENTES set DATA_UPDATE = %s where CLIENTE = 1"};
  const auto stamped = [&](std::size_t i, const std::string& value) {
    std::string sql = changes[i];
    return sql.replace(sql.find("%s"), 2, value) + ";";
  };
  for (const test::ddl::SyncSkew& c : test::ddl::SyncSkews()) {
    if (c.ahead <= 0) continue;
    SCOPED_TRACE(c.what);
    for (std::size_t i = 0; i < std::size(changes); ++i) db_.run(stamped(i, "cast('NOW' as timestamp) - 3"));
    auto erp = db_.connect();
    auto screen = erp->begin();
    for (std::size_t i = 0; i < std::size(changes); ++i) screen->execute(stamped(i, "current_timestamp"));
    // sync 1 of each device, each from its own date, while the screen is open
    double tabletSync1 = 0, phoneSync1 = 0;
    for (const SyncRead* read : {&products, &customers}) {
      tabletSync1 = DatabaseDays(db_, "'NOW'");
      EXPECT_EQ(Keys(tablet->Call(read->cls, read->method, read->args(AppDate(tabletSync1 - 60 * kMinute))), read->key),
                Texts{});
    }
    for (const SyncRead* read : {&products, &customers}) {
      phoneSync1 = DatabaseDays(db_, "'NOW'");
      EXPECT_EQ(Keys(phone->Call(read->cls, read->method, read->args(AppDate(phoneSync1 - 61 * kMinute))), read->key),
                Texts{});
    }
    screen->commit();
    db_.run(test::ddl::SyncNotesMovedBack(c.interval));
    db_.run("update FX_ORVREP_PRODUTOS set DATA_UPDATE = dateadd(" + std::to_string(-c.interval) +
            " second to DATA_UPDATE) where PRODUTO = 'P1';"
            "update FX_ORVREP_CLIENTES set DATA_UPDATE = dateadd(" + std::to_string(-c.interval) +
            " second to DATA_UPDATE) where CLIENTE = 1;");
    const double last = DatabaseDays(db_, "(select max(MOMENTO) from ORV_SINCRONIA_HORIZONTE)");
    for (const int other : c.others) Noted(last + other * kSecond, last + other * kSecond);
    for (const auto& [device, sync1, what] :
         {std::tuple{tablet.get(), tabletSync1, "tablet"}, std::tuple{phone.get(), phoneSync1, "phone"}}) {
      const std::string since = AppDate(sync1 - c.interval * kSecond + c.ahead * kSecond);
      EXPECT_EQ(Keys(device->Call(products.cls, products.method, products.args(since)), products.key),
                Texts{R"("P1")"})
          << what;
      EXPECT_EQ(Keys(device->Call(customers.cls, customers.method, customers.args(since)), customers.key), Texts{"1"})
          << what;
    }
  }
}

// One device reads its price tables one at a time, each from its own last
// read: a batch update of a table-2 price made before the read of table 1
// reaches the read of table 2.
TEST_F(SalesRepsSyncTest, EachPriceTableReadAloneGetsItsChanges) {
  db_.run(R"(
insert into PRODUTO (CODIGO, DESCRICAO, COLECAO, EXPORTA) values ('P3', 'BONE', 1, cast('NOW' as timestamp) - 3);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('P3-1', 'P3', 1, 10);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('P3-2', 'P3', 2, 20);
)");
  auto c = Connect("chave-do-tablet");
  ASSERT_EQ(LogIn(*c, "ANA", Sha256HexUpper("segredo")), R"({"result":[true]})");
  const auto prices = [&](const char* table, const std::string& since) {
    return Keys(c->Call("TOrvSrvDbaOrvAdmProdutosTabelas", "GetProdutosTabelas", {table, since}), 1);
  };
  std::string since[2];
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (round > 0) db_.run("update PROD_TAB set VALORFMT = VALORFMT + 1 where CODIGO = 'P3-2';");
    const Texts brought[2] = {round == 0 ? Texts{"1"} : Texts{}, round == 0 ? Texts{"2"} : Texts{"2"}};
    for (int t = 0; t < 2; ++t) {
      const std::string start = AppDate(DatabaseDays(db_, "'NOW'"));
      EXPECT_EQ(prices(t == 0 ? "1" : "2", round == 0 ? AppDate(DatabaseDays(db_, "'NOW'") - kMinute) : since[t]),
                brought[t])
          << "table " << t + 1;
      since[t] = start;
    }
  }
}

// The database is restored from a backup taken before the rep's last sync
// (its transactions numbered anew, below what the record holds): the rep's
// next incremental read of every list brings what a full read brings, so the
// device takes what the database holds now; the read after is incremental.
TEST_F(SalesRepsSyncTest, ARestoreIsSeenOnEveryList) {
  db_.run(OneRowEachRead(7));
  auto c = Rep("ANA", "segredo");
  std::string since = AppDate(DatabaseDays(db_, "'NOW'"));
  std::vector<Texts> whole;  // each list's full read
  for (const SyncRead& read : SyncReads())
    whole.push_back(Keys(c->Call(read.cls, read.method, read.args(AppDate(0))), read.key));
  for (const SyncRead& read : SyncReads()) c->Call(read.cls, read.method, read.args(since));
  since = AppDate(DatabaseDays(db_, "'NOW'"));
  // what the restored database numbers its transactions from lies below what was served
  db_.run("update ORV_SINCRONIA_SERVIDA set TRANSACAO = TRANSACAO + 1000000000, "
          "TRANSACAO_ANTES = TRANSACAO_ANTES + 1000000000;");
  const Texts brought[] = {{R"("P1")"}, {R"("P2")"}, {R"("P3")"}, {"1"}};
  for (std::size_t i = 0; i < SyncReads().size(); ++i) {
    const SyncRead& read = SyncReads()[i];
    const Texts restored = Keys(c->Call(read.cls, read.method, read.args(since)), read.key);
    EXPECT_EQ(restored, whole[i]) << read.what;
    EXPECT_TRUE(std::includes(restored.begin(), restored.end(), brought[i].begin(), brought[i].end())) << read.what;
  }
  const std::string next = AppDate(DatabaseDays(db_, "'NOW'"));
  for (const SyncRead& read : SyncReads())
    EXPECT_EQ(Keys(c->Call(read.cls, read.method, read.args(next)), read.key), Texts{}) << read.what << ", after";
}

// Without the record of what was served (a release's upgrade not yet run)
// each read goes on from the app's date and a stamped price still comes; the
// log says once what to run.
TEST_F(SalesRepsSyncTest, WithoutTheServedRecordAReadGoesOnAndIsToldOnce) {
  db_.run(R"(
drop table ORV_SINCRONIA_SERVIDA;
insert into PRODUTO (CODIGO, DESCRICAO, COLECAO, EXPORTA) values ('P3', 'BONE', 1, cast('NOW' as timestamp) - 3);
insert into PRODUTO (CODIGO, DESCRICAO, COLECAO, EXPORTA) values ('P4', 'MEIA', 1, cast('NOW' as timestamp) - 3);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT, LOG_EMISSAO) values ('P3-1', 'P3', 1, 10, cast('NOW' as timestamp) - 3);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT, LOG_EMISSAO) values ('P4-1', 'P4', 1, 10, current_timestamp);
)");
  auto c = Rep("ANA", "segredo");
  const std::string since = AppDate(DatabaseDays(db_, "'NOW'") - 60 * kMinute);
  for (int sync = 0; sync < 2; ++sync)
    EXPECT_EQ(Keys(c->Call("TOrvSrvDbaOrvAdmProdutosTabelas", "GetProdutosTabelas", {"1", since})),
              Texts{R"("P4")"});
  const std::string log = service_.Log();
  const auto told = log.find("ORV_SINCRONIA_SERVIDA não lida ou não gravada");
  EXPECT_NE(told, std::string::npos) << log;
  EXPECT_EQ(log.find("ORV_SINCRONIA_SERVIDA não lida", told + 1), std::string::npos) << log;
}

// A promotion begins or ends by its dates alone, moving no stamp: the rep's
// next incremental read of prices brings the product the day it turns, by the
// clock the platforms' passes queue it by (the machine's), and not one whose
// promotion turned before the rep's last sync, turns tomorrow, or is off.
TEST_F(SalesRepsSyncTest, APromotionTurnedByItsDatesReachesTheRep) {
  SetSyncOverlap(std::chrono::minutes(60));
  db_.run(R"(
insert into PRODUTO (CODIGO, DESCRICAO, COLECAO, EXPORTA, PROMOCAO, INICIO_PROMOCAO, TERMINO_PROMOCAO)
  values ('BEGINS', 'BONE', 1, cast('NOW' as timestamp) - 3, 'SIM', 'TODAY', cast('TODAY' as date) + 5);
insert into PRODUTO (CODIGO, DESCRICAO, COLECAO, EXPORTA, PROMOCAO, INICIO_PROMOCAO, TERMINO_PROMOCAO)
  values ('ENDED', 'MEIA', 1, cast('NOW' as timestamp) - 3, 'SIM', cast('TODAY' as date) - 5, 'YESTERDAY');
insert into PRODUTO (CODIGO, DESCRICAO, COLECAO, EXPORTA, PROMOCAO, INICIO_PROMOCAO, TERMINO_PROMOCAO)
  values ('TOMORROW', 'LUVA', 1, cast('NOW' as timestamp) - 3, 'SIM', 'TOMORROW', cast('TODAY' as date) + 5);
insert into PRODUTO (CODIGO, DESCRICAO, COLECAO, EXPORTA, PROMOCAO, INICIO_PROMOCAO, TERMINO_PROMOCAO)
  values ('BEFORE', 'CINTO', 1, cast('NOW' as timestamp) - 3, 'SIM', cast('TODAY' as date) - 3, cast('TODAY' as date) + 3);
insert into PRODUTO (CODIGO, DESCRICAO, COLECAO, EXPORTA, PROMOCAO, INICIO_PROMOCAO, TERMINO_PROMOCAO)
  values ('OFF', 'SAIA', 1, cast('NOW' as timestamp) - 3, 'NAO', 'TODAY', cast('TODAY' as date) + 5);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) select trim(CODIGO) || '-1', CODIGO, 1, 10 from PRODUTO;
)");
  auto c = Rep("ANA", "segredo");
  c->Call("TOrvSrvDbaOrvAdmProdutosTabelas", "GetProdutosTabelas", {"1", AppDate(0)});  // the app's first sync
  // the last sync yesterday at 23:00
  const std::string since = AppDate(DatabaseDays(db_, "'TODAY'") - 60 * kMinute);
  EXPECT_EQ(Keys(c->Call("TOrvSrvDbaOrvAdmProdutosTabelas", "GetProdutosTabelas", {"1", since})),
            (Texts{R"("BEGINS")", R"("ENDED")"}));
}

// The moments noted bound how far a read reaches back: a change committed late
// comes once more, not again in a sync after its commit; with no moment
// noted before the app's date, or one of a transaction open longer, the read
// reaches back by the longest transaction the site expects.
TEST_F(SalesRepsSyncTest, AChangeComesAgainOnlyWhileTheAppsDateLiesBeforeItsCommit) {
  SetSyncOverlap(std::chrono::minutes(600));
  const double now = std::floor(DatabaseDays(db_, "'NOW'") / kSecond) * kSecond;
  // a screen's transaction open since now-70 min at now-60, stamped its change
  // at now-65 and committed before now-30; another change at now-300
  Noted(now - 60 * kMinute, now - 70 * kMinute);
  Noted(now - 30 * kMinute, now - 30 * kMinute);
  Noted(now - 20 * kMinute, now - 700 * kMinute);  // one open longer than the 600 min the site expects
  db_.run("insert into FX_ORVREP_PRODUTOS (PRODUTO, COLECAO, DATA_UPDATE) values ('LATE', 1, " +
          Stamp(now - 65 * kMinute) + ");"
          "insert into FX_ORVREP_PRODUTOS (PRODUTO, COLECAO, DATA_UPDATE) values ('EARLIER', 1, " +
          Stamp(now - 300 * kMinute) + ");"
          "insert into FX_ORVREP_PRODUTOS (PRODUTO, COLECAO, DATA_UPDATE) values ('STALE', 1, " +
          Stamp(now - 650 * kMinute) + ");"
          "insert into FX_ORVREP_PRODUTOS (PRODUTO, COLECAO, DATA_UPDATE) values ('OLD', 1, cast('NOW' as timestamp) - 3);");
  auto c = Rep("ANA", "segredo");
  const auto products = [&](double since) {
    return Keys(c->Call("TOrvSrvDbaOrvAdmProdutos", "GetProdutos", {AppDate(since)}));
  };
  // the app's date a second after the moment: every read of that second was over before the app's
  EXPECT_EQ(products(now - 60 * kMinute + kSecond), (Texts{R"("LATE")"}));  // from the open transaction's start
  EXPECT_EQ(products(now - 30 * kMinute + kSecond), Texts{});               // sent: not again
  EXPECT_EQ(products(now - 20 * kMinute + kSecond), (Texts{R"("EARLIER")", R"("LATE")"}));  // 600 min back at most
  EXPECT_EQ(products(now - 120 * kMinute), (Texts{R"("EARLIER")", R"("LATE")", R"("STALE")"}));  // no moment: 600 min back
  EXPECT_EQ(products(0), (Texts{R"("EARLIER")", R"("LATE")", R"("OLD")", R"("STALE")"}));       // a full read
}

// The service as a database user of its own (neither SYSDBA nor the owner),
// which sees no other user's transactions: its reads note no moment and reach
// back by the longest transaction the site expects, whatever was noted.
TEST_F(SalesRepsSyncTest, AnOrdinaryDatabaseUserReadsBackByTheLongestTransaction) {
  const auto server = test::serverParams();
  if (!server) GTEST_SKIP() << "a database user needs the Firebird server (ORV_TEST_FB_SERVER)";
  test::TestDatabase db(*server, SyncSchema());
  SetSyncOverlap(std::chrono::minutes(600));
  const double now = std::floor(DatabaseDays(db, "'NOW'") / kSecond) * kSecond;
  db.run("insert into ORV_SINCRONIA_HORIZONTE (MOMENTO, DESDE) values (" + Stamp(now - 30 * kMinute) + ", " +
         Stamp(now - 30 * kMinute) + ");"
         "insert into FX_ORVREP_PRODUTOS (PRODUTO, COLECAO, DATA_UPDATE) values ('LATE', 1, " +
         Stamp(now - 65 * kMinute) + ");"
         "insert into FX_ORVREP_PRODUTOS (PRODUTO, COLECAO, DATA_UPDATE) values ('STALE', 1, " +
         Stamp(now - 650 * kMinute) + ");");
  const std::string user = "ORVREP" + std::to_string(getpid());
  const std::string password = "Pw" + std::to_string(getpid());
  db.run("create or alter user " + user + " password '" + password + "';");
  struct Drop {
    const test::TestDatabase& db;
    std::string user;
    ~Drop() { db.run("drop user " + user + ";"); }
  } drop{db, user};
  db.run("set term ^ ;\n" + test::OrdinaryUserGrants(user) + " ^\nset term ; ^\n");
  fb::ConnectionParams params = db.params();
  params.user = user;
  params.password = password;
  test::DefaultParamsScope asUser(params);
  auto c = Rep("ANA", "segredo");
  // as SYSDBA the moment noted would hold the read at now-30 min (the test above)
  EXPECT_EQ(Keys(c->Call("TOrvSrvDbaOrvAdmProdutos", "GetProdutos", {AppDate(now - 30 * kMinute + kSecond)})),
            Texts{R"("LATE")"});
  EXPECT_EQ(test::QueryInt(db, "select count(*) from ORV_SINCRONIA_HORIZONTE"), 1);
}

// A customer changed at 23:59:59 in a transaction that commits after the
// first sync past midnight comes in the next one; one changed today and sent
// does not come again in each sync of the day.
TEST_F(SalesRepsSyncTest, ACustomerChangedBeforeMidnightAndCommittedAfterComes) {
  SetSyncOverlap(std::chrono::minutes(10080));  // the moments noted a day ago are kept
  const double midnight = DatabaseDays(db_, "'TODAY'") - 1;  // yesterday's, so that it lies in the past
  const double second = kSecond;
  Noted(midnight + 5 * second, midnight - 10 * second);  // a transaction open since 23:59:50
  Noted(midnight + 60 * second, midnight + 60 * second);
  db_.run("insert into FX_ORVREP_CLIENTES (CLIENTE, VENDEDOR_UM, DATA_UPDATE) values (1, 7, " +
          Stamp(midnight - second) + ");"
          "insert into FX_ORVREP_CLIENTES (CLIENTE, VENDEDOR_UM, DATA_UPDATE) values (2, 7, " +
          Stamp(midnight + 30 * second) + ");");
  auto c = Rep("ANA", "segredo");
  const auto customers = [&](double since) {
    return Keys(c->Call("TOrvSrvDbaOrvAdmClientes", "GetClientes", {AppDate(since), 7}));
  };
  EXPECT_EQ(customers(midnight + 6 * second), (Texts{"1", "2"}));
  EXPECT_EQ(customers(midnight + 61 * second), Texts{});
}

// A rep is not told of a customer moved to another salesman or deleted: a
// full read (date 0) is the rep's whole list, which the app keeps. A customer
// linked to a salesman only in CLIENTES_VENDEDOR_FILIAL comes in his next
// incremental read, and not in every one after.
TEST_F(SalesRepsSyncTest, ACustomerMovedOrDeletedLeavesTheFullReadAndALinkedOneReachesTheIncremental) {
  db_.run(R"(
insert into FX_ORVREP_CLIENTES (CLIENTE, VENDEDOR_UM, DATA_UPDATE) values (10, 7, cast('NOW' as timestamp) - 3);
insert into FX_ORVREP_CLIENTES (CLIENTE, VENDEDOR_UM, DATA_UPDATE) values (11, 7, cast('NOW' as timestamp) - 3);
insert into FX_ORVREP_CLIENTES (CLIENTE, VENDEDOR_UM, DATA_UPDATE) values (12, 9, cast('NOW' as timestamp) - 3);
insert into FX_ORVREP_CLIENTES (CLIENTE, VENDEDOR_UM, DATA_UPDATE) values (13, 8, cast('NOW' as timestamp) - 3);
)");
  auto ana = Rep("ANA", "segredo");
  auto bea = Rep("BEA", "bea");
  const auto customers = [](RemoteTcpClient& c, const std::string& since) {
    return Keys(c.Call("TOrvSrvDbaOrvAdmClientes", "GetClientes", {since, 0}));
  };
  EXPECT_EQ(customers(*ana, AppDate(0)), (Texts{"10", "11"}));
  const std::string since = AppDate(DatabaseDays(db_, "'NOW'"));
  db_.run("update FX_ORVREP_CLIENTES set VENDEDOR_UM = 8, DATA_UPDATE = current_timestamp where CLIENTE = 10;"
          "delete from FX_ORVREP_CLIENTES where CLIENTE = 11;"
          "insert into CLIENTES_VENDEDOR_FILIAL (CLIENTE, FILIAL, TIPO, VENDEDOR) values (12, 1, 1, 8);");
  EXPECT_EQ(customers(*ana, since), Texts{});                    // nothing tells ANA
  EXPECT_EQ(customers(*ana, AppDate(0)), Texts{});     // her whole list holds neither
  EXPECT_EQ(customers(*bea, since), (Texts{"10", "12"}));        // moved to her, and linked to her
  EXPECT_EQ(customers(*bea, AppDate(0)), (Texts{"10", "12", "13"}));
  // ten minutes on, from a moment noted five minutes ago with nothing open: neither comes again
  db_.run("update ORV_VENDEDOR_CLIENTES set VISTO = VISTO - 10.0 / 1440;"
          "update FX_ORVREP_CLIENTES set DATA_UPDATE = DATA_UPDATE - 10.0 / 1440 where CLIENTE = 10;");
  const double later = std::floor(DatabaseDays(db_, "'NOW'") / kSecond) * kSecond - 5 * kMinute;
  Noted(later, later);
  EXPECT_EQ(customers(*bea, AppDate(later + kSecond)), Texts{});
}

// Without ORV_VENDEDOR_CLIENTES (missing, or not granted) every customer
// linked to the salesman comes in each incremental read, and the log says
// why, once.
TEST_F(SalesRepsSyncTest, WithoutTheLinksRecordEveryLinkedCustomerComesAndTheLogSaysWhy) {
  db_.run("drop table ORV_VENDEDOR_CLIENTES;"
          "insert into FX_ORVREP_CLIENTES (CLIENTE, VENDEDOR_UM, DATA_UPDATE) values (12, 9, cast('NOW' as timestamp) - 3);"
          "insert into CLIENTES_VENDEDOR_FILIAL (CLIENTE, FILIAL, TIPO, VENDEDOR) values (12, 1, 1, 7);");
  auto ana = Rep("ANA", "segredo");
  const std::string since = AppDate(DatabaseDays(db_, "'NOW'"));
  for (int read = 0; read < 2; ++read)
    EXPECT_EQ(Keys(ana->Call("TOrvSrvDbaOrvAdmClientes", "GetClientes", {since, 7})), Texts{"12"});
  const std::string log = service_.Log();
  const std::string told = "ORV_VENDEDOR_CLIENTES não lida ou não gravada";
  const auto first = log.find(told);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(told, first + 1), std::string::npos) << log;
}

// ---------------------------------------------------------------- the catalogue

constexpr std::string_view kNoDate = "1899-12-30";  // day 0: no date

std::string CatalogueSchema() {
  std::string script = test::CatalogueFixtureScript() + test::CatalogueSampleRows();
  for (const char* table : {"AUDITORIA", "PRODUTO_INTEGRACAO_GRADE", "MAGENTO_PRODUTOS", "PROD_EST_UPDATE"}) {
    script += test::FindTableSchema(table)->ddl;
  }
  script += test::ddl::Script({test::ddl::kIntegracaoEnviroment});
  script += test::FindTableSchema("INTEGRACAO_PRODUTO_CATEGORY")->ddl;
  script += test::ddl::Script({test::ddl::kOrvRepUsuarios, test::ddl::kOrvRepCatalogo, test::ddl::kOrvRepEstoquePendente});
  // ANA is user 5 of the sample catalogue (branch 1, so collection 1 only).
  script += R"(
insert into FX_ORVREP_USUARIOS values (5, 7, 'ANA', 'segredo', '1,2', 1, null, 'Ana', 0, 1, '100201');
insert into INTEGRACAO_ENVIROMENT (ENVIROM_ID, ENVIROM_CLASS) values (0, 'LOJA');
insert into INTEGRACAO_ENVIROMENT (ENVIROM_ID, ENVIROM_CLASS) values (1, 'OUTRA');
insert into PRODUTO_INTEGRACAO_GRADE (PRODUTO, CODIGO_GERADO, POSICAO_GRADE, INTEGRACAO) values ('A100', 'A100-P', 1, 'X');
insert into PRODUTO_ECOMMERCE (PRODUTO, SINCRONIZAR, INTEGRACAO) values ('H800', 'N', 'SKU-H800');
insert into PRODUTO_ECOMMERCE (PRODUTO, SINCRONIZAR, INTEGRACAO) values ('B200', 'N', 'SKU-B200');
insert into MAGENTO_PRODUTOS (SKU, STATUS) values ('B200', 1);
insert into PRODUTO_AVISOS (SEQUENCIA, PRODUTO, VALIDADE_INICIAL, VALIDADE_FINAL, OBSERVACOES, BLOQUEAR)
  values (2, 'A100', '01.01.2020', '31.12.2999', 'Sem fio', 0);
insert into INTEGRACAO_PRODUTO_CATEGORY values ('A100', 5, 0, '01.01.2020', '31.12.2999', 1);
insert into INTEGRACAO_PRODUTO_CATEGORY values ('G700', 6, 0, '01.01.2020', '31.12.2999', 2);
insert into INTEGRACAO_PRODUTO_CATEGORY values ('E500', 7, 1, '01.01.2020', '31.12.2999', 0);
insert into INTEGRACAO_PRODUTO_CATEGORY values ('F600', 8, 0, '01.01.2020', '31.12.2020', 1);
insert into FX_ORVREP_PRODUTOS (PRODUTO, DESCRICAO, COLECAO, DATA_UPDATE, SINCRONIZAR, IMAGEM144X144)
  values ('A100', 'CAMISA POLO', 1, '01.06.2024', 'N', 'imagem-a100');
insert into FX_ORVREP_PRODUTOS (PRODUTO, DESCRICAO, COLECAO, DATA_UPDATE, SINCRONIZAR)
  values ('E500', 'JAQUETA', 2, '01.06.2025', 'S');
insert into FX_ORVREP_PRODUTOS (PRODUTO, DESCRICAO, COLECAO, DATA_UPDATE, SINCRONIZAR)
  values ('F600', 'BONE', 3, '01.01.2024', 'N');
)";
  return script;
}

class SalesRepsCatalogueTest : public SalesRepsFixture {
 protected:
  SalesRepsCatalogueTest() : SalesRepsFixture(CatalogueSchema()) {}
};

TEST_F(SalesRepsCatalogueTest, EveryReadOfTheCatalogueReadsItsViewOrProcedure) {
  auto c = Connect();
  ASSERT_EQ(LogIn(*c, "ANA", Sha256HexUpper("segredo")), R"({"result":[true]})");
  using A = boost::json::array;
  const std::vector<ListCase> cases = {
      {"TOrvSrvDbaOrvAdmColecoes", {{"GetColecoes", A{}}}, 4,
       R"(4:COLECAO,DESCRICAO,DATA_INICIO,DATA_TERMINO | [1,"VERAO 2025","2024-10-01T00:00:00.000",)"
       R"("2025-03-31T00:00:00.000"] [3,"APP",null,null])", true},
      {"TOrvSrvDbaOrvAdmColecoes", {{"SetCodigoColecao", A{3}}, {"GetColecoes", A{}}}, 1, "4:COLECAO | [3]"},
      {"TOrvSrvDbaOrvAdmTabelas", {{"GetTabelas", A{""}}}, 2,
       R"(2:TABELA,DESCRICAO | [1,"VAREJO"] [2,"ATACADO"] [3,"PROMO"])"},
      {"TOrvSrvDbaOrvAdmTabelas", {{"SetCodigoTabela", A{3}}, {"GetTabelas", A{"1, 3"}}}, 2,
       R"(2:TABELA,DESCRICAO | [3,"PROMO"])"},
      {"TOrvSrvDbaOrvAdmProdutos", {{"GetProdutos", A{kNoDate}}}, 3,
       R"(35:PRODUTO,DESCRICAO,UNIDADE | ["A100","CAMISA POLO",null] ["E500","JAQUETA",null] ["F600","BONE",null])",
       true},
      {"TOrvSrvDbaOrvAdmProdutos", {{"SetSincronizar", A{true}}, {"GetProdutos", A{"2024-06-02"}}}, 1,
       R"(35:PRODUTO | ["E500"])"},
      {"TOrvSrvDbaOrvAdmProdutos", {{"SetCodigoProduto", A{" a100 "}}, {"GetProdutosImagens", A{kNoDate}}}, 2,
       R"(2:PRODUTO,IMAGEM144X144 | ["A100","imagem-a100"])"},
      {"TOrvSrvDbaOrvAdmProdutos", {{"GetProduto", A{"A100"}}}, 3,
       R"(3:CODIGO_PRODUTO,DESCRICAO_PRODUTO,UNIDADE_PRODUTO | ["A100","CAMISA POLO","UN"])"},
      {"TOrvSrvDbaOrvAdmProdutos", {{"GetProdutoGrade", A{" A100-P "}}}, 4,
       R"(4:PRODUTO,POSICAO_GRADE,DESCRICAO,UNIDADE | ["A100",1,"CAMISA POLO","UN"])"},
      {"TOrvSrvDbaOrvAdmProdutos", {{"GetTamanhosAll", A{}}}, 1, R"(1:TAMANHO | ["38"] ["GG"] ["M"] ["P"])", true},
      {"TOrvSrvDbaOrvAdmProdutos", {{"GetTamanhos", A{10}}}, 3,
       R"(3:GRADE,POSICAO,TAMANHO | [10,1,"P"] [10,2,"M"] [10,7,"GG"])"},
      {"TOrvSrvDbaOrvAdmProdutos", {{"GetImagens", A{"A100"}}}, 10,
       "9:PRODUTO,ORDEM,PRODUTO_IMAGEM,DESCRICAO,ATIVO,ARQUIVO_INTEGRACAO,IMAGEM,TIPO,DESCRICAO_PRODUTO | "
       R"(["A100",1,1,null,1,null,"UE5HLU9ORQ==",1,"CAMISA POLO"] ["A100",2,2,null,0,null,"UE5HLVRXTw==",1,"CAMISA POLO"])"},
      // inactive, or no longer synchronised while it has an integration code; never one Magento knows
      {"TOrvSrvDbaOrvAdmProdutos", {{"GetProdutosInativos", A{}}}, 4,
       R"(4:PRODUTO,INTEGRACAO,SKU,STATUS | ["C300",null,null,null] ["H800","SKU-H800",null,null])", true},
      {"TOrvSrvDbaOrvAdmProdutos", {{"GetCategoriasTemp", A{"", kNoDate, true}}}, 3,
       "36:CODIGO_PRODUTO,CATEGORY_ID,STATUS | [\"G700\",6,2]"},
      {"TOrvSrvDbaOrvAdmProdutos", {{"GetCategoriasTemp", A{"A100", "2026-06-01", false}}}, 3,
       "36:CODIGO_PRODUTO,CATEGORY_ID,STATUS | [\"A100\",5,1]"},
      {"TOrvSrvDbaOrvAdmProdutos", {{"GetAvisos", A{}}}, 3, R"(7:PRODUTO_AVISO,MOVIMENTO,PRODUTO | [2,null,"A100"])"},
      {"TOrvSrvDbaOrvAdmProdutosGrades", {{"GetProdutoGrades", A{kNoDate}}}, 4,
       R"(4:PRODUTO,GRADE,TAMANHO,CODBARRAS | ["A100",1,"P","7890000000017"] ["A100",2,"M","7890000000024"] )"
       R"(["A100",7,"GG","7890000000031"])"},
      {"TOrvSrvDbaOrvAdmProdutosGrades", {{"SetCodigoProduto", A{"a100"}}, {"GetProdutoGrades", A{"2025-01-01"}}}, 1,
       "4:PRODUTO |"},
      {"TOrvSrvDbaOrvAdmProdutosGrades", {{"GetProdutoGradesAcresc", A{"A100"}}}, 5,
       "5:CODIGO_PRODUTO,CODIGO_GRADE,CODIGO_TABELA,POSICAO_GRADE,VALOR_ACRESCIMO | "
       R"(["A100",10,1,"GD01",1E1] ["A100",10,1,"GD07",1.25E1] ["A100",10,2,"XX",3E0])", true},
      {"TOrvSrvDbaOrvAdmProdutosTabelas",
       {{"SetCodigoProduto", A{"a100"}}, {"GetProdutosTabelas", A{"1,3", kNoDate}}}, 3,
       R"(39:PRODUTO,TABELA,VALOR | ["A100",1,9.99E1] ["A100",3,5E1])", true},
  };
  RunListCases(*c, cases);

  // The product filter is forgotten after the prices are read: every product
  // of the app's collections or synchronised, priced in table 2 or not.
  const auto prices = c->Call("TOrvSrvDbaOrvAdmProdutosTabelas", "GetProdutosTabelas", {"2", kNoDate});
  EXPECT_EQ(Shape(prices, 2, true),
            R"(39:PRODUTO,TABELA | ["A100",2] [null,null] [null,null] [null,null] [null,null] [null,null] [null,null] )"
            R"([null,null])");

  // Expired categories close, then closed ones go.
  EXPECT_EQ(Text(c->Call("TOrvSrvDbaOrvAdmProdutos", "SetUpdateCategoriaTemp")), R"({"result":[]})");
  EXPECT_EQ(QueryText(db_, "select list(CODIGO_PRODUTO || ':' || STATUS) from (select CODIGO_PRODUTO, STATUS from "
                           "INTEGRACAO_PRODUTO_CATEGORY order by CODIGO_PRODUTO)"),
            "A100:1,E500:0,F600:2,G700:2");
  EXPECT_EQ(Text(c->Call("TOrvSrvDbaOrvAdmProdutos", "SetDeleteCategoriaTemp")), R"({"result":[]})");
  EXPECT_EQ(QueryText(db_, "select list(CODIGO_PRODUTO) from (select CODIGO_PRODUTO from INTEGRACAO_PRODUTO_CATEGORY "
                           "order by CODIGO_PRODUTO)"),
            "A100,E500");
}

TEST_F(SalesRepsCatalogueTest, WithTheBranchSettingOnTheUserSeesTheCollectionsOfHisBranches) {
  db_.run("insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('003SRP', 1, 'S');");
  auto c = Connect();
  ASSERT_EQ(LogIn(*c, "ANA", Sha256HexUpper("segredo")), R"({"result":[true]})");
  using A = boost::json::array;
  RunListCases(*c, {
      {"TOrvSrvDbaOrvAdmProdutos", {{"GetProdutos", A{kNoDate}}}, 1, R"(35:PRODUTO | ["A100"])"},
      {"TOrvSrvDbaOrvAdmProdutos", {{"GetProdutosImagens", A{"2024-01-01"}}}, 1, R"(2:PRODUTO | ["A100"])"},
      {"TOrvSrvDbaOrvAdmProdutosGrades", {{"GetProdutoGrades", A{kNoDate}}}, 2,
       R"(4:PRODUTO,GRADE | ["A100",1] ["A100",2] ["A100",7])"},
      {"TOrvSrvDbaOrvAdmProdutosTabelas", {{"SetCodigoTabela", A{1}}, {"GetProdutosTabelas", A{"", kNoDate}}}, 3,
       R"(39:PRODUTO,TABELA,VALOR | ["A100",1,9.99E1])"},
  });
}

// The field-service pass reads the stock outside any remote call, for the
// agent's user: with "003SRP" on, only the collections of that user's branches.
TEST_F(SalesRepsCatalogueTest, TheFieldServiceStockReadActsForTheAgentsUser) {
  db_.run("insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('003SRP', 1, 'S');"
          "insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('004SRP', 1, 'S');");
  TUMovMeErp erp;
  EXPECT_EQ(erp.ProductStock("A100", 5).size(), 2u);   // ANA: branch 1 holds collection 1
  EXPECT_EQ(erp.ProductStock("A100", 99).size(), 0u);  // a user of no branch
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

// The intake's new customer (uMov.me and Magento orders) holds its document's
// key before it looks the document up: with that key kept by another writer
// of it it makes no customer; it is refused after three waits naming the
// document, and the service logs a warning naming the row.
TEST_F(SalesRepsTest, TheIntakesNewCustomerWaitsForTheHeldDocumentAndIsRefusedInBoundedTime) {
  test::DefaultParamsScope shortWait(test::WithShortLockWait(db_.params()));
  Server();
  TOrvanePV pv = Order({Item("ABC", 4)});
  pv.PedidoVenda.ClienteNovo.CpfCnpj = "52998224725";
  pv.PedidoVenda.ClienteNovo.RazaoSocial = "Joana";
  const test::HeldRow held(db_, test::HoldingWriteKey(CustomerDocumentKey("529.982.247-25")));
  TOrvSrvDbaOrvAdmPedidos intake;
  EXPECT_EQ(test::ExpectRefusedAfterThreeWaits("intake SetNovoCliente", [&] { return intake.SetNovoCliente(pv); }),
            -1);
  EXPECT_EQ(intake.GetMensagem(),
            "Cliente 529.982.247-25 não gravado: o cadastro de clientes está em uso por outra gravação. Tente novamente.");
  EXPECT_NE(service_.Log().find("Registro bloqueado por outra transação: ORV_GRAVACOES_EM_CURSO CLIENTE "
                                "529.982.247-25 (cliente 529.982.247-25, 3 tentativas)"),
            std::string::npos)
      << service_.Log();
  EXPECT_EQ(Count("select count(*) from CLIENTES where CPF = '529.982.247-25'"), 0);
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
  db_.run("insert into ORC_CORP (CODIGO) values ('P120-XYZ');");
  TOrvSrvDbaOrvAdmPedidos intake;
  EXPECT_EQ(intake.SetNovoPedidoVenda(Order({Item("ABC", 4), Item("XYZ", 2)}), true, 0, false), 0);
  EXPECT_EQ(intake.GetMensagem(), "Item 2 (XYZ): Registro já cadastrado(a)!");
  EXPECT_FALSE(intake.IsRecusaDefinitiva());  // the database's: it may pass
  EXPECT_EQ(Count("select count(*) from ORCAMENTO"), 0);
  EXPECT_EQ(Count("select count(*) from ORC_CORP"), 1);
  EXPECT_EQ(Count("select count(*) from UMOVME_ACTIVITYHISTORY"), 0);
}

// Without "185FAT" a quote has one row per product: two sizes of it at one
// price are that row, each in its size column; at two prices the order is
// refused before a number is taken. With it every line has its own row.
TEST_F(SalesRepsTest, TheLinesOfOneProductShareItsRowOnlyAtOnePrice) {
  db_.run("set generator GEN_ORCAMENTO to 119;");
  auto m = Item("ABC", 4);
  auto g = Item("ABC", 2);
  g.QuantidadeTamanhos.gd = {};
  g.QuantidadeTamanhos.gd[2] = 2;
  g.ValorTotal = 20;  // 9 a piece too
  g.ValorDescontoItem = 2;
  g.ValorTotalLiquido = 18;
  TOrvSrvDbaOrvAdmPedidos intake;
  ASSERT_EQ(intake.SetNovoPedidoVenda(Order({m, Item("XYZ", 1), g}), true, 0, false), 120) << intake.GetMensagem();
  EXPECT_EQ(QueryText(db_, "select list(CODIGO || ' ' || SEQ || ' ' || cast(SAIDA as integer) || ' ' || "
                           "cast(GD02 as integer) || ' ' || cast(GD03 as integer) || ' ' || cast(VALOR as integer) "
                           "|| ' ' || cast(TOTAL_PRODUTO as integer) || ' ' || cast(TOTAL_PRODUTO_BRUTO as integer) "
                           "|| ' ' || cast(VLR_DESC as integer), ', ') from (select * from ORC_CORP order by SEQ)"),
            "P120-ABC 1 6 4 2 9 54 60 6, P120-XYZ 2 1 1 0 36 36 40 4");

  auto dearer = Item("ABC", 2);
  dearer.ValorTotalLiquido = 40;  // 20 a piece against 9
  EXPECT_EQ(intake.SetNovoPedidoVenda(Order({Item("ABC", 4), Item("XYZ", 1), dearer}), true, 0, false), 0);
  EXPECT_EQ(intake.GetMensagem(), "Produto ABC com preços diferentes: item 1 a 9,00 e item 3 a 20,00");
  EXPECT_TRUE(intake.IsRecusaDefinitiva());
  EXPECT_EQ(Count("select count(*) from ORCAMENTO"), 1);
  EXPECT_EQ(Count("select gen_id(GEN_ORCAMENTO, 0) from RDB$DATABASE"), 120);

  db_.run("insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('185FAT', 1, 'S');");
  ASSERT_EQ(intake.SetNovoPedidoVenda(Order({Item("ABC", 4), dearer}), true, 0, false), 121);
  EXPECT_FALSE(intake.IsRecusaDefinitiva());
  EXPECT_EQ(QueryText(db_, "select list(CODIGO, ' ') from (select CODIGO from ORC_CORP where NOTA = 121 order by SEQ)"),
            "P121-ABC-1 P121-ABC-2");
}

// Lines of one product priced apart only below the cent (the net of each
// line divided by its quantity) are at one price: 3 and 1 of 59.90 at 7%,
// nets 167.12 and 55.71, are one row of 4.
TEST_F(SalesRepsTest, LinesOfOneProductAtOnePriceInCentsShareItsRow) {
  db_.run("set generator GEN_ORCAMENTO to 119;");
  const auto line = [](double quantity, double net) {
    auto i = Item("CAM001", quantity);
    i.ValorUnitario = 59.90;
    i.ValorTotal = 59.90 * quantity;
    i.PercentualDescontoItem = 7;
    i.ValorDescontoItem = i.ValorTotal - net;
    i.ValorTotalLiquido = net;
    return i;
  };
  TOrvSrvDbaOrvAdmPedidos intake;
  ASSERT_EQ(intake.SetNovoPedidoVenda(Order({line(3, 167.12), line(1, 55.71)}), true, 0, false), 120)
      << intake.GetMensagem();
  EXPECT_EQ(QueryText(db_, "select CODIGO || ' ' || cast(SAIDA as integer) || ' ' || cast(VALOR as numeric(9,2)) || "
                           "' ' || cast(TOTAL_PRODUTO as numeric(9,2)) from ORC_CORP"),
            "P120-CAM001 4 55.71 222.83");
}

// ---------------------------------------------------------------- table classes

// A session of either road driving the published table classes as one user.
class TableCaller {
 public:
  virtual ~TableCaller() = default;
  virtual std::string Call(std::string_view cls, std::string_view method, const boost::json::value& arg = nullptr) = 0;
};

class TcpTableCaller : public TableCaller {
 public:
  explicit TcpTableCaller(std::unique_ptr<RemoteTcpClient> c) : c_(std::move(c)) {}
  std::string Call(std::string_view cls, std::string_view method, const boost::json::value& arg = nullptr) override {
    boost::json::array args;
    if (!arg.is_null()) args.push_back(arg);
    return Text(c_->Call(cls, method, args));
  }

 private:
  std::unique_ptr<RemoteTcpClient> c_;
};

class HttpTableCaller : public TableCaller {
 public:
  HttpTableCaller(std::uint16_t port, std::string_view login, std::string_view password) : http_(port) {
    const std::string user = Sha256HexUpper(test::kServiceKey);
    const auto first = http_.Send("GET", "/orvane/adm/TOrvSrvDbaLoginUsuario/SetLogin/" + std::string(login),
                                  {{"Authorization", test::BasicAuthorization(user, Sha256HexUpper(user))}});
    session_ = {{"Pragma", "dssession=" + test::SessionOf(first.pragma)}};
    Call("TOrvSrvDbaLoginUsuario", "SetSenha", boost::json::string(Sha256HexUpper(password)));
    EXPECT_EQ(Call("TOrvSrvDbaLoginUsuario", "IsLogin"), R"({"result":[true]})");
  }
  std::string Call(std::string_view cls, std::string_view method, const boost::json::value& arg = nullptr) override {
    std::string target = "/orvane/adm/" + std::string(cls) + "/" + std::string(method);
    if (arg.is_string()) target += "/" + std::string(arg.as_string());  // plain texts only
    else if (!arg.is_null()) target += "/" + Text(arg);
    const auto answer = http_.Send("GET", target, session_);
    return answer.status == 200 ? answer.body : std::to_string(answer.status) + " " + answer.body;
  }

 private:
  test::RemoteHttpClient http_;
  std::vector<std::pair<std::string, std::string>> session_;
};

// Customers 900001 (ANA's salesman 7), 900002 (DAVI's 8), 900003 (8's,
// given to 7 on branch 1), 900005 (8's, given to 7 on branch 2) and 900006
// (of no salesman); quotes 500 (7, branch 1), 501 (8, branch 1), 502 (7,
// branch 2) and 503 (no salesman, branch 1), with a line each. ANA (user 15,
// salesman 7, branch 1) and DAVI (18, 8, branch 1) see their own; CARLA (17,
// salesman 9, branches 1 and 2) sees the others'.
class TableClassScopeTest : public SalesRepsTest {
 protected:
  TableClassScopeTest() {
    db_.run(R"(
insert into FX_ORVREP_USUARIOS values (18, 8, 'DAVI', 'davi', '1', 1, null, 'Davi', 0, 1, '100201');
insert into USUARIOS (CODIGO, NOME, VISUALIZAR_OUTROS) values (18, 'DAVI', 'N');
insert into FX_ORVREP_USUARIOS_FILIAL (USUARIO, CODIGO_FILIAL, FANTASIA) values (18, 1, 'Matriz');
insert into FX_ORVREP_USUARIOS_FILIAL (USUARIO, CODIGO_FILIAL, FANTASIA) values (17, 1, 'Matriz');
insert into FILIAL (CODIGO, FANTASIA) values (1, 'MATRIZ');
insert into FILIAL (CODIGO, FANTASIA) values (2, 'FILIAL');
insert into VENDEDOR (CODIGO, NOME) values (7, 'SETE');
insert into VENDEDOR (CODIGO, NOME) values (8, 'OITO');
insert into VENDEDOR (CODIGO, NOME) values (9, 'NOVE');
)");
  }

  // The rows every case starts from.
  void Reset() {
    db_.run(R"(
delete from ORC_CORP;
delete from ORCAMENTO;
delete from CLIENTES_VENDEDOR_FILIAL;
delete from CLIENTES;
insert into CLIENTES (CODIGO, NOME, CPF, LIMITE, VEND_COD_01) values (900001, 'DA ANA', '111', 5000, 7);
insert into CLIENTES (CODIGO, NOME, CPF, LIMITE, VEND_COD_01) values (900002, 'DO DAVI', '222', 5000, 8);
insert into CLIENTES (CODIGO, NOME, CPF, LIMITE, VEND_COD_01) values (900003, 'DADO', '333', 5000, 8);
insert into CLIENTES_VENDEDOR_FILIAL (CLIENTE, FILIAL, TIPO, VENDEDOR) values (900003, 1, 1, 7);
insert into CLIENTES (CODIGO, NOME, CPF, LIMITE, VEND_COD_01) values (900005, 'LIGADO NA OUTRA', '555', 5000, 8);
insert into CLIENTES_VENDEDOR_FILIAL (CLIENTE, FILIAL, TIPO, VENDEDOR) values (900005, 2, 1, 7);
insert into CLIENTES (CODIGO, NOME, CPF, LIMITE, VEND_COD_01, VEND_COD_02) values (900006, 'SEM VENDEDOR', '666', 5000,
  null, null);
insert into ORCAMENTO (CODIGO, FATURA, VENDEDOR, FILIAL) values (500, 'DA ANA', 7, 1);
insert into ORCAMENTO (CODIGO, FATURA, VENDEDOR, FILIAL) values (501, 'DO DAVI', 8, 1);
insert into ORCAMENTO (CODIGO, FATURA, VENDEDOR, FILIAL) values (502, 'OUTRA FILIAL', 7, 2);
insert into ORCAMENTO (CODIGO, FATURA, VENDEDOR, FILIAL) values (503, 'SEM VENDEDOR', null, 1);
insert into ORC_CORP (CODIGO, NOTA, DESCRICAO) values ('500-1', 500, 'DA ANA');
insert into ORC_CORP (CODIGO, NOTA, DESCRICAO) values ('501-1', 501, 'DO DAVI');
insert into ORC_CORP (CODIGO, NOTA, DESCRICAO) values ('502-1', 502, 'OUTRA FILIAL');
insert into ORC_CORP (CODIGO, NOTA, DESCRICAO) values ('503-1', 503, 'SEM VENDEDOR');
)");
  }

  std::unique_ptr<TableCaller> As(bool http, std::string_view login, std::string_view password) {
    if (http) return std::make_unique<HttpTableCaller>(Server().HttpPort(), login, password);
    auto c = Connect();
    EXPECT_EQ(LogIn(*c, login, Sha256HexUpper(password)), R"({"result":[true]})");
    return std::make_unique<TcpTableCaller>(std::move(c));
  }
};

// One published class: its table, key and a text column, and the setters that
// write a row for a salesman (the customer's first salesman, the quote's
// salesman, the line's quote).
struct ScopedTable {
  const char* cls;
  const char* table;
  const char* keyColumn;
  const char* nameSetter;
  const char* nameColumn;
  const char* ownerSetter;
  boost::json::value missingKey;
};

// Calls of one class, in order: a method and its argument (null: none).
using Calls = std::vector<std::pair<std::string, boost::json::value>>;

// The calls after Default: the last one's answer and GetMensagem, "|" between.
std::string LastAnswer(TableCaller& c, const char* cls, const Calls& calls) {
  c.Call(cls, "Default");
  std::string answer;
  for (const auto& [method, arg] : calls) answer = c.Call(cls, method, arg);
  return answer + "|" + c.Call(cls, "GetMensagem");
}

const ScopedTable kCustomers{"TOrvSrvDbaClientes", "CLIENTES", "CODIGO", "SetNome", "NOME", "SetVendCod01", 999999};
const ScopedTable kQuotes{"TOrvSrvDbaOrcamento", "ORCAMENTO", "CODIGO", "SetFatura", "FATURA", "SetVendedor", 999999};
const ScopedTable kLines{"TOrvSrvDbaOrcCorp", "ORC_CORP", "CODIGO", "SetDescricao", "DESCRICAO", "SetNota", "999-9"};

// Every operation of the three classes acts for its caller: a row of another
// salesman (or, for a quote, of another branch) is read, changed and deleted
// as a key no row has, and a rep writes no row for another salesman; a user
// who sees the others' data reaches them all, on both roads.
TEST_F(TableClassScopeTest, ARepsTableClassesActForTheirRep) {
  struct Caller {
    const char* login;
    const char* password;
    std::int64_t salesMan;   // the owner a takeover names: his own
    std::int64_t ownBranch;  // for a quote he inserts
  };
  const Caller ana{"ANA", "segredo", 7, 1}, carla{"CARLA", "carla", 9, 1};
  const struct {
    const ScopedTable* t;
    const Caller* caller;
    boost::json::value key;
    bool reached;
  } cases[] = {
      {&kCustomers, &ana, 900001, true},     // his salesman's
      {&kCustomers, &ana, 900002, false},    // another's
      {&kCustomers, &ana, 900003, true},     // another's, given to him
      {&kCustomers, &ana, 900005, false},    // given to him on a branch not his
      {&kCustomers, &ana, 900006, false},    // of no salesman
      {&kCustomers, &carla, 900002, true},   // sees the others'
      {&kCustomers, &carla, 900006, true},
      {&kQuotes, &ana, 500, true},
      {&kQuotes, &ana, 501, false},
      {&kQuotes, &ana, 502, false},          // his salesman's, on a branch not his
      {&kQuotes, &ana, 503, false},          // of no salesman
      {&kQuotes, &carla, 501, true},
      {&kLines, &ana, "500-1", true},
      {&kLines, &ana, "501-1", false},       // through its quote
      {&kLines, &ana, "502-1", false},
      {&kLines, &ana, "503-1", false},
      {&kLines, &carla, "501-1", true},
      {&kLines, &carla, "503-1", true},      // through a quote of no salesman
  };
  for (const bool http : {false, true}) {
    for (const auto& k : cases) {
      const ScopedTable& t = *k.t;
      const std::string key = k.key.is_string() ? "'" + std::string(k.key.as_string()) + "'" : Text(k.key);
      SCOPED_TRACE(std::string(http ? "HTTP " : "TCP ") + k.caller->login + " " + t.cls + " " + key);
      Reset();
      const auto rowName = [&] {
        return QueryText(db_, "select " + std::string(t.nameColumn) + " from " + t.table + " where " + t.keyColumn +
                                  " = " + key);
      };
      const std::string before = rowName();
      auto c = As(http, k.caller->login, k.caller->password);
      // What the same calls answer for a key no row has.
      const auto run = [&](const boost::json::value& rowKey, const Calls& calls) {
        std::string answers;
        c->Call(t.cls, "Default");
        c->Call(t.cls, "SetCodigo", rowKey);
        for (const auto& [method, arg] : calls) answers += c->Call(t.cls, method, arg) + "\n";
        return answers;
      };
      const Calls select{{"Select", true}, {"GetMensagem", nullptr}};
      if (k.reached) {
        EXPECT_EQ(run(k.key, select), "{\"result\":[true]}\n{\"result\":[\"\"]}\n");
      } else {
        EXPECT_EQ(run(k.key, select), run(t.missingKey, select));
      }

      // A row read and renamed; one taken over unread, naming the caller as its owner.
      const Calls rename{
          {"Select", true}, {t.nameSetter, "MUDADO"}, {"Update", nullptr}, {"GetMensagem", nullptr}};
      const boost::json::value owner = &t == &kLines ? boost::json::value(500) : boost::json::value(k.caller->salesMan);
      Calls takeOver{
          {t.nameSetter, "TOMADO"}, {t.ownerSetter, owner}, {"Update", nullptr}, {"GetMensagem", nullptr}};
      if (&t == &kQuotes) takeOver.insert(takeOver.begin(), {"SetFilial", k.caller->ownBranch});
      if (k.reached) {
        EXPECT_EQ(run(k.key, rename),
                  "{\"result\":[true]}\n{\"result\":[]}\n{\"result\":[true]}\n{\"result\":[\"\"]}\n");
        EXPECT_EQ(rowName(), "MUDADO");
      } else {
        // a key no row has is not found, and so is a row out of reach
        const std::string updateNotFound = "{\"result\":[false]}\n{\"result\":[\"Registro não encontrado!\"]}\n";
        std::string setters;
        for (std::size_t i = 0; i + 2 < takeOver.size(); ++i) setters += "{\"result\":[]}\n";
        EXPECT_EQ(run(t.missingKey, takeOver), setters + updateNotFound);
        EXPECT_EQ(run(t.missingKey, rename), "{\"result\":[false]}\n{\"result\":[]}\n" + updateNotFound);
        EXPECT_EQ(run(k.key, rename), run(t.missingKey, rename));
        EXPECT_EQ(run(k.key, takeOver), run(t.missingKey, takeOver));
        EXPECT_EQ(rowName(), before);
      }

      const Calls remove{{"Delete", nullptr}, {"GetMensagem", nullptr}};
      if (k.reached) {
        EXPECT_EQ(run(k.key, remove), "{\"result\":[true]}\n{\"result\":[\"\"]}\n");
        EXPECT_EQ(rowName(), "");
      } else {
        EXPECT_EQ(run(k.key, remove), run(t.missingKey, remove));
        EXPECT_EQ(rowName(), before);
      }
    }
  }
}

// A rep inserts only rows of his own (a line only on his own quote) and moves
// none of his rows to another salesman; a user who sees the others' writes
// them for any salesman that exists.
TEST_F(TableClassScopeTest, ARepInsertsAndMovesRowsOnlyForHimself) {
  const struct {
    const char* login;
    const char* password;
    const ScopedTable* t;
    Calls calls;  // after Default
    const char* answer;                                               // of Insert or Update, then GetMensagem
    const char* count;   // a query of what was written
    long long expected;
  } cases[] = {
      {"ANA", "segredo", &kCustomers, {{"SetNome", "NOVO"}, {"SetVendCod01", 7}, {"Insert", nullptr}},
       R"({"result":[true]}|{"result":[""]})", "select count(*) from CLIENTES where NOME = 'NOVO'", 1},
      {"ANA", "segredo", &kCustomers, {{"SetNome", "NOVO"}, {"SetVendCod01", 8}, {"Insert", nullptr}},
       R"({"result":[false]}|{"result":["Vendedor 8 não liberado para o usuário"]})",
       "select count(*) from CLIENTES where NOME = 'NOVO'", 0},
      {"CARLA", "carla", &kCustomers, {{"SetNome", "NOVO"}, {"SetVendCod01", 8}, {"Insert", nullptr}},
       R"({"result":[true]}|{"result":[""]})", "select count(*) from CLIENTES where NOME = 'NOVO'", 1},
      {"ANA", "segredo", &kCustomers,
       {{"SetCodigo", 900001}, {"Select", true}, {"SetVendCod01", 8}, {"Update", nullptr}},
       R"({"result":[false]}|{"result":["Vendedor 8 não liberado para o usuário"]})",
       "select count(*) from CLIENTES where CODIGO = 900001 and VEND_COD_01 = 7", 1},
      // a row changed unread: the columns not set keep what it holds, in his reach
      {"ANA", "segredo", &kCustomers, {{"SetCodigo", 900001}, {"SetNome", "INEDITO"}, {"Update", nullptr}},
       R"({"result":[true]}|{"result":[""]})",
       "select count(*) from CLIENTES where CODIGO = 900001 and NOME = 'INEDITO' and VEND_COD_01 = 7", 1},
      {"ANA", "segredo", &kCustomers, {{"SetCodigo", 900002}, {"SetNome", "INEDITO"}, {"Update", nullptr}},
       R"({"result":[false]}|{"result":["Registro não encontrado!"]})",
       "select count(*) from CLIENTES where CODIGO = 900002 and NOME = 'DO DAVI'", 1},
      {"ANA", "segredo", &kLines, {{"SetCodigo", "500-1"}, {"SetDescricao", "INEDITO"}, {"Update", nullptr}},
       R"({"result":[true]}|{"result":[""]})",
       "select count(*) from ORC_CORP where CODIGO = '500-1' and DESCRICAO = 'INEDITO' and NOTA = 500", 1},
      {"ANA", "segredo", &kQuotes, {{"SetCodigo", 501}, {"SetVendedor", 7}, {"Update", nullptr}},
       R"({"result":[false]}|{"result":["Registro não encontrado!"]})",
       "select count(*) from ORCAMENTO where CODIGO = 501 and VENDEDOR = 8", 1},
      // a customer given to him keeps its salesman when he changes it
      {"ANA", "segredo", &kCustomers,
       {{"SetCodigo", 900003}, {"Select", true}, {"SetNome", "NOVO"}, {"Update", nullptr}},
       R"({"result":[true]}|{"result":[""]})",
       "select count(*) from CLIENTES where CODIGO = 900003 and NOME = 'NOVO' and VEND_COD_01 = 8", 1},
      {"ANA", "segredo", &kQuotes,
       {{"SetFatura", "NOVO"}, {"SetVendedor", 7}, {"SetFilial", 1}, {"Insert", nullptr}},
       R"({"result":[true]}|{"result":[""]})", "select count(*) from ORCAMENTO where FATURA = 'NOVO'", 1},
      {"ANA", "segredo", &kQuotes,
       {{"SetFatura", "NOVO"}, {"SetVendedor", 8}, {"SetFilial", 1}, {"Insert", nullptr}},
       R"({"result":[false]}|{"result":["Vendedor 8 não liberado para o usuário"]})",
       "select count(*) from ORCAMENTO where FATURA = 'NOVO'", 0},
      {"ANA", "segredo", &kQuotes,
       {{"SetFatura", "NOVO"}, {"SetVendedor", 7}, {"SetFilial", 2}, {"Insert", nullptr}},
       R"({"result":[false]}|{"result":["Filial 2 não liberada para o usuário"]})",
       "select count(*) from ORCAMENTO where FATURA = 'NOVO'", 0},
      {"ANA", "segredo", &kQuotes,
       {{"SetCodigo", 500}, {"Select", true}, {"SetVendedor", 8}, {"Update", nullptr}},
       R"({"result":[false]}|{"result":["Vendedor 8 não liberado para o usuário"]})",
       "select count(*) from ORCAMENTO where CODIGO = 500 and VENDEDOR = 7", 1},
      {"CARLA", "carla", &kQuotes,
       {{"SetFatura", "NOVO"}, {"SetVendedor", 8}, {"SetFilial", 1}, {"Insert", nullptr}},
       R"({"result":[true]}|{"result":[""]})", "select count(*) from ORCAMENTO where FATURA = 'NOVO'", 1},
      {"ANA", "segredo", &kLines, {{"SetCodigo", "500-2"}, {"SetNota", 500}, {"Insert", nullptr}},
       R"({"result":[true]}|{"result":[""]})", "select count(*) from ORC_CORP where CODIGO = '500-2'", 1},
      {"ANA", "segredo", &kLines, {{"SetCodigo", "501-2"}, {"SetNota", 501}, {"Insert", nullptr}},
       R"({"result":[false]}|{"result":["\"Orçamento 501\" não cadastrado(a) e/ou informado(a)!"]})",
       "select count(*) from ORC_CORP where CODIGO = '501-2'", 0},
      {"ANA", "segredo", &kLines,
       {{"SetCodigo", "500-1"}, {"Select", true}, {"SetNota", 501}, {"Update", nullptr}},
       R"({"result":[false]}|{"result":["\"Orçamento 501\" não cadastrado(a) e/ou informado(a)!"]})",
       "select count(*) from ORC_CORP where CODIGO = '500-1' and NOTA = 500", 1},
      {"CARLA", "carla", &kLines, {{"SetCodigo", "501-2"}, {"SetNota", 501}, {"Insert", nullptr}},
       R"({"result":[true]}|{"result":[""]})", "select count(*) from ORC_CORP where CODIGO = '501-2'", 1},
  };
  for (const bool http : {false, true}) {
    for (const auto& k : cases) {
      SCOPED_TRACE(std::string(http ? "HTTP " : "TCP ") + k.login + " " + k.t->cls + " " + k.count);
      Reset();
      EXPECT_EQ(LastAnswer(*As(http, k.login, k.password), k.t->cls, k.calls), k.answer);
      EXPECT_EQ(Count(k.count), k.expected);
    }
  }
}

// A rep writes only his own salesman into a salesman column, or leaves there
// what the row held: no new customer or quote line names another salesman,
// and a customer given to him keeps its salesmen; a user who sees the others'
// names any. A quote line names one of his branches or keeps its own.
TEST_F(TableClassScopeTest, ARepWritesOnlyHisOwnSalesman) {
  const char* ok = R"({"result":[true]}|{"result":[""]})";
  const auto refused = [](int salesMan) {
    return R"({"result":[false]}|{"result":["Vendedor )" + std::to_string(salesMan) +
           R"( não liberado para o usuário"]})";
  };
  const char* newCustomer = "select count(*) from CLIENTES where NOME = 'NOVO'";
  const char* given = "select VEND_COD_01 || '/' || coalesce(VEND_COD_02, 0) from CLIENTES where CODIGO = 900003";
  const struct {
    const char* login;
    const char* password;
    const ScopedTable* t;
    Calls calls;  // after Default
    std::string answer;
    std::string query;  // of what the row holds afterwards
    std::string expected;
  } cases[] = {
      // into another's portfolio, himself first or second
      {"ANA", "segredo", &kCustomers, {{"SetNome", "NOVO"}, {"SetVendCod01", 8}, {"SetVendCod02", 7}, {"Insert", nullptr}},
       refused(8), newCustomer, "0"},
      {"ANA", "segredo", &kCustomers, {{"SetNome", "NOVO"}, {"SetVendCod01", 7}, {"SetVendCod02", 8}, {"Insert", nullptr}},
       refused(8), newCustomer, "0"},
      {"ANA", "segredo", &kCustomers, {{"SetNome", "NOVO"}, {"SetVendCod01", 7}, {"SetVendCod02", 0}, {"Insert", nullptr}},
       ok, newCustomer, "1"},
      {"CARLA", "carla", &kCustomers, {{"SetNome", "NOVO"}, {"SetVendCod01", 8}, {"SetVendCod02", 7}, {"Insert", nullptr}},
       ok, newCustomer, "1"},
      // one given to him, moved to another salesman read or unread
      {"ANA", "segredo", &kCustomers, {{"SetCodigo", 900003}, {"Select", true}, {"SetVendCod01", 9}, {"Update", nullptr}},
       refused(9), given, "8/0"},
      {"ANA", "segredo", &kCustomers, {{"SetCodigo", 900003}, {"SetVendCod02", 9}, {"Update", nullptr}},
       refused(9), given, "8/0"},
      {"ANA", "segredo", &kCustomers, {{"SetCodigo", 900003}, {"SetVendCod01", 0}, {"Update", nullptr}},
       refused(0), given, "8/0"},
      // ...read and written back whole, or naming himself
      {"ANA", "segredo", &kCustomers, {{"SetCodigo", 900003}, {"Select", true}, {"SetNome", "LIDO"}, {"Update", nullptr}},
       ok, given, "8/0"},
      {"ANA", "segredo", &kCustomers, {{"SetCodigo", 900003}, {"SetVendCod02", 7}, {"Update", nullptr}}, ok, given,
       "8/7"},
      {"ANA", "segredo", &kCustomers, {{"SetCodigo", 900001}, {"Select", true}, {"SetVendCod02", 8}, {"Update", nullptr}},
       refused(8), "select coalesce(VEND_COD_02, 0) from CLIENTES where CODIGO = 900001", "0"},
      {"CARLA", "carla", &kCustomers, {{"SetCodigo", 900003}, {"SetVendCod01", 9}, {"Update", nullptr}}, ok, given,
       "9/0"},
      // a quote line names his salesman or none
      {"ANA", "segredo", &kLines, {{"SetCodigo", "500-2"}, {"SetNota", 500}, {"SetVend01", 8}, {"Insert", nullptr}},
       refused(8), "select count(*) from ORC_CORP where CODIGO = '500-2'", "0"},
      {"ANA", "segredo", &kLines, {{"SetCodigo", "500-2"}, {"SetNota", 500}, {"SetVend01", 7}, {"Insert", nullptr}},
       ok, "select count(*) from ORC_CORP where CODIGO = '500-2'", "1"},
      {"ANA", "segredo", &kLines, {{"SetCodigo", "500-1"}, {"Select", true}, {"SetVend02", 9}, {"Update", nullptr}},
       refused(9), "select coalesce(VEND02, 0) from ORC_CORP where CODIGO = '500-1'", "0"},
      // ...and one of her branches, or the one it held
      {"ANA", "segredo", &kLines,
       {{"SetCodigo", "500-2"}, {"SetNota", 500}, {"SetVend01", 7}, {"SetFilial", 2}, {"Insert", nullptr}},
       R"({"result":[false]}|{"result":["Filial 2 não liberada para o usuário"]})",
       "select count(*) from ORC_CORP where CODIGO = '500-2'", "0"},
      {"ANA", "segredo", &kLines,
       {{"SetCodigo", "500-2"}, {"SetNota", 500}, {"SetVend01", 7}, {"SetFilial", 1}, {"Insert", nullptr}}, ok,
       "select FILIAL from ORC_CORP where CODIGO = '500-2'", "1"},
      {"ANA", "segredo", &kLines, {{"SetCodigo", "500-1"}, {"Select", true}, {"SetFilial", 2}, {"Update", nullptr}},
       R"({"result":[false]}|{"result":["Filial 2 não liberada para o usuário"]})",
       "select coalesce(FILIAL, 0) from ORC_CORP where CODIGO = '500-1'", "0"},
      {"ANA", "segredo", &kLines, {{"SetCodigo", "500-1"}, {"Select", true}, {"SetDescricao", "LIDA"}, {"Update", nullptr}},
       ok, "select DESCRICAO from ORC_CORP where CODIGO = '500-1'", "LIDA"},
  };
  for (const bool http : {false, true}) {
    for (const auto& k : cases) {
      SCOPED_TRACE(std::string(http ? "HTTP " : "TCP ") + k.login + " " + Text(k.calls.front().second) + " " +
                   k.query);
      Reset();
      EXPECT_EQ(LastAnswer(*As(http, k.login, k.password), k.t->cls, k.calls), k.answer);
      EXPECT_EQ(QueryText(db_, k.query), k.expected);
    }
  }
}

// A quote names a customer its writer reaches, as the customer class reaches
// it, or none; another's, one linked on a branch not his or one that exists
// nowhere reads as missing and is refused, writing nothing. A quote line
// names a product that exists. What a row held stays, and a user who sees
// the others' names any customer that exists.
TEST_F(TableClassScopeTest, AQuoteNamesOnlyACustomerItsWriterReaches) {
  db_.run("insert into PRODUTO (CODIGO, DESCRICAO) values ('P1', 'CAMISA');");
  const char* ok = R"({"result":[true]}|{"result":[""]})";
  const auto missing = [](const std::string& what) {
    return R"({"result":[false]}|{"result":["\")" + what + R"(\" não cadastrado(a) e/ou informado(a)!"]})";
  };
  const auto newQuote = [](std::int64_t customer) {
    return Calls{{"SetFatura", "NOVO"}, {"SetVendedor", 7}, {"SetFilial", 1}, {"SetCliente", customer}, {"Insert", nullptr}};
  };
  const char* written = "select count(*) from ORCAMENTO where FATURA = 'NOVO'";
  const char* quote500 = "select coalesce(CLIENTE, 0) || '|' || FATURA from ORCAMENTO where CODIGO = 500";
  const struct {
    const char* login;
    const char* password;
    const ScopedTable* t;
    Calls calls;  // after Default
    std::string answer;
    std::string query;  // of what was written
    std::string expected;
  } cases[] = {
      {"ANA", "segredo", &kQuotes, newQuote(900001), ok, written, "1"},             // her salesman's
      {"ANA", "segredo", &kQuotes, newQuote(900003), ok, written, "1"},             // given to her
      {"ANA", "segredo", &kQuotes, newQuote(0), ok, written, "1"},                  // none named
      {"ANA", "segredo", &kQuotes, newQuote(900002), missing("Cliente 900002"), written, "0"},  // another rep's
      {"ANA", "segredo", &kQuotes, newQuote(900005), missing("Cliente 900005"), written, "0"},  // linked elsewhere
      {"ANA", "segredo", &kQuotes, newQuote(900006), missing("Cliente 900006"), written, "0"},  // of no salesman
      {"ANA", "segredo", &kQuotes, newQuote(777777), missing("Cliente 777777"), written, "0"},  // nowhere
      {"CARLA", "carla", &kQuotes, newQuote(900002), ok, written, "1"},
      {"CARLA", "carla", &kQuotes, newQuote(777777), missing("Cliente 777777"), written, "0"},
      // her quote moved to another's customer, read or unread
      {"ANA", "segredo", &kQuotes, {{"SetCodigo", 500}, {"Select", true}, {"SetCliente", 900002}, {"Update", nullptr}},
       missing("Cliente 900002"), quote500, "0|DA ANA"},
      {"ANA", "segredo", &kQuotes, {{"SetCodigo", 500}, {"SetCliente", 777777}, {"Update", nullptr}},
       missing("Cliente 777777"), quote500, "0|DA ANA"},
      {"ANA", "segredo", &kQuotes, {{"SetCodigo", 500}, {"SetCliente", 900003}, {"Update", nullptr}}, ok, quote500,
       "900003|DA ANA"},
      // a line's product
      {"ANA", "segredo", &kLines, {{"SetCodigo", "500-2"}, {"SetNota", 500}, {"SetProduto", "P1"}, {"Insert", nullptr}},
       ok, "select count(*) from ORC_CORP where CODIGO = '500-2'", "1"},
      {"ANA", "segredo", &kLines,
       {{"SetCodigo", "500-2"}, {"SetNota", 500}, {"SetProduto", "NADA"}, {"Insert", nullptr}}, missing("Produto NADA"),
       "select count(*) from ORC_CORP where CODIGO = '500-2'", "0"},
      {"ANA", "segredo", &kLines,
       {{"SetCodigo", "500-1"}, {"Select", true}, {"SetProduto", "NADA"}, {"Update", nullptr}}, missing("Produto NADA"),
       "select coalesce(PRODUTO, '-') from ORC_CORP where CODIGO = '500-1'", "-"},
  };
  for (const bool http : {false, true}) {
    for (const auto& k : cases) {
      SCOPED_TRACE(std::string(http ? "HTTP " : "TCP ") + k.login + " " + Text(k.calls[k.calls.size() - 2].second) +
                   " " + k.query);
      Reset();
      EXPECT_EQ(LastAnswer(*As(http, k.login, k.password), k.t->cls, k.calls), k.answer);
      EXPECT_EQ(QueryText(db_, k.query), k.expected);
    }
  }
  // a quote keeps the customer it held when he edits it, though it left him
  Reset();
  db_.run("update ORCAMENTO set CLIENTE = 900002 where CODIGO = 500;");
  EXPECT_EQ(LastAnswer(*As(false, "ANA", "segredo"), "TOrvSrvDbaOrcamento",
                       {{"SetCodigo", 500}, {"Select", true}, {"SetFatura", "LIDA"}, {"Update", nullptr}}),
            ok);
  EXPECT_EQ(QueryText(db_, quote500), "900002|LIDA");
}

// An app that sets a key of its own gets the one the server draws, and the
// Insert says so, naming both; the quote it then writes under the key it set
// names a customer it does not reach, and is refused.
TEST_F(TableClassScopeTest, AnInsertThatDrewAnotherKeySaysSo) {
  db_.run("set generator GEN_CLIENTES to 1000;");
  for (const bool http : {false, true}) {
    SCOPED_TRACE(http ? "HTTP" : "TCP");
    Reset();
    auto ana = As(http, "ANA", "segredo");
    const std::string answer = LastAnswer(*ana, "TOrvSrvDbaClientes",
                                          {{"SetCodigo", 900002}, {"SetNome", "NOVO"}, {"SetVendCod01", 7},
                                           {"Insert", nullptr}});
    const std::string drawn = QueryText(db_, "select CODIGO from CLIENTES where NOME = 'NOVO'");
    ASSERT_NE(drawn, "");
    EXPECT_EQ(ana->Call("TOrvSrvDbaClientes", "GetCodigo"), R"({"result":[)" + drawn + "]}");
    EXPECT_EQ(answer, R"({"result":[true]}|{"result":["Registro gravado com CODIGO )" + drawn +
                          R"(: o servidor dá o CODIGO e o 900002 informado não foi usado"]})");
    EXPECT_EQ(QueryText(db_, "select NOME from CLIENTES where CODIGO = 900002"), "DO DAVI");
    // an Insert that keeps its key, or sets none, says nothing
    EXPECT_EQ(LastAnswer(*ana, "TOrvSrvDbaClientes", {{"SetNome", "OUTRO"}, {"SetVendCod01", 7}, {"Insert", nullptr}}),
              R"({"result":[true]}|{"result":[""]})");
    // the quote under the key it set
    const Calls quote{{"SetFatura", "NOVO"}, {"SetVendedor", 7}, {"SetFilial", 1}, {"SetCliente", 900002},
                      {"Insert", nullptr}};
    EXPECT_EQ(LastAnswer(*ana, "TOrvSrvDbaOrcamento", quote),
              R"({"result":[false]}|{"result":["\"Cliente 900002\" não cadastrado(a) e/ou informado(a)!"]})");
    Calls own = quote;
    own[3].second = std::stoll(drawn);
    EXPECT_EQ(LastAnswer(*ana, "TOrvSrvDbaOrcamento", own), R"({"result":[true]}|{"result":[""]})");
    EXPECT_EQ(QueryText(db_, "select list(CLIENTE) from ORCAMENTO where FATURA = 'NOVO'"), drawn);
  }
}

// The server draws a quote's key: an Insert under another rep's quote number
// answers as one under a number no row has, and that quote stays as it was.
TEST_F(TableClassScopeTest, AnInsertTellsNothingOfAnothersKeys) {
  for (const bool http : {false, true}) {
    SCOPED_TRACE(http ? "HTTP" : "TCP");
    Reset();
    auto davi = As(http, "DAVI", "davi");
    const auto insert = [&](std::int64_t key) {
      davi->Call("TOrvSrvDbaOrcamento", "Default");
      davi->Call("TOrvSrvDbaOrcamento", "SetCodigo", key);
      davi->Call("TOrvSrvDbaOrcamento", "SetFatura", "NOVO");
      davi->Call("TOrvSrvDbaOrcamento", "SetVendedor", 8);
      davi->Call("TOrvSrvDbaOrcamento", "SetFilial", 1);
      // (the message names the key set and the one drawn)
      return std::regex_replace(
          davi->Call("TOrvSrvDbaOrcamento", "Insert") + davi->Call("TOrvSrvDbaOrcamento", "GetMensagem"),
          std::regex("CODIGO [0-9]+|o [0-9]+ informado"), "<n>");
    };
    EXPECT_EQ(insert(500), insert(999999));
    EXPECT_EQ(QueryText(db_, "select FATURA || VENDEDOR from ORCAMENTO where CODIGO = 500"), "DA ANA7");
    EXPECT_EQ(Count("select count(*) from ORCAMENTO where FATURA = 'NOVO' and CODIGO not in (500, 999999)"), 2);
  }
}

// A link gives a rep a customer on his branches only, in his lists as in the
// table class.
TEST_F(TableClassScopeTest, ALinkGivesACustomerOnTheRepsBranchesOnly) {
  Reset();
  db_.run(R"(
insert into FX_ORVREP_CLIENTES (CLIENTE, VENDEDOR_UM, CNPJ) values (900003, 8, '123.456.789-09');
insert into FX_ORVREP_CLIENTES (CLIENTE, VENDEDOR_UM, CNPJ) values (900005, 8, '11.222.333/0001-81');
)");
  auto ana = Connect();
  ASSERT_EQ(LogIn(*ana, "ANA", Sha256HexUpper("segredo")), R"({"result":[true]})");
  EXPECT_EQ(Column(ana->Call("TOrvSrvDbaOrvAdmClientes", "GetClientes", {"1899-12-30", 0}), 0),
            (std::vector<long long>{900003}));
  EXPECT_EQ(Text(ana->Call("TOrvSrvDbaOrvAdmClientes", "GetClienteCpfCnpj", {"11222333000181"})), R"({"result":[0]})");
  EXPECT_EQ(Text(ana->Call("TOrvSrvDbaOrvAdmClientes", "GetClienteCpfCnpj", {"12345678909"})),
            R"({"result":[900003]})");
  // the link moved to her branch gives it
  db_.run("update CLIENTES_VENDEDOR_FILIAL set FILIAL = 1 where CLIENTE = 900005;");
  EXPECT_EQ(Text(ana->Call("TOrvSrvDbaOrvAdmClientes", "GetClienteCpfCnpj", {"11222333000181"})),
            R"({"result":[900005]})");
  EXPECT_EQ(Text(ana->Call("TOrvSrvDbaClientes", "SetCodigo", {900005})), R"({"result":[]})");
  EXPECT_EQ(Text(ana->Call("TOrvSrvDbaClientes", "Select", {true})), R"({"result":[true]})");
}

// A row moved out of the caller's reach after he read it, or one he never
// reached, is not found when he updates it, never "changed by another user",
// and an Update with nothing set tells no more of it than a key no row has.
TEST_F(TableClassScopeTest, ARowOutOfReachIsNotFoundForAnUpdate) {
  const std::string notFound = R"({"result":[false]}|{"result":["Registro não encontrado!"]})";
  for (const bool http : {false, true}) {
    SCOPED_TRACE(http ? "HTTP" : "TCP");
    Reset();
    auto c = As(http, "ANA", "segredo");
    const auto update = [&] {
      const std::string answer = c->Call("TOrvSrvDbaClientes", "Update");
      return answer + "|" + c->Call("TOrvSrvDbaClientes", "GetMensagem");
    };
    c->Call("TOrvSrvDbaClientes", "SetCodigo", 900001);
    ASSERT_EQ(c->Call("TOrvSrvDbaClientes", "Select", true), R"({"result":[true]})");
    db_.run("update CLIENTES set VEND_COD_01 = 8 where CODIGO = 900001;");
    c->Call("TOrvSrvDbaClientes", "SetNome", "MUDADO");
    EXPECT_EQ(update(), notFound);
    EXPECT_EQ(Count("select count(*) from CLIENTES where CODIGO = 900001 and NOME = 'DA ANA'"), 1);
    for (const std::int64_t key : {900002, 999999}) {
      c->Call("TOrvSrvDbaClientes", "Default");
      c->Call("TOrvSrvDbaClientes", "SetCodigo", key);
      EXPECT_EQ(update(), notFound) << key;
    }
  }
}

// A caller takes the generator's next number or reads the one it would give;
// any other step is refused and leaves the generator where it was.
TEST_F(TableClassScopeTest, ASequenceNeverMovesBack) {
  db_.run("set generator GEN_ORCAMENTO to 100;");
  for (const bool http : {false, true}) {
    SCOPED_TRACE(http ? "HTTP" : "TCP");
    auto c = As(http, "ANA", "segredo");
    const long long start = Count("select gen_id(GEN_ORCAMENTO, 0) from RDB$DATABASE");
    EXPECT_EQ(c->Call("TOrvSrvDbaOrcamento", "Sequence", 0), "{\"result\":[" + std::to_string(start + 1) + "]}");
    EXPECT_EQ(c->Call("TOrvSrvDbaOrcamento", "Sequence", 1), "{\"result\":[" + std::to_string(start + 1) + "]}");
    EXPECT_EQ(c->Call("TOrvSrvDbaOrcamento", "SequenceStr", 1), "{\"result\":[\"" + std::to_string(start + 2) + "\"]}");
    for (const std::int64_t step : {-3LL, 2LL, 2000000000LL, -1LL}) {
      for (const char* method : {"Sequence", "SequenceStr"}) {
        const std::string answer = c->Call("TOrvSrvDbaOrcamento", method, step);
        const std::string refusal = "Incremento " + std::to_string(step) +
                                    " não permitido: informe 1 para o próximo número ou 0 para consultar";
        EXPECT_NE(answer.find(refusal), std::string::npos) << answer;
        EXPECT_NE(answer.find("400"), std::string::npos) << answer;
      }
    }
    EXPECT_EQ(Count("select gen_id(GEN_ORCAMENTO, 0) from RDB$DATABASE"), start + 2);
  }
}

// Access is denied by default: a class of a table the rule does not cover, a
// caller without a user, or a rep without a salesman reaches no row and
// writes none.
TEST_F(TableClassScopeTest, WithoutARuleOrAUserNoRowIsReached) {
  Reset();
  TOrvSrvDbaFilial branch;
  branch.SetRowGuard(TableRowScope(TOrvSrvDbaFilial::Definition()));
  branch.SetCodigo(1);
  {
    TOrvActingAs rep(15, 7);
    EXPECT_FALSE(branch.Select(true));
    branch.SetCodigo(3);
    EXPECT_FALSE(branch.Insert());
    EXPECT_EQ(branch.GetMensagem(), "Acesso Negado");
  }
  EXPECT_EQ(Count("select count(*) from FILIAL"), 2);

  TOrvSrvDbaClientes customer;
  customer.SetRowGuard(TableRowScope(TOrvSrvDbaClientes::Definition()));
  customer.SetCodigo(900001);
  EXPECT_FALSE(customer.Select(true));
  {
    TOrvActingAs rep(15, 7);
    EXPECT_TRUE(customer.Select(true));
    EXPECT_EQ(customer.GetNome(), "DA ANA");
  }
  // a customer of no salesman is not one of a rep without a salesman
  db_.run("insert into CLIENTES (CODIGO, NOME, VEND_COD_01, VEND_COD_02) values (900004, 'DE NINGUEM', 0, 0);");
  TOrvActingAs without(15, 0);
  customer.SetCodigo(900004);
  EXPECT_FALSE(customer.Select(true));
  customer.SetVendCod01(0);
  EXPECT_FALSE(customer.Insert());
}

}  // namespace
}  // namespace orv
