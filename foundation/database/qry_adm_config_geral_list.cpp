/*
 * Asks the database for a single aggregated text, so the result is one column, and the setting
 * code must be set before the statement is built.
 */
#include "qry_adm_config_geral_list.h"

#include "sql_text.h"

namespace orv {

std::string TOrvQryAdmConfigGeralList::GetLIST() const { return TrimText(Fields(0).AsString()); }

void TOrvQryAdmConfigGeralList::BuildSQL() {
  SQL() = {"select list(distinct trim(CFG.DESCRICAO))", "from LIVRE CFG",
           "where CFG.CODIGO = " + SqlString(FCODIGO_CONFIG), "and CFG.DESCRICAO <> ''",
           "and CFG.DESCRICAO is not null"};
}

}  // namespace orv
