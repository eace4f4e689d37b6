#pragma once
// Base of the queries over CFGEMAILSFILIAL (alias EF), the links of mail
// accounts and base documents to a branch, a mail origin and a user.
#include <cstdint>
#include <string>
#include <vector>

#include "db_query_base.h"

namespace orv {

class TOrvQryMailLinkFilter : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_FILIAL(std::int32_t value) { FCODIGO_FILIAL = value; }
  void SetCODIGO_ORIGEM(std::int32_t value) { FCODIGO_ORIGEM = value; }
  void SetCODIGO_USUARIO(std::int32_t value) { FCODIGO_USUARIO = value; }

 protected:
  // "where EF.IDFILIAL = ...", "and EF.IDORIGEM = ...", "and EF.IDUSUARIO = ..."
  void AddMailLinkWhere(std::vector<std::string>& sql) const {
    sql.push_back("where EF.IDFILIAL = " + SqlInteger(FCODIGO_FILIAL));
    sql.push_back("and EF.IDORIGEM = " + SqlInteger(FCODIGO_ORIGEM));
    sql.push_back("and EF.IDUSUARIO = " + SqlInteger(FCODIGO_USUARIO));
  }

 private:
  std::int32_t FCODIGO_FILIAL = 0;
  std::int32_t FCODIGO_ORIGEM = 0;
  std::int32_t FCODIGO_USUARIO = 0;
};

}  // namespace orv
