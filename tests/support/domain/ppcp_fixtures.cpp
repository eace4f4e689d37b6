#include "ppcp_fixtures.h"

#include <stdexcept>

#include "fixture_tables.h"
#include "login_fixtures.h"
#include "tables/test_schema.h"

namespace orv::test {
namespace {

const char* const kGeneratedTables[] = {"PRODUTO", "OPERADOR", "PCP_MA", "PCP_MA_ORDEM_CORTE"};

const char* const kRows = R"(
insert into USU_CORP (CODIGO, USUARIO, HABILITA) values ('15-920005', 15, 'Sim');
insert into USU_CORP (CODIGO, USUARIO, HABILITA, INCLUIR) values ('15-920052', 15, 'Sim', 'Sim');
insert into USU_CORP (CODIGO, USUARIO, HABILITA) values ('18-920005', 18, 'Sim');
insert into USU_CORP (CODIGO, USUARIO, HABILITA, INCLUIR) values ('18-920051', 18, 'Sim', 'Sim');

insert into PPCP_PROGR_CLASSIFICA values (1, 'CORTE');
insert into PPCP_PROGR_CLASSIFICA values (2, 'COSTURA');
insert into PPCP_PROGRAMACAO values (100, 1, 5, '2026-03-10');
insert into PPCP_PROGRAMACAO values (101, 1, 6, '2026-03-10');
insert into PPCP_PROGRAMACAO values (102, 1, 5, '2026-03-11');

insert into VWS_PPCP_PROGRAMACAO values (100, 1, 1, 1, 3, 2, 5, '2026-03-01 14:30:00', null, '2026-03-02 08:00:00',
  '2026-03-10', 8, 1.5, 2.25, 87.5, 12, 'LOJA UM', 'CORTE', 'PENDENTE', 255, 0, null, 15, 'ANA SOUZA', 'MANHA', 480,
  'CORTE E COSTURA', 'PLANO 2026', 2026, 1, 2);
insert into VWS_PPCP_PROGRAMACAO (PPCP_PGR_ID, PPCP_PGR_CLASS_ID, PPCP_PGR_STAT_ID, PPCP_PGR_PROGRAMACAO,
  DESCRICAO_PROCESSO, PCUS_ATIVO) values (101, 2, 2, '2026-03-10', 'COSTURA', 0);
insert into VWS_PPCP_PROGRAMACAO (PPCP_PGR_ID, PPCP_PGR_CLASS_ID, PPCP_PGR_STAT_ID, PPCP_PGR_PROGRAMACAO,
  DESCRICAO_PROCESSO) values (102, 2, 1, '2026-03-11', 'CORTE');

insert into PPCP_PROGR_OCORRENCIAS values (1, 'PRODUCAO', 1, 1, 0, 0, 0);
insert into PPCP_PROGR_OCORRENCIAS values (2, 'FALTA DE ENERGIA', 0, 1, 1, 0, 30);
insert into PPCP_PROGR_OCORRENCIAS values (3, 'AJUSTE MAQUINA', 0, 0, 1, 1, 15);
insert into PPCP_PROGR_OCORRENCIAS values (4, 'BANHEIRO', 0, 1, 0, 0, 5);

insert into OPERADOR (CODIGO, DESCRICAO, FUNCAO) values (10, 'JOAO', 'COSTUREIRO');
insert into OPERADOR (CODIGO, DESCRICAO, FUNCAO) values (11, 'ANA', 'CORTADORA');
insert into OPERADOR (CODIGO, DESCRICAO, FUNCAO) values (12, 'ZECA', 'AUXILIAR');
insert into PPCP_PROGR_OPERADORES values (100, 10);
insert into PPCP_PROGR_OPERADORES values (100, 11);

insert into PPCP_PROGR_TURNO_PERIODOS values (100, 3, 'TERCEIRO', '09:00', '10:00', 60);
insert into PPCP_PROGR_TURNO_PERIODOS values (100, 1, 'PRIMEIRO', '07:00', '08:00', 60);
insert into PPCP_PROGR_TURNO_PERIODOS values (100, 2, 'SEGUNDO', '08:00', '09:00', 55.5);

insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE) values ('CAMISA', 'CAMISA POLO', 'PC');
insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE) values ('CALCA', 'CALCA JEANS', 'UN');
insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE) values ('BONE', 'BONE ABA', 'UN');
insert into PPCP_PROGR_ITENS values (1000, 100, 'CAMISA', 7, 70, 10, 2);
insert into PPCP_PROGR_ITENS values (1001, 100, 'CAMISA', 8, 80, 5, 0);
insert into PPCP_PROGR_ITENS values (1002, 100, 'CALCA', 0, 0, 4, 1);
insert into PPCP_PROGR_ITENS values (1003, 100, 'BONE', 9, 90, 0, 0);
insert into PPCP_PROGR_ITENS_PCP_MA values (1000, 500);
insert into PPCP_PROGR_ITENS_PCP_MA values (1001, 501);
insert into PPCP_PROGR_ITENS_PCP_MA values (1001, 502);

insert into CRAN_OPERACOES values (1, 'CORTE');
insert into CRAN_OPERACOES values (2, 'COSTURA');
insert into CRAN_OPERACOES values (3, 'REVISAO');
insert into CRAN_PRODUTOS_TEMPO_PADRAO values ('CAMISA', 5, 1, 1, 7.5);
insert into CRAN_PRODUTOS_TEMPO_PADRAO values ('CAMISA', 5, 1, 2, 5);
insert into CRAN_PRODUTOS_TEMPO_PADRAO values ('CAMISA', 5, 2, 1, 0);
insert into CRAN_PRODUTOS_TEMPO_PADRAO values ('CAMISA', 5, 3, 1, null);
insert into CRAN_PRODUTOS_TEMPO_PADRAO values ('CAMISA', 6, 2, 1, 3);

insert into PCP_MA (CODIGO, PRODUTO, LOTE, CONCLUSAO) values (600, 'CALCA', 12, null);
insert into PCP_MA (CODIGO, PRODUTO, LOTE, CONCLUSAO) values (601, 'CALCA', 12, '2026-01-05');
insert into PCP_MA_ORDEM_CORTE (PCP_MA, ORDEM_CORTE) values (601, 1300);
insert into PCP_MA_ORDEM_CORTE (PCP_MA, ORDEM_CORTE) values (600, 1200);
)";

}  // namespace

std::string PpcpFixtureScript() {
  std::string script = LoginFixtureScript() + std::string(ddl::kAuditoria);
  for (const char* table : kGeneratedTables) {
    const TableSchema* schema = FindTableSchema(table);
    if (!schema) throw std::logic_error(std::string("no generated table ") + table);
    script += schema->ddl;
  }
  using namespace ddl;
  return script + Script({kPpcpProgrClassifica, kPpcpProgramacao, kVwsPpcpProgramacao, kPpcpProgrOcorrencias,
                          kPpcpProgrOperadores, kPpcpProgrTurnoPeriodos, kPpcpProgrItens, kPpcpProgrItensPcpMa,
                          kCranProdutosTempoPadrao, kCranOperacoes, kPpcpApontamentos, kPpcpApontaProdutos,
                          kPpcpApontaAnotacoes, kPpcpApontaOcorrencias, kPpcpAptaocrAnotacoes, kPpcpAptaocrPeriodos});
}

std::string PpcpFixtureRows() { return LoginFixtureRows() + kRows; }

}  // namespace orv::test
