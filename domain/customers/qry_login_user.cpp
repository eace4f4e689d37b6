#include "qry_login_user.h"

#include "sql_text.h"

namespace orv {

void TOrvQryUserLogin::BuildSQL() {
  SQL() = {
      "select USR.CODIGO",
      "from USUARIOS USR",
      "where USR.USUARIO = " + SqlString(FUSR_NOME),
      "and USR.SENHA = " + SqlString(FUSR_PWS),
      "and USR.BUSCA = " + SqlString(TrimText(FUSR_NOME) + TrimText(FUSR_PWS)),
      "and USR.ORVREP = 1",
  };
}

void TOrvQryUserCompany::BuildSQL() {
  SQL() = {
      "select",
      "  UF.CODIGO_FILIAL,",
      "  FI.FANTASIA,",
      "  FI.RAZAO,",
      "  FI.CNPJ,",
      "  FI.IE,",
      "  FI.IM,",
      "  FI.ENDERECO,",
      "  FI.NUMERO,",
      "  FI.COMPLEM,",
      "  FI.BAIRRO,",
      "  FI.CEP,",
      "  FI.FONE,",
      "  FI.FAX,",
      "  FI.SAC,",
      "  FI.EMAIL,",
      "  FI.HOST,",
      "  FI.CONTATO,",
      "  FI.COD_CIDADE,",
      "  CEP.CIDADE,",
      "  CEP.UF,",
      "  CEP.ESTADO,",
      "  CEP.COD_UF,",
      "  PAI.CODIGO_PAIS_BACEN as CODIGO_PAIS,",
      "  PAI.NOME_PAIS,",
      "  PAI.DDI as DDI_PAIS",
      "from USUARIO_FILIAL UF",
      "inner join FILIAL FI on (FI.CODIGO = UF.CODIGO_FILIAL)",
      "inner join CEP on (CEP.CODIGO = FI.COD_CIDADE)",
      "inner join PAISES PAI on (PAI.CODIGO_PAIS = CEP.COD_PAIS)",
      "where UF.CODIGO_USUARIO = " + SqlInteger(FUSR_ID),
      "order by UF.CODIGO_FILIAL",
  };
}

void TOrvQryUserPaymentConditions::BuildSQL() {
  SQL() = {
      "select",
      "  UCP.COND_PGTO,",
      "  CP.DESCRICAO",
      "from USUARIOS_COND_PGTO UCP",
      "inner join COND_PGTO CP on (CP.CODIGO = UCP.COND_PGTO)",
      "where UCP.USUARIO = " + SqlInteger(FUSR_ID),
      "order by UCP.COND_PGTO",
  };
}

void TOrvQryUserPaymentCondPlots::BuildSQL() {
  SQL() = {
      "select",
      "  CPP.PARCELA,",
      "  CPP.DIAS",
      "from USUARIOS_COND_PGTO UCP",
      "inner join COND_PGTO_PARC CPP on (CPP.COND_PGTO = UCP.COND_PGTO and CPP.COND_PGTO = " + SqlInteger(FPAYC_ID) +
          ")",
      "where UCP.USUARIO = " + SqlInteger(FUSR_ID),
      "order by UCP.USUARIO, UCP.COND_PGTO, CPP.PARCELA",
  };
}

}  // namespace orv
