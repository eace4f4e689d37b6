#include "qry_geography.h"

namespace orv {

void TOrvQryCities::BuildSQL() {
  SQL() = {
      "select",
      "  CEP.CODIGO,",
      "  CEP.CIDADE,",
      "  CEP.UF,",
      "  CEP.ESTADO,",
      "  CEP.COD_UF,",
      "  PAI.CODIGO_PAIS_BACEN,",
      "  PAI.NOME_PAIS,",
      "  PAI.DDI",
      "from CEP",
      "inner join PAISES PAI on (PAI.CODIGO_PAIS = CEP.COD_PAIS)",
  };
  if (FCodigoCidade > 0) SQL().push_back("where CEP.CODIGO = " + SqlInteger(FCodigoCidade));
  SQL().push_back("order by CEP.CODIGO");
}

void TOrvQryStates::BuildSQL() {
  SQL() = {
      "select",
      "  CEP.COD_UF,",
      "  CEP.UF,",
      "  CEP.ESTADO,",
      "  PAI.CODIGO_PAIS_BACEN,",
      "  PAI.NOME_PAIS,",
      "  PAI.DDI",
      "from CEP",
      "inner join PAISES PAI on (PAI.CODIGO_PAIS = CEP.COD_PAIS)",
      "group by",
      "  CEP.UF,",
      "  CEP.ESTADO,",
      "  PAI.CODIGO_PAIS_BACEN,",
      "  PAI.NOME_PAIS,",
      "  PAI.DDI,",
      "  CEP.COD_UF",
  };
}

}  // namespace orv
