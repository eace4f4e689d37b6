#include "qry_user_financial_documents.h"

namespace orv {

void TOrvQryUserFinancialDocuments::BuildSQL() {
  SQL() = {
      "select",
      "DC.CODIGO,",
      "DC.DOCUMENTO",
      "from USUARIOS_TIPO_COBRANCA UTC",
      "inner join DOCUMENTOS DC on (DC.CODIGO = UTC.TIPO_COBRANCA)",
      "where UTC.USUARIO = " + SqlInteger(FUSR_ID),
      "order by UTC.TIPO_COBRANCA",
  };
}

}  // namespace orv
