#include "catalogue_fixtures.h"

#include <stdexcept>

#include "fixture_tables.h"
#include "tables/test_schema.h"

namespace orv::test {
namespace {

// Each name is looked up with FindTableSchema, and the tables are created in this order. Some
// names cannot go without breaking kObjects: it alters PRODUTO, PRODUTO_ECOMMERCE,
// PRODUTOS_IMAGENS and PRODUTO_AVISOS, its detail view reads DETALHES and DETALHES_MEDIDAS_GRADES,
// and its procedures read CODIGOBARRAS, GRADE and PROD_EST. The sample rows fill further ones,
// such as LOTE and EXPEDICAO_SERIAL. A table that kObjects creates, such as PRODUTO_APPS, must not
// be listed here too, because the second create would fail.
const char* const kGeneratedTables[] = {
    "PRODUTO",        "COLECOES",        "PRODUTO_ECOMMERCE",         "UNIDADES_MEDIDAS", "GRUPO",
    "CODIGOBARRAS",   "CORES",           "FILIAL",                    "PRODUTOS_PONTOS",  "USUARIO_FILIAL",
    "PROD_TAB",       "TABELA",          "GRADE_TABELA",              "GRADE",            "PRODUTO_GRADE",
    "PRODUTOS_IMAGENS", "PRODUTO_AVISOS", "PRODUTO_ECOMMERCE_IMAGENS", "PROD_EST",         "PROD_EST_GRADE",
    "EXPEDICAO_SERIAL", "LOTE",          "DETALHES",                  "DETALHES_ITENS",   "DETALHES_MEDIDAS_GRADES",
    "USUARIOS",       "VENDEDOR",        "CEP",                       "PAISES",           "LIVRE"};

// The alter statements work only while the generated DDL lacks these columns. The procedure bodies
// hold semicolons, so set term makes ^ the terminator around them and then restores the semicolon
// for what follows. P_GRADE_TAMANHOS builds each column name as text, since a name cannot be a
// query parameter: for grid 10, position 7 gives GRADE07 and the size GG, and blank positions give
// no row, so it returns positions 1, 2 and 7; -1 asks for every grid. In CODIGOBARRAS, COD_GRADE
// is the grid and GRADE the position, so B200's 999 falls outside 1 to 30.
const char* const kObjects = R"(
alter table PRODUTO add REFERENCIA_BASE varchar(1), add INICIO_PROMOCAO timestamp, add CEST integer;
alter table PRODUTO_ECOMMERCE add DATA_PREVENDA timestamp, add VISIBILIDADE smallint, add GERENCIA_ESTOQUE smallint,
  add DESTAQUE_SITE smallint, add MEDIDA_LARGURA double precision, add MEDIDA_ALTURA double precision,
  add MEDIDA_COMPRIMENTO double precision, add MEDIDA_UNIDADE varchar(10), add MARCA_ID integer;
alter table PRODUTOS_IMAGENS add TIPO smallint;
alter table PRODUTO_AVISOS add BLOQUEAR smallint;

create table TIPOS_ENTREGAS_ITEM (
  TIPO_ENTREGA_ITEM integer not null primary key,
  TEITEM_DESCRICAO varchar(60),
  TEITEM_DIAS_ENTREGA integer
);
create table PRODUTO_TIPO_ENTRADA (
  CODIGO_PRODUTO varchar(50) not null primary key,
  TIPO_ENTREGA_ITEM integer
);
create table PRODUTO_APPS (
  CODIGO_PRODUTO varchar(50) not null primary key,
  NAO_ENVIAR_APPS smallint
);
create table COLECOES_FILIAIS (
  COLECAO integer not null,
  FILIAL integer not null,
  primary key (COLECAO, FILIAL)
);
create table INTEGRACAO_CORES (
  CORES varchar(30) not null,
  FILIAL integer not null,
  ENVIRONMENT integer not null,
  ID_COR varchar(30),
  primary key (CORES, FILIAL, ENVIRONMENT)
);
create table INTEGRACAO_SYNC_PRODUTOS (
  FILIAL integer not null,
  ENVIRONMENT integer not null,
  PRODUTO varchar(50) not null,
  primary key (FILIAL, ENVIRONMENT, PRODUTO)
);

create table FX_PRODUTOS_API (
  CODIGO_PRODUTO varchar(50),
  CODIGO_SKU varchar(80),
  REFERENCIA varchar(50),
  DESCRICAO_PRODUTO varchar(150),
  CODIGO_COR varchar(30),
  DATA_CADASTRO timestamp,
  DATA_ATUALIZACAO timestamp,
  DESCRICAO_COR varchar(120),
  TAMANHO varchar(15),
  SALDO_ESTOQUE double precision,
  FILIAL_ESTOQUE integer,
  TABELA_PRECO integer,
  PRECO_VENDA double precision
);
create view VWS_PRODUTOS_API as select * from FX_PRODUTOS_API;

create table FX_GRUPOS (
  CODIGO integer not null primary key,
  DESCRICAO varchar(120),
  GRUPO integer,
  GRAUCD varchar(24),
  CODIGO_GRUPO_PAI integer,
  DESCRICAO_GRUPO_PAI varchar(120),
  EXPORTA timestamp,
  CADASTRO timestamp,
  LISTAR_APPS smallint
);
create view VWS_GRUPOS as select * from FX_GRUPOS;

create view VWS_ORVREP_DETALHES_PRODMEDIDAS (DETALHE, DESCRICAO_DETALHE, ITEM, PRODUTO, TAMANHO, MEDIDA_MINIMA,
  MEDIDA_MAXIMA) as
  select DMG.DETALHE, DT.DESCRICAO, DMG.ITEM, DMG.PRODUTO, DMG.TAMANHO, DMG.MEDIDA_MINIMA, DMG.MEDIDA_MAXIMA
  from DETALHES_MEDIDAS_GRADES DMG
  inner join DETALHES DT on (DT.DETALHE = DMG.DETALHE and DT.TIPO = 1);

set term ^ ;
create procedure P_GRADE_TAMANHOS_PRODUTOS (PRODUTO varchar(50))
returns (O_PRODUTO varchar(50), O_CODIGO_BARRAS varchar(50), O_CODIGO_GERADO varchar(80), O_GRADE integer,
         O_POSICAO integer, O_TAMANHO varchar(15))
as
begin
  for select CB.PRODUTO, CB.CODIGOBARRAS, trim(CB.PRODUTO) || '-' || trim(CB.TAMANHO), CB.COD_GRADE, CB.GRADE,
             CB.TAMANHO
      from CODIGOBARRAS CB
      where CB.PRODUTO = :PRODUTO and CB.GRADE between 1 and 30
      order by CB.GRADE
      into :O_PRODUTO, :O_CODIGO_BARRAS, :O_CODIGO_GERADO, :O_GRADE, :O_POSICAO, :O_TAMANHO do
    suspend;
end^

create procedure P_GRADE_TAMANHOS (I_GRADE integer)
returns (GRADE integer, POSICAO integer, TAMANHO varchar(15))
as
declare variable COLUNA varchar(7);
begin
  for select GD.CODIGO from GRADE GD where (:I_GRADE = -1 or GD.CODIGO = :I_GRADE) order by GD.CODIGO
      into :GRADE do
  begin
    POSICAO = 1;
    while (POSICAO <= 30) do
    begin
      COLUNA = 'GRADE' || lpad(cast(POSICAO as varchar(2)), 2, '0');
      TAMANHO = null;
      execute statement ('select ' || COLUNA || ' from GRADE where CODIGO = ?') (GRADE) into TAMANHO;
      if (trim(coalesce(TAMANHO, '')) <> '') then suspend;
      POSICAO = POSICAO + 1;
    end
  end
end^

create procedure P_SALDO_ESTOQUE_INTEGRACAO (I_FILIAL integer, I_DATA timestamp, I_TODOS varchar(1))
returns (O_FILIAL integer, O_PRODUTO varchar(50), O_SKU varchar(80), O_SALDO_ESTOQUE double precision,
         O_SINCRONIZAR varchar(1), O_GERENCIA_ESTOQUE smallint)
as
begin
  for select EST.FILIAL_COD, EST.PRODUTO, EST.PRODUTO, EST.EST_ATUAL, coalesce(PEC.SINCRONIZAR, 'N'),
             coalesce(PEC.GERENCIA_ESTOQUE, 0)
      from PROD_EST EST
      inner join PRODUTO PR on (PR.CODIGO = EST.PRODUTO)
      left join PRODUTO_ECOMMERCE PEC on (PEC.PRODUTO = PR.CODIGO)
      where EST.FILIAL_COD = :I_FILIAL and PR.EXPORTA >= :I_DATA
      order by EST.PRODUTO
      into :O_FILIAL, :O_PRODUTO, :O_SKU, :O_SALDO_ESTOQUE, :O_SINCRONIZAR, :O_GERENCIA_ESTOQUE do
    suspend;
end^
set term ; ^
)";

// Collections: 1 and 3 are the sales app's (ORVREP 1), 1 enabled for branch 1
// and 3 for branch 2; 2 is not the app's. Users: 5 (branch 1, price tables
// "1,2"), 6 (branch 2, a list holding SQL text), 7 (no list). Products, in the
// catalogue's order (type, active flag, registration):
//   A100  PA active, collection 1, grid 10 (P, M, GG at 1, 2, 7), no brand,
//         stock per size, photo, thumbnail, two e-commerce images (one active)
//   F600  PA active, collection 3, kept from the apps (PRODUTO_APPS)
//   OBRI  PA active, collection 1, code O'BRIEN
//   H800  PA active, collection 1, a blocking warning valid in March 2025
//   C300  PA inactive, collection 1, exported 01.07.2024
//   E500  PA active, collection 2, flagged for e-commerce sync
//   G700  PA active, collection 2, group 12
//   B200  RV active, collection 1, a base reference, brand ORVANE, plain bar code
//   D400  MP active, collection 1 (never in the catalogue)
// Integration 1/2 syncs A100 and E500 and has A100 and C300 queued.
const char* const kSampleRows = R"(
insert into COLECOES (CODIGO, DESCRICAO, DATA_INICIO, DATA_TERMINO, ORVREP, ATIVO)
  values (1, 'VERAO 2025', '01.10.2024', '31.03.2025', 1, 'S');
insert into COLECOES (CODIGO, DESCRICAO, ORVREP, ATIVO) values (2, 'INVERNO', 0, 'S');
insert into COLECOES (CODIGO, DESCRICAO, ORVREP, ATIVO) values (3, 'APP', 1, 'N');
insert into COLECOES_FILIAIS (COLECAO, FILIAL) values (1, 1);
insert into COLECOES_FILIAIS (COLECAO, FILIAL) values (3, 2);
insert into FILIAL (CODIGO, FANTASIA) values (1, 'LOJA CENTRO');
insert into FILIAL (CODIGO, FANTASIA) values (2, 'LOJA NORTE');
insert into USUARIOS (CODIGO, NOME, TABELAS) values (5, 'ANA', '1,2');
insert into USUARIOS (CODIGO, NOME, TABELAS) values (6, 'BETO', '1) or (1=1');
insert into USUARIOS (CODIGO, NOME) values (7, 'CAIO');
insert into USUARIO_FILIAL (CODIGO_USUARIO, CODIGO_FILIAL) values (5, 1);
insert into USUARIO_FILIAL (CODIGO_USUARIO, CODIGO_FILIAL) values (6, 2);
insert into TABELA (CODIGO, NOME) values (1, 'VAREJO');
insert into TABELA (CODIGO, NOME) values (2, 'ATACADO');
insert into TABELA (CODIGO, NOME) values (3, 'PROMO');
insert into UNIDADES_MEDIDAS (CODIGO_UNI_MED, DESCRICAO_UNI_MED) values ('UN', 'UNIDADE');
insert into UNIDADES_MEDIDAS (CODIGO_UNI_MED, DESCRICAO_UNI_MED) values ('KG', 'QUILO');
insert into GRUPO (CODIGO, DESCRICAO, GRUPO, MAGENTO_CATEGORIA) values (5, 'CAMISAS', 50, 500);
insert into GRUPO (CODIGO, DESCRICAO, GRUPO) values (12, 'BERMUDAS', 120);
insert into GRADE (CODIGO, DESCRICAO, TAMANHO, GRADE01, GRADE02, GRADE07, CADASTRO)
  values (10, 'CAMISAS', 3, 'P', 'M', 'GG', '01.05.2024');
insert into GRADE (CODIGO, DESCRICAO, TAMANHO, GRADE01, GRADE02, EXPORTA, CADASTRO)
  values (11, 'BERMUDAS', 2, '38', 'M', '01.08.2024', '01.01.2020');
insert into GRADE (CODIGO, DESCRICAO, TAMANHO) values (0, 'SEM GRADE', 0);
insert into GRADE_TABELA (GRADE, TABELA, POSICAO, VALOR_UNITARIO) values (10, 1, 'GD07', 12.5);
insert into GRADE_TABELA (GRADE, TABELA, POSICAO, VALOR_UNITARIO) values (10, 1, 'GD01', 10);
insert into GRADE_TABELA (GRADE, TABELA, POSICAO, VALOR_UNITARIO) values (10, 2, 'XX', 3);
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, GRUPO, GRADE, ESTOQUE_GRADE, UNIDADE, CADASTRO, EXPORTA,
  FOTO, SITTRIB, FILIAL, REFERENCIA, CORES)
  values ('A100', 'CAMISA POLO', 'PA', 'S', 1, 5, 10, 'S', 'UN', '01.01.2024', '01.06.2024',
  'PHOTO-OF-A100-THAT-IS-LONG-ENOUGH-TO-TAKE-MORE-THAN-ONE-LINE-OF-BASE64-TEXT', '102', 1, 'REF-A', '0');
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, GRUPO, CADASTRO) values ('F600', 'BONE', 'PA', 'S', 3, 5, '02.01.2024');
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, GRUPO, CADASTRO)
  values ('O''BRIEN', 'CAMISA IRLANDESA', 'PA', 'S', 1, 5, '03.01.2024');
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, GRUPO, CADASTRO) values ('H800', 'MEIA', 'PA', 'S', 1, 5, '04.01.2024');
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, GRUPO, CADASTRO, EXPORTA)
  values ('C300', 'CAMISA ANTIGA', 'PA', 'N', 1, 5, '05.01.2024', '01.07.2024');
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, GRUPO, CADASTRO) values ('E500', 'JAQUETA', 'PA', 'S', 2, 5, '06.01.2024');
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, GRUPO, GRADE, CADASTRO)
  values ('G700', 'BERMUDA', 'PA', 'S', 2, 12, 11, '07.01.2024');
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, GRUPO, CADASTRO, REFERENCIA_BASE, MARCA)
  values ('B200', 'CALCA BASE', 'RV', 'S', 1, 5, '08.01.2024', 'S', 'ORVANE');
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, GRUPO, CADASTRO) values ('D400', 'TECIDO', 'MP', 'S', 1, 5, '09.01.2024');
insert into PRODUTO_APPS (CODIGO_PRODUTO, NAO_ENVIAR_APPS) values ('F600', 1);
insert into PRODUTO_ECOMMERCE (PRODUTO, SINCRONIZAR) values ('E500', 'S');
insert into PRODUTO_ECOMMERCE (PRODUTO, SINCRONIZAR) values ('A100', 'N');
insert into PRODUTO_MINIATURA (CODIGO_PRODUTO, FOTO96X96, IMAGEM144X144) values ('A100', 'FOTO96', ' thumb-a100 ');
insert into PRODUTO_AVISOS (SEQUENCIA, PRODUTO, VALIDADE_INICIAL, VALIDADE_FINAL, OBSERVACOES, BLOQUEAR)
  values (1, 'H800', '01.03.2025', '31.03.2025', 'Falta 100% do fio %s', 1);
insert into PRODUTO_GRADE (PRODUTO, GRADE01, GRADE02, GRADE03) values ('A100', 'S', 'S', 'N');
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('7890000000017', 'A100', 10, 1, 'P');
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('7890000000024', 'A100', 10, 2, 'M');
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('7890000000031', 'A100', 10, 7, 'GG');
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('7891111111111', 'B200', 0, 999, '999');
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('A100-1', 'A100', 1, 99.9);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('A100-2', 'A100', 2, 0);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('A100-3', 'A100', 3, 50);
insert into PRODUTOS_IMAGENS (PRODUTO_IMAGEM, IMAGEM, TIPO) values (1, 'PNG-ONE', 1);
insert into PRODUTOS_IMAGENS (PRODUTO_IMAGEM, IMAGEM, TIPO) values (2, 'PNG-TWO', 1);
insert into PRODUTO_ECOMMERCE_IMAGENS (PRODUTO, ORDEM, PRODUTO_IMAGEM, ATIVO) values ('A100', 1, 1, 1);
insert into PRODUTO_ECOMMERCE_IMAGENS (PRODUTO, ORDEM, PRODUTO_IMAGEM, ATIVO) values ('A100', 2, 2, 0);
insert into PROD_EST (CODIGO, PRODUTO, FILIAL_COD, EST_ATUAL) values ('A100-1', 'A100', 1, 5);
insert into PROD_EST (CODIGO, PRODUTO, FILIAL_COD, EST_ATUAL) values ('A100-2', 'A100', 2, 7);
insert into PROD_EST (CODIGO, PRODUTO, FILIAL_COD, EST_ATUAL) values ('G700-1', 'G700', 1, 4);
insert into PROD_EST (CODIGO, PRODUTO, FILIAL_COD, EST_ATUAL) values ('B200-1', 'B200', 1, 0);
insert into PROD_EST_GRADE (CODIGO, ESGD01, ESGD02, ESGD07) values ('A100-1', 2, 3, 0);
insert into PROD_EST_GRADE (CODIGO, ESGD01, ESGD02, ESGD07) values ('A100-2', 3, 4, 0);
insert into PROD_EST_GRADE (CODIGO, ESGD01, ESGD02) values ('G700-1', 1, 3);
insert into LOTE (CODIGO, PRODUCAO01, PRODUCAO02) values (3, '10.02.2025', '12.02.2025');
insert into PRODUTOS_PONTOS (PRODUTO, PONTUACAO) values ('A100', 2.5);
insert into EXPEDICAO_SERIAL (CODIGO, PRODUTO, PEDIDO, LOTE) values ('7891000000001001', 'A100', 0, 3);
insert into EXPEDICAO_SERIAL (CODIGO, PRODUTO, PEDIDO, LOTE) values ('7891000000001002', 'A100', 12, 3);
insert into EXPEDICAO_SERIAL (CODIGO, PRODUTO, PEDIDO, LOTE) values ('7891000000001003', 'A100', -1, 3);
insert into EXPEDICAO_SERIAL (CODIGO, PRODUTO, PEDIDO, LOTE) values ('7891000000001004', 'B200', 0, 3);
insert into EXPEDICAO_SERIAL (CODIGO, PRODUTO, PEDIDO, LOTE) values ('7891000000002001', 'A100', 0, 4);
insert into DETALHES (DETALHE, DESCRICAO, TIPO) values (1, 'COMPRIMENTO', 1);
insert into DETALHES (DETALHE, DESCRICAO, TIPO) values (2, 'COR', 2);
insert into DETALHES_ITENS (DETALHE, ITEM, DESCRICAO) values (1, 1, 'MANGA');
insert into DETALHES_ITENS (DETALHE, ITEM, DESCRICAO) values (1, 2, 'CORPO');
insert into DETALHES_ITENS (DETALHE, ITEM, DESCRICAO) values (2, 1, 'AZUL');
insert into DETALHES_MEDIDAS_GRADES (DETALHE, ITEM, PRODUTO, TAMANHO, MEDIDA_MINIMA, MEDIDA_MAXIMA)
  values (1, 1, 'A100', 1, 10, 12);
insert into DETALHES_MEDIDAS_GRADES (DETALHE, ITEM, PRODUTO, TAMANHO, MEDIDA_MINIMA, MEDIDA_MAXIMA)
  values (1, 1, 'A100', 7, 11, 13);
insert into DETALHES_MEDIDAS_GRADES (DETALHE, ITEM, PRODUTO, TAMANHO, MEDIDA_MINIMA, MEDIDA_MAXIMA)
  values (1, 2, 'G700', 1, 0, 0);
insert into FX_GRUPOS (CODIGO, DESCRICAO, GRUPO, GRAUCD, LISTAR_APPS, CADASTRO) values (0, 'NENHUM', 0, '0', 1, '01.01.2020');
insert into FX_GRUPOS (CODIGO, DESCRICAO, GRUPO, GRAUCD, CODIGO_GRUPO_PAI, DESCRICAO_GRUPO_PAI, LISTAR_APPS, CADASTRO)
  values (5, 'CAMISAS   ', 50, ' 1.01 ', 1, 'VESTUARIO ', 1, '01.05.2024');
insert into FX_GRUPOS (CODIGO, DESCRICAO, GRUPO, LISTAR_APPS, EXPORTA, CADASTRO)
  values (12, 'BERMUDAS', 120, 0, '01.08.2024', '01.01.2020');
insert into FX_GRUPOS (CODIGO, DESCRICAO, GRUPO, LISTAR_APPS, CADASTRO) values (7, 'ACESSORIOS', 70, 1, '01.01.2020');
insert into FX_PRODUTOS_API (CODIGO_PRODUTO, CODIGO_SKU, REFERENCIA, DESCRICAO_PRODUTO, CODIGO_COR, DATA_CADASTRO,
  DATA_ATUALIZACAO, DESCRICAO_COR, TAMANHO, SALDO_ESTOQUE, FILIAL_ESTOQUE, TABELA_PRECO, PRECO_VENDA)
  values ('A100', 'A100-P', 'REF-A', 'CAMISA POLO', '0', '01.01.2024', null, 'BRANCO', 'P', 2, 1, 1, 99.9);
insert into FX_PRODUTOS_API (CODIGO_PRODUTO, CODIGO_SKU, DATA_CADASTRO, DATA_ATUALIZACAO, FILIAL_ESTOQUE, TABELA_PRECO)
  values ('A100', 'A100-P', '01.01.2024', '01.02.2025 10:30:00', 1, 3);
insert into FX_PRODUTOS_API (CODIGO_PRODUTO, CODIGO_SKU, DATA_CADASTRO, FILIAL_ESTOQUE, TABELA_PRECO)
  values ('A100', 'A100-M', '01.01.2024', 2, 1);
insert into INTEGRACAO_SYNC_PRODUTOS (FILIAL, ENVIRONMENT, PRODUTO) values (1, 2, 'A100');
insert into INTEGRACAO_SYNC_PRODUTOS (FILIAL, ENVIRONMENT, PRODUTO) values (1, 2, 'E500');
insert into INTEGRACAO_PRODUTOS_FILA (FILIAL, ENVIRONMENT, CODIGO_PRODUTO) values (1, 2, 'A100');
insert into INTEGRACAO_PRODUTOS_FILA (FILIAL, ENVIRONMENT, CODIGO_PRODUTO) values (1, 2, 'C300');
insert into INTEGRACAO_PRODUTOS_FILA (FILIAL, ENVIRONMENT, CODIGO_PRODUTO) values (1, 3, 'F600');
)";

}  // namespace

std::string CatalogueSampleRows() { return kSampleRows; }

// For a database that holds none of these tables yet: the empty text contains no table's DDL, so
// all 30 generated tables are created.
std::string CatalogueFixtureScript() { return CatalogueFixtureScript({}); }

std::string CatalogueFixtureScript(const std::string& madeBefore) {
  std::string script;
  for (const char* table : kGeneratedTables) {
    const TableSchema* schema = FindTableSchema(table);
    // Throwing here names the table at fault. A name passed over would show up only later, as an
    // SQL error in some statement that uses the table, such as the alter of PRODUTO.
    if (!schema) throw std::logic_error(std::string("no generated table ") + table);
    // The match is on the exact DDL text, not on the table name. It holds when the earlier script
    // was put together from the same generated schemas, as CarrierTablesScript is. A table of the
    // same name written by hand, or the same DDL with one space changed, is not found; its create
    // statement is then added again, and Firebird refuses it. Skipping loses nothing, since the
    // text found is the very text that would be added.
    if (madeBefore.find(schema->ddl) == std::string::npos) script += schema->ddl;
  }
  return script + CatalogueStandInsScript();
}

// The hand-written part in separate pieces, for a caller that puts them in a script with pieces of
// its own. The generated tables that kObjects alters and reads must be there before it runs, and
// it can run only once on a database: its plain create and alter statements fail the second time.
ddl::Pieces CatalogueStandIns() {
  // kObjects is local to this file and gets out only through this list. The shared pieces are
  // needed by the sample rows as well: those insert into PRODUTO_MINIATURA and
  // INTEGRACAO_PRODUTOS_FILA, which neither kGeneratedTables nor kObjects creates.
  return {kObjects, ddl::kProdutoMiniatura, ddl::kProdutoPosGradeSku, ddl::kIntegracaoProdutosFila};
}

std::string CatalogueStandInsScript() { return ddl::Script(CatalogueStandIns()); }

}  // namespace orv::test
