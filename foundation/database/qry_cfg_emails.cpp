/*
 * Reads accounts through their branch links; the getters pick columns by position, from IDEMAIL at
 * 0 to EMAIL_CC at 9, so both must change together.
 */
#include "qry_cfg_emails.h"

namespace orv {

void TOrvQryCfgEmails::BuildSQL() {
  SQL() = {"select",
           "  EM.IDEMAIL,",
           "  EM.EMAIL,",
           "  EM.LOGIN,",
           "  EM.PASSWRD,",
           "  EM.SERVERSMTP,",
           "  EM.AUTENTICADO,",
           "  EM.PORTA_ENVIO,",
           "  EM.TIPO_CONTA,",
           "  EM.CRIPTOGRAFIA,",
           "  EM.EMAIL_CC",
           "from CFGEMAILSFILIAL EF",
           "inner join CFGEMAILS EM on (EM.IDEMAIL = EF.IDEMAIL)"};
  // Appends at the end, so it must precede the "order by".
  AddMailLinkWhere(SQL());
  SQL().push_back("order by EF.IDFILIAL, EF.IDORIGEM, EF.IDUSUARIO, EF.IDEMAIL");
}

}  // namespace orv
