#include "enviar_email_direto.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "date_time.h"
#include "mail_format.h"
#include "smtp_client.h"

namespace orv {
namespace {

constexpr int kContentTypeTextHtml = 1;
constexpr std::string_view kEnderecoInvalido = "Endereço de e-mail inválido";

std::string ErroEnvio(std::string_view destino, std::string_view erro) {
  return "Erro ao enviar e-mail para \"" + std::string(destino) + "\"\r\r" + std::string(erro);
}

email::SmtpSecurity Seguranca(TOrvSmtpEncryption criptografia) {
  switch (criptografia) {
    case TOrvSmtpEncryption::ecSSL:
      return email::SmtpSecurity::ImplicitTls;
    case TOrvSmtpEncryption::ecTLSv1:
    case TOrvSmtpEncryption::ecTLSv1_1:
    case TOrvSmtpEncryption::ecTLSv1_2:
      return email::SmtpSecurity::StartTls;
    default:
      return email::SmtpSecurity::None;
  }
}

email::SmtpClientSettings ConfiguracaoCliente(const TOrvEmailSmtpBase& smtp) {
  email::SmtpClientSettings s;
  s.host = smtp.GetServerSmtp();
  s.port = smtp.GetPorta();
  // TLS follows the encryption setting even without login: mail asked to go
  // encrypted never goes in clear.
  s.security = Seguranca(smtp.GetCriptografia());
  s.authenticate = smtp.GetAutenticado();
  s.user = smtp.Usuario().GetLogin();
  s.password = smtp.Usuario().GetSenha();
  s.caFile = smtp.GetArquivoCA();
  s.limits = smtp.GetLimitesTempo();
  s.clock = smtp.GetRelogio();
  return s;
}

// Line ends as CR LF; the text stays UTF-8, which holds every character of
// the ERP's code page.
std::string CorpoCrlf(std::string_view html) {
  std::string crlf;
  crlf.reserve(html.size());
  for (std::size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '\r' || html[i] == '\n') {
      crlf += "\r\n";
      if (html[i] == '\r' && i + 1 < html.size() && html[i + 1] == '\n') ++i;
    } else {
      crlf += html[i];
    }
  }
  return crlf;
}

// One e-mail as it goes to the client (its root is multipart/mixed, kind 28), and the lines of what was left out.
struct MensagemMontada {
  email::SmtpMessage mensagem;
  std::vector<std::string> erros;
  std::vector<TOrvEmailEntrega::TRecusa> invalidos;  // addresses left out
};

class MontadorMensagem {
 public:
  explicit MontadorMensagem(const TOrvEmailUsuarioBase& conta) : conta_(conta) {}

  MensagemMontada Montar(const TOrvEmailItem& item, TDateTime utc) const {
    MensagemMontada m;
    auto& msg = m.mensagem;
    msg.mailFrom = conta_.GetEmail();
    if (!item.Mensagem.empty()) {
      // made beforehand: only its envelope is read here
      msg.raw = item.Mensagem;
      AddDestinatarios(m, "To", item.DestinoPara);
      AddDestinatarios(m, "Cc", item.DestinoCc);
      msg.headers.clear();
      return m;
    }
    msg.headers.push_back("Date: " + email::FormatMailDate(utc));
    if (const std::string id = email::FormatMessageId(item.MessageId, conta_.GetEmail()); !id.empty())
      msg.headers.push_back("Message-ID: " + id);
    msg.headers.push_back("From: " + email::FormatMailbox({conta_.GetNome(), conta_.GetEmail()}));
    AddDestinatarios(m, "To", item.DestinoPara);
    AddDestinatarios(m, "Cc", item.DestinoCc);
    msg.headers.push_back("Subject: " + email::EncodeHeaderText(item.Assunto));
    msg.body = CorpoCrlf(item.Corpo);
    msg.bodyContentType = TOrvEnviarEmailDireto::GetContentType(kContentTypeTextHtml) + "; charset=UTF-8";
    for (const auto& anexo : item.Anexos) {
      std::error_code ec;
      if (!std::filesystem::is_regular_file(anexo, ec)) {
        m.erros.push_back("* Anexo \"" + anexo + "\" não encontrado");
        continue;
      }
      const std::string nome = std::filesystem::path(anexo).filename().string();
      msg.attachments.push_back({anexo, email::EncodeHeaderText(nome, " "), email::ContentTypeForFile(nome)});
    }
    return m;
  }

 private:
  static void AddDestinatarios(MensagemMontada& m, std::string_view campo, std::string_view lista) {
    std::string header;
    for (const auto& mailbox : email::ParseAddressList(lista)) {
      if (!email::IsValidAddress(mailbox.address)) {
        const std::string endereco = email::StripLineBreaks(mailbox.address);
        m.erros.push_back(ErroEnvio(endereco, kEnderecoInvalido));
        m.invalidos.push_back({endereco, std::string(kEnderecoInvalido)});
        continue;
      }
      header += (header.empty() ? std::string(campo) + ": " : ",\r\n ") + email::FormatMailbox(mailbox);
      m.mensagem.recipients.push_back(mailbox.address);
    }
    if (!header.empty()) m.mensagem.headers.push_back(header);
  }

  const TOrvEmailUsuarioBase& conta_;
};

}  // namespace

TOrvEnviarEmailDireto::TOrvEnviarEmailDireto() = default;
TOrvEnviarEmailDireto::~TOrvEnviarEmailDireto() = default;

void TOrvEnviarEmailDireto::EncerrarSessao() {
  if (FSessao) FSessao->Close();
  FSessao.reset();
}

std::string TOrvEnviarEmailDireto::GetContentType(int kind) {
  static constexpr const char* kTypes[] = {
      "text/plain",
      "text/html",
      "text/richtext",
      "text/x-aiff",
      "audio/basic",
      "audio/wav",
      "image/gif",
      "image/jpeg",
      "image/pjpeg",
      "image/tiff",
      "image/x-png",
      "image/x-xbitmap",
      "image/bmp",
      "image/x-jg",
      "image/x-emf",
      "image/x-wmf",
      "video/avi",
      "video/mpeg",
      "application/postscript",
      "application/base64",
      "application/macbinhex40",
      "application/pdf",
      "application/x-compressed",
      "application/x-zip-compressed",
      "application/x-gzip-compressed",
      "application/java",
      "application/x-msdownload",
      "application/octet-stream",
      "multipart/mixed",
      "multipart/relative",
      "multipart/digest",
      "multipart/alternative",
      "multipart/related",
      "multipart/report",
      "multipart/signed",
      "multipart/encrypted",
  };
  if (kind < 0 || kind >= static_cast<int>(std::size(kTypes))) return {};
  return kTypes[kind];
}

std::string TOrvEnviarEmailDireto::Montar(const TOrvEmailItem& item, TDateTime utc) const {
  const auto m = MontadorMensagem(ServerSmtp().Usuario()).Montar(item, utc).mensagem;
  if (!m.raw.empty()) return m.raw;
  std::string bytes;
  for (const auto& header : m.headers) bytes += header + "\r\n";
  bytes += "MIME-Version: 1.0\r\nContent-Type: " + m.bodyContentType +
           "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + email::EncodeBase64Lines(m.body) + "\r\n";
  return bytes;
}

bool TOrvEnviarEmailDireto::EnviarEmail() {
  FErros.clear();
  if (!IsValidar()) return false;
  const auto& smtp = ServerSmtp();
  const auto& conta = smtp.Usuario();
  if (!conta.IsValidar()) {
    AddErro(conta.GetMensagemErro());
    return false;
  }
  if (!smtp.IsValidar()) {
    AddErro(smtp.GetMensagemErro());
    return false;
  }

  BeforeSend();

  bool result = false;
  std::unique_ptr<email::SmtpClient> propria;
  if (!FSessao || !FManterSessao) {
    auto configuracao = ConfiguracaoCliente(smtp);
    configuracao.cancel = GetCancelar();
    (FManterSessao ? FSessao : propria) = std::make_unique<email::SmtpClient>(std::move(configuracao));
  }
  email::SmtpClient& cliente = FManterSessao ? *FSessao : *propria;
  const MontadorMensagem montador(conta);
  const bool remetenteValido = email::IsValidAddress(conta.GetEmail());
  std::vector<MensagemMontada> mensagens;
  std::vector<std::size_t> aEnviar;  // the e-mails that go to the server, in order
  for (const auto& item : GetEmailItemList()) {
    item->Entrega = {};
    mensagens.push_back(montador.Montar(*item, NowUtc()));
    auto& m = mensagens.back();
    item->Entrega.Recusados = m.invalidos;
    if (!remetenteValido)
      m.erros.push_back(ErroEnvio(item->DestinoPara, "Endereço de e-mail do remetente inválido"));
    else if (m.mensagem.recipients.empty())
      m.erros.push_back(ErroEnvio(item->DestinoPara, "Nenhum destinatário válido"));
    else
      aEnviar.push_back(mensagens.size() - 1);
  }
  auto proximo = aEnviar.begin();
  for (std::size_t i = 0; i < mensagens.size(); ++i) {
    auto& m = mensagens[i];
    auto& item = *GetEmailItemList()[i];
    if (proximo != aEnviar.end() && *proximo == i) {
      ++proximo;
      const auto r = cliente.Send(m.mensagem, FManterSessao || proximo != aEnviar.end());
      if (r.status == email::SmtpResult::Status::ConnectionFailed) {
        item.Entrega.Interrompido = r.stopped;
        item.Entrega.ServidorIndisponivel = r.serviceClosing;
        item.Entrega.ContaRecusada = r.accountRefused;
        item.Entrega.Resposta = r.reply;
        AddErro("Erro de Conexão SMTP\r\r" + r.error);
        FErros += email::Trim(GetMensagemErro()) + "\r\n";
        break;
      }
      auto& entrega = item.Entrega;
      for (const auto& destinatario : m.mensagem.recipients) {
        const bool recusado = std::any_of(r.refused.begin(), r.refused.end(),
                                          [&](const auto& recusa) { return recusa.address == destinatario; });
        if (!recusado) entrega.Aceitos.push_back(destinatario);
      }
      for (const auto& recusa : r.refused) entrega.Recusados.push_back({recusa.address, recusa.reply, recusa.temporary});
      if (r.status == email::SmtpResult::Status::Sent) {
        result = true;
        entrega.Estado = TOrvEmailEntrega::TEstado::Enviado;
        for (const auto& recusa : r.refused) m.erros.push_back(ErroEnvio(recusa.address, recusa.reply));
      } else {
        // without the reply to its final dot the server has not taken it
        entrega.Aceitos.clear();
        entrega.Interrompido = r.stopped;
        entrega.RecusaDefinitiva = r.messageRefused;
        entrega.ContaRecusada = r.accountRefused;
        entrega.Resposta = r.reply;
        entrega.ServidorIndisponivel = r.serviceClosing;
        m.erros.push_back(ErroEnvio(item.DestinoPara, r.error));
        // a server that stopped answering, or a stop: nothing more is tried
        if (r.stopped) {
          for (const auto& linha : m.erros) AddErro(linha);
          break;
        }
      }
    }
    for (const auto& linha : m.erros) AddErro(linha);
  }
  return result;
}

}  // namespace orv
