#pragma once
// The sales representatives' app's login, bound per session: the app sets a
// login and a password digest (upper-case hexadecimal SHA-256 of the stored
// password text's UTF-8 bytes), calls IsLogin and then reads the user's and
// the salesman's data from the same instance. A success stores the user (and
// the salesman) in the session, where every other class of the session finds
// it; a failure clears both, and the fields. IsLogin again with no new
// password (SetSenha) while the user it logged in holds the session answers
// true again and keeps the session, so an app may use it as a check. Every attempt leaves one AUDITORIA
// row; a failed one is answered only after a short delay. Logins are slowed
// by the module's rule (TLoginAttempt, failed_logins.h) on the caller's
// address, with the login record the module shares: one held back is refused
// as a wrong password is, without the password looked at. The digest is
// never logged or kept past the attempt.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "failed_logins.h"
#include "remote_class.h"
#include "remote_server.h"
#include "srv_orvrep_base.h"

namespace orv {

inline constexpr std::string_view kMsgLoginSucesso = "Login do Usuário realizado com sucesso.";
inline constexpr std::string_view kMsgNaoAutorizado = "\"%s\" não autorizado(a)!";
inline constexpr std::string_view kMsgLoginNaoConcluido =
    "Login não concluído: o banco de dados recusou a consulta dos usuários (o motivo está no log do servidor)";

class TOrvSrvDbaLoginUsuario : public TOrvSrvDbaOrvRepBase {
 public:
  static const remote::ClassInfo& RemoteClass();
  // How a failed attempt waits before it answers (default: 1 second on the
  // calling session's thread); tests put a recorder here.
  static void SetFailureDelay(std::function<void()> delay);
  // Where failed logins are kept, on which clock, with which record shared
  // with the module (default: the process's table on the monotonic clock and
  // the database's record); tests put their own here, none resets.
  static void SetFailedLogins(TFailedLogins* table, std::function<TFailedLogins::Millis()> clock,
                              TLoginRecord* record = nullptr);

  void Default() override;

  void SetLogin(const std::string& Value) { FLogin = Value; }
  void SetSenha(const std::string& Value) { FSenha = Value; }
  bool IsLogin();

  std::int32_t GetCodigoUsuario() const { return FCodigoUsuario; }
  std::int32_t GetCodigoVendedor() const { return FCodigoVendedor; }
  std::string GetNomeVendedor() const { return FNomeVendedor; }
  std::string GetTabelas() const { return FTabelas; }
  std::int32_t GetFilial() const { return FFilial; }
  remote::Stream GetLogoRomaneio() const { return FLogoRomaneio; }
  double GetDescontoMaximo() const { return FDescontoMaximo; }

 private:
  void ClearUser();
  // A failed attempt answered: `message`, the user cleared, its audit row, the delay.
  bool Refused(std::string message);
  void Audit(std::int32_t user);

  std::string FLogin;
  std::string FSenha;
  std::string FLoginDone;  // the login that succeeded last
  std::int32_t FCodigoVendedor = 0;
  std::string FNomeVendedor;
  std::string FTabelas;
  std::int32_t FFilial = 1;
  remote::Stream FLogoRomaneio;
  std::int32_t FCodigoUsuario = -1;
  double FDescontoMaximo = 0;
};

inline constexpr std::string_view kMsgAcessoNegado = "Acesso Negado";

// Access denied by default: a session may call the login class, and every
// other class only once it holds a logged user (a "UserID" above 0); the JSON
// class (`jsonClass`) only when that user is `jsonUser` ([HttpJson]
// "IdUsuario", for whom it acts; none when 0).
remote::Authorizer SessionUserAuthorizer(std::string_view jsonClass = {}, std::int32_t jsonUser = 0);
// Whether the session holds a logged user (the server's login check).
bool SessionHasUser(const remote::Session& session);

// What a start says of the JSON class's user ([HttpJson] "IdUsuario") when
// the class will answer no session: the user is 0, or one who cannot log in.
// None when he can. Read on a connection of its own (ConfigDB); a read that
// fails is a line naming why.
std::vector<std::string> JsonUserStartLines(std::int32_t jsonUser);

// Told at start: the reps who may log in with no branch in
// VWS_ORVREP_USUARIOS_FILIAL (the reach rule gives them no linked customer),
// ten named at most; none when each has one. A read that fails is one line
// naming why.
std::vector<std::string> RepsWithoutBranchStartLines();

}  // namespace orv
