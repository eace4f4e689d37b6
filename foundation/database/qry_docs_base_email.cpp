/*
 * Selects the document through the mail links; the inner join drops links without a document.
 */
#include "qry_docs_base_email.h"

namespace orv {

void TOrvQryDocsBaseEmail::BuildSQL() {
  SQL() = {"select DB.DOCBAS_CONTEUDO",
           "from CFGEMAILSFILIAL EF",
           "inner join DOCUMENTOS_BASE DB on (DB.DOCBAS_ID = EF.DOCBAS_ID)"};
  AddMailLinkWhere(SQL());
}

}  // namespace orv
