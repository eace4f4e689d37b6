// The app's XML order upload (TOrvSrvXmlOrcamentos.SetXml) over a real TCP
// session of the service against the test database: the answer document, the
// item check, orders recognised as imported, the customer, its addresses and
// notes, the quote and its items, the delivery type, the two settings, one
// transaction per order, and the documents refused whole.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <boost/json/serialize.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue_fixtures.h"
#include "connection_auth.h"
#include "customer_document_rule.h"
#include "customer_fixtures.h"
#include "default_params.h"
#include "domain_test_env.h"
#include "fixture_tables.h"
#include "held_row.h"
#include "order_claims.h"
#include "raw_query.h"
#include "remote_client.h"
#include "remote_value.h"
#include "service_setup.h"
#include "srv_container.h"
#include "srv_orvrep_base.h"
#include "srv_orvrep_login.h"
#include "srv_xml_orcamentos.h"
#include "tables/test_schema.h"
#include "test_database.h"

namespace orv {
namespace {

using test::RemoteTcpClient;

constexpr std::string_view kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><retPedidos>";
constexpr std::string_view kTail = "</retPedidos>";

std::string Answer(std::string_view fragments) {
  return std::string(kHead) + std::string(fragments) + std::string(kTail);
}

// The catalogue's products (A100 sizes 1 and 2 on, 3 off; C300 inactive) and
// price tables 1 to 3, the customers, quotes, addresses and the app's objects;
// ANA (user 15, salesman 7, price table 1, may see other salesmen's data)
// logs in with "segredo" and sells for branch 1 with payment term 10 and
// charge type BOL; salesmen 7 and 8; a city in CEP.
std::string XmlOrcamentosSchema() {
  std::string script = test::CatalogueFixtureScript() + test::CatalogueSampleRows();
  for (const char* table :
       {"CLIENTES", "ORCAMENTO", "ORC_CORP", "ENDERECO_ENTREGA", "AUDITORIA", "CLIENTES_VENDEDOR_FILIAL"})
    script += test::FindTableSchema(table)->ddl;
  script += test::CustomerStandInsScript() + test::CustomersCountryScript();
  script += test::ddl::Script({test::ddl::kOrvRepUsuarios, test::ddl::kOrvRepOrcamentos,
                               test::ddl::kMovimentoTipoEntrega, test::ddl::kDestinatarioWeb,
                               test::ddl::kOrvRepUsuariosFilial, test::ddl::kOrvRepListas,
                               test::ddl::kOrvRepCatalogo});
  script += R"(
insert into FX_ORVREP_USUARIOS values (15, 7, 'ANA', 'segredo', '1', 1, null, 'Ana', 0, 1, '100201');
insert into USUARIOS (CODIGO, NOME, VISUALIZAR_OUTROS) values (15, 'ANA', 'S');
insert into FX_ORVREP_USUARIOS_FILIAL (USUARIO, CODIGO_FILIAL) values (15, 1);
insert into FX_ORVREP_USUARIOS_CONDPGTO (USUARIO, COND_PGTO) values (15, 10);
insert into FX_ORVREP_USUARIOS_TIPOCOB (USUARIO, TIPO_COBRANCA) values (15, 'BOL');
insert into VENDEDOR (CODIGO, NOME) values (7, 'ANA');
insert into VENDEDOR (CODIGO, NOME) values (8, 'BETO');
insert into CEP (CODIGO, CIDADE, UF) values (4106902, 'CURITIBA', 'PR');
set generator GEN_ORCAMENTO to 119;
set generator GEN_CLIENTES to 49;
)";
  return script;
}

struct Item {
  std::string sequencia, codigo, quantidade = "1", sizes = "";
};

// One order; `customer` and `extra` are put inside "pedido" as they stand.
struct Order {
  std::string lancamento = "501", hash = "H-501", cnpj = "12345678909";
  std::string vendedor = "7", empresa = "1", condpgto = "10", cobranca = "BOL", tabela = "1";
  std::vector<Item> items = {{"1", "A100"}};
  std::string customer = "", extra = "<tipoentrega>3</tipoentrega>";

  std::string Xml() const {
    std::string itens;
    for (const auto& i : items) {
      itens += "<item><sequencia>" + i.sequencia + "</sequencia><codigoproduto>" + i.codigo +
               "</codigoproduto><descricaoproduto>Camisa</descricaoproduto><unidadeproduto>UN</unidadeproduto>"
               "<quantidade>" + i.quantidade + "</quantidade><valorunitario>12,50</valorunitario>"
               "<valortotal>1.250,555</valortotal>" + i.sizes + "</item>";
    }
    return "<pedido><lancamento>" + lancamento + "</lancamento><codigovendedor>" + vendedor + "</codigovendedor>"
           "<nomevendedor>Ana</nomevendedor><codigoempresa>" + empresa + "</codigoempresa>"
           "<condpgto><codigo>" + condpgto + "</codigo><descricao>30 DIAS</descricao></condpgto>"
           "<tipocobranca>" + cobranca + "</tipocobranca><tabelapreco>" + tabela + "</tabelapreco>"
           "<logusuario>ANA</logusuario>"
           "<dataemissao>05-11-2026</dataemissao><dataentrega>20-11-2026</dataentrega>"
           "<pedidohashcode> " + hash + " </pedidohashcode><observacoes>entregar cedo</observacoes>"
           "<cliente><codigo>33</codigo><cnpj>" + cnpj + "</cnpj><razaosocial>Maria da Silva</razaosocial>"
           "<observacoes>cliente nova</observacoes>" + customer + "</cliente>"
           "<itens>" + itens + "</itens>"
           "<totais><totalprodutos>1.250,50</totalprodutos><totalpedido>1.200,50</totalpedido>"
           "<totaldescontos>50</totaldescontos></totais>" + extra + "</pedido>";
  }
};

std::string Document(std::initializer_list<Order> orders,
                     std::string_view prolog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>") {
  std::string xml = std::string(prolog) + "<pedidos>";
  for (const auto& o : orders) xml += o.Xml();
  return xml + "</pedidos>";
}

class XmlOrcamentosTest : public ::testing::Test {
 protected:
  XmlOrcamentosTest() : env_(XmlOrcamentosSchema(), false), params_(env_.main().params()) {}

  // A session of ANA's.
  RemoteTcpClient& Session() {
    if (!client_) {
      client_ = service_.Connect();
      client_->Call("TOrvSrvDbaLoginUsuario", "SetLogin", {"ANA"});
      client_->Call("TOrvSrvDbaLoginUsuario", "SetSenha", {Sha256HexUpper("segredo")});
      EXPECT_EQ(boost::json::serialize(client_->Call("TOrvSrvDbaLoginUsuario", "IsLogin")), R"({"result":[true]})");
    }
    return *client_;
  }

  // The answer document, or the error's status and text.
  std::string SetXml(const std::string& xml) {
    const auto reply = Session().Call("TOrvSrvXmlOrcamentos", "SetXml", {xml});
    if (const auto* error = reply.as_object().if_contains("error")) {
      return "error " + boost::json::serialize(reply.at("status")) + ": " + std::string(error->as_string());
    }
    return std::string(reply.at("result").as_array().at(0).as_string());
  }

  void Run(std::string_view sql) { env_.main().run(sql); }
  long long Count(std::string_view sql) const { return test::QueryInt(env_.main(), sql); }
  std::string Text(std::string_view sql) const { return test::DomainTestEnv::queryText(env_.main(), sql); }
  long long Rows() const {
    return Count("select (select count(*) from ORCAMENTO) + (select count(*) from ORC_CORP) + "
                 "(select count(*) from CLIENTES) + (select count(*) from ENDERECO_ENTREGA) + "
                 "(select count(*) from DESTINATARIO_WEB) + (select count(*) from CLIENTES_VENDEDOR_OBS) + "
                 "(select count(*) from MOVIMENTO_TIPO_ENTREGA) + (select count(*) from FX_ORVREP_PROCEDURES) "
                 "from RDB$DATABASE");
  }

  test::DomainTestEnv env_;
  test::DefaultParamsScope params_;
  test::TempDir dir_{"xmlorc"};
  test::ServiceSetup service_;
  std::unique_ptr<RemoteTcpClient> client_;
};

TEST_F(XmlOrcamentosTest, ADocumentWithoutOrdersIsAnsweredWithAnEmptyList) {
  EXPECT_EQ(SetXml("<pedidos></pedidos>"), Answer(""));
  EXPECT_EQ(SetXml("  <pedidos/>\n"), Answer(""));
  EXPECT_EQ(Rows(), 0);
}

TEST_F(XmlOrcamentosTest, ImportsAnOrderWithANewCustomerItsAddressesAndItsItems) {
  Order o;
  o.customer =
      "<fantasia>Loja da Maria</fantasia><pessoa>F</pessoa><contato>joão</contato><email>m@x.com</email>"
      "<facebook> fb.com/maria </facebook><instagram>@maria</instagram><twitter>  </twitter>"
      "<endereco><logradouro>Rua A</logradouro><numero>10</numero><bairro>Centro</bairro>"
      "<nomecidade>Curitiba</nomecidade><uf>PR</uf><cep>80000-000</cep><codigocidade>4106902</codigocidade></endereco>"
      "<enderentr><logradouro> Rua B </logradouro><numero></numero><bairro>Batel</bairro>"
      "<nomecidade>curitiba</nomecidade><uf>pr</uf></enderentr>";
  o.items = {{"1", "A100", "4", "<gd01>2</gd01><gd02>3</gd02>"}, {"2", " ", "9"}, {"3", "E500", "7"}};
  Run("insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('20CLI', 1, '12');");
  EXPECT_EQ(SetXml(Document({o})), Answer("<pedido>501</pedido><orcamento>120</orcamento>"));

  EXPECT_EQ(Text("select CLIENTE || '|' || NOME_CLIENTE || '|' || VENDEDOR || '|' || ORVREP_PEDIDO || '|' || "
                 "DOCUMENTO || '|' || cast(ORVREP_HASHCODE as varchar(20)) || '|' || SITUACAO || '|' || "
                 "CLASSIFICACAO || '|' || TIPO_CLIENTE || '|' || NOME_COND_PGTO || '|' || EMISSAO || '|' || "
                 "ENTREGA || '|' || cast(TOTAL_NOTA * 10 as integer) || '|' || "
                 "cast(ADICIONAIS as varchar(40)) || '|' || coalesce(EXPED_PESO_BRUTO, '') || '|' || FRETE_CONTA "
                 "from ORCAMENTO"),
            "50|Maria da Silva|7|501|501|H-501|OC|ORCORVREP|CLI|30 DIAS|05-NOV-2026|20-NOV-2026|12005|"
            "entregar cedo||1");
  EXPECT_EQ(Text("select NOME || '|' || CPF || '|' || FANTASIA || '|' || cast(OBSERVACOES as varchar(40)) || '|' || "
                 "CONTATO || '|' || CLASS || '|' || ENDERECO_COB || '|' || BAIRRO_COB || '|' || SEQ_IE || '|' || "
                 "ORVREP_CLIENTE || '|' || VEND_COD_01 || '|' || TIPO || '|' || COND_PGTO || '|' || COD_IBGE || "
                 "'|' || ATIVO from CLIENTES"),
            "Maria da Silva|123.456.789-09|Loja da Maria|CLIENTE NOVA|JOÃO|12|Rua A, 10|Centro|0|33|7|BOL|10|4106902|SIM");
  EXPECT_EQ(Text("select SEQUENCIA || '|' || IDENTIFICACAO || '|' || CODIGO || '|' || LOGRADOURO || '|' || "
                 "LOGRADOURO_NUMERO || '|' || BAIRRO || '|' || CODIGO_CIDADE from ENDERECO_ENTREGA"),
            "0|ENDER.ENTREGA|50|Rua B|S/N|Batel|4106902");
  EXPECT_EQ(Text("select list(TIPO_WEB || '=' || URL_WEB, ' ') from (select TIPO_WEB, URL_WEB from DESTINATARIO_WEB "
                 "where TIPO_PESSOA = 'CLI' and CODIGO_PESSOA = 50 order by TIPO_WEB)"),
            "4=fb.com/maria 5=@maria");
  EXPECT_EQ(Text("select CLIENTE || '|' || OBS from CLIENTES_VENDEDOR_OBS"), "50|CLIENTE NOVA");
  // The sizes' sum replaces the quantity; an item without a product is skipped
  // and the keys keep the document's numbers.
  EXPECT_EQ(Text("select list(CODIGO || ':' || cast(SAIDA as integer) || ':' || GD01 || ':' || GD02 || ':' || "
                 "cast(TOTAL_PRODUTO_BRUTO * 1000 as integer) || ':' || SEQ || ':' || DOCUMENTO, ' ') from "
                 "(select * from ORC_CORP order by SEQ)"),
            "P120-A100-1:5:2.000000000000000:3.000000000000000:1250560:1:501 "
            "P120-E500-3:7:0.000000000000000:0.000000000000000:1250560:3:501");
  EXPECT_EQ(Text("select MOVIMENTO || ',' || LANCAMENTO || ',' || TIPO_ENTREGA from MOVIMENTO_TIPO_ENTREGA"),
            "0,120,3");
  EXPECT_EQ(Count("select count(*) from FX_ORVREP_PROCEDURES"), 0);  // "421FAT" and "001SRP" off
}

// A number a generator gives is never the caller's to choose: a rep's
// inserts through the table classes take theirs from the generators (or one
// Sequence handed his session), and the intake passes over numbers a program
// wrote rows under ahead of the generators, saying so in the log; no order is
// refused for either.
TEST_F(XmlOrcamentosTest, AKeyTakenAheadRefusesNoOrder) {
  auto& c = Session();
  const auto call = [&](const char* cls, const char* method, boost::json::array args = {}) {
    return boost::json::serialize(c.Call(cls, method, args));
  };
  EXPECT_EQ(call("TOrvSrvDbaOrcamento", "Sequence", {0}), R"({"result":[120]})");
  // quotes under the numbers the generator gives next, and the highest a column holds
  for (const std::int64_t ahead : {121, 122, 2147483647}) {
    call("TOrvSrvDbaOrcamento", "Default");
    call("TOrvSrvDbaOrcamento", "SetCodigo", {ahead});
    call("TOrvSrvDbaOrcamento", "SetVendedor", {7});
    call("TOrvSrvDbaOrcamento", "SetFilial", {1});
    EXPECT_EQ(call("TOrvSrvDbaOrcamento", "Insert"), R"({"result":[true]})");
  }
  EXPECT_EQ(call("TOrvSrvDbaOrcamento", "GetCodigo"), R"({"result":[122]})");
  call("TOrvSrvDbaClientes", "SetCodigo", {50});
  call("TOrvSrvDbaClientes", "SetNome", {"ADIANTADO"});
  call("TOrvSrvDbaClientes", "SetVendCod01", {7});
  EXPECT_EQ(call("TOrvSrvDbaClientes", "Insert"), R"({"result":[true]})");
  // a number Sequence handed the session is its own to insert under, once
  EXPECT_EQ(call("TOrvSrvDbaOrcamento", "Sequence", {1}), R"({"result":[123]})");
  for (const char* expected : {"123", "124"}) {
    call("TOrvSrvDbaOrcamento", "SetCodigo", {123});
    EXPECT_EQ(call("TOrvSrvDbaOrcamento", "Insert"), R"({"result":[true]})");
    EXPECT_EQ(call("TOrvSrvDbaOrcamento", "GetCodigo"), std::string(R"({"result":[)") + expected + "]}");
  }
  EXPECT_EQ(Text("select list(CODIGO, ' ') from (select CODIGO from ORCAMENTO order by CODIGO)"),
            "120 121 122 123 124");
  EXPECT_EQ(Text("select list(CODIGO, ' ') from CLIENTES"), "50");

  // a program that writes rows under keys of its own, ahead of the generators
  Run("insert into ORCAMENTO (CODIGO, FATURA) values (125, 'ERP');"
      "insert into ORCAMENTO (CODIGO, FATURA) values (126, 'ERP');"
      "insert into CLIENTES (CODIGO, NOME) values (51, 'ERP');");
  Order second;
  second.lancamento = "502";
  second.hash = "H-502";
  EXPECT_EQ(SetXml(Document({Order{}, second})), Answer("<pedido>501</pedido><orcamento>127</orcamento>"
                                                        "<pedido>502</pedido><orcamento>128</orcamento>"));
  EXPECT_EQ(Text("select list(distinct CLIENTE) from ORCAMENTO where CODIGO in (127, 128)"), "52");
  const std::string log = service_.Log();
  EXPECT_NE(log.find("GEN_ORCAMENTO deu números já usados em ORCAMENTO, pulados: 125, 126; usado 127"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("GEN_CLIENTES deu números já usados em CLIENTES, pulados: 51; usado 52"), std::string::npos)
      << log;
}

TEST_F(XmlOrcamentosTest, AnOrderSentAgainIsAnsweredWithItsQuoteAndWritesNothing) {
  Run(R"(
insert into FX_ORVREP_CLIENTES (CLIENTE, CNPJ) values (8, '123.456.789-09');
insert into CLIENTES (CODIGO, NOME) values (8, 'MARIA S.');
)");
  Order byHash;
  Order byNumber;
  byNumber.lancamento = "502";
  byNumber.hash = "";
  Order neither;
  neither.lancamento = "0";
  neither.hash = "";
  neither.extra = "";
  const std::string document = Document({byHash, byNumber, neither});
  EXPECT_EQ(SetXml(document), Answer("<pedido>501</pedido><orcamento>120</orcamento>"
                                     "<pedido>502</pedido><orcamento>121</orcamento>"
                                     "<pedido>0</pedido><orcamento>122</orcamento>"));
  const auto before = Rows();
  // Each sent again is answered with its number and its quote, as the first
  // time; the one with neither a hash nor a number is never recognised.
  EXPECT_EQ(SetXml(document), Answer("<pedido>501</pedido><orcamento>120</orcamento>"
                                     "<pedido>502</pedido><orcamento>121</orcamento>"
                                     "<pedido>0</pedido><orcamento>123</orcamento>"));
  EXPECT_EQ(Count("select count(*) from ORCAMENTO"), 4);
  EXPECT_EQ(Rows(), before + 2);  // that quote and its item
  // An empty hash never matches a quote of another origin without one.
  Run("update ORCAMENTO set ORVREP_HASHCODE = '' where CODIGO = 122;");
  byNumber.lancamento = "503";
  EXPECT_EQ(SetXml(Document({byNumber})), Answer("<pedido>503</pedido><orcamento>124</orcamento>"));
}

TEST_F(XmlOrcamentosTest, AnOrderAnotherSessionIsImportingWaitsForItAndFindsItsQuote) {
  Session();
  std::optional<TOrderClaim> first(std::in_place, "hash:H-501");  // another session is at it
  std::atomic<bool> done = false;
  std::string answer;
  std::thread second([&] {
    answer = SetXml(Document({Order()}));
    done = true;
  });
  while (TOrderClaim::Waiting() == 0 && !done) std::this_thread::yield();
  EXPECT_FALSE(done) << "imported without waiting: " << answer;
  Run("insert into ORCAMENTO (CODIGO, ORVREP_HASHCODE) values (90, 'H-501');");  // what the first one wrote
  first.reset();
  second.join();
  EXPECT_EQ(answer, Answer("<pedido>501</pedido><orcamento>90</orcamento>"));
  EXPECT_EQ(Count("select count(*) from ORCAMENTO"), 1);
}

// Eight sessions send an order each for one new customer at the same moment,
// on a Firebird server: one customer, whose code every quote carries.
TEST(XmlOrcamentosConcurrency, OrdersOfOneNewDocumentAtOnceMakeOneCustomer) {
  const auto server = test::serverParams();
  if (!server) GTEST_SKIP() << "no Firebird server (set ORV_TEST_FB_SERVER, e.g. by scripts/fbserver.sh)";
  constexpr unsigned kSessions = 8;
  test::DomainTestEnv env(*server, XmlOrcamentosSchema());
  test::DefaultParamsScope params(env.main().params());
  test::ServiceSetup service(kSessions);
  std::vector<std::unique_ptr<RemoteTcpClient>> sessions;
  for (unsigned i = 0; i < kSessions; ++i) {
    sessions.push_back(service.Connect());
    sessions.back()->Call("TOrvSrvDbaLoginUsuario", "SetLogin", {"ANA"});
    sessions.back()->Call("TOrvSrvDbaLoginUsuario", "SetSenha", {Sha256HexUpper("segredo")});
    ASSERT_EQ(boost::json::serialize(sessions.back()->Call("TOrvSrvDbaLoginUsuario", "IsLogin")),
              R"({"result":[true]})");
  }
  std::vector<std::string> answers(kSessions);
  std::atomic<unsigned> ready = 0;
  std::vector<std::thread> senders;
  for (unsigned i = 0; i < kSessions; ++i) {
    senders.emplace_back([&, i] {
      Order o;
      o.lancamento = std::to_string(801 + i);
      o.hash = "H-" + o.lancamento;
      const std::string xml = Document({o});
      ++ready;
      while (ready < kSessions) std::this_thread::yield();
      answers[i] = boost::json::serialize(sessions[i]->Call("TOrvSrvXmlOrcamentos", "SetXml", {xml}));
    });
  }
  for (auto& t : senders) t.join();
  for (unsigned i = 0; i < kSessions; ++i) {
    EXPECT_NE(answers[i].find("<pedido>" + std::to_string(801 + i) + "</pedido><orcamento>"), std::string::npos)
        << answers[i];
  }
  const auto count = [&](std::string_view sql) { return test::QueryInt(env.main(), sql); };
  EXPECT_EQ(count("select count(*) from CLIENTES where CPF = '123.456.789-09'"), 1);
  EXPECT_EQ(count("select count(*) from ORCAMENTO"), kSessions);
  EXPECT_EQ(count("select count(distinct CLIENTE) from ORCAMENTO"), 1);
  EXPECT_EQ(count("select count(*) from CLIENTES_VENDEDOR_OBS"), 1);  // the salesman's note once
}

// A new document's key kept by another writer of it (another service's order
// of that customer stuck in its transaction): an order for the document waits
// for it three times, then is refused naming the document, and the service
// logs a warning naming the row; nothing is written. The customers' country
// row kept by an ERP screen stops no new customer.
TEST_F(XmlOrcamentosTest, ARowHeldElsewhereRefusesTheOrderInBoundedTimeAndIsLogged) {
  test::DefaultParamsScope shortWait(test::WithShortLockWait(env_.main().params()));
  Session();
  {
    const test::HeldRow country(env_.main(), "update PAISES set NOME_PAIS = NOME_PAIS where CODIGO_PAIS = 23");
    Order other;
    other.lancamento = "502";
    other.hash = "H-502";
    other.cnpj = "52998224725";
    EXPECT_EQ(SetXml(Document({other})), Answer("<pedido>502</pedido><orcamento>120</orcamento>"));
  }
  const auto before = Rows();
  const test::HeldRow held(env_.main(), test::HoldingWriteKey(CustomerDocumentKey("123.456.789-09")));
  const std::string answer =
      test::ExpectRefusedAfterThreeWaits("XML SetXml", [&] { return SetXml(Document({Order{}})); });
  EXPECT_EQ(answer, Answer("<pedido>501</pedido><erro>Cliente 123.456.789-09 não gravado: o cadastro de clientes "
                           "está em uso por outra gravação. Tente novamente.</erro>"));
  EXPECT_NE(service_.Log().find("Registro bloqueado por outra transação: ORV_GRAVACOES_EM_CURSO CLIENTE 123.456.789-09 "
                                "(cliente 123.456.789-09, 3 tentativas)"),
            std::string::npos)
      << service_.Log();
  EXPECT_EQ(Rows(), before);
}

// A row met after the order's numbers were drawn (the quote's delivery type,
// which another writer updates and commits while the order waits on it): the
// order goes through on its next attempt with the numbers the first drew.
TEST_F(XmlOrcamentosTest, TheAttemptAfterALockConflictKeepsTheNumbersDrawn) {
  Session();
  Run("insert into MOVIMENTO_TIPO_ENTREGA (MOVIMENTO, LANCAMENTO, TIPO_ENTREGA) values (0, 120, 1);");
  test::HeldRow held(env_.main(),
                     "update MOVIMENTO_TIPO_ENTREGA set TIPO_ENTREGA = 2 where MOVIMENTO = 0 and LANCAMENTO = 120");
  std::thread writer([&] {
    // commits once the order waits on the row (or after 30 s, the test then failing)
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until &&
           Count("select count(*) from MON$STATEMENTS where MON$STATE = 1 and MON$ATTACHMENT_ID <> "
                 "CURRENT_CONNECTION and MON$SQL_TEXT containing 'into MOVIMENTO_TIPO_ENTREGA'") == 0) {
      std::this_thread::yield();
    }
    held.Commit();
  });
  const std::string answer = SetXml(Document({Order{}}));
  writer.join();
  EXPECT_NE(answer.find("<orcamento>120</orcamento>"), std::string::npos) << answer;
  EXPECT_EQ(Count("select gen_id(GEN_ORCAMENTO, 0) from RDB$DATABASE"), 120);
  EXPECT_EQ(Count("select gen_id(GEN_CLIENTES, 0) from RDB$DATABASE"), 50);
  EXPECT_EQ(Count("select count(*) from CLIENTES"), 1);
  EXPECT_EQ(Text("select TIPO_ENTREGA from MOVIMENTO_TIPO_ENTREGA where LANCAMENTO = 120"), "3");
}

// A row met after the order's numbers were drawn and held through every
// attempt (an ERP screen left open on the quote's delivery type): the refusal
// and the warning name that row, not the customers' country row, and the
// numbers drawn go to the next order, so the refusal burns none.
TEST_F(XmlOrcamentosTest, ARowHeldAfterTheNumbersWereDrawnIsNamedAndBurnsNoNumber) {
  test::DefaultParamsScope shortWait(test::WithShortLockWait(env_.main().params()));
  Session();
  Run("insert into MOVIMENTO_TIPO_ENTREGA (MOVIMENTO, LANCAMENTO, TIPO_ENTREGA) values (0, 120, 1);");
  {
    const test::HeldRow held(
        env_.main(), "update MOVIMENTO_TIPO_ENTREGA set TIPO_ENTREGA = 2 where MOVIMENTO = 0 and LANCAMENTO = 120");
    const std::string answer =
        test::ExpectRefusedAfterThreeWaits("XML SetXml", [&] { return SetXml(Document({Order{}})); });
    EXPECT_EQ(answer, Answer("<pedido>501</pedido><erro>Pedido Nº 501 não gravado: o registro "
                             "MOVIMENTO_TIPO_ENTREGA 0/120 está em uso por outra gravação. Tente novamente.</erro>"));
    EXPECT_NE(service_.Log().find("Registro bloqueado por outra transação: MOVIMENTO_TIPO_ENTREGA 0/120 (pedido 501 "
                                  "do app, 3 tentativas)"),
              std::string::npos)
        << service_.Log();
    EXPECT_EQ(service_.Log().find("PAISES 23"), std::string::npos) << service_.Log();
    EXPECT_EQ(Rows(), 1);  // the held row alone
  }
  const std::string answer = SetXml(Document({Order{}}));
  EXPECT_NE(answer.find("<orcamento>120</orcamento>"), std::string::npos) << answer;
  EXPECT_EQ(Count("select gen_id(GEN_ORCAMENTO, 0) from RDB$DATABASE"), 120);
  EXPECT_EQ(Count("select gen_id(GEN_CLIENTES, 0) from RDB$DATABASE"), 50);
}

// Orders waiting on a held row take at most their share of the TCP call
// slots (one of the two here): an order that meets the row past it is refused
// at once with the held row's text, and a new login and a read are answered
// meanwhile; once the row is let go the order that waited is imported. (The
// row is the customers' country row an ERP screen keeps, which new customers
// take turns on without the write keys' table: a write key is only ever one
// of our writes, waited for without a place.)
TEST_F(XmlOrcamentosTest, OrdersWaitingOnAHeldRowTakeAShareOfTheCallSlots) {
  using namespace std::chrono;
  Run("drop table ORV_GRAVACOES_EM_CURSO;");
  const auto logIn = [&] {
    auto client = service_.Connect();
    client->Call("TOrvSrvDbaLoginUsuario", "SetLogin", {"ANA"});
    client->Call("TOrvSrvDbaLoginUsuario", "SetSenha", {Sha256HexUpper("segredo")});
    EXPECT_EQ(boost::json::serialize(client->Call("TOrvSrvDbaLoginUsuario", "IsLogin")), R"({"result":[true]})");
    return client;
  };
  const auto setXml = [](RemoteTcpClient& client, const std::string& xml) {
    return boost::json::serialize(client.Call("TOrvSrvXmlOrcamentos", "SetXml", {xml}));
  };
  auto first = logIn(), second = logIn();
  std::future<std::string> waiting;
  {
    const test::HeldRow held(env_.main(), "update PAISES set NOME_PAIS = NOME_PAIS where CODIGO_PAIS = 23");
    auto a = std::async(std::launch::async, [&] { return setXml(*first, Document({Order{}})); });
    auto b = std::async(std::launch::async, [&] {
      return setXml(*second, Document({Order{.lancamento = "502", .hash = "H-502", .cnpj = "52998224725"}}));
    });
    // one is refused at once, the other waits on the row
    auto answered = test::FirstAnswered(a, b);
    const std::string refused = answered.first;
    waiting = std::move(answered.second);
    EXPECT_NE(refused.find("o cadastro de clientes está em uso por outra gravação"), std::string::npos) << refused;
    for (int round = 0; round < 3; ++round) {
      const auto started = steady_clock::now();
      auto client = logIn();  // a login, and IsLogin a read
      const auto took = duration_cast<milliseconds>(steady_clock::now() - started);
      std::printf("[ TCP ] login beside an order waiting on a held row: %lld ms\n",
                  static_cast<long long>(took.count()));
    }
    // answered while the other still waits: none queued behind it, however long it took
    EXPECT_NE(waiting.wait_for(seconds(0)), std::future_status::ready);
    EXPECT_NE(service_.Log().find("recusada sem esperar; 1 chamadas (chamadas TCP)"), std::string::npos)
        << service_.Log();
  }
  const std::string imported = waiting.get();
  EXPECT_NE(imported.find("<orcamento>"), std::string::npos) << imported;
}

// The stop ends the import between orders: the orders done stay whole, each
// in its own transaction, and the answer names the rest as not imported.
TEST_F(XmlOrcamentosTest, AStopEndsTheImportBetweenOrdersAndAnswersWhatWasDone) {
  Session();
  Order o[5];
  for (int i = 0; i < 5; ++i) {
    o[i].lancamento = std::to_string(701 + i);
    o[i].hash = "H-" + o[i].lancamento;
  }
  std::optional<TOrderClaim> held(std::in_place, "hash:H-702");  // the second order waits for it
  std::string answer;
  std::thread import([&] {
    try {
      answer = SetXml(Document({o[0], o[1], o[2], o[3], o[4]}));
    } catch (const std::exception& e) {
      answer = std::string("no answer: ") + e.what();
    }
  });
  while (TOrderClaim::Waiting() == 0) std::this_thread::yield();
  std::thread stop([&] { service_.Server().Stop(); });
  while (service_.Server().Started()) std::this_thread::yield();
  held.reset();  // the second order goes on; the stop is seen before the third
  import.join();
  stop.join();
  std::string rest;
  for (int i = 2; i < 5; ++i)
    rest += "<pedido>" + o[i].lancamento + "</pedido><erro>" + std::string(kNaoImportadoParada) + "</erro>";
  EXPECT_EQ(answer, Answer("<pedido>701</pedido><orcamento>120</orcamento><pedido>702</pedido><orcamento>121</orcamento>" +
                           rest));
  EXPECT_EQ(Text("select list(CODIGO, ',') from (select CODIGO from ORCAMENTO order by CODIGO)"), "120,121");
  EXPECT_EQ(Text("select list(CODIGO, ' ') from (select CODIGO from ORC_CORP order by CODIGO)"),
            "P120-A100-1 P121-A100-1");
}

// An order is the logged-in rep's: written for the rep's salesman, on a
// branch, price table, payment term and charge type of the rep's lists;
// another salesman only for a rep who may see other salesmen's data, and
// only one that exists. A refusal names the element and writes nothing.
TEST_F(XmlOrcamentosTest, AnOrderIsTheLoggedInRepsOnTheRepsLists) {
  Run("update USUARIOS set VISUALIZAR_OUTROS = 'N' where CODIGO = 15;"
      "insert into FX_ORVREP_USUARIOS_FILIAL (USUARIO, CODIGO_FILIAL) values (15, 9);");  // no FILIAL 9
  const struct {
    std::string Order::*field;
    const char* element;
    std::string value, reason;
  } refused[] = {
      {&Order::vendedor, "codigovendedor", "2", "Vendedor 2 não liberado para o usuário"},
      {&Order::empresa, "codigoempresa", "7", "Filial 7 não liberada para o usuário"},
      {&Order::empresa, "codigoempresa", "9", "Filial 9 não liberada para o usuário"},
      {&Order::empresa, "codigoempresa", "", "Filial 0 não liberada para o usuário"},
      {&Order::tabela, "tabelapreco", "3", "Tabela de preço 3 não liberada para o usuário"},  // not in ANA's list
      {&Order::condpgto, "condpgto", "99", "Condição de pagamento 99 não liberada para o usuário"},
      {&Order::cobranca, "tipocobranca", "XYZ", "Tipo de cobrança \"XYZ\" não liberado para o usuário"},
      {&Order::cobranca, "tipocobranca", "BOLETO", "Tipo de cobrança \"BOLETO\" não liberado para o usuário"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(std::string(r.element) + "=" + r.value);
    Order o;
    o.*r.field = r.value;
    EXPECT_EQ(SetXml(Document({o})), Answer("<erro>Pedido Nº 501 é Inválido. Campo \"" + std::string(r.element) +
                                            "\": " + r.reason + "</erro>"));
  }
  EXPECT_EQ(Rows(), 0);

  Order own;  // no salesman named: the rep's own
  own.vendedor = "";
  EXPECT_EQ(SetXml(Document({own})), Answer("<pedido>501</pedido><orcamento>120</orcamento>"));
  EXPECT_EQ(Text("select O.VENDEDOR || '|' || I.VEND01 || '|' || C.VEND_COD_01 from ORCAMENTO O "
                 "join ORC_CORP I on I.NOTA = O.CODIGO join CLIENTES C on C.CODIGO = O.CLIENTE"),
            "7|7|7");

  Run("update USUARIOS set VISUALIZAR_OUTROS = 'S' where CODIGO = 15;");
  Order other;
  other.lancamento = "502";
  other.hash = "H-502";
  other.vendedor = "8";
  Order unknown;
  unknown.lancamento = "503";
  unknown.hash = "H-503";
  unknown.vendedor = "99";
  EXPECT_EQ(SetXml(Document({other, unknown})),
            Answer("<pedido>502</pedido><orcamento>121</orcamento>"
                   "<erro>Pedido Nº 503 é Inválido. Campo \"codigovendedor\": Vendedor 99 não cadastrado</erro>"));
  EXPECT_EQ(Text("select VENDEDOR from ORCAMENTO where CODIGO = 121"), "8");
  EXPECT_EQ(Count("select count(*) from ORCAMENTO"), 2);
}

// A new customer whose document fails its check digits, bare or formatted,
// is not made: its order is refused and writes nothing.
TEST_F(XmlOrcamentosTest, ADocumentWithWrongCheckDigitsMakesNoCustomer) {
  for (const char* cnpj : {"12345678900", "123.456.789-00"}) {
    SCOPED_TRACE(cnpj);
    Order o;
    o.cnpj = cnpj;
    const std::string answer = SetXml(Document({o}));
    EXPECT_NE(answer.find("CPF/CNPJ inválido: o cliente 123.456.789-00 não pode ser gravado."), std::string::npos)
        << answer;
    EXPECT_EQ(answer.find("<orcamento>"), std::string::npos) << answer;
  }
  EXPECT_EQ(Rows(), 0);
}

TEST_F(XmlOrcamentosTest, ItemChecksRefuseTheirOrderOnly) {
  Order inactive;  // a product refused ends the check of its order
  inactive.lancamento = "601";
  inactive.items = {{"1", "C300"}, {"2", "A100", "1", "<gd03>1</gd03>"}};
  Order sizes;  // a size refused goes on with the next item
  sizes.lancamento = "602";
  sizes.items = {{"1", "A100", "1", "<gd03> 1,5 </gd03>"}, {"2", "C300"}};
  Order thousand;  // "1.000" is checked as the 1000 it would be stored as
  thousand.lancamento = "603";
  thousand.items = {{"1", "A100", "1", "<gd03>1.000</gd03>"}};
  Order negative;  // a negative quantity, of a size outside the grid or of the item, is refused
  negative.lancamento = "605";
  negative.items = {{"1", "A100", "1", "<gd01>2</gd01><gd09>-1</gd09>"}, {"2", "E500", "-2"}};
  Order valid;
  valid.lancamento = "604";
  valid.hash = "H-604";
  EXPECT_EQ(SetXml(Document({inactive, sizes, thousand, negative, valid})),
            Answer("<erro>Pedido Nº 601 é Inválido. Item \"C300\" Inativo e/ou Bloqueado!</erro>"
                   "<erro>Pedido Nº 602 é Inválido. O Tamanho \"posição 03\" da Referência \"A100\" está Inativa! "
                   "Remover e/ou Alterar Do Pedido</erro>"
                   "<erro>Pedido Nº 602 é Inválido. Item \"C300\" Inativo e/ou Bloqueado!</erro>"
                   "<erro>Pedido Nº 603 é Inválido. O Tamanho \"posição 03\" da Referência \"A100\" está Inativa! "
                   "Remover e/ou Alterar Do Pedido</erro>"
                   "<erro>Pedido Nº 605 é Inválido. Item \"A100\": quantidade negativa na posição 09 da grade</erro>"
                   "<erro>Pedido Nº 605 é Inválido. Item \"E500\": quantidade negativa</erro>"
                   "<pedido>604</pedido><orcamento>120</orcamento>"));
  EXPECT_EQ(Text("select cast(GD03 as integer) from ORC_CORP"), "0");
  EXPECT_EQ(Count("select count(*) from ORCAMENTO"), 1);
}

// A size of the product's grid whose quantity is not a number would be stored
// as 0: the order is refused naming the size, as for a negative one. On a size
// the grid does not have, nothing of it is kept either way.
TEST_F(XmlOrcamentosTest, ASizeQuantityThatIsNotANumberIsRefusedNamingTheSize) {
  const struct {
    const char* sizes;
    const char* refusal;
  } cases[] = {
      {"<gd01>abc</gd01>", "Item \"A100\": quantidade \"abc\" inválida na posição 01 da grade"},
      {"<gd02>0x10</gd02>", "Item \"A100\": quantidade \"0x10\" inválida na posição 02 da grade"},
      {"<gd01>2</gd01><gd02></gd02>", "Item \"A100\": quantidade \"\" inválida na posição 02 da grade"},
  };
  int n = 610;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sizes);
    Order o;
    o.lancamento = std::to_string(++n);
    o.hash = "H-" + o.lancamento;
    o.items = {{"1", "A100", "2", c.sizes}};
    EXPECT_EQ(SetXml(Document({o})), Answer("<erro>Pedido Nº " + o.lancamento + " é Inválido. " + c.refusal + "</erro>"));
  }
  EXPECT_EQ(Rows(), 0);
  Order off;
  off.items = {{"1", "A100", "2", "<gd01> 1,5 </gd01><gd09>abc</gd09>"}};
  EXPECT_EQ(SetXml(Document({off})), Answer("<pedido>501</pedido><orcamento>120</orcamento>"));
  EXPECT_EQ(Text("select cast(GD01 * 10 as integer) || '|' || cast(GD09 as integer) from ORC_CORP"), "15|0");
}

// A rep whose price-table list is empty or null is offered every table by the
// class his app syncs them from; his ordinary order on any of them is his.
TEST_F(XmlOrcamentosTest, ARepWithoutAPriceTableListIsOfferedEveryTableAndOrdersOnAnyOfThem) {
  int n = 620;
  for (const char* list : {"''", "null"}) {
    SCOPED_TRACE(list);
    Run(std::string("update FX_ORVREP_USUARIOS set LISTA_TABELAS = ") + list + " where CODIGO_USUARIO = 15;");
    client_.reset();  // the list is read at the login
    EXPECT_EQ(boost::json::serialize(Session().Call("TOrvSrvDbaLoginUsuario", "GetTabelas")), R"({"result":[""]})");
    const std::string offered = boost::json::serialize(Session().Call("TOrvSrvDbaOrvAdmTabelas", "GetTabelas", {""}));
    for (const char* name : {"VAREJO", "ATACADO", "PROMO"}) EXPECT_NE(offered.find(name), std::string::npos) << offered;
    for (const char* table : {"1", "2", "3"}) {
      SCOPED_TRACE(table);
      Order o;
      o.lancamento = std::to_string(++n);
      o.hash = "H-" + o.lancamento;
      o.tabela = table;
      EXPECT_NE(SetXml(Document({o})).find("<pedido>" + o.lancamento + "</pedido><orcamento>"), std::string::npos);
    }
    EXPECT_EQ(Count("select count(*) from ORCAMENTO where TABELA = 2"), list[0] == '\'' ? 1 : 2);
  }
}

// The new customer's document is stored formatted, the form customers are
// looked up by. The ERP's customer view lists CLIENTES; the test's view is fed
// from it by hand.
TEST_F(XmlOrcamentosTest, AReturningCustomerTypingBareDigitsIsFoundNotCopied) {
  Order first;
  EXPECT_EQ(SetXml(Document({first})), Answer("<pedido>501</pedido><orcamento>120</orcamento>"));
  EXPECT_EQ(Text("select CPF from CLIENTES"), "123.456.789-09");
  Run("insert into FX_ORVREP_CLIENTES (CLIENTE, CNPJ) select CODIGO, CPF from CLIENTES;");
  Order second;
  second.lancamento = "502";
  second.hash = "H-502";
  EXPECT_EQ(SetXml(Document({second})), Answer("<pedido>502</pedido><orcamento>121</orcamento>"));
  EXPECT_EQ(Count("select count(*) from CLIENTES"), 1);
  EXPECT_EQ(Text("select list(CLIENTE) from ORCAMENTO"), "50,50");
}

TEST_F(XmlOrcamentosTest, AKnownCustomerIsUsedAsStored) {
  Run(R"(
insert into FX_ORVREP_CLIENTES (CLIENTE, CNPJ) values (8, '123.456.789-09');
insert into CLIENTES (CODIGO, NOME, CPF, CLASS) values (8, 'MARIA S.', '123.456.789-09', 3);
)");
  Order o;
  o.customer = "<enderentr><logradouro>Rua B</logradouro><bairro>Batel</bairro></enderentr>";
  EXPECT_EQ(SetXml(Document({o})), Answer("<pedido>501</pedido><orcamento>120</orcamento>"));
  EXPECT_EQ(Text("select CLIENTE || '|' || NOME_CLIENTE from ORCAMENTO"), "8|MARIA S.");
  EXPECT_EQ(Text("select NOME || '|' || CLASS || '|' || coalesce(OBSERVACOES, '-') from CLIENTES"), "MARIA S.|3|-");
  EXPECT_EQ(Count("select count(*) from CLIENTES"), 1);
  EXPECT_EQ(Count("select count(*) from ENDERECO_ENTREGA"), 0);
  EXPECT_EQ(Count("select count(*) from CLIENTES_VENDEDOR_OBS"), 0);
}

// The customer an order's document names, when stored, is one the rep
// reaches: another salesman's reads as one not there, and is refused writing
// nothing; his own is used, and a user who sees the others' uses any.
TEST_F(XmlOrcamentosTest, AQuoteNamesOnlyACustomerItsWriterReaches) {
  Run(R"(
update USUARIOS set VISUALIZAR_OUTROS = 'N' where CODIGO = 15;
insert into CLIENTES (CODIGO, NOME, CPF, VEND_COD_01) values (8, 'DO BETO', '123.456.789-09', 8);
)");
  const long long before = Rows();
  Order o;
  EXPECT_EQ(SetXml(Document({o})),
            Answer("<pedido>501</pedido><erro>Pedido Nº 501 é Inválido. Cliente 123.456.789-09 não cadastrado</erro>"));
  EXPECT_EQ(Rows(), before);
  EXPECT_EQ(Text("select NOME || '|' || VEND_COD_01 from CLIENTES"), "DO BETO|8");

  // his own, as second salesman
  Run("update CLIENTES set VEND_COD_02 = 7 where CODIGO = 8;");
  EXPECT_EQ(SetXml(Document({o})), Answer("<pedido>501</pedido><orcamento>120</orcamento>"));
  EXPECT_EQ(Text("select CLIENTE from ORCAMENTO"), "8");

  // another's again, for a user who sees the others'
  Run("update CLIENTES set VEND_COD_02 = null where CODIGO = 8;"
      "update USUARIOS set VISUALIZAR_OUTROS = 'S' where CODIGO = 15;");
  Order other;
  other.lancamento = "502";
  other.hash = "H-502";
  EXPECT_EQ(SetXml(Document({other})), Answer("<pedido>502</pedido><orcamento>121</orcamento>"));
  EXPECT_EQ(Text("select list(CLIENTE) from ORCAMENTO"), "8,8");
}

TEST_F(XmlOrcamentosTest, TheDeliveryAddressTakesItsCityFromTheDocumentTheCepTableOrTheCustomer) {
  const struct {
    std::string address, stored;
  } cases[] = {
      {"<logradouro>R</logradouro><numero>5</numero><bairro>B</bairro><codigocidade>77</codigocidade>", "5:77"},
      {"<logradouro>R</logradouro><numero>5</numero><bairro>B</bairro><nomecidade> Curitiba</nomecidade><uf>pr</uf>",
       "5:4106902"},
      {"<logradouro>R</logradouro><bairro>B</bairro><nomecidade>Lapa</nomecidade><uf>PR</uf>", "S/N:99"},
      {"<logradouro> </logradouro><bairro>B</bairro>", ""},  // no street: no address
      {"<logradouro>R</logradouro>", ""},                    // no district either
  };
  int n = 700;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    Order o;
    o.lancamento = std::to_string(++n);
    o.hash = o.lancamento;
    o.cnpj = "";
    o.customer = "<endereco><codigocidade>99</codigocidade></endereco><enderentr>" + c.address + "</enderentr>";
    ASSERT_EQ(SetXml(Document({o})).find("<erro>"), std::string::npos);
    EXPECT_EQ(Text("select coalesce(max(LOGRADOURO_NUMERO || ':' || CODIGO_CIDADE), '') from ENDERECO_ENTREGA "
                   "where CODIGO = (select max(CODIGO) from CLIENTES)"),
              c.stored);
  }
}

// An order answered as imported has what it sent: a text the database could
// not keep whole refuses it, naming the column, and so does a delivery
// address the database refuses; nothing of the order is written.
TEST_F(XmlOrcamentosTest, AnAppsWriteRefusesATextItCannotKeep) {
  const std::string outside = "o texto tem caracteres que a coluna não guarda (fora do código de página WIN1252)";
  Order notes, name, street, city;
  std::string notesXml = Document({notes});
  notesXml.replace(notesXml.find("entregar cedo"), 13, "entregar em Łódź 😀");
  std::string nameXml = Document({name});
  nameXml.replace(nameXml.find("Maria da Silva"), 14, "Maria ✓");
  street.customer = "<enderentr><logradouro>" + std::string(61, 'r') + "</logradouro><bairro>Batel</bairro></enderentr>";
  // the ERP's delivery addresses name a city of its own table
  Run("create table CIDADES (CODIGO integer not null primary key);");
  Run("alter table ENDERECO_ENTREGA add constraint FK_ENDERECO_ENTREGA_CIDADE foreign key (CODIGO_CIDADE) "
      "references CIDADES;");
  city.customer = "<enderentr><logradouro>Rua B</logradouro><bairro>Batel</bairro><codigocidade>77</codigocidade>"
                  "</enderentr>";
  const struct {
    std::string xml, refusal;
  } cases[] = {
      {notesXml, "ADICIONAIS: " + outside},
      {nameXml, "NOME: " + outside},
      {Document({street}),
       "Endereço de entrega não gravado: LOGRADOURO: o texto tem 61 caracteres, a coluna guarda no máximo 60"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    EXPECT_EQ(SetXml(c.xml), Answer("<pedido>501</pedido><erro>" + c.refusal + "</erro>"));
  }
  const std::string cityRefused = SetXml(Document({city}));
  EXPECT_NE(cityRefused.find("<erro>Endereço de entrega não gravado: "), std::string::npos) << cityRefused;
  EXPECT_EQ(Rows(), 0);
}

TEST_F(XmlOrcamentosTest, TheSettingsAddSurchargesTheQuoteUpdateAndTheEmail) {
  Order o;
  o.items = {{"1", "A100"}, {"2", "A100"}};
  o.extra = "<tipoentrega> 0 </tipoentrega>";
  Run("insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('421FAT', 1, 'S');");
  EXPECT_EQ(SetXml(Document({o})), Answer("<pedido>501</pedido><orcamento>120</orcamento>"));
  EXPECT_EQ(Text("select list(NOME || ' ' || ARGUMENTO, '|') from FX_ORVREP_PROCEDURES"),
            "P_PRODUTOS_GRADE_TABELA ORC P120-A100-1|P_PRODUTOS_GRADE_TABELA ORC P120-A100-2");
  EXPECT_EQ(Count("select count(*) from MOVIMENTO_TIPO_ENTREGA"), 0);  // no delivery type

  // "001SRP": the quote update procedure in the order's transaction, then the e-mail.
  Run("delete from LIVRE; delete from FX_ORVREP_PROCEDURES;"
      "insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('001SRP', 1, 'S');");
  std::vector<std::int32_t> mails;
  TOrvSrvXmlOrcamentos import;
  const TOrvActingAs ana(15, 7, "1");  // in the process, as ANA's session
  import.SetEmailSender([&](TOrvAdmMovimento kind, std::int32_t quote) {
    EXPECT_EQ(kind, TOrvAdmMovimento::mvOrcamento);
    mails.push_back(quote);
  });
  o.hash = "H-2";
  o.lancamento = "502";
  EXPECT_EQ(import.SetXml(Document({o})), Answer("<pedido>502</pedido><orcamento>121</orcamento>"));
  EXPECT_EQ(Text("select list(NOME || ' ' || ARGUMENTO, '|') from FX_ORVREP_PROCEDURES"), "P_UPDATE_ORCAMENTO 121");
  EXPECT_EQ(mails, std::vector<std::int32_t>{121});
  // Off: neither.
  Run("delete from LIVRE; delete from FX_ORVREP_PROCEDURES;");
  o.hash = "H-3";
  o.lancamento = "503";
  EXPECT_EQ(import.SetXml(Document({o})), Answer("<pedido>503</pedido><orcamento>122</orcamento>"));
  EXPECT_EQ(Count("select count(*) from FX_ORVREP_PROCEDURES"), 0);
  EXPECT_EQ(mails.size(), 1u);
}

TEST_F(XmlOrcamentosTest, AnOrderTheDatabaseRefusesLeavesNothingBehind) {
  // The database refuses the first order's header, and the customer made for
  // it goes too.
  Run("create exception E_RECUSADO 'orcamento recusado';\n"
      "set term ^;\n"
      "create trigger T_RECUSA for ORCAMENTO before insert as begin\n"
      "  if (new.DOCUMENTO = '501') then exception E_RECUSADO;\n"
      "end^\n"
      "set term ;^");
  Order taken;
  taken.customer = "<enderentr><logradouro>R</logradouro><bairro>B</bairro></enderentr><facebook>f</facebook>";
  Order twice;  // two items under one key: the second is refused, and the order with it
  twice.lancamento = "502";
  twice.hash = "H-502";
  twice.items = {{"1", "A100"}, {"1", "A100"}};
  Order fine;
  fine.lancamento = "503";
  fine.hash = "H-503";
  const auto before = Rows();
  // the first refused with the database's words
  const std::string answer = SetXml(Document({taken, twice, fine}));
  const std::string first = std::string(kHead) + "<pedido>501</pedido><erro>";
  const std::string rest = "</erro><pedido>502</pedido><erro>Item 1 (A100): Registro já cadastrado(a)!</erro>"
                           "<pedido>503</pedido><orcamento>122</orcamento>" + std::string(kTail);
  EXPECT_EQ(answer.rfind(first, 0), 0u) << answer;
  EXPECT_NE(answer.find("ORCAMENTO RECUSADO", first.size()), std::string::npos) << answer;
  EXPECT_EQ(answer.size() >= rest.size() ? answer.substr(answer.size() - rest.size()) : answer, rest);
  EXPECT_EQ(Text("select list(CODIGO, ',') from (select CODIGO from ORCAMENTO order by CODIGO)"), "122");
  EXPECT_EQ(Text("select list(CODIGO, ',') from ORC_CORP"), "P122-A100-1");
  EXPECT_EQ(Count("select count(*) from CLIENTES"), 1);
  EXPECT_EQ(Rows(), before + 5);  // the last order's customer, note, quote, item and delivery type
}

TEST_F(XmlOrcamentosTest, AmpersandsAreTextAndTheAnswerIsEscaped) {
  Order o;
  o.lancamento = "<![CDATA[7</pedido><x>]]>";
  o.customer = "<fantasia>A &amp; B</fantasia><contato>C & D</contato>";
  o.items = {{"1", "C300"}};
  EXPECT_EQ(SetXml(Document({o})),
            Answer("<erro>Pedido Nº 7&lt;/pedido&gt;&lt;x&gt; é Inválido. Item \"C300\" Inativo e/ou "
                   "Bloqueado!</erro>"));
  o.lancamento = "7";
  o.items = {{"1", "A100"}};
  // The unit separators the app leaves go.
  EXPECT_EQ(SetXml("\x1F" + Document({o}) + "\x1F"), Answer("<pedido>7</pedido><orcamento>120</orcamento>"));
  EXPECT_EQ(Text("select FANTASIA || '|' || CONTATO from CLIENTES"), "A &amp; B|C & D");
}

// A character XML 1.0 forbids, sent in the order's number, never reaches the
// answer: a strict reader in the app would refuse it whole.
TEST_F(XmlOrcamentosTest, TheAnswerHoldsNoCharacterXmlForbids) {
  Order o;
  o.lancamento = "12\x01";
  o.items = {{"1", "A100"}};
  const std::string answer = SetXml(Document({o}));
  EXPECT_EQ(answer.find('\x01'), std::string::npos) << answer;
  EXPECT_EQ(answer.find("&#"), std::string::npos) << answer;
  EXPECT_NE(answer.find("<pedido>12</pedido>"), std::string::npos) << answer;
}

TEST_F(XmlOrcamentosTest, DocumentsWithADtdOversizedOrMalformedAreRefusedWhole) {
  // The entity names a real file; nothing may even open it.
  const std::string secret = dir_.path() + "/segredo.txt";
  std::ofstream(secret) << "SEGREDO-DO-SERVIDOR";
  const int watch = ::inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, secret.c_str(), IN_OPEN | IN_ACCESS), 0);
  Order o;
  o.lancamento = "&xxe;";
  const std::string entity = "<!DOCTYPE pedidos [<!ENTITY xxe SYSTEM \"file://" + secret + "\">]>";
  const std::string refused = "error 400: Documento XML recusado: DOCTYPE e entidades não são aceitos";
  EXPECT_EQ(SetXml(Document({o}, "<?xml version=\"1.0\"?>" + entity)), refused);
  EXPECT_EQ(SetXml(Document({o}, "<!doctype pedidos SYSTEM \"file://" + secret + "\">")), refused);
  char events[4096];
  EXPECT_LT(::read(watch, events, sizeof events), 0);  // no event: never opened
  ::close(watch);

  // Without a DTD an entity is only text.
  EXPECT_EQ(SetXml(Document({o})), Answer("<pedido>&amp;xxe;</pedido><orcamento>120</orcamento>"));
  const auto before = Rows();
  EXPECT_EQ(SetXml(std::string(kMaxXmlBytes + 1, ' ')), "error 400: Documento XML maior que o limite de 8 MiB");
  EXPECT_EQ(SetXml(Document({o}) + "<pedidos>").rfind("error 400: Documento XML inválido: ", 0), 0u);
  EXPECT_EQ(SetXml("").rfind("error 400: Documento XML inválido: ", 0), 0u);
  EXPECT_EQ(Rows(), before);
}

TEST_F(XmlOrcamentosTest, TheDeclaredEncodingIsHonouredOrTheDocumentRefused) {
  Order o;
  o.customer = "<fantasia>Jos\xE9</fantasia>";  // a Latin-1 byte
  const std::string latin1 = Document({o}, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
  // The transports take UTF-8 only: bytes like these reach the class from inside the process.
  const auto import = [](const std::string& xml) -> std::string {
    try {
      const TOrvActingAs ana(15, 7, "1");
      return TOrvSrvXmlOrcamentos().SetXml(xml);
    } catch (const remote::ArgumentError& e) {
      return std::string("error 400: ") + e.what();  // the caller's mistake
    } catch (const std::exception& e) {
      return std::string("error: ") + e.what();
    }
  };
  const auto before = Rows();
  EXPECT_EQ(import(Document({o})), "error 400: Documento XML inválido: o texto não é UTF-8");
  EXPECT_EQ(import(Document({o}, "<?xml version=\"1.0\" encoding=\"UTF-16\"?>")),
            "error 400: Documento XML recusado: codificação \"utf-16\" não aceita");
  // and so over the wire
  o.customer.clear();
  EXPECT_EQ(SetXml(Document({o}, "<?xml version=\"1.0\" encoding=\"UTF-16\"?>")),
            "error 400: Documento XML recusado: codificação \"utf-16\" não aceita");
  o.customer = "<fantasia>Jos\xE9</fantasia>";
  EXPECT_EQ(Rows(), before);
  EXPECT_EQ(import(latin1), Answer("<pedido>501</pedido><orcamento>120</orcamento>"));
  EXPECT_EQ(Text("select FANTASIA from CLIENTES"), "José");
}

TEST_F(XmlOrcamentosTest, ADtdIsRefusedAlsoWithTheCharactersTheImportDrops) {
  Order o;
  const auto before = Rows();
  EXPECT_EQ(SetXml(Document({o}, "<?xml version=\"1.0\"?><!DOC\x1FTYPE pedidos [<!EN\x1FTITY x \"y\">]>")),
            "error 400: Documento XML recusado: DOCTYPE e entidades não são aceitos");
  EXPECT_EQ(Rows(), before);
}

TEST_F(XmlOrcamentosTest, ASessionWithoutAUserCannotImport) {
  const auto c = service_.Connect();
  EXPECT_EQ(boost::json::serialize(c->Call("TOrvSrvXmlOrcamentos", "SetXml", {Document({Order()})})),
            R"({"error":"Acesso Negado","status":401})");
  EXPECT_EQ(Rows(), 0);
}

}  // namespace
}  // namespace orv
