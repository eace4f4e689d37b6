#include "qry_login_permis.h"

#include <stdexcept>

namespace orv {

void TOrvQryUserPermis::BuildSQL() {
  SQL() = {
      "select",
      "  PER.CODIGO,",
      "  PER.HABILITA,",
      "  PER.INCLUIR,",
      "  PER.ALTERAR,",
      "  PER.EXCLUIR,",
      "  PER.BAIXAR,",
      "  PER.CONSULTA,",
      "  PER.ESTORNO,",
      "  PER.CANCELAR,",
      "  PER.ESTORNO_C,",
      "  PER.IMPRIMIR",
      "from USU_CORP PER",
      "inner join USUARIOS US on (US.CODIGO = PER.USUARIO and (US.BLOQUEADO is null or US.BLOQUEADO <> 'S'))",
      "where PER.USUARIO = " + SqlInteger(FUSER_ID),
      "order by PER.USUARIO, PER.CODIGO",
  };
}

std::optional<std::string_view> TOrvQryPermisByID::KindColumn(std::int16_t kind) {
  static constexpr std::string_view kColumns[] = {
      "PER.HABILITA  as HABILITA", "PER.INCLUIR   as HABILITA", "PER.ALTERAR   as HABILITA",
      "PER.EXCLUIR   as HABILITA", "PER.CONSULTA  as HABILITA", "PER.BAIXAR    as HABILITA",
      "PER.ESTORNO   as HABILITA", "PER.CANCELAR  as HABILITA", "PER.ESTORNO_C as HABILITA",
      "PER.IMPRIMIR  as HABILITA",
  };
  if (kind < 0 || kind >= static_cast<std::int16_t>(std::size(kColumns))) return std::nullopt;
  return kColumns[kind];
}

bool TOrvQryPermisByID::OpenOrThrow() {
  BuildSQL();
  DataSet().Open();
  return DataSet().RowsAffected() > 0;
}

void TOrvQryPermisByID::BuildSQL() {
  const auto column = KindColumn(FPERMISS_KIND);
  if (!column) throw std::invalid_argument("Tipo de permissão inválido: " + std::to_string(FPERMISS_KIND));
  SQL() = {
      "select",
      std::string(*column),
      "from USU_CORP PER",
      "inner join USUARIOS US on (US.CODIGO = PER.USUARIO and (US.BLOQUEADO is null or US.BLOQUEADO <> 'S'))",
      "where PER.CODIGO = " + SqlString(FPERMISS_ID),
      "order by PER.CODIGO",
  };
}

}  // namespace orv
