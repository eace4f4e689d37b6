#include "qry_customer_lookups.h"

namespace orv {

void TOrvQryClienteCpfCnpj::BuildSQL() {
  SQL() = {
      "select first 1 skip 0 CL.CODIGO, CL.NOME",
      "from CLIENTES CL",
      "where CL.CPF = " + SqlString(FCNPJ_CPF),
      "order by CL.CPF",
  };
}

void TOrvQryCityCodeByName::BuildSQL() {
  SQL() = {
      "select first 1 skip 0 CEP.CODIGO",
      "from CEP",
      "where CEP.CIDADE = " + SqlString(FCIDADE),
      "and CEP.UF = " + SqlString(FUF),
  };
}

void TOrvQryCompanyIDByRegFed::BuildSQL() {
  SQL() = {
      "select first 1 skip 0 FI.CODIGO, FI.CNPJ",
      "from FILIAL FI",
      "where FI.CNPJ = " + SqlString(FCNPJ),
      "order by FI.CODIGO, FI.CNPJ",
  };
}

}  // namespace orv
