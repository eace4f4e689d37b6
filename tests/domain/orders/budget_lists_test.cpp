#include <gtest/gtest.h>

#include "dao_adm_sales_order.h"
#include "domain_test_env.h"
#include "order_fixtures.h"
#include "order_test_data.h"

namespace orv {
namespace {

using test::DomainTestEnv;
using test::Filter;
using test::Text;

// Quotes 801 to 805 in March 2025: 801 (status 1, branch 1, salesman 12),
// 802 (status 3, branch 1, salesman 7), 803 (status 2, branch 2, salesman
// 12), 804 (status 1, branch 3), 805 (status 3, branch 1, salesman 12).
const std::string kBudgetRows = R"(
insert into FX_ORCAMENTOS_LISTA (CODIGO_PEDIDO, EMISSAO_PEDIDO, ENTREGA_PEDIDO, DT_CANCELAR, CODIGO_CLASSIFICA,
    CODIGO_FILIAL, CODIGO_VENDEDOR, TOTAL_PEDIDO, DESCRICAO_CLASSIFICA, NOME_VENDEDOR, FANTASIA_FILIAL,
    CODIGO_STATUS_ORCAMENTO, DESCRICAO_STATUS_ORCAMENTO, COR_STATUS_ORCAMENTO, NOME_PESSOA, CODIGO_PESSOA,
    CIDADE_UF_PESSOA)
  values (801, '01.03.2025 10:00:00', null, '02.03.2025', ' ORCVEN ', 1, 12, 99.9, 'ORCAMENTO', 'JOAO', ' MATRIZ ', 1,
    ' ABERTO ', 255, 'JOSE', 5, 'MARINGA-PR');
insert into FX_ORCAMENTOS_LISTA (CODIGO_PEDIDO, EMISSAO_PEDIDO, CODIGO_FILIAL, CODIGO_VENDEDOR, CODIGO_STATUS_ORCAMENTO)
  values (802, '02.03.2025 10:00:00', 1, 7, 3);
insert into FX_ORCAMENTOS_LISTA (CODIGO_PEDIDO, EMISSAO_PEDIDO, CODIGO_FILIAL, CODIGO_VENDEDOR, CODIGO_STATUS_ORCAMENTO)
  values (803, '03.03.2025 10:00:00', 2, 12, 2);
insert into FX_ORCAMENTOS_LISTA (CODIGO_PEDIDO, EMISSAO_PEDIDO, CODIGO_FILIAL, CODIGO_VENDEDOR, CODIGO_STATUS_ORCAMENTO)
  values (804, '04.03.2025 10:00:00', 3, 12, 1);
insert into FX_ORCAMENTOS_LISTA (CODIGO_PEDIDO, EMISSAO_PEDIDO, CODIGO_FILIAL, CODIGO_VENDEDOR, CODIGO_STATUS_ORCAMENTO)
  values (805, '05.03.2025 10:00:00', 1, 12, 3);
insert into STATUS_ORCAMENTO values (3, 'APROVADO', 1);
insert into STATUS_ORCAMENTO values (1, 'ABERTO', 1);
insert into STATUS_ORCAMENTO values (2, 'PERDIDO', 0);
insert into DOCUMENTOS (CODIGO, DOCUMENTO) values ('BOL', 'BOLETO');
insert into DOCUMENTOS (CODIGO, DOCUMENTO) values ('CAR', 'CARTAO');
insert into DOCUMENTOS (CODIGO, DOCUMENTO) values ('DIN', 'DINHEIRO');
insert into USUARIOS_TIPO_COBRANCA (USUARIO, TIPO_COBRANCA) values (1, 'CAR');
insert into USUARIOS_TIPO_COBRANCA (USUARIO, TIPO_COBRANCA) values (1, 'BOL');
insert into TIPOS_ENTREGAS values (2, 'RETIRA');
insert into TIPOS_ENTREGAS values (1, 'CORREIOS');
)";

const std::string kMarch =
    R"("dataInicial": "2025-03-01T00:00:00Z", "dataFinal": "2025-03-31T23:59:59Z", "pedidoInicial": 1,)"
    R"( "pedidoFinal": 99999, "filialInicial": 1, "filialFinal": 99)";

class BudgetListsTest : public ::testing::Test {
 protected:
  void SetUp() override { env.main().run(test::kOrderUserRows + kBudgetRows); }

  // The codes of the quotes the user gets; the case's members come first.
  std::vector<int> Codes(const std::string& members, std::int64_t user = 1) {
    dao.SetUserCurrentID(user);
    std::vector<int> codes;
    for (const json::Value& row : dao.Budgets(Filter("{" + members + kMarch + "}")))
      codes.push_back(std::stoi(Text(row.AsObject(), "codigoPedido")));
    return codes;
  }

  DomainTestEnv env{test::OrderFixtureScript()};
  TOrvDAOAdmSalesOrder dao;
};

TEST_F(BudgetListsTest, AQuoteRowInOrder) {
  dao.SetUserCurrentID(1);
  const json::Array rows = dao.Budgets(Filter(R"({"pedidoFinal": 801, )" + kMarch + "}"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(json::Write(rows[0]),
            R"({"codigoPedido":801,"emissaoPedido":"2025-03-01T10:00:00.000Z",)"
            R"("entregaPedido":"1899-12-30T00:00:00.000Z","codigoClassifica":"ORCVEN","codigoEmpresa":1,)"
            R"("codigoVendedor":12,"totalPedido":99.9,"descricaoClassifica":"ORCAMENTO","nomeVendedor":"JOAO",)"
            R"("fantasiaEmpresa":"MATRIZ","codigoStatusPedido":1,"statusPedido":"ABERTO","corStatusPedido":255,)"
            R"("nomePessoa":"JOSE","codigoPessoa":5,"cidadeUFPessoa":"MARINGA-PR"})");
}

TEST_F(BudgetListsTest, TheFilterSelectsTheQuotes) {
  const struct {
    const char* name;
    std::string members;
    std::int64_t user;
    std::vector<int> codes;
  } cases[] = {
      {"everything of branches 1 and 2", "", 1, {801, 802, 803, 805}},
      {"bound to salesman 12", "", 2, {801, 805}},
      {"statuses 1 and 3", R"("statusPedido": [1, 3], )", 1, {801, 802, 805}},
      {"texts of numbers, blanks skipped", R"("statusPedido": [" 3 ", "", "  "], )", 1, {802, 805}},
      {"an empty list", R"("statusPedido": [], )", 1, {801, 802, 803, 805}},
      {"a status that is SQL", R"("statusPedido": ["1) or (1=1"], )", 1, {}},
      {"a number and SQL", R"("statusPedido": [1, "3 or 1=1"], )", 1, {}},
      {"a decimal", R"("statusPedido": [1.5], )", 1, {}},
      {"an object", R"("statusPedido": [{"a": 1}], )", 1, {}},
      {"no dates", R"("dataInicial": "", "dataFinal": "", )", 1, {}},
      {"quote range", R"("pedidoInicial": 802, "pedidoFinal": 803, )", 1, {802, 803}},
  };
  for (const auto& c : cases) EXPECT_EQ(Codes(c.members, c.user), c.codes) << c.name;
}

TEST_F(BudgetListsTest, SqlTextInAStatusChangesNothing) {
  dao.SetUserCurrentID(1);
  EXPECT_TRUE(dao.Budgets(Filter(R"({"statusPedido": ["1); delete from FX_ORCAMENTOS_LISTA; --"], )" + kMarch + "}"))
                  .empty());
  EXPECT_EQ(DomainTestEnv::queryInt(env.main(), "select count(*) from FX_ORCAMENTOS_LISTA"), 5);
}

TEST_F(BudgetListsTest, PageZeroAndOneAreTheFirstPage) {
  env.main().run(R"(
set term ^;
execute block as
declare variable N integer = 1;
begin
  while (N <= 35) do
  begin
    insert into FX_ORCAMENTOS_LISTA (CODIGO_PEDIDO, EMISSAO_PEDIDO, CODIGO_FILIAL, CODIGO_STATUS_ORCAMENTO)
      values (900 + :N, '10.03.2025 10:00:00', 2, 1);
    N = N + 1;
  end
end^
set term ;^
)");
  const std::vector<int> first = Codes(R"("page": 1, )");
  ASSERT_EQ(first.size(), 30u);
  EXPECT_EQ(Codes(R"("page": 0, )"), first);
  EXPECT_EQ(Codes(R"("page": 2, )").size(), 9u);
}

TEST_F(BudgetListsTest, PickLists) {
  EXPECT_EQ(json::Write(json::Value(dao.StatusBudgets())),
            R"([{"codigoStatusOrcamento":1,"descricaoStatusOrcamento":"ABERTO"},)"
            R"({"codigoStatusOrcamento":3,"descricaoStatusOrcamento":"APROVADO"}])");
  EXPECT_EQ(json::Write(json::Value(dao.TypesEntries())),
            R"([{"id":1,"description":"CORREIOS","dias":0},{"id":2,"description":"RETIRA","dias":0}])");
  dao.SetUserCurrentID(1);
  EXPECT_EQ(json::Write(json::Value(dao.PaymentMethods())),
            R"([{"codigoFormaPgto":"BOL","descricaoFormaPgto":"BOLETO"},)"
            R"({"codigoFormaPgto":"CAR","descricaoFormaPgto":"CARTAO"}])");
  dao.SetUserCurrentID(2);
  EXPECT_TRUE(dao.PaymentMethods().empty());
}

}  // namespace
}  // namespace orv
