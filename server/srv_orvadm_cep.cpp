#include "srv_orvadm_cep.h"

#include "cmm_funcoes.h"
#include "sql_text.h"
#include "text_utils.h"

namespace orv {

std::int32_t TOrvSrvDbaOrvAdmCep::GetCodigoIbge(const std::string& ANomeCidade, const std::string& AUF) {
  if (Trim(ANomeCidade).empty() || Trim(AUF).empty()) return -1;
  const std::string cidade = UpperCase(TOrvLibCmmFuncoes::RemoverAcentos(ANomeCidade));
  const std::string uf = UpperCase(std::string(Trim(AUF)));
  // a name and state two codes share: the last by code, wherever the rows lie
  const auto rows = remote::ReadWhole(Rows("select C.CODIGO from CEP C where C.CIDADE = " + SqlQuoted(cidade) + " " +
                                           "and C.UF = " + SqlQuoted(uf) + " order by C.CODIGO"));
  if (rows.rows.empty()) return -1;
  const auto& cell = rows.rows.back()[0];
  if (const auto* v = std::get_if<std::int32_t>(&cell)) return *v;
  if (const auto* v = std::get_if<std::int16_t>(&cell)) return *v;
  if (const auto* v = std::get_if<std::int64_t>(&cell)) return static_cast<std::int32_t>(*v);
  return -1;
}

}  // namespace orv
