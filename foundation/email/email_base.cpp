#include "email_base.h"

#include <algorithm>
#include <cctype>

#include "mail_format.h"
#include "text_utils.h"

namespace orv {
namespace {

constexpr std::string_view kNaoInformado = "não informado(a)";
constexpr std::string_view kDoUsuario = "do Usuário";

std::string MensagemCampoUsuario(std::string_view campo) {
  return "* " + std::string(campo) + " " + std::string(kDoUsuario) + " " + std::string(kNaoInformado);
}


}  // namespace

// --- TOrvEmailBase

void TOrvEmailBase::SetDefault() { LimparMensagemErro(); }

std::string TOrvEmailBase::GetMensagemErro() const {
  if (FTotalErros > 0 && !FMensagemErro.empty())
    return "Encontrado(s) \"" + std::to_string(FTotalErros) + "\" erro(s) de validação:\r\r" + FMensagemErro;
  return FMensagemErro;
}

void TOrvEmailBase::SetMensagemErro(std::string_view line) { FMensagemErro += email::Trim(line) + "\r\n"; }

void TOrvEmailBase::LimparMensagemErro() {
  FTotalErros = 0;
  FMensagemErro.clear();
}

void TOrvEmailBase::AddErro(std::string_view line) {
  ++FTotalErros;
  SetMensagemErro(line);
}

void TOrvEmailBase::SetObrigatorio(std::string& field, std::string_view value, std::string_view mensagem) {
  field = email::Trim(value);
  if (field.empty()) AddErro(mensagem);
}

// --- TOrvEmailUsuarioBase

void TOrvEmailUsuarioBase::SetDefault() {
  TOrvEmailBase::SetDefault();
  FEmail.clear();
  FLogin.clear();
  FNome.clear();
  FSenha.clear();
}

void TOrvEmailUsuarioBase::SetEmail(std::string_view value) { SetObrigatorio(FEmail, value, MensagemCampoUsuario("e-mail")); }
void TOrvEmailUsuarioBase::SetLogin(std::string_view value) { SetObrigatorio(FLogin, value, MensagemCampoUsuario("Login")); }
void TOrvEmailUsuarioBase::SetNome(std::string_view value) { SetObrigatorio(FNome, value, MensagemCampoUsuario("Nome")); }
void TOrvEmailUsuarioBase::SetSenha(std::string_view value) { SetObrigatorio(FSenha, value, MensagemCampoUsuario("Senha")); }

// --- TOrvEmailSmtpBase

void TOrvEmailSmtpBase::SetDefault() {
  TOrvEmailBase::SetDefault();
  FServerSmtp.clear();
  FAutenticado = false;
  FPorta = 25;
  FUsuario.SetDefault();
}

void TOrvEmailSmtpBase::SetServerSmtp(std::string_view value) {
  SetObrigatorio(FServerSmtp, value, "* Servidor Smtp " + std::string(kNaoInformado));
}

void TOrvEmailSmtpBase::SetPorta(std::int32_t value) {
  FPorta = value;
  if (value == 0) AddErro("* Porta do Servidor Smtp " + std::string(kNaoInformado));
}

TOrvSmtpEncryption TOrvEmailSmtpBase::GetCriptografiaServerSmtp() const {
  if (ContainsText(FServerSmtp, "gmail.com")) return TOrvSmtpEncryption::ecSSL;
  if (ContainsText(FServerSmtp, "office365.com")) return TOrvSmtpEncryption::ecTLSv1_2;
  return TOrvSmtpEncryption::ecNone;
}

bool TOrvEmailSmtpBase::IsCredenciaisSemCriptografia() const {
  if (!FAutenticado || FCriptografia != TOrvSmtpEncryption::ecNone) return false;
  const std::string host = AsciiLowerCase(FServerSmtp);
  return host != "localhost" && host != "127.0.0.1" && host != "::1" && host != "[::1]";
}

// --- TOrvEnviarEmailBase

void TOrvEnviarEmailBase::SetDefault() {
  TOrvEmailBase::SetDefault();
  FEnviarEmailAgrupado = false;
  FServerSmtp.SetDefault();
}

}  // namespace orv
