#include "qry_regions.h"

#include "sql_text.h"

namespace orv {

std::string TOrvQryRegions::GetDESCRICAO() const { return TrimText(Fields(1).AsString()); }
std::string TOrvQryRegions::GetUF() const { return TrimText(Fields(2).AsString()); }
std::string TOrvQryRegions::GetSITUACAO() const { return TrimText(Fields(3).AsString()); }

void TOrvQryRegions::BuildSQL() {
  SQL() = {
      "select",
      "  RG.CODIGO,",
      "  RG.DESCRICAO,",
      "  ( substring(RG.UF from 1 for 2) ||",
      "    (case when substring(RG.UF from 3 for 2) <> '' then ', ' || substring(RG.UF from 3 for 2) else '' end) ||",
      "    (case when substring(RG.UF from 5 for 2) <> '' then ', ' || substring(RG.UF from 5 for 2) else '' end) ||",
      "    (case when substring(RG.UF from 7 for 2) <> '' then ', ' || substring(RG.UF from 7 for 2) else '' end)",
      "   ) as UF,",
      "  RG.SITUACAO",
      "from REGIAO RG",
      "order by RG.DESCRICAO",
  };
}

}  // namespace orv
