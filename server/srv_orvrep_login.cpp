#include "srv_orvrep_login.h"

#include <charconv>
#include <mutex>
#include <optional>

#include "connection_auth.h"
#include "database_manager.h"
#include "ds_session.h"
#include "failed_logins.h"
#include "fb_connection.h"
#include "login_record_db.h"
#include "orv_query.h"
#include "fb_unavailable.h"
#include "remote_session.h"
#include "sql_text.h"
#include "tables/system/auditoria.h"
#include "text_utils.h"
#include "warning_log.h"

namespace orv {
namespace {

using remote::Method;

// The users who may log in: a row of the users' view with a salesman and the
// login's right enabled.
constexpr std::string_view kLoginUsers =
    "from VWS_ORVREP_USUARIOS VSU where VSU.CODIGO_USUARIO > 0 and VSU.CODIGO_REPRESENTANTE > 0 and "
    "VSU.HABILITA_PERMISSAO = 1 and VSU.CODIGO_PERMISSAO containing '100201'";

std::mutex delayMutex;
std::function<void()>& FailureDelay() {
  // The answer waits; the call thread does not.
  static std::function<void()> delay = [] { remote::DelayAnswer(kFailedLoginWait); };
  return delay;
}

struct TFailedLoginsInUse {
  TFailedLogins* table;
  std::function<TFailedLogins::Millis()> clock;
  TLoginRecord* record;
};
TFailedLoginsInUse ProcessFailedLogins() {
  // both outlive every session's thread
  static auto* table = new TFailedLogins();
  static auto* record = new TLoginRecordDb([](std::string_view line) { LogWarning(line); });
  return {table, TFailedLogins::Now, record};
}
TFailedLoginsInUse& FailedLoginsInUse() {
  static TFailedLoginsInUse inUse = ProcessFailedLogins();
  return inUse;
}

std::string Formatted(std::string_view format, std::string_view value) {
  std::string text(format);
  text.replace(text.find("%s"), 2, value);
  return text;
}

}  // namespace

const remote::ClassInfo& TOrvSrvDbaLoginUsuario::RemoteClass() {
  using C = TOrvSrvDbaLoginUsuario;
  static const auto info = remote::ClassInfo::Of<C>(
      "TOrvSrvDbaLoginUsuario",
      OrvRepMethods<C>({Method("SetLogin", &C::SetLogin), Method("SetSenha", &C::SetSenha),
                        Method("IsLogin", &C::IsLogin), Method("GetCodigoUsuario", &C::GetCodigoUsuario),
                        Method("GetCodigoVendedor", &C::GetCodigoVendedor),
                        Method("GetNomeVendedor", &C::GetNomeVendedor), Method("GetTabelas", &C::GetTabelas),
                        Method("GetFilial", &C::GetFilial), Method("GetLogoRomaneio", &C::GetLogoRomaneio),
                        Method("GetDescontoMaximo", &C::GetDescontoMaximo)}));
  return info;
}

void TOrvSrvDbaLoginUsuario::SetFailureDelay(std::function<void()> delay) {
  const std::lock_guard lock(delayMutex);
  FailureDelay() = std::move(delay);
}

void TOrvSrvDbaLoginUsuario::SetFailedLogins(TFailedLogins* table, std::function<TFailedLogins::Millis()> clock,
                                             TLoginRecord* record) {
  const std::lock_guard lock(delayMutex);
  FailedLoginsInUse() = table ? TFailedLoginsInUse{table, std::move(clock), record} : ProcessFailedLogins();
}

void TOrvSrvDbaLoginUsuario::Default() {
  TOrvSrvDbaOrvRepBase::Default();
  FLogin.clear();
  FSenha.clear();
  FLoginDone.clear();
  FNomeVendedor.clear();
  FCodigoVendedor = 0;
  FCodigoUsuario = -1;
}

void TOrvSrvDbaLoginUsuario::ClearUser() {
  FNomeVendedor.clear();
  FTabelas.clear();
  FCodigoVendedor = 0;
  FFilial = 1;
  FLogoRomaneio.reset();
  FCodigoUsuario = -1;
  FDescontoMaximo = 0;
  if (const auto session = remote::CurrentSession()) {
    session->RemoveData("UserID");
    session->RemoveData(kSessionVendedorID);
    session->RemoveData(kSessionTabelas);
  }
}

bool TOrvSrvDbaLoginUsuario::IsLogin() {
  // Asked again with no new password while its login holds the session: a
  // check, answered as the login was, the session kept.
  if (FSenha.empty() && FCodigoUsuario > 0 && FLogin == FLoginDone && TORVSession::GetUserID() == FCodigoUsuario) {
    FMensagem = kMsgLoginSucesso;
    return true;
  }
  FMensagem.clear();
  FLoginDone.clear();
  ClearUser();
  TFailedLoginsInUse failed;
  {
    const std::lock_guard lock(delayMutex);
    failed = FailedLoginsInUse();
  }
  TLoginAttempt attempt(*failed.table, failed.record, FLogin, remote::CurrentClient(), {}, failed.clock(),
                        TLoginAttempt::Pause);
  if (!attempt.Admitted()) {
    FSenha.clear();
    return Refused(Formatted(kMsgNaoAutorizado, "Usuário"));
  }
  const std::string sql =
      "select VSU.CODIGO_USUARIO, VSU.CODIGO_REPRESENTANTE,VSU.LOGIN_USUARIO, VSU.SENHA_USUARIO, VSU.LISTA_TABELAS, "
      "VSU.FILIAL_USUARIO, VSU.LOGO_ROMANEIO, VSU.NOME_REPRESENTANTE, VSU.DESC_MAXIMO " +
      std::string(kLoginUsers) + " and VSU.LOGIN_USUARIO = " + SqlQuoted(FLogin) + " order by VSU.CODIGO_USUARIO";
  // The first row whose login and digest match wins; one user's rights never
  // mix with another's.
  std::int32_t user = 0;
  int rows = 0;
  try {
    Read(sql, [&](fb::ResultSet& reader) {
      while (reader.next()) {
        ++rows;
        const bool match = FLogin == Trim(reader.getString(2)) && FSenha == Sha256HexUpper(reader.getString(3));
        if (!match) continue;
        user = reader.getInt32(0);
        FCodigoVendedor = reader.getInt32(1);
        FTabelas = std::string(Trim(reader.getString(4)));
        FFilial = reader.getInt32(5);
        if (!reader.isNull(6)) FLogoRomaneio = reader.getBytes(6);
        FNomeVendedor = std::string(Trim(reader.getString(7)));
        FDescontoMaximo = reader.getDouble(8);
        break;
      }
    });
  } catch (const fb::FbError& e) {
    FSenha.clear();
    ClearUser();
    if (fb::UnavailableText(e)) throw;  // answered as the database out of reach
    // the database's text (a view missing) for the operator, a plain answer for the app
    LogWarning("TOrvSrvDbaLoginUsuario.IsLogin: " + std::string(e.what()));
    throw std::runtime_error(std::string(kMsgLoginNaoConcluido));
  } catch (...) {
    FSenha.clear();
    ClearUser();
    throw;
  }
  FSenha.clear();  // the digest is not kept past the attempt
  if (user <= 0) {
    attempt.Failed();
    return Refused(Formatted(rows > 0 ? kMsgNaoAutorizado : kMsgNaoCadastrado, "Usuário"));
  }
  attempt.Succeeded();
  FMensagem = kMsgLoginSucesso;
  FCodigoUsuario = user;
  FLoginDone = FLogin;
  TORVSession::SetUserID(user);
  if (const auto session = remote::CurrentSession()) {
    session->PutData(kSessionVendedorID, std::to_string(FCodigoVendedor));
    session->PutData(kSessionTabelas, FTabelas);
  }
  FUsuarioLogado = user;
  Audit(user);
  return true;
}

bool TOrvSrvDbaLoginUsuario::Refused(std::string message) {
  FMensagem = std::move(message);
  ClearUser();
  FUsuarioLogado = -1;
  Audit(0);
  std::function<void()> delay;
  {
    const std::lock_guard lock(delayMutex);
    delay = FailureDelay();
  }
  if (delay) delay();
  return false;
}

void TOrvSrvDbaLoginUsuario::Audit(std::int32_t user) {
  TOrvSrvDbaAuditoria audit;
  audit.Default();
  const TDateTime now = Now();
  audit.SetCodigo(-1);
  audit.SetEmissao(now);
  audit.SetHora(now);
  audit.SetUsuario(std::to_string(user) + " - " + FLogin);
  audit.SetAcao("Login");
  audit.SetFormulario("Orvane Administrativo Server");
  audit.SetControle(std::to_string(user));
  audit.SetDetalhesStr(FMensagem);
  audit.Insert();  // its failure stays in the audit object
}

namespace {

std::int64_t SessionUserOf(const remote::Session& session) {
  const auto text = session.GetData("UserID");
  std::int64_t user = 0;
  if (text) {
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), user);
    if (ec != std::errc() || end != text->data() + text->size()) user = 0;
  }
  return user;
}

}  // namespace

bool SessionHasUser(const remote::Session& session) { return SessionUserOf(session) > 0; }

remote::Authorizer SessionUserAuthorizer(std::string_view jsonClass, std::int32_t jsonUser) {
  return [json = AsciiLowerCase(jsonClass), jsonUser](remote::Session& session, std::string_view className,
                                                      std::string_view) -> std::optional<std::string> {
    const std::string name = AsciiLowerCase(className);
    if (name == AsciiLowerCase(TOrvSrvDbaLoginUsuario::RemoteClass().Name())) return {};
    const std::int64_t user = SessionUserOf(session);
    if (user > 0 && (json.empty() || name != json || (jsonUser > 0 && user == jsonUser))) return {};
    return std::string(kMsgAcessoNegado);
  };
}

std::vector<std::string> JsonUserStartLines(std::int32_t jsonUser) {
  const std::string refused = "a classe TJsonECommerce, que só atende a sessão desse usuário, responde \"" +
                              std::string(kMsgAcessoNegado) + "\" a todas";
  if (jsonUser <= 0)
    return {"[HttpJson] IdUsuario é 0: " + refused +
            ". Para a loja virtual ou o app que a chama, defina IdUsuario com o código do usuário com que entra."};
  try {
    const auto connection = TOrvDatabaseManager::NewConnectionMain();
    TOrvQuery q(*connection);
    q.Open("select count(*) " + std::string(kLoginUsers) + " and VSU.CODIGO_USUARIO = " + std::to_string(jsonUser));
    if (q.Fields(0).AsInteger() > 0) return {};
  } catch (const std::exception& e) {
    return {"O usuário " + std::to_string(jsonUser) + " de [HttpJson] IdUsuario não pôde ser conferido: " + OneLine(e.what())};
  }
  return {"O usuário " + std::to_string(jsonUser) + " de [HttpJson] IdUsuario não entra no serviço (VWS_ORVREP_USUARIOS "
          "não o tem com vendedor e o direito 100201 habilitado): " + refused +
          ". Defina IdUsuario com o usuário com que a loja virtual entra, ou dê a ele o que falta."};
}

std::vector<std::string> RepsWithoutBranchStartLines() {
  constexpr int kNamed = 10;
  std::vector<std::string> reps;
  try {
    const auto connection = TOrvDatabaseManager::NewConnectionMain();
    TOrvQuery q(*connection);
    q.Open("select distinct VSU.CODIGO_USUARIO, trim(VSU.LOGIN_USUARIO) " + std::string(kLoginUsers) +
           " and not exists(select 1 from VWS_ORVREP_USUARIOS_FILIAL F where F.USUARIO = VSU.CODIGO_USUARIO) "
           "order by VSU.CODIGO_USUARIO");
    for (; !q.Eof(); q.Next())
      reps.push_back(q.Fields(1).AsString() + " (" + std::to_string(q.Fields(0).AsInteger()) + ")");
  } catch (const std::exception& e) {
    return {"Os representantes sem filial em VWS_ORVREP_USUARIOS_FILIAL não puderam ser conferidos: " +
            OneLine(e.what())};
  }
  if (reps.empty()) return {};
  std::string names;
  for (std::size_t i = 0; i < reps.size() && i < kNamed; ++i) names += (i ? ", " : "") + reps[i];
  if (reps.size() > kNamed) names += " e outros " + std::to_string(reps.size() - kNamed);
  return {"Representantes sem filial em VWS_ORVREP_USUARIOS_FILIAL: as leituras de clientes do app não lhes trazem "
          "os clientes ligados ao vendedor em CLIENTES_VENDEDOR_FILIAL, nem a leitura completa: " + names +
          ". Dê a cada um as suas filiais em USUARIO_FILIAL."};
}

}  // namespace orv
