#include "qry_catalog_grids.h"

#include <vector>

namespace orv {

void TOrvQryCatalogAttributes::BuildSQL() {
  std::vector<std::string> sql = {"select", "  GD.CODIGO as CODIGO_GRADE,", "  GD.DESCRICAO as DESCRICAO_GRADE,",
                                  "  GD.TAMANHO as TAMANHO_GRADE,"};
  for (int n = 1; n <= kGridPositions; ++n)
    sql.push_back("  GD.GRADE" + TwoDigits(n) + (n < kGridPositions ? "," : ""));
  sql.insert(sql.end(), {"from GRADE GD", "where GD.CODIGO > 0"});
  if (FDATA_UPDATE > 0) sql.push_back("and coalesce(GD.EXPORTA, GD.CADASTRO) >= " + SqlDateTime(FDATA_UPDATE));
  sql.push_back("order by GD.CODIGO");
  SQL() = std::move(sql);
}

void TOrvQryCategories::BuildSQL() {
  std::vector<std::string> sql = {"select",
                                  "  GP.CODIGO as CODIGO_GRUPO,",
                                  "  GP.DESCRICAO as DESCRICAO_GRUPO,",
                                  "  GP.GRUPO,",
                                  "  GP.GRAUCD,",
                                  "  GP.CODIGO_GRUPO_PAI,",
                                  "  GP.DESCRICAO_GRUPO_PAI",
                                  "from VWS_GRUPOS GP",
                                  "where GP.CODIGO > 0"};
  if (FDATA_UPDATE > 0) sql.push_back("and coalesce(GP.EXPORTA, GP.CADASTRO) >= " + SqlDateTime(FDATA_UPDATE));
  if (FLISTAR_APPS) sql.insert(sql.end(), {"and GP.LISTAR_APPS = 1", "order by GP.DESCRICAO"});
  else sql.push_back("order by GP.CODIGO");
  SQL() = std::move(sql);
}

void TOrvQryGradeTamahos::BuildSQL() {
  if (FGRADE <= 0) {
    SQL() = {"select", "  -1 as GRADE,", "  -1 as POSICAO,", "  PGT.TAMANHO", "from P_GRADE_TAMANHOS(-1) PGT",
             "group by", "  PGT.TAMANHO"};
  } else {
    SQL() = {"select",   "  PGT.GRADE,", "  PGT.POSICAO,", "  PGT.TAMANHO", "from P_GRADE_TAMANHOS(" + SqlInteger(FGRADE) + ") PGT",
             "group by", "  PGT.GRADE,", "  PGT.POSICAO,", "  PGT.TAMANHO"};
  }
}

}  // namespace orv
