/*
 * Builds the SQL that reads customers, products, environments and per-user lists from the ERP
 * database, and renders open receivables and sales as text. Statements go through
 * TuMovMeDbaReader: Read copies the result into rows of cells and commits, so callers hold plain
 * data and no open cursor. For the three main lists, BuildListSql turns the filter fields into a
 * statement and GetListCds runs it, so the filters have to be set first. The raise argument of
 * Read decides whether a failure throws or gives an empty set with the reason in FMensagem. FSql
 * keeps the last statement built or run.
 */
#include "umovme_lists.h"

#include <iomanip>
#include <sstream>
#include <stdexcept>

#include "fb_connection.h"
#include "format_settings.h"
#include "orv_database.h"
#include "sql_text.h"
#include "text_utils.h"

namespace orv {
namespace {

// Cell returns a reference to this object for an unknown column, so it has to outlive the rows and
// stay const.
const TuMovMeCell kNullCell;

// Picks the columns whose number is taken with getDouble; other non-date columns get theirs by
// parsing the text.
bool IsNumber(fb::SqlType t) {
  switch (t) {
    case fb::SqlType::SmallInt:
    case fb::SqlType::Integer:
    case fb::SqlType::BigInt:
    case fb::SqlType::Float:
    case fb::SqlType::Double: return true;
    default: return false;
  }
}

bool IsDate(fb::SqlType t) { return t == fb::SqlType::Timestamp || t == fb::SqlType::Date; }

// Gives at least one integer digit and two decimals, so zero still prints as a full amount in the
// text columns.
std::string Money(double v) { return FormatFloat("###,###,##0.00", v); }

// Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are left out.
// "São" is 4 bytes but 3 characters, so width 5 adds 2 spaces. Text already at or over the width
// is returned whole, which pushes the later columns to the right.
std::string PadRight(std::string text, std::size_t width) {
  std::size_t chars = 0;
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
  if (chars < width) text.append(width - chars, ' ');
  return text;
}

// Same character count as PadRight, with the blanks in front so that amounts line up on their last
// digit.
std::string PadLeft(const std::string& text, std::size_t width) {
  std::size_t chars = 0;
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
  return chars < width ? std::string(width - chars, ' ') + text : text;
}

// Trimmed text that still ends with its last marker, the total line after.
std::string WithTotal(const std::string& body, double sum) {
  // The marker is ordinary text, so Trim does not remove it: a body with lines gets two markers in
  // a row before the total, and an empty body gives one marker and a zero total.
  return std::string(Trim(body)) + "[char13]" + "TOTAL:   " + Money(sum);
}

}  // namespace

// Names match in any ASCII case because Read stores them in upper case. A column the query did not
// return gives the shared null cell instead of an error, so a misspelt name shows up as missing
// data.
const TuMovMeCell& TuMovMeRow::Cell(std::string_view name) const {
  const auto it = cells_.find(AsciiUpperCase(name));
  return it == cells_.end() ? kNullCell : it->second;
}

// The line end after each piece separates it from the next, so pieces need no trailing blank.
// Commas and "and" are not added and must be in the pieces.
std::string UmovSqlLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

// Month comes first, in the form Firebird reads with slashes: 5 February 2024 becomes '02/05/2024
// 00:00:00'. A time of day in the argument is dropped.
std::string UmovSqlDayStart(TDateTime d) { return "'" + FormatDateTime("mm/dd/yyyy", d) + " 00:00:00'"; }
// Names the last whole second of the day, for use as an upper limit.
std::string UmovSqlDayEnd(TDateTime d) { return "'" + FormatDateTime("mm/dd/yyyy", d) + " 23:59:59'"; }

// ---------------------------------------------------------------- reading

TuMovMeDataSet TuMovMeDbaReader::Read(const std::string& sql, bool raise) {
  // Stored before the query opens, so the statement is still at hand when it fails.
  FSql = sql;
  TuMovMeDataSet rows;
  std::unique_ptr<fb::ResultSet> reader;
  try {
    reader = OpenQuery(sql);
  } catch (const std::exception& e) {
    if (raise) throw;
    // Without raise the caller gets an empty set, which looks the same as a query with no rows;
    // FMensagem holds the difference.
    FMensagem = e.what();
    return rows;
  }
  // Second way to fail: OpenQuery can return no reader without throwing. With raise, the text in
  // FMensagem becomes the exception.
  if (!reader) {
    if (raise) throw std::runtime_error(FMensagem);
    return rows;
  }
  while (reader->next()) {
    TuMovMeRow row;
    for (std::size_t i = 0; i < reader->columnCount(); ++i) {
      const auto& field = reader->field(i);
      TuMovMeCell cell;
      cell.Null = reader->isNull(i);
      // A null column skips the conversions, so its text and number keep the defaults of a new
      // cell.
      if (!cell.Null) {
        if (IsDate(field.type)) {
          // A date is kept twice: as a TDateTime in Number, for callers that format or compare it,
          // and as day-first text, with the time only for timestamps.
          cell.Number = reader->getDateTime(i);
          cell.Text = FormatDateTime(field.type == fb::SqlType::Date ? "dd/mm/yyyy" : "dd/mm/yyyy hh:nn:ss",
                                     cell.Number);
        } else {
          cell.Text = reader->getString(i);
          if (IsNumber(field.type)) cell.Number = reader->getDouble(i);
          else {
            long double v = 0;
            // Text that holds a number gets a numeric value too. The point is turned into a comma
            // for the conversion, so "12.50" is parsed as "12,50"; text that does not parse leaves
            // Number at its default.
            if (TryStrToFloat(ReplaceAll(Trim(cell.Text), ".", ","), v)) cell.Number = static_cast<double>(v);
          }
        }
      }
      row.Set(AsciiUpperCase(field.name), std::move(cell));
    }
    rows.push_back(std::move(row));
  }
  // The result set is released before the transaction it reads from is committed. The rows were
  // copied above, so nothing returned depends on it.
  reader.reset();
  CommitTransaction();
  return rows;
}

bool TuMovMeDbaReader::Execute(const std::string& sql) {
  FSql = sql;
  // The result is taken before the commit, so it tells how the statement went, not the commit.
  const bool ok = ExecuteSql(sql);
  CommitTransaction();
  return ok;
}

// ---------------------------------------------------------------- customers

void TUMovMedbaListaClientes::Default() {
  // The base resets first, then the filters: seller 0 means no seller filter, and FImportAll false
  // limits the list to customers due for sending.
  TuMovMeDbaReader::Default();
  FCodigoVendedor = 0;
  FCodigoUsuario = 0;
  FImportAll = false;
}

// Conditions on the address and on the user's own record sit in the joins, not in the where
// clause, so a customer lacking either still appears, with nulls. The UC join takes the records of
// all users and can repeat a customer; "distinct" folds the copies.
std::string TUMovMedbaListaClientes::BuildListSql() {
  std::vector<std::string> l = {"select distinct"};
  for (const char* c : {"CLIENTE", "PESSOA", "FANTASIA", "RAZAO_SOCIAL", "CNPJ", "IE", "IM", "CONTATO", "EMAIL",
                        "HTTP", "OBSERVACOES", "VENDEDOR_UM", "VENDEDOR_DOIS", "DATA_UPDATE", "ORVREP_CLIENTE",
                        "CLIENTE_SITUACAO", "LIMITE_TOTAL", "LIMITE_UTILIZADO"})
    l.push_back(std::string("  CL.") + c + ",");
  for (const char* c : {"TIPO", "ORIGEM", "CODIGO", "ENDER_LOGRAD", "ENDER_NUMERO", "ENDER_COMPLEM", "ENDER_BAIRRO",
                        "ENDER_NOME_CIDADE", "ENDER_CODIGO_CIDADE", "ENDER_UF", "ENDER_CEP"})
    l.push_back(std::string("  CLEN.") + c + ",");
  const std::string user = std::to_string(FCodigoUsuario);
  l.insert(l.end(),
           {"  null as UMOVME_TAREFA_ID,", "  null as UMOVME_LOCAL_ID,",
            "  UCUS.DATA_ATUALIZACAO as UMOVME_DATA_ATUALIZACAO", "from VWS_ORVREP_CLIENTES CL",
            "left outer join VWS_ORVREP_CLIENTES_ENDERECOS CLEN on (CL.CLIENTE = CLEN.CODIGO and CLEN.TIPO = 1 and "
            "CLEN.ORIGEM = 1)",
            "left outer join UMOVME_CLIENTES UC on (CL.CLIENTE = UC.CLIENTE)",
            "left outer join UMOVME_CLIENTES UCUS on (CL.CLIENTE = UCUS.CLIENTE and UCUS.USUARIO = " + user + ")",
            "where CL.CLIENTE > 0"});
  // A customer is due when it changed after this user's last update or has no date or task yet.
  // The null tests are needed because a comparison with null is not true and would drop customers
  // not sent before.
  if (!FImportAll)
    l.push_back("and (UCUS.DATA_ATUALIZACAO < CL.DATA_UPDATE or UCUS.DATA_ATUALIZACAO is null or UCUS.TAREFA_ID is "
                "null or UCUS.TAREFA_ID = '')");
  // The customer matches as first or second seller. The parentheses keep the "or" from escaping
  // the other conditions.
  if (FCodigoVendedor > 0) {
    const std::string s = std::to_string(FCodigoVendedor);
    l.push_back("and (CL.VENDEDOR_UM = " + s + " or CL.VENDEDOR_DOIS = " + s + ")");
  }
  return FSql = UmovSqlLines(l);
}

// Throws on failure, so an empty result means that no customer is due.
TuMovMeDataSet TUMovMedbaListaClientes::GetListCds() { return Read(BuildListSql(), true); }

// Unpaid titles due before today; one due today is not included. Grouping joins the invoice
// numbers of an order into one column, so a title of 100.00 with two invoices comes back as one
// row of 100.00 instead of two that would be summed twice.
TuMovMeDataSet TUMovMedbaListaClientes::GetReceberPendentes(std::int32_t c) {
  return Read(UmovSqlLines({"select distinct", "  RE.VENC as VENCIMENTO", " ,RE.DOC as NUMERO_DOCUMENTO",
                            " ,RE.VALOR as VALOR_PRINCIPAL", " ,RE.NUM_PE as NUMERO_PEDIDO",
                            " ,cast(substring(list(trim(FA.FATURA), ', ') from 1 for 300) as varchar(300)) as "
                            "NOTA_FISCAL",
                            "from RECEBER RE", "left outer join FATURA FA on (RE.NUM_PE = FA.NUM_PE)",
                            "where RE.LIQUIDACAO is null", "and RE.TIPOPESSOA = 'CLI'",
                            "and RE.CLIENTE = " + std::to_string(c), "and RE.VENC < " + UmovSqlDayStart(Date()),
                            "group by", "  RE.VENC", " ,RE.DOC", " ,RE.VALOR", " ,RE.NUM_PE", "order by RE.VENC"}),
              true);
}

std::string TUMovMedbaListaClientes::GetReceberPendentesXml(std::int32_t c) {
  // These widths (14, 15, 16, 16, 20) must equal those used for the rows below, or the headings no
  // longer stand over their columns.
  std::string text = PadRight("Vencimento:", 14) + PadRight("Documento:", 15) + PadLeft("Valor:", 16) +
                     PadLeft("Pedido:", 16) + PadLeft("Nota Fiscal:", 20) + "[char13]";
  double sum = 0;
  for (const auto& row : GetReceberPendentes(c)) {
    const double value = row.Float("VALOR_PRINCIPAL");
    text += PadRight(FormatDateTime("dd/mm/yyyy", row.Float("VENCIMENTO")), 14) +
            PadRight(std::string(Trim(row.Str("NUMERO_DOCUMENTO"))), 15) + PadLeft(Money(value), 16) +
            PadLeft(row.Str("NUMERO_PEDIDO"), 16) + PadLeft(row.Str("NOTA_FISCAL"), 20) + "[char13]";
    sum += value;
  }
  return WithTotal(text, sum);
}

// With no group by, the query returns one row even for a customer with no open titles, and both
// sums are then null. Titles due up to the last second of today count in TOTAL_ATRASO.
TuMovMeDataSet TUMovMedbaListaClientes::GetReceberPeriodo(std::int32_t c) {
  return Read(UmovSqlLines({"select",
                            "   sum((case when RE.VENC < " + UmovSqlDayEnd(Date()) +
                                " then RE.VALOR else 0.0 end)) as TOTAL_ATRASO",
                            "  ,sum(RE.VALOR) as TOTAL_RECEBER", "from RECEBER RE", "where RE.TIPOPESSOA = 'CLI'",
                            "and RE.CLIENTE = " + std::to_string(c), "and RE.LIQUIDACAO is null"}),
              true);
}

// One row per month of open titles. March 2024 gives PERIODO 202403, whose zero-padded month makes
// it sort by date, and REFERENCIA 03/2024. The query has no order by, so the order of the rows is
// not fixed.
TuMovMeDataSet TUMovMedbaListaClientes::GetReceberResumoMensal(std::int32_t c) {
  return Read(
      UmovSqlLines(
          {"select", "  extract(year from RE.VENC) || lpad(extract(month from RE.VENC), 2, '0') as PERIODO",
           " ,lpad(extract(month from RE.VENC), 2, '0') || '/' || extract(year from RE.VENC) as REFERENCIA",
           " ,sum(RE.VALOR) as VALOR",
           " ,cast(list('Vc: ' || lpad(extract(day from RE.VENC), 2, '0') || ' ( ' || RE.TIPO || '-' || "
           "trim(RE.DOC) || ' ) Vl: ' || round(RE.VALOR,2),'[char13]') as varchar(2000)) as TITULOS",
           "from RECEBER RE", "where RE.TIPOPESSOA = 'CLI'", "and RE.CLIENTE = " + std::to_string(c),
           "and RE.LIQUIDACAO is null", "group by", "  extract(year from RE.VENC)", " ,extract(month from RE.VENC)"}),
      true);
}

TuMovMeDataSet TUMovMedbaListaClientes::GetVendasRdx(std::int32_t c) {
  const auto today = DecodeDateTime(Date());
  // The window starts on the first day of the month six months back, so it spans that month
  // through the current one. In March 2024, 3 - 6 = -3 becomes month 9 of 2023; in July, 7 - 6 = 1
  // stays in the same year.
  int year = today.year, month = today.month - 6;
  if (month < 1) {
    month += 12;
    --year;
  }
  std::vector<std::string> l = {
      "select distinct",
      "   (lpad(extract(month from PE.EMISSAO), 2, '0') || '/' || extract(year from PE.EMISSAO)) as PERIODO",
      "  ,(extract(year from PE.EMISSAO) || lpad(extract(month from PE.EMISSAO), 2, '0')) as ANO_MES",
      "  ,sum(PE.VLR_LIQUIDO) as VENDA", "from PEDIDO PE", "where PE.TIPO_PESSOA = 'CLI'"};
  // With a customer of 0 or less this condition is left out and the sums run over all customers.
  if (c > 0) l.push_back("and PE.CLIENTE = " + std::to_string(c));
  if (FCodigoVendedor > 0) {
    const std::string s = std::to_string(FCodigoVendedor);
    // The parenthesis opened here is closed by the next piece, so the two have to stay together.
    l.push_back("and (PE.VENDEDOR = " + s + " or ");
    l.push_back("     PE.ATENDENTE = " + s + ")");
  }
  // Only orders whose classification has MOVIMENTO 'S' are summed, newest month first.
  l.insert(l.end(), {"and PE.CLASSIFICACAO in(select CLS.CODIGO", "                        from CLASS_DIVERSOS CLS",
                     "                        where CLS.MOVIMENTO = 'S')",
                     "and PE.EMISSAO >= " + UmovSqlDayStart(EncodeDate(year, month, 1)), "group by",
                     "     extract(month from PE.EMISSAO)", "    ,extract(year from PE.EMISSAO)", "order by",
                     "    extract(year from PE.EMISSAO) desc", "   ,extract(month from PE.EMISSAO) desc"});
  return Read(UmovSqlLines(l), true);
}

std::string TUMovMedbaListaClientes::GetVendasXml(std::int32_t c) {
  std::string text;
  double sum = 0;
  for (const auto& row : GetVendas(c)) {
    // Each row becomes one line such as "03/2024:   " and its amount. With no rows, only the total
    // line is left.
    text += std::string(Trim(row.Str("PERIODO"))) + ":   " + Money(row.Float("VENDA")) + "[char13]";
    sum += row.Float("VENDA");
  }
  return WithTotal(text, sum);
}

// ---------------------------------------------------------------- products

std::string TUMovMedbaListaProdutos::BuildListSql() {
  // Each name in the loop brings its own comma, so the list must go on with the UP columns, the
  // last of which has none. The left join keeps products with no UMOVME_PRODUTOS record; their ids
  // come back null.
  std::vector<std::string> l = {"select"};
  for (const char* c : {"PRODUTO", "DESCRICAO", "UNIDADE", "GRADE", "COLECAO", "DATA_UPDATE", "MARCA",
                        "DESCRICAO_COLECAO", "TIPO", "REFERENCIA", "CODIGO_ORIGINAL", "CODIGO_GRADE", "TAMANHO_GRADE",
                        "DESCRICAO_GRADE", "ATIVO", "DESCONTO_MAXIMO"})
    l.push_back(std::string("  VSP.") + c + ",");
  l.insert(l.end(), {"  UP.ITEM_ID,", "  UP.GRUPO_ID,", "  UP.CATEGORIA_ID,", "  UP.TABELA_ID,", "  UP.TAMANHOS_ID,",
                     "  UP.ESTOQUE_ID,", "  UP.DESC_MAXIMO_ID", "from VWS_ORVREP_PRODUTOS VSP",
                     "left outer join UMOVME_PRODUTOS UP on (VSP.PRODUTO = UP.PRODUTO)"});
  // Without FImportAll, only products changed since their last update, or with no update date, are
  // listed.
  if (!FImportAll) l.push_back("where (UP.DATA_ATUALIZACAO < VSP.DATA_UPDATE or UP.DATA_ATUALIZACAO is null)");
  l.push_back("order by VSP.PRODUTO");
  return FSql = UmovSqlLines(l);
}

// Does not throw: a failed read gives an empty list and leaves the reason in FMensagem.
TuMovMeDataSet TUMovMedbaListaProdutos::GetListCds() { return Read(BuildListSql(), false); }

TuMovMeDataSet TUMovMedbaListaProdutos::GetUltPedVlr(const std::string& product) {
  const auto today = DecodeDateTime(Date());
  // The range runs from 1 January of last year to the start of today, both ends included: on 15
  // May 2024, from 01/01/2023 to 05/15/2024 at midnight. The same text goes into the outer query
  // and each subquery, so they all look at the same period.
  const std::string w = UmovSqlDayStart(EncodeDate(today.year - 1, 1, 1)) + " and " + UmovSqlDayStart(Date());
  // VALOR_UNITARIO is the price in the customer's latest order that holds the product, with the
  // higher order code deciding between equal dates. The product code is text and goes in through
  // SqlQuoted.
  return Read(UmovSqlLines({"select distinct",
                            "  PE.CLIENTE as CODIGO_CLIENTE",
                            " ,(select first 1 skip 0 PEX.EMISSAO",
                            "   from PEDIDO PEX",
                            "   where PEX.TIPO_PESSOA = PE.TIPO_PESSOA",
                            "   and PEX.CLIENTE = PE.CLIENTE",
                            "   and PEX.EMISSAO between " + w,
                            "   order by PEX.CODIGO desc) as EMISSAO_PEDIDO",
                            " ,(select first 1 skip 0 PEX.CODIGO",
                            "   from PEDIDO PEX",
                            "   where PEX.TIPO_PESSOA = PE.TIPO_PESSOA",
                            "   and PEX.CLIENTE = PE.CLIENTE",
                            "   and PEX.EMISSAO between " + w,
                            "   order by PEX.CODIGO desc) as CODIGO_PEDIDO",
                            " ,(select first 1 skip 0 PCX.VALOR",
                            "   from PED_CORP PCX",
                            "   inner join PEDIDO PEX on (PEX.CODIGO = PCX.PEDIDO and",
                            "                             PEX.CLIENTE = PE.CLIENTE and",
                            "                             PEX.TIPO_PESSOA = 'CLI' and",
                            "                             PEX.EMISSAO between " + w + ")",
                            "   where PCX.PRODUTO = PC.PRODUTO",
                            "   and PCX.PD = 'P'",
                            "   order by PEX.EMISSAO desc, PEX.CODIGO desc",
                            "   ) as VALOR_UNITARIO",
                            "from PED_CORP PC",
                            "left outer join PEDIDO PE on (PC.PEDIDO = PE.CODIGO)",
                            "where PC.PRODUTO = " + SqlQuoted(product),
                            "and PE.TIPO_PESSOA = 'CLI'",
                            "and PE.EMISSAO between " + w,
                            "order by PE.CLIENTE"}),
              false);
}

// ---------------------------------------------------------------- environments

void TuMovMeDbaListaAmbientes::Default() {
  TuMovMeDbaReader::Default();
  // Zero stands for all environments in BuildListSql.
  FUmovmeAmbientes = 0;
}

std::string TuMovMeDbaListaAmbientes::BuildListSql() {
  std::vector<std::string> l = {"select"};
  for (const char* c : {"UMOVME_AMBIENTES", "NOME_AMBIENTE", "TOKEN", "URL_SERVER", "USUARIO", "UMOVME_ID",
                        "CODIGO_VENDEDOR", "LISTA_TABELAS", "PERC_DESC_MAXIMO", "UPDATE_USUARIO"})
    l.push_back(std::string("  ") + c + ",");
  l.insert(l.end(), {"  DATA_UPDATE", "from VWS_UMOVME_AMBIENTES_USUARIOS"});
  // The environment number counts only when GetIsWhere is true. The "is not null" test gives the
  // optional "and" a where clause to follow.
  if (GetIsWhere()) {
    l.push_back("  where UMOVME_AMBIENTES is not null");
    if (FUmovmeAmbientes != 0) l.push_back("  and UMOVME_AMBIENTES = " + std::to_string(FUmovmeAmbientes));
  }
  return FSql = UmovSqlLines(l);
}

TuMovMeDataSet TuMovMeDbaListaAmbientes::GetListCds() { return Read(BuildListSql(), false); }

void TuMovMeDbaListaAmbientes::SetAtividadesAmbiente(std::int32_t AAmbiente, std::vector<std::string>& AList) {
  // Cleared first, so a failed read leaves an empty list and not the activities of an earlier
  // environment. ORDEM sets the order in which they are added.
  AList.clear();
  for (const auto& row : Read(UmovSqlLines({"select ATV.UMOVME_ATIVIDADE", "from UMOVME_AMBIENTES_ATIVIDADES ATV",
                                            "where ATV.UMOVME_AMBIENTE = " + std::to_string(AAmbiente),
                                            "order by ATV.ORDEM"}),
                              false))
    AList.push_back(row.Str("UMOVME_ATIVIDADE"));
}

void TuMovMeDbaListaAmbientes::SetDataUpdateAmbiente() {
  // The condition leaves rows that are already null untouched.
  Execute("update UMOVME_AMBIENTES set DATA_UPDATE = null where DATA_UPDATE is not null");
}

// ---------------------------------------------------------------- the agent's lists

TuMovMeDataSet TuMovMeDbaUsuarioListas::GetTiposCobrancas(std::int32_t user) {
  // The user lists throw on failure, so an empty result means the user has no entries.
  return Read("select TIPO_COBRANCA, DESCRICAO_TIPO_COBRANCA from VWS_ORVREP_USUARIOS_TIPOCOB where USUARIO = " +
                  std::to_string(user) + " order by DESCRICAO_TIPO_COBRANCA",
              true);
}

TuMovMeDataSet TuMovMeDbaUsuarioListas::GetCondPgtos(std::int32_t user) {
  return Read("select COND_PGTO, DESCRICAO_COND_PGTO from VWS_ORVREP_USUARIOS_CONDPGTO where USUARIO = " +
                  std::to_string(user) + " order by DESCRICAO_COND_PGTO",
              true);
}

TuMovMeDataSet TuMovMeDbaUsuarioListas::GetFiliais(std::int32_t user) {
  // a branch of the list view deleted from FILIAL is neither offered nor taken
  return Read("select UF.CODIGO_FILIAL, UF.FANTASIA from VWS_ORVREP_USUARIOS_FILIAL UF where UF.USUARIO = " +
                  std::to_string(user) +
                  " and exists (select 1 from FILIAL FI where FI.CODIGO = UF.CODIGO_FILIAL) order by UF.CODIGO_FILIAL",
              true);
}

TuMovMeDataSet TuMovMeDbaUsuarioListas::GetTabelas(const std::string& tables) {
  // An empty list drops the condition and returns all tables, since "in()" with nothing inside is
  // not valid SQL. The parentheses around the choice are needed because + binds tighter than ?:.
  const std::string list = TOrvDatabase::SqlIntegerList(tables);
  return Read("select TABELA, DESCRICAO from VWS_ORVREP_TABELAS" + (list.empty() ? "" : " where TABELA in(" + list + ")") +
                  " order by TABELA",
              true);
}

TuMovMeDataSet TuMovMeDbaUsuarioListas::GetTelefones(std::int32_t customer) {
  // The phones come from a selectable procedure that takes the customer as its argument; without
  // an order by, they keep the order in which it returns them.
  return Read("select TIPO, ORIGEM, CODIGO, DDD, TELEFONE from PRC_ORVREP_CLIENTES_TELEFONES(" +
                  std::to_string(customer) + ")",
              true);
}

}  // namespace orv
