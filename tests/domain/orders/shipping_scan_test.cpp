// Scans of the shipping conference: every refusal leaves the database as it
// was; a pledge counts against the balance; a direct registration writes its
// shipped quantity, log row and stock movement together or not at all; the
// last unit completes the order.
#include <gtest/gtest.h>

#include <initializer_list>

#include "dao_adm_sales_order.h"
#include "domain_test_env.h"
#include "fixed_clock.h"
#include "shipping_fixtures.h"

namespace orv {
namespace {

using test::DomainTestEnv;

// Fixture for the scans. A test turns settings on, scans through Scan, then checks the message,
// the returned item id and the rows written. With no setting on, a scan stores a pledge; with
// 001SAD it registers the shipped quantity directly, 171FAT adds the stock movement, and 17PRO
// demands a serial and binds it to the order.
class ShippingScanTest : public ::testing::Test {
 protected:
  // User 7 is the caller unless a test sets another one. His number and name come back in pledges,
  // log rows, status rows and messages.
  void SetUp() override {
    env.main().run(test::ShippingSampleRows());
    dao.SetUserCurrentID(7);
  }

  // Joins the settings into one script and runs it once. An empty list runs an empty script, which
  // happens for the refusal cases without settings.
  void TurnOn(std::initializer_list<const char*> codes) {
    std::string script;
    for (const char* code : codes) script += test::ShippingSetting(code, true);
    env.main().run(script);
  }

  // Sends one scan as the request object the dao expects and returns its verdict; the message is
  // then read from dao.MessageResult().
  bool Scan(std::int64_t order, const std::string& code) {
    json::Object item;
    item.Add("codigoPedido", json::Value(order));
    item.Add("codigoItem", json::Value(code));
    // Starting from a non-empty text proves that a refused scan clears the id, not merely that it
    // leaves it untouched.
    itemID = "stale";
    return dao.ShippingItemRegister(item, itemID);
  }

  // Serves for any query that yields one integer, not just count(*): some tests read a column such
  // as POSICAO or PEDIDO through it.
  long long count(const std::string& sql) { return DomainTestEnv::queryInt(env.main(), sql); }
  std::string text(const std::string& sql) { return DomainTestEnv::queryText(env.main(), sql); }

  // Nothing of any scan in the database (besides `pledges` rows given).
  void ExpectNothingWritten(long long pledges = 0) {
    // Callers that planted pledges before the scan pass their number, so that only an additional
    // one fails here.
    EXPECT_EQ(count("select count(*) from EXPEDICAO_EMPENHO"), pledges);
    EXPECT_EQ(count("select count(*) from EXPEDICAO_LOG"), 0);
    EXPECT_EQ(count("select count(*) from ESTOQUE_MANUAL"), 0);
    // Holds only while no row starts with a shipped quantity. It cannot be used after kSmallOrder,
    // whose item has 1 already shipped.
    EXPECT_EQ(count("select count(*) from EXPEDICAO where QTDE <> 0"), 0);
    // Limited to order 100 because the sample data holds a serial that is already bound to order
    // 99.
    EXPECT_EQ(count("select count(*) from EXPEDICAO_SERIAL where PEDIDO = 100"), 0);
    EXPECT_EQ(count("select count(*) from PEDIDOS_STATUS"), 0);
  }

  // The dates expected in rows and messages derive from this instant: 14.03.2025 10:20:30 in full,
  // 14/03/2025 10:20 in messages, or the date alone.
  test::FixedClock clock{EncodeDateTime(2025, 3, 14, 10, 20, 30)};
  DomainTestEnv env{test::ShippingFixtureScript()};
  TOrvDAOAdmSalesOrder dao;
  std::string itemID;
};

// One refused scan: what to prepare, what to scan and the message to expect.
struct Refusal {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits or underscores.
  const char* name;
  // Copying an initializer_list does not copy its elements. ValuesIn copies the cases, which works
  // because the lists in kRefusals live as long as that namespace-scope array; a case built in a
  // local would leave its copy dangling.
  std::initializer_list<const char*> settings;
  // Empty when there are none, but not null: the test looks at its first character.
  const char* rows;  // extra rows before the scan
  std::int64_t order;
  const char* code;
  // A text ending in a carriage return is compared as a prefix, any other in full. One in the
  // middle, as in ItemHeldBack, changes nothing.
  const char* message;
};

// Each case is set up to hit one check. NothingLeftToShip cancels the whole balance of 2 BONE, so
// the scan fails although nothing is shipped or pledged. SerialPledged plants a pledge made at
// 16:45:10 and expects 16:45, as the message drops the seconds. StockMovementRefused needs both
// settings, since otherwise no stock movement would be tried.
const Refusal kRefusals[] = {
    {"BlankCode", {}, "", 100, "   ", "Item, Código, Refência e/ou Código de Barras do Produto Não Informado"},
    {"OrderNotShippable", {}, "", 101, "7890000000031",
     "Pedido 101 com Status \"EM ANDAMENTO\" Não Autorizado para Expedição"},
    {"SerialOfAnotherOrder", {}, "", 100, "7890000000017002",
     "Código de Barras \"7890000000017002\" já registrado na conferência do Pedido Nº: 99"},
    {"NoSerialWhenRequired", {"17PRO"}, "", 100, "7890000000031", "Código de Barras Serial Não Registrado"},
    {"SerialPledged", {},
     "insert into EXPEDICAO_EMPENHO (EXPEDICAO_EMPEN_ID, EXPEDICAO, CODIGO_PEDIDO, CODIGO_BARRAS, CODIGO_USUARIO, "
     "DATA_REGISTRO, POSICAO, QUANTIDADE, REGISTRADO) values (1, 'P100-1', 100, '7890000000017001', 7, "
     "'13.03.2025 16:45:10', 1, 1, 0);",
     100, "7890000000017001",
     "Código de Barras \"7890000000017001\" já registrado em 13/03/2025 16:45 por 7-ANA SEPARADORA no "
     "Empenho/Separação do Pedido Nº: 100"},
    {"UnknownBarCode", {}, "", 100, "1234567890123", "Item \"1234567890123\" não Cadastro e/ou Encontrado"},
    {"ProductNotInOrder", {}, "", 100, "7890000000079",
     "Item [ Item: AVULSO Cd.Bar: 7890000000079 ] Não Registrado no Pedido 100"},
    {"ItemHeldBack", {}, "", 100, "7890000000062", "Operação Inválida!\rStatus: Não Enviar\rObservações: AGUARDAR"},
    {"NothingLeftToShip", {},
     "insert into FX_EXPEDICAO_PPCP_CANC (PED_CORP, PEDIDO, PRODUTO, QTDE) values ('P100-2', 100, 'BONE', 2);", 100,
     "7890000000031", "Item [ Item: BONE Cd.Bar: 7890000000031 ] com Quantidade Superior a Registrada no Pedido 100"},
    {"NotEnoughStock", {}, "", 100, "7890000000024",
     "Item [ Item: CAMISA Tam: M Cd.Bar: 7890000000024 ] com Saldo de Estoque Insuficiente. Saldo Atual: 0"},
    {"StockMovementRefused", {"001SAD", "171FAT"}, "", 100, "7890000000048",
     "Item Não Registrado. Verifique Erro Interno\r"},
};

// Adds the parameter to the plain fixture, so these cases share its helpers with the TEST_F tests,
// which take none.
class ShippingRefusalTest : public ShippingScanTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ShippingRefusalTest, RefusesWithItsMessageAndWritesNothing) {
  const Refusal& c = GetParam();
  TurnOn(c.settings);
  if (*c.rows) env.main().run(c.rows);
  // Counted after the case's rows and before the scan, because SerialPledged brings a pledge of
  // its own.
  const long long pledges = count("select count(*) from EXPEDICAO_EMPENHO");

  EXPECT_FALSE(Scan(c.order, c.code));
  // the refused stock movement's reason follows the fixed text
  if (std::string(c.message).back() == '\r')
    EXPECT_EQ(dao.MessageResult().rfind(c.message, 0), 0u) << dao.MessageResult();
  else
    EXPECT_EQ(dao.MessageResult(), c.message);
  EXPECT_EQ(itemID, "");
  ExpectNothingWritten(pledges);
}

// Uses the case name as suffix instead of an index, so a failing refusal can be recognised and run
// by name.
INSTANTIATE_TEST_SUITE_P(Messages, ShippingRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// A scan acts for its caller as the order's reads do: an order out of his
// scope (not on his branches, or another salesman's when he sees only his
// own) is one that does not exist, and nothing is written for it.
TEST_F(ShippingScanTest, AShippingScanActsForItsCaller) {
  // Order 102 is authorised and has a BONE to ship, so only its branch 2 stands in the way. Order
  // 100 passes to salesman 8, while user 9 is on the right branch but belongs to salesman 9 and
  // may not see others. Each case thus fails on one scope rule alone.
  env.main().run("insert into PEDIDO (CODIGO, FILIAL, CLASSIFICACAO, VENDEDOR) values (102, 2, 'PV', 8);"
                 "insert into FX_PEDIDO_EXPEDICAO_STATUS values (102, 3, 'AUTORIZADO', 1);"
                 "insert into PED_CORP (CODIGO, PEDIDO, PRODUTO, QTDE, SEQ, VALOR) values ('P102-1', 102, 'BONE', 2, 1, 5);"
                 "insert into EXPEDICAO (PRODUTO, PEDIDO, QTDE) values ('P102-1', 102, 0);"
                 "update PEDIDO set VENDEDOR = 8 where CODIGO = 100;"
                 "insert into USUARIOS (CODIGO, NOME, VENDEDOR, VISUALIZAR_OUTROS) values (9, 'BIA', 9, 'N');"
                 "insert into USUARIO_FILIAL (CODIGO_USUARIO, CODIGO_FILIAL) values (9, 1);");
  const struct {
    const char* who;
    std::int64_t user, order;
  } cases[] = {
      {"a picker of branch 1, the order on branch 2", 7, 102},
      {"a rep of salesman 9, the order of salesman 8", 9, 100},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.who);
    dao.SetUserCurrentID(k.user);
    EXPECT_FALSE(Scan(k.order, "7890000000031"));
    // The wording is that of an order that is not registered, so the caller does not learn that it
    // exists.
    EXPECT_EQ(dao.MessageResult(), "Pedido " + std::to_string(k.order) + " Não Registrado e/ou Cadastrado!");
    EXPECT_EQ(itemID, "");
    ExpectNothingWritten();
  }
  // the picker of branch 1 ships order 100, whoever's it is
  dao.SetUserCurrentID(7);
  // The same code on the same order now succeeds, which shows that the refusal above came from the
  // caller. It has to run last: its pledge would break ExpectNothingWritten.
  EXPECT_TRUE(Scan(100, "7890000000031")) << dao.MessageResult();
}

// With no setting on, each scan reserves one unit. The two pledges use up the balance of 2 BONE,
// and the third scan is refused although nothing has been shipped.
TEST_F(ShippingScanTest, PledgesUntilTheBalanceIsUsedUp) {
  // BONE has no grid (position 999): its pledges are stored and counted at
  // position 0. A longer code that is no serial is its first 13 characters.
  for (const char* code : {" 7890000000031 ", "7890000000031-LOTE"}) {
    ASSERT_TRUE(Scan(100, code)) << dao.MessageResult();
    EXPECT_EQ(dao.MessageResult(), "Item Registrado com Sucesso");
    EXPECT_EQ(itemID, "P100-2");
  }
  EXPECT_FALSE(Scan(100, "7890000000031"));
  EXPECT_EQ(dao.MessageResult(),
            "Item [ Item: BONE Cd.Bar: 7890000000031 ] com Quantidade Superior a Registrada no Pedido 100");

  // Both scans are stored alike: the surrounding blanks of the first and the tail of the second
  // are gone from the bar code.
  EXPECT_EQ(count("select count(*) from EXPEDICAO_EMPENHO where EXPEDICAO = 'P100-2' and CODIGO_PEDIDO = 100 and "
                  "CODIGO_PRODUTO = 'BONE' and CODIGO_BARRAS = '7890000000031' and CODIGO_USUARIO = 7 and "
                  "POSICAO = 0 and QUANTIDADE = 1 and REGISTRADO = 0 and "
                  "DATA_REGISTRO = '14.03.2025 10:20:30'"),
            2);
  // Two distinct positive ids show that each pledge draws a new number.
  EXPECT_EQ(count("select count(distinct EXPEDICAO_EMPEN_ID) from EXPEDICAO_EMPENHO where EXPEDICAO_EMPEN_ID > 0"), 2);
  // a pledge ships nothing and logs nothing
  EXPECT_EQ(count("select count(*) from EXPEDICAO where QTDE <> 0"), 0);
  EXPECT_EQ(count("select count(*) from EXPEDICAO_LOG"), 0);
}

TEST_F(ShippingScanTest, APledgedSerialIsRefusedTheSecondTime) {
  ASSERT_TRUE(Scan(100, "7890000000017001")) << dao.MessageResult();
  // The pledge keeps the whole serial, not its first 13 characters. That is what lets the second
  // scan below be recognised as the same piece.
  EXPECT_EQ(text("select CODIGO_BARRAS from EXPEDICAO_EMPENHO"), "7890000000017001");
  EXPECT_EQ(count("select POSICAO from EXPEDICAO_EMPENHO"), 1);
  EXPECT_FALSE(Scan(100, "7890000000017001"));
  // The time is that of the first scan, taken from the fixed clock.
  EXPECT_EQ(dao.MessageResult(),
            "Código de Barras \"7890000000017001\" já registrado em 14/03/2025 10:20 por 7-ANA SEPARADORA no "
            "Empenho/Separação do Pedido Nº: 100");
  EXPECT_EQ(count("select count(*) from EXPEDICAO_EMPENHO"), 1);
}

// The full direct path for a product with sizes: shipped quantity, log row and stock movement,
// then the audit entry.
TEST_F(ShippingScanTest, ADirectRegistrationWritesShippingLogAndStockMovement) {
  TurnOn({"001SAD", "171FAT"});
  ASSERT_TRUE(Scan(100, "7890000000017")) << dao.MessageResult();
  EXPECT_EQ(dao.MessageResult(), "Item Registrado com Sucesso");
  EXPECT_EQ(itemID, "P100-1");

  // The bar code stands for size P at position 1, so GD01 goes up together with QTDE and GD02
  // stays at 0.
  EXPECT_EQ(count("select count(*) from EXPEDICAO where PRODUTO = 'P100-1' and QTDE = 1 and GD01 = 1 and GD02 = 0"), 1);
  EXPECT_EQ(count("select count(*) from EXPEDICAO_LOG where EXPEDICAO_ID = 'P100-1' and CODIGO_PEDIDO = 100 and "
                  "CODIGO_PRODUTO = 'CAMISA' and CODIGO_BARRAS = '7890000000017' and CODIGO_USUARIO = 7 and "
                  "DATA_REGISTRO = '14.03.2025 10:20:30'"),
            1);
  EXPECT_EQ(text("select OBS from ESTOQUE_MANUAL"), "EXPEDIÇÃO REF: PED: 100 ORC: 55 O.P: 900 LOTE: 12");
  // Checks the movement column by column in one condition, so one wrong value turns the count to
  // 0. The row refers to itself through TRANSFERENCIA, EMISSAO holds the date alone and HORA the
  // full time.
  EXPECT_EQ(count("select count(*) from ESTOQUE_MANUAL where CODIGO > 0 and TRANSFERENCIA = CODIGO and "
                  "MOVIMENTO = 'S' and TIPO = 'MN' and EMISSAO = '14.03.2025' and PRODUTO = 'CAMISA' and QTDE = 1 and "
                  "GD01 = 1 and GD02 = 0 and FILIAL = 1 and ESTOQUE = 'S' and ESTOQUE_GRADE = 'S' and TE = 'A' and "
                  "NUM_PE = 100 and NUM_PE_PRODUTO = 'P100-1' and NUM_EX = 100 and LOTE = 12 and "
                  "CLASSIFICA = 'XEMNEXP' and TP_ORIGEM = 'EX' and ORIGEM = 100 and PED_CORP is null and "
                  "DOCUMENTO is null and HORA = '14.03.2025 10:20:30'"),
            1);
  // the order still has items to ship
  EXPECT_EQ(count("select count(*) from PEDIDOS_STATUS"), 0);

  // The audit row is written in the background. Without waiting for it here, the query could run
  // before the row exists.
  DomainTestEnv::drainBackground();
  // The serial is empty because a plain 13-digit code was scanned.
  EXPECT_EQ(text("select DETALHES from AUDITORIA"),
            "Pedido: 100\rCódigo Produto: CAMISA\rCodigo de Barras: 7890000000017\rCodigo Serial: \r"
            "Tamanho: P\rQuantidade: 1");
  EXPECT_EQ(text("select FORMULARIO from AUDITORIA"), "Expedição (App)");
}

TEST_F(ShippingScanTest, AProductWithoutSizesShipsItsQuantityAlone) {
  TurnOn({"001SAD", "171FAT"});
  ASSERT_TRUE(Scan(100, "7890000000031")) << dao.MessageResult();
  EXPECT_EQ(count("select count(*) from EXPEDICAO where PRODUTO = 'P100-2' and QTDE = 1"), 1);
  // coalesce accepts null as well as 0 in the size columns; what matters is that no size carries a
  // quantity.
  EXPECT_EQ(count("select count(*) from ESTOQUE_MANUAL where ESTOQUE_GRADE = 'N' and QTDE = 1 and "
                  "coalesce(GD01, 0) = 0 and coalesce(GD30, 0) = 0"),
            1);
}

// With 17PRO on, the serial's own row takes the order and product, and that binding is what
// refuses the second scan.
TEST_F(ShippingScanTest, ASerialIsBoundToTheOrderWhenSerialsAreRequired) {
  TurnOn({"001SAD", "17PRO"});
  ASSERT_TRUE(Scan(100, "7890000000017001")) << dao.MessageResult();
  EXPECT_EQ(count("select count(*) from EXPEDICAO_SERIAL where CODIGO = '7890000000017001' and PEDIDO = 100 and "
                  "PRODUTO = 'CAMISA' and DEVOLUCAO_PEDIDO = 0"),
            1);
  // the log keeps the product's bar code; without 171FAT no stock movement
  EXPECT_EQ(text("select CODIGO_BARRAS from EXPEDICAO_LOG"), "7890000000017");
  EXPECT_EQ(count("select count(*) from ESTOQUE_MANUAL"), 0);
  // The text speaks of the conference, not of a pledge, as in this mode the serial is found
  // through its binding.
  EXPECT_FALSE(Scan(100, "7890000000017001"));
  EXPECT_EQ(dao.MessageResult(),
            "Código de Barras \"7890000000017001\" já registrado na conferência do Pedido Nº: 100");
}

TEST_F(ShippingScanTest, AKnownSerialIsNotBoundWhenSerialsAreNotRequired) {
  TurnOn({"001SAD"});
  ASSERT_TRUE(Scan(100, "7890000000017001")) << dao.MessageResult();
  // Reads the column itself: the serial stays at order 0, though it still led to CAMISA at
  // position 1, as the shipped quantity shows.
  EXPECT_EQ(count("select PEDIDO from EXPEDICAO_SERIAL where CODIGO = '7890000000017001'"), 0);
  EXPECT_EQ(count("select count(*) from EXPEDICAO where PRODUTO = 'P100-1' and QTDE = 1 and GD01 = 1"), 1);
}

// Proves that the writes of a direct registration stand or fall together: with both settings on, a
// failure on the way must leave no shipped quantity, movement or log row behind.
TEST_F(ShippingScanTest, AFailedLogRowUndoesTheStockMovementAndTheShippedQuantity) {
  TurnOn({"001SAD", "171FAT"});
  EXPECT_FALSE(Scan(100, "7890000000055"));
  EXPECT_EQ(dao.MessageResult().rfind("Item Não Registrado. Verifique Erro Interno\r", 0), 0u) << dao.MessageResult();
  EXPECT_EQ(itemID, "");
  ExpectNothingWritten();
  DomainTestEnv::drainBackground();
  // The audit entry of the error is there although the scan's own writes are gone, so it must not
  // be tied to their transaction.
  EXPECT_EQ(text("select DETALHES from AUDITORIA").rfind("Erro: [ + Item Não Registrado. Verifique Erro Interno ]\r"
                                                         "Mensagem: ",
                                                         0),
            0u);
}

// Order 102: one BONE, reserved, with production order 901.
const char* const kSmallOrder = R"(
insert into PEDIDO (CODIGO, FILIAL, NUM_OC) values (102, 1, 0);
insert into FX_PEDIDO_EXPEDICAO_STATUS values (102, 3, 'AUTORIZADO', 1);
insert into PRODUCAO (CODIGO, NUM_PE, LOTE) values (901, 102, 0);
insert into PED_CORP (CODIGO, PEDIDO, PRODUTO, QTDE, SEQ, VALOR) values ('P102-1', 102, 'BONE', 2, 1, 5);
insert into EXPEDICAO (PRODUTO, PEDIDO, QTDE) values ('P102-1', 102, 1);
insert into EXPEDICAO_RESERVA (PED_CORP, PEDIDO, QTDE) values ('P102-1', 102, 1);
)";

// kSmallOrder has 1 of 2 BONE shipped, so a single scan reaches the ordered quantity and triggers
// the closing steps.
TEST_F(ShippingScanTest, TheLastUnitCompletesTheShipment) {
  TurnOn({"001SAD", "47PRO"});
  env.main().run(kSmallOrder);
  ASSERT_TRUE(Scan(102, "7890000000031")) << dao.MessageResult();
  EXPECT_EQ(dao.MessageResult(), "Expedição Concluída com Sucesso!");
  EXPECT_EQ(itemID, "P102-1");

  // Closing dates both the order and its item rows, with the date alone and no time.
  EXPECT_EQ(count("select count(*) from PEDIDO where CODIGO = 102 and EXPEDICAO = '14.03.2025'"), 1);
  EXPECT_EQ(count("select count(*) from EXPEDICAO where PEDIDO = 102 and EXPEDICAO = '14.03.2025' and QTDE = 2"), 1);
  EXPECT_EQ(count("select count(*) from PEDIDOS_STATUS where CODIGO_PEDIDO = 102 and CODIGO_STATUS = 3 and "
                  "DESCRICAO = 'EXPEDICAO CONCLUÍDA' and USUARIO = '7 - ANA SEPARADORA' and "
                  "DATA = '14.03.2025 10:20:30'"),
            1);
  EXPECT_EQ(count("select count(*) from EXPEDICAO_RESERVA where PEDIDO = 102"), 0);
  // Order 100 has a reservation too. It must survive, which would fail if the delete were not
  // limited to the completed order.
  EXPECT_EQ(count("select count(*) from EXPEDICAO_RESERVA where PEDIDO = 100"), 1);
  // The production order tied to the shipment is closed with the same date and signed with the
  // user's number and name.
  EXPECT_EQ(count("select count(*) from PRODUCAO where CODIGO = 901 and CONCLUSAO = '14.03.2025' and "
                  "PEDIDO = '14.03.2025' and LOG_USUARIO = '7 - ANA SEPARADORA'"),
            1);
  // order 100 is left alone
  EXPECT_EQ(count("select count(*) from PEDIDO where CODIGO = 100 and EXPEDICAO is null"), 1);

  DomainTestEnv::drainBackground();
  EXPECT_EQ(count("select count(*) from AUDITORIA where CONTROLE = '102' and "
                  "DETALHES = 'Conclusão Total da Expedição (App) em: 14/03/2025'"),
            1);
}

// Of 3 ordered, 1 is cancelled in production and 2 are shipped after the scan, so 3 - 1 - 2 leaves
// nothing to ship, yet 2 is short of 3. The scan succeeds with a different message and the closing
// steps are skipped.
TEST_F(ShippingScanTest, ARestCancelledInProductionLeavesTheShipmentOpen) {
  TurnOn({"001SAD"});
  // The update has to come after kSmallOrder, which inserts the row it changes.
  env.main().run(std::string(kSmallOrder) +
                 "update PED_CORP set QTDE = 3 where CODIGO = 'P102-1';\n"
                 "insert into FX_EXPEDICAO_PPCP_CANC (PED_CORP, PEDIDO, PRODUTO, QTDE) values ('P102-1', 102, 'BONE', 1);");
  ASSERT_TRUE(Scan(102, "7890000000031")) << dao.MessageResult();
  EXPECT_EQ(dao.MessageResult(),
            "Expedição Concluída Parcialmente conforme Quantidade de Itens Cancelados em Produção! \r"
            "Um Pedido Parcial deve ser Gerado.");
  // The order stays undated, gets no status row and keeps its reservation.
  EXPECT_EQ(count("select count(*) from PEDIDO where CODIGO = 102 and EXPEDICAO is null"), 1);
  EXPECT_EQ(count("select count(*) from PEDIDOS_STATUS"), 0);
  EXPECT_EQ(count("select count(*) from EXPEDICAO_RESERVA where PEDIDO = 102"), 1);
}

// A pledge takes its id from this generator. With it gone the scan must come back as a refusal
// with a message, with no row written.
TEST_F(ShippingScanTest, AMissingGeneratorWritesNothing) {
  env.main().run("drop generator GEN_EXPEDICAO_EMPENHO;");
  EXPECT_FALSE(Scan(100, "7890000000031"));
  EXPECT_EQ(dao.MessageResult().rfind("Item Não Registrado. Verifique Erro Interno", 0), 0u) << dao.MessageResult();
  ExpectNothingWritten();
}

}  // namespace
}  // namespace orv
