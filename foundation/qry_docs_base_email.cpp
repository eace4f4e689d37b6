/*
 * Builds the select from the three codes, which must be set before BuildSQL runs.
 */
#include "foundation/qry_docs_base_email.h"

namespace orv {

void TOrvQryDocsBaseEmail::BuildSQL() {
  // GetDOCBAS_CONTEUDO reads field 0, so this column stays first.
  SQL() = {"select DB.DOCBAS_CONTEUDO",
           "from CFGEMAILSFILIAL EF",
           "inner join DOCUMENTOS_BASE DB on (DB.DOCBAS_ID = EF.DOCBAS_ID)",
           "where EF.IDFILIAL = " + SqlInteger(FCODIGO_FILIAL),
           "and EF.IDORIGEM = " + SqlInteger(FCODIGO_ORIGEM),
           "and EF.IDUSUARIO = " + SqlInteger(FCODIGO_USUARIO)};
}

}  // namespace orv
