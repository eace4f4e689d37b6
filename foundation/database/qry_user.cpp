/*
 * Loads one user together with the linked salesman, city, state and country in a single flat row.
 * Values are read by column position, so the order of the select list is part of the contract with
 * the getters.
 */
#include "qry_user.h"

#include "sql_text.h"

namespace orv {

// Counted from 0, 38 is the last column, USR_CUSTOMER_ALL; a column inserted before it shifts this
// number.
bool TOrvQryUser::GetUSR_CUSTOMER_ALL() const { return TrimText(Text(38)) == "S"; }

void TOrvQryUser::BuildSQL() {
  // The outer joins keep the user's row when there is no salesman or city; SLM_ACTIVE is then 0,
  // because a null ATIVO falls to the else branch. The null and constant columns hold their places
  // so that later positions stay put.
  SQL() = {
      "select",
      "  USR.CODIGO as USR_ID,",
      "  USR.NOME as USR_NOME,",
      "  USR.USUARIO as USR_LOGIN,",
      "  USR.EMAIL as USR_EMAIL,",
      "  cast(USR.TABELAS as varchar(255)) as USR_PRICE_TABLES,",
      "  USR.DESC01 as USR_INIT_DISCOUNT,",
      "  USR.DESC02 as USR_FINAL_DISCOUNT,",
      "  USR.VENDEDOR as SLM_ID,",
      "  VE.NOME as SLM_NICK_NAME,",
      "  VE.COMPLETO as SLM_FULL_NAME,",
      "  VE.CPF as SLM_FED_CODE,",
      "  VE.RG as SLM_FED_UNIT,",
      "  null as SLM_REG_MUN,",
      "  VE.TIPO as SLM_KIND_PERSON,",
      "  1 as SLM_NATIONALITY,",
      "  null as SLM_DATEOFBIRTH,",
      "  (case when VE.ATIVO = 'SIM' then 1 else 0 end) as SLM_ACTIVE,",
      "  1 as SLM_ADDRESS_TYPE,",
      "  VE.ENDERECO as SLM_STREET_NAME,",
      "  VE.NUMERO as SLM_STREET_NUMBER,",
      "  null as SLM_STREET_COMPLEMT,",
      "  VE.BAIRRO as SLM_NEIGHBORHOOD,",
      "  VE.CEP as SLM_ZIP_CODE,",
      "  null as SLM_REFERENCE,",
      "  VE.COD_CIDADE as CTY_ID,",
      "  VE.COD_CIDADE as CTY_CODE,",
      "  CEP.CIDADE as CTY_DESCRIPTION,",
      "  CEP.COD_UF as UFD_ID,",
      "  CEP.UF as UFD_INITIALS,",
      "  CEP.ESTADO as UFD_DESCRIPTION,",
      "  PAI.CODIGO_PAIS_BACEN as COU_ID,",
      "  PAI.NOME_PAIS as COU_DESCRIPTION,",
      "  PAI.DDI as COU_DDI,",
      "  VE.DDD_FONE as SLM_PHONE_DDD,",
      "  VE.FONE as SLM_PHONE_NUMBER,",
      "  VE.DDD_FAX as SLM_CELL_DDD,",
      "  VE.FAX as SLM_CELL_NUMBER,",
      "  VE.EMAIL as SLM_EMAIL,",
      "  USR.VISUALIZAR_OUTROS as USR_CUSTOMER_ALL",
      "from USUARIOS USR",
      "left outer join VENDEDOR VE on (USR.VENDEDOR = VE.CODIGO)",
      "left outer join CEP on (VE.COD_CIDADE = CEP.CODIGO)",
      "left outer join PAISES PAI on (CEP.COD_PAIS = PAI.CODIGO_PAIS)",
      "where USR.CODIGO = " + SqlInteger(FUSR_ID),
      "order by USR.CODIGO",
  };
}

}  // namespace orv
