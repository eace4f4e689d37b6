/*
 * Answers the sales app's reads of customers, addresses, phones, collections, products, sizes,
 * prices and stock by composing SQL text and returning the rows as table streams, with a few small
 * updates beside them. A caller sets filters on an object and then calls a read; the filters stay
 * in the object's fields until Default or a method that clears them runs. Incremental reads hand
 * the caller's date to ChangedSince, which settles the real starting moment, and StampLiteral
 * writes that moment into the statement. Customer data is narrowed by the salesman's reach, while
 * product, price and stock lists are narrowed by branch through the collection.
 */
#include "srv_orvrep_sync.h"

#include <atomic>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "changed_since.h"
#include "cmm_funcoes.h"
#include "fb_error.h"
#include "lib_hash.h"
#include "remote_session.h"
#include "sql_text.h"
#include "text_utils.h"
#include "warning_log.h"

namespace orv {
namespace {

using remote::Method;

// Product filters pass through here before they are compared, so " ab1 " set by a caller looks for
// "AB1".
std::string UpperTrim(const std::string& value) { return AsciiUpperCase(std::string(Trim(value))); }

// Two digits of a size position.
std::string Pos2(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// One flag for the whole process, atomic because sessions may fail at the same moment: the first
// exchange(true) gets false and logs, later ones get true and stay quiet.
std::atomic<bool> g_linksTold{false};

// To the whole second below: a literal holds seconds only.
TDateTime WholeSecond(TDateTime value) { return std::floor(value * 86400.0 + 1e-6) / 86400.0; }

// The list a read serves (AWhole); none for a look-up narrowed to one row.
std::optional<std::string_view> ListServed(bool AWhole, std::string_view AList) {
  // An empty optional leaves the served list unset in ChangedSince, so a look-up of one customer
  // or product is not presented as a serving of the whole list.
  return AWhole ? std::optional(AList) : std::nullopt;
}

// Stamps up to the end of the database's today.
constexpr std::string_view kBeforeDbTomorrow = " < cast('TOMORROW' as date)";

}  // namespace

// ---------------------------------------------------------------- incremental reads

TChangedSince TOrvSrvDbaOrvRepSync::ChangedSince(TDateTime ADataUpdate, std::optional<std::string_view> AList,
                                                 std::string_view AArguments) {
  // The date sent by the caller is not used as it stands: ChangedSinceStart receives it with the
  // user and the list being served, and the reads use the Start it gives back. Reads call this for
  // a full load too (date zero), so that the full load is also reported with its list.
  const std::int32_t user = SessionUser();
  std::string device;
  // The device key is passed on as its SHA-256 digest, not as text. With no current session, or
  // with an empty key, the device stays an empty string and the read goes on.
  if (const auto session = remote::CurrentSession())
    if (const auto key = session->GetData(remote::kSessionDevice); key && !key->empty())
      device = TOrvLibHash::Sha256Hex(*key);
  std::optional<TServedList> served;
  // A served list is described by user, list name, arguments and device. The arguments matter
  // because one list name can return different rows: prices pass their list of tables here, and
  // stock passes its branch.
  if (AList) served = TServedList{user, *AList, AArguments, device};
  return ChangedSinceStart(GetDBXConnection(), ADataUpdate, "Usuário " + std::to_string(user), served);
}

std::string TOrvSrvDbaOrvRepSync::StampLiteral(const TChangedSince& ASince) {
  return SqlMdyDateTime(WholeSecond(ASince.Start));
}

// ---------------------------------------------------------------- customers

const remote::ClassInfo& TOrvSrvDbaOrvAdmClientes::RemoteClass() {
  using C = TOrvSrvDbaOrvAdmClientes;
  // Built once, on the first call, and shared from then on. The quoted names are what remote
  // callers use, so renaming one changes the protocol. FindClienteCpfCnpj, which looks beyond the
  // caller's own customers, is not in this list.
  static const auto info = remote::ClassInfo::Of<C>(
      "TOrvSrvDbaOrvAdmClientes", OrvRepMethods<C>({Method("GetClientes", &C::GetClientes),
                                                    Method("GetClientesCpfCnpj", &C::GetClientesCpfCnpj),
                                                    Method("GetClienteCpfCnpj", &C::GetClienteCpfCnpj),
                                                    Method("SetUpdate", &C::SetUpdate)}));
  return info;
}

void TOrvSrvDbaOrvAdmClientes::Default() {
  TOrvSrvDbaOrvRepBase::Default();
  // Without this, a document left by GetClientesCpfCnpj would keep narrowing later calls of
  // GetClientes to one customer.
  FFtrCnpjCpf.clear();
}

// Finds customers that are new to the salesman although their own record did not change. It brings
// ORV_VENDEDOR_CLIENTES in line with the present links, then returns a condition on VISTO, the
// moment a link was first noticed. A customer untouched for years but linked since the last read
// has a recent VISTO and is therefore sent. The caller places the returned text inside its own
// "or".
std::string TOrvSrvDbaOrvAdmClientes::LinkedSince(std::int32_t AVendedor, const std::string& ASince) {
  const std::string v = std::to_string(AVendedor);
  // the links that give the user a customer: those on his branches
  const std::string onBranches = " and X.FILIAL in(" + RepReach().branches + ")";
  // Keeping the record is a help, not a condition, of the customer read: a failure of either
  // statement is caught below and answered with a wider condition instead of stopping the read.
  try {
    // The distinct is needed because a customer can be linked on several branches, which would
    // give the same salesman and customer pair twice. The not exists leaves known links alone, so
    // their VISTO keeps the first moment and they are not sent again at each read.
    Execute("insert into ORV_VENDEDOR_CLIENTES (VENDEDOR, CLIENTE, VISTO) select distinct X.VENDEDOR, X.CLIENTE, "
            "current_timestamp from CLIENTES_VENDEDOR_FILIAL X where X.VENDEDOR = ?" + onBranches +
                " and not exists(select 1 from ORV_VENDEDOR_CLIENTES V where V.VENDEDOR = X.VENDEDOR and V.CLIENTE = "
                "X.CLIENTE)",
            {AVendedor});
    // Forgets links that are gone, including those left only on branches outside the user's reach.
    // If such a link comes back later, the insert above gives it a new VISTO and the customer is
    // sent again.
    Execute("delete from ORV_VENDEDOR_CLIENTES V where V.VENDEDOR = ? and not exists(select 1 from "
            "CLIENTES_VENDEDOR_FILIAL X where X.VENDEDOR = V.VENDEDOR and X.CLIENTE = V.CLIENTE" + onBranches + ")",
            {AVendedor});
    return "CL.CLIENTE in(select V.CLIENTE from ORV_VENDEDOR_CLIENTES V where V.VENDEDOR = " + v +
           " and V.VISTO >= " + ASince + ")";
  } catch (const std::exception& e) {
    // without the record: every link of the salesman; another session writing the same links now is not told
    const auto* fbError = dynamic_cast<const fb::FbError*>(&e);
    // A lock conflict or a duplicate key means that another session is recording the same links at
    // this moment. The wider condition below still serves this read, but there is nothing to warn
    // about.
    const bool raced = fbError && (fbError->kind() == fb::ErrorKind::LockConflict ||
                                   fbError->kind() == fb::ErrorKind::UniqueKey);
    // The order of the two tests matters: for a race the && stops before the exchange, so the
    // single warning of the process is kept for a real failure such as a missing table.
    if (!raced && !g_linksTold.exchange(true))
      LogWarning("ORV_VENDEDOR_CLIENTES não lida ou não gravada (" + std::string(e.what()) +
                 "): as leituras incrementais de clientes trazem todos os clientes ligados ao vendedor em "
                 "CLIENTES_VENDEDOR_FILIAL; execute service_tables.sql");
    // Ignores ASince and takes every link on the user's branches, so the read repeats customers
    // already sent rather than missing a newly linked one.
    return "CL.CLIENTE in(select X.CLIENTE from CLIENTES_VENDEDOR_FILIAL X where X.VENDEDOR = " + v + onBranches +
           ")";
  }
}

// The unnamed second argument has no effect on the rows: whose customers are returned is decided
// from the session, not from a number the caller sends.
remote::TableStream TOrvSrvDbaOrvAdmClientes::GetClientes(remote::DateTime ADataUpdate, std::int32_t) {
  std::vector<std::string> filter;
  std::int32_t restricted = 0;  // the salesman a user who may not see others is restricted to
  // When the user may see others' customers, or has no salesman of his own, restricted stays 0;
  // then neither the salesman condition nor the search for new links is added.
  if (!GetVisualizarOutros(SessionUser()) && SessionVendedor() > 0) {
    restricted = SessionVendedor();
    filter.push_back("and " + RepCustomerRowCondition("CL.CLIENTE", "CL.VENDEDOR_UM", "CL.VENDEDOR_DOIS"));
  }
  const auto changed = ChangedSince(ADataUpdate.days, ListServed(FFtrCnpjCpf.empty(), "GetClientes"));
  if (ADataUpdate.days > 0) {
    const std::string since = StampLiteral(changed);
    // The outer parentheses hold the "or" together. Without them the linked customers would escape
    // the salesman condition before it and the document condition after it. The upper bound leaves
    // out rows stamped after the database's today; it applies to DATA_UPDATE and not to the links.
    filter.push_back("and ((CL.DATA_UPDATE >= " + since + " and CL.DATA_UPDATE" + std::string(kBeforeDbTomorrow) +
                     ")" + (restricted > 0 ? " or " + LinkedSince(restricted, since) : "") + ")");
  }
  if (!FFtrCnpjCpf.empty()) filter.push_back("and CL.CNPJ = " + SqlQuoted(FFtrCnpjCpf));
  std::string sql =
      "select CL.CLIENTE, CL.PESSOA, CL.FANTASIA, CL.RAZAO_SOCIAL, CL.CNPJ, CL.IE, CL.IM, CL.CONTATO, CL.EMAIL, "
      "CL.HTTP, CL.OBSERVACOES, CL.VENDEDOR_UM, CL.VENDEDOR_DOIS, CL.DATA_UPDATE, CL.ORVREP_CLIENTE, "
      "CL.CLIENTE_SITUACAO, CL.LIMITE_TOTAL, CL.LIMITE_UTILIZADO, CL.TIPO, CL.ORIGEM, CL.CODIGO, CL.ENDER_LOGRAD, "
      "CL.ENDER_NUMERO, CL.ENDER_COMPLEM, CL.ENDER_BAIRRO, CL.ENDER_NOME_CIDADE, CL.ENDER_CODIGO_CIDADE, "
      "CL.ENDER_UF, CL.ENDER_CEP, CL.DDD_TELEFONE, CL.NUMERO_TELEFONE, CL.DDD_FAX, CL.NUMERO_FAX, CL.DDD_CELULAR, "
      "CL.NUMERO_CELULAR, CL.SEXO, CL.ENDCOB_LOGRAD, CL.ENDCOB_NUMERO, CL.ENDCOB_COMPLEM, CL.ENDCOB_BAIRRO, "
      "CL.ENDCOB_NOME_CIDADE, CL.ENDCOB_UF, CL.ENDCOB_CEP, CL.ENDENTR_LOGRAD, CL.ENDENTR_NUMERO, "
      "CL.ENDENTR_COMPLEM, CL.ENDENTR_BAIRRO, CL.ENDENTR_NOME_CIDADE, CL.ENDENTR_UF, CL.ENDENTR_CEP "
      "from VWS_ORVREP_CLIENTES CL ";
  // Each filter line begins with "and", so a first condition is needed for them to follow. With no
  // filter there is no where at all, and the CLIENTE > 0 test is then not applied either.
  if (!filter.empty()) sql += "where CL.CLIENTE > 0 " + SqlLines(filter);
  return Rows(sql);
}

remote::TableStream TOrvSrvDbaOrvAdmClientes::GetClientesCpfCnpj(const std::string& ACpfCnpj) {
  // The filter remains set after this call, so a following GetClientes on the same object is still
  // limited to this document until Default or ClienteCpfCnpj clears it.
  FFtrCnpjCpf = TOrvLibCmmFuncoes::ToCpfCnpj(ACpfCnpj);
  return GetClientes({}, 0);
}

std::int32_t TOrvSrvDbaOrvAdmClientes::GetClienteCpfCnpj(const std::string& CpfCnpj) {
  return ClienteCpfCnpj(CpfCnpj, true);
}

// Finds the customer whichever salesman it belongs to, where GetClienteCpfCnpj answers 0 for one
// outside the caller's reach. A caller must not pass this number on as if the user were entitled
// to see it.
std::int32_t TOrvSrvDbaOrvAdmClientes::FindClienteCpfCnpj(const std::string& CpfCnpj) {
  return ClienteCpfCnpj(CpfCnpj, false);
}

// Shared by the scoped and the unscoped look-up. The result is 0 when the document is blank, when
// no row matches, or when the match lies outside the scope; the caller cannot tell these apart.
std::int32_t TOrvSrvDbaOrvAdmClientes::ClienteCpfCnpj(const std::string& CpfCnpj, bool AScoped) {
  const std::string document = TOrvLibCmmFuncoes::ToCpfCnpj(CpfCnpj);
  FFtrCnpjCpf.clear();
  if (Trim(CpfCnpj).empty()) return 0;
  // one value, read whole even while the server stops: an order in hand goes on with it
  std::int32_t code = 0;
  const auto scope = AScoped ? RepCustomersCondition("CLIENTE") : std::nullopt;
  // Several customers may carry the same document; the descending order makes the highest number
  // win, so of customers 12 and 40 the answer is 40.
  Read("select first 1 skip 0 CLIENTE from VWS_ORVREP_CLIENTES where CNPJ = " + SqlQuoted(document) +
           (scope ? " and " + *scope : "") + " order by CLIENTE desc",
       [&code](fb::ResultSet& reader) {
         if (reader.next() && !reader.isNull(0)) code = static_cast<std::int32_t>(reader.getInt64(0));
       });
  return code;
}

// A text with no digit at all cannot be a CPF or CNPJ, so it is kept as typed apart from the
// blanks around it. Anything with a digit takes the same form as the look-ups use, so that both
// compare alike.
std::string TOrvSrvDbaOrvAdmClientes::DocumentoCliente(const std::string& ACpfCnpj) {
  if (TOrvLibCmmFuncoes::ToOnlyNumber(ACpfCnpj).empty()) return std::string(Trim(ACpfCnpj));
  return TOrvLibCmmFuncoes::ToCpfCnpj(ACpfCnpj);
}

void TOrvSrvDbaOrvAdmClientes::SetUpdate(std::int64_t ClienteOrigem, std::int64_t ClienteOrvRep) {
  std::string sql = "update CLIENTES set ORVREP_CLIENTE = ? where CODIGO = ?";
  // The values follow the order of the question marks, which is the reverse of the method's
  // arguments: first the number to store, then the customer that receives it.
  std::vector<std::int64_t> params{ClienteOrvRep, ClienteOrigem};
  // The reach is part of the update itself, so the check and the write cannot drift apart. The
  // column names are those of the CLIENTES table, not those of the view GetClientes reads.
  if (const auto reach = RepCustomerRowCondition("CODIGO", "VEND_COD_01", "VEND_COD_02"); !reach.empty()) {
    sql += " and " + reach;
  }
  // No row updated means either an unknown customer or one outside the user's reach. Both give the
  // same message, so the answer does not reveal that another salesman's customer exists.
  if (Execute(sql, params) == 0) {
    std::string message(kMsgNaoCadastrado);
    // The message must contain "%s": were it removed from the constant, find would return npos and
    // replace would throw std::out_of_range in place of this error.
    message.replace(message.find("%s"), 2, "Cliente");
    throw std::runtime_error(message);
  }
}

const remote::ClassInfo& TOrvSrvDbaOrvAdmClientesEnderecos::RemoteClass() {
  using C = TOrvSrvDbaOrvAdmClientesEnderecos;
  static const auto info = remote::ClassInfo::Of<C>(
      "TOrvSrvDbaOrvAdmClientesEnderecos",
      OrvRepMethods<C>({Method("GetClientesEnderecos", &C::GetClientesEnderecos)}));
  return info;
}

remote::TableStream TOrvSrvDbaOrvAdmClientesEnderecos::GetClientesEnderecos(std::int32_t CodigoCliente) {
  // A customer outside the caller's reach gives an empty list, not an error. With no scope to
  // apply, the condition is left out and the customer number alone decides.
  const auto scope = RepCustomersCondition("VSCE.CODIGO");
  return Rows(
      "select VSCE.TIPO, VSCE.ORIGEM, VSCE.CODIGO, VSCE.ENDER_LOGRAD, VSCE.ENDER_NUMERO, VSCE.ENDER_COMPLEM, "
      "VSCE.ENDER_BAIRRO, VSCE.ENDER_NOME_CIDADE, VSCE.ENDER_CODIGO_CIDADE, VSCE.ENDER_UF, VSCE.ENDER_CEP, "
      "VSCE.ORVREP_CLIENTE from VWS_ORVREP_CLIENTES_ENDERECOS VSCE where VSCE.CODIGO = " +
      std::to_string(CodigoCliente) + " and VSCE.TIPO = 1 and VSCE.ORIGEM = 1" + (scope ? " and " + *scope : ""));
}

const remote::ClassInfo& TOrvSrvDbaOrvAdmTelefones::RemoteClass() {
  using C = TOrvSrvDbaOrvAdmTelefones;
  static const auto info = remote::ClassInfo::Of<C>("TOrvSrvDbaOrvAdmTelefones",
                                                    OrvRepMethods<C>({Method("GetTelefones", &C::GetTelefones)}));
  return info;
}

remote::TableStream TOrvSrvDbaOrvAdmTelefones::GetTelefones(std::int32_t, std::int32_t Codigo) {
  const auto scope = RepCustomersCondition("CODIGO");
  // The scope filters the rows the procedure returns, using its CODIGO column; a customer out of
  // reach therefore yields no phones. The first argument of the method is not used.
  return Rows("select TIPO, ORIGEM, CODIGO, DDD, TELEFONE from PRC_ORVREP_CLIENTES_TELEFONES(" +
              std::to_string(Codigo) + ")" + (scope ? " where " + *scope : ""));
}

// ---------------------------------------------------------------- collections

const remote::ClassInfo& TOrvSrvDbaOrvAdmColecoes::RemoteClass() {
  using C = TOrvSrvDbaOrvAdmColecoes;
  static const auto info = remote::ClassInfo::Of<C>(
      "TOrvSrvDbaOrvAdmColecoes",
      OrvRepMethods<C>({Method("SetCodigoColecao", &C::SetCodigoColecao), Method("GetColecoes", &C::GetColecoes)}));
  return info;
}

void TOrvSrvDbaOrvAdmColecoes::Default() {
  TOrvSrvDbaOrvRepBase::Default();
  FCodigoColecao = 0;
}

remote::TableStream TOrvSrvDbaOrvAdmColecoes::GetColecoes() {
  // The clause is appended to FSql, a field shared with other statements of the object, so text
  // left by an earlier read would otherwise end up in this one.
  FSql.clear();
  if (FCodigoColecao > 0) FSql += WhereOrAnd() + "COLECAO = " + std::to_string(FCodigoColecao) + "\r\n";
  return Rows("select COLECAO, DESCRICAO, DATA_INICIO, DATA_TERMINO from VWS_ORVREP_COLECOES " + FSql);
}

// ---------------------------------------------------------------- products

const remote::ClassInfo& TOrvSrvDbaOrvAdmProdutos::RemoteClass() {
  using C = TOrvSrvDbaOrvAdmProdutos;
  static const auto info = remote::ClassInfo::Of<C>(
      "TOrvSrvDbaOrvAdmProdutos",
      OrvRepMethods<C>({Method("SetCodigoProduto", &C::SetCodigoProduto),
                        Method("SetSincronizar", &C::SetSincronizar),
                        Method("GetProdutos", &C::GetProdutos),
                        Method("GetProdutosImagens", &C::GetProdutosImagens),
                        Method("GetProduto", &C::GetProduto),
                        Method("GetProdutoGrade", &C::GetProdutoGrade),
                        Method("GetTamanhosAll", &C::GetTamanhosAll),
                        Method("GetTamanhos", &C::GetTamanhos),
                        Method("GetImagens", &C::GetImagens),
                        Method("GetProdutosInativos", &C::GetProdutosInativos),
                        Method("GetCategoriasTemp", &C::GetCategoriasTemp),
                        Method("GetAvisos", &C::GetAvisos),
                        Method("SetUpdateCategoriaTemp", &C::SetUpdateCategoriaTemp),
                        Method("SetDeleteCategoriaTemp", &C::SetDeleteCategoriaTemp)}));
  return info;
}

void TOrvSrvDbaOrvAdmProdutos::Default() {
  TOrvSrvDbaOrvRepBase::Default();
  FCodigoProduto.clear();
  FSincronizar = false;
}

void TOrvSrvDbaOrvAdmProdutos::SetCodigoProduto(const std::string& Value) { FCodigoProduto = UpperTrim(Value); }

// Returns what follows the view's name in both product reads: the branch lines first, then the
// conditions. Those lines stand directly after the from, as in the price and stock statements, so
// they must come before any where. The result is also left in FSql, which WhereOrAnd and the next
// read work with.
std::string TOrvSrvDbaOrvAdmProdutos::BuildProdutosFilter(TDateTime DataUpdate, std::string_view AList) {
  FSql = SqlLines(BranchRestrictionLines("VWS_ORVREP_PRODUTOS.COLECAO"));
  const auto changed = ChangedSince(DataUpdate, ListServed(FCodigoProduto.empty(), AList));
  // In an incremental read a product with a null DATA_UPDATE fails both comparisons and is left
  // out; a full read (date zero) has no such test and returns it.
  if (DataUpdate > 0) {
    FSql += WhereOrAnd() + "DATA_UPDATE >= " + StampLiteral(changed) + " and DATA_UPDATE" +
            std::string(kBeforeDbTomorrow) + "\r\n";
  }
  if (!FCodigoProduto.empty()) FSql += WhereOrAnd() + "PRODUTO = " + SqlQuoted(FCodigoProduto) + "\r\n";
  if (FSincronizar) FSql += WhereOrAnd() + "SINCRONIZAR = " + SqlQuoted("S") + "\r\n";
  return FSql;
}

remote::TableStream TOrvSrvDbaOrvAdmProdutos::GetProdutos(remote::DateTime DataUpdate) {
  return Rows(
      "select PRODUTO, DESCRICAO, UNIDADE, GRADE, COLECAO, DATA_UPDATE, MARCA, DESCRICAO_COLECAO, TIPO, REFERENCIA, "
      "CODIGO_ORIGINAL, CODIGO_GRADE, TAMANHO_GRADE, DESCRICAO_GRADE, ATIVO, DESCONTO_MAXIMO, INTEGRACAO, "
      "SINCRONIZAR, PRE_VENDA, GRUPO, MAGENTO_CATEGORIA,PESO_PRODUTO,CODIGO_COR,DESCRICAO_COR,PRODUTO_PROMOCAO,"
      "TABELA_PROMOCIONAL,TERMINO_PROMOCAO,DATA_PREVENDA,INICIO_PROMOCAO,CODIGO_FILIAL,REFERENCIA_BASE,"
      "GERENCIA_ESTOQUE,TIPO_ENTREGA_ITEM,TEITEM_DESCRICAO,TEITEM_DIAS_ENTREGA  from VWS_ORVREP_PRODUTOS " +
      BuildProdutosFilter(DataUpdate.days, "GetProdutos"));
}

// Images are fetched apart from the product data, with the same filters but under their own list
// name, so the progress of one list is not taken for that of the other.
remote::TableStream TOrvSrvDbaOrvAdmProdutos::GetProdutosImagens(remote::DateTime DataUpdate) {
  return Rows(
      "select PRODUTO, cast(IMAGEM144X144 as BLOB SUB_TYPE TEXT segment size 16384) as IMAGEM144X144 from "
      "VWS_ORVREP_PRODUTOS " +
      BuildProdutosFilter(DataUpdate.days, "GetProdutosImagens"));
}

// The code is compared as sent, without the trimming and upper-casing of SetCodigoProduto, and the
// filters of the object play no part.
remote::TableStream TOrvSrvDbaOrvAdmProdutos::GetProduto(const std::string& ACodigoProduto) {
  return Rows(
      "select PR.CODIGO as CODIGO_PRODUTO, PR.DESCRICAO as DESCRICAO_PRODUTO,PR.UNIDADE as UNIDADE_PRODUTO "
      "from PRODUTO PR where PR.CODIGO = " +
      SqlQuoted(ACodigoProduto));
}

// Goes from the generated code of one size back to its product and size position: the argument is
// matched with CODIGO_GERADO, not with the product's own code. The left join keeps the row, with a
// null description, when the product is missing.
remote::TableStream TOrvSrvDbaOrvAdmProdutos::GetProdutoGrade(const std::string& ACodigoProduto) {
  return Rows(SqlLines({"select PIG.PRODUTO, PIG.POSICAO_GRADE, PR.DESCRICAO, PR.UNIDADE",
                        "from PRODUTO_INTEGRACAO_GRADE PIG", "left join PRODUTO PR on (PIG.PRODUTO = PR.CODIGO)",
                        "where PIG.CODIGO_GERADO = " + SqlQuoted(Trim(ACodigoProduto))}));
}

remote::TableStream TOrvSrvDbaOrvAdmProdutos::GetTamanhosAll() {
  // The group by returns a size name once even when several grids use it, so "M" in three grids is
  // one row.
  return Rows(SqlLines({"select PGT.TAMANHO", "from P_GRADE_TAMANHOS(-1) PGT", "group by PGT.TAMANHO"}));
}

remote::TableStream TOrvSrvDbaOrvAdmProdutos::GetTamanhos(std::int32_t ACodigoGrade) {
  return Rows(SqlLines({"select", "PGT.GRADE,", "PGT.POSICAO,", "PGT.TAMANHO",
                        "from P_GRADE_TAMANHOS(" + std::to_string(ACodigoGrade) + ") PGT"}));
}

remote::TableStream TOrvSrvDbaOrvAdmProdutos::GetImagens(const std::string& ACodigoProduto) {
  // The left joins keep an entry whose image or product row is missing, with nulls in those
  // columns, so a reader must expect an empty IMAGEM.
  return Rows(SqlLines({"select", "  PEI.PRODUTO,", "  PEI.ORDEM,", "  PEI.PRODUTO_IMAGEM,", "  PEI.DESCRICAO,",
                        "  PEI.ATIVO,", "  PEI.ARQUIVO_INTEGRACAO,", "  PRI.IMAGEM,", "  PRI.TIPO,",
                        "  (PR.DESCRICAO) as DESCRICAO_PRODUTO", "from PRODUTO_ECOMMERCE_IMAGENS PEI",
                        "left join PRODUTOS_IMAGENS PRI on (PEI.PRODUTO_IMAGEM = PRI.PRODUTO_IMAGEM)",
                        "left join PRODUTO PR on (PEI.PRODUTO = PR.CODIGO)",
                        "where PEI.PRODUTO = " + SqlQuoted(ACodigoProduto), "order by PEI.PRODUTO, PEI.ORDEM"}));
}

remote::TableStream TOrvSrvDbaOrvAdmProdutos::GetProdutosInativos() {
  // Lists products with no status in MAGENTO_PRODUTOS (no row, or a null STATUS) that are either
  // unsynchronised although they have an integration code, or inactive. The coalesce counts a null
  // as 'N': a 'PA' product with INTEGRACAO '77' and no SINCRONIZAR value is listed. The group by
  // removes repeats that the joins may cause.
  return Rows(SqlLines({"select PR.CODIGO as PRODUTO, PE.INTEGRACAO, MP.SKU, MP.STATUS", "from PRODUTO PR",
                        "left join PRODUTO_ECOMMERCE PE on (PR.CODIGO = PE.PRODUTO)",
                        "left join MAGENTO_PRODUTOS MP on (PR.CODIGO = MP.SKU)", "where", "  (MP.STATUS is null and",
                        "   PR.CODIGO <> '0' and", "   PR.TIPO in('PA', 'RV') and",
                        "   coalesce(PE.SINCRONIZAR, 'N') = 'N' and", "   PE.INTEGRACAO is not null and",
                        "   PE.INTEGRACAO <> '') or", "  (MP.STATUS is null and", "   PR.CODIGO <> '0' and",
                        "   PR.TIPO in('PA', 'RV') and", "   coalesce(PR.ATIVO, 'N') = 'N')", "group by",
                        "  PR.CODIGO, PE.INTEGRACAO, MP.SKU, MP.STATUS"}));
}

remote::TableStream TOrvSrvDbaOrvAdmProdutos::GetCategoriasTemp(const std::string& ACodigoProduto,
                                                           remote::DateTime AUpdateDate, bool AStatus) {
  std::vector<std::string> lines{"select", "  IPC.CODIGO_PRODUTO,", "  IPC.CATEGORY_ID,", "  IPC.STATUS,",
                                 "  IPC.DATA_INICIO,", "  IPC.DATA_TERMINO,"};
  for (int n = 1; n <= 30; ++n) lines.push_back("  GD.GRADE" + Pos2(n) + ",");
  // TAMANHO_GRADE has to stay the last column: the lines before it, GRADE01 to GRADE30 included,
  // end in a comma, and this one is followed by the from.
  lines.insert(lines.end(), {"  GD.TAMANHO as TAMANHO_GRADE", "from INTEGRACAO_PRODUTO_CATEGORY IPC",
                             "left join PRODUTO PR on (IPC.CODIGO_PRODUTO = PR.CODIGO)",
                             "left join GRADE GD on (PR.GRADE = GD.CODIGO)", "where IPC.ENVIROMENT = 0"});
  if (AStatus) lines.push_back("and IPC.status in(0,2)");
  if (AUpdateDate.days > 0) {
    // Both ends count: a row whose period starts or ends exactly on the given date is still
    // returned.
    lines.push_back("and " + SqlDottedDate(AUpdateDate.days) + " between IPC.DATA_INICIO and IPC.DATA_TERMINO");
  }
  if (!Trim(ACodigoProduto).empty()) lines.push_back("and PR.CODIGO = " + SqlQuoted(ACodigoProduto));
  lines.push_back("order by IPC.ENVIROMENT, IPC.STATUS");
  return Rows(SqlLines(lines));
}

remote::TableStream TOrvSrvDbaOrvAdmProdutos::GetAvisos() {
  // The end date is compared with the start of the server's today, so a warning that ends today is
  // still sent. One whose validity has yet to begin is sent too, and the receiver has to look at
  // VALIDADE_INICIAL.
  return Rows(SqlLines({"select", "  PA.SEQUENCIA as PRODUTO_AVISO,", "  PA.MOVIMENTO,", "  PA.PRODUTO,",
                        "  PA.VALIDADE_INICIAL,", "  PA.VALIDADE_FINAL,",
                        "  (cast(PA.OBSERVACOES as varchar(32000))) as OBSERVACOES,", "  PA.BLOQUEAR",
                        "from PRODUTO_AVISOS PA", "where PA.VALIDADE_FINAL >= " + SqlMdyDayStart(Date()),
                        "order by PA.VALIDADE_FINAL, PA.SEQUENCIA"}));
}

// Marks categories whose period has ended, from status 1 to 2. GetCategoriasTemp with AStatus on
// then returns them, and SetDeleteCategoriaTemp removes them, so the calls belong in that order:
// deleting first would take the ended rows away before anyone read them.
void TOrvSrvDbaOrvAdmProdutos::SetUpdateCategoriaTemp() {
  Execute(SqlLines({"update INTEGRACAO_PRODUTO_CATEGORY IPC set IPC.STATUS = 2",
                    "where IPC.DATA_TERMINO < " + SqlDottedDateTime(Date()), "and IPC.STATUS = 1"}));
}

void TOrvSrvDbaOrvAdmProdutos::SetDeleteCategoriaTemp() {
  // The two conditions are joined by "or": an ended row goes whatever its status, and a row with
  // status 2 or 3 goes even if its period is still running.
  Execute(SqlLines({"delete from INTEGRACAO_PRODUTO_CATEGORY IPC",
                    "where (DATA_TERMINO < " + SqlDottedDateTime(Date()) + ") or (IPC.STATUS in(2,3))"}));
}

// ---------------------------------------------------------------- sizes

const remote::ClassInfo& TOrvSrvDbaOrvAdmProdutosGrades::RemoteClass() {
  using C = TOrvSrvDbaOrvAdmProdutosGrades;
  static const auto info = remote::ClassInfo::Of<C>(
      "TOrvSrvDbaOrvAdmProdutosGrades",
      OrvRepMethods<C>({Method("SetCodigoProduto", &C::SetCodigoProduto),
                        Method("GetProdutoGrades", &C::GetProdutoGrades),
                        Method("GetProdutoGradesAcresc", &C::GetProdutoGradesAcresc)}));
  return info;
}

void TOrvSrvDbaOrvAdmProdutosGrades::SetCodigoProduto(const std::string& ACodigoProduto) {
  FCodigoProduto = UpperTrim(ACodigoProduto);
}

remote::TableStream TOrvSrvDbaOrvAdmProdutosGrades::GetProdutoGrades(remote::DateTime DataUpdate) {
  const bool restricted = SessionUser() > 0 && SettingOn("003SRP");
  const auto changed = ChangedSince(DataUpdate.days, ListServed(FCodigoProduto.empty(), "GetProdutoGrades"));
  // The date is an argument of the procedure, so it cannot simply be left out for a full read; a
  // date far in the past takes its place. Likewise the text null stands for "no product chosen"
  // below.
  const std::string date = DataUpdate.days > 0 ? StampLiteral(changed) : SqlQuoted("01/01/1900");
  const std::string product = FCodigoProduto.empty() ? "null" : SqlQuoted(FCodigoProduto);
  std::vector<std::string> lines{"select",
                                 "O_PRODUTO as PRODUTO",
                                 ",O_POSICAO as GRADE",
                                 ",O_TAMANHO as TAMANHO",
                                 ",O_CODBARRAS as CODBARRAS",
                                 "from P_ORVREP_GRADE_PRODUTOS(" + product + ", " + date + ")"};
  // Keeps products whose collection is tied to one of the user's branches. Being an in(select ...)
  // and not a join, it does not repeat a size when two of the user's branches share the
  // collection.
  if (restricted) {
    lines.push_back("where O_PRODUTO in(select PR.CODIGO from PRODUTO PR inner join USUARIO_FILIAL UF on "
                    "(UF.CODIGO_USUARIO = " +
                    std::to_string(FUsuarioLogado) +
                    ") inner join COLECOES_FILIAIS CF on (CF.FILIAL = UF.CODIGO_FILIAL and CF.COLECAO = PR.COLECAO))");
  }
  FSql = SqlLines(lines);
  return Rows(FSql);
}

remote::TableStream TOrvSrvDbaOrvAdmProdutosGrades::GetProdutoGradesAcresc(const std::string& ACodigoProduto) {
  return Rows(
      "select  PTA.CODIGO_PRODUTO, PTA.CODIGO_GRADE, PTA.CODIGO_TABELA, PTA.POSICAO_GRADE, PTA.VALOR_ACRESCIMO "
      "from VWS_ORVREP_PRODUTOS_TABACRESC PTA where PTA.CODIGO_PRODUTO = " +
      SqlQuoted(ACodigoProduto) + " order by PTA.CODIGO_PRODUTO, PTA.CODIGO_GRADE");
}

// ---------------------------------------------------------------- prices

const remote::ClassInfo& TOrvSrvDbaOrvAdmProdutosTabelas::RemoteClass() {
  using C = TOrvSrvDbaOrvAdmProdutosTabelas;
  static const auto info = remote::ClassInfo::Of<C>(
      "TOrvSrvDbaOrvAdmProdutosTabelas",
      OrvRepMethods<C>({Method("SetCodigoProduto", &C::SetCodigoProduto),
                        Method("SetCodigoTabela", &C::SetCodigoTabela),
                        Method("GetProdutosTabelas", &C::GetProdutosTabelas),
                        Method("GetProdutosTabelasCds", &C::GetProdutosTabelasCds)}));
  return info;
}

void TOrvSrvDbaOrvAdmProdutosTabelas::Default() {
  TOrvSrvDbaOrvRepBase::Default();
  FCodigoProduto.clear();
  FCodigoTabela = 0;
}

void TOrvSrvDbaOrvAdmProdutosTabelas::SetCodigoProduto(const std::string& ACodigoProduto) {
  FCodigoProduto = UpperTrim(ACodigoProduto);
}

// The product and table filters serve a single read: they must be set again before the next one.
// If Rows throws, Default is not reached and they remain set.
remote::TableStream TOrvSrvDbaOrvAdmProdutosTabelas::GetProdutosTabelas(const std::string& Tabelas,
                                                                   remote::DateTime DataUpdate) {
  // The list goes into the statement unquoted, so it must be proved to hold whole numbers first.
  // An empty list means tables 1 to 99999.
  const std::string list = IntegerListOrThrow(Tabelas, "Lista de tabelas");
  const std::string condition = list.empty() ? "between 1 and 99999" : "in(" + list + ")";
  std::vector<std::string> lines{"select",
                                 "   P.PRODUTO",
                                 "  ,P.TABELA",
                                 "  ,P.VALORFMT as VALOR",
                                 "  ,coalesce(PR.EXPORTA, PR.CADASTRO) as DATA_UPDATE",
                                 "  ,PR.PROMOCAO",
                                 "  ,PR.TAB_PROM",
                                 "  ,PR.TERMINO_PROMOCAO",
                                 "  ,PR.INICIO_PROMOCAO",
                                 "  ,GD.TAMANHO as TAMANHO_GRADE"};
  for (int n = 1; n <= 30; ++n) lines.push_back("  ,GD.GRADE" + Pos2(n));
  lines.push_back("from PRODUTO PR");
  for (auto& line : BranchRestrictionLines("PR.COLECAO")) lines.push_back(std::move(line));
  // The table condition sits in the join, not in the where, so in a full read without filters a
  // product with no price in those tables still comes, with null PRODUTO, TABELA and VALOR. The
  // product and table filters added below test P and drop such rows.
  lines.insert(lines.end(), {"left join COLECOES CO on (PR.COLECAO = CO.CODIGO)",
                             "left join GRADE GD on (PR.GRADE = GD.CODIGO)",
                             "left join PROD_TAB P on (PR.CODIGO = P.PRODUTO and P.TABELA " + condition + ")",
                             "left join PRODUTO_ECOMMERCE PEC on (PR.CODIGO = PEC.PRODUTO)",
                             "where (CO.ORVREP = 1 or PEC.SINCRONIZAR = 'S')"});
  // Counts as the whole list only when neither filter is set. The table list goes along as the
  // argument, since tables "1,2" and "3" are different lists for the same user.
  const auto changed =
      ChangedSince(DataUpdate.days, ListServed(FCodigoProduto.empty() && FCodigoTabela <= 0, "GetProdutosTabelas"),
                   list);
  // Both helpers write conditions with the aliases given here, so renaming PR or P in the
  // statement means changing these arguments too.
  if (DataUpdate.days > 0) lines.push_back("and " + PriceChangedSince("PR", PriceRowChangedSince("P", changed), changed));
  if (!FCodigoProduto.empty()) lines.push_back("and P.PRODUTO = " + SqlQuoted(FCodigoProduto));
  if (FCodigoTabela > 0) lines.push_back("and P.TABELA = " + std::to_string(FCodigoTabela));
  FSql = SqlLines(lines);
  auto rows = Rows(FSql);
  Default();  // the statement is already made: the filters go for the next call
  return rows;
}

remote::TableStream TOrvSrvDbaOrvAdmProdutosTabelas::GetProdutosTabelasCds(const std::string& Tabelas,
                                                                      remote::DateTime DataUpdate) {
  return GetProdutosTabelas(Tabelas, DataUpdate);
}

const remote::ClassInfo& TOrvSrvDbaOrvAdmTabelas::RemoteClass() {
  using C = TOrvSrvDbaOrvAdmTabelas;
  static const auto info = remote::ClassInfo::Of<C>(
      "TOrvSrvDbaOrvAdmTabelas",
      OrvRepMethods<C>({Method("SetCodigoTabela", &C::SetCodigoTabela), Method("GetTabelas", &C::GetTabelas)}));
  return info;
}

remote::TableStream TOrvSrvDbaOrvAdmTabelas::GetTabelas(const std::string& Tabelas) {
  const std::string list = IntegerListOrThrow(Tabelas, "Lista de tabelas");
  FSql.clear();
  // The list and the single table add up: with the list "1,2" and table 3 set, no row satisfies
  // both.
  if (!list.empty()) FSql += WhereOrAnd() + "TABELA in(" + list + ")\r\n";
  if (FCodigoTabela > 0) FSql += WhereOrAnd() + "TABELA = " + std::to_string(FCodigoTabela) + "\r\n";
  return Rows("select TABELA, DESCRICAO from VWS_ORVREP_TABELAS " + FSql + "order by TABELA");
}

// ---------------------------------------------------------------- stock

const remote::ClassInfo& TOrvSrvDbaOrvAdmProdutosEstoques::RemoteClass() {
  using C = TOrvSrvDbaOrvAdmProdutosEstoques;
  static const auto info = remote::ClassInfo::Of<C>(
      "TOrvSrvDbaOrvAdmProdutosEstoques",
      OrvRepMethods<C>({Method("SetCodigoProduto", &C::SetCodigoProduto),
                        Method("SetCodigoUsuario", &C::SetCodigoUsuario),
                        Method("SetCodigoFilial", &C::SetCodigoFilial),
                        Method("GetProdutoEstoques", &C::GetProdutoEstoques),
                        Method("GetProdutoEstoquesCds", &C::GetProdutoEstoquesCds),
                        Method("GetProdutoEstoquesMGT", &C::GetProdutoEstoquesMGT)}));
  return info;
}

void TOrvSrvDbaOrvAdmProdutosEstoques::Default() {
  TOrvSrvDbaOrvRepBase::Default();
  FCodigoProduto.clear();
  FCodigoUsuario = 0;
  FCodigoFilial = 0;
}

void TOrvSrvDbaOrvAdmProdutosEstoques::SetCodigoProduto(const std::string& ACodigoProduto) {
  FCodigoProduto = UpperTrim(ACodigoProduto);
}

// One statement for two readings of stock: net is what remains after open quotes and orders,
// otherwise it is the stock on hand. Each has its own list name, and the chosen branch, if any, is
// the argument that tells one list from another.
std::string TOrvSrvDbaOrvAdmProdutosEstoques::StockStatement(TDateTime DataUpdate, bool net) {
  const auto changed =
      ChangedSince(DataUpdate, ListServed(FCodigoProduto.empty(), net ? "GetProdutoEstoques" : "GetProdutoEstoquesMGT"),
                   FCodigoFilial > 0 ? std::to_string(FCodigoFilial) : std::string());
  std::vector<std::string> lines{"select", "  ES.FILIAL_COD as CODIGO_FILIAL,", "  ES.PRODUTO as CODIGO_PRODUTO,"};
  // With 10 in stock, 3 in open quotes and 2 in open orders the net balance is 5. A missing row
  // counts as 0, so a product with nothing pending shows 10; without the coalesce a single null
  // would make the whole balance null. The balance may be negative.
  lines.push_back(net ? "  (coalesce(ES.EST_ATUAL, 0) - coalesce(VOIP.ORC_QTDE, 0) - coalesce(VPIP.PED_QTDE, 0)) as "
                        "SALDO_ESTOQUE,"
                      : "  (coalesce(ES.EST_ATUAL, 0)) as SALDO_ESTOQUE,");
  for (int n = 1; n <= 30; ++n) {
    const std::string p = Pos2(n);
    lines.push_back(net ? "  (coalesce(EG.ESGD" + p + ", 0) - coalesce(VOIP.ORC_GD" + p + ", 0) - coalesce(VPIP.PED_GD" +
                              p + ", 0)) as ESGD" + p + ","
                        : "  (coalesce(EG.ESGD" + p + ", 0)) as ESGD" + p + ",");
  }
  lines.push_back("  PR.ATIVO as PRODUTO_ATIVO,");
  lines.push_back("  GD.TAMANHO as TAMANHO_GRADE,");
  // Writes the thirty size names five to a line, starting at 1, 6 and so on up to 26. GRADE30 gets
  // no comma because the from follows it.
  for (int first = 1; first <= 26; first += 5) {
    std::string line = " ";
    for (int n = first; n < first + 5; ++n) line += " GD.GRADE" + Pos2(n) + (n < 30 ? "," : "");
    lines.push_back(line);
  }
  lines.push_back("from PROD_EST ES");
  lines.push_back("inner join PRODUTO PR on (PR.CODIGO = ES.PRODUTO)");
  for (auto& line : BranchRestrictionLines("PR.COLECAO")) lines.push_back(std::move(line));
  lines.insert(lines.end(), {"left join GRADE GD on (PR.GRADE = GD.CODIGO)",
                             "left join COLECOES CO on (PR.COLECAO = CO.CODIGO)",
                             "left join PROD_EST_UPDATE PEU on (ES.CODIGO = PEU.PROD_EST)",
                             "left join PROD_EST_GRADE EG on (ES.CODIGO = EG.CODIGO)"});
  // The VOIP and VPIP aliases appear just in the net columns above, so these joins and those
  // columns must be kept or dropped together.
  if (net) {
    lines.push_back(
        "left join VWS_ORCAMENTO_ITENS_PENDENTES VOIP on (ES.PRODUTO = VOIP.CODIGO_PRODUTO and ES.FILIAL_COD = "
        "VOIP.CODIGO_FILIAL)");
    lines.push_back(
        "left join VWS_PEDIDO_ITENS_PENDENTES VPIP on (ES.PRODUTO = VPIP.CODIGO_PRODUTO and ES.FILIAL_COD = "
        "VPIP.CODIGO_FILIAL)");
  }
  lines.push_back("left join PRODUTO_ECOMMERCE PEC on (PR.CODIGO = PEC.PRODUTO)");
  lines.push_back("where (CO.ORVREP = 1 or PEC.SINCRONIZAR = 'S')");
  if (!FCodigoProduto.empty()) lines.push_back("and ES.PRODUTO = " + SqlQuoted(FCodigoProduto));
  // With the setting off, the net read asks for branch -1, which gives an empty list with the
  // usual columns instead of an error, and the chosen branch is not considered. The read of stock
  // on hand does not depend on this setting.
  if (net && !ProdutoEnviarSaldoEstoque()) {
    lines.push_back("and ES.FILIAL_COD = -1");  // stock is sent only where the setting allows it
  } else if (FCodigoFilial > 0) {
    lines.push_back("and ES.FILIAL_COD = " + std::to_string(FCodigoFilial));
  }
  // PROD_EST_UPDATE is left joined, so a stock row with no entry there has a null date and is
  // skipped by an incremental read; a full read still returns it.
  if (DataUpdate > 0) lines.push_back("and PEU.DATA_UPDATE >= " + StampLiteral(changed));
  lines.push_back(" order by ES.PRODUTO");
  FSql = SqlLines(lines);
  return FSql;
}

remote::TableStream TOrvSrvDbaOrvAdmProdutosEstoques::GetProdutoEstoques(remote::DateTime DataUpdate) {
  return Rows(StockStatement(DataUpdate.days, true));
}

remote::TableStream TOrvSrvDbaOrvAdmProdutosEstoques::GetProdutoEstoquesCds(remote::DateTime DataUpdate) {
  return GetProdutoEstoques(DataUpdate);
}

remote::TableStream TOrvSrvDbaOrvAdmProdutosEstoques::GetProdutoEstoquesMGT(remote::DateTime DataUpdate) {
  return Rows(StockStatement(DataUpdate.days, false));
}

}  // namespace orv
