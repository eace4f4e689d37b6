/*
 * Builds the SQL reads behind a sales app's remote classes for a user's branches, payment terms,
 * charge types and receivables. Setters store criteria in the object, a later read turns them into
 * conditions in the shared text FSql and hands the statement to Rows, and Default clears the
 * criteria where a class has any. A setter must therefore come before the read it is to narrow.
 * The per-user lists are keyed by the session's user rather than by the number the caller passes.
 * A converter at the end turns a JSON object into the due date interval that the receivables reads
 * use.
 */
#include "srv_orvrep_users.h"

#include "sql_text.h"
#include "text_utils.h"

namespace orv {
namespace {

using remote::Method;

}  // namespace

// ---------------------------------------------------------------- branches

const remote::ClassInfo& TOrvSrvDbaOrvAdmUsuariosFiliais::RemoteClass() {
  using C = TOrvSrvDbaOrvAdmUsuariosFiliais;
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid.
  static const auto info = remote::ClassInfo::Of<C>(
      "TOrvSrvDbaOrvAdmUsuariosFiliais",
      OrvRepMethods<C>({Method("SetCodigoFilial", &C::SetCodigoFilial), Method("GetFiliais", &C::GetFiliais),
                        Method("GetLogosFiliais", &C::GetLogosFiliais)}));
  return info;
}

void TOrvSrvDbaOrvAdmUsuariosFiliais::Default() {
  TOrvSrvDbaOrvRepBase::Default();
  // 0 switches the filter off, because GetFiliais narrows only for a code above 0.
  FCodigoFilial = 0;
}

remote::TableStream TOrvSrvDbaOrvAdmUsuariosFiliais::GetFiliais(std::int32_t) {
  // The method's argument is unnamed and ignored: whatever number the caller sends, the rows are
  // those of the session's user. The assignment also drops the text an earlier read left in FSql.
  FSql = "where UF.USUARIO = " + std::to_string(SessionUser()) + "\r\n";
  if (FCodigoFilial > 0) FSql += "and UF.CODIGO_FILIAL = " + std::to_string(FCodigoFilial) + "\r\n";
  // The list view may still name a branch deleted from FILIAL: such a branch
  // is neither offered nor taken for an order.
  FSql += "and exists (select 1 from FILIAL FI where FI.CODIGO = UF.CODIGO_FILIAL)\r\n";
  // Trim takes off the line break that ends the last condition, so the order by needs its own
  // leading space.
  return Rows(
      "select UF.USUARIO, UF.CODIGO_FILIAL, UF.EMITIR_ECF, UF.EMITIR_NF, UF.FANTASIA, UF.RAZAO_SOCIAL, UF.CNPJ, "
      "UF.IE, UF.IM, UF.ENDER_LOGRADOURO, UF.ENDER_NUMERO, UF.ENDER_COMPLEMENTO, UF.ENDER_BAIRRO, UF.ENDER_CIDADE, "
      "UF.ENDER_UF, UF.ENDER_CEP, UF.TELEFONE, UF.FAX, UF.EMAIL, UF.HTTP from VWS_ORVREP_USUARIOS_FILIAL UF " +
      std::string(Trim(FSql)) + " order by UF.CODIGO_FILIAL");
}

remote::TableStream TOrvSrvDbaOrvAdmUsuariosFiliais::GetLogosFiliais(std::int32_t) {
  // The inner join leaves out links to a branch that is no longer in FILIAL, as the exists test
  // does in GetFiliais. The filter set by SetCodigoFilial has no effect here.
  return Rows(SqlLines({"select", "   FI.CNPJ as CNPJ_FILIAL", "  ,FI.ORVREP_LOGO_ROMANEIO", "from USUARIO_FILIAL UF",
                        "inner join FILIAL FI on (FI.CODIGO = UF.CODIGO_FILIAL)",
                        "where UF.CODIGO_USUARIO = " + std::to_string(SessionUser()),
                        "order by UF.CODIGO_FILIAL"}));
}

// ---------------------------------------------------------------- payment terms

const remote::ClassInfo& TOrvSrvDbaOrvAdmUsuariosCondPgto::RemoteClass() {
  using C = TOrvSrvDbaOrvAdmUsuariosCondPgto;
  static const auto info = remote::ClassInfo::Of<C>(
      "TOrvSrvDbaOrvAdmUsuariosCondPgto",
      OrvRepMethods<C>({Method("SetCondPgto", &C::SetCondPgto), Method("GetCondPgtos", &C::GetCondPgtos)}));
  return info;
}

void TOrvSrvDbaOrvAdmUsuariosCondPgto::Default() {
  TOrvSrvDbaOrvRepBase::Default();
  FCondPgto = 0;
}

remote::TableStream TOrvSrvDbaOrvAdmUsuariosCondPgto::GetCondPgtos(std::int32_t) {
  // As with the branches, the argument is ignored and the session's user decides.
  FSql = "where USUARIO = " + std::to_string(SessionUser()) + "\r\n";
  if (FCondPgto > 0) FSql += "and COND_PGTO = " + std::to_string(FCondPgto) + "\r\n";
  return Rows("select USUARIO, COND_PGTO, UMOVME_ID, DESCRICAO_COND_PGTO,  PARCELAS from VWS_ORVREP_USUARIOS_CONDPGTO " +
              std::string(Trim(FSql)) + " order by DESCRICAO_COND_PGTO");
}

const remote::ClassInfo& TOrvSrvDbaOrvAdmCondicoesPagamentos::RemoteClass() {
  using C = TOrvSrvDbaOrvAdmCondicoesPagamentos;
  static const auto info = remote::ClassInfo::Of<C>(
      "TOrvSrvDbaOrvAdmCondicoesPagamentos",
      OrvRepMethods<C>({Method("SetCondPgto", &C::SetCondPgto),
                        Method("GetCondicoesPagamentos", &C::GetCondicoesPagamentos)}));
  return info;
}

void TOrvSrvDbaOrvAdmCondicoesPagamentos::Default() {
  TOrvSrvDbaOrvRepBase::Default();
  FCondPgto = 0;
}

// Not tied to a user, unlike GetCondPgtos. Without a filter FSql stays empty and the statement
// ends after the view's name; there is no order by, so callers can't count on a row order.
remote::TableStream TOrvSrvDbaOrvAdmCondicoesPagamentos::GetCondicoesPagamentos() {
  FSql.clear();
  if (FCondPgto > 0) FSql += WhereOrAnd() + "COND_PGTO = " + std::to_string(FCondPgto) + "\r\n";
  return Rows("select COND_PGTO, DESCRICAO, PARCELAS from VWS_ORVREP_CONDICOES_PAGAMENTO " + std::string(Trim(FSql)));
}

// ---------------------------------------------------------------- charge types

const remote::ClassInfo& TOrvSrvDbaOrvAdmUsuariosTiposCobranca::RemoteClass() {
  using C = TOrvSrvDbaOrvAdmUsuariosTiposCobranca;
  static const auto info = remote::ClassInfo::Of<C>(
      "TOrvSrvDbaOrvAdmUsuariosTiposCobranca",
      OrvRepMethods<C>(
          {Method("SetTipoCobranca", &C::SetTipoCobranca), Method("GetTiposCobrancas", &C::GetTiposCobrancas)}));
  return info;
}

void TOrvSrvDbaOrvAdmUsuariosTiposCobranca::Default() {
  TOrvSrvDbaOrvRepBase::Default();
  FTipoCobranca.clear();
}

void TOrvSrvDbaOrvAdmUsuariosTiposCobranca::SetTipoCobranca(const std::string& Value) {
  // Blanks go before the cut, so leading ones don't use up the three characters kept: " bol1 "
  // becomes "BOL".
  FTipoCobranca = AsciiUpperCase(Trim(Value)).substr(0, 3);
}

remote::TableStream TOrvSrvDbaOrvAdmUsuariosTiposCobranca::GetTiposCobrancas(std::int32_t) {
  FSql = "where USUARIO = " + std::to_string(SessionUser()) + "\r\n";
  // An empty code adds no condition, and the user's whole list comes back.
  if (!Trim(FTipoCobranca).empty()) FSql += WhereOrAnd() + "TIPO_COBRANCA = " + SqlQuoted(FTipoCobranca) + "\r\n";
  return Rows("select USUARIO, TIPO_COBRANCA, UMOVME_ID, DESCRICAO_TIPO_COBRANCA from VWS_ORVREP_USUARIOS_TIPOCOB " +
              std::string(Trim(FSql)) + " order by DESCRICAO_TIPO_COBRANCA");
}

const remote::ClassInfo& TOrvSrvDbaOrvAdmTiposCobrancas::RemoteClass() {
  using C = TOrvSrvDbaOrvAdmTiposCobrancas;
  static const auto info = remote::ClassInfo::Of<C>(
      "TOrvSrvDbaOrvAdmTiposCobrancas", OrvRepMethods<C>({Method("GetTiposCobrancas", &C::GetTiposCobrancas)}));
  return info;
}

remote::TableStream TOrvSrvDbaOrvAdmTiposCobrancas::GetTiposCobrancas() {
  return Rows("select TIPO_COBRANCA, DESCRICAO from VWS_ORVREP_TIPO_COBRANCA");
}

// ---------------------------------------------------------------- receivables

const remote::ClassInfo& TOrvSrvDbaOrvAdmReceberPendentes::RemoteClass() {
  using C = TOrvSrvDbaOrvAdmReceberPendentes;
  static const auto info = remote::ClassInfo::Of<C>(
      "TOrvSrvDbaOrvAdmReceberPendentes",
      OrvRepMethods<C>({Method("SetVencimento", &C::SetVencimento), Method("SetPessoa", &C::SetPessoa),
                        Method("SetListTipoCobranca", &C::SetListTipoCobranca),
                        Method("GetReceberDados", &C::GetReceberDados),
                        Method("GetReceberTitulos", &C::GetReceberTitulos),
                        Method("GetReceberVencidos", &C::GetReceberVencidos)}));
  return info;
}

void TOrvSrvDbaOrvAdmReceberPendentes::Default() {
  // Resets the criteria that GetReceberDados and GetReceberTitulos share; GetReceberVencidos uses
  // none of them.
  TOrvSrvDbaOrvRepBase::Default();
  FVencimento = {};
  FTipoPessoa.clear();
  FCodigoPessoa = 0;
  FListTipoCobranca.clear();
}

// The two values work as a pair: BuildReceberFilter ignores them unless the type is not blank and
// the code is above 0.
void TOrvSrvDbaOrvAdmReceberPendentes::SetPessoa(const std::string& ATipo, std::int32_t ACodigo) {
  FTipoPessoa = std::string(Trim(ATipo));
  FCodigoPessoa = ACodigo;
}

// Replaces the earlier list, and a blank text removes the filter. Codes are quoted one by one,
// because a single literal around the whole text would be compared as one code. "BOL,CHQ" is
// stored as 'BOL','CHQ', ready to go inside in(...).
void TOrvSrvDbaOrvAdmReceberPendentes::SetListTipoCobranca(const std::string& Value) {
  FListTipoCobranca.clear();
  const std::string text(Trim(Value));
  if (text.empty()) return;
  std::size_t from = 0;
  while (true) {
    const auto comma = text.find(',', from);
    if (!FListTipoCobranca.empty()) FListTipoCobranca += ',';
    // For the last code find returns npos, which as a length takes the rest of the text. With
    // "A,B" the first pass takes 1 character from 0, the second everything from 2.
    FListTipoCobranca += SqlQuoted(std::string_view(text).substr(from, comma == std::string::npos ? comma : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
}

// Makes the where clause for both pending reads, so their statements must keep the aliases RP and
// EM.
std::string TOrvSrvDbaOrvAdmReceberPendentes::BuildReceberFilter() {
  FSql.clear();
  // With the callers' left join this keeps only the titles that have no 'REC' row in
  // EMAILS_MOVIMENTO.
  FSql += WhereOrAnd() + "EM.LANCAMENTO is null\r\n";
  // Both dates must be set: an interval with only one end is ignored, not treated as open. Between
  // includes both ends.
  if (FVencimento.DataInicial > 0 && FVencimento.DataFinal > 0) {
    FSql += WhereOrAnd() + "RP.DATA_VENCIMENTO between " + SqlMdyDateTime(FVencimento.DataInicial) + " and " +
            SqlMdyDateTime(FVencimento.DataFinal) + "\r\n";
  }
  if (!FTipoPessoa.empty() && FCodigoPessoa > 0) {
    FSql += WhereOrAnd() + "RP.TIPO_PESSOA = " + SqlQuoted(FTipoPessoa) + "\r\n";
    FSql += WhereOrAnd() + "RP.CODIGO_PESSOA = " + std::to_string(FCodigoPessoa) + "\r\n";
  }
  if (!FListTipoCobranca.empty()) FSql += WhereOrAnd() + "RP.TIPO_COBRANCA in(" + FListTipoCobranca + ")\r\n";
  // a rep reads his customers' titles only, as his customer list shows them
  if (const auto scope = RepCustomersCondition("RP.CODIGO_PESSOA"))
    FSql += WhereOrAnd() + "RP.TIPO_PESSOA = 'CLI' and " + *scope + "\r\n";
  return std::string(Trim(FSql));
}

remote::TableStream TOrvSrvDbaOrvAdmReceberPendentes::GetReceberDados() {
  // The test on EM.MOVIMENTO has to stay in the join. Moved to the where clause, it would
  // contradict EM.LANCAMENTO is null and no row would be left. Distinct folds a person's titles at
  // a branch into one row when the selected columns agree.
  return Rows(
      "select distinct   RP.TIPO_PESSOA,   RP.CODIGO_PESSOA,   RP.CODIGO_FILIAL,   RP.FANTASIA_FILIAL,   "
      "RP.TELEFONE_FILIAL,   RP.HOST_FILIAL,   RP.EMAIL_FILIAL,   RP.EMAIL_PESSOA,  RP.NOME_PESSOA from "
      "VWS_ORVREP_RECEBER_PENDENTES RP left outer join EMAILS_MOVIMENTO EM on (RP.LANCAMENTO = EM.LANCAMENTO and "
      "EM.MOVIMENTO = 'REC') " +
      BuildReceberFilter() + "\r\norder by RP.TIPO_PESSOA, RP.CODIGO_PESSOA ");
}

// Lists single titles under the same filter as GetReceberDados, so passing a row's TIPO_PESSOA and
// CODIGO_PESSOA to SetPessoa narrows this read to that person's titles.
remote::TableStream TOrvSrvDbaOrvAdmReceberPendentes::GetReceberTitulos() {
  return Rows(
      "select   RP.LANCAMENTO,   RP.DOCUMENTO,   RP.NUMERO_ORDEM,   RP.DATA_EMISSAO,   RP.DATA_VENCIMENTO,   "
      "RP.VALOR_PRINCIPAL,   RP.NUMERO_PEDIDO from VWS_ORVREP_RECEBER_PENDENTES RP left outer join EMAILS_MOVIMENTO "
      "EM on (RP.LANCAMENTO = EM.LANCAMENTO and EM.MOVIMENTO = 'REC') " +
      BuildReceberFilter() + "\r\norder by RP.DATA_VENCIMENTO, RP.LANCAMENTO");
}

remote::TableStream TOrvSrvDbaOrvAdmReceberPendentes::GetReceberVencidos(std::int32_t) {
  // The comparison with Date() is strict, so a title due today is not yet overdue: on 10 March the
  // latest due date listed is 9 March.
  std::vector<std::string> lines{"select distinct",          "  RV.NUMERO_DOCUMENTO,",      "  RV.DATA_VENCIMENTO,",
                                 "  RV.VALOR_RECEBER,",      "  RV.VENDEDOR_UM,",           "  RV.VENDEDOR_DOIS,",
                                 "  RV.CODIGO_CLIENTE,",     "  RV.CODIGO_CLIENTE_ORVREP,", "  RV.CODIGO_PEDIDO,",
                                 "  RV.CODIGO_FATURA,",      "  RV.EMISSAO_PEDIDO,",        "  RV.NOTA_FISCAL",
                                 "from VWS_ORVREP_RECEBER_VENCIDOS RV", "where RV.VALOR_RECEBER > 0",
                                 "and RV.DATA_VENCIMENTO < " + SqlDottedDate(Date())};
  // A user who may not see others' data gets the rows where the session's salesman is VENDEDOR_UM;
  // VENDEDOR_DOIS is returned but not tested. The condition must be added before the order by
  // line.
  if (!GetVisualizarOutros(SessionUser())) lines.push_back("and RV.VENDEDOR_UM = " + std::to_string(SessionVendedor()));
  lines.push_back("order by RV.CODIGO_CLIENTE, RV.VENDEDOR_UM, RV.DATA_VENCIMENTO");
  FSql = SqlLines(lines);
  return Rows(FSql);
}

}  // namespace orv

namespace orv::remote {

// Throws when the value holds no JSON or the JSON is not an object.
TOrvIntervData ValueTraits<TOrvIntervData>::From(Value& v) {
  const auto& object = std::get<boost::json::value>(v).as_object();
  // A missing or null field gives 0, which BuildReceberFilter takes as not set; a text, even one
  // with digits, is refused with the field's name. {"DataInicial": 45000} gives 45000 and 0, so no
  // due date filter applies.
  const auto day = [&](std::string_view name) -> TDateTime {
    const auto* field = object.if_contains(name);
    if (!field || field->is_null()) return 0;
    if (field->is_number()) return field->to_number<double>();
    throw BadValue("\"" + std::string(name) + "\" deve ser um número de dias");
  };
  return {day("DataInicial"), day("DataFinal")};
}

}  // namespace orv::remote
