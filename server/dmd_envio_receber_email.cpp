#include "dmd_envio_receber_email.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "app_paths.h"
#include "cmm_funcoes.h"
#include "cmm_orvadm_config.h"
#include "dmd_conexao.h"
#include "eml_envio_pedidos_email.h"
#include "enviar_email_direto.h"
#include "event_loop.h"
#include "format_settings.h"
#include "html_template.h"
#include "mail_format.h"
#include "log_file.h"
#include "registro_lembrete.h"
#include "srv_orvrep_users.h"
#include "tables/system/cfgemails.h"
#include "tables/system/cfgemailsfilial.h"
#include "text_utils.h"

namespace orv {
namespace {

using email::HtmlText;

using lembrete::kAssunto;
using lembrete::Momento;

constexpr std::string_view kBarras = "//////////////////////////////////////////////////////";
constexpr TDateTime kUmaHora = 1.0 / 24;
constexpr TDateTime kUmMinuto = 1.0 / 1440;
constexpr TDateTime kFimDoDia = 86399.0 / 86400;
// How long a send waits for a record another service holds before it leaves
// the record to that service.
constexpr int kEsperaPosse = 1;
// A service whose row was not seen for this long has gone.
constexpr TDateTime kServicoVisto = 5.0 / 1440;

// The rows of a statement read whole, by column name.
class Linhas {
 public:
  explicit Linhas(const remote::TableStream& rows) : table_(remote::ReadWhole(rows)) {}
  explicit Linhas(remote::Table table) : table_(std::move(table)) {}
  std::size_t size() const { return table_.rows.size(); }

  std::string Texto(std::size_t row, std::string_view column) const {
    return std::visit(
        [](const auto& v) -> std::string {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string>)
            return v;
          else if constexpr (std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::int32_t> ||
                             std::is_same_v<T, std::int64_t>)
            return std::to_string(v);
          else if constexpr (std::is_same_v<T, double>)
            return FloatToStr(v);
          else
            return std::string();
        },
        Cell(row, column));
  }
  double Numero(std::size_t row, std::string_view column) const {
    return std::visit(
        [](const auto& v) -> double {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::int32_t> ||
                        std::is_same_v<T, std::int64_t> || std::is_same_v<T, double>)
            return static_cast<double>(v);
          else
            return 0;
        },
        Cell(row, column));
  }
  std::int32_t Inteiro(std::size_t row, std::string_view column) const {
    return static_cast<std::int32_t>(Numero(row, column));
  }
  // The date or moment; 0 for null.
  TDateTime Data(std::size_t row, std::string_view column) const {
    const auto* value = std::get_if<remote::DateTime>(&Cell(row, column));
    return value ? value->days : 0;
  }
  // "dd/mm/yyyy"; empty for null.
  std::string Dia(std::size_t row, std::string_view column) const {
    const TDateTime value = Data(row, column);
    return value != 0 ? FormatDateTime("dd/mm/yyyy", value) : std::string();
  }
  // The rows [de, ate).
  Linhas Parte(std::size_t de, std::size_t ate) const {
    remote::Table parte;
    parte.columns = table_.columns;
    parte.rows.assign(table_.rows.begin() + de, table_.rows.begin() + ate);
    return Linhas(std::move(parte));
  }

 private:
  const remote::Cell& Cell(std::size_t row, std::string_view column) const {
    for (std::size_t i = 0; i < table_.columns.size(); ++i)
      if (table_.columns[i].name == column) return table_.rows.at(row).at(i);
    throw std::logic_error("coluna " + std::string(column) + " ausente");
  }
  remote::Table table_;
};

// Addresses of an address list as the sender reads it.
std::vector<std::string> Enderecos(const std::string& lista) {
  std::vector<std::string> enderecos;
  for (const auto& mailbox : email::ParseAddressList(lista)) enderecos.push_back(email::StripLineBreaks(mailbox.address));
  return enderecos;
}

std::string Juntar(const std::vector<std::string>& enderecos) {
  std::string lista;
  for (const auto& e : enderecos) lista += (lista.empty() ? "" : "; ") + e;
  return lista;
}

std::string ChavePessoa(const std::string& tipo, std::int32_t codigo) {
  return "pessoa " + tipo + " " + std::to_string(codigo);
}
std::string ChaveFilial(std::int32_t filial) { return "filial " + std::to_string(filial); }
std::string ChaveConta(std::int32_t conta) { return "conta " + std::to_string(conta); }
std::string ChaveEmail(std::int32_t numero) { return "e-mail " + std::to_string(numero); }

// Why the account's address cannot be the reminder's sender; empty when it can.
std::string RemetenteInvalido(const TOrvSrvDbaCfgemails& conta) {
  TOrvEnviarEmailDireto sender;
  if (ConfigurarRemetente(conta, sender, {})) return {};
  return "o endereço da conta de e-mail " + std::to_string(conta.GetIdemail()) +
         " não é um endereço de e-mail válido: \"" + email::StripLineBreaks(conta.GetEmail()) + "\"";
}

// A line of the day's log about the reminder to these addresses.
std::string LinhaLembrete(const std::string& enderecos, const std::string& texto) {
  return Momento(Now()) + ": " + std::string(kAssunto) + " para " + enderecos + texto;
}

// The left part of a reminder's Message-ID, fixed when its message is made:
// its record's number, the day the message is made for, and a random part,
// so that two databases sending through one domain never give the same.
std::string IdMensagem(std::int32_t numero, TDateTime dia) {
  static thread_local std::mt19937_64 aleatorio{std::random_device{}()};
  char parte[17];
  std::snprintf(parte, sizeof parte, "%016llx", static_cast<unsigned long long>(aleatorio()));
  return "lembrete." + std::to_string(numero) + "." + FormatDateTime("yyyymmdd", dia) + "." + parte;
}
// The sender's lines for the log: what happened, without the validation
// header the sender puts before them; a server that refused the session for
// now (421) named as such.
std::string MotivoEnvio(const TOrvEnviarEmailDireto& sender, const TOrvEmailEntrega& entrega) {
  std::string linhas(Trim(sender.GetLinhasErro()));
  if (!sender.GetErros().empty() && entrega.ServidorIndisponivel)
    linhas = "o servidor SMTP está indisponível e recusou a sessão: " + linhas;
  return linhas;
}

// The body of a reminder: the template filled for the person and its
// titles, falling due `dias` days after the day it is made for.
std::string Corpo(const std::string& tmpl, const Linhas& pessoa, std::size_t p, const Linhas& titulos,
                  std::int64_t dias) {
  std::string pedidos, documentos, emissoes, vencimentos, valores, parcelas;
  for (std::size_t t = 0; t < titulos.size(); ++t) {
    pedidos += HtmlText(titulos.Texto(t, "NUMERO_PEDIDO")) + "<br>";
    documentos += HtmlText(titulos.Texto(t, "DOCUMENTO")) + "<br>";
    emissoes += titulos.Dia(t, "DATA_EMISSAO") + "<br>";
    vencimentos += titulos.Dia(t, "DATA_VENCIMENTO") + "<br>";
    valores += FormatAmount(titulos.Numero(t, "VALOR_PRINCIPAL")) + "<br>";
    parcelas += HtmlText(titulos.Texto(t, "NUMERO_ORDEM")) + "<br>";
  }
  const email::HtmlPlaceholders values = {
      {"[RAZAO_CLIENTE]", HtmlText(pessoa.Texto(p, "NOME_PESSOA"))},
      {"[NUM_DIAS]", std::to_string(dias)},
      {"[DIAS_EXTENSO]", HtmlText(TOrvLibCmmFuncoes::ValorExtenso(static_cast<Extended>(dias)))},
      {"[FANTASIA_FILIAL]", HtmlText(pessoa.Texto(p, "FANTASIA_FILIAL"))},
      {"[FONE_FILIAL]", HtmlText(pessoa.Texto(p, "TELEFONE_FILIAL"))},
      {"[EMAIL_FILIAL]", HtmlText(pessoa.Texto(p, "EMAIL_FILIAL"))},
      {"[HTTP_FILIAL]", HtmlText(pessoa.Texto(p, "HOST_FILIAL"))},
      {"[NUM_PED]", pedidos},
      {"[NUM_DOC]", documentos},
      {"[EMIS]", emissoes},
      {"[VENC]", vencimentos},
      {"[VALOR]", valores},
      {"[NUM_PAR]", parcelas},
  };
  return email::FillPlaceholders(tmpl, values);
}

}  // namespace


class TDmdEnvioReceberEmail::TLogPasso {
 public:
  explicit TLogPasso(TDateTime inicio)
      : pendentes_{std::string(kBarras), "Log de Envio de e-mails | Contas a Receber",
                   "Data Inicio: " + Momento(inicio), std::string(kBarras)} {}
  void Add(std::string line) { novas_.push_back(std::move(line)); }
  void Gravar(const std::string& path) {
    if (novas_.empty()) return;
    pendentes_.insert(pendentes_.end(), novas_.begin(), novas_.end());
    novas_.clear();
    remote::AppendLogLines(path, pendentes_);
    pendentes_.clear();
  }

 private:
  std::vector<std::string> pendentes_;  // not yet in the file
  std::vector<std::string> novas_;
};

TDmdEnvioReceberEmail::TDmdEnvioReceberEmail(EventLoop& loop, TEnvioReceberEmailOptions options)
    : FOptions(std::move(options)),
      FTmrEnvioEmail(std::make_unique<TTimer>(loop, "TmrEnvioEmail", kInterval, [this] { TmrEnvioEmailTimer(); })) {
  if (FOptions.appFolder.empty()) FOptions.appFolder = AppFolder();
  if (!FOptions.logFolder) FOptions.logFolder = [] { return GetCfg().Magento.LogFile; };
  try {
    DataModuleCreate();
  } catch (const std::exception& e) {
    if (FOptions.logError) FOptions.logError(std::string("TDmdEnvioReceberEmail: ") + e.what());
  }
}

TDmdEnvioReceberEmail::~TDmdEnvioReceberEmail() {
  FTmrEnvioEmail->SetEnabled(false);
  if (FServico.empty()) return;
  try {
    TRegistroEmail().Sair(FServico);
  } catch (...) {
    // its row ages out
  }
}

void TDmdEnvioReceberEmail::DataModuleCreate() {
  TOrvLibCmmOrvAdmConfig config;
  const bool ligado = config.IsReceberEnvioEmail();
  FCfgDiasEmail = config.GetReceberEnvioEmailDias();
  FCfgTipoCobrancaEmail = config.GetReceberEnvioEmailTipoCobranca();
  FTmrEnvioEmail->SetEnabled(ligado);
  if (!ligado) return;
  AnunciarServico();
  try {
    TRegistroEmail().Esquecer();
  } catch (...) {
    // without the service's own tables (named at start) nothing is kept
  }
}

void TDmdEnvioReceberEmail::AnunciarServico() {
  char maquina[256] = {};
  gethostname(maquina, sizeof maquina - 1);
  FMaquina = maquina;
  static std::atomic<int> instancias{0};
  FServico = FMaquina + " processo " + std::to_string(getpid()) + " " + FormatDateTime("yyyymmddhhnnss", Now()) + "." +
             std::to_string(++instancias);
  std::vector<std::string> outros;
  try {
    outros = TRegistroEmail().Servicos(FServico, FMaquina, Now() - kServicoVisto);
    FVisto = Now();
  } catch (...) {
    // without the service's own tables (named at start) no service is seen
    FServico.clear();
    return;
  }
  if (outros.empty()) return;
  std::string linha = "Outro serviço envia os lembretes de contas a receber neste banco de dados: ";
  for (std::size_t i = 0; i < outros.size(); ++i) linha += (i ? "; " : "") + outros[i];
  linha += "; cada lembrete sai de um só deles, e basta um";
  if (FOptions.logError) FOptions.logError(linha);
  remote::AppendLogLines(GetPathLog(Now()), {Momento(Now()) + ": " + linha});
}

std::string TDmdEnvioReceberEmail::GetPathHtml() const { return FOptions.appFolder + "html/recpend.html"; }

std::string TDmdEnvioReceberEmail::GetPathLog(TDateTime when) const {
  std::string folder = FOptions.logFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + "LogEmailReceber-" + FormatDateTime("yyyymmdd", when) + ".txt";
}

bool TDmdEnvioReceberEmail::EmEspera(const std::string& key, TDateTime now) {
  const auto found = FEsperas.find(key);
  if (found == FEsperas.end()) return false;
  if (now < found->second) return true;
  FEsperas.erase(found);
  return false;
}

void TDmdEnvioReceberEmail::Esperar(const std::string& key, TDateTime now) { FEsperas[key] = now + kUmaHora; }

void TDmdEnvioReceberEmail::TmrEnvioEmailTimer() {
  const TDateTime inicio = Now();
  if (inicio < FPassoLiberado) return;
  std::erase_if(FEsperas, [inicio](const auto& espera) { return espera.second <= inicio; });
  if (!FServico.empty() && inicio >= FVisto + kUmMinuto) {
    try {
      TRegistroEmail().Visto(FServico, FMaquina);
      FVisto = inicio;
    } catch (...) {
      // seen at the next minute
    }
  }
  try {
    Passo(inicio);
  } catch (...) {
    FPassoLiberado = inicio + kUmMinuto;
    throw;
  }
}

void TDmdEnvioReceberEmail::Montar(const TOrvSrvDbaCfgemails& conta, TLembrete& lembrete) const {
  TOrvEnviarEmailDireto sender;
  ConfigurarRemetente(conta, sender, [](const std::string&) {});
  lembrete.dia = Date();
  TOrvEmailItem item;
  item.DestinoPara = Juntar(lembrete.destinos);
  item.Assunto = kAssunto;
  item.Corpo = lembrete.texto;
  item.MessageId = IdMensagem(lembrete.numero, lembrete.dia);
  lembrete.messageId = email::FormatMessageId(item.MessageId, sender.ServerSmtp().Usuario().GetEmail());
  lembrete.mensagem = sender.Montar(item, NowUtc());
}

void TDmdEnvioReceberEmail::Passo(TDateTime inicio) {
  // Titles not yet due, up to the days ahead, and not yet reminded: a day
  // whose reminders could not be recorded is found again on the next ones.
  const TDateTime hoje = Date();
  const TOrvIntervData intervalo{hoje, hoje + static_cast<TDateTime>(FCfgDiasEmail) + kFimDoDia};
  const Linhas pessoas = [&] {
    TOrvSrvDbaOrvAdmReceberPendentes dados;
    dados.SetVencimento(intervalo);
    dados.SetListTipoCobranca(FCfgTipoCobrancaEmail);
    return Linhas(dados.GetReceberDados());
  }();

  TLogPasso log(inicio);
  FRecusas.clear();
  FContasEnviaram.clear();
  FContasAdiaram.clear();
  // each account's session ends with the pass, also one cut by an error
  struct Encerrar {
    TDmdEnvioReceberEmail& job;
    ~Encerrar() { job.EncerrarSessoes(); }
  } encerrar{*this};
  EnviarDevidos(log);
  for (std::size_t p = 0; p < pessoas.size(); ++p) {
    if (FOptions.stopPending && FOptions.stopPending()) break;
    const std::string tipo = pessoas.Texto(p, "TIPO_PESSOA");
    const std::int32_t codigo = pessoas.Inteiro(p, "CODIGO_PESSOA");
    const std::int32_t codigoFilial = pessoas.Inteiro(p, "CODIGO_FILIAL");
    const std::string chavePessoa = ChavePessoa(tipo, codigo);
    if (EmEspera(chavePessoa, Now()) || EmEspera(ChaveFilial(codigoFilial), Now())) continue;

    const Linhas titulos = [&] {
      TOrvSrvDbaOrvAdmReceberPendentes dados;
      dados.SetVencimento(intervalo);
      dados.SetListTipoCobranca(FCfgTipoCobrancaEmail);
      dados.SetPessoa(tipo, codigo);
      return Linhas(dados.GetReceberTitulos());
    }();
    if (titulos.size() == 0) continue;

    const std::string enderecos(Trim(pessoas.Texto(p, "EMAIL_PESSOA")));
    if (enderecos.empty()) {
      // named once a day: nothing else says why it gets none
      if (const auto dito = FSemEndereco.find(chavePessoa); dito == FSemEndereco.end() || dito->second != hoje) {
        FSemEndereco[chavePessoa] = hoje;
        log.Add(Momento(Now()) + ": " + std::string(kAssunto) + " para " + pessoas.Texto(p, "NOME_PESSOA") + " (" +
                tipo + " " + std::to_string(codigo) + ") não enviado: sem endereço de e-mail no cadastro");
        log.Gravar(GetPathLog(Now()));
      }
      Esperar(chavePessoa, Now());
      continue;
    }
    const std::vector<std::string> destinos = Enderecos(enderecos);
    if (std::none_of(destinos.begin(), destinos.end(), [](const std::string& e) { return email::IsValidAddress(e); })) {
      // as a person without an address: looked at again, once it has one
      log.Add(LinhaLembrete(enderecos, " não enviado: nenhum endereço de e-mail válido"));
      Esperar(chavePessoa, Now());
      log.Gravar(GetPathLog(Now()));
      continue;
    }

    TOrvSrvDbaCfgemailsfilial filial;
    TOrvSrvDbaCfgemails conta;
    if (!SelectContaEmail(filial, conta, codigoFilial, kOrigemEmailReceber)) {
      Esperar(ChaveFilial(codigoFilial), Now());
      continue;
    }

    if (const std::string falha = RemetenteInvalido(conta); !falha.empty()) {
      log.Add(LinhaLembrete(enderecos, " não enviado: " + falha));
      Esperar(chavePessoa, Now());
      log.Gravar(GetPathLog(Now()));
      continue;
    }

    // One reminder per due day (the titles come ordered by it), saying the
    // days left; false when the person is held back.
    const auto lembrar = [&](const Linhas& doDia, TDateTime vencimento) {
      std::vector<std::int32_t> lancamentos;
      for (std::size_t t = 0; t < doDia.size(); ++t) lancamentos.push_back(doDia.Inteiro(t, "LANCAMENTO"));
      const auto dias = static_cast<std::int64_t>(vencimento - hoje + 0.5);
      const std::string corpo = Corpo(email::LoadHtmlTemplate(GetPathHtml()), pessoas, p, doDia, dias);

      // The record first, owed, with the message as it goes out: a mail goes
      // out only with its titles marked, and stays owed until the server takes it.
      TLembrete lembrete;
      lembrete.conta = conta.GetIdemail();
      lembrete.texto = corpo;
      lembrete.lancamentos = lancamentos;
      lembrete.destinos = destinos;
      lembrete.vencimento = vencimento;
      std::string motivo;
      TRegistroEmail::TAbertura aberto = TRegistroEmail::TAbertura::Falhou;
      try {
        aberto = TRegistroEmail().Abrir(lembrete, [&](TLembrete& l) { Montar(conta, l); }, motivo);
      } catch (const std::exception& e) {
        motivo = e.what();
      }
      // another service recorded these titles: it sends them
      if (aberto == TRegistroEmail::TAbertura::Existente) return true;
      if (aberto == TRegistroEmail::TAbertura::Falhou) {
        log.Add(LinhaLembrete(enderecos, " não enviado: o registro do e-mail falhou: " + motivo));
        Esperar(chavePessoa, Now());
        log.Gravar(GetPathLog(Now()));
        return false;
      }
      if (EmEspera(ChaveConta(conta.GetIdemail()), Now())) {
        // it goes with the others owed once the account's hour is over
        log.Add(LinhaLembrete(Juntar(destinos), " não enviado; será enviado de novo (e-mail " +
                                                    std::to_string(lembrete.numero) + "): a conta de e-mail " +
                                                    std::to_string(conta.GetIdemail()) +
                                                    " está em espera depois de uma falha do servidor"));
        log.Gravar(GetPathLog(Now()));
        return true;
      }
      Enviar(log, conta, lembrete.numero);
      return true;
    };
    for (std::size_t de = 0; de < titulos.size();) {
      // a stop before the record leaves the person to the next start
      if (FOptions.stopPending && FOptions.stopPending()) return;
      const TDateTime vencimento = DateOf(titulos.Data(de, "DATA_VENCIMENTO"));
      std::size_t ate = de + 1;
      while (ate < titulos.size() && DateOf(titulos.Data(ate, "DATA_VENCIMENTO")) == vencimento) ++ate;
      if (!lembrar(titulos.Parte(de, ate), vencimento)) break;
      de = ate;
    }
  }
  EncerrarSessoes();
  JulgarRecusas(log);
  JulgarAdiamentos(log);
}

TOrvEnviarEmailDireto& TDmdEnvioReceberEmail::Sessao(const TOrvSrvDbaCfgemails& conta, TLogPasso& log) {
  auto& sessao = FSessoes[conta.GetIdemail()];
  if (!sessao) {
    sessao = std::make_unique<TOrvEnviarEmailDireto>();
    ConfigurarRemetente(conta, *sessao, [&log](const std::string& aviso) { log.Add(Momento(Now()) + ": " + aviso); });
    sessao->SetCancelar(FOptions.stopPending);
    sessao->SetManterSessao(true);
  }
  sessao->LimparMensagemErro();
  sessao->LimparEmailItens();
  return *sessao;
}

void TDmdEnvioReceberEmail::EncerrarSessoes() {
  for (auto& [conta, sessao] : FSessoes) sessao->EncerrarSessao();
  FSessoes.clear();
}

void TDmdEnvioReceberEmail::JulgarAdiamentos(TLogPasso& log) {
  for (const auto& [conta, adiamento] : FContasAdiaram) {
    // none of the pass went through it: the account waits too
    if (!FContasEnviaram.contains(conta)) Esperar(ChaveConta(conta), Now());
    if (++FPassagensAdiando[conta] < 2 || FContasAvisadasAdiamento.contains(conta)) continue;
    FContasAvisadasAdiamento.insert(conta);
    Avisar(log, "o servidor SMTP adia lembretes enviados pela " + adiamento.nomeConta +
                    " passagem após passagem: " + adiamento.resposta +
                    ". Não é recusa: cada lembrete adiado é enviado de novo depois de uma hora, até o dia do "
                    "vencimento de seus títulos, e os outros seguem; a conta só espera quando nenhum passa");
  }
  for (const std::int32_t conta : FContasEnviaram) {
    if (FContasAdiaram.contains(conta)) continue;
    FPassagensAdiando.erase(conta);
    FContasAvisadasAdiamento.erase(conta);
  }
  FContasAdiaram.clear();
}

void TDmdEnvioReceberEmail::Avisar(TLogPasso& log, const std::string& texto) {
  const std::string linha = "Lembretes de contas a receber: " + texto;
  if (FOptions.logError) FOptions.logError(linha);
  log.Add(Momento(Now()) + ": " + linha);
  log.Gravar(GetPathLog(Now()));
}

void TDmdEnvioReceberEmail::AvisarConta(TLogPasso& log, std::int32_t conta, const std::string& chave,
                                        const std::string& texto) {
  auto& dito = FContasAvisadas[conta];
  if (dito == chave) return;
  dito = chave;
  Avisar(log, texto);
}

void TDmdEnvioReceberEmail::JulgarRecusas(TLogPasso& log) {
  std::map<std::int32_t, std::vector<const TRecusa*>> daConta;
  for (const TRecusa& r : FRecusas) {
    if (FContasEnviaram.contains(r.conta)) {
      // another went through the same account: this refusal is the reminder's own
      TRegistroEmail posse(kEsperaPosse);
      TLembrete lembrete;
      lembrete.numero = r.numero;
      TEntrega entrega;
      if (posse.Tomar(lembrete, entrega) != TRegistroEmail::TPosse::Tomado) continue;
      if (entrega.enviado > 0) {
        posse.Soltar();
        continue;
      }
      Desistir(log, lembrete, "o servidor o recusou de vez: " + r.erros, &posse);
      continue;
    }
    daConta[r.conta].push_back(&r);
  }
  // none went through the account: every one refused alike is the account's
  for (const auto& [conta, recusas] : daConta) {
    for (const TRecusa* r : recusas)
      log.Add(LinhaLembrete(Juntar(r->destinos), " não enviado; será enviado de novo (e-mail " +
                                                     std::to_string(r->numero) + "): " + r->erros));
    Esperar(ChaveConta(conta), Now());
    const TRecusa& primeira = *recusas.front();
    AvisarConta(log, conta, "mensagens " + primeira.resposta.substr(0, 3),
                "o servidor SMTP recusou " + std::string(recusas.size() > 1 ? "todos os " : "o ") +
                    std::to_string(recusas.size()) + " lembrete(s) enviado(s) pela " + primeira.nomeConta +
                    " nesta passagem, e nenhum passou: " + primeira.resposta +
                    ". Não é recusa de um lembrete: continuam devidos e são enviados de novo a cada hora, até que "
                    "o servidor os aceite pela conta");
  }
  log.Gravar(GetPathLog(Now()));
  FRecusas.clear();
}

void TDmdEnvioReceberEmail::EnviarDevidos(TLogPasso& log) {
  for (const auto& [numero, idConta] : TRegistroEmail().Devidos()) {
    if (FOptions.stopPending && FOptions.stopPending()) return;
    const std::string chave = ChaveEmail(numero);
    if (EmEspera(chave, Now())) continue;
    TLembrete lembrete;
    lembrete.numero = numero;
    lembrete.conta = idConta;
    TEntrega entrega;
    try {
      if (!TRegistroEmail().Carregar(lembrete, entrega)) continue;  // no longer owed
    } catch (const std::exception& e) {
      // its record unread (the service's table missing): named, and left owed
      std::vector<std::string> destinos;
      try {
        destinos = TRegistroEmail().Destinos(numero);
      } catch (const std::exception&) {
        // named by its number alone
      }
      log.Add(LinhaLembrete(Juntar(destinos), " não enviado; será enviado de novo (e-mail " + std::to_string(numero) +
                                                  "): o registro do e-mail falhou: " + e.what()));
      Esperar(chave, Now());
      log.Gravar(GetPathLog(Now()));
      continue;
    }
    if (entrega.enviado > 0 || FEntregues.contains(numero)) {
      // the server has it: only its record is written
      Registrar(log, nullptr, lembrete, entrega);
      continue;
    }
    if (EmEspera(ChaveConta(idConta), Now())) continue;
    if (!lembrete.emAberto) {
      Desistir(log, lembrete, "seus títulos não estão mais em aberto");
      continue;
    }
    TOrvSrvDbaCfgemails conta;
    conta.SetIdemail(idConta);
    if (!SelectRow(conta)) {
      Desistir(log, lembrete, "a conta de e-mail " + std::to_string(idConta) + " não existe mais");
      continue;
    }
    if (lembrete.dia < Date() && !Refazer(log, conta, lembrete)) continue;
    Enviar(log, conta, numero);
  }
}

bool TDmdEnvioReceberEmail::Refazer(TLogPasso& log, const TOrvSrvDbaCfgemails& conta, TLembrete& lembrete) {
  // What is due is said as of the day the message goes: made anew for
  // today, under a Message-ID of its own; past its titles' due day, given up.
  const Linhas titulos(TRegistroEmail().Titulos(lembrete.numero));
  if (titulos.size() == 0) return false;
  if (lembrete.vencimento <= 0) lembrete.vencimento = DateOf(titulos.Data(0, "DATA_VENCIMENTO"));
  if (lembrete.vencimento < Date()) {
    Desistir(log, lembrete, "seus títulos venceram em " + FormatDateTime("dd/mm/yyyy", lembrete.vencimento));
    return false;
  }
  lembrete.texto = Corpo(email::LoadHtmlTemplate(GetPathHtml()), titulos, 0, titulos,
                         static_cast<std::int64_t>(lembrete.vencimento - Date() + 0.5));
  std::string falha = RemetenteInvalido(conta);
  if (falha.empty()) {
    Montar(conta, lembrete);
    falha = TRegistroEmail().Refazer(lembrete);
  }
  if (!falha.empty()) {
    log.Add(Momento(Now()) + ": E-mail " + std::to_string(lembrete.numero) + " não refeito: " + falha);
    Esperar(ChaveEmail(lembrete.numero), Now());
    log.Gravar(GetPathLog(Now()));
    return false;
  }
  return true;
}

void TDmdEnvioReceberEmail::Desistir(TLogPasso& log, const TLembrete& lembrete, const std::string& motivo,
                                     TRegistroEmail* posse) {
  const std::string numero = std::to_string(lembrete.numero);
  log.Add(LinhaLembrete(Juntar(lembrete.destinos), " não será enviado (e-mail " + numero + "): " + motivo));
  const std::string falha = posse ? posse->Desistir(lembrete.numero) : TRegistroEmail().Desistir(lembrete.numero);
  if (!falha.empty()) log.Add(Momento(Now()) + ": E-mail " + numero + " não encerrado: " + falha);
  log.Gravar(GetPathLog(Now()));
}

void TDmdEnvioReceberEmail::Registrar(TLogPasso& log, TRegistroEmail* posse, const TLembrete& devido,
                                      TEntrega entrega) {
  const std::string numero = std::to_string(devido.numero);
  std::optional<TRegistroEmail> propria;
  TLembrete lembrete = devido;
  if (!posse) {
    propria.emplace(kEsperaPosse);
    posse = &*propria;
    if (posse->Tomar(lembrete, entrega) != TRegistroEmail::TPosse::Tomado) return;
  }
  if (entrega.enviado <= 0) {
    const auto lembrado = FEntregues.find(devido.numero);
    if (lembrado == FEntregues.end()) {
      posse->Soltar();
      return;
    }
    entrega = lembrado->second;
  }
  TLembrete adiado = lembrete;
  adiado.origem = lembrete.numero;
  adiado.destinos = entrega.adiados;
  bool guardado = false;
  if (const auto falha = posse->Concluir(lembrete, entrega, adiado, guardado); !falha.empty()) {
    log.Add(Momento(Now()) + ": E-mail " + numero + " enviado e ainda não registrado: " + falha);
    Esperar(ChaveEmail(devido.numero), Now());
    // only when not even what the server took could be written is it kept here
    if (!guardado) FEntregues[devido.numero] = entrega;
  } else {
    FEntregues.erase(devido.numero);
    log.Add(Momento(Now()) + ": E-mail " + numero + " enviado antes, agora registrado");
    // the addresses refused for now, in a record of their own, wait their hour
    if (!adiado.destinos.empty()) Esperar(ChaveEmail(adiado.numero), Now());
  }
  log.Gravar(GetPathLog(Now()));
}

void TDmdEnvioReceberEmail::Enviar(TLogPasso& log, const TOrvSrvDbaCfgemails& conta, std::int32_t numeroRegistro) {
  // The record is this service's for the send: another that holds it sends it.
  TRegistroEmail posse(kEsperaPosse);
  TLembrete lembrete;
  lembrete.numero = numeroRegistro;
  TEntrega anterior;
  if (posse.Tomar(lembrete, anterior) != TRegistroEmail::TPosse::Tomado) return;
  lembrete.conta = conta.GetIdemail();
  if (anterior.enviado > 0) {
    Registrar(log, &posse, lembrete, anterior);
    return;
  }

  TOrvEnviarEmailDireto& sender = Sessao(conta, log);
  auto item = std::make_unique<TOrvEmailItem>();
  item->DestinoPara = Juntar(lembrete.destinos);
  item->Mensagem = lembrete.mensagem;
  sender.AddEmailItem(std::move(item));
  sender.EnviarEmail();
  const TOrvEmailEntrega& entrega = sender.GetEmailItemList().front()->Entrega;
  const std::string erros = MotivoEnvio(sender, entrega);
  const std::string numero = std::to_string(lembrete.numero);

  // Addresses refused for now stay owed; those refused for good (or no
  // address at all) are not tried again.
  TLembrete adiado = lembrete;
  adiado.origem = lembrete.numero;
  adiado.destinos.clear();
  std::vector<std::string> recusados;
  for (const auto& recusa : entrega.Recusados) (recusa.Temporaria ? adiado.destinos : recusados).push_back(recusa.Endereco);

  if (entrega.Estado == TOrvEmailEntrega::TEstado::Enviado) {
    FContasEnviaram.insert(lembrete.conta);
    FContasAvisadas.erase(lembrete.conta);
    log.Add(LinhaLembrete(Juntar(entrega.Aceitos), ""));
    // who did not get it, with the server's reply
    if (!erros.empty()) log.Add(Momento(Now()) + ": " + erros);
    TEntrega tomado{Now(), {}, adiado.destinos};
    for (const auto& destino : lembrete.destinos)
      if (std::find(entrega.Aceitos.begin(), entrega.Aceitos.end(), destino) == entrega.Aceitos.end())
        tomado.naoEntregues.push_back(destino);
    bool guardado = false;
    if (const auto falha = posse.Concluir(lembrete, tomado, adiado, guardado); !falha.empty()) {
      // the server has it: only its record is written again, on a later pass
      log.Add(Momento(Now()) + ": E-mail " + numero + " enviado e não registrado: " + falha);
      if (!guardado) FEntregues[lembrete.numero] = tomado;
      Esperar(ChaveEmail(lembrete.numero), Now());
    } else if (!adiado.destinos.empty()) {
      log.Add(LinhaLembrete(Juntar(adiado.destinos), " recusado por ora pelo servidor; será enviado de novo (e-mail " +
                                                         std::to_string(adiado.numero) + ")"));
      Esperar(ChaveEmail(adiado.numero), Now());
    }
  } else if (entrega.RecusaDefinitiva) {
    // its own only if another goes through the account in this pass: judged when it ends
    if (const auto falha = posse.Adiar(lembrete.numero, {}); !falha.empty())
      log.Add(Momento(Now()) + ": E-mail " + numero + " não atualizado: " + falha);
    FRecusas.push_back({lembrete.numero, lembrete.conta, ContaEmail(conta), lembrete.destinos, erros, entrega.Resposta});
  } else {
    std::vector<std::string> restantes;
    for (const auto& destino : lembrete.destinos)
      if (std::find(recusados.begin(), recusados.end(), destino) == recusados.end()) restantes.push_back(destino);
    if (restantes.empty()) {
      Desistir(log, lembrete, "o servidor recusou de vez todos os endereços: " + erros, &posse);
    } else {
      log.Add(LinhaLembrete(Juntar(restantes), " não enviado; será enviado de novo (e-mail " + numero + "): " + erros));
      if (const auto falha = posse.Adiar(lembrete.numero, recusados); !falha.empty())
        log.Add(Momento(Now()) + ": E-mail " + numero + " não atualizado: " + falha);
      // No session (connection, TLS, login, settings, a 421 greeting) or a
      // server gone silent holds the whole account back; a message the
      // server would not take for now (a 4xx to it, a 421 included, its
      // addresses refused for now, a drop) holds only itself, and the pass
      // goes on with the next: the account waits when none of the pass went.
      const bool falhaConta = !sender.GetErros().empty() || entrega.Interrompido || entrega.ContaRecusada ||
                              !sender.ServerSmtp().IsValidar() || !sender.ServerSmtp().Usuario().IsValidar();
      Esperar(falhaConta ? ChaveConta(lembrete.conta) : ChaveEmail(lembrete.numero), Now());
      if (!falhaConta)
        FContasAdiaram.try_emplace(lembrete.conta, TAdiamento{ContaEmail(conta), entrega.Resposta.empty() ? erros
                                                                                                        : entrega.Resposta});
      // the account's login or its address refused: no reminder goes through it
      if (entrega.ContaRecusada)
        AvisarConta(log, lembrete.conta, "conta " + entrega.Resposta.substr(0, 3),
                    "o servidor SMTP recusa " + NomeContaEmail(conta) + ": " + entrega.Resposta +
                        ". Nenhum lembrete sai por ela: continuam devidos e são enviados de novo a cada hora, até "
                        "que a conta (CFGEMAILS) ou o servidor seja corrigido");
    }
  }
  log.Gravar(GetPathLog(Now()));
  TOrvLibCmmFuncoes::TrimAppMemorySize();
}

}  // namespace orv
