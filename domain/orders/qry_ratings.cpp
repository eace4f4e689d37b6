#include "qry_ratings.h"

namespace orv {

void TOrvQryRatings::BuildSQL() {
  SQL() = {"select ", "trim(CD.CODIGO) as CODIGO_CLASSIFICA,", "trim(CD.DESCRICAO) as DESCRICAO_CLASSIFICA",
           "from CLASS_DIVERSOS CD", "where CD.TIPO = " + SqlString(FTIPO_CLASSIFICA)};
  if (!TrimText(FTIPO_MOVIMENTO).empty()) SQL().push_back("and CD.MOVIMENTO = " + SqlString(FTIPO_MOVIMENTO));
}

}  // namespace orv
