/*
 * Builds the SQL scripts, as text, that set up a Firebird database for the store integration
 * tests. Column lists are kept as name and type pairs, and small builders turn them into plain
 * tables with a view or a selectable procedure on top, so a test sets what the view or procedure
 * gives by inserting rows into the table below it. The integration script puts the generated
 * tables first and these pieces after them. The store quotes script joins that with the quote and
 * catalogue scripts, which overlap, and cuts the repeated table definitions out of the text.
 */
#include "integration_fixtures.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "catalogue_fixtures.h"
#include "fixture_tables.h"
#include "quote_fixtures.h"
#include "tables/test_schema.h"

namespace orv::test {
namespace {

// Each name is looked up with FindTableSchema when the script is built, and the definitions come
// out in this order. A name the generated schemas lack stops the build with an exception.
const char* const kGeneratedTables[] = {"MAGENTO_LOGS",
                                        "FILIAL",
                                        "ORCAMENTO",
                                        "PEDIDO",
                                        "PRODUTO",
                                        "GRUPO",
                                        "FATURA",
                                        "NFE",
                                        "DETALHES",
                                        "DETALHES_ITENS",
                                        "DETALHES_PRODUTOS",
                                        "PRODUTO_DETALHES",
                                        "INTEGRACAO_CATEGORIES",
                                        "INTEGRACAO_PRODUTO_CATEGORY",
                                        "VENDEDOR",
                                        "COND_PGTO"};

using Columns = std::vector<std::pair<std::string, std::string>>;  // name, type

// Joins the names only, with the prefix before each one: columns A and B with the prefix ":" give
// ":A, :B". An empty list gives an empty string.
std::string columnList(const Columns& cols, const char* prefix = "") {
  std::string out;
  for (const auto& [name, type] : cols) out += (out.empty() ? "" : ", ") + std::string(prefix) + name;
  return out;
}

// The same columns in the same order as columnList, but with their types and one to a line, as a
// table body or a procedure's returns clause needs them.
std::string columnDefs(const Columns& cols) {
  std::string out;
  for (const auto& [name, type] : cols) out += (out.empty() ? "  " : ",\n  ") + name + " " + type;
  return out;
}

// A view over a plain table of its rows.
std::string viewOver(const std::string& view, const std::string& table, const Columns& cols) {
  // The table has to come first, since the view selects from it. Naming the columns instead of
  // using an asterisk ties the view's column order to the list given here.
  return "create table " + table + " (\n" + columnDefs(cols) + "\n);\ncreate view " + view + " as select " +
         columnList(cols) + " from " + table + ";\n";
}

// A selectable procedure giving the rows of a plain table whose input
// columns equal its arguments.
std::string procedureOver(const std::string& procedure, const std::string& table, const Columns& inputs,
                          const Columns& outputs, bool withTable = true) {
  // Each input becomes an equality joined with "and", so ORCAMENTO gives " where ORCAMENTO =
  // :I_ORCAMENTO". An equality with null is not true in SQL, so a null argument, or a row with
  // null in an input column, gives no rows.
  std::string where;
  for (const auto& [name, type] : inputs) where += (where.empty() ? " where " : " and ") + name + " = :I_" + name;
  std::string args;
  // The I_ prefix keeps a parameter's name apart from the table column it is compared with. The
  // where clause above relies on the same spelling.
  for (const auto& [name, type] : inputs) args += (args.empty() ? "" : ", ") + ("I_" + name) + " " + type;
  // The table holds the inputs first and then the outputs, so a name may not stand in both lists:
  // the create table would declare that column twice.
  Columns all = inputs;
  all.insert(all.end(), outputs.begin(), outputs.end());
  std::string out = withTable ? "create table " + table + " (\n" + columnDefs(all) + "\n);\n" : "";
  // The body contains semicolons, so the terminator is changed to ^ around it and restored
  // afterwards for the statements that follow. In the select the output names are table columns;
  // with the colon in the into clause the same names are the procedure's output parameters, and
  // suspend hands over one row for each one read.
  return out + "set term ^ ;\ncreate procedure " + procedure + " (" + args + ")\nreturns (" + columnDefs(outputs) +
         ")\nas\nbegin\n  for select " + columnList(outputs) + " from " + table + where + "\n    into " +
         columnList(outputs, ":") + " do\n    suspend;\nend^\nset term ; ^\n";
}

// ENVIRONMENT, CODIGO_FATURA and SYNC are also named by the trigger at the end of
// StoreQuotesFixtureScript, so renaming one here breaks that script.
Columns invoiceColumns() {
  return {{"CODIGO_FILIAL", "integer"},
          {"ENVIRONMENT", "integer"},
          {"CODIGO_FATURA", "integer"},
          {"FATURA_ID", "char(12)"},
          {"SYNC", "integer"},
          {"CODIGO_PEDIDO", "integer"},
          {"CODIGO_ORCAMENTO", "integer"},
          {"ORDER_ID", "integer"},
          {"DATA_EMISSAO", "timestamp"},
          {"NUMERO_FATURA", "char(10)"},
          {"SERIE_FATURA", "char(3)"},
          {"TOTAL_FATURA", "double precision"},
          {"CHAVE_ACESSO", "varchar(44)"},
          {"FILIAL_FATURA", "integer"},
          {"VALOR_FRETE", "double precision"},
          {"TIPO_NUM_CONHEC", "varchar(10)"},
          {"NUM_CONHEC", "varchar(30)"},
          {"DOCUMENTO_PEDIDO", "char(20)"},
          {"DATA_EMISSAO_HORA", "timestamp"},
          {"EXPED_DATA_CHEGADA", "timestamp"},
          {"EXPED_NUMERO_COTACAO", "varchar(30)"},
          {"EXPED_DATA_COLETA", "timestamp"},
          {"EXPED_PREVISAO_CHEGADA", "timestamp"},
          {"EXPED_URL_RASTREIO", "varchar(200)"},
          {"NOME_TRANSPORTADORA", "varchar(100)"},
          {"URL_BASE_RASTREIO", "varchar(200)"},
          {"FILIAL_CNPJ", "varchar(20)"},
          {"DESTINO_CPF_CNPJ", "varchar(20)"},
          {"DESTINO_PESSOA", "varchar(100)"},
          {"FATURA_CFOP", "varchar(5)"}};
}

// Both item views share this list. With withQuote the quote's code becomes the fourth column,
// right after CODIGO_FATURA, which shifts the positions of the columns behind it.
Columns invoiceItemColumns(bool withQuote) {
  Columns cols = {{"CODIGO_FILIAL", "integer"}, {"ENVIRONMENT", "integer"}, {"CODIGO_FATURA", "integer"}};
  if (withQuote) cols.push_back({"CODIGO_ORCAMENTO", "integer"});
  cols.insert(cols.end(), {{"CODIGO_CFOP", "char(5)"},
                           {"PRODUTO_ID", "integer"},
                           {"PRODUTO_SKU", "varchar(60)"},
                           {"PRODUTO_POSICAO", "integer"},
                           {"QUANTIDADE", "double precision"},
                           {"PRODUTO_SKU_PREFIXO", "varchar(60)"}});
  return cols;
}

// Gives 33 columns: the minimum, the maximum and the balance, then one balance for each of 30 grid
// positions.
Columns stockColumns() {
  Columns cols = {{"ESTOQUE_MINIMO", "double precision"},
                  {"ESTOQUE_MAXIMO", "double precision"},
                  {"SALDO_ESTOQUE", "double precision"}};
  // Numbers below 10 get a leading zero, so 9 gives SALDO_GD09 and 10 gives SALDO_GD10.
  for (int i = 1; i <= 30; ++i)
    cols.push_back({std::string("SALDO_GD") + (i < 10 ? "0" : "") + std::to_string(i), "double precision"});
  return cols;
}

// Each call adds a complete table with its view or procedure, so the blocks do not depend on one
// another, except the two stock procedures, which share a table.
std::string standIns() {
  std::string out;
  out += viewOver("VWS_INTEGRACAO_FATURAS", "FX_INTEGRACAO_FATURAS", invoiceColumns());
  out += viewOver("VWS_INTEGRACAO_FATURAS_ITEMS", "FX_INTEGRACAO_FATURAS_ITEMS", invoiceItemColumns(false));
  out += viewOver("VWS_INTEGRACAO_ORCAMENTO_ITEMS", "FX_INTEGRACAO_ORCAMENTO_ITEMS", invoiceItemColumns(true));
  out += viewOver("VWS_PRODUTO_ECOMMERCE_LINKS", "FX_PRODUTO_ECOMMERCE_LINKS",
                  {{"CODIGO_PRODUTO", "varchar(50)"},
                   {"ORDEM", "integer"},
                   {"TIPO_LINK", "smallint"},
                   {"URL_LINK", "varchar(500)"},
                   {"TIPO_LINNK_DESCR", "varchar(60)"}});
  // PROCEDIMENTO is an input only so that it becomes a column of the shared table and a condition
  // of the query. The loop below takes it out of the parameters again.
  const Columns stockInputs = {
      {"PROCEDIMENTO", "varchar(31)"}, {"PRODUTO", "varchar(50)"}, {"FILIAL", "integer"}, {"TIPO", "char(1)"}};
  // both procedures read one table; the first argument is their own name
  for (const char* p : {"P_POSICAO_ESTOQUE_ECOMM", "P_POSICAO_ESTOQUE_ECOMM_ORIG"}) {
    // Only the first pass creates FX_POSICAO_ESTOQUE. The order of the two names matters, because
    // the second procedure is created over a table that must already exist.
    const bool first = std::string(p) == "P_POSICAO_ESTOQUE_ECOMM";
    std::string proc = procedureOver(p, "FX_POSICAO_ESTOQUE", stockInputs, stockColumns(), first);
    // the procedure takes three arguments: the product, the company and the kind
    const std::string from = std::string("I_PROCEDIMENTO varchar(31), ");
    // The search text has to match what procedureOver writes, down to the space after the comma.
    // If that format changes, find returns npos and replace throws std::out_of_range. The table's
    // own column is not hit, as it has no I_ prefix.
    proc.replace(proc.find(from), from.size(), "");
    const std::string cond = "PROCEDIMENTO = :I_PROCEDIMENTO";
    // With the parameter gone, the condition must compare with a literal. For the second procedure
    // it becomes PROCEDIMENTO = 'P_POSICAO_ESTOQUE_ECOMM_ORIG', so a stock row is given only by
    // the procedure it names.
    proc.replace(proc.find(cond), cond.size(), "PROCEDIMENTO = '" + std::string(p) + "'");
    out += proc;
  }
  out += procedureOver("P_GRADE_POSICAO", "FX_GRADE_POSICAO", {{"GRADE", "integer"}, {"TAMANHO", "varchar(10)"}},
                       {{"O_POSICAO", "integer"}});
  out += procedureOver("P_GRADE_TAMANHOS_PRODUTOS_CORES", "FX_GRADE_TAMANHOS_CORES", {{"REFERENCIA", "varchar(50)"}},
                       {{"O_PRODUTO", "char(20)"},
                        {"O_TAMANHO", "char(6)"},
                        {"O_POSICAO", "integer"},
                        {"O_CODIGO_BARRAS", "varchar(40)"},
                        {"O_GRADE", "integer"},
                        {"O_CODIGO_GERADO", "varchar(60)"},
                        {"O_CODIGO_COR", "char(6)"},
                        {"O_DESCRICAO_COR", "varchar(60)"}});
  out += procedureOver("P_ORCAMENTO_ITEMS_VARIACAO", "FX_ORCAMENTO_ITEMS_VARIACAO", {{"ORCAMENTO", "integer"}},
                       {{"ORC_CORP", "varchar(30)"},
                        {"CODIGO_PRODUTO", "varchar(50)"},
                        {"CODIGO_GRADE", "integer"},
                        {"TAMANHO_GRADE", "integer"},
                        {"TAMANHO_DESCRICAO", "varchar(10)"},
                        {"ESTOQUE_GRADE", "varchar(10)"},
                        {"SKU", "varchar(60)"},
                        {"QUANTIDADE", "double precision"},
                        {"POSICAO_GRADE", "integer"},
                        {"PREFIXO", "varchar(10)"},
                        {"SKU_PREFIXO", "varchar(70)"}});
  return out;
}

// Keeps one `piece` of the two scripts: in `rest` only when `kept` lacks it,
// and there only its first time.
void KeepOnce(const std::string& kept, std::string& rest, std::string_view piece) {
  // An empty piece is found at every position and erasing it removes nothing, so the loop below
  // would not end.
  if (piece.empty()) return;
  // Here npos means that every copy in `rest` has to go, or that there is none. Otherwise the
  // search starts behind the first copy: with a piece of 40 characters at 100 and again at 300, it
  // starts at 140 and erases only the one at 300.
  std::size_t from = kept.find(piece) == std::string::npos ? rest.find(piece) : std::string::npos;
  if (from != std::string::npos) from += piece.size();
  // After an erase the following text moves down to `at`, so the search goes on from the same
  // position. The match is on exact text: a definition of the same table spelled differently stays
  // in.
  for (std::size_t at = rest.find(piece, from == std::string::npos ? 0 : from); at != std::string::npos;
       at = rest.find(piece, at))
    rest.erase(at, piece.size());
}

}  // namespace

std::string StoreQuotesFixtureScript() {
  // Made once a run: every store-client test starts from it.
  static const std::string script = [] {
    // The quote script goes in whole and first, so its definitions win over the same ones in the
    // other scripts.
    const std::string kept = QuoteFixtureScript();
    std::string rest = CatalogueFixtureScript() + IntegrationFixtureScript() +
                       ddl::Script({ddl::kIntegracaoFaturas, ddl::kIntegracaoProdutosSku, ddl::kMarketplaces,
                                    ddl::kOrcamentoStatus});
    // Goes through all generated schemas, not only those known to overlap, so a generated table
    // added to two of the scripts needs no change here.
    for (const TableSchema& table : TableSchemas()) KeepOnce(kept, rest, table.ddl);
    // These pieces are not in the generated schemas and have to be listed by hand. A piece that
    // comes to be shared by two of the scripts must be added, or its objects are created twice and
    // the script fails.
    for (std::string_view piece :
         {ddl::kIntegracaoProdutos, ddl::kProdutoPosGradeSku, ddl::kIntegracaoProdutosFila, ddl::kServiceTables})
      KeepOnce(kept, rest, piece);
    // An invoice marked sent leaves the invoices' view, as the ERP's does.
    return kept + rest + R"(
set term ^ ;
create trigger TRG_FX_FATURAS_SYNC for INTEGRACAO_FATURAS after update as
begin
  update FX_INTEGRACAO_FATURAS set SYNC = new.SYNC
   where CODIGO_FATURA = new.CODIGO_FATURA and ENVIRONMENT = new.ENVIRONMENT;
end^
set term ; ^
)";
  }();
  // Callers get a copy, so they can append to it without changing the stored text.
  return script;
}

std::string IntegrationFixtureScript() {
  std::string script;
  for (const char* table : kGeneratedTables) {
    const TableSchema* schema = FindTableSchema(table);
    // Stops with the name of the table instead of following a null pointer.
    if (!schema) throw std::logic_error(std::string("no generated table ") + table);
    script += schema->ddl;
  }
  return script + ddl::Script(IntegrationStandIns());
}

ddl::Pieces IntegrationStandIns() {
  using namespace ddl;
  // Static storage keeps this text alive after the return, for a piece that refers to it without
  // copying it. A local string would leave such a piece dangling.
  static const std::string views = standIns();
  return {kIntegrationColumns,     kIntegracaoRest,         kIntegracaoEnviroment,       kIntegracaoPedidos,
          kServiceTables,
          kOrcamentoFormasPgtos,   kIntegracaoOrcamentoStatus, kIntegracaoProdutos,      kIntegracaoCategColecoes,
          kIntegracaoProdutoDescontos, kIntegracaoAtributes, kIntegracaoCategoriesGrupos, kPedidosStatus,
          kIntegracaoPedidoStatus, kIntegracoesFormasPgtos, kIntegracaoMarketplace,      kIntegracaoCondPgtos,
          kIntegracaoTabelas,      kIntegraPedidoStatusFila, kIntegracaoMarcas,          views};
}

}  // namespace orv::test
