/*
 * Builds one update keyed by company and environment; the given date replaces whatever DATA_UPDATE
 * the row held, with no comparison first.
 */
#include "db/dao_adm_integration.h"

#include <string>

#include "db/lib_database.h"

namespace orv {

bool TOrvDAOAdmIntegration::SetDataUpdate(std::int32_t ACompanyID, std::int16_t AEnvironment, TDateTime ADateUpdate) {
  return ExecSQL("update INTEGRACAO_REST set DATA_UPDATE = " + TOrvLibDatabase::ToDateTime(ADateUpdate) +
                 " where FILIAL = " + std::to_string(ACompanyID) + " and ENVIRONMENT = " + std::to_string(AEnvironment));
}

}  // namespace orv
