#include "eml_envio_pedidos_email.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>

#include "app_paths.h"
#include "cmm_funcoes.h"
#include "cmm_orvadm_config.h"
#include "enviar_email_direto.h"
#include "format_settings.h"
#include "html_template.h"
#include "log_file.h"
#include "mail_format.h"
#include "srv_container.h"
#include "tables/finance/cond_pgto.h"
#include "tables/finance/documentos.h"
#include "tables/orders/orcamento.h"
#include "tables/orders/pedido.h"
#include "tables/purchasing/fornecedor.h"
#include "tables/sales/clientes.h"
#include "tables/sales/vendedor.h"
#include "tables/system/cfgemails.h"
#include "tables/system/cfgemailsfilial.h"
#include "tables/system/filial.h"
#include "text_utils.h"

namespace orv {
namespace {

using email::HtmlText;

// What the e-mail needs of the order or the quote.
struct Documento {
  std::int32_t Filial = 0;
  std::int32_t Origem = 0;
  std::int32_t Cliente = 0;
  std::string TipoCliente;
  std::int32_t Vendedor = 0;
  std::string Emissao;
  std::string Entrega;
  std::string TotalProdutos;
  std::string Frete;
  std::string Total;
  std::string TipoDoc;
  std::int32_t CondPgto = 0;
};

std::string Dia(TDateTime value) { return FormatDateTime("dd/mm/yyyy", value); }

bool LerDocumento(TOrvAdmMovimento movimento, std::int32_t lancamento, Documento& doc) {
  if (movimento == TOrvAdmMovimento::mvPedido) {
    TOrvSrvDbaPedido pedido;
    pedido.SetCodigo(lancamento);
    if (!SelectRow(pedido)) return false;
    doc = {pedido.GetFilial(),   kOrigemEmailPedido,       pedido.GetCliente(),
           pedido.GetTipoPessoa(), pedido.GetVendedor(),   Dia(pedido.GetEmissao()),
           Dia(pedido.GetEntrega()), FormatAmount(pedido.GetVlrBruto()), FormatAmount(pedido.GetFrete()),
           FormatAmount(pedido.GetVlrLiquido()), pedido.GetTipoDoc(), pedido.GetCondPgto()};
    return true;
  }
  TOrvSrvDbaOrcamento orcamento;
  orcamento.SetCodigo(lancamento);
  if (!SelectRow(orcamento)) return false;
  doc = {orcamento.GetFilial(),       kOrigemEmailOrcamento,          orcamento.GetCliente(),
         orcamento.GetTipoCliente(),  orcamento.GetVendedor(),        Dia(orcamento.GetEmissao()),
         Dia(orcamento.GetEntrega()), FormatAmount(orcamento.GetTotalProduto()), FormatAmount(orcamento.GetFrete()),
         FormatAmount(orcamento.GetTotalNota()), orcamento.GetTipoDoc(), orcamento.GetCondPgto()};
  return true;
}

struct Destinatario {
  std::string Nome;
  std::string Contato;
  std::string Email;
};

std::string NomeOu(const std::string& nome, const std::string& alternativa) {
  return nome.empty() ? alternativa : nome;
}

// By the document's kind of recipient: a supplier, a salesman or (any other
// kind) a customer. Empty when the row does not exist.
Destinatario LerDestinatario(const std::string& tipo, std::int32_t codigo) {
  if (tipo == "FOR") {
    TOrvSrvDbaFornecedor row;
    row.SetCodigo(codigo);
    if (!SelectRow(row)) return {};
    return {NomeOu(row.GetFantasia(), row.GetNome()), row.GetContato(), row.GetEmail()};
  }
  if (tipo == "VEN") {
    TOrvSrvDbaVendedor row;
    row.SetCodigo(codigo);
    if (!SelectRow(row)) return {};
    return {NomeOu(row.GetNome(), row.GetCompleto()), row.GetComContato(), row.GetEmail()};
  }
  TOrvSrvDbaClientes row;
  row.SetCodigo(codigo);
  if (!SelectRow(row)) return {};
  return {NomeOu(row.GetFantasia(), row.GetNome()), row.GetContato(), row.GetEmail()};
}

TOrvEmailWarning AvisoNoLogDoServico() {
  return [](const std::string& text) {
    try {
      remote::AppendLogLine(AppFolder() + std::string(kLogOrvAdm), text);
    } catch (...) {
      // a warning that cannot be written stops no e-mail
    }
  };
}

// The accounts' refusals told to the service's log: told again only once a
// message went through the account, or it is refused otherwise.
std::mutex g_contasRecusadas;
std::map<std::string, std::string> g_recusaDita;

void AvisarContaRecusada(const TOrvSrvDbaCfgemails& conta, const TOrvEmailEntrega& entrega,
                         const TOrvEmailWarning& warning) {
  const std::string nome = NomeContaEmail(conta);
  std::string linha;
  {
    std::lock_guard lock(g_contasRecusadas);
    if (entrega.Estado == TOrvEmailEntrega::TEstado::Enviado) {
      g_recusaDita.erase(nome);
      return;
    }
    if (!entrega.ContaRecusada) return;
    auto& dita = g_recusaDita[nome];
    if (dita == entrega.Resposta.substr(0, 3)) return;
    dita = entrega.Resposta.substr(0, 3);
  }
  if (warning)
    warning("Confirmação de pedido: o servidor SMTP recusa " + nome + ": " + entrega.Resposta +
            ". Nenhuma confirmação sai por ela até que a conta (CFGEMAILS) ou o servidor seja corrigido; as que "
            "falharam não são enviadas de novo");
}

std::string NoveDigitos(std::int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%09d", value);
  return text;
}

}  // namespace

bool SelectRow(TOrvSrvDbaTable& table) {
  if (table.Select(true)) return true;
  const std::string message = table.GetMensagem();
  if (message.empty() || message == kMsgRegistroNaoEncontrado) return false;
  throw std::runtime_error(message);
}

bool SelectContaEmail(TOrvSrvDbaCfgemailsfilial& filial, TOrvSrvDbaCfgemails& conta, std::int32_t AFilial,
                      std::int32_t AOrigem) {
  filial.SetIdfilial(AFilial);
  filial.SetIdorigem(AOrigem);
  filial.SetIdusuario(-1);
  if (!SelectRow(filial)) return false;
  conta.SetIdemail(filial.GetIdemail());
  return SelectRow(conta);
}

std::string NomeContaEmail(const TOrvSrvDbaCfgemails& conta) { return "a " + ContaEmail(conta); }

std::string ContaEmail(const TOrvSrvDbaCfgemails& conta) {
  return "conta de e-mail " + std::to_string(conta.GetIdemail()) + " (" +
         email::StripLineBreaks(Trim(conta.GetEmail())) + ", servidor " +
         email::StripLineBreaks(Trim(conta.GetServersmtp())) + ":" + std::to_string(conta.GetPortaEnvio()) + ")";
}

bool ConfigurarRemetente(const TOrvSrvDbaCfgemails& conta, TOrvEnviarEmailDireto& sender,
                         const TOrvEmailWarning& warning) {
  const auto caixas = email::ParseAddressList(conta.GetEmail());
  const bool valido = caixas.size() == 1 && email::IsValidAddress(caixas[0].address) &&
                      std::all_of(caixas[0].address.begin(), caixas[0].address.end(),
                                  [](unsigned char c) { return c < 0x80; });
  const std::string endereco = valido ? caixas[0].address : email::StripLineBreaks(conta.GetEmail());
  auto& smtp = sender.ServerSmtp();
  smtp.SetServerSmtp(conta.GetServersmtp());
  smtp.SetAutenticado(conta.GetAutenticado());
  smtp.SetPorta(conta.GetPortaEnvio());
  smtp.SetCriptografia(static_cast<TOrvSmtpEncryption>(conta.GetCriptografia()));
  smtp.Usuario().SetEmail(endereco);
  smtp.Usuario().SetLogin(conta.GetLogin());
  smtp.Usuario().SetNome(valido && !caixas[0].name.empty() ? caixas[0].name : endereco);
  smtp.Usuario().SetSenha(conta.GetPasswrd());
  if (warning && smtp.IsCredenciaisSemCriptografia()) {
    warning("Aviso: a conta de e-mail " + std::to_string(conta.GetIdemail()) +
            " envia login e senha sem criptografia ao servidor " + smtp.GetServerSmtp() + ":" +
            std::to_string(smtp.GetPorta()));
  }
  return valido;
}

TOrvSrvEmlEnvioPedidosEmail::TOrvSrvEmlEnvioPedidosEmail(std::string appFolder, TOrvEmailWarning warning)
    : FAppFolder(appFolder.empty() ? AppFolder() : std::move(appFolder)),
      FWarning(warning ? std::move(warning) : AvisoNoLogDoServico()),
      FCfgEmail(std::make_unique<TOrvSrvDbaCfgemails>()),
      FCfgEmailFilial(std::make_unique<TOrvSrvDbaCfgemailsfilial>()) {}

TOrvSrvEmlEnvioPedidosEmail::~TOrvSrvEmlEnvioPedidosEmail() = default;

bool TOrvSrvEmlEnvioPedidosEmail::Enviar(TOrvAdmMovimento AMovimento, std::int32_t ALancamento) {
  FMessage.clear();
  Documento doc;
  if (!LerDocumento(AMovimento, ALancamento, doc)) return false;
  const bool foto = TOrvLibCmmOrvAdmConfig().GetConfigStr("002SRP", 1, doc.Filial) == "S";
  const Destinatario dest = LerDestinatario(doc.TipoCliente, doc.Cliente);
  if (Trim(dest.Email).empty()) return false;
  if (!SelectContaEmail(*FCfgEmailFilial, *FCfgEmail, doc.Filial, doc.Origem)) return false;

  TOrvEnviarEmailDireto sender;
  ConfigurarRemetente(*FCfgEmail, sender, FWarning);

  TOrvSrvDbaVendedor vendedor;
  vendedor.SetCodigo(doc.Vendedor);
  SelectRow(vendedor);
  TOrvSrvDbaFilial filial;
  filial.SetCodigo(doc.Filial);
  SelectRow(filial);
  TOrvSrvDbaDocumentos documento;
  documento.SetCodigo(doc.TipoDoc);
  SelectRow(documento);
  TOrvSrvDbaCondPgto condPgto;
  condPgto.SetCodigo(doc.CondPgto);
  SelectRow(condPgto);

  const std::string tmpl = email::LoadHtmlTemplate(FAppFolder + (foto ? "html/confpedfoto.html" : "html/confped.html"));
  const email::HtmlPlaceholders values = {
      {"[DATA_EXTENSO]",
       HtmlText(filial.GetCidade() + "/" + filial.GetUf() + ", " + TOrvLibCmmFuncoes::GetDataExtenso(Date()))},
      {"[FANTASIA_CLIENTE]", HtmlText(dest.Nome)},
      {"[CONTATO]", HtmlText(dest.Contato)},
      {"[DATA_EMISSAO]", HtmlText(doc.Emissao)},
      {"[CODIGO_PEDIDO]", NoveDigitos(ALancamento)},
      {"[DATA_ENTREGA]", HtmlText(doc.Entrega)},
      {"[TOTAL_PRODUTOS]", HtmlText(doc.TotalProdutos)},
      {"[TOTAL_FRETE]", HtmlText(doc.Frete)},
      {"[TOTAL_PEDIDO]", HtmlText(doc.Total)},
      {"[TIPO_COBRANCA]", HtmlText(documento.GetDocumento())},
      {"[COND_PGTOS]",
       HtmlText(condPgto.GetDescricao() + " (Nº Parcelas: " + std::to_string(condPgto.GetParcelas()) + ")")},
      {"[NOME_VENDEDOR]", HtmlText(vendedor.GetCompleto())},
      {"[FANTASIA_FILIAL]", HtmlText(filial.GetFantasia())},
      {"[ENDEREÇO_FILIAL]", HtmlText(filial.GetEndereco() + ", " + filial.GetNumero())},
      {"[COMPLEM_FILIAL]", HtmlText(filial.GetComplem())},
      {"[BAIRRO_FILIAL]", HtmlText(filial.GetBairro())},
      {"[CIDADE_FILIAL]", HtmlText(filial.GetCidade())},
      {"[UF_FILIAL]", HtmlText(filial.GetUf())},
      {"[CEP_FILIAL]", HtmlText(filial.GetCep())},
      {"[TELEFONES_FILIAL]", HtmlText(filial.GetFone() + " " + filial.GetFax() + " " + filial.GetSac())},
      {"[EMAIL_FILIAL]", HtmlText(filial.GetEmail())},
  };

  auto item = std::make_unique<TOrvEmailItem>();
  item->DestinoPara = dest.Email;
  item->DestinoCc = vendedor.GetEmail();
  item->Assunto = "Confirmação de Pedido Nº " + std::to_string(ALancamento);
  item->Corpo = email::FillPlaceholders(tmpl, values);
  sender.AddEmailItem(std::move(item));
  const bool sent = sender.EnviarEmail();
  FMessage = sender.GetMensagemErro();
  AvisarContaRecusada(*FCfgEmail, sender.GetEmailItemList().front()->Entrega, FWarning);
  return sent;
}

}  // namespace orv
