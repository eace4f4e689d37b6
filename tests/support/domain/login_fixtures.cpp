/*
 * Builds the script and the rows of the users, rights, branches, payment terms and price tables
 * that the login tests read. Tables and rows are separate, so the tables can be laid over another
 * fixture's script and the rows added once every table exists. A caller that combines scripts
 * names the generated tables it already has, and these are left out here.
 */
#include "login_fixtures.h"

#include <algorithm>
#include <stdexcept>

#include "fixture_tables.h"
#include "tables/test_schema.h"

namespace orv::test {
namespace {

// Only these names can be skipped through madeBefore; the login pieces appended after them are not
// checked against it.
const char* const kGeneratedTables[] = {"USUARIOS",   "VENDEDOR",       "USU_CORP",           "USUARIO_FILIAL",
                                        "FILIAL",     "CEP",            "PAISES",             "COND_PGTO",
                                        "COND_PGTO_PARC", "USUARIOS_COND_PGTO", "LIVRE",
                                        "TABELA",     "DOCUMENTOS",     "USUARIOS_TIPO_COBRANCA"};

// The rows depend on each other by value. BUSCA is USUARIO followed by SENHA with nothing between
// them, so changing either means changing BUSCA too, and a USU_CORP code is the user, a hyphen and
// the right, as in 15-700010. Some rows are entered out of key order: user 15 gets branches 3, 1,
// 2, and condition 20 gets instalment 2 (60 days) before instalment 1 (30 days), so insertion
// order is not sorted order. The spaces around some texts of branch 1 are part of the data.
const char* const kRows = R"(
insert into PAISES (CODIGO_PAIS, CODIGO_PAIS_BACEN, NOME_PAIS, DDI) values (1, 1058, 'BRASIL', 55);
insert into CEP (CODIGO, CIDADE, UF, ESTADO, COD_UF, COD_PAIS) values (4115200, 'MARINGA', 'PR', 'PARANA', 41, 1);
insert into CEP (CODIGO, CIDADE, UF, ESTADO, COD_UF, COD_PAIS) values (3550308, 'SAO PAULO', 'SP', 'SAO PAULO', 35, 1);
insert into CEP (CODIGO, CIDADE, UF, ESTADO, COD_UF, COD_PAIS) values (9999999, 'LONGE', 'XX', 'FORA', 99, 99);

insert into VENDEDOR (CODIGO, NOME, COMPLETO, CPF, RG, TIPO, ATIVO, ENDERECO, NUMERO, BAIRRO, CEP, COD_CIDADE,
  DDD_FONE, FONE, DDD_FAX, FAX, EMAIL) values (7, 'ANINHA', 'ANA SOUZA', '123.456.789-01', '12.345.678-9', 1, 'SIM',
  'RUA A', '10', 'ZONA 7', '87020-000', 4115200, '(44)', '3025-2000', '44', '99999-1111', 'ana@vendas.com.br');
insert into USUARIOS (CODIGO, NOME, USUARIO, SENHA, BUSCA, ORVREP, BLOQUEADO, VENDEDOR, DESC01, DESC02, TABELAS, EMAIL)
  values (15, 'ANA SOUZA', 'ANA', 'segredo', 'ANAsegredo', 1, 'N', 7, 5, 10.5, '1, 3', 'ana@loja.com.br');
insert into USUARIOS (CODIGO, NOME, USUARIO, SENHA, BUSCA, ORVREP, BLOQUEADO)
  values (16, 'BRUNO', 'BRUNO', 'bruno', 'BRUNObruno', 1, 'S');
insert into USUARIOS (CODIGO, NOME, USUARIO, SENHA, BUSCA, ORVREP, BLOQUEADO)
  values (17, 'CARLA', 'CARLA', 'carla', 'CARLAcarla', 0, 'N');
insert into USUARIOS (CODIGO, NOME, USUARIO, SENHA, BUSCA, ORVREP, BLOQUEADO)
  values (18, 'DIEGO', 'DIEGO', 'diego', 'DIEGOdiego', 1, 'N');

insert into USU_CORP (CODIGO, USUARIO, HABILITA, INCLUIR) values ('15-700010', 15, 'Sim', 'Sim');
insert into USU_CORP (CODIGO, USUARIO, HABILITA, INCLUIR, CONSULTA, BAIXAR)
  values ('15-920051', 15, 'SIM', 'Sim', 'Sim', 'Nao');
insert into USU_CORP (CODIGO, USUARIO, HABILITA, INCLUIR, ALTERAR, EXCLUIR, BAIXAR, CONSULTA, ESTORNO, CANCELAR,
  ESTORNO_C, IMPRIMIR) values ('15-100', 15, 'Sim', 'Sim', 'Sim', 'Sim', 'Sim', 'Sim', 'Sim', 'Sim', 'Sim', 'Sim');
insert into USU_CORP (CODIGO, USUARIO, HABILITA) values ('16-700010', 16, 'Sim');

insert into FILIAL (CODIGO, FANTASIA, RAZAO, CNPJ, IE, IM, ENDERECO, NUMERO, COMPLEM, BAIRRO, CIDADE, UF, CEP, FONE,
  FAX, EMAIL, HOST, COD_CIDADE) values (1, ' LOJA UM ', 'LOJA UM LTDA', '11.111.111/0001-11', '123', '456',
  'AV BRASIL', '100', 'SALA 2', 'CENTRO', ' MARINGA ', 'PR', '87020-000', '(44) 3025-1000', '(44) 3025-1001',
  'loja1@loja.com.br', 'www.loja.com.br', 4115200);
insert into FILIAL (CODIGO, FANTASIA, CIDADE, UF, COD_CIDADE) values (2, 'LOJA DOIS', '', '', 3550308);
insert into FILIAL (CODIGO, FANTASIA, UF, COD_CIDADE) values (3, 'LOJA TRES', 'PR', 1234567);
insert into USUARIO_FILIAL (CODIGO_USUARIO, CODIGO_FILIAL) values (15, 3);
insert into USUARIO_FILIAL (CODIGO_USUARIO, CODIGO_FILIAL) values (15, 1);
insert into USUARIO_FILIAL (CODIGO_USUARIO, CODIGO_FILIAL) values (15, 2);

insert into COND_PGTO (CODIGO, DESCRICAO) values (10, 'A VISTA');
insert into COND_PGTO (CODIGO, DESCRICAO) values (20, '30/60');
insert into COND_PGTO (CODIGO, DESCRICAO) values (30, '10 DIAS');
insert into USUARIOS_COND_PGTO (USUARIO, COND_PGTO) values (15, 20);
insert into USUARIOS_COND_PGTO (USUARIO, COND_PGTO) values (15, 10);
insert into COND_PGTO_PARC (CODIGO, PARCELA, COND_PGTO, DIAS) values (1, 2, 20, 60);
insert into COND_PGTO_PARC (CODIGO, PARCELA, COND_PGTO, DIAS) values (2, 1, 20, 30);
insert into COND_PGTO_PARC (CODIGO, PARCELA, COND_PGTO, DIAS) values (3, 1, 30, 10);

insert into DOCUMENTOS (CODIGO, DOCUMENTO) values ('PIX', 'PIX');
insert into DOCUMENTOS (CODIGO, DOCUMENTO) values ('BOL', 'BOLETO BANCARIO');
insert into DOCUMENTOS (CODIGO, DOCUMENTO) values ('CHQ', 'CHEQUE');
insert into USUARIOS_TIPO_COBRANCA (USUARIO, TIPO_COBRANCA) values (15, 'PIX');
insert into USUARIOS_TIPO_COBRANCA (USUARIO, TIPO_COBRANCA) values (15, 'BOL');
insert into USUARIOS_TIPO_COBRANCA (USUARIO, TIPO_COBRANCA) values (15, 'ZZZ');
insert into USUARIOS_TIPO_COBRANCA (USUARIO, TIPO_COBRANCA) values (18, 'CHQ');

insert into TABELA (CODIGO, NOME) values (1, 'VAREJO');
insert into TABELA (CODIGO, NOME) values (2, 'ATACADO');
insert into TABELA (CODIGO, NOME) values (3, 'PROMO');
insert into USUARIOS (CODIGO, NOME, USUARIO, TABELAS) values (19, 'ELISA', 'ELISA', '1) or (1=1');
)";

}  // namespace

// An empty list skips nothing, so all the generated tables are made.
std::string LoginFixtureScript() { return LoginFixtureScript({}); }

// The names in madeBefore must be spelled exactly as in kGeneratedTables; one that is not there is
// ignored without an error. OrderBurstScript passes seven of the fourteen, which leaves seven to
// be made here.
std::string LoginFixtureScript(std::initializer_list<std::string_view> madeBefore) {
  std::string script;
  for (const char* table : kGeneratedTables) {
    // The string_view makes this a comparison of the text; two const char pointers would be
    // compared by address.
    if (std::find(madeBefore.begin(), madeBefore.end(), std::string_view(table)) != madeBefore.end()) continue;
    const TableSchema* schema = FindTableSchema(table);
    // A name missing from the generated schemas is reported here, while the script is built, and
    // not later as an SQL error.
    if (!schema) throw std::logic_error(std::string("no generated table ") + table);
    script += schema->ddl;
  }
  // The login pieces are added even when USUARIOS is in madeBefore, so the script that made
  // USUARIOS has to run before this one.
  return script + std::string(ddl::kUsuariosLoginColumns) + std::string(ddl::kUsuariosToken) +
         std::string(ddl::kUsuariosDispositivos);
}

// Run these after the whole of LoginFixtureScript. A second run on the same database would insert
// every row again.
std::string LoginFixtureRows() { return kRows; }

}  // namespace orv::test
