/*
 * Answers a JSON interface for one configured user: it reads tables of the database as JSON arrays
 * and takes customers and orders from JSON bodies. A read goes from a remote method through a
 * reader class to a table of rows, which GerarJsonArray writes under the keys of a fixed map. An
 * empty read, or a value a write refuses, comes back as an "erros" array made by GerarErro. Where
 * a read depends on the user, a TOrvActingAs guard has to live until the reader is done. A
 * customer is written in one transaction that is repeated whole after a lock conflict; an order is
 * checked first and then handed to the order intake.
 */
#include "srv_json_ecommerce.h"

#include <boost/json/serialize.hpp>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <stdexcept>

#include "cmm_funcoes.h"
#include "customer_document_rule.h"
#include "dmd_conexao.h"
#include "fb_connection.h"
#include "format_settings.h"
#include "generator_draw.h"
#include "json_text.h"
#include "held_row_share.h"
#include "lock_conflict.h"
#include "order_scope.h"
#include "orvane_pv.h"
#include "reach_rule.h"
#include "remote_session.h"
#include "spare_numbers.h"
#include "sql_text.h"
#include "srv_dba_database_default.h"
#include "srv_orvadm_cep.h"
#include "srv_orvadm_detalhes.h"
#include "srv_orvrep_pedidos.h"
#include "srv_orvrep_sync.h"
#include "srv_orvrep_users.h"
#include "tables/orders/orcamento.h"
#include "tables/sales/clientes.h"
#include "tables/sales/endereco_entrega.h"
#include "tables/stock/produto.h"
#include "tables/system/usuarios.h"
#include "text_utils.h"

namespace orv {
namespace {

using remote::Method;
using Cmm = TOrvLibCmmFuncoes;

// ---------------------------------------------------------------- key maps

// The keys of the order body (also used by the quotes map).
namespace pedido {
// These names serve both directions. Changing the text of dataEmissao, for instance, changes what
// Pedidos answers and also what UpdatePedidos looks for in a body.
constexpr std::string_view matrizFilial = "matrizFilial", dataEmissao = "dataEmissao", dataEntrega = "dataEntrega",
                           codigoCliente = "codigoCliente", condPgto = "condPgto", tipoCobranca = "tipoCobranca",
                           tabelaPreco = "tabelaPreco", codigoVendedor = "codigoVendedor",
                           observacoes = "observacoes", totalProdutos = "totalProdutos", totalPedido = "totalPedido",
                           totalFrete = "totalFrete", itens = "itens";
// An element of "itens" and its sizes object, whose keys are "gd01" to "gd30".
constexpr std::string_view codigoProduto = "codigoProduto", quantidade = "quantidade", tamanhos = "tamanhos",
                           valorUnitario = "valorUnitario";
}  // namespace pedido

// Each entry holds a position, the JSON key and the column name. A read by name ignores the
// position, and a column named here but absent from the result makes the whole read throw. The
// keys appear in the answer in the order of the entries.
constexpr TJsonField kClientes[] = {
    {0, "codigoCliente", "CLIENTE"},         {1, "tipoPessoa", "PESSOA"},
    {2, "nomeFantasia", "FANTASIA"},         {3, "razaoSocial", "RAZAO_SOCIAL"},
    {4, "cnpjCpf", "CNPJ"},                  {5, "IeRg", "IE"},
    {6, "ImTi", "IM"},                       {7, "nomeContato", "CONTATO"},
    {8, "email", "EMAIL"},                   {9, "http", "HTTP"},
    {10, "observacoes", "OBSERVACOES"},      {11, "codigoVendedorUm", "VENDEDOR_UM"},
    {12, "codigoVendedorDois", "VENDEDOR_DOIS"}, {13, "dataAtualizacao", "DATA_UPDATE"},
    {14, "codigoOrvrep", "ORVREP_CLIENTE"},  {15, "situacao", "CLIENTE_SITUACAO"},
    {16, "limiteCredito", "LIMITE_TOTAL"},   {17, "limiteUtilizado", "LIMITE_UTILIZADO"},
    {18, "enderTipo", "TIPO"},               {19, "enderOrigem", "ORIGEM"},
    {20, "enderCodigo", "CODIGO"},           {21, "enderLogradouro", "ENDER_LOGRAD"},
    {22, "enderNumero", "ENDER_NUMERO"},     {23, "enderComplemento", "ENDER_COMPLEM"},
    {24, "enderBairro", "ENDER_BAIRRO"},     {25, "enderNomeCidade", "ENDER_NOME_CIDADE"},
    {26, "enderCodigoCidade", "ENDER_CODIGO_CIDADE"}, {27, "enderUf", "ENDER_UF"},
    {28, "enderCep", "ENDER_CEP"},           {29, "dddTelefone", "DDD_TELEFONE"},
    {30, "numeroTelefone", "NUMERO_TELEFONE"}, {31, "dddFax", "DDD_FAX"},
    {32, "numeroFax", "NUMERO_FAX"},         {33, "dddCelular", "DDD_CELULAR"},
    {34, "numeroCelular", "NUMERO_CELULAR"}, {35, "sexo", "SEXO"},
    {36, "endCobLogradoro", "ENDCOB_LOGRAD"}, {37, "endCobNumero", "ENDCOB_NUMERO"},
    {38, "endCobComplemento", "ENDCOB_COMPLEM"}, {39, "endCobBairro", "ENDCOB_BAIRRO"},
    {40, "endCobNomeCidade", "ENDCOB_NOME_CIDADE"}, {41, "endCobUf", "ENDCOB_UF"},
    {42, "endCobCep", "ENDCOB_CEP"},         {43, "endEntrLogradouro", "ENDENTR_LOGRAD"},
    {44, "endEntrNumero", "ENDENTR_NUMERO"}, {45, "endEntrComplemento", "ENDENTR_COMPLEM"},
    {46, "endEntrBairro", "ENDENTR_BAIRRO"}, {47, "endEntrNomeCidade", "ENDENTR_NOME_CIDADE"},
    {48, "endEntrUf", "ENDENTR_UF"},         {49, "endEntrCep", "ENDENTR_CEP"},
};
constexpr TJsonField kTabelas[] = {{0, "codigoTabela", "TABELA"}, {1, "descricao", "DESCRICAO"}};
constexpr TJsonField kColecoes[] = {{0, "colecao", "COLECAO"},
                                    {1, "descricao", "DESCRICAO"},
                                    {2, "dataInicio", "DATA_INICIO"},
                                    {3, "dataTermino", "DATA_TERMINO"}};
// The positions have gaps (1, 3, 4), which does no harm because this map is read by column name.
constexpr TJsonField kCondPgtos[] = {{1, "codigoCondPgto", "COND_PGTO"},
                                     {3, "descricaoCondPgto", "DESCRICAO_COND_PGTO"},
                                     {4, "numeroParcelas", "PARCELAS"}};
constexpr TJsonField kTiposCobranca[] = {{1, "codigoTipoCobr", "TIPO_COBRANCA"},
                                         {3, "descricaoTipoCobr", "DESCRICAO_TIPO_COBRANCA"}};
constexpr TJsonField kFiliais[] = {
    {1, "codigoFilial", "CODIGO_FILIAL"},        {4, "nomeFantasia", "FANTASIA"},
    {5, "razaoSocial", "RAZAO_SOCIAL"},          {6, "cnpj", "CNPJ"},
    {7, "ie", "IE"},                             {8, "im", "IM"},
    {9, "enderLogradouro", "ENDER_LOGRADOURO"},  {10, "enderNumero", "ENDER_NUMERO"},
    {11, "enderComplemento", "ENDER_COMPLEMENTO"}, {12, "enderBairro", "ENDER_BAIRRO"},
    {13, "enderCidade", "ENDER_CIDADE"},         {14, "enderUf", "ENDER_UF"},
    {15, "enderCep", "ENDER_CEP"},               {16, "telefone", "TELEFONE"},
    {17, "fax", "FAX"},                          {18, "email", "EMAIL"},
    {19, "http", "HTTP"},
};
constexpr TJsonField kProdutos[] = {
    {0, "codigo", "PRODUTO"},
    {1, "descricao", "DESCRICAO"},
    {2, "unidade", "UNIDADE"},
    {3, "produtoGrade", "GRADE"},
    {4, "codigoColecao", "COLECAO"},
    {5, "dataUpdate", "DATA_UPDATE"},
    {6, "marca", "MARCA"},
    {7, "descricaoColecao", "DESCRICAO_COLECAO"},
    {8, "tipoProduto", "TIPO"},
    {9, "codigoReferencia", "REFERENCIA"},
    {10, "codigoOriginal", "CODIGO_ORIGINAL"},
    {11, "codigoGrade", "CODIGO_GRADE"},
    {12, "tamanhoGrade", "TAMANHO_GRADE"},
    {13, "descricaoGrade", "DESCRICAO_GRADE"},
    {14, "ativo", "ATIVO"},
    {15, "percDescMaximo", "DESCONTO_MAXIMO"},
};
constexpr TJsonField kProdutosTabelas[] = {{0, "codigoProduto", "PRODUTO"},
                                           {1, "codigoTabela", "TABELA"},
                                           {2, "precoVenda", "VALOR"},
                                           {3, "dataUpdate", "DATA_UPDATE"}};
// Read by position: the procedure's output names are not relied on.
constexpr TJsonField kGradeProdutos[] = {
    {0, "codigoProduto", "O_PRODUTO"}, {1, "posicao", "O_POSICAO"}, {2, "tamanho", "O_TAMANHO"}};
constexpr TJsonField kProdutosCaracter[] = {{0, "codigoProduto", "CODIGO_PRODUTO"},
                                            {1, "item", "ITEM"},
                                            {2, "texto", "TEXTO"},
                                            {3, "dataUpdate", "DATA_UPDATE"}};
constexpr TJsonField kDetalhes[] = {{0, "detalhe", "CODIGO"},
                                    {1, "descricao", "DESCRICAO"},
                                    {2, "codigoTipo", "CODIGO_TIPO"},
                                    {3, "descricaoTipo", "DESCRICAO_TIPO"}};
constexpr TJsonField kDetalhesItens[] = {{0, "detalhe", "CODIGO"}, {1, "item", "ITEM"}, {2, "descricao", "DESCRICAO"}};
constexpr TJsonField kDetalhesProdutos[] = {{0, "detalhe", "CODIGO"},
                                            {1, "item", "ITEM"},
                                            {2, "codigoProduto", "CODIGO_PRODUTO"},
                                            {3, "texto", "TEXTO"},
                                            {4, "dataUpdate", "DATA_UPDATE"}};
constexpr TJsonField kDetalhesProdutosMedidas[] = {
    {0, "detalhe", "DETALHE"},           {1, "item", "ITEM"},
    {2, "codigoProduto", "PRODUTO"},     {3, "posicaoTamanho", "TAMANHO"},
    {4, "medidaMinima", "MEDIDA_MINIMA"}, {5, "medidaMaxima", "MEDIDA_MAXIMA"},
    {6, "dataUpdate", "DATA_UPDATE"},
};
constexpr TJsonField kPedidos[] = {
    {0, "codigoPedido", "CODIGO_PEDIDO"},
    {1, "codigoPrePedido", "CODIGO_ORCAMENTO"},
    {2, pedido::dataEmissao, "DATA_EMISSAO"},
    {3, pedido::dataEntrega, "DATA_ENTREGA"},
    {4, pedido::codigoCliente, "CODIGO_CLIENTE"},
    {5, "codigoClienteOrvRep", "CODIGO_CLIENTE_ORVREP"},
    {6, pedido::codigoVendedor, "CODIGO_VENDEDOR_UM"},
    {7, "codigoVendedorDois", "CODIGO_VENDEDOR_DOIS"},
    {8, "statusPedido", "STATUS_PEDIDO"},
    {9, "dataConclusao", "DATA_CONCLUSAO"},
    {10, "dataExpedicao", "DATA_EXPEDICAO"},
    {11, "dataFaturamento", "DATA_FATURAMENTO"},
    {12, pedido::totalPedido, "TOTAL_PEDIDO"},
    {13, "percentualDesconto", "PERCENTUAL_DESCONTO"},
    {14, "numeroNotaFiscal", "NOTA_FISCAL"},
    {15, "chaveAcessoNfe", "CHAVE_ACESSO_NFE"},
};

// The first text names the array in the answer, as in {"clientes":[...]}; the second part lists
// the fields of each element.
constexpr TJsonKeyMap FJFClientes{"clientes", kClientes};
constexpr TJsonKeyMap FJFPedidos{"pedidos", kPedidos};
constexpr TJsonKeyMap FJFTabelas{"tabelas", kTabelas};
constexpr TJsonKeyMap FJFColecoes{"colecoes", kColecoes};
constexpr TJsonKeyMap FJFProdutos{"produtos", kProdutos};
constexpr TJsonKeyMap FJFProdTab{"produtosTabelas", kProdutosTabelas};
constexpr TJsonKeyMap FJFProdTam{"produtosTamanhos", kGradeProdutos};
constexpr TJsonKeyMap FJFProdCarac{"produtosCaracteristicas", kProdutosCaracter};
constexpr TJsonKeyMap FJFCondPgto{"condPgtos", kCondPgtos};
constexpr TJsonKeyMap FJFTipoCobr{"tiposCobranca", kTiposCobranca};
constexpr TJsonKeyMap FJFFiliais{"filiais", kFiliais};
constexpr TJsonKeyMap FJFDetalhes{"detalhes", kDetalhes};
constexpr TJsonKeyMap FJFDetalItens{"detalhesItens", kDetalhesItens};
constexpr TJsonKeyMap FJFDetalProd{"detalhesProdutos", kDetalhesProdutos};
constexpr TJsonKeyMap FJFDetalProdMed{"detalhesProdutosMedidas", kDetalhesProdutosMedidas};

// ---------------------------------------------------------------- helpers

// The text of a code when DICIONARIO_ERROS has none for it.
std::string_view TextoErroPadrao(std::string_view code) {
  // Used by GerarErro when the dictionary gives no row. kErroMensagem has no entry because its
  // text comes from the caller and is not looked up here.
  static constexpr std::pair<std::string_view, std::string_view> kTextos[] = {
      {kErroChave, "Chave de pesquisa não informada"},
      {kErroSemRegistros, "Nenhum registro encontrado"},
      {kErroCpfCnpj, "CPF/CNPJ inválido"},
      {kErroDocumento, "CPF/CNPJ do corpo difere da chave"},
      {kErroClienteNaoExiste, "Cliente não cadastrado"},
      {kErroPedido, "Erro inesperado ao gravar o pedido"},
      {kErroSemVendedor, "Usuário sem vendedor vinculado"},
  };
  for (const auto& [erro, texto] : kTextos)
    if (erro == code) return texto;
  // Reached by a code that is missing from the list above, so a new code needs its own entry there
  // to be told apart.
  return "Erro não identificado";
}

// Reads DICIONARIO_ERROS.
class TDmoCacheDados : public TOrvSrvDbaOrvRepBase {
 public:
  // An empty list of codes reads the whole dictionary; otherwise each code is quoted into an "in"
  // list, so two codes give where ERRO in('a','b').
  remote::Table Erros(const std::vector<std::string>& codes) {
    std::string sql = "select ERRO, TEXTO from DICIONARIO_ERROS";
    if (!codes.empty()) {
      sql += " where ERRO in(";
      for (std::size_t i = 0; i < codes.size(); ++i) sql += (i ? "," : "") + SqlQuoted(codes[i]);
      sql += ")";
    }
    return remote::ReadWhole(Rows(sql + " order by ERRO"));
  }
};

// Gives text for strings, blobs and Booleans only. A null, a number or a date-time gives an empty
// text, so this suits text columns and not cells in general.
std::string CellText(const remote::Cell& cell) {
  if (const auto* s = std::get_if<std::string>(&cell)) return *s;
  if (const auto* b = std::get_if<remote::Stream>(&cell)) return b->value_or(std::string());
  if (const auto* b = std::get_if<bool>(&cell)) return *b ? "True" : "False";
  return {};
}

// Replaces the first "%s" only. The format must contain one: without it find returns npos and
// replace throws std::out_of_range.
std::string Formatted(std::string_view format, std::string_view value) {
  std::string text(format);
  text.replace(text.find("%s"), 2, value);
  return text;
}

// Compares names without regard to ASCII case and takes the first match. GerarJsonArray calls it
// once per field, before the rows are written, so its cost does not grow with their number.
std::size_t ColumnOf(const remote::Table& rows, std::string_view name) {
  for (std::size_t i = 0; i < rows.columns.size(); ++i)
    if (AsciiUpperCase(rows.columns[i].name) == AsciiUpperCase(name)) return i;
  throw std::runtime_error("Campo '" + std::string(name) + "' não encontrado");
}

// The JSON user stands for the caller while the guard lives: the classes the
// reads use find that user (and its salesman) in the session they see.
// A transaction for writes of several table objects (each joins with InsertIn, UpdateIn).
class TWriteTransaction : public TOrvSrvDbaBaseData {
 public:
  // Hands out the transaction itself so that several table objects can write through the same one.
  // The caller must end it with Commit or Rollback.
  fb::Transaction& Begin() {
    StartTransaction();
    return *FTransaction;
  }
  void Commit() { CommitTransaction(); }
  void Rollback() { RollbackTransaction(); }
  const std::string& Database() { return GetDBXConnection().params().database; }
  bool SeesOthers(std::int32_t user) { return GetVisualizarOutros(user); }
};

// The number the row of `key` holds in the select's one column; 0 for NULL or no row.
std::int64_t HeldInteger(fb::Transaction& tx, const std::string& sql, std::int32_t key) {
  // The select must return one integer column and take one parameter, the key. It runs in the
  // caller's transaction, together with the write it is checked for. A stored 0 and a missing row
  // look the same to the caller.
  fb::Statement statement(tx, sql);
  statement.setInt(0, key);
  const auto rows = statement.open();
  return rows->next() && !rows->isNull(0) ? rows->getInt64(0) : 0;
}

const boost::json::value* Member(const boost::json::object& obj, std::string_view key) { return obj.if_contains(key); }

}  // namespace

// ---------------------------------------------------------------- class

std::vector<std::pair<std::string, std::string>> GetErros(const std::vector<std::string>& codes) {
  // Codes and texts are trimmed. A code without a row is simply absent from the result, and
  // GerarErro relies on that to fall back to its built-in text.
  const auto rows = TDmoCacheDados().Erros(codes);
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& row : rows.rows) out.emplace_back(std::string(Trim(CellText(row[0]))), std::string(Trim(CellText(row[1]))));
  return out;
}

TJsonECommerce::TJsonECommerce() : FUsuarioJson(GetCfg().HttpJson.Usuario) {}

remote::ClassInfo TJsonECommerce::RemoteClass(std::int32_t jsonUser) {
  using C = TJsonECommerce;
  // The factory keeps the user id by value, so each instance acts for the user given when the
  // class was registered. The quoted names are the ones remote callers use; renaming a C++ method
  // does not change them, but editing a text here does.
  return remote::ClassInfo(
      "TJsonECommerce", [jsonUser] { return remote::Instance(std::make_shared<C>(jsonUser)); },
      {Method("Clientes", &C::Clientes), Method("Colecoes", &C::Colecoes), Method("CondPgtos", &C::CondPgtos),
       Method("TiposCobranca", &C::TiposCobranca), Method("Filiais", &C::Filiais), Method("Tabelas", &C::Tabelas),
       Method("Produtos", &C::Produtos), Method("ProdutosTabelas", &C::ProdutosTabelas),
       Method("ProdutosTamanhos", &C::ProdutosTamanhos),
       Method("ProdutosCaracteristicas", &C::ProdutosCaracteristicas), Method("Detalhes", &C::Detalhes),
       Method("DetalhesItens", &C::DetalhesItens), Method("DetalhesProdutos", &C::DetalhesProdutos),
       Method("DetalhesProdutosMedidas", &C::DetalhesProdutosMedidas), Method("Pedidos", &C::Pedidos),
       Method("UpdateClientes", &C::UpdateClientes), Method("UpdatePedidos", &C::UpdatePedidos),
       Method("GetTestes", &C::GetTestes)});
}

// The same text is set as the response content and returned. The remote methods that return text
// all leave through here, refusals included, so the two cannot differ.
std::string TJsonECommerce::Answer(std::string text) {
  SetResponseContent(text);
  return text;
}

namespace {

// Under a key that names a CNPJ, CPF or CEP a text goes as its digits only.
bool IsDocumentKey(std::string_view key) {
  // Looks for the three words anywhere in the key, whatever the case, so "cnpjCpf" and "endCobCep"
  // both match. A new key that merely contains one of them, such as "recepcao", would also lose
  // everything but its digits.
  const std::string upper = AsciiUpperCase(key);
  for (const char* document : {"CNPJ", "CPF", "CEP"}) {
    if (upper.find(document) != std::string::npos) return true;
  }
  return false;
}

// By the cell's kind: null stays null; whole numbers and floating-point
// numbers are numbers; a date-time is null when not above 0, else
// "yyyy-mm-dd", with "_hh:mm:ss" when the time of day is not midnight; texts,
// Booleans and blobs are null when blank, else the trimmed text, or only its
// digits under a document key. Written straight into `out`: a read of
// thousands of rows builds no tree.
void AppendValorJson(std::string& out, const remote::Cell& value, bool documentKey) {
  if (std::holds_alternative<std::monostate>(value)) {
    out += "null";
  } else if (const auto* n = std::get_if<std::int16_t>(&value)) {
    out += std::to_string(*n);
  } else if (const auto* n = std::get_if<std::int32_t>(&value)) {
    out += std::to_string(*n);
  } else if (const auto* n = std::get_if<std::int64_t>(&value)) {
    out += std::to_string(*n);
  } else if (const auto* d = std::get_if<double>(&value)) {
    out += json::Value(*d).Text();
  } else if (const auto* t = std::get_if<remote::DateTime>(&value)) {
    if (!(t->days > 0)) {
      out += "null";
      return;
    }
    // In these formats "nn" is the minutes and "mm" the month. Half past two on 15 March 2024
    // gives "2024-03-15_14:30:00", and midnight gives "2024-03-15". The comparison is made on the
    // formatted text, so a fraction of a second after midnight that formats as "00:00:00" counts
    // as midnight.
    const std::string time = FormatDateTime("hh:nn:ss", t->days);
    std::string text = FormatDateTime("yyyy-mm-dd", t->days);
    if (time != "00:00:00") text += "_" + time;
    json::AppendQuoted(out, text);
  } else {
    // The view points into the cell, or at a literal for a Boolean, so the text is not copied
    // before it is trimmed.
    std::string_view text;
    if (const auto* s = std::get_if<std::string>(&value)) text = *s;
    else if (const auto* b = std::get_if<remote::Stream>(&value); b && *b) text = **b;
    else if (const auto* b = std::get_if<bool>(&value)) text = *b ? "True" : "False";
    text = Trim(text);
    // Blankness is tested before the digits are picked out. Under a document key "12.345-678"
    // gives "12345678", while a text with no digit at all, such as "ISENTO", gives an empty JSON
    // string and not null.
    if (text.empty()) out += "null";
    else if (documentKey) json::AppendQuoted(out, Cmm::ToOnlyNumber(text));
    else json::AppendQuoted(out, text);
  }
}

}  // namespace

// The form for a single cell. It shares AppendValorJson with the array writer, so a value looks
// the same from either.
std::string TJsonECommerce::ValorJson(const remote::Cell& value, std::string_view key) {
  std::string out;
  AppendValorJson(out, value, IsDocumentKey(key));
  return out;
}

// Works in two passes: each field is first tied to a column index and an already quoted key, then
// the rows are written from those. A missing column therefore throws before any output is built. A
// result without rows is answered as an error, so callers do not get an empty array.
std::string TJsonECommerce::GerarJsonArray(const remote::Table& rows, const TJsonKeyMap& map, bool ByPosition) {
  if (rows.rows.empty()) return GerarErro(kErroSemRegistros);
  struct Output {
    std::size_t column;
    std::string name;  // the quoted key and its colon
    bool documentKey;
  };
  std::vector<Output> fields;
  for (const auto& field : map.fields) {
    Output o{0, {}, IsDocumentKey(field.JsonName)};
    if (!ByPosition) {
      // By position, the field's Id is the column index. One that is negative or past the last
      // column throws, where indexing with it would read outside the row.
      o.column = ColumnOf(rows, field.FieldName);
    } else if (field.Id >= 0 && static_cast<std::size_t>(field.Id) < rows.columns.size()) {
      o.column = static_cast<std::size_t>(field.Id);
    } else {
      throw std::runtime_error("Campo de posição " + std::to_string(field.Id) + " não encontrado");
    }
    json::AppendQuoted(o.name, field.JsonName);
    o.name += ':';
    fields.push_back(std::move(o));
  }
  std::string out;
  // A rough size of 16 bytes per value, to spare repeated growth: 1000 rows of the 50 customer
  // fields reserve 800,000 bytes. A wrong guess costs only speed or memory, as the string still
  // grows when needed.
  out.reserve(rows.rows.size() * fields.size() * 16);
  // The braces and commas are written by hand. One row of the price tables comes out as
  // {"tabelas":[{"codigoTabela":1,"descricao":"VAREJO"}]}.
  out += '{';
  json::AppendQuoted(out, map.arrayName);
  out += ":[";
  for (std::size_t r = 0; r < rows.rows.size(); ++r) {
    out += r ? ",{" : "{";
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (f) out += ',';
      out += fields[f].name;
      AppendValorJson(out, rows.rows[r][fields[f].column], fields[f].documentKey);
    }
    out += '}';
  }
  out += "]}";
  return out;
}

// The result holds at least one element, with "erro" and "texto". For kErroMensagem the text is
// `message` and the database is not asked; for other codes `message` is ignored and the text comes
// from the dictionary or, failing that, from TextoErroPadrao.
std::string TJsonECommerce::GerarErro(std::string_view code, std::string_view message) {
  json::Array erros;
  const auto add = [&erros](std::string erro, std::string texto) {
    json::Object item;
    item.Add("erro", std::move(erro));
    item.Add("texto", std::move(texto));
    erros.emplace_back(std::move(item));
  };
  if (code == kErroMensagem) {
    add(std::string(code), std::string(message));
  } else {
    std::vector<std::pair<std::string, std::string>> rows;
    // This runs while another failure is being reported, perhaps one of the database itself. An
    // exception let out here would replace the refusal the caller is waiting for.
    try {
      rows = orv::GetErros({std::string(code)});
    } catch (const std::exception&) {
      // a database without the dictionary: the refusal still says which it is
    }
    for (auto& [erro, texto] : rows) add(std::move(erro), std::move(texto));
    if (rows.empty()) add(std::string(code), std::string(TextoErroPadrao(code)));
  }
  json::Object result;
  result.Add("erros", std::move(erros));
  return json::Write(result);
}

// ---------------------------------------------------------------- body readers

std::string TJsonECommerce::GetTexto(const boost::json::object& obj, std::string_view key) {
  // Numbers and texts are accepted alike: 123 and "123" both give "123". Strings are upper-cased,
  // which holds for every text taken from a body this way, e-mail included. A missing key, a null,
  // an array or an object gives an empty text, so callers cannot tell these apart.
  const auto* v = Member(obj, key);
  if (!v) return {};
  switch (v->kind()) {
    case boost::json::kind::string: return UpperCase(std::string_view(v->get_string().data(), v->get_string().size()));
    case boost::json::kind::int64: return std::to_string(v->get_int64());
    case boost::json::kind::uint64: return std::to_string(v->get_uint64());
    case boost::json::kind::double_: return std::string(json::Value(v->get_double()).Text());
    case boost::json::kind::bool_: return v->get_bool() ? "TRUE" : "FALSE";
    default: return {};
  }
}

std::int32_t TJsonECommerce::GetInteger(const boost::json::object& obj, std::string_view key) {
  const auto* v = Member(obj, key);
  if (!v) return 0;
  if (v->is_number()) {
    // a whole number in range; anything else is no integer
    boost::system::error_code ec;
    // The error code catches what does not fit exactly: 7.0 gives 7, while 7.5 and 3000000000 give
    // 0. Zero thus stands for both "absent" and "unusable", and the callers treat it so.
    const auto n = v->to_number<std::int32_t>(ec);
    return ec ? 0 : n;
  }
  return Cmm::ToInteger(Trim(GetTexto(obj, key)));
}

double TJsonECommerce::GetDouble(const boost::json::object& obj, std::string_view key) {
  const auto* v = Member(obj, key);
  if (!v) return 0;
  if (v->is_number()) {
    const double d = v->to_number<double>();
    // A number that is not finite is read as 0, the same as a missing key, so no infinity enters a
    // total.
    return std::isfinite(d) ? d : 0;
  }
  return Cmm::ToDouble(Trim(GetTexto(obj, key)));
}

// Only the digits count, read as year, month and day: "2024-03-15", "20240315" and
// "2024-03-15_14:30:00" all give 15 March 2024 with no time of day. Fewer than eight digits give
// 0. So does "15/03/2024", which would be year 1503, month 20.
TDateTime TJsonECommerce::GetData(const boost::json::object& obj, std::string_view key) {
  const std::string digits = Cmm::ToOnlyNumber(GetTexto(obj, key));
  if (digits.size() < 8) return 0;
  // The pieces hold digits only and are at most four long, so stoi neither fails nor overflows.
  const auto number = [&digits](std::size_t from, std::size_t count) { return std::stoi(digits.substr(from, count)); };
  TDateTime date = 0;
  return TryEncodeDateTime(number(0, 4), number(4, 2), number(6, 2), 0, 0, 0, 0, date) ? date : 0;
}

// ---------------------------------------------------------------- the JSON user

std::optional<std::string> TJsonECommerce::GetTabelasUsuario() {
  // The two kinds of "nothing" differ: nullopt means there is no such user, while an empty text
  // means the user exists without a list of price tables. Tabelas refuses the first and passes the
  // second on.
  if (GetUsuarioJson() < 1) return std::nullopt;
  TOrvSrvDbaUsuarios user;
  user.SetCodigo(GetUsuarioJson());
  if (!user.Select(true)) return std::nullopt;
  return user.GetTabelas() ? std::string(Trim(*user.GetTabelas())) : std::string();
}

// Gives -1 without a user or without the user's row, and otherwise what the row holds. Callers
// take only values above 0 as a salesman, so a row that holds 0 counts as unlinked.
std::int32_t TJsonECommerce::GetVendedorUsuario() {
  if (GetUsuarioJson() < 1) return -1;
  TOrvSrvDbaUsuarios user;
  user.SetCodigo(GetUsuarioJson());
  return user.Select(true) ? user.GetVendedor() : -1;
}

// ---------------------------------------------------------------- reads

std::string TJsonECommerce::Clientes(const std::string& Key) {
  // A blank key is refused before any read, so a caller cannot ask for the whole customer list by
  // leaving it out.
  if (Trim(Key).empty()) return Answer(GerarErro(kErroChave));
  // A dictionary key (key=value) has no filter of its own: nothing matches.
  if (Key.find('=') != std::string::npos) return Answer(GerarErro(kErroSemRegistros));
  // The guard needs a name: an unnamed temporary would end at this semicolon, before the reader
  // runs. This read passes the user's salesman too, where the product and payment reads pass 0.
  const TOrvActingAs as(GetUsuarioJson(), GetVendedorUsuario());
  TOrvSrvDbaOrvAdmClientes reader;
  return Answer(GerarJsonArray(reader.GetClientesCpfCnpj(Key), FJFClientes, false));
}

// Sets no guard, unlike CondPgtos and its neighbours: neither the JSON user nor his salesman is
// passed to this read.
std::string TJsonECommerce::Colecoes(std::int32_t Key) {
  TOrvSrvDbaOrvAdmColecoes reader;
  reader.SetCodigoColecao(Key);
  return Answer(GerarJsonArray(reader.GetColecoes(), FJFColecoes, false));
}

std::string TJsonECommerce::CondPgtos(std::int32_t Key) {
  const TOrvActingAs as(GetUsuarioJson(), 0);
  TOrvSrvDbaOrvAdmUsuariosCondPgto reader;
  reader.SetCondPgto(Key);
  // The user's id goes to the query as an argument, besides being set for the session by the guard
  // above; the two must name the same user.
  return Answer(GerarJsonArray(reader.GetCondPgtos(GetUsuarioJson()), FJFCondPgto, false));
}

std::string TJsonECommerce::TiposCobranca(const std::string& Key) {
  const TOrvActingAs as(GetUsuarioJson(), 0);
  TOrvSrvDbaOrvAdmUsuariosTiposCobranca reader;
  reader.SetTipoCobranca(Key);
  return Answer(GerarJsonArray(reader.GetTiposCobrancas(GetUsuarioJson()), FJFTipoCobr, false));
}

std::string TJsonECommerce::Filiais(std::int32_t Key) {
  const TOrvActingAs as(GetUsuarioJson(), 0);
  TOrvSrvDbaOrvAdmUsuariosFiliais reader;
  reader.SetCodigoFilial(Key);
  return Answer(GerarJsonArray(reader.GetFiliais(GetUsuarioJson()), FJFFiliais, false));
}

std::string TJsonECommerce::Tabelas(std::int32_t Key) {
  // The user's list as his orders read it: a blank one offers every table.
  const auto tabelas = GetTabelasUsuario();
  if (!tabelas) return Answer(GerarErro(kErroSemRegistros));
  TOrvSrvDbaOrvAdmTabelas reader;
  reader.SetCodigoTabela(Key);
  return Answer(GerarJsonArray(reader.GetTabelas(*tabelas), FJFTabelas, false));
}

std::string TJsonECommerce::Produtos(const std::string& Key) {
  const TOrvActingAs as(GetUsuarioJson(), 0);
  TOrvSrvDbaOrvAdmProdutos reader;
  reader.SetCodigoProduto(Key);
  return Answer(GerarJsonArray(reader.GetProdutos({}), FJFProdutos, false));
}

std::string TJsonECommerce::ProdutosTabelas(const std::string& Key, std::int32_t Tab) {
  const TOrvActingAs as(GetUsuarioJson(), 0);
  TOrvSrvDbaOrvAdmProdutosTabelas reader;
  reader.SetCodigoProduto(Key);
  reader.SetCodigoTabela(Tab);
  return Answer(GerarJsonArray(reader.GetProdutosTabelas("", {}), FJFProdTab, false));
}

std::string TJsonECommerce::ProdutosTamanhos(const std::string& Key) {
  const TOrvActingAs as(GetUsuarioJson(), 0);
  TOrvSrvDbaOrvAdmProdutosGrades reader;
  reader.SetCodigoProduto(Key);
  // The last argument selects columns by Id, so the positions in kGradeProdutos have to follow the
  // order of the procedure's outputs. The other reads pass false and go by name.
  return Answer(GerarJsonArray(reader.GetProdutoGrades({}), FJFProdTam, true));
}

std::string TJsonECommerce::ProdutosCaracteristicas(const std::string& Key) {
  TOrvSrvDbaOrvAdmProdutosDetalhes reader;
  reader.SetCodigoProduto(Key);
  return Answer(GerarJsonArray(reader.GetDetalhes(0), FJFProdCarac, false));
}

std::string TJsonECommerce::Detalhes(std::int32_t Key) {
  return Answer(GerarJsonArray(TOrvSrvDbaOrvAdmDetalhes().GetDetalhes(Key), FJFDetalhes, false));
}

std::string TJsonECommerce::DetalhesItens(std::int32_t Key) {
  return Answer(GerarJsonArray(TOrvSrvDbaOrvAdmDetalhes().GetDetalhesItens(Key), FJFDetalItens, false));
}

std::string TJsonECommerce::DetalhesProdutos(const std::string& Key, std::int32_t ADetalhe) {
  TOrvSrvDbaOrvAdmDetalhesProdutos reader;
  reader.SetCodigoProduto(Key);
  reader.SetCodigoDetalhe(ADetalhe);
  return Answer(GerarJsonArray(reader.GetDetalhesProdutos(0), FJFDetalProd, false));
}

std::string TJsonECommerce::DetalhesProdutosMedidas(const std::string& Key, std::int32_t ADetalhe) {
  TOrvSrvDbaOrvAdmDetalhesProdutosMedidas reader;
  reader.SetCodigoProduto(Key);
  reader.SetCodigoDetalhe(ADetalhe);
  return Answer(GerarJsonArray(reader.GetDetalhesMedidas(0), FJFDetalProdMed, false));
}

// The key is tested before the user's salesman is read, so a useless key costs no query. The
// salesman is needed twice: for the guard and as the argument of the query itself.
std::string TJsonECommerce::Pedidos(std::int32_t Key) {
  if (Key <= 0) return Answer(GerarErro(kErroChave));
  const std::int32_t vendedor = GetVendedorUsuario();
  if (vendedor <= 0) return Answer(GerarErro(kErroSemVendedor));
  const TOrvActingAs as(GetUsuarioJson(), vendedor);  // the order is read for the JSON user, as his lists
  TOrvSrvDbaOrvAdmPedidos reader;
  reader.SetCodigoPedidoOrcamento(Key);
  return Answer(GerarJsonArray(reader.GetOrcamentos(vendedor), FJFPedidos, false));
}

// Returns the customer key map itself as a JSON object, without touching the database. Beside
// "arrayName" stands one entry per key, for example "email":
// {"Id":8,"JsonName":"email","FieldName":"EMAIL"}. It does not pass through Answer, as its result
// is an object and not a text.
boost::json::object TJsonECommerce::GetTestes() {
  boost::json::object record;
  record["arrayName"] = FJFClientes.arrayName;
  for (const auto& f : FJFClientes.fields) {
    record[f.JsonName] = boost::json::object{{"Id", f.Id}, {"JsonName", f.JsonName}, {"FieldName", f.FieldName}};
  }
  return record;
}

// ---------------------------------------------------------------- customer update

namespace {

// Text columns of a row (positions) with the body's key each is written from.
using TBodyTexts = std::vector<std::pair<std::size_t, std::string_view>>;

// The refusal of the first of the texts the row cannot keep whole (the rule
// of the table classes), naming the body's key.
std::optional<std::string> BodyTextRefusal(const TOrvSrvDbaTable& row, const TBodyTexts& texts) {
  // A position indexes both the column definitions and the row's values, so the pairs must come
  // from the same table class as `row`. The first refusal ends the search, which means the order
  // in which the texts were set decides which key the caller sees named.
  for (const auto& [i, key] : texts) {
    if (auto why = TOrvSrvDbaTable::TextRefusal(row.definition().columns[i], row.textAt(i)))
      return FieldRefusal(key, *why);
  }
  return std::nullopt;
}

// The customer's columns from a body: every one for a new customer; for one
// that exists, only those whose keys the body carries, so the rest of the
// ERP's record stays as it is.
class CustomerColumns {
 public:
  // Keeps references to the row and the body, so both must outlive this object.
  CustomerColumns(TOrvSrvDbaClientes& row, const boost::json::object& body, bool everyColumn)
      : row_(row), body_(body), all_(everyColumn) {}

  bool Carries(std::initializer_list<std::string_view> keys) const {
    // For a new customer the body is not consulted: keys it lacks are still written, as blank
    // texts or 0.
    if (all_) return true;
    for (const auto key : keys)
      if (body_.contains(key)) return true;
    return false;
  }
  // The column from the body's text of the key, upper-cased.
  void Text(std::string_view column, std::string_view key) {
    if (Carries({key})) SetText(column, TJsonECommerce::GetTexto(body_, key), key);
  }
  void Integer(std::string_view column, std::string_view key) {
    if (Carries({key})) SetInteger(column, TJsonECommerce::GetInteger(body_, key));
  }
  void Cep(std::string_view column, std::string_view key) {
    if (Carries({key})) SetText(column, TOrvLibCmmFuncoes::ToCep(TJsonECommerce::GetTexto(body_, key)), key);
  }
  // A text column, from the body's key `key`.
  void SetText(std::string_view column, std::string_view value, std::string_view key) {
    // Sets the column whether or not the body carries the key, so a caller that wants the "only
    // what was sent" rule asks Carries first. The position is recorded for UpdateIn, and again
    // with its key so that BodyTextRefusal can name the key the caller knows.
    const auto i = row_.ColumnIndex(column);
    row_.setTextAt(i, value);
    written_.push_back(i);
    texts_.emplace_back(i, key);
  }
  void SetInteger(std::string_view column, std::int32_t value) {
    const auto i = row_.ColumnIndex(column);
    row_.setIntegerAt(i, value);
    // Recorded for the update only: integers have no place in the check that a text can be kept
    // whole.
    written_.push_back(i);
  }
  const std::vector<std::size_t>& Written() const { return written_; }
  const TBodyTexts& Texts() const { return texts_; }

 private:
  TOrvSrvDbaClientes& row_;
  const boost::json::object& body_;
  const bool all_;
  std::vector<std::size_t> written_;
  TBodyTexts texts_;
};

// Pairs of table column and body key that need no more than a copy. Columns that are checked,
// joined or looked up, such as CPF, CEP, COD_IBGE, ENDERECO_COB and the salesmen, are set one by
// one in WriteCustomerIn.
constexpr std::pair<std::string_view, std::string_view> kCustomerTexts[] = {
    {"NOME", "razaoSocial"},        {"FANTASIA", "nomeFantasia"},   {"RG", "IeRg"},
    {"ENDERECO", "enderLogradouro"}, {"NUMERO", "enderNumero"},      {"COMPLEM", "enderComplemento"},
    {"BAIRRO", "enderBairro"},       {"CIDADE", "enderNomeCidade"},  {"UF", "enderUf"},
    {"DDD_FON", "dddTelefone"},      {"FONE", "numeroTelefone"},     {"DDD_FAX", "dddFax"},
    {"FAX", "numeroFax"},            {"DDD_CEL", "dddCelular"},      {"CELULAR", "numeroCelular"},
    {"PESSOA", "tipoPessoa"},        {"HTTP", "http"},               {"EMAIL", "email"},
    {"BAIRRO_COB", "endCobBairro"},  {"CIDADE_COB", "endCobNomeCidade"}, {"UF_COB", "endCobUf"},
    {"COMPLEM_COB", "endCobComplemento"}, {"OBSERVACOES", "observacoes"}, {"CONTATO", "nomeContato"},
    {"SEXO", "sexo"},
};

// The body's keys of the delivery address.
constexpr std::string_view kDeliveryKeys[] = {"endEntrLogradouro", "endEntrNumero", "endEntrComplemento",
                                              "endEntrBairro",     "endEntrCep",    "endEntrNomeCidade",
                                              "endEntrUf"};

// Fixed values of a new customer.
void NewCustomerDefaults(TOrvSrvDbaClientes& c) {
  // Read once, so that the two log times set from it are equal. These setters do not add to
  // CustomerColumns::Written, which matters little because they run only for a new customer, whose
  // whole row is inserted.
  const TDateTime now = Now();
  c.SetTitulo("");
  c.SetNascimento(0);
  c.SetAtivo("SIM");
  c.SetFilial(1);
  c.SetCadastro(Date());
  c.SetAprovacao("AND");
  c.SetTabela(0);
  c.SetFreteConta(1);
  c.SetTipo("");
  c.SetExporta(now);
  c.SetLogEmissao(now);
  c.SetFinanceiroAntecipado("S");
  c.SetCodigoPais(23);
  c.SetLogUsuario("");
  c.SetCondPgto(0);
  c.SetRetencaoIssqn("N");
  c.SetStIsento("N");
  c.SetIpiIsento("N");
  c.SetOrvrepCliente(0);
}

// One attempt at writing the customer of `doc` from the body, in a
// transaction of its own.
std::string WriteCustomer(const std::string& doc, const boost::json::object& Data, const TReachCaller& user);

}  // namespace

// Failures derived from std::exception become an answer that carries their message, so the caller
// gets JSON instead of a remote error. UpdatePedidos differs and hides the message.
std::string TJsonECommerce::UpdateClientes(const std::string& Key, const boost::json::object& Data) {
  if (Trim(Key).empty() || Data.empty()) return Answer(GerarErro(kErroChave));
  try {
    return Answer(DoUpdateClientes(Key, Data));
  } catch (const std::exception& e) {
    return Answer(GerarErro(kErroMensagem, e.what()));
  }
}

std::string TJsonECommerce::DoUpdateClientes(const std::string& Key, const boost::json::object& Data) {
  // The document as sent: the body must carry it formatted.
  std::string doc;
  // The string is taken as it stands and not through GetTexto, since the next check compares it
  // character by character.
  if (const auto* v = Member(Data, "cnpjCpf"); v && v->is_string()) doc = std::string(v->get_string().data(), v->get_string().size());
  else if (v && v->is_number()) doc = GetTexto(Data, "cnpjCpf");
  // The key may come in another form because it is formatted before the comparison; the body may
  // not. This keeps a call made for one customer from writing the data of another.
  if (Cmm::ToCpfCnpj(Key) != doc) return GerarErro(kErroDocumento);
  if (!Cmm::IsCpfCnpjValid(Key) || !Cmm::IsCpfCnpjValid(doc)) return GerarErro(kErroCpfCnpj);
  // A row another writer holds: the whole call again, in a new transaction.
  try {
    const auto params =
        fb::ConnectionParams::fromLines(TOrvSrvDbaDatabaseDefault::GetParams().value_or(std::vector<std::string>{}));
    const THeldRowWaits waits;
    // the JSON user's salesman, unless he sees the others' data or has none
    TReachCaller user;
    // Worked out once, before the first attempt, so a repeated write is judged by the same
    // salesman. The salesman is tested first, and a user without one does not cause the second
    // query.
    if (const std::int32_t salesMan = GetVendedorUsuario(); salesMan > 0 && !TWriteTransaction().SeesOthers(GetUsuarioJson()))
      user.salesMan = salesMan;
    // The lambda changes none of what it refers to, so each attempt starts from the same document,
    // body and user. Anything added to WriteCustomer must likewise be undone by its rollback, or a
    // repeat would do it twice.
    return RunWithLockRetries(LockWaitOf(params), [&] { return WriteCustomer(doc, Data, user); });
  } catch (const ECustomerRefused& e) {
    return GerarErro(kErroMensagem, e.what());
  } catch (...) {
    // Reached by a lock conflict that outlasted the retries, which gets an answer of its own.
    // Another exception goes on to UpdateClientes and is answered with its message.
    if (!IsLockConflict(std::current_exception())) throw;
    return GerarErro(kErroMensagem, ReportCustomerLocked(doc));
  }
}

namespace {

std::string WriteCustomerIn(fb::Transaction& tx, TWriteTransaction& work, const std::string& doc,
                            const boost::json::object& Data, const TReachCaller& user);

// One complete attempt. It handles the exceptions: it rolls back and passes the original error on,
// which RunWithLockRetries must see to decide on a repeat. Refusals that are returned as text are
// rolled back inside WriteCustomerIn.
std::string WriteCustomer(const std::string& doc, const boost::json::object& Data, const TReachCaller& user) {
  // The customer and its address commit together; one customer per document
  // in any process (customer_document_rule.h): looked up while it is made.
  TWriteTransaction work;
  fb::Transaction& tx = work.Begin();
  try {
    return WriteCustomerIn(tx, work, doc, Data, user);
  } catch (...) {
    work.Rollback();
    throw;
  }
}

// Ends the transaction on each of its returns: Commit on success, Rollback before a refusal. A new
// early return has to do the same, since WriteCustomer rolls back only when an exception comes
// through.
std::string WriteCustomerIn(fb::Transaction& tx, TWriteTransaction& work, const std::string& doc,
                            const boost::json::object& Data, const TReachCaller& user) {
  // This comes before anything else is read or set, because it decides between insert and update.
  // Code 0 means that no customer has the document yet.
  const std::int32_t existing = HoldCustomerDocument(tx, doc).code;
  const bool isNew = existing == 0;

  TOrvSrvDbaClientes customer;
  std::int32_t code = existing;  // a new one's is drawn once the body is taken
  customer.SetCodigo(code);
  CustomerColumns columns(customer, Data, isNew);
  // The defaults go in before the body's columns, so a value from the body would win if both ever
  // set the same column.
  if (isNew) NewCustomerDefaults(customer);
  for (const auto& [column, key] : kCustomerTexts) columns.Text(column, key);
  // Written for an existing customer as well, so the update below has at least one column even
  // when the body carries nothing else for the customer's row.
  columns.SetText("CPF", doc, "cnpjCpf");
  columns.Cep("CEP", "enderCep");
  columns.Cep("CEP_COB", "endCobCep");
  // One of the three keys is enough to set the code again, so that the stored code follows a
  // changed city name. A code of 1 or more in the body is used as sent; otherwise it is looked up
  // by city name and state.
  if (columns.Carries({"enderCodigoCidade", "enderNomeCidade", "enderUf"})) {
    std::int32_t city = TJsonECommerce::GetInteger(Data, "enderCodigoCidade");
    if (city < 1) {
      city = TOrvSrvDbaOrvAdmCep().GetCodigoIbge(TJsonECommerce::GetTexto(Data, "enderNomeCidade"),
                                                 TJsonECommerce::GetTexto(Data, "enderUf"));
    }
    columns.SetInteger("COD_IBGE", city);
  }
  // Street and number share one column here: "RUA A" and 10 are stored as "RUA A, 10". If the
  // joined text is too long, the refusal names endCobLogradoro, though the number counts towards
  // the length too.
  if (columns.Carries({"endCobLogradoro", "endCobNumero"})) {
    columns.SetText("ENDERECO_COB",
                    TJsonECommerce::GetTexto(Data, "endCobLogradoro") + ", " +
                        TJsonECommerce::GetTexto(Data, "endCobNumero"),
                    "endCobLogradoro");
  }
  columns.Integer("VEND_COD_01", "codigoVendedorUm");
  columns.Integer("VEND_COD_02", "codigoVendedorDois");
  // a salesman column holds the user's own salesman or what it held
  for (const auto& [column, key] : {std::pair{"VEND_COD_01", "codigoVendedorUm"}, {"VEND_COD_02", "codigoVendedorDois"}}) {
    // A key the body does not carry leaves the column alone, so there is nothing to check. For a
    // new customer Carries is true throughout and both columns are checked.
    if (!columns.Carries({key})) continue;
    std::optional<std::int64_t> held;
    // The column name is one of the two literals of this loop and the code is a parameter, so
    // nothing from the body enters the SQL. A new customer has no earlier value, and `held` stays
    // empty.
    if (!isNew) held = HeldInteger(tx, "select " + std::string(column) + " from CLIENTES where CODIGO = ?", code);
    if (const auto refused =
            SalesManWriteRefusal(user, customer.integerAt(customer.ColumnIndex(column)), held)) {
      work.Rollback();
      return TJsonECommerce::GerarErro(kErroMensagem, *refused);
    }
  }
  // "F" gives "N"; anything else, a blank included, gives "S". The value is read back from the
  // row, so this has to follow the loop that sets PESSOA.
  if (columns.Carries({"tipoPessoa"}))
    columns.SetText("CONTRIBUINTE_UF", customer.GetPessoa() == "F" ? "N" : "S", "tipoPessoa");

  // The delivery address: every column for a new customer, else those carried.
  TOrvSrvDbaEnderecoEntrega address;
  address.SetSequencia(0);
  address.SetOrigem("CLI");
  std::vector<std::size_t> addressColumns;
  TBodyTexts addressTexts;
  // Applies to the address the rule CustomerColumns applies to the customer, and likewise records
  // the position for the update and the key for a refusal.
  const auto addressText = [&](std::string_view column, std::string_view key, bool cep = false) {
    if (!isNew && !Data.contains(key)) return;
    const auto i = address.ColumnIndex(column);
    const std::string text = TJsonECommerce::GetTexto(Data, key);
    address.setTextAt(i, cep ? Cmm::ToCep(text) : text);
    addressColumns.push_back(i);
    addressTexts.emplace_back(i, key);
  };
  addressText("LOGRADOURO", "endEntrLogradouro");
  addressText("LOGRADOURO_NUMERO", "endEntrNumero");
  addressText("LOGRADOURO_COMPLEM", "endEntrComplemento");
  addressText("BAIRRO", "endEntrBairro");
  addressText("CEP", "endEntrCep", true);
  // The delivery address has no key for a city code, so the code comes from name and state alone.
  // Either key triggers the lookup, and a missing one goes into it as an empty text.
  if (isNew || Data.contains("endEntrNomeCidade") || Data.contains("endEntrUf")) {
    address.SetCodigoCidade(
        TOrvSrvDbaOrvAdmCep().GetCodigoIbge(TJsonECommerce::GetTexto(Data, "endEntrNomeCidade"),
                                            TJsonECommerce::GetTexto(Data, "endEntrUf")));
    addressColumns.push_back(address.ColumnIndex("CODIGO_CIDADE"));
  }

  // A text the database cannot keep whole refuses the whole write, before
  // any of it.
  auto refused = BodyTextRefusal(customer, columns.Texts());
  // The address is checked only when the customer's texts have passed, as one refusal is enough to
  // end the call.
  if (!refused) refused = BodyTextRefusal(address, addressTexts);
  if (refused) {
    work.Rollback();
    return TJsonECommerce::GerarErro(kErroMensagem, *refused);
  }
  if (isNew) {
    // Drawn only after the checks above: Firebird generators stand outside transactions, so a
    // rollback would not give the number back. TakeUnusedKey receives the draw as a function and
    // gives no value when it finds no free number.
    const auto drawn = TakeUnusedKey(tx, work.Database(), "GEN_CLIENTES", "CLIENTES", "CODIGO",
                                     [&] { return customer.Sequence(1); });
    if (!drawn) {
      work.Rollback();
      return TJsonECommerce::GerarErro(kErroMensagem, NoUnusedNumberMessage("GEN_CLIENTES", "CLIENTES"));
    }
    code = *drawn;
    customer.SetCodigo(code);
  }
  // Placed after the draw because only now is the code known in both cases; set earlier, a new
  // customer's address would carry 0.
  address.SetCodigo(code);

  if (isNew) {
    if (!customer.InsertIn(tx)) {
      work.Rollback();
      return TJsonECommerce::GerarErro(kErroMensagem, customer.GetMensagem());
    }
  } else {
    const auto changed = customer.UpdateIn(tx, columns.Written());
    // Two different failures meet here. No value means the update itself failed, and the row
    // object has the message; 0 means it ran but found no customer with this code.
    if (!changed || *changed == 0) {
      work.Rollback();
      return TJsonECommerce::GerarErro(kErroMensagem,
                                       changed ? std::string(kMsgRegistroNaoEncontrado) : customer.GetMensagem());
    }
  }
  // The answer tells of the customer and of the address the body sent: one
  // the database refuses undoes the customer's write too. (A new customer's
  // address row without any of the body's keys is written as it can be.)
  if (!addressColumns.empty()) {
    const auto changed = address.UpdateIn(tx, addressColumns);
    // Update first, insert only when the update ran and met no row, as with a customer who has no
    // delivery address yet. An update that failed is not followed by an insert.
    const bool kept = changed && (*changed > 0 || address.InsertIn(tx));
    const auto sent = [&](std::string_view key) { return Data.contains(key); };
    if (!kept && std::ranges::any_of(kDeliveryKeys, sent)) {
      work.Rollback();
      return TJsonECommerce::GerarErro(kErroMensagem, "Endereço de entrega não gravado: " + address.GetMensagem());
    }
  }
  // The answer is built after the commit, so success is not reported for a write that was not
  // kept. An exception from the commit goes through WriteCustomer like any other.
  work.Commit();

  json::Object answer;
  // The code goes out as a JSON text, for example "57", not as a number.
  answer.Add("codigoCliente", std::to_string(code));
  answer.Add("status", Formatted(kMsgClienteStatus, isNew ? "Adicionado" : "Atualizado"));
  return json::Write(answer);
}

}  // namespace

// ---------------------------------------------------------------- order update

namespace {

// The key of the order body that holds the field.
std::string_view JsonFieldName(TOrderField field) {
  // Used to tell the caller which key of his own body was refused. A new TOrderField value needs a
  // case here; without one the refusal would name an empty key.
  switch (field) {
    case TOrderField::Vendedor: return pedido::codigoVendedor;
    case TOrderField::Filial: return pedido::matrizFilial;
    case TOrderField::TabelaPreco: return pedido::tabelaPreco;
    case TOrderField::CondPgto: return pedido::condPgto;
    case TOrderField::TipoCobranca: return pedido::tipoCobranca;
  }
  return {};
}

}  // namespace

std::string TJsonECommerce::UpdatePedidos(const std::string& Key, const boost::json::object& Data) {
  // Here a blank key or an empty body is answered with an empty text, not with an "erros" array as
  // in UpdateClientes.
  if (Trim(Key).empty() || Data.empty()) return Answer("");
  try {
    return Answer(DoUpdatePedidos(Key, Data));
  } catch (const std::exception&) {
    // The exception's own text is dropped and the caller sees the general order error. Refusals
    // meant to be read must therefore be returned from DoUpdatePedidos and not thrown.
    return Answer(GerarErro(kErroPedido));
  }
}

// Checks from the cheapest to the most detailed: the document, the customer, the user's salesman,
// the customer's reach, then the body. The quote is handed to the intake only when the whole body
// has been read, so a bad last item refuses the order entirely.
std::string TJsonECommerce::DoUpdatePedidos(const std::string& Key, const boost::json::object& Data) {
  if (!Cmm::IsCpfCnpjValid(Key)) return GerarErro(kErroCpfCnpj);
  // This lookup runs without the guard and settles which error comes first: an unknown customer is
  // reported as such even when the user has no salesman. The code is read again below under the
  // user's reach.
  std::int32_t cliente = TOrvSrvDbaOrvAdmClientes().FindClienteCpfCnpj(Key);
  if (cliente < 1) return GerarErro(kErroClienteNaoExiste);
  // The order is the JSON user's: its salesman's, on its lists.
  const std::int32_t vendedor = GetVendedorUsuario();
  if (vendedor <= 0) return GerarErro(kErroSemVendedor);
  const std::string tabelas = GetTabelasUsuario().value_or("");
  {
    // the customer as the user's reads reach it (reach_rule.h): one out of
    // his reach reads as one that is not there
    const TOrvActingAs as(GetUsuarioJson(), vendedor, tabelas);
    // The guard covers this block alone. The order check further down runs later and sets up a
    // guard of its own.
    cliente = TOrvSrvDbaOrvAdmClientes().GetClienteCpfCnpj(Key);
    if (cliente < 1) return GerarErro(kErroClienteNaoExiste);
  }

  TOrvanePV pv;
  // The defaults come first, and the assignments below replace the fields that the body decides.
  TOrvSrvDbaOrvAdmPedidos::SetDefaltOrvanePV(pv);
  auto& o = pv.PedidoVenda;
  o.TabelaPreco = GetInteger(Data, pedido::tabelaPreco);
  o.DataEmissao = GetData(Data, pedido::dataEmissao);
  const TDateTime entrega = GetData(Data, pedido::dataEntrega);
  // A delivery date becomes a number of days: issued on 15 March and due on 25 March gives 10. A
  // date that is missing, unreadable or not after the issue gives 0.
  o.DiasEntrega = entrega > 0 && entrega > o.DataEmissao ? entrega - o.DataEmissao : 0;
  o.CodigoFilial = GetInteger(Data, pedido::matrizFilial);
  o.CodigoCliente = cliente;
  o.CodigoVendedor = GetInteger(Data, pedido::codigoVendedor);
  // A salesman the body does name is kept at this point; whether the user may use it is decided by
  // the order check below.
  if (o.CodigoVendedor == 0) o.CodigoVendedor = vendedor;  // none named: the user's
  o.TotalProdutos = GetDouble(Data, pedido::totalProdutos);
  o.TotalPedido = GetDouble(Data, pedido::totalPedido);
  o.CodigoCondPgto = GetInteger(Data, pedido::condPgto);
  o.CodigoTipoCobranca = GetTexto(Data, pedido::tipoCobranca);
  o.Observacoes = GetTexto(Data, pedido::observacoes);
  o.TotalFrete = GetDouble(Data, pedido::totalFrete);
  // the notes become the quote's ADICIONAIS: refused, before anything is
  // written, when the table class could not keep them whole
  const TableDef& quoteTable = TOrvSrvDbaOrcamento::Definition();
  if (const auto why = TOrvSrvDbaTable::TextRefusal(quoteTable.columns[quoteTable.columnIndex("ADICIONAIS")],
                                                    o.Observacoes))
    return GerarErro(kErroMensagem, FieldRefusal(pedido::observacoes, *why));

  // A body without an items array, an item that is no object or has no sizes
  // object throws, which answers "E0006".
  for (const auto& element : Data.at(pedido::itens).as_array()) {
    const auto& item = element.as_object();
    const auto& tamanhos = item.at(pedido::tamanhos).as_object();
    TOrvSrvDbaProduto product;
    product.SetCodigo(GetTexto(item, pedido::codigoProduto));
    // A product that cannot be read refuses the order with the table class's message. Code,
    // description and unit are then taken from the product's row, and only price and quantity come
    // from the body.
    if (!product.Select(true)) return GerarErro(kErroMensagem, product.GetMensagem());
    TOrvAdmPedidosVendaItens line;
    line.CodigoProduto = product.GetCodigo();
    line.DescricaoProduto = product.GetDescricao();
    line.UnidadeProduto = product.GetUnidade();
    line.ValorUnitario = GetDouble(item, pedido::valorUnitario);
    line.Quantidade = GetDouble(item, pedido::quantidade);
    // Two pieces at 49.90 give 99.80. The net total is the same figure, as no discount is read
    // from the item.
    line.ValorTotal = line.ValorUnitario * line.Quantidade;
    line.ValorTotalLiquido = line.ValorTotal;
    // The keys are numbered from 1 with two digits and the array from 0: "gd07" goes to gd[6] and
    // "gd30" to gd[29]. A missing or null size is allowed and counts as 0.
    for (int n = 1; n <= 30; ++n) {
      const std::string key = (n < 10 ? "gd0" : "gd") + std::to_string(n);
      // a size whose quantity is not a number would be stored as 0
      if (const auto* size = Member(tamanhos, key); size && !size->is_number() && !size->is_null() &&
          !(size->is_string() && IsQuantityText(size->get_string()))) {
        // Shows the refused quantity as it was sent: a string without its quotes, anything else,
        // such as true or an array, as its JSON text.
        const std::string text = size->is_string() ? std::string(size->get_string()) : boost::json::serialize(*size);
        return GerarErro(kErroMensagem, NotANumberQuantity(line.CodigoProduto, n, text));
      }
      line.QuantidadeTamanhos.gd[n - 1] = GetDouble(tamanhos, key);
    }
    o.Produtos.push_back(std::move(line));
  }

  TOrvSrvDbaOrvAdmPedidos intake;  // its e-mail stays off
  // The intake is given this function to judge the order; an empty text accepts it. It refers to
  // local variables by reference, which holds because the intake is used only inside this
  // function.
  intake.SetOrderCheck([&](const TOrvAdmPedidoVenda& order) -> std::string {
    const TOrvActingAs as(GetUsuarioJson(), vendedor, tabelas);
    TOrderScopeFields fields{order.CodigoVendedor, order.CodigoFilial, order.TabelaPreco, order.CodigoCondPgto,
                             order.CodigoTipoCobranca};
    // The check answers with the field it refuses, and JsonFieldName turns that into the body's
    // key, so a refused payment term is reported under "condPgto".
    const auto refused = TOrvOrderScope().Check(fields);
    return refused ? OrderScopeMessage(*refused, JsonFieldName(refused->field)) : std::string();
  });
  const std::int32_t quote = intake.SetNovoPedidoVenda(pv, true, cliente, true);
  // A result below 1 means that no quote was made, and the intake's message says why.
  if (quote < 1) return GerarErro(kErroMensagem, intake.GetMensagem());
  json::Object answer;
  // The number given as "codigoPedido" is the quote's. In the answer of Pedidos the quote's number
  // stands under "codigoPrePedido".
  answer.Add("codigoPedido", std::to_string(quote));
  answer.Add("status", std::string(kMsgPedidoAdicionado));
  return json::Write(answer);
}

}  // namespace orv
