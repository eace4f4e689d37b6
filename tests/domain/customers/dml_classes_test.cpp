// The smaller table-write classes: their statements word for word, and each
// against the database where its columns or key have something to show.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "dml_cep.h"
#include "dml_destinatario_web.h"
#include "dml_endereco_entrega.h"
#include "dml_integracao_produtos.h"
#include "dml_nfe_endereco_entrega.h"
#include "dml_produto.h"
#include "dml_usuarios_dispositivos.h"
#include "domain_test_env.h"
#include "fixture_tables.h"
#include "tables/test_schema.h"

namespace orv {
namespace {

using test::DomainTestEnv;
using Lines = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Statement texts

struct Statements {
  // Each field keeps a statement as the list of lines the table class returns. insert is the plain
  // form, upsert the "update or insert" form of the same method.
  Lines insert, upsert, update, remove, select;
};

// Builds all five statements from one set of values, with no database behind them. Dml has to be
// named in the call because no argument reveals it; Values is deduced from v.
template <class Dml, class Values>
Statements statementsOf(const Values& v) {
  Dml dml;
  // The flag of InsertSQL picks the form: false gives "insert into" and an empty last line, true
  // gives "update or insert into" and a closing matching(...) line with the key columns. The order
  // here must follow the fields of Statements, since all five have the same type and a swap would
  // still compile.
  return {dml.InsertSQL(v, false), dml.InsertSQL(v, true), dml.UpdateSQL(v), dml.DeleteSQL(v), dml.SelectSQL(v)};
}

struct StatementCase {
  const char* name;
  // A function instead of ready statements, so that the class under test runs inside the test body
  // and under its trace, not while this table is being initialised.
  std::function<Statements()> make;
  Statements expected;
};

// Each row holds a class name, a function that fills a holder, and the expected texts in the field
// order of Statements. Commas close the name and value lines of an insert but open the lines of an
// update or select, and key conditions after the first open with "and". Where an upsert has its
// matching line, the plain insert has "".
const StatementCase kStatementCases[] = {
    {"TOrvDMLCep",
     [] {
       // REGIAO_BRASIL, COD_POPULACAO and SUFRAMA stay unset and come out as null. LOGO_PREFEITURA
       // is unset too, yet the insert, upsert and update name the parameter :LOGO_PREFEITURA for
       // it, not null.
       TOrvDMLCepValues v;
       v.SetCODIGO(3550308);
       v.SetCIDADE("SAO PAULO");
       v.SetUF("SP");
       v.SetREGIAO(1);
       // DDD is written as text, so 11 gets quotes, while a number such as 35 for COD_UF is
       // written bare.
       v.SetDDD("11");
       v.SetESTADO("SAO PAULO");
       v.SetPOPULACAO(12000000);
       v.SetCOD_UF(35);
       v.SetCOD_IBGE(3550308);
       v.SetCOD_PAIS(1058);
       return statementsOf<TOrvDMLCep>(v);
     },
     {{"insert into CEP(", "CODIGO,", "CIDADE,", "UF,", "REGIAO,", "DDD,", "ESTADO,", "POPULACAO,", "COD_UF,",
       "COD_IBGE,", "REGIAO_BRASIL,", "COD_POPULACAO,", "COD_PAIS,", "SUFRAMA,", "LOGO_PREFEITURA)", "values(",
       "3550308,", "'SAO PAULO',", "'SP',", "1,", "'11',", "'SAO PAULO',", "12000000,", "35,", "3550308,", "null,",
       "null,", "1058,", "null,", ":LOGO_PREFEITURA)", ""},
      {"update or insert into CEP(", "CODIGO,", "CIDADE,", "UF,", "REGIAO,", "DDD,", "ESTADO,", "POPULACAO,",
       "COD_UF,", "COD_IBGE,", "REGIAO_BRASIL,", "COD_POPULACAO,", "COD_PAIS,", "SUFRAMA,", "LOGO_PREFEITURA)",
       "values(", "3550308,", "'SAO PAULO',", "'SP',", "1,", "'11',", "'SAO PAULO',", "12000000,", "35,",
       "3550308,", "null,", "null,", "1058,", "null,", ":LOGO_PREFEITURA)", "matching(CODIGO)"},
      {"update CEP set", "CODIGO = 3550308", ",CIDADE = 'SAO PAULO'", ",UF = 'SP'", ",REGIAO = 1", ",DDD = '11'",
       ",ESTADO = 'SAO PAULO'", ",POPULACAO = 12000000", ",COD_UF = 35", ",COD_IBGE = 3550308",
       ",REGIAO_BRASIL = null", ",COD_POPULACAO = null", ",COD_PAIS = 1058", ",SUFRAMA = null",
       ",LOGO_PREFEITURA = :LOGO_PREFEITURA", "where CODIGO = 3550308"},
      {"delete from CEP", "where CODIGO = 3550308"},
      {"select", "CODIGO", ",CIDADE", ",UF", ",REGIAO", ",DDD", ",ESTADO", ",POPULACAO", ",COD_UF", ",COD_IBGE",
       ",REGIAO_BRASIL", ",COD_POPULACAO", ",COD_PAIS", ",SUFRAMA", ",LOGO_PREFEITURA", "from CEP",
       "where CODIGO = 3550308"}}},
    {"TOrvDMLDestinatarioWeb",
     [] {
       TOrvDMLDestinatarioWebValues v;
       v.SetDESTINATARIO_WEB(9);
       v.SetTIPO_PESSOA("CLI");
       v.SetCODIGO_PESSOA(42);
       v.SetTIPO_WEB(1);
       // The apostrophe has to be doubled inside the literal, o'brien becoming o''brien; left
       // single it would end the SQL text in the middle of the value.
       v.SetURL_WEB("https://loja.example/o'brien");
       return statementsOf<TOrvDMLDestinatarioWeb>(v);
     },
     {{"insert into DESTINATARIO_WEB(", "DESTINATARIO_WEB,", "TIPO_PESSOA,", "CODIGO_PESSOA,", "TIPO_WEB,",
       "URL_WEB,", "OBS)", "values(", "9,", "'CLI',", "42,", "1,", "'https://loja.example/o''brien',", "null)", ""},
      {"update or insert into DESTINATARIO_WEB(", "DESTINATARIO_WEB,", "TIPO_PESSOA,", "CODIGO_PESSOA,",
       "TIPO_WEB,", "URL_WEB,", "OBS)", "values(", "9,", "'CLI',", "42,", "1,",
       "'https://loja.example/o''brien',", "null)", "matching(DESTINATARIO_WEB)"},
      {"update DESTINATARIO_WEB set", "DESTINATARIO_WEB = 9", ",TIPO_PESSOA = 'CLI'", ",CODIGO_PESSOA = 42",
       ",TIPO_WEB = 1", ",URL_WEB = 'https://loja.example/o''brien'", ",OBS = null", "where DESTINATARIO_WEB = 9"},
      {"delete from DESTINATARIO_WEB", "where DESTINATARIO_WEB = 9"},
      {"select", "DESTINATARIO_WEB", ",TIPO_PESSOA", ",CODIGO_PESSOA", ",TIPO_WEB", ",URL_WEB", ",OBS",
       "from DESTINATARIO_WEB", "where DESTINATARIO_WEB = 9"}}},
    {"TOrvDMLIntegracaoProdutos",
     [] {
       TOrvDMLIntegracaoProdutosValues v;
       v.SetPRODUTO_ID(501);
       v.SetENVIROMENT(3);
       // SKU is the third part of the key, so it appears twice in the update: once in the set list
       // and once, as the same quoted text, in the where clause.
       v.SetSKU("CAM-01-M");
       v.SetCODIGO_PRODUTO("CAM-01");
       v.SetPOSICAO_GRADE(2);
       // The blanks at both ends are dropped before the value reaches a statement, which is why
       // the expected text is 'camiseta-basica'.
       v.SetPERMALINK(" camiseta-basica ");
       return statementsOf<TOrvDMLIntegracaoProdutos>(v);
     },
     {{"insert into INTEGRACAO_PRODUTOS(", "PRODUTO_ID,", "ENVIROMENT,", "SKU,", "CODIGO_PRODUTO,",
       "POSICAO_GRADE,", "PERMALINK)", "values(", "501,", "3,", "'CAM-01-M',", "'CAM-01',", "2,",
       "'camiseta-basica')", ""},
      {"update or insert into INTEGRACAO_PRODUTOS(", "PRODUTO_ID,", "ENVIROMENT,", "SKU,", "CODIGO_PRODUTO,",
       "POSICAO_GRADE,", "PERMALINK)", "values(", "501,", "3,", "'CAM-01-M',", "'CAM-01',", "2,",
       "'camiseta-basica')", "matching(PRODUTO_ID, ENVIROMENT, SKU)"},
      {"update INTEGRACAO_PRODUTOS set", "PRODUTO_ID = 501", ",ENVIROMENT = 3", ",SKU = 'CAM-01-M'",
       ",CODIGO_PRODUTO = 'CAM-01'", ",POSICAO_GRADE = 2", ",PERMALINK = 'camiseta-basica'", "where PRODUTO_ID = 501",
       "and ENVIROMENT = 3", "and SKU = 'CAM-01-M'"},
      {"delete from INTEGRACAO_PRODUTOS", "where PRODUTO_ID = 501", "and ENVIROMENT = 3", "and SKU = 'CAM-01-M'"},
      {"select", "PRODUTO_ID", ",ENVIROMENT", ",SKU", ",CODIGO_PRODUTO", ",POSICAO_GRADE", ",PERMALINK",
       "from INTEGRACAO_PRODUTOS", "where PRODUTO_ID = 501", "and ENVIROMENT = 3", "and SKU = 'CAM-01-M'"}}},
    {"TOrvDMLUsuariosDispositivos",
     [] {
       TOrvDMLUsuariosDispositivosValues v;
       v.SetUSUARIO(7);
       v.SetDISPOSITIVO(2);
       v.SetITEM(1);
       v.SetSERIAL("SN-1");
       v.SetMODELO("Moto G'7");
       v.SetATIVO(1);
       // Day 2 and month 1 differ, so a swap of the two would show: the literal is day first,
       // '02.01.2025 03:04:05'. UTIMO_ACESSO is left unset and becomes null.
       v.SetPRIMEIRO_ACESSO(EncodeDateTime(2025, 1, 2, 3, 4, 5));
       v.SetDEVICE_TOKEN("tok");
       return statementsOf<TOrvDMLUsuariosDispositivos>(v);
     },
     {{"insert into USUARIOS_DISPOSITIVOS(", "USUARIO,", "DISPOSITIVO,", "ITEM,", "SERIAL,", "HOST,", "IMEI,",
       "NUMERO_TELEFONE,", "MODELO,", "ATIVO,", "PRIMEIRO_ACESSO,", "UTIMO_ACESSO,", "DEVICE_TOKEN)", "values(",
       "7,", "2,", "1,", "'SN-1',", "null,", "null,", "null,", "'Moto G''7',", "1,", "'02.01.2025 03:04:05',",
       "null,", "'tok')", ""},
      {"update or insert into USUARIOS_DISPOSITIVOS(", "USUARIO,", "DISPOSITIVO,", "ITEM,", "SERIAL,", "HOST,",
       "IMEI,", "NUMERO_TELEFONE,", "MODELO,", "ATIVO,", "PRIMEIRO_ACESSO,", "UTIMO_ACESSO,", "DEVICE_TOKEN)",
       "values(", "7,", "2,", "1,", "'SN-1',", "null,", "null,", "null,", "'Moto G''7',", "1,",
       "'02.01.2025 03:04:05',", "null,", "'tok')", "matching(USUARIO, DISPOSITIVO, ITEM)"},
      {"update USUARIOS_DISPOSITIVOS set", "USUARIO = 7", ",DISPOSITIVO = 2", ",ITEM = 1", ",SERIAL = 'SN-1'",
       ",HOST = null", ",IMEI = null", ",NUMERO_TELEFONE = null", ",MODELO = 'Moto G''7'", ",ATIVO = 1",
       ",PRIMEIRO_ACESSO = '02.01.2025 03:04:05'", ",UTIMO_ACESSO = null", ",DEVICE_TOKEN = 'tok'",
       "where USUARIO = 7", "and DISPOSITIVO = 2", "and ITEM = 1"},
      {"delete from USUARIOS_DISPOSITIVOS", "where USUARIO = 7", "and DISPOSITIVO = 2", "and ITEM = 1"},
      {"select", "USUARIO", ",DISPOSITIVO", ",ITEM", ",SERIAL", ",HOST", ",IMEI", ",NUMERO_TELEFONE", ",MODELO",
       ",ATIVO", ",PRIMEIRO_ACESSO", ",UTIMO_ACESSO", ",DEVICE_TOKEN", "from USUARIOS_DISPOSITIVOS",
       "where USUARIO = 7", "and DISPOSITIVO = 2", "and ITEM = 1"}}},
    {"TOrvDMLEnderecoEntrega",
     [] {
       TOrvDMLEnderecoEntregaValues v;
       // The key is made of the first, third and fourth columns: SEQUENCIA, ORIGEM and CODIGO.
       // IDENTIFICACAO stands between them in the column lists but must stay out of the where and
       // matching lines.
       v.SetSEQUENCIA(1);
       v.SetIDENTIFICACAO("LOJA");
       v.SetORIGEM("CLI");
       v.SetCODIGO(42);
       v.SetLOGRADOURO("RUA DAS FLORES");
       v.SetLOGRADOURO_NUMERO("10");
       v.SetBAIRRO("CENTRO");
       v.SetCODIGO_CIDADE(3550308);
       v.SetCEP("01.310-100");
       return statementsOf<TOrvDMLEnderecoEntrega>(v);
     },
     {{"insert into ENDERECO_ENTREGA(", "SEQUENCIA,", "IDENTIFICACAO,", "ORIGEM,", "CODIGO,", "LOGRADOURO,",
       "LOGRADOURO_NUMERO,", "LOGRADOURO_COMPLEM,", "BAIRRO,", "CODIGO_CIDADE,", "CEP)", "values(", "1,", "'LOJA',",
       "'CLI',", "42,", "'RUA DAS FLORES',", "'10',", "null,", "'CENTRO',", "3550308,", "'01.310-100')", ""},
      {"update or insert into ENDERECO_ENTREGA(", "SEQUENCIA,", "IDENTIFICACAO,", "ORIGEM,", "CODIGO,",
       "LOGRADOURO,", "LOGRADOURO_NUMERO,", "LOGRADOURO_COMPLEM,", "BAIRRO,", "CODIGO_CIDADE,", "CEP)", "values(",
       "1,", "'LOJA',", "'CLI',", "42,", "'RUA DAS FLORES',", "'10',", "null,", "'CENTRO',", "3550308,",
       "'01.310-100')", "matching(SEQUENCIA, ORIGEM, CODIGO)"},
      {"update ENDERECO_ENTREGA set", "SEQUENCIA = 1", ",IDENTIFICACAO = 'LOJA'", ",ORIGEM = 'CLI'", ",CODIGO = 42",
       ",LOGRADOURO = 'RUA DAS FLORES'", ",LOGRADOURO_NUMERO = '10'", ",LOGRADOURO_COMPLEM = null",
       ",BAIRRO = 'CENTRO'", ",CODIGO_CIDADE = 3550308", ",CEP = '01.310-100'", "where SEQUENCIA = 1",
       "and ORIGEM = 'CLI'", "and CODIGO = 42"},
      {"delete from ENDERECO_ENTREGA", "where SEQUENCIA = 1", "and ORIGEM = 'CLI'", "and CODIGO = 42"},
      {"select", "SEQUENCIA", ",IDENTIFICACAO", ",ORIGEM", ",CODIGO", ",LOGRADOURO", ",LOGRADOURO_NUMERO",
       ",LOGRADOURO_COMPLEM", ",BAIRRO", ",CODIGO_CIDADE", ",CEP", "from ENDERECO_ENTREGA", "where SEQUENCIA = 1",
       "and ORIGEM = 'CLI'", "and CODIGO = 42"}}},
    {"TOrvDMLNfeEnderecoEntrega",
     [] {
       TOrvDMLNfeEnderecoEntregaValues v;
       v.SetMOVIMENTO("ORC");
       v.SetLANCAMENTO(1500);
       // Unlike in ENDERECO_ENTREGA, SEQUENCIA is no part of the key here. The key is MOVIMENTO
       // with LANCAMENTO, so an upsert for the same pair overwrites SEQUENCIA instead of adding a
       // second row.
       v.SetSEQUENCIA(1);
       v.SetTIPO_PESSOA("CLI");
       v.SetCODIGO_PESSOA(42);
       return statementsOf<TOrvDMLNfeEnderecoEntrega>(v);
     },
     {{"insert into NFE_ENDERECO_ENTREGA(", "MOVIMENTO,", "LANCAMENTO,", "SEQUENCIA,", "TIPO_PESSOA,",
       "CODIGO_PESSOA)", "values(", "'ORC',", "1500,", "1,", "'CLI',", "42)", ""},
      {"update or insert into NFE_ENDERECO_ENTREGA(", "MOVIMENTO,", "LANCAMENTO,", "SEQUENCIA,", "TIPO_PESSOA,",
       "CODIGO_PESSOA)", "values(", "'ORC',", "1500,", "1,", "'CLI',", "42)", "matching(MOVIMENTO, LANCAMENTO)"},
      {"update NFE_ENDERECO_ENTREGA set", "MOVIMENTO = 'ORC'", ",LANCAMENTO = 1500", ",SEQUENCIA = 1",
       ",TIPO_PESSOA = 'CLI'", ",CODIGO_PESSOA = 42", "where MOVIMENTO = 'ORC'", "and LANCAMENTO = 1500"},
      {"delete from NFE_ENDERECO_ENTREGA", "where MOVIMENTO = 'ORC'", "and LANCAMENTO = 1500"},
      {"select", "MOVIMENTO", ",LANCAMENTO", ",SEQUENCIA", ",TIPO_PESSOA", ",CODIGO_PESSOA",
       "from NFE_ENDERECO_ENTREGA", "where MOVIMENTO = 'ORC'", "and LANCAMENTO = 1500"}}},
};

// Whole vectors are compared, so a missing column, another column order or a comma on the wrong
// side fails. When a table class gains a column, its lists in kStatementCases have to gain it in
// the same place.
TEST(DmlStatements, EachClassWritesItsStatementsWordForWord) {
  for (const auto& c : kStatementCases) {
    // Puts the class name into the failure message, since the same five expectations serve every
    // row of the table.
    SCOPED_TRACE(c.name);
    const Statements got = c.make();
    EXPECT_EQ(got.insert, c.expected.insert);
    EXPECT_EQ(got.upsert, c.expected.upsert);
    EXPECT_EQ(got.update, c.expected.update);
    EXPECT_EQ(got.remove, c.expected.remove);
    EXPECT_EQ(got.select, c.expected.select);
  }
}

// The order counts: the test below compares these names by index with the collected parameters,
// which follow the column order of PRODUTO.
const char* const kPictures[] = {"FOTO",
                                 "FIGURA_COMPOS_UM",
                                 "FIGURA_COMPOS_DOIS",
                                 "FIGURA_COMPOS_TRES",
                                 "FIGURA_COMPOS_QUATRO",
                                 "FIGURA_COMPOS_CINCO",
                                 "FIGURA_COMPOS_SEIS",
                                 "FIGURA_COMPOS_SETE",
                                 "FIGURA_COMPOS_OITO",
                                 "FIGURA_COMPOS_NOVE",
                                 "FIGURA_COMPOS_DEZ"};

TEST(DmlStatements, ProdutoFloatsHaveSixDecimalsAndPicturesAreParameters) {
  TOrvDMLProduto dml;
  TOrvDMLProdutoValues v;
  v.SetCODIGO("CAM-01");
  v.SetCUSTO(1234.5);
  // A float of 0 is a real value and is written as 0.000000, whereas a date of 0, as in CADASTRO
  // below, means no date and is written as null.
  v.SetLUCRO(0);
  // Only this picture gets content. The other ten are still expected among the parameters, because
  // the statement names a parameter for each picture column whether or not it was set.
  v.SetFOTO(std::make_unique<std::stringstream>("jpeg"));
  TOrvParams params;
  const Lines insert = dml.InsertSQL(v, true, &params);
  // Has to stop the test on failure: the fixed indices below would read past the end of a shorter
  // list.
  ASSERT_EQ(insert.size(), 1u + 103 + 1 + 103 + 1);
  EXPECT_EQ(insert[0], "update or insert into PRODUTO(");
  EXPECT_EQ(insert[103], "INICIO_PROMOCAO)");
  EXPECT_EQ(insert[105], "'CAM-01',");
  EXPECT_EQ(insert[105 + 6], "1234.500000,");  // CUSTO
  EXPECT_EQ(insert[105 + 33], "0.000000,");    // LUCRO
  EXPECT_EQ(insert[105 + 20], "null,");        // CADASTRO of 0
  EXPECT_EQ(insert[105 + 46], ":FOTO,");
  EXPECT_EQ(insert[105 + 64], ":FIGURA_COMPOS_UM,");
  EXPECT_EQ(insert[105 + 80], ":FIGURA_COMPOS_DEZ,");
  EXPECT_EQ(insert[105 + 102], "null)");
  EXPECT_EQ(insert.back(), "matching(CODIGO)");
  // Also an ASSERT, because the loop and the check after it index the list up to 10.
  ASSERT_EQ(params.Count(), 11u);
  for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(params[i].Name(), kPictures[i]);
  EXPECT_EQ(params[0].AsString(), "jpeg");

  // A list of its own, so that the count of 11 at the end comes from UpdateSQL alone and not from
  // the insert above.
  TOrvParams updateParams;
  const Lines update = dml.UpdateSQL(v, &updateParams);
  EXPECT_EQ(update[1], "CODIGO = 'CAM-01'");
  EXPECT_EQ(update[7], ",CUSTO = 1234.500000");
  EXPECT_EQ(update[47], ",FOTO = :FOTO");
  EXPECT_EQ(update[81], ",FIGURA_COMPOS_DEZ = :FIGURA_COMPOS_DEZ");
  EXPECT_EQ(update.back(), "where CODIGO = 'CAM-01'");
  EXPECT_EQ(updateParams.Count(), 11u);
}

// ---------------------------------------------------------------------------
// Against the database

// Columns of the product command class that the table class does not write.
const std::string kProdutoMore = R"(
alter table PRODUTO add CEST integer, add COMPOS_GRADE varchar(1), add REFERENCIA_BASE varchar(1),
  add GERAR_OP_COMPOS varchar(1), add INICIO_PROMOCAO timestamp;
)";

// The table name must be one that FindTableSchema knows, because the result is dereferenced at
// once. This already happens while kScript is being initialised, before a test runs.
std::string schemaOf(const char* table) { return std::string(test::FindTableSchema(table)->ddl); }

// The order matters twice. kProdutoMore alters PRODUTO, so it has to follow the schema that
// creates the table. It must also be defined above this constant, since strings at namespace scope
// are initialised from top to bottom within a file.
const std::string kScript =
    test::ddl::Script({test::ddl::kMessages, test::ddl::kMessagesTranslation, test::ddl::kIntegracaoProdutos,
                       test::ddl::kUsuariosDispositivos}) +
    schemaOf("CEP") + schemaOf("PRODUTO") + kProdutoMore + schemaOf("ENDERECO_ENTREGA") +
    schemaOf("NFE_ENDERECO_ENTREGA") + test::ddl::Script({test::ddl::kDestinatarioWeb});

// GoogleTest makes a new fixture object for each test, and with it a new env from kScript. The
// tests count whole tables and therefore rely on starting with no rows. They check what was stored
// through direct queries on env.main(), so a wrong write can't be hidden by an equally wrong read
// in the same class.
class DmlClassesTest : public ::testing::Test {
 protected:
  DomainTestEnv env{kScript};

  // Takes a complete query, not just a condition; the queries used here yield a single number.
  long long count(const std::string& sql) { return DomainTestEnv::queryInt(env.main(), sql); }
  std::string text(const std::string& sql) { return DomainTestEnv::queryText(env.main(), sql); }
  static std::string bytesOf(std::iostream& s) {
    // Clears the state bits first, because seekg does nothing on a stream whose fail bit is set.
    // The buffer iterators then take every byte from the start, including blanks and zero bytes,
    // which formatted reading with >> would not keep.
    s.clear();
    s.seekg(0);
    return std::string(std::istreambuf_iterator<char>(s), std::istreambuf_iterator<char>());
  }
};

TEST_F(DmlClassesTest, CepKeepsTheLogoAsBytes) {
  // The length has to be given: without it the string would end at the zero byte after 4 of the 8
  // bytes. The zero, the line break and the bytes above 127 are what a column handled as text
  // could change.
  const std::string logo("\x89PNG\0\r\n\xff", 8);
  TOrvDMLCep dml;
  TOrvDMLCepValues v;
  v.SetCODIGO(3550308);
  v.SetCIDADE("SAO PAULO");
  v.SetUF("SP");
  v.SetCOD_PAIS(1058);
  // Writes into the stream the holder already has, so no stream needs to be set first. The product
  // test below uses both ways, this one and handing over a new stream.
  v.LOGO_PREFEITURA().write(logo.data(), static_cast<std::streamsize>(logo.size()));
  ASSERT_TRUE(dml.Insert(v, false));

  TOrvDMLCepValues read;
  // The key is all that Select needs; the other columns are filled in from the row found.
  read.SetCODIGO(3550308);
  ASSERT_TRUE(dml.Select(read));
  EXPECT_EQ(read.CIDADE(), "SAO PAULO");
  EXPECT_EQ(read.COD_PAIS(), 1058);
  EXPECT_EQ(bytesOf(read.LOGO_PREFEITURA()), logo);

  // The unique_ptr hands the stream over to the holder, which replaces the logo read a moment ago.
  read.SetLOGO_PREFEITURA(std::make_unique<std::stringstream>("new"));
  read.SetCIDADE("SÃO PAULO");
  // Update writes the full column list, so it is given the holder that Select filled. A new holder
  // with just the key, city and logo would set COD_PAIS and the rest to their unset values.
  ASSERT_TRUE(dml.Update(read));
  EXPECT_EQ(text("select CIDADE from CEP where CODIGO = 3550308"), "SÃO PAULO");
  // read into a holder with a longer logo: no tail of it is left
  read.SetLOGO_PREFEITURA(std::make_unique<std::stringstream>(std::string(50, 'x')));
  // If the 3 bytes were merely written over the old 50, the stream would hold "new" followed by 47
  // x's.
  ASSERT_TRUE(dml.Select(read));
  EXPECT_EQ(bytesOf(read.LOGO_PREFEITURA()), "new");
}

TEST_F(DmlClassesTest, ProdutoWritesAndReadsEveryKind) {
  TOrvDMLProduto dml;
  TOrvDMLProdutoValues v;
  v.SetCODIGO("CAM-01");
  // Ten characters more than are kept: the query further down finds 150 of the 160.
  v.SetDESCRICAO(std::string(160, 'D'));
  // A text of nothing but blanks is empty once trimmed, and an empty text is stored as null.
  v.SetUNIDADE("   ");
  v.SetCUSTO(1234.5);
  v.SetCOMISSAO(2.75);
  v.SetGRADE(4);
  v.SetCADASTRO(EncodeDateTime(2024, 12, 31, 23, 59, 58));
  v.SetAPLICACAO("uso geral d'agua");
  // The zero byte is streamed as a char of its own, since inside the literal it would end the
  // text. That makes 9 + 1 = 10 bytes, the length expected when the picture is read back.
  v.FOTO() << "picture 0" << '\0';
  v.SetFIGURA_COMPOS_DEZ(std::make_unique<std::stringstream>(std::string("picture 10\0", 11)));
  ASSERT_TRUE(dml.Insert(v, false));
  EXPECT_EQ(dml.MessageResult(), "Registro Inserido com Sucesso!");
  // One query tests all the conditions together, so the count is 1 only if every one holds.
  // UNIDADE was blank, and EXPORTA and INICIO_PROMOCAO were left unset; all three must be null.
  EXPECT_EQ(count("select count(*) from PRODUTO where CODIGO = 'CAM-01' and UNIDADE is null and EXPORTA is null"
                  " and INICIO_PROMOCAO is null and CUSTO = 1234.5 and CADASTRO = '31.12.2024 23:59:58'"),
            1);
  EXPECT_EQ(text("select DESCRICAO from PRODUTO"), std::string(150, 'D'));

  TOrvDMLProdutoValues read;
  read.SetCODIGO("CAM-01");
  ASSERT_TRUE(dml.Select(read));
  EXPECT_EQ(read.CODIGO(), "CAM-01");
  EXPECT_DOUBLE_EQ(read.CUSTO(), 1234.5);
  EXPECT_DOUBLE_EQ(read.COMISSAO(), 2.75);
  EXPECT_EQ(read.GRADE(), 4);
  EXPECT_EQ(read.APLICACAO(), "uso geral d'agua");
  EXPECT_DOUBLE_EQ(read.CADASTRO(), EncodeDateTime(2024, 12, 31, 23, 59, 58));
  EXPECT_EQ(bytesOf(read.FOTO()), std::string("picture 0\0", 10));
  EXPECT_EQ(bytesOf(read.FIGURA_COMPOS_DEZ()), std::string("picture 10\0", 11));
  // A picture that was not set reads back as an empty stream, so callers can use the accessor
  // without a check for null.
  EXPECT_EQ(bytesOf(read.FIGURA_COMPOS_UM()), "");

  read.SetDESCRICAO("OUTRA");
  // The holder still has the key CAM-01, so the matching clause finds the stored row. The two
  // counts together show that it was replaced and that none was added.
  ASSERT_TRUE(dml.Insert(read, true));  // update-or-insert overwrites
  EXPECT_EQ(count("select count(*) from PRODUTO where DESCRICAO = 'OUTRA'"), 1);
  EXPECT_EQ(count("select count(*) from PRODUTO"), 1);

  TOrvDMLProdutoValues missing;
  missing.SetCODIGO("NADA");
  missing.SetDESCRICAO("KEEP");
  // When no row has the key, Select returns false and leaves the holder as it was, so the
  // description set beforehand survives.
  EXPECT_FALSE(dml.Select(missing));
  EXPECT_EQ(dml.MessageResult(), "Registro Não Encontrado!");
  EXPECT_EQ(missing.DESCRICAO(), "KEEP");
  // A statement that touches no row counts as a failure, though the SQL itself is valid. Callers
  // can thus tell from the result that the key was not there.
  EXPECT_FALSE(dml.Update(missing));
  EXPECT_FALSE(dml.Delete(missing));
  // The where clause holds only CODIGO, so the other values in the holder play no part in what is
  // deleted.
  ASSERT_TRUE(dml.Delete(read));
  EXPECT_EQ(count("select count(*) from PRODUTO"), 0);
}

TEST_F(DmlClassesTest, UsuariosDispositivosCutsTextsAndNullsEmptyValues) {
  TOrvDMLUsuariosDispositivos dml;
  TOrvDMLUsuariosDispositivosValues v;
  v.SetUSUARIO(7);
  v.SetDISPOSITIVO(2);
  v.SetITEM(1);
  // SERIAL keeps 255 of these 300 characters. The cut happens before the insert, which therefore
  // succeeds.
  v.SetSERIAL(std::string(300, 'S'));
  v.SetHOST("");
  v.SetNUMERO_TELEFONE("  11999990000  ");
  v.SetMODELO("Moto G'7");
  v.SetATIVO(1);
  v.SetUTIMO_ACESSO(EncodeDateTime(2025, 6, 1, 8, 0, 0));
  ASSERT_TRUE(dml.Insert(v, false));
  EXPECT_EQ(count("select count(*) from USUARIOS_DISPOSITIVOS where char_length(SERIAL) = 255 and HOST is null"
                  " and NUMERO_TELEFONE = '11999990000' and MODELO = 'Moto G''7' and PRIMEIRO_ACESSO is null"
                  " and UTIMO_ACESSO = '01.06.2025 08:00:00'"),
            1);

  v.SetDEVICE_TOKEN("token-2");
  // The key 7, 2, 1 is already taken, so the plain insert returns false without throwing. The same
  // holder then goes through as an upsert.
  EXPECT_FALSE(dml.Insert(v, false));
  ASSERT_TRUE(dml.Insert(v, true));
  // The message is the one for an insert even though an existing row was replaced, so it can't be
  // used to tell the two outcomes apart.
  EXPECT_EQ(dml.MessageResult(), "Registro Inserido com Sucesso!");
  EXPECT_EQ(text("select DEVICE_TOKEN from USUARIOS_DISPOSITIVOS"), "token-2");

  TOrvDMLUsuariosDispositivosValues read;
  read.SetUSUARIO(7);
  read.SetDISPOSITIVO(2);
  read.SetITEM(1);
  ASSERT_TRUE(dml.Select(read));
  EXPECT_EQ(read.SERIAL(), std::string(255, 'S'));
  EXPECT_EQ(read.ATIVO(), 1);
  EXPECT_DOUBLE_EQ(read.UTIMO_ACESSO(), EncodeDateTime(2025, 6, 1, 8, 0, 0));
  // A null timestamp reads back as 0, the same value that is written as null, so a round trip
  // keeps "no date".
  EXPECT_EQ(read.PRIMEIRO_ACESSO(), 0);

  // Changes just one of the three key parts. That must be enough to miss the row, which shows that
  // ITEM takes part in the lookup.
  read.SetITEM(2);
  read.SetMODELO("KEEP");
  EXPECT_FALSE(dml.Select(read));
  EXPECT_EQ(dml.MessageResult(), "Registro Não Encontrado!");
  EXPECT_EQ(read.MODELO(), "KEEP");
}

TEST_F(DmlClassesTest, IntegracaoProdutosKeyUsesTheCutSku) {
  TOrvDMLIntegracaoProdutos dml;
  TOrvDMLIntegracaoProdutosValues v;
  v.SetPRODUTO_ID(501);
  v.SetENVIROMENT(3);
  // 120 characters for a column that keeps 100, so the stored key is the 100 K's and the X's are
  // lost.
  v.SetSKU(std::string(100, 'K') + std::string(20, 'X'));
  v.SetCODIGO_PRODUTO("CAM-01");
  v.SetPOSICAO_GRADE(2);
  ASSERT_TRUE(dml.Insert(v, false));
  EXPECT_FALSE(dml.Insert(v, false));

  v.SetCODIGO_PRODUTO("CAM-02");
  v.SetPOSICAO_GRADE(5);
  v.SetPERMALINK("cam-02");
  // The matching clause has to compare the cut SKU. With the full 120 characters it would miss the
  // stored row and the count below would be 2.
  ASSERT_TRUE(dml.Insert(v, true));
  EXPECT_EQ(count("select count(*) from INTEGRACAO_PRODUTOS"), 1);

  TOrvDMLIntegracaoProdutosValues read;
  read.SetPRODUTO_ID(501);
  read.SetENVIROMENT(3);
  // Another tail, but the same first 100 characters, so it is cut to the same key and finds the
  // row.
  read.SetSKU(std::string(100, 'K') + "anything past the width");
  ASSERT_TRUE(dml.Select(read));
  EXPECT_EQ(read.CODIGO_PRODUTO(), "CAM-02");
  EXPECT_EQ(read.POSICAO_GRADE(), 5);
  EXPECT_EQ(read.PERMALINK(), "cam-02");

  // a blank SKU is null: stored, but never found again by its key
  TOrvDMLIntegracaoProdutosValues blank;
  blank.SetPRODUTO_ID(502);
  blank.SetENVIROMENT(3);
  blank.SetCODIGO_PRODUTO("KEEP");
  ASSERT_TRUE(dml.Insert(blank, false));
  // In SQL a comparison with null is not true even for a null column, so the where clause matches
  // nothing. Select, Update and Delete all return false, and the row remains, as the last count
  // shows.
  EXPECT_FALSE(dml.Select(blank));
  EXPECT_EQ(blank.CODIGO_PRODUTO(), "KEEP");
  EXPECT_FALSE(dml.Update(blank));
  EXPECT_FALSE(dml.Delete(blank));
  EXPECT_EQ(count("select count(*) from INTEGRACAO_PRODUTOS where SKU is null"), 1);
}

TEST_F(DmlClassesTest, DeliveryAddressesAndWebAddresses) {
  TOrvDMLEnderecoEntrega address;
  TOrvDMLEnderecoEntregaValues a;
  a.SetSEQUENCIA(1);
  a.SetORIGEM("CLI");
  a.SetCODIGO(42);
  // 60 R's and 10 digits: exactly the digits fall off, so the query can tell where the text was
  // cut.
  a.SetLOGRADOURO(std::string(60, 'R') + "0123456789");
  a.SetCEP("01.310-100");
  ASSERT_TRUE(address.Insert(a, false));
  EXPECT_EQ(text("select LOGRADOURO from ENDERECO_ENTREGA"), std::string(60, 'R'));
  a.SetBAIRRO("CENTRO");
  // The key 1, CLI, 42 is unchanged, so this fills BAIRRO in the existing row.
  ASSERT_TRUE(address.Insert(a, true));
  EXPECT_EQ(count("select count(*) from ENDERECO_ENTREGA where BAIRRO = 'CENTRO'"), 1);

  TOrvDMLEnderecoEntregaValues read;
  read.SetSEQUENCIA(1);
  read.SetORIGEM("CLI");
  read.SetCODIGO(42);
  ASSERT_TRUE(address.Select(read));
  EXPECT_EQ(read.BAIRRO(), "CENTRO");
  EXPECT_EQ(read.CEP(), "01.310-100");

  TOrvDMLNfeEnderecoEntrega link;
  TOrvDMLNfeEnderecoEntregaValues l;
  l.SetMOVIMENTO("ORC");
  l.SetLANCAMENTO(1500);
  l.SetSEQUENCIA(1);
  l.SetTIPO_PESSOA("CLI");
  l.SetCODIGO_PESSOA(42);
  ASSERT_TRUE(link.Insert(l, false));
  TOrvDMLNfeEnderecoEntregaValues readLink;
  // Two columns are enough for this key; SEQUENCIA and the person's type and code come from the
  // row.
  readLink.SetMOVIMENTO("ORC");
  readLink.SetLANCAMENTO(1500);
  ASSERT_TRUE(link.Select(readLink));
  EXPECT_EQ(readLink.SEQUENCIA(), 1);
  EXPECT_EQ(readLink.TIPO_PESSOA(), "CLI");
  EXPECT_EQ(readLink.CODIGO_PESSOA(), 42);

  TOrvDMLDestinatarioWeb web;
  TOrvDMLDestinatarioWebValues w;
  w.SetDESTINATARIO_WEB(9);
  w.SetTIPO_PESSOA("CLI");
  w.SetCODIGO_PESSOA(42);
  // 8 + 142 = 150 characters are given and 120 are kept, which leaves 8 + 112 in the query below.
  w.SetURL_WEB("https://" + std::string(142, 'w'));
  ASSERT_TRUE(web.Insert(w, false));
  EXPECT_EQ(text("select URL_WEB from DESTINATARIO_WEB where DESTINATARIO_WEB = 9"),
            "https://" + std::string(112, 'w'));
  ASSERT_TRUE(web.Delete(w));
  EXPECT_EQ(count("select count(*) from DESTINATARIO_WEB"), 0);
}

}  // namespace
}  // namespace orv
