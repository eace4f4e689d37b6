#include "quote_fixtures.h"

#include <stdexcept>

#include "customer_fixtures.h"
#include "fixture_tables.h"
#include "tables/test_schema.h"

namespace orv::test {
namespace {

const char* const kGeneratedTables[] = {"ORCAMENTO", "ORC_CORP", "PRODUTO", "GRADE", "CODIGOBARRAS", "PROD_TAB",
                                        "TABELA"};

const char* const kObjects = R"(
create table FX_ORCAMENTOS (
  PEDIDO integer,
  EMISSAO timestamp,
  ENTREGA timestamp,
  TIPO_PESSOA varchar(200),
  CLIENTE integer,
  NOME_CLIENTE varchar(200),
  CONTATO varchar(200),
  CNPJCPF varchar(200),
  IERG varchar(200),
  ENDERECO_LOGRADOURO varchar(200),
  ENDERECO_NUMERO varchar(200),
  ENDERECO_COMPLEM varchar(200),
  ENDERECO_BAIRRO varchar(200),
  ENDERECO_CIDADE varchar(200),
  ENDERECO_UF varchar(200),
  ENDERECO_CEP varchar(200),
  ENDERCOB_LOGRADOURO varchar(200),
  ENDERCOB_NUMERO varchar(200),
  ENDERCOB_COMPLEM varchar(200),
  ENDERCOB_BAIRRO varchar(200),
  ENDERCOB_CIDADE varchar(200),
  ENDERCOB_UF varchar(200),
  ENDERCOB_CEP varchar(200),
  ENDERENT_LOGRADOURO varchar(200),
  ENDERENT__NUMERO varchar(200),
  ENDERENT__COMPLEM varchar(200),
  ENDERENT_BAIRRO varchar(200),
  ENDERENT_CIDADE varchar(200),
  ENDERENT_UF varchar(200),
  ENDERENT_CEP varchar(200),
  TELEFONE varchar(200),
  FAX varchar(200),
  CELULAR varchar(200),
  NOME_VENDEDOR varchar(200),
  TELEFONE_VENDEDOR varchar(200),
  EMAIL_VENDEDOR varchar(200),
  COND_PGTO varchar(200),
  OBESERVACOES varchar(1000),
  TOTAL_BRUTO double precision,
  TOTAL_LIQUIDO double precision,
  TOTAL_ACRESCIMO double precision,
  TOTAL_DESCONTO double precision,
  TOTAL_IPI double precision,
  TOTAL_FRETE double precision,
  CODIGO_TRANSPORTADORA integer,
  NOME_TRANSPORTADORA varchar(200),
  ENDERECO_TRANSPORTADORA varchar(200),
  COMPLEM_TRANSPORTADORA varchar(200),
  BAIRRO_TRANSPORTADORA varchar(200),
  CIDADE_TRANSPORTADORA varchar(200),
  UF_TRANSPORTADORA varchar(200),
  CEP_TRANSPORTADORA varchar(200),
  TELEFONE_TRANSPORTADORA varchar(200),
  FANTASIA_FILIAL varchar(200),
  RAZAOSOCIAL_FILIAL varchar(200),
  ENDERECO_FILIAL varchar(200),
  NUMERO_FILIAL varchar(200),
  COMPLEM_FILIAL varchar(200),
  BAIRRO_FILIAL varchar(200),
  CIDADE_FILIAL varchar(200),
  UF_FILIAL varchar(200),
  CEP_FILIAL varchar(200),
  FONE_FILIAL varchar(200),
  FAX_FILIAL varchar(200),
  SAC_FILIAL varchar(200),
  CODIGO_FILIAL integer,
  EMAIL_FILIAL varchar(200),
  FANTASIA_CLIENTE varchar(200),
  CODIGO_TIPO_COBR varchar(200),
  DESCRI_TIPO_COBR varchar(200),
  DEST_EMAILS_PADRAO varchar(200),
  DEST_EMAILS_ORCAMENTO varchar(200)
);
create view V_ORCAMENTOS as select * from FX_ORCAMENTOS;

set term ^;
create procedure P_ORCAMENTO_ITENS_GRADE (I_ORCAMENTO integer, I_ITEM varchar(100))
returns (ORCAMENTO integer, TAMANHO varchar(15), QTDE double precision, POSICAO integer) as
declare variable COLUNA varchar(2);
declare variable GRADE integer;
begin
  ORCAMENTO = I_ORCAMENTO;
  select COD_GRADE from ORC_CORP where CODIGO = :I_ITEM and NOTA = :I_ORCAMENTO into :GRADE;
  POSICAO = 1;
  while (POSICAO <= 30) do
  begin
    COLUNA = lpad(cast(POSICAO as varchar(2)), 2, '0');
    QTDE = null;
    TAMANHO = null;
    execute statement ('select GD' || COLUNA || ' from ORC_CORP where CODIGO = ?') (I_ITEM) into QTDE;
    execute statement ('select GRADE' || COLUNA || ' from GRADE where CODIGO = ?') (GRADE) into TAMANHO;
    if (coalesce(QTDE, 0) > 0) then suspend;
    POSICAO = POSICAO + 1;
  end
end^
set term ;^

)";

// Made for the tests alone: a recorder of the grid procedure's calls and a
// check that lets a test make one item of a quote fail.
const char* const kTestHooks = R"(
create table FX_GRADE_TABELA_CHAMADAS (
  TIPO varchar(3),
  CODIGO varchar(100)
);
set term ^;
create procedure P_PRODUTOS_GRADE_TABELA (I_TIPO varchar(3), I_CODIGO varchar(100)) as
begin
  insert into FX_GRADE_TABELA_CHAMADAS (TIPO, CODIGO) values (:I_TIPO, :I_CODIGO);
end^
set term ;^

alter table ORC_CORP add constraint CK_FX_ORC_CORP_RECUSADO check (PRODUTO is distinct from 'RECUSADO');
)";

}  // namespace

std::string QuoteFixtureScript() {
  std::string script = CustomerFixtureScript();
  for (const char* table : kGeneratedTables) {
    const TableSchema* schema = FindTableSchema(table);
    if (!schema) throw std::logic_error(std::string("no generated table ") + table);
    script += schema->ddl;
  }
  return script + ddl::Script({ddl::kCfgEmails, ddl::kCfgEmailsFilial}) + ddl::Script(QuoteStandIns()) + kTestHooks;
}

ddl::Pieces QuoteStandIns() {
  return {ddl::kIntegracaoProdutos, ddl::kMovimentoTipoEntrega, ddl::kOrcamentoStatusLog, ddl::kDocumentosBase,
          kObjects};
}

}  // namespace orv::test
