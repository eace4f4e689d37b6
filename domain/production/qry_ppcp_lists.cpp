/*
 * Builds the SELECT texts behind the programme lists, one query class per list. Values given
 * through the setters are written into the text when BuildSQL runs, so they must be set before
 * that; optional filters are added only when their value is above 0 or not empty. The getters read
 * columns by position in the select list, so a column moved here has to be moved there as well.
 */
#include "qry_ppcp_lists.h"

#include <array>
#include <string_view>

#include "ppcp_sql_columns.h"
#include "sql_text.h"

namespace orv {
namespace {

using ppcp_sql::AppendColumnLines;
using ppcp_sql::kPeriodColumns;

// The columns of VWS_PPCP_PROGRAMACAO in the order the getters read them.
constexpr std::array<std::string_view, 31> kPendsColumns = {
    "PPCP_PGR_ID",           "PPCP_PGR_FILIAL",        "PPCP_PGR_CLASS_ID",       "PPCP_PGR_STAT_ID",
    "PPCP_PGR_PCUS_ID",      "PPCP_PGR_TURNO",         "PPCP_PGR_PROCESSO",       "PPCP_PGR_CRIACAO",
    "PPCP_PGR_MODIFICACAO",  "PPCP_PGR_EMISSAO",       "PPCP_PGR_PROGRAMACAO",    "PPCP_PGR_JORNADA_DIA",
    "PPCP_PGR_JORNADA_EXTRA", "PPCP_PGR_CUSTO_UNITARIO", "PPCP_PGR_EFICIENCIA",   "PPCP_PGR_NUM_OPERADORES",
    "FANTASIA_FILIAL",       "PPCP_PGR_CLASS_DESCR",   "PPCP_PGR_STAT_DESCRICAO", "PPCP_PGR_STAT_COR_BKGD",
    "PPCP_PGR_STAT_COR_FONT", "PPCP_PGR_DATA_STATUS",  "PPCP_PGR_USUARIO_ID",     "NOME_USUARIO",
    "DESCRICAO_TURNO",       "TEMPO_PADRAO_TURNO",     "DESCRICAO_PROCESSO",      "PCUS_DESCRICAO",
    "PCUS_ANO_BASE",         "PCUS_ATIVO",             "PCUS_TIPO"};

constexpr std::array<std::string_view, 7> kOcorrenciasColumns = {
    "PPCP_PGR_OCORR_ID",           "PPCP_PGR_OCORR_DESCRICAO",   "PPCP_PGR_OCORR_PADRAO",
    "PPCP_PGR_OCORR_ATIVO",        "PPCP_PGR_OCORR_INFORMA_TEMPO", "PPCP_PGR_OCORR_INFORMA_ITEM",
    "PPCP_PGR_OCORR_VALOR_TEMPO"};

}  // namespace

// Grouping by both columns without any sum works as a distinct: one row for each pair of id and
// description.
void TOrvQryPpcpClassifica::BuildSQL() {
  SQL() = {
      "select CLS.PPCP_PGR_CLASS_ID, CLS.PPCP_PGR_CLASS_DESCR",
      "from PPCP_PROGR_CLASSIFICA CLS",
      "group by CLS.PPCP_PGR_CLASS_DESCR, CLS.PPCP_PGR_CLASS_ID",
  };
}

void TOrvQryPPCPPends::BuildSQL() {
  SQL() = {"select"};
  // The helper puts no comma after the last column, so the "from" line can follow directly.
  AppendColumnLines(SQL(), "PGR", kPendsColumns);
  SQL().push_back("from VWS_PPCP_PROGRAMACAO PGR");
  // Either branch adds exactly one "where", which lets the classification filter below start with
  // "and". The status test applies only when no day is given.
  if (FPPCP_PGR_PROGRAMACAO > 0)
    SQL().push_back("where PGR.PPCP_PGR_PROGRAMACAO = " + SqlDate(FPPCP_PGR_PROGRAMACAO));
  else
    SQL().push_back("where PGR.PPCP_PGR_STAT_ID = 1");
  if (FPPCP_PGR_CLASS_ID > 0) SQL().push_back("and PGR.PPCP_PGR_CLASS_ID = " + SqlInteger(FPPCP_PGR_CLASS_ID));
  SQL().push_back("order by PGR.PPCP_PGR_PROGRAMACAO, PGR.DESCRICAO_PROCESSO, PGR.PPCP_PGR_STAT_ID");
}

void TOrvQryPpcpPgrOcorrencias::BuildSQL() {
  SQL() = {"select"};
  AppendColumnLines(SQL(), "OCO", kOcorrenciasColumns);
  SQL().push_back("from PPCP_PROGR_OCORRENCIAS OCO");
  // Leaves out the kinds marked as default. The column is thus 0 in every row returned, and the
  // order is in effect by description.
  SQL().push_back("where OCO.PPCP_PGR_OCORR_PADRAO = 0");
  SQL().push_back("order by");
  SQL().push_back("OCO.PPCP_PGR_OCORR_PADRAO,");
  SQL().push_back("OCO.PPCP_PGR_OCORR_DESCRICAO");
}

// The inner join drops an operator listed in the programme who has no row in OPERADOR, so each row
// returned comes from a registered operator.
void TOrvQryPPCPPgrOperadores::BuildSQL() {
  SQL() = {
      "select",
      "PPO.PPCP_OPERADOR,",
      "OP.DESCRICAO as DESCRICAO_OPERADOR,",
      "OP.FUNCAO as FUNCAO_OPERADOR",
      "from PPCP_PROGR_OPERADORES PPO",
      "inner join OPERADOR OP on (OP.CODIGO = PPO.PPCP_OPERADOR)",
      "where PPO.PPCP_PGR_ID = " + SqlInteger(FPPCP_PGR_ID),
      "order by OP.DESCRICAO, PPO.PPCP_PGR_ID, PPO.PPCP_OPERADOR",
  };
}

void TOrvQryPPCPPgrPeriodos::BuildSQL() {
  SQL() = {"select"};
  // Uses the shared column list, whose order is the one the period getters expect.
  AppendColumnLines(SQL(), "PPTP", kPeriodColumns);
  SQL().push_back("from PPCP_PROGR_TURNO_PERIODOS PPTP");
  SQL().push_back("where PPTP.PPCP_PGR_ID = " + SqlInteger(FPPCP_PGR_ID));
  SQL().push_back("order by");
  SQL().push_back("PPTP.PPCP_PGR_ID,");
  // Sorted by start and end time before the sequence, so the list follows the clock even where
  // periods were numbered out of order.
  SQL().push_back("PPTP.PPCP_PGR_HORA_INICIO,");
  SQL().push_back("PPTP.PPCP_PGR_HORA_FINAL,");
  SQL().push_back("PPTP.PPCP_PGR_SEQ");
}

// Trimming turns a product of blanks into an empty one, which BuildSQL takes as no product filter.
void TOrvQryPPCPPgrProds::SetPPCP_PGR_PRODUTO(std::string_view value) { FPPCP_PGR_PRODUTO = TrimText(value); }

void TOrvQryPPCPPgrProds::BuildSQL() {
  // Both branches select the same ten columns in the same order, so one set of getters serves
  // either shape.
  if (FAgruparProdutos) {
    // Item, lot, cut order and PCP_MA can differ between the items of one product, so they are
    // given as 0. Two items of 30 and 20 planned pieces come out as one row of 50.
    SQL() = {
        "select",
        "0 as PPCP_PGR_ITEM_ID,",
        "PPI.PPCP_PGR_ID,",
        "PPI.PPCP_PGR_PRODUTO,",
        "0 as PPCP_PGR_LOTE,",
        "0 as PPCP_PGR_ORDEM_CORTE,",
        "sum(PPI.PPCP_PGR_QTDE_PREVISTA) as PPCP_PGR_QTDE_PREVISTA,",
        "sum(PPI.PPCP_PGR_QTDE_REALIZADA) as PPCP_PGR_QTDE_REALIZADA,",
        "PR.DESCRICAO as DESCRICAO_PRODUTO,",
        "PR.UNIDADE as UNIDADE_PRODUTO,",
        "0 as PCP_MA",
    };
  } else {
    SQL() = {
        "select",
        "PPI.PPCP_PGR_ITEM_ID,",
        "PPI.PPCP_PGR_ID,",
        "PPI.PPCP_PGR_PRODUTO,",
        "PPI.PPCP_PGR_LOTE,",
        "PPI.PPCP_PGR_ORDEM_CORTE,",
        "PPI.PPCP_PGR_QTDE_PREVISTA,",
        "PPI.PPCP_PGR_QTDE_REALIZADA,",
        "PR.DESCRICAO as DESCRICAO_PRODUTO,",
        "PR.UNIDADE as UNIDADE_PRODUTO,",
        "PPIMA.PCP_MA",
    };
  }
  SQL().push_back("from PPCP_PROGR_ITENS PPI");
  // Left joins keep an item that has no PCP_MA link or no product row; those columns are then
  // null.
  SQL().push_back("left join PPCP_PROGR_ITENS_PCP_MA PPIMA on (PPI.PPCP_PGR_ITEM_ID = PPIMA.PPCP_PGR_ITEM_ID)");
  SQL().push_back("left join PRODUTO PR on (PPI.PPCP_PGR_PRODUTO = PR.CODIGO)");
  SQL().push_back("where PPI.PPCP_PGR_ID = " + SqlInteger(FPPCP_PGR_ID));
  // Each filter narrows the list further. With none set, all items of the programme are returned.
  if (FPPCP_PGR_ITEM_ID > 0) SQL().push_back("and PPI.PPCP_PGR_ITEM_ID = " + SqlInt64(FPPCP_PGR_ITEM_ID));
  if (FPPCP_PGR_ORDEM_CORTE > 0)
    SQL().push_back("and PPI.PPCP_PGR_ORDEM_CORTE = " + SqlInt64(FPPCP_PGR_ORDEM_CORTE));
  if (!FPPCP_PGR_PRODUTO.empty()) SQL().push_back("and PPI.PPCP_PGR_PRODUTO = " + SqlString(FPPCP_PGR_PRODUTO));
  if (FAgruparProdutos) {
    // Every selected column that is neither a sum nor a constant must be listed here, or Firebird
    // refuses the statement.
    SQL().push_back("group by ");
    SQL().push_back("PPI.PPCP_PGR_ID,");
    SQL().push_back("PPI.PPCP_PGR_PRODUTO,");
    SQL().push_back("PR.DESCRICAO,");
    SQL().push_back("PR.UNIDADE");
    SQL().push_back("order by ");
    SQL().push_back("PPI.PPCP_PGR_ID,");
    SQL().push_back("PPI.PPCP_PGR_PRODUTO");
  } else {
    SQL().push_back("order by PPI.PPCP_PGR_ID, PPI.PPCP_PGR_PRODUTO");
  }
}

void TOrvQryPpcpProgamOperacoes::SetPPCP_PGR_PRODUTO(std::string_view value) { FPPCP_PGR_PRODUTO = TrimText(value); }

// Lists the operations that have a standard time for the product in the programme's own process,
// adding up several times of one operation: 1.5 and 2 give 3.5. Product and process are matched in
// the join and not in the "where", so a programme whose product has no standard times still yields
// one row, with a null operation.
void TOrvQryPpcpProgamOperacoes::BuildSQL() {
  SQL() = {
      "select",
      "CPTP.CRAN_OPERACAO,",
      "sum(CPTP.TEMPO_PADRAO) as TEMPO_PADRAO,",
      "OP.CRAN_DESCRICAO",
      "from PPCP_PROGRAMACAO PGR",
      "left join CRAN_PRODUTOS_TEMPO_PADRAO CPTP on (CPTP.PRODUTO = " + SqlString(FPPCP_PGR_PRODUTO) + " and",
      "CPTP.PROCESSO = PGR.PPCP_PGR_PROCESSO)",
      "left join CRAN_OPERACOES OP on (OP.CRAN_OPERACAO = CPTP.CRAN_OPERACAO)",
      "where PGR.PPCP_PGR_ID = " + SqlInteger(FPPCP_PGR_ID),
      "group by",
      "CPTP.CRAN_OPERACAO,",
      "OP.CRAN_DESCRICAO",
      "order by",
      "CPTP.CRAN_OPERACAO,",
      "OP.CRAN_DESCRICAO",
  };
}

}  // namespace orv
