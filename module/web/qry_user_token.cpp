#include "qry_user_token.h"

#include "lib_hash.h"
#include "sql_text.h"
#include "text_utils.h"

namespace orv {

void TOrvQryUserToken::SetACCESS_TOKEN(std::string_view value) { FACCESS_TOKEN = TrimText(value); }

bool TOrvQryUserToken::OpenOrThrow() {
  BuildSQL();
  DataSet().Open();
  return DataSet().RowsAffected() > 0;
}

void TOrvQryUserToken::BuildSQL() {
  SQL() = {
      "select TK.USUARIO",
      "from USUARIOS_TOKEN TK",
      "inner join USUARIOS US on (US.CODIGO = TK.USUARIO and US.ORVREP = 1 and",
      "                           (US.BLOQUEADO is null or US.BLOQUEADO <> 'S'))",
      "where TK.ACCESS_TOKEN = " + SqlString(FACCESS_TOKEN),
      "group by TK.USUARIO",
  };
}

namespace user_token {

void TOrvQryUserLogin::SetUSER_NAME(std::string_view value) { FUSER_NAME = TrimText(UpperCase(value)); }

bool TOrvQryUserLogin::HasPassword() const { return !TrimText(Fields(1).AsString()).empty(); }

std::string TOrvQryUserLogin::GetPWS() const {
  return TOrvLibHash::Sha256Hex(UpperCase(TrimText(Fields(1).AsString())));
}

bool TOrvQryUserLogin::OpenOrThrow() {
  BuildSQL();
  DataSet().Open();
  return DataSet().RowsAffected() > 0;
}

void TOrvQryUserLogin::BuildSQL() {
  SQL() = {
      "select",
      "  US.CODIGO,",
      "  US.SENHA",
      "from USUARIOS US",
      "where US.USUARIO = " + SqlString(FUSER_NAME),
      "and (US.BLOQUEADO is null or US.BLOQUEADO <> 'S')",
      "order by US.USUARIO, US.BLOQUEADO",
  };
}

}  // namespace user_token
}  // namespace orv
