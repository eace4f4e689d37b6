/*
 * Writes the statements behind two pick lists, selecting columns in the order the getters read
 * them by position.
 */
#include "qry_ratings.h"

namespace orv {

void TOrvQryRatings::BuildSQL() {
  SQL() = {"select ", "trim(CD.CODIGO) as CODIGO_CLASSIFICA,", "trim(CD.DESCRICAO) as DESCRICAO_CLASSIFICA",
           "from CLASS_DIVERSOS CD", "where CD.TIPO = " + SqlString(FTIPO_CLASSIFICA)};
  // Only the blank test trims: SqlString gets the value as it was set, outer spaces included.
  if (!TrimText(FTIPO_MOVIMENTO).empty()) SQL().push_back("and CD.MOVIMENTO = " + SqlString(FTIPO_MOVIMENTO));
}

void TOrvQryUserFinancialDocuments::BuildSQL() {
  SQL() = {"select",
           "DC.CODIGO,",
           "DC.DOCUMENTO",
           "from USUARIOS_TIPO_COBRANCA UTC",
           "inner join DOCUMENTOS DC on (DC.CODIGO = UTC.TIPO_COBRANCA)",
           "where UTC.USUARIO = " + SqlInteger(FUSR_ID),
           "order by UTC.TIPO_COBRANCA"};
}

}  // namespace orv
