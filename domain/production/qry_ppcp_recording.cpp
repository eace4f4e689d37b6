/*
 * Builds the lookups used while production and stoppages are recorded. Each BuildSQL first assigns
 * a new list to SQL() and then appends to it, so building twice does not pile up lines. Values are
 * written into the text through SqlInteger and SqlString, and some filters are left out when their
 * number is not above 0. The lines carry no trailing blanks, so they rely on being joined with a
 * separator.
 */
#include "qry_ppcp_recording.h"

#include "ppcp_sql_columns.h"

namespace orv {

void TOrvQryPPCPPgrProdsSum::BuildSQL() {
  SQL() = {
      "select sum(PPI.PPCP_PGR_QTDE_PREVISTA)",
      "from PPCP_PROGR_ITENS PPI",
      "where PPI.PPCP_PGR_ID = " + SqlInteger(FPPCP_PGR_ID),
      "and PPI.PPCP_PGR_PRODUTO = " + SqlString(FPPCP_PGR_PRODUTO),
  };
  // Without an item the sum covers the product's items in the programme: 100 and 50 give 150.
  if (FPPCP_PGR_ITEM_ID > 0) SQL().push_back("and PPI.PPCP_PGR_ITEM_ID = " + SqlInteger(FPPCP_PGR_ITEM_ID));
  // The where clause fixes both grouped columns, so there is at most one row; with no matching
  // item the grouping gives no row at all, where a bare sum would give one null row.
  SQL().push_back("group by");
  SQL().push_back("PPI.PPCP_PGR_ID,");
  SQL().push_back("PPI.PPCP_PGR_PRODUTO");
}

void TOrvQryPPCPPgrOcorrDefault::BuildSQL() {
  SQL() = {
      "select PPO.PPCP_PGR_OCORR_ID",
      "from PPCP_PROGR_OCORRENCIAS PPO",
      "where PPO.PPCP_PGR_OCORR_PADRAO = 1",
      "and PPO.PPCP_PGR_OCORR_ATIVO = 1",
      "order by",
      "PPO.PPCP_PGR_OCORR_PADRAO,",
      "PPO.PPCP_PGR_OCORR_ATIVO",
  };
}

void TOrvQryPPCPPgrPeriodosAnterior::BuildSQL() {
  SQL() = {"select first 1 skip 0"};
  // Uses the shared period columns because the inherited getters read this row by position.
  ppcp_sql::AppendColumnLines(SQL(), "PPTP", ppcp_sql::kPeriodColumns);
  SQL().push_back("from PPCP_PROGR_TURNO_PERIODOS PPTP");
  SQL().push_back("where PPTP.PPCP_PGR_ID = " + SqlInteger(FPPCP_PGR_ID));
  SQL().push_back("and PPTP.PPCP_PGR_SEQ < " + SqlInteger(FPPCP_PGR_SEQ));
  SQL().push_back("order by");
  // Descending sequence must stay the first sort key, since only one row is kept: of 1, 2 and 4,
  // asking before 4 gives 2. Asking before 1 gives none.
  SQL().push_back("PPTP.PPCP_PGR_SEQ desc,");
  SQL().push_back("PPTP.PPCP_PGR_ID,");
  SQL().push_back("PPTP.PPCP_PGR_HORA_INICIO,");
  SQL().push_back("PPTP.PPCP_PGR_HORA_FINAL");
}

void TOrvQryPPCPApontaProdutoValid::BuildSQL() {
  SQL() = {
      "select first 1 skip 0 PAP.PPCP_APTO_ID",
      "from PPCP_APONTA_PRODUTOS PAP",
      "inner join PPCP_APONTAMENTOS APT on (APT.PPCP_APTO_ID = PAP.PPCP_APTO_ID and",
      "APT.PPCP_PGR_ID = " + SqlInteger(FPPCP_PGR_ID) + " and",
      "APT.PPCP_PGR_SEQ = " + SqlInteger(FPPCP_PGR_SEQ) + " and",
  };
  // Each join line ends in "and", so this one can drop out while the occurrence line, always
  // written, closes the parenthesis.
  if (FPPCP_PGR_OPERADOR > 0) SQL().push_back("APT.PPCP_PGR_OPERADOR = " + SqlInteger(FPPCP_PGR_OPERADOR) + " and");
  SQL().push_back("APT.PPCP_PGR_OCORR_ID = " + SqlInteger(FPPCP_PGR_OCORR_ID) + ")");
  SQL().push_back("where PAP.PPCP_APTO_PRODUTO = " + SqlString(FPPCP_APTO_PRODUTO));
  SQL().push_back("and PAP.CRAN_OPERACAO = " + SqlInteger(FCRAN_OPERACAO));
  if (FPPCP_APTO_LOTE > 0) SQL().push_back("and PAP.PPCP_APTO_LOTE = " + SqlInteger(FPPCP_APTO_LOTE));
  if (FPPCP_APTO_ORDEM_CORTE > 0)
    SQL().push_back("and PAP.PPCP_APTO_ORDEM_CORTE = " + SqlInteger(FPPCP_APTO_ORDEM_CORTE));
  SQL().push_back("order by");
  SQL().push_back("PAP.PPCP_APTO_ID");
}

void TORVQryPPCPApontaOcorrenValid::BuildSQL() {
  SQL() = {
      "select first 1 skip 0",
      "PAP.PPCP_APTOOCR_ID,",
      "PPTP.PPCP_PGR_DESCRICAO,",
      "PPTP.PPCP_PGR_HORA_INICIO,",
      "PPTP.PPCP_PGR_HORA_FINAL",
      "from PPCP_APTAOCR_PERIODOS PAP",
      "inner join PPCP_APONTA_OCORRENCIAS PAO on (PAO.PPCP_APTOOCR_ID = PAP.PPCP_APTOOCR_ID and",
      "PAO.PPCP_PGR_ID = PAP.PPCP_PGR_ID and",
  };
  if (FPPCP_PGR_OCORR_ID > 0) SQL().push_back("PAO.PPCP_PGR_OCORR_ID = " + SqlInteger(FPPCP_PGR_OCORR_ID) + " and");
  SQL().push_back("PAO.PPCP_APTOOCR_OPERADOR = " + SqlInteger(FPPCP_APTOOCR_OPERADOR) + ")");
  // A left join keeps the stoppage when its period row is gone; description and hours are then
  // null.
  SQL().push_back("left join PPCP_PROGR_TURNO_PERIODOS PPTP on (PAP.PPCP_PGR_ID = PPTP.PPCP_PGR_ID and");
  SQL().push_back("PAP.PPCP_PGR_SEQ = PPTP.PPCP_PGR_SEQ)");
  SQL().push_back("where PAP.PPCP_PGR_ID = " + SqlInteger(FPPCP_PGR_ID));
  // A single sequence wins over the list; with neither, the whole programme is searched.
  if (FPPCP_PGR_SEQ > 0) {
    SQL().push_back("and PAP.PPCP_PGR_SEQ = " + SqlInteger(FPPCP_PGR_SEQ));
  } else if (!FListSeq.empty()) {
    std::string list;
    // The comma goes before each number but the first: 3, 4, 5 becomes in(3,4,5).
    for (const std::int32_t seq : FListSeq) list += (list.empty() ? "" : ",") + SqlInteger(seq);
    SQL().push_back("and PAP.PPCP_PGR_SEQ in(" + list + ")");
  }
  SQL().push_back("order by");
  SQL().push_back("PAP.PPCP_PGR_ID,");
  SQL().push_back("PAP.PPCP_PGR_SEQ");
}

}  // namespace orv
