// The shipping data-access object: the checks of each operation in their
// order, which carriers a tracking reaches, and what comes back.
#include <gtest/gtest.h>

#include "carrier_test.h"
#include "class_registry.h"
#include "dao_shipping.h"
#include "json_text.h"

namespace orv {
namespace {

using namespace test;

// A carrier that records the trackings asked of it.
class ProbeCarrier : public TOrvFactoryIntegrationBaseShippingCompany {
 public:
  // GetTracking fills this by position, so the members must stay in the order environment, freight
  // bill, invoice, number, key. Swapping two of the integers would still compile and quietly
  // change what the tests compare.
  struct Call {
    std::int64_t environment, freightBill, invoice;
    std::string number, key;
  };
  bool GetTracking(std::int64_t AConhecFreteID, std::int64_t ALctoNFe, const std::string& ANumeroNFe,
                   const std::string& AChaveAcesso, std::string& MsgError) override {
    // The call is recorded before the result is decided, so a refusal counts as a call too.
    calls.push_back({Auth().EnviromentID, AConhecFreteID, ALctoNFe, ANumeroNFe, AChaveAcesso});
    MsgError = "recusado pela sonda";
    // Environment 41 alone is refused. The message is set on both outcomes, so only the return
    // value tells them apart.
    return Auth().EnviromentID != 41;
  }
  // Static because the data-access object makes its own carriers through the class registry and a
  // test never holds one. It therefore outlives each test, and SetUp has to clear it.
  inline static std::vector<Call> calls;
};

const std::string kDaoShippingKey = "35261201234567000189550010000045671000045678";

// The probe class and its two environments are added once for the suite, while the suppliers,
// invoices and settings are written again for each test.
class ShippingDao : public CarrierTest {
 protected:
  static void SetUpTestSuite() {
    CarrierTest::SetUpTestSuite();
    // The registered name is "TOrv" followed by the ENVIROM_CLASS text, so the 'ProbeRESTV1' rows
    // below resolve to this class. Changing one without the other leaves both environments without
    // a carrier.
    Classes().Register<ProbeCarrier, TOrvFactoryIntegrationBase>("TOrvProbeRESTV1", ClassKind::PlatformClient);
    // Both environments share one class, so the recorded environment id is what tells their calls
    // apart.
    run("insert into INTEGRACAO_ENVIROMENT (ENVIROM_ID, ENVIROM_CLASS) values (40, 'ProbeRESTV1');"
        "insert into INTEGRACAO_ENVIROMENT (ENVIROM_ID, ENVIROM_CLASS) values (41, 'ProbeRESTV1');");
  }
  void SetUp() override {
    CarrierTest::SetUp();
    ProbeCarrier::calls.clear();
    // supplier 50 carries through BrasPress and Rede Sul, 53 through the probes
    // (41 refuses) and an environment that does not exist; 51 through Patrus,
    // which has no active row; 52 through nothing
    run("insert into FORNECEDOR (CODIGO) values (50); insert into FORNECEDOR (CODIGO) values (51);"
        "insert into FORNECEDOR (CODIGO) values (52); insert into FORNECEDOR (CODIGO) values (53);"
        "insert into INTEGRACAO_TRANSP_FORNECEDOR values (1, 50, 20);"
        "insert into INTEGRACAO_TRANSP_FORNECEDOR values (1, 50, 21);"
        "insert into INTEGRACAO_TRANSP_FORNECEDOR values (1, 51, 22);"
        "insert into INTEGRACAO_TRANSP_FORNECEDOR values (1, 53, 40);"
        "insert into INTEGRACAO_TRANSP_FORNECEDOR values (1, 53, 41);"
        "insert into INTEGRACAO_TRANSP_FORNECEDOR values (1, 53, 99);"
        "insert into FATURA (CODIGO, FILIAL, FATURA, TRANSPORTE) values (100, 1, ' 4567 ', 50);"
        "insert into FATURA (CODIGO, FILIAL, FATURA, TRANSPORTE) values (101, 1, '4568', 52);"
        "insert into FATURA (CODIGO, FILIAL, FATURA, TRANSPORTE) values (102, 1, '4569', 53);"
        "insert into NFE (STATUS, FATURA, CHAVE_ACESSO, MOVIMENTO, CODIGO_RESPOSTA) values ('A', 100, '" +
        kDaoShippingKey + "', 'F', 100);"
        "insert into CONHECIMENTO_FRETE (LANCAMENTO, FILIAL, TIPO_PESSOA, CODIGO_PESSOA) values (7, 1, 'FOR', 50);"
        "insert into CONHECIMENTO_FRETE_MOVIMENTO (CONHECIMENTO_FRETE, FATURA, COMPRA) values (7, 100, 0);"
        "insert into CONHECIMENTO_FRETE_PEDIDOS (CONHECIMENTO_FRETE, PEDIDO) values (7, 21);");
    // Environments 22 and 99 get no settings row on purpose: the tests need one supplier whose
    // only link is unusable and one link that leads nowhere. The tokens run to the end of 2026, so
    // the carriers can use them as stored and the request counts hold tracking calls only.
    for (int environment : {20, 21, 40, 41}) settingsRow(environment, "/x/", "", "tok", "2026-12-31 00:00:00");
  }
  static json::Object Filter(const std::string& text) { return json::Parse(text).AsObject(); }
};

// Each case passes the checks of the ones before it and stops at the next: company given, freight
// bill or invoice given, supplier given, company registered, supplier registered, supplier
// configured. With only codigoEmpresa, for example, the freight bill is reported although the
// supplier is missing as well. A company sent as the text "x" counts as not given, and
// codigoFatura 100 satisfies the second check without a freight bill.
TEST_F(ShippingDao, TrackingChecksItsRequestInOrder) {
  const struct {
    const char* filter;
    const char* message;
  } cases[] = {
      {R"({})", "Código da Empresa (Matriz/Filial) Não Informado"},
      {R"({"codigoEmpresa":"x","conhecFreteId":7,"fornecedorId":50})", "Código da Empresa (Matriz/Filial) Não Informado"},
      {R"({"codigoEmpresa":1})", "Código do Conhecimento de Frete Não Informado"},
      {R"({"codigoEmpresa":1,"conhecFreteId":7})", "Código do Fornecedor Não Informado(s)"},
      {R"({"codigoEmpresa":9,"codigoFatura":100,"fornecedorId":50})", "Código da Empresa (Matriz/Filial) Não Cadastrada"},
      {R"({"codigoEmpresa":1,"conhecFreteId":7,"fornecedorId":99})", "Código do Fornecedor Não Cadastrado"},
      {R"({"codigoEmpresa":1,"conhecFreteId":7,"fornecedorId":51})",
       "Fornecedor não está configurado para Integração via API"},
      {R"({"codigoEmpresa":1,"conhecFreteId":7,"fornecedorId":52})",
       "Fornecedor não está configurado para Integração via API"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    TOrvDAOShipping dao;
    std::optional<json::Object> data;
    EXPECT_FALSE(dao.Tracking(Filter(c.filter), data));
    EXPECT_EQ(dao.MessageResult(), c.message);
  }
  // All of these requests are refused before a carrier is called.
  EXPECT_TRUE(server.requests().empty());
}

// The flag here is the text "true", not the JSON boolean, and that does not count as asking the
// carriers. The answer holds the three ids in its own order, with the supplier before the freight
// bill, and leaves the flag out.
TEST_F(ShippingDao, TrackingWithoutAskingTheCarriersAnswersTheRequestsIds) {
  TOrvDAOShipping dao;
  std::optional<json::Object> data;
  ASSERT_TRUE(dao.Tracking(Filter(R"({"codigoEmpresa":1,"conhecFreteId":7,"fornecedorId":50,"atualizaCteApi":"true"})"),
                           data));
  EXPECT_EQ(json::Write(*data), R"({"codigoEmpresa":1,"fornecedorId":50,"conhecFreteId":7})");
  EXPECT_EQ(dao.MessageResult(), "");
  EXPECT_TRUE(server.requests().empty());
}

// The request names only freight bill 7. Its movement row leads to invoice 100, and supplier 50's
// two links lead to environments 20 and 21, which gives one GET and one POST.
TEST_F(ShippingDao, AFreightBillIsTrackedByEveryCarrierOfItsSupplier) {
  // The address shows two conversions: the company's CNPJ is reduced to its digits, and the
  // invoice number, stored as ' 4567 ', is trimmed.
  server.on("GET", "/x/v3/tracking/byNf/01234567000189/4567/json",
            FakeReply(200, R"({"conhecimentos":[{"status":"EM ROTA","previsaoEntrega":"18/12/2026"}]})"));
  // The doubled slash is expected: the settings path "/x/" already ends in one.
  server.on("POST", "/x//trackingdanfe", FakeReply(200, R"({"success":true,"documento":{"header":{"pedido":"p"}}})"));
  TOrvDAOShipping dao;
  std::optional<json::Object> data;
  ASSERT_TRUE(dao.Tracking(Filter(R"({"codigoEmpresa":1,"conhecFreteId":7,"fornecedorId":50,"atualizaCteApi":true})"),
                           data));
  EXPECT_EQ(json::Write(*data), R"({"codigoEmpresa":1,"fornecedorId":50,"conhecFreteId":7})");
  const auto r = server.requests();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(server.requests().size(), 2u);
  const auto values = trackingValues();
  EXPECT_EQ(values.at("status"), "EM ROTA");  // BrasPress, as received
  EXPECT_EQ(values.at("pedido"), "P");        // Rede Sul, upper case
  // Rows of both carriers carry both ids, although the request gave no invoice.
  for (const auto& row : trackingRows()) {
    EXPECT_EQ(row.freightBill, 7);
    EXPECT_EQ(row.invoice, 100);
  }
  // The forecast "18/12/2026" is read as day/month/year. One row results because order 21 is the
  // only order linked to freight bill 7.
  EXPECT_EQ(count("select count(*) from PEDIDO_EXPEDICAO where PREVISAO_CHEGADA = '2026-12-18'"), 1);
}

TEST_F(ShippingDao, AnInvoiceIsTrackedByEachOfItsEnvironmentsAndARowWithoutOneIsReported) {
  TOrvDAOShipping dao;
  std::optional<json::Object> data;
  // the invoice wins over the freight bill
  ASSERT_FALSE(dao.Tracking(
      Filter(R"({"codigoEmpresa":1,"codigoFatura":102,"conhecFreteId":7,"fornecedorId":50,"atualizaCteApi":true})"),
      data));
  // Supplier 50 in the request only has to pass the checks; the environments come from the
  // invoice's own TRANSPORTE, which is 53. That supplier has three links, but 99 has no carrier to
  // call, so two calls remain.
  ASSERT_EQ(ProbeCarrier::calls.size(), 2u);
  for (const auto& call : ProbeCarrier::calls) {
    // Freight bill 7 was in the request, yet the carrier receives 0 because the invoice was used
    // instead.
    EXPECT_EQ(call.freightBill, 0);
    EXPECT_EQ(call.invoice, 102);
    EXPECT_EQ(call.number, "4569");
  }
  // Only the difference is checked, so the order in which the environments are read may change.
  EXPECT_NE(ProbeCarrier::calls[0].environment, ProbeCarrier::calls[1].environment);
  // the environment 99 row has no carrier and 41 refused: the answer says both
  EXPECT_NE(dao.MessageResult().find("Fatura 102: Integração Não Vinculada a Transportadora"), std::string::npos)
      << dao.MessageResult();
  EXPECT_NE(dao.MessageResult().find("ProbeRESTV1: recusado pela sonda"), std::string::npos) << dao.MessageResult();
  EXPECT_TRUE(server.requests().empty());

  // A transporter without any environment: the one row is reported.
  TOrvDAOShipping none;
  // Invoice 101 belongs to transporter 52, which has no links. The request names supplier 50
  // because 52 would already fail the configuration check, with another message.
  ASSERT_FALSE(none.Tracking(Filter(R"({"codigoEmpresa":1,"codigoFatura":101,"fornecedorId":50,"atualizaCteApi":true})"),
                             data));
  EXPECT_EQ(none.MessageResult(), "Fatura 101: Integração Não Vinculada a Transportadora");
}

// The first three cases fix the order of the checks: company, invoice, environment. Environment
// 22, which supplier 50 is not linked to, and the unknown invoice 999 give the same message, since
// neither yields a carrier. The last case does reach a carrier, which offers no order sending.
TEST_F(ShippingDao, SendOrderChecksItsRequestAndFindsTheEnvironmentsCarrier) {
  const struct {
    const char* filter;
    const char* message;
  } cases[] = {
      {R"({"nfeCodigoFatura":100,"environmentID":20})", "Código da Empresa (Matriz/Filial) Não Informado"},
      {R"({"codigoEmpresa":1,"environmentID":20})", "Código da Fatura (NF-e) Não Informado"},
      {R"({"codigoEmpresa":1,"nfeCodigoFatura":100})", "ID da Integração Não Informada"},
      {R"({"codigoEmpresa":1,"nfeCodigoFatura":100,"environmentID":22})", "Integração Não Vinculada a Transportadora"},
      {R"({"codigoEmpresa":1,"nfeCodigoFatura":999,"environmentID":20})", "Integração Não Vinculada a Transportadora"},
      {R"({"codigoEmpresa":1,"nfeCodigoFatura":100,"environmentID":20})",
       "Envio de pedido não disponível para esta transportadora"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    TOrvDAOShipping dao;
    std::optional<json::Object> data;
    EXPECT_FALSE(dao.SendOrder(Filter(c.filter), data));
    EXPECT_EQ(dao.MessageResult(), c.message);
    // A failure leaves the answer unset here, unlike a failed CorreioRastroSRO call, which hands
    // back an empty object.
    EXPECT_FALSE(data);
  }
}

TEST_F(ShippingDao, RastroSroHandsTheCorreiosAnswerOn) {
  server.on("GET", "/x/srorastro/v1/objetos/AB123BR", FakeReply(200, R"({"objetos":[{"codObjeto":"AB123BR"}]})"));
  server.on("GET", "/x/srorastro/v1/objetos/ZZ9BR", FakeReply(404, R"({"msgs":"SRO-020"})"));
  // The request names no supplier, so this settings row alone makes the carrier available.
  settingsRow(kCorreios, "/x/", "", "tok", "2026-12-31 00:00:00");
  const struct {
    const char* filter;
    bool ok;
    const char* message;
    // nullptr means the answer must stay unset, as when a check fails before the call. "{}" means
    // it must be set but empty, as after a 404, whose body is not passed on.
    const char* data;
  } cases[] = {
      {R"({"numeroObjetoSRO":"AB123BR"})", false, "Código da Empresa (Matriz/Filial) Não Informado", nullptr},
      {R"({"codigoEmpresa":1,"numeroObjetoSRO":"   "})", false, "Número do Objecto SRO não Informado", nullptr},
      {R"({"codigoEmpresa":1,"numeroObjetoSRO":" AB123BR"})", true, "", R"({"objetos":[{"codObjeto":"AB123BR"}]})"},
      {R"({"codigoEmpresa":1,"numeroObjetoSRO":"ZZ9BR"})", false, "A transportadora respondeu com o status 404", "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    TOrvDAOShipping dao;
    std::optional<json::Object> data;
    EXPECT_EQ(dao.CorreioRastroSRO(Filter(c.filter), data), c.ok);
    EXPECT_EQ(dao.MessageResult(), c.message);
    if (c.data) {
      // Must be an ASSERT, since the next line dereferences the optional.
      ASSERT_TRUE(data);
      EXPECT_EQ(json::Write(*data), c.data);
    } else {
      EXPECT_FALSE(data);
    }
  }
}

}  // namespace
}  // namespace orv
