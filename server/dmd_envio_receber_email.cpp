#include "dmd_envio_receber_email.h"

#include <algorithm>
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
#include "fb_connection.h"
#include "format_settings.h"
#include "html_template.h"
#include "mail_format.h"
#include "log_file.h"
#include "srv_orvrep_users.h"
#include "tables/system/cfgemails.h"
#include "tables/system/cfgemailsfilial.h"
#include "tables/system/emails.h"
#include "tables/system/emails_movimento.h"
#include "tables/system/emails_para.h"
#include "text_utils.h"

namespace orv {
namespace {

using email::HtmlText;

constexpr std::string_view kAssunto = "Lembrete: Título(s) a Vencer";
// EMAILS_MOVIMENTO kinds: a title reminded (or its reminder in flight), and a
// title whose reminder is still owed to addresses the server refused for now.
constexpr std::string_view kLembrado = "REC";
constexpr std::string_view kPendente = "RPE";
constexpr std::string_view kBarras = "//////////////////////////////////////////////////////";
constexpr TDateTime kUmaHora = 1.0 / 24;
constexpr TDateTime kUmMinuto = 1.0 / 1440;
constexpr TDateTime kFimDoDia = 86399.0 / 86400;

std::string Momento(TDateTime value) { return FormatDateTime("dd/mm/yyyy hh:nn:ss", value); }

// The rows of a statement read whole, by column name.
class Linhas {
 public:
  explicit Linhas(const remote::TableStream& rows) : table_(remote::ReadWhole(rows)) {}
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
  // "dd/mm/yyyy"; empty for null.
  std::string Dia(std::size_t row, std::string_view column) const {
    const auto* value = std::get_if<remote::DateTime>(&Cell(row, column));
    return value ? FormatDateTime("dd/mm/yyyy", value->days) : std::string();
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

}  // namespace

// A reminder on its way: its record's number, the account, the body and the
// titles, and the addresses it goes to.
struct TDmdEnvioReceberEmail::TLembrete {
  std::int32_t numero = 0;
  std::int32_t conta = 0;
  std::string texto;
  std::vector<std::int32_t> lancamentos;
  std::vector<std::string> destinos;
  bool aVencer = true;  // a pending one: a title of it still falls due on the day the pass reminds
};

// The reminder's record: EMAILS, one EMAILS_PARA per address and one
// EMAILS_MOVIMENTO "REC" per title. It is written before the mail goes out,
// without DATA_ENVIO, so its titles are not listed again whatever becomes of
// the process during the send; the outcome then completes it (DATA_ENVIO, and
// only the addresses the server took) or takes it back. A record left without
// DATA_ENVIO is a mail that may have gone. Addresses the server refused for
// now get a record of their own with "RPE" rows for the same titles: a
// pending reminder, sent again by a later pass (and marked "REC" while it is
// sent, so a process dying then does not send it twice).
class TDmdEnvioReceberEmail::TRegistroEmail : public TOrvSrvDbaBaseData {
 public:
  // Empty when written; the database's reason otherwise (nothing written).
  std::string Abrir(TLembrete& lembrete) {
    lembrete.numero = NovoNumero();
    return EmTransacao([&] { return Inserir(lembrete, kLembrado); });
  }

  // Drops the addresses that did not get the mail and, when it was sent,
  // sets DATA_ENVIO; `adiado`, when it has addresses, becomes a pending
  // reminder (its number set). Empty, or the database's reason.
  std::string Concluir(std::int32_t numero, std::optional<TDateTime> enviado,
                       const std::vector<std::string>& naoEntregues, TLembrete& adiado) {
    return EmTransacao([&]() -> std::string {
      if (!adiado.destinos.empty()) adiado.numero = NovoNumero();
      for (const auto& endereco : naoEntregues) ApagarEndereco(numero, endereco);
      if (enviado) {
        TOrvSrvDbaEmails emails;
        emails.SetEmail(numero);
        emails.SetDataEnvio(*enviado);
        if (!emails.UpdateIn(*FTransaction, {emails.ColumnIndex("DATA_ENVIO")})) return emails.GetMensagem();
      }
      return adiado.destinos.empty() ? std::string() : Inserir(adiado, kPendente);
    });
  }

  // The mail did not go: the record goes, and its titles can be listed again.
  std::string Desfazer(std::int32_t numero) {
    return EmTransacao([&]() -> std::string {
      for (const char* sql : {"delete from EMAILS_MOVIMENTO where EMAIL = ?", "delete from EMAILS_PARA where EMAIL = ?",
                              "delete from EMAILS where EMAIL = ?"})
        Executar(sql, {numero});
      return {};
    });
  }

  // The pending reminders, oldest first; `intervalo` is the due date the pass
  // reminds.
  std::vector<TLembrete> Pendentes(const TOrvIntervData& intervalo) {
    std::vector<TLembrete> pendentes;
    const std::string motivo = EmTransacao([&]() -> std::string {
      fb::Statement registros(*FTransaction,
                              "select E.EMAIL, E.ENVIADO_DE, E.TEXTO from EMAILS E where exists (select 1 from "
                              "EMAILS_MOVIMENTO M where M.EMAIL = E.EMAIL and M.MOVIMENTO = 'RPE') order by E.EMAIL");
      for (auto linhas = registros.open(); linhas->next();)
        pendentes.push_back({linhas->getInt32(0), linhas->getInt32(1), linhas->isNull(2) ? "" : linhas->getBytes(2)});
      for (auto& p : pendentes) {
        fb::Statement para(*FTransaction, "select DESCRICAO_EMAIL from EMAILS_PARA where EMAIL = ? order by EMAIL_PARA");
        para.setInt(0, p.numero);
        for (auto linhas = para.open(); linhas->next();) p.destinos.push_back(linhas->getString(0));
        fb::Statement titulos(*FTransaction,
                              "select LANCAMENTO from EMAILS_MOVIMENTO where EMAIL = ? and MOVIMENTO = 'RPE' "
                              "order by LANCAMENTO");
        titulos.setInt(0, p.numero);
        for (auto linhas = titulos.open(); linhas->next();) p.lancamentos.push_back(linhas->getInt32(0));
        fb::Statement aVencer(*FTransaction,
                              "select count(*) from VWS_ORVREP_RECEBER_PENDENTES RP where RP.DATA_VENCIMENTO "
                              "between ? and ? and RP.LANCAMENTO in (select M.LANCAMENTO from EMAILS_MOVIMENTO M "
                              "where M.EMAIL = ? and M.MOVIMENTO = 'RPE')");
        aVencer.setDateTime(0, intervalo.DataInicial);
        aVencer.setDateTime(1, intervalo.DataFinal);
        aVencer.setInt(2, p.numero);
        auto contagem = aVencer.open();
        p.aVencer = contagem->next() && contagem->getInt64(0) > 0;
      }
      return {};
    });
    if (!motivo.empty()) throw std::runtime_error(motivo);
    return pendentes;
  }

  // A pending reminder about to be sent again is marked as one in flight.
  // False when another pass took it first.
  bool Retomar(std::int32_t numero) {
    bool retomado = false;
    const std::string motivo = EmTransacao([&]() -> std::string {
      retomado = Mover(numero, kPendente, kLembrado) > 0;
      return {};
    });
    if (!motivo.empty()) throw std::runtime_error(motivo);
    return retomado;
  }

  // A pending reminder sent again and not taken stays pending, without the
  // addresses refused for good; with none left, it goes.
  std::string Adiar(const TLembrete& lembrete, const std::vector<std::string>& recusados) {
    if (recusados.size() >= lembrete.destinos.size()) return Desfazer(lembrete.numero);
    return EmTransacao([&]() -> std::string {
      for (const auto& endereco : recusados) ApagarEndereco(lembrete.numero, endereco);
      Mover(lembrete.numero, kLembrado, kPendente);
      return {};
    });
  }

 private:
  std::int32_t NovoNumero() { return static_cast<std::int32_t>(TOrvSrvDbaEmails().Sequence(1)); }

  // EMAILS without DATA_ENVIO, its addresses and its titles of kind `movimento`.
  std::string Inserir(const TLembrete& lembrete, std::string_view movimento) {
    TOrvSrvDbaEmails emails;
    emails.SetEmail(lembrete.numero);
    emails.SetEnviadoDe(lembrete.conta);
    emails.SetDataEnvio(Now());
    emails.SetAssunto(kAssunto);
    emails.SetTextoStr(lembrete.texto);
    if (!emails.InsertIn(*FTransaction)) return emails.GetMensagem();
    Executar("update EMAILS set DATA_ENVIO = null where EMAIL = ?", {lembrete.numero});
    for (const auto& endereco : lembrete.destinos) {
      TOrvSrvDbaEmailsPara para;
      para.SetEmailPara(static_cast<std::int32_t>(para.Sequence(1)));
      para.SetEmail(lembrete.numero);
      para.SetDescricaoEmail(endereco);
      if (!para.InsertIn(*FTransaction)) return para.GetMensagem();
    }
    for (const auto lancamento : lembrete.lancamentos) {
      TOrvSrvDbaEmailsMovimento titulo;
      titulo.SetMovimento(movimento);
      titulo.SetLancamento(lancamento);
      titulo.SetEmail(lembrete.numero);
      if (!titulo.InsertIn(*FTransaction)) return titulo.GetMensagem();
    }
    return {};
  }

  void ApagarEndereco(std::int32_t numero, const std::string& endereco) {
    fb::Statement apagar(*FTransaction, "delete from EMAILS_PARA where EMAIL = ? and DESCRICAO_EMAIL = ?");
    apagar.setInt(0, numero);
    apagar.setString(1, endereco);
    apagar.execute();
  }

  // The record's titles of kind `de` become `para`; the rows changed.
  std::int64_t Mover(std::int32_t numero, std::string_view de, std::string_view para) {
    fb::Statement mover(*FTransaction, "update EMAILS_MOVIMENTO set MOVIMENTO = ? where EMAIL = ? and MOVIMENTO = ?");
    mover.setString(0, para);
    mover.setInt(1, numero);
    mover.setString(2, de);
    return mover.execute();
  }

  void Executar(const char* sql, std::initializer_list<std::int64_t> valores) {
    fb::Statement comando(*FTransaction, sql);
    std::size_t i = 0;
    for (const auto valor : valores) comando.setInt(i++, valor);
    comando.execute();
  }

  // Runs the work in one transaction: committed when it gives no reason,
  // rolled back otherwise; a database error gives its text.
  template <class Work>
  std::string EmTransacao(Work work) {
    StartTransaction();
    try {
      std::string motivo = work();
      if (motivo.empty())
        CommitTransaction();
      else
        RollbackTransaction();
      return motivo;
    } catch (const std::exception& e) {
      RollbackTransaction();
      return e.what();
    }
  }
};

// The lines of one pass: the header and a line per attempt, appended to the
// day's file as they come (the header with the first of them), so the file
// keeps every pass of the day.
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

TDmdEnvioReceberEmail::~TDmdEnvioReceberEmail() { FTmrEnvioEmail->SetEnabled(false); }

void TDmdEnvioReceberEmail::DataModuleCreate() {
  TOrvLibCmmOrvAdmConfig config;
  const bool ligado = config.IsReceberEnvioEmail();
  FCfgDiasEmail = config.GetReceberEnvioEmailDias();
  FCfgTipoCobrancaEmail = config.GetReceberEnvioEmailTipoCobranca();
  FTmrEnvioEmail->SetEnabled(ligado);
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
  try {
    Passo(inicio);
  } catch (...) {
    FPassoLiberado = inicio + kUmMinuto;
    throw;
  }
}

void TDmdEnvioReceberEmail::Passo(TDateTime inicio) {
  const TDateTime vencimento = Date() + static_cast<TDateTime>(FCfgDiasEmail);
  const TOrvIntervData intervalo{vencimento, vencimento + kFimDoDia};
  const Linhas pessoas = [&] {
    TOrvSrvDbaOrvAdmReceberPendentes dados;
    dados.SetVencimento(intervalo);
    dados.SetListTipoCobranca(FCfgTipoCobrancaEmail);
    return Linhas(dados.GetReceberDados());
  }();

  TLogPasso log(inicio);
  ReenviarPendentes(log, intervalo);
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
      Esperar(chavePessoa, Now());
      continue;
    }
    const std::string tmpl = email::LoadHtmlTemplate(GetPathHtml());

    std::string pedidos, documentos, emissoes, vencimentos, valores, parcelas;
    std::vector<std::int32_t> lancamentos;
    for (std::size_t t = 0; t < titulos.size(); ++t) {
      pedidos += HtmlText(titulos.Texto(t, "NUMERO_PEDIDO")) + "<br>";
      documentos += HtmlText(titulos.Texto(t, "DOCUMENTO")) + "<br>";
      emissoes += titulos.Dia(t, "DATA_EMISSAO") + "<br>";
      vencimentos += titulos.Dia(t, "DATA_VENCIMENTO") + "<br>";
      valores += FormatAmount(titulos.Numero(t, "VALOR_PRINCIPAL")) + "<br>";
      parcelas += HtmlText(titulos.Texto(t, "NUMERO_ORDEM")) + "<br>";
      lancamentos.push_back(titulos.Inteiro(t, "LANCAMENTO"));
    }
    const email::HtmlPlaceholders values = {
        {"[RAZAO_CLIENTE]", HtmlText(pessoas.Texto(p, "NOME_PESSOA"))},
        {"[NUM_DIAS]", std::to_string(FCfgDiasEmail)},
        {"[DIAS_EXTENSO]", HtmlText(TOrvLibCmmFuncoes::ValorExtenso(static_cast<Extended>(FCfgDiasEmail)))},
        {"[FANTASIA_FILIAL]", HtmlText(pessoas.Texto(p, "FANTASIA_FILIAL"))},
        {"[FONE_FILIAL]", HtmlText(pessoas.Texto(p, "TELEFONE_FILIAL"))},
        {"[EMAIL_FILIAL]", HtmlText(pessoas.Texto(p, "EMAIL_FILIAL"))},
        {"[HTTP_FILIAL]", HtmlText(pessoas.Texto(p, "HOST_FILIAL"))},
        {"[NUM_PED]", pedidos},
        {"[NUM_DOC]", documentos},
        {"[EMIS]", emissoes},
        {"[VENC]", vencimentos},
        {"[VALOR]", valores},
        {"[NUM_PAR]", parcelas},
    };
    const std::string corpo = email::FillPlaceholders(tmpl, values);

    TOrvSrvDbaCfgemailsfilial filial;
    TOrvSrvDbaCfgemails conta;
    if (!SelectContaEmail(filial, conta, codigoFilial, kOrigemEmailReceber)) {
      Esperar(ChaveFilial(codigoFilial), Now());
      continue;
    }
    const std::string chaveConta = ChaveConta(conta.GetIdemail());
    if (EmEspera(chaveConta, Now())) continue;

    // The record first: a mail goes out only with its titles marked.
    TLembrete lembrete{0, conta.GetIdemail(), corpo, lancamentos, Enderecos(enderecos)};
    std::string motivo;
    try {
      motivo = TRegistroEmail().Abrir(lembrete);
    } catch (const std::exception& e) {
      motivo = e.what();
    }
    if (!motivo.empty()) {
      log.Add(Momento(Now()) + ": " + std::string(kAssunto) + " para " + enderecos +
              " não enviado: o registro do e-mail falhou: " + motivo);
      Esperar(chavePessoa, Now());
      log.Gravar(GetPathLog(Now()));
      continue;
    }
    Enviar(log, conta, lembrete, enderecos, false, chavePessoa);
  }
}

void TDmdEnvioReceberEmail::ReenviarPendentes(TLogPasso& log, const TOrvIntervData& intervalo) {
  for (auto& pendente : TRegistroEmail().Pendentes(intervalo)) {
    if (FOptions.stopPending && FOptions.stopPending()) return;
    const std::string chave = ChaveEmail(pendente.numero);
    if (EmEspera(chave, Now()) || EmEspera(ChaveConta(pendente.conta), Now())) continue;
    const std::string enderecos = Juntar(pendente.destinos);
    if (!pendente.aVencer) {
      // paid, or the day to remind them has passed
      log.Add(Momento(Now()) + ": " + std::string(kAssunto) + " para " + enderecos +
              " não enviado: o servidor o recusou por ora, e seus títulos já não vencem daqui a " +
              std::to_string(FCfgDiasEmail) + " dia(s); o e-mail " + std::to_string(pendente.numero) +
              " não será tentado de novo");
      if (const auto falha = TRegistroEmail().Desfazer(pendente.numero); !falha.empty())
        log.Add(Momento(Now()) + ": E-mail " + std::to_string(pendente.numero) + " não desfeito: " + falha);
      log.Gravar(GetPathLog(Now()));
      continue;
    }
    TOrvSrvDbaCfgemails conta;
    conta.SetIdemail(pendente.conta);
    if (!SelectRow(conta)) {
      Esperar(chave, Now());
      continue;
    }
    if (!TRegistroEmail().Retomar(pendente.numero)) continue;
    Enviar(log, conta, pendente, enderecos, true, chave);
  }
}

void TDmdEnvioReceberEmail::Enviar(TLogPasso& log, const TOrvSrvDbaCfgemails& conta, const TLembrete& lembrete,
                                   const std::string& enderecos, bool pendente, const std::string& chaveFalha) {
  TOrvEnviarEmailDireto sender;
  ConfigurarRemetente(conta, sender, [&log](const std::string& aviso) { log.Add(Momento(Now()) + ": " + aviso); });
  sender.SetCancelar(FOptions.stopPending);
  auto item = std::make_unique<TOrvEmailItem>();
  item->DestinoPara = enderecos;
  item->Assunto = kAssunto;
  item->Corpo = lembrete.texto;
  sender.AddEmailItem(std::move(item));
  const bool enviado = sender.EnviarEmail();
  const TOrvEmailEntrega& entrega = sender.GetEmailItemList().front()->Entrega;
  const std::string erros(Trim(sender.GetMensagemErro()));
  const std::string numero = std::to_string(lembrete.numero);

  // Addresses refused for now go again later, in a record of their own;
  // those refused for good (or no address at all) are not tried again.
  TLembrete adiado{0, lembrete.conta, lembrete.texto, lembrete.lancamentos, {}};
  std::vector<std::string> recusados;
  for (const auto& recusa : entrega.Recusados) (recusa.Temporaria ? adiado.destinos : recusados).push_back(recusa.Endereco);

  using TEstado = TOrvEmailEntrega::TEstado;
  if (entrega.Estado == TEstado::NaoEnviado) {
    log.Add(Momento(Now()) + ": " + erros);
    // a new reminder is taken back (its titles are listed again); a pending one stays pending
    const auto falha = pendente ? TRegistroEmail().Adiar(lembrete, recusados) : TRegistroEmail().Desfazer(lembrete.numero);
    if (!falha.empty())
      log.Add(Momento(Now()) + ": E-mail " + numero +
              " não enviado e seu registro não desfeito (os títulos não serão lembrados de novo): " + falha);
    const bool falhaConta =
        !sender.GetErros().empty() || !sender.ServerSmtp().IsValidar() || !sender.ServerSmtp().Usuario().IsValidar();
    Esperar(falhaConta ? ChaveConta(lembrete.conta) : chaveFalha, Now());
  } else {
    std::vector<std::string> naoEntregues;
    for (const auto& destino : lembrete.destinos)
      if (std::find(entrega.Aceitos.begin(), entrega.Aceitos.end(), destino) == entrega.Aceitos.end())
        naoEntregues.push_back(destino);
    if (enviado) {
      log.Add(Momento(Now()) + ": " + std::string(kAssunto) + " para " + Juntar(entrega.Aceitos));
      // who did not get it, with the server's reply
      if (!erros.empty()) log.Add(Momento(Now()) + ": " + erros);
    } else {
      log.Add(Momento(Now()) + ": " + std::string(kAssunto) + " para " + Juntar(entrega.Aceitos) +
              " pode ter sido entregue (o envio parou depois da mensagem, antes da resposta do servidor); não será "
              "enviado de novo, e o e-mail " + numero + " fica sem DATA_ENVIO: " + erros);
    }
    std::optional<TDateTime> quando;
    if (enviado) quando = Now();
    if (const auto falha = TRegistroEmail().Concluir(lembrete.numero, quando, naoEntregues, adiado); !falha.empty()) {
      log.Add(Momento(Now()) + ": E-mail " + numero + " enviado e não registrado: " + falha);
    } else if (!adiado.destinos.empty()) {
      log.Add(Momento(Now()) + ": " + std::string(kAssunto) + " para " + Juntar(adiado.destinos) +
              " recusado por ora pelo servidor; será enviado de novo (e-mail " + std::to_string(adiado.numero) + ")");
      Esperar(ChaveEmail(adiado.numero), Now());
    }
  }
  log.Gravar(GetPathLog(Now()));
  TOrvLibCmmFuncoes::TrimAppMemorySize();
}

}  // namespace orv
