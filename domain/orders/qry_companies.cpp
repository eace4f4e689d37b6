/*
 * Lists the branches linked to one user; the inner join on USUARIO_FILIAL does the filtering, so a
 * user without links gets no rows.
 */
#include "qry_companies.h"

#include "sql_text.h"

namespace orv {

std::string TOrvQryCompanies::GetFANTASIA() const { return TrimText(Fields(1).AsString()); }
std::string TOrvQryCompanies::GetCIDADE_UF() const { return TrimText(Fields(2).AsString()); }

void TOrvQryCompanies::BuildSQL() {
  SQL() = {
      "select",
      "  FI.CODIGO,",
      "  FI.FANTASIA,",
      "  trim(FI.CIDADE) || '/' || trim(FI.UF) as CIDADE_UF",
      "from FILIAL FI",
      "inner join USUARIO_FILIAL UF on (UF.CODIGO_FILIAL = FI.CODIGO and UF.CODIGO_USUARIO = " +
          SqlInteger(FCODIGO_USUARIO) + " )",
      "order by FI.CODIGO",
  };
}

}  // namespace orv
