#include "shipping_fixtures.h"

#include <stdexcept>

#include "fixture_tables.h"
#include "tables/test_schema.h"

namespace orv::test {
namespace {

const char* const kGeneratedTables[] = {"PEDIDO",   "PED_CORP",     "EXPEDICAO",     "EXPEDICAO_SERIAL",
                                        "ESTOQUE_MANUAL", "PROD_EST", "PROD_EST_GRADE", "CODIGOBARRAS",
                                        "PRODUCAO", "PRODUTO",      "PRODUTO_GRADE", "GRADE",
                                        "CLASS_DIVERSOS", "USUARIOS", "LIVRE",        "AUDITORIA",
                                        "USUARIO_FILIAL", "VENDEDOR", "CEP", "PAISES"};

const char* const kChecks = R"(
alter table ESTOQUE_MANUAL add constraint CK_FX_ESTOQUE_MANUAL_RECUSADO check (PRODUTO is distinct from 'RECUSADO');
alter table EXPEDICAO_LOG add constraint CK_FX_EXPEDICAO_LOG_SEMLOG check (CODIGO_PRODUTO is distinct from 'SEMLOG');
)";

}  // namespace

std::string ShippingFixtureScript() {
  std::string script;
  for (const char* table : kGeneratedTables) {
    const TableSchema* schema = FindTableSchema(table);
    if (!schema) throw std::logic_error(std::string("no generated table ") + table);
    script += schema->ddl;
  }
  return script + ddl::Script(ShippingStandIns()) + kChecks;
}

ddl::Pieces ShippingStandIns() {
  return {ddl::kPedCorpExpedicao,   ddl::kExpedicaoEmpenho,  ddl::kPedidosStatus,     ddl::kPedidosStatusNomes,
          ddl::kOrdersListViews,    ddl::kMovimentoTipoEntrega, ddl::kTiposEntregas,  ddl::kOrdersDetailViews,
          ddl::kExpedicaoLog,       ddl::kExpedicaoReserva,  ddl::kPedidoExpedicaoStatusItens, ddl::kShippingStandIns};
}

std::string ShippingSampleRows() {
  return R"(
-- User 7 scans, on branch 1 (every salesman's orders). Order 100 of branch 1 (quote 55, production order 900 of lot
-- 12) is authorised for shipping; order 101 is not.
insert into USUARIOS (CODIGO, NOME) values (7, 'ANA SEPARADORA');
insert into USUARIO_FILIAL (CODIGO_USUARIO, CODIGO_FILIAL) values (7, 1);
insert into PEDIDO (CODIGO, FILIAL, NUM_OC, CLASSIFICACAO) values (100, 1, 55, 'PV');
insert into PEDIDO (CODIGO, FILIAL, NUM_OC, CLASSIFICACAO) values (101, 1, 0, 'PV');
insert into PRODUCAO (CODIGO, NUM_PE, LOTE) values (900, 100, 12);
insert into FX_PEDIDO_EXPEDICAO_STATUS values (100, 3, 'AUTORIZADO', 1);
insert into FX_PEDIDO_EXPEDICAO_STATUS values (101, 1, 'EM ANDAMENTO', 1);
-- CAMISA has sizes P, M, G at positions 1 to 3; BONE has none (position 999).
insert into GRADE (CODIGO, GRADE01, GRADE02, GRADE03) values (1, 'P', 'M', 'G');
insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE, GRADE) values ('CAMISA', 'CAMISA POLO', 'UN', 1);
insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE, GRADE) values ('BONE', 'BONE ABA', 'PC', 0);
insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE, GRADE) values ('RECUSADO', 'SEM MOVIMENTO', 'UN', 0);
insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE, GRADE) values ('SEMLOG', 'SEM REGISTRO', 'UN', 0);
insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE, GRADE) values ('BLOQ', 'NAO ENVIAR', 'UN', 0);
insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE, GRADE) values ('AVULSO', 'FORA DO PEDIDO', 'UN', 0);
insert into PRODUTO_GRADE (PRODUTO, GRADE01, GRADE02, GRADE03) values ('CAMISA', 'S', 'S', 'S');
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('7890000000017', 'CAMISA', 1, 1, 'P');
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('7890000000024', 'CAMISA', 1, 2, 'M');
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('7890000000031', 'BONE', 0, 999, null);
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('7890000000048', 'RECUSADO', 0, 0, null);
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('7890000000055', 'SEMLOG', 0, 0, null);
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('7890000000062', 'BLOQ', 0, 0, null);
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('7890000000079', 'AVULSO', 0, 0, null);
-- The items of order 100: CAMISA 2 P and 1 M, BONE 2, one each of the
-- products whose writes fail, and BLOQ, held back from shipping.
insert into PED_CORP (CODIGO, PEDIDO, PRODUTO, QTDE, GD1, GD2, SEQ, VALOR) values ('P100-1', 100, 'CAMISA', 3, 2, 1, 1, 10);
insert into PED_CORP (CODIGO, PEDIDO, PRODUTO, QTDE, SEQ, VALOR) values ('P100-2', 100, 'BONE', 2, 2, 5);
insert into PED_CORP (CODIGO, PEDIDO, PRODUTO, QTDE, SEQ, VALOR) values ('P100-3', 100, 'RECUSADO', 1, 3, 1);
insert into PED_CORP (CODIGO, PEDIDO, PRODUTO, QTDE, SEQ, VALOR) values ('P100-4', 100, 'SEMLOG', 1, 4, 1);
insert into PED_CORP (CODIGO, PEDIDO, PRODUTO, QTDE, SEQ, VALOR) values ('P100-5', 100, 'BLOQ', 1, 5, 1);
insert into PED_CORP_EXPEDICAO (PED_CORP, PEDIDO, STATUS_ITEM, OBSERVACOES) values ('P100-5', 100, 1, 'AGUARDAR');
insert into EXPEDICAO (PRODUTO, PEDIDO, QTDE, GD01, GD02) values ('P100-1', 100, 0, 0, 0);
insert into EXPEDICAO (PRODUTO, PEDIDO, QTDE) values ('P100-2', 100, 0);
insert into EXPEDICAO (PRODUTO, PEDIDO, QTDE) values ('P100-3', 100, 0);
insert into EXPEDICAO (PRODUTO, PEDIDO, QTDE) values ('P100-4', 100, 0);
insert into EXPEDICAO (PRODUTO, PEDIDO, QTDE) values ('P100-5', 100, 0);
insert into EXPEDICAO_RESERVA (PED_CORP, PEDIDO, QTDE) values ('P100-2', 100, 2);
-- Stock at branch 1: CAMISA 5 P and none M; 10 of every other product.
insert into PROD_EST (CODIGO, PRODUTO, FILIAL_COD, EST_ATUAL) values ('CAMISA-1', 'CAMISA', 1, 5);
insert into PROD_EST_GRADE (CODIGO, PRODUTO, FILIAL_COD, ESGD01, ESGD02) values ('CAMISA-1', 'CAMISA', 1, 5, 0);
insert into PROD_EST (CODIGO, PRODUTO, FILIAL_COD, EST_ATUAL) values ('BONE-1', 'BONE', 1, 10);
insert into PROD_EST (CODIGO, PRODUTO, FILIAL_COD, EST_ATUAL) values ('RECUSADO-1', 'RECUSADO', 1, 10);
insert into PROD_EST (CODIGO, PRODUTO, FILIAL_COD, EST_ATUAL) values ('SEMLOG-1', 'SEMLOG', 1, 10);
insert into PROD_EST (CODIGO, PRODUTO, FILIAL_COD, EST_ATUAL) values ('BLOQ-1', 'BLOQ', 1, 10);
-- Serial labels of CAMISA P: one free, one already shipped with order 99.
insert into EXPEDICAO_SERIAL (CODIGO, PRODUTO, PEDIDO) values ('7890000000017001', 'CAMISA', 0);
insert into EXPEDICAO_SERIAL (CODIGO, PRODUTO, PEDIDO) values ('7890000000017002', 'CAMISA', 99);
)";
}

std::string ShippingSetting(const std::string& code, bool on) {
  return "update or insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('" + code + "', 1, '" +
         std::string(on ? "S" : "N") + "') matching (CODIGO, FILIAL);\n";
}

}  // namespace orv::test
