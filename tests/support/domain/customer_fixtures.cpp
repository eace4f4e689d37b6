/*
 * Builds SQL scripts as text for the customer tests; nothing here runs them. The full script puts
 * the generated tables first, then the handmade view, procedure and tables, because the view
 * selects from CLIENTES, and the country row last, once PAISES is there. The smaller functions
 * return pieces of that same text for databases that already have the rest, so a caller must not
 * run a piece on top of a script that contains it.
 */
#include "customer_fixtures.h"

#include <stdexcept>

#include "fixture_tables.h"
#include "tables/test_schema.h"

namespace orv::test {
namespace {

// Scripted in this order. CLIENTES has to stay in the list, as VWS_ORVREP_CLIENTES in kObjects
// reads it.
const char* const kGeneratedTables[] = {"CLIENTES", "CEP",      "PAISES",   "REGIAO", "FILIAL",
                                        "CLIENTES_VENDEDOR_FILIAL", "USUARIOS", "VENDEDOR", "LIVRE"};

// The view's two selects are matched by position, so a column added to FX_ORVREP_CLIENTES needs a
// value or null at the same place in the second select. A row there hides the CLIENTES row of the
// same code, so no customer is listed twice. The credit procedure counts a null LIMITE_UTILIZADO
// as 0: a limit of 1000 with nothing noted as used returns 1000, 0 and 1000, while a null
// LIMITE_TOTAL returns no row at all.
const char* const kObjects = R"(
create table FX_ORVREP_CLIENTES (
  CLIENTE integer not null primary key,
  PESSOA varchar(1),
  FANTASIA varchar(100),
  RAZAO_SOCIAL varchar(150),
  CNPJ varchar(20),
  IE varchar(20),
  IM varchar(20),
  CONTATO varchar(120),
  EMAIL varchar(250),
  HTTP varchar(120),
  OBSERVACOES varchar(1000),
  VENDEDOR_UM integer,
  VENDEDOR_DOIS integer,
  DATA_UPDATE date,
  ORVREP_CLIENTE integer,
  CLIENTE_SITUACAO integer,
  LIMITE_TOTAL double precision,
  LIMITE_UTILIZADO double precision,
  TIPO integer,
  ORIGEM integer,
  CODIGO integer,
  ENDER_LOGRAD varchar(100),
  ENDER_NUMERO varchar(30),
  ENDER_COMPLEM varchar(300),
  ENDER_BAIRRO varchar(100),
  ENDER_NOME_CIDADE varchar(100),
  ENDER_CODIGO_CIDADE integer,
  ENDER_UF varchar(2),
  ENDER_CEP varchar(10),
  DDD_TELEFONE varchar(5),
  NUMERO_TELEFONE varchar(50),
  DDD_FAX varchar(5),
  NUMERO_FAX varchar(50),
  DDD_CELULAR varchar(5),
  NUMERO_CELULAR varchar(50),
  SEXO varchar(1),
  ENDCOB_LOGRAD varchar(100),
  ENDCOB_NUMERO varchar(30),
  ENDCOB_COMPLEM varchar(300),
  ENDCOB_BAIRRO varchar(100),
  ENDCOB_NOME_CIDADE varchar(100),
  ENDCOB_UF varchar(2),
  ENDCOB_CEP varchar(10),
  ENDENTR_LOGRAD varchar(100),
  ENDENTR_NUMERO varchar(30),
  ENDENTR_COMPLEM varchar(300),
  ENDENTR_BAIRRO varchar(100),
  ENDENTR_NOME_CIDADE varchar(100),
  ENDENTR_UF varchar(2),
  ENDENTR_CEP varchar(10),
  DATA_NASCIMENTO date,
  OBS_VENDEDOR varchar(1000),
  OBS_CLIENTE varchar(1000)
);
-- The ERP's view lists the active customers of CLIENTES; here the rows a
-- test writes to FX_ORVREP_CLIENTES stand for theirs, and an active customer
-- without one is listed with the columns that identify it.
create view VWS_ORVREP_CLIENTES as
  select * from FX_ORVREP_CLIENTES
  union all
  select C.CODIGO, C.PESSOA, C.FANTASIA, C.NOME, C.CPF, null, null, null, null, null, null, C.VEND_COD_01,
         C.VEND_COD_02, null, C.ORVREP_CLIENTE, null, null, null, null, null, null, null, null, null, null,
         null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null,
         null, null, null, null, null, null, null, null, null, null, null, null
  from CLIENTES C
  where C.ATIVO = 'SIM' and not exists (select 1 from FX_ORVREP_CLIENTES F where F.CLIENTE = C.CODIGO);

set term ^;
create procedure P_LIMITE_CREDITO_CLIENTE (I_CLIENTE integer)
returns (O_CLIENTE integer, O_LIMITE_CREDITO double precision, O_LIMITE_UTILIZADO double precision,
         O_LIMITE_DISPONIVEL double precision) as
begin
  for select CLIENTE, LIMITE_TOTAL, coalesce(LIMITE_UTILIZADO, 0) from FX_ORVREP_CLIENTES
      where CLIENTE = :I_CLIENTE and LIMITE_TOTAL is not null
      into :O_CLIENTE, :O_LIMITE_CREDITO, :O_LIMITE_UTILIZADO do
  begin
    O_LIMITE_DISPONIVEL = O_LIMITE_CREDITO - O_LIMITE_UTILIZADO;
    suspend;
  end
end^
set term ;^

create table FX_PEDIDOS_INTEGRACAO (
  CODIGO_CLIENTE integer,
  INTEGRACAO smallint,
  ENDERECO varchar(100),
  NUMERO varchar(10),
  COMPLEM varchar(300),
  BAIRRO varchar(100),
  CIDADE varchar(100),
  UF varchar(2),
  CEP varchar(10),
  NOME_CLIENTE varchar(100),
  DDD varchar(5),
  FONE varchar(50),
  EMAIL varchar(120),
  CODIGO_SEGMENTO integer,
  NOME_SEGMENTO varchar(60),
  DATA_ULTIMO_PEDIDO date,
  CODIGO_ULTIMO_PEDIDO integer,
  CPF varchar(20),
  FANTASIA_CLIENTE varchar(100)
);
create view V_PEDIDOS_INTEGRACAO as select * from FX_PEDIDOS_INTEGRACAO;

create table CLIENTES_VENDEDOR_OBS (
  CLIENTE integer not null primary key,
  OBS varchar(1000)
);
)";

// Kept out of kObjects so that it can be scripted alone. The key is the pair, so one CODIGO_PESSOA
// may appear once under each TIPO_PESSOA.
const char* const kFiscoDestinatario = R"(
create table FISCO_DESTINATARIO (
  TIPO_PESSOA varchar(3) not null,
  CODIGO_PESSOA integer not null,
  PESSOA varchar(1),
  CRT smallint,
  INDICADOR_IE smallint,
  CONSUMIDOR_FINAL varchar(1),
  CNAE varchar(10),
  constraint PK_FISCO_DESTINATARIO primary key (TIPO_PESSOA, CODIGO_PESSOA)
);
)";

// The country every customer made here names (CLIENTES.CODIGO_PAIS): the
// ERP's foreign key has it wherever customers are made.
const char* const kCustomersCountry = R"(
insert into PAISES (CODIGO_PAIS, NOME_PAIS) values (23, 'BRASIL');
)";

}  // namespace

std::string CustomerFixtureScript() {
  std::string script;
  for (const char* table : kGeneratedTables) {
    const TableSchema* schema = FindTableSchema(table);
    // A name the test schema lacks stops here with that name, before any SQL is run.
    if (!schema) throw std::logic_error(std::string("no generated table ") + table);
    script += schema->ddl;
  }
  // CustomerStandInsScript brings the service's tables too, so a caller must not add them again.
  return script + CustomerStandInsScript() + kFiscoDestinatario + kCustomersCountry;
}

// Needs CLIENTES in the database beforehand. DemoStandInsScript takes kServiceTables out of its
// own pieces because they arrive through here.
std::string CustomerStandInsScript() { return kObjects + std::string(ddl::kServiceTables); }

// CustomerFixtureScript already ends with this row; this is for databases whose tables were made
// another way.
std::string CustomersCountryScript() { return kCustomersCountry; }

std::string FiscoDestinatarioScript() { return kFiscoDestinatario; }

std::string ManyOrvRepCustomersScript(int count) {
  // The terminator is changed to ^ because the block holds semicolons of its own. The first raw
  // literal ends right after "i <= ", and the second one opens with the parenthesis that closes
  // the while condition: a count of 3 gives "while (i <= 3) do".
  return R"(
set term ^ ;
execute block as
  declare i integer = 1;
begin
  while (i <= )" + std::to_string(count) + R"() do
  begin
    insert into FX_ORVREP_CLIENTES (CLIENTE, PESSOA, FANTASIA, RAZAO_SOCIAL, CNPJ, EMAIL, VENDEDOR_UM, VENDEDOR_DOIS,
      DATA_UPDATE, LIMITE_TOTAL, ENDER_LOGRAD, ENDER_NUMERO, ENDER_BAIRRO, ENDER_NOME_CIDADE, ENDER_UF, ENDER_CEP,
      DDD_TELEFONE, NUMERO_TELEFONE)
    values (:i, 'J', 'LOJA ' || :i, 'COMERCIO DE ROUPAS ' || :i || ' LTDA', '11.222.333/0001-81',
      'loja' || :i || '@exemplo.com.br', mod(:i, 50), 0, '2024-05-01', 15000.5, 'RUA DAS FLORES', :i, 'CENTRO',
      'MARINGA', 'PR', '87010-000', '44', '3222-0000');
    i = i + 1;
  end
end^
set term ; ^
)";
}

}  // namespace orv::test
