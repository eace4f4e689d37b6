#include <gtest/gtest.h>

#include "dao_adm_sales_order.h"
#include "domain_test_env.h"
#include "order_fixtures.h"
#include "order_test_data.h"

namespace orv {
namespace {

using test::DomainTestEnv;
using test::Text;

// Order 500 with its header, delivery type 3 and shipping status; lines of
// CAM-01 (grid 4: P M G .. GG at 7) in sizes P, G and GG, of CAL-02 with all
// size quantities 0, of a product without a grid, a service line and a line
// of quantity 0; two receivables.
const std::string kDetailRows = R"(
insert into GRADE (CODIGO, GRADE01, GRADE02, GRADE03, GRADE05, GRADE07) values (4, 'P', 'M', 'G', '  ', 'GG');
insert into COLECOES (CODIGO, DESCRICAO) values (9, 'VERAO 2025');
insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE, GRADE, COLECAO) values ('CAM-01', 'CAMISETA', 'PC', 4, 9);
insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE, GRADE) values ('CAL-02', 'CALCA', 'UN', 4);
insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE) values ('BOL-03', 'BOLSA', 'UN');
insert into PRODUTO_MINIATURA (CODIGO_PRODUTO, SEQUENCIA, IMAGEM48X48) values ('CAM-01', 0, 'iVBORw0KGgo=  ');
insert into PRODUTO_MINIATURA (CODIGO_PRODUTO, SEQUENCIA, IMAGEM48X48) values ('CAM-01', 1, 'OUTRA');
insert into PED_CORP (CODIGO, PEDIDO, PRODUTO, DESCRICAO, CODIGO_UNI_MED, PD, QTDE, VALOR, TOTAL_PRODUTO, GD1, GD2, GD3,
    GD5, GD7)
  values ('500-1', 500, 'CAM-01', 'CAMISETA', 'PC', 'P', 3.5, 10, 35, 2, 0, 1.5, 4, 0.25);
insert into PED_CORP (CODIGO, PEDIDO, PRODUTO, DESCRICAO, CODIGO_UNI_MED, PD, QTDE, VALOR, TOTAL_PRODUTO)
  values ('500-2', 500, 'CAL-02', 'CALCA', 'UN', 'P', 1, 80, 80);
insert into PED_CORP (CODIGO, PEDIDO, PRODUTO, DESCRICAO, CODIGO_UNI_MED, PD, QTDE, VALOR, TOTAL_PRODUTO, GD1)
  values ('500-3', 500, 'BOL-03', 'BOLSA', 'UN', 'P', 3, 20, 60, 3);
insert into PED_CORP (CODIGO, PEDIDO, PRODUTO, DESCRICAO, PD, QTDE) values ('500-4', 500, 'MONTAGEM', 'MONTAGEM', 'S', 1);
insert into PED_CORP (CODIGO, PEDIDO, PRODUTO, DESCRICAO, PD, QTDE) values ('500-5', 500, 'CAM-01', 'CAMISETA', 'P', 0);
insert into PEDIDO (CODIGO, FILIAL) values (500, 1);
insert into RECEBER (LANC, NUM_PE, NORDEM, TIPO, DOC, VENC, VALOR, SITUACAO)
  values (2, 500, ' 3 ', 'BOL', '500/3', '30.04.2025', 58.33, 'AB');
insert into RECEBER (LANC, NUM_PE, NORDEM, TIPO, DOC, VENC, VALOR, SITUACAO)
  values (1, 500, '2', 'BOL', '500/2', '31.03.2025', 58.34, 'PG');
insert into TIPOS_ENTREGAS values (3, 'TRANSPORTADORA');
insert into MOVIMENTO_TIPO_ENTREGA values (1, 500, 3);
insert into FX_PEDIDO_EXPEDICAO_STATUS values (500, 3, 'AUTORIZADO', 1);
insert into FX_PEDIDOS (CODIGO_PEDIDO, CODIGO_CLASSIFICA, EMISSAO_PEDIDO, ENTREGA_PEDIDO, CODIGO_FILIAL, TIPO_PESSOA,
    CODIGO_PESSOA, CODIGO_TABELA, DOCUMENTO_PEDIDO, DATA_FECHAMENTO, CODIGO_VENDEDOR, CODIGO_FRETE_CONTA, VALOR_FRETE,
    TOTAL_BRUTO, TOTAL_DESCONTO, PERC_DESCONTO, TOTAL_PEDIDO, CODIGO_COND_PGTO, CODIGO_TIPO_COBR, OBS_PEDIDO,
    NOME_PESSOA, CIDADE_UF_PESSOA, DESCR_COND_PGTO, STATUS_PEDIDO, STATUS_COR, TOTAL_ITENS, TOTAL_QTDE,
    DIAS_PRODUCAO_EXPEDICAO)
  values (500, ' PEDVEN ', '01.03.2025 10:30:00', '15.03.2025 00:00:00', 1, 'CLI', 5, 3, 'LOJA-9',
    '02.03.2025 11:00:00', 12, 1, 12.5, 175, 5, 2.857, 182.5, 30, 'BOL', ' ENTREGAR A TARDE ', 'JOSE', ' MARINGA/PR ',
    '30/60 DIAS', 'PENDENTE', '$FF00FF00', 3, 7.5, 4.5);
)";

class SaleOrderDetailTest : public ::testing::Test {
 protected:
  void SetUp() override { env.main().run(kDetailRows); }

  DomainTestEnv env{test::OrderFixtureScript()};
  TOrvDAOAdmSalesOrder dao;
};

TEST_F(SaleOrderDetailTest, TheHeaderHasItsFiftySixMembersInOrder) {
  const json::Object order = dao.SaleOrder(500);
  EXPECT_EQ(json::Write(order),
            R"({"codigoPedido":500,"codigoClassifica":"PEDVEN","dataEmissao":"2025-03-01","dataEntrega":"2025-03-15",)"
            R"("codigoEmpresa":1,"tipoPessoa":"CLI","codigoPessoa":5,"codigoTabelaPreco":3,"documentoPedido":"LOJA-9",)"
            R"("dataConclusao":"2025-03-02","dataSaida":"","codigoVendedor":12,"codigoAtendente":0,)"
            R"("codigoTransporte":0,"codigoFreteConta":1,"volumeFrete":"","numeroConhecFrete":"",)"
            R"("tipoNumeroConhecFrete":"","valorFrete":12.5,"dataExpedicao":"","valorTotalBruto":175,)"
            R"("valorDesconto":5,"percentualDesconto":2.857,"valorAcrescimo":0,"percentualAcrescimo":0,)"
            R"("valorTotalPedido":182.5,"codigoCongPgto":30,"codigoTipoCobranca":"BOL",)"
            R"("observacoes":"ENTREGAR A TARDE","nomePessoa":"JOSE","cidadeUFPessoa":" MARINGA\/PR ",)"
            R"("descricaoClassifica":"","nomeEmpresa":"","nomeTabelaPreco":"","nomeVendedor":"","nomeAtendente":"",)"
            R"("nomeTransporte":"","descricaoFreteConta":"","dataChegada":"","numeroNotaFiscal":"",)"
            R"("emissaoNotaFiscal":"","chaveAcessoNF":"","codigoLote":0,"dataEnvioLote":"",)"
            R"("diasProducaoExpedicao":4.5,"descricaoCongPgto":"30\/60 DIAS","descricaoTipoCobranca":"",)"
            R"("tituloVendedor":"","tituloAtendente":"","statusPedido":"PENDENTE","corStatusPedido":"$FF00FF00",)"
            R"("totalItens":3,"totalQtde":7.5,"dataCancel":"","usuarioCancel":"","motivoCancel":""})");
  EXPECT_EQ(order.size(), 56u);
}

TEST_F(SaleOrderDetailTest, AnUnknownOrderGivesAnEmptyHeaderAndNoLines) {
  const json::Object unknown = dao.SaleOrder(501);
  EXPECT_EQ(unknown.size(), 56u);
  EXPECT_EQ(Text(unknown, "codigoPedido"), "0");
  EXPECT_EQ(Text(unknown, "dataEmissao"), R"("")");
  EXPECT_TRUE(dao.SaleOrderItems(501, 1).empty());
  EXPECT_TRUE(dao.SaleOrderPayments(501).empty());
  for (std::int64_t id : {0, -7}) {
    EXPECT_TRUE(dao.SaleOrder(id).empty());
    EXPECT_TRUE(dao.SaleOrderItems(id, 1).empty());
    EXPECT_TRUE(dao.SaleOrderPayments(id).empty());
  }
}

TEST_F(SaleOrderDetailTest, ProductLinesWithTheirSizesCollectionAndThumbnail) {
  const json::Array items = dao.SaleOrderItems(500, 1);
  ASSERT_EQ(items.size(), 3u);  // no service line, no line of quantity 0
  EXPECT_EQ(json::Write(items[0]),
            R"({"codigoItem":"BOL-03","descricaoItem":"BOLSA","unItem":"UN","qtdeItem":3,"valorUnitarioItem":20,)"
            R"("valroTotalItem":60,"codigoColecao":0,"descricaoColecao":"","imagemItem":""})");
  EXPECT_EQ(json::Write(items[1]),
            R"({"codigoItem":"CAL-02","descricaoItem":"CALCA","unItem":"UN","qtdeItem":1,"valorUnitarioItem":80,)"
            R"("valroTotalItem":80,"codigoColecao":0,"descricaoColecao":"","imagemItem":""})");
  EXPECT_EQ(json::Write(items[2]),
            R"({"codigoItem":"CAM-01","descricaoItem":"CAMISETA","unItem":"PC","qtdeItem":3.5,)"
            R"("valorUnitarioItem":10,"valroTotalItem":35,"codigoColecao":9,"descricaoColecao":"VERAO 2025",)"
            R"("tamanhosItem":"P: 2  G: 1,5  GG: 0,25","imagemItem":"iVBORw0KGgo="})");
}

TEST_F(SaleOrderDetailTest, ItemPagesOfThirty) {
  env.main().run(R"(
set term ^;
execute block as
declare variable N integer = 1;
begin
  while (N <= 32) do
  begin
    insert into PED_CORP (CODIGO, PEDIDO, PRODUTO, PD, QTDE) values ('600-' || :N, 600, lpad(:N, 3, '0'), 'P', 1);
    N = N + 1;
  end
end^
set term ;^
)");
  EXPECT_EQ(dao.SaleOrderItems(600, 0).size(), 30u);
  const json::Array second = dao.SaleOrderItems(600, 2);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(Text(second[0].AsObject(), "codigoItem"), R"("031")");
}

TEST_F(SaleOrderDetailTest, ReceivablesByDueDate) {
  EXPECT_EQ(json::Write(json::Value(dao.SaleOrderPayments(500))),
            R"([{"parcela":"R-2","tipoCobranca":"BOL","numeroDocumento":"500\/2","vencimento":"2025-03-31",)"
            R"("valorTitulo":58.34,"situacaoTitulo":"PG"},)"
            R"({"parcela":"R-3","tipoCobranca":"BOL","numeroDocumento":"500\/3","vencimento":"2025-04-30",)"
            R"("valorTitulo":58.33,"situacaoTitulo":"AB"}])");
}

TEST_F(SaleOrderDetailTest, AFailedReadThrows) {
  env.main().run("drop view VWS_PEDIDOS;");
  EXPECT_THROW(dao.SaleOrder(500), EOrvSelectError);
}

}  // namespace
}  // namespace orv
