#include <gtest/gtest.h>

#include <functional>

#include "email_base.h"

namespace orv {
namespace {

std::string Cabecalho(int erros) {
  return "Encontrado(s) \"" + std::to_string(erros) + "\" erro(s) de validação:\r\r";
}

struct SetterCase {
  const char* name;
  std::function<void(TOrvEmailSmtpBase&)> set;  // sets one value empty (or the port 0)
  std::function<const TOrvEmailBase&(const TOrvEmailSmtpBase&)> owner;
  const char* line;
};

void PrintTo(const SetterCase& c, std::ostream* os) { *os << c.name; }

const TOrvEmailBase& Conta(const TOrvEmailSmtpBase& s) { return s.Usuario(); }
const TOrvEmailBase& Servidor(const TOrvEmailSmtpBase& s) { return s; }

class EmailSetterTest : public ::testing::TestWithParam<SetterCase> {};

TEST_P(EmailSetterTest, EmptyValueCountsOneErrorWithItsLine) {
  TOrvEmailSmtpBase smtp;
  GetParam().set(smtp);
  const TOrvEmailBase& owner = GetParam().owner(smtp);
  EXPECT_FALSE(owner.IsValidar());
  EXPECT_EQ(owner.GetMensagemErro(), Cabecalho(1) + GetParam().line + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Campos, EmailSetterTest,
    ::testing::Values(
        SetterCase{"Email", [](auto& s) { s.Usuario().SetEmail(""); }, Conta, "* e-mail do Usuário não informado(a)"},
        SetterCase{"Login", [](auto& s) { s.Usuario().SetLogin("   "); }, Conta, "* Login do Usuário não informado(a)"},
        SetterCase{"Nome", [](auto& s) { s.Usuario().SetNome("\t"); }, Conta, "* Nome do Usuário não informado(a)"},
        SetterCase{"Senha", [](auto& s) { s.Usuario().SetSenha(""); }, Conta, "* Senha do Usuário não informado(a)"},
        SetterCase{"ServerSmtp", [](auto& s) { s.SetServerSmtp(" "); }, Servidor, "* Servidor Smtp não informado(a)"},
        SetterCase{"Porta", [](auto& s) { s.SetPorta(0); }, Servidor, "* Porta do Servidor Smtp não informado(a)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EmailBaseTest, ErrorsAreCountedWhenSetAndStayAfterACorrectValue) {
  TOrvEmailUsuarioBase conta;
  conta.SetLogin("");
  conta.SetLogin("  vendas@orvane.com.br  ");
  conta.SetSenha("");
  EXPECT_EQ(conta.GetLogin(), "vendas@orvane.com.br");
  EXPECT_EQ(conta.GetTotalErros(), 2);
  const std::string esperado = Cabecalho(2) +
                               "* Login do Usuário não informado(a)\r\n"
                               "* Senha do Usuário não informado(a)\r\n";
  EXPECT_EQ(conta.GetMensagemErro(), esperado);
  EXPECT_EQ(conta.GetMensagemErro(), esperado);  // reading changes nothing

  conta.LimparMensagemErro();
  EXPECT_TRUE(conta.IsValidar());
  EXPECT_EQ(conta.GetMensagemErro(), "");
}

TEST(EmailBaseTest, LinesWithoutCountedErrorsHaveNoHeader) {
  TOrvEmailUsuarioBase conta;
  conta.SetMensagemErro("  aviso  ");
  EXPECT_TRUE(conta.IsValidar());
  EXPECT_EQ(conta.GetMensagemErro(), "aviso\r\n");
}

TEST(EmailBaseTest, PortZeroIsStoredAndSetDefaultRestoresItButKeepsTheEncryption) {
  TOrvEmailSmtpBase smtp;
  EXPECT_EQ(smtp.GetPorta(), 25);
  smtp.SetPorta(0);
  smtp.SetCriptografia(TOrvSmtpEncryption::ecTLSv1_2);
  smtp.SetAutenticado(static_cast<std::int16_t>(1));
  smtp.Usuario().SetNome("");
  EXPECT_EQ(smtp.GetPorta(), 0);
  EXPECT_TRUE(smtp.GetAutenticado());

  smtp.SetDefault();
  EXPECT_EQ(smtp.GetPorta(), 25);
  EXPECT_FALSE(smtp.GetAutenticado());
  EXPECT_EQ(smtp.GetCriptografia(), TOrvSmtpEncryption::ecTLSv1_2);
  EXPECT_TRUE(smtp.IsValidar());
  EXPECT_TRUE(smtp.Usuario().IsValidar());

  smtp.SetAutenticado(static_cast<std::int16_t>(2));  // only 1 means true
  EXPECT_FALSE(smtp.GetAutenticado());
}

}  // namespace
}  // namespace orv
