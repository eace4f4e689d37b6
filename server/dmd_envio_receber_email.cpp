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
#include "lib_hash.h"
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
// EMAILS_MOVIMENTO kinds: a title reminded (its reminder sent, owed or given
// up: it is not listed again), and a title whose reminder is still owed.
constexpr std::string_view kLembrado = "REC";
constexpr std::string_view kDevido = "RPE";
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

// A line of the day's log about the reminder to these addresses.
std::string LinhaLembrete(const std::string& enderecos, const std::string& texto) {
  return Momento(Now()) + ": " + std::string(kAssunto) + " para " + enderecos + texto;
}

// The left part of a reminder's Message-ID, the same on every try: its
// record's number, and a digest of the number and the body, so that two
// databases sending through one domain never give the same.
std::string IdMensagem(std::int32_t numero, const std::string& texto) {
  const std::string n = std::to_string(numero);
  return "lembrete." + n + "." + TOrvLibHash::Sha256Hex(n + "\n" + texto).substr(0, 16);
}

}  // namespace

// A reminder: its record's number, the account, the body and the titles, and
// the addresses it goes to.
struct TDmdEnvioReceberEmail::TLembrete {
  std::int32_t numero = 0;
  std::int32_t conta = 0;
  std::string texto;
  std::vector<std::int32_t> lancamentos;
  std::vector<std::string> destinos;
  bool emAberto = true;  // a title of it is still open
};

// The reminder's record: EMAILS, one EMAILS_PARA per address, and per title
// one EMAILS_MOVIMENTO "REC" (the title is reminded: it is not listed again)
// and, while the reminder is owed, one "RPE". It is written owed, without
// DATA_ENVIO, before the mail first goes out, and stays owed until the
// server answers its final dot with 250 (DATA_ENVIO then, and only the
// addresses the server took) or it is given up (the "RPE" rows go and
// DATA_ENVIO stays empty). Addresses refused for now while the others got it
// go on in a record of their own, owed in the same way.
class TDmdEnvioReceberEmail::TRegistroEmail : public TOrvSrvDbaBaseData {
 public:
  // Empty when written; the database's reason otherwise (nothing written).
  std::string Abrir(TLembrete& lembrete) {
    lembrete.numero = NovoNumero();
    return EmTransacao([&] { return Inserir(lembrete); });
  }

  // The server took it: drops the addresses that did not get it, sets
  // DATA_ENVIO and settles its titles; `adiado`, when it has addresses,
  // becomes a reminder owed of its own (its number set). Empty, or the
  // database's reason.
  std::string Concluir(std::int32_t numero, TDateTime enviado, const std::vector<std::string>& naoEntregues,
                       TLembrete& adiado) {
    return EmTransacao([&]() -> std::string {
      if (!adiado.destinos.empty()) adiado.numero = NovoNumero();
      for (const auto& endereco : naoEntregues) ApagarEndereco(numero, endereco);
      TOrvSrvDbaEmails emails;
      emails.SetEmail(numero);
      emails.SetDataEnvio(enviado);
      if (!emails.UpdateIn(*FTransaction, {emails.ColumnIndex("DATA_ENVIO")})) return emails.GetMensagem();
      Quitar(numero);
      return adiado.destinos.empty() ? std::string() : Inserir(adiado);
    });
  }

  // Not taken: it stays owed, without the addresses refused for good.
  std::string Adiar(std::int32_t numero, const std::vector<std::string>& recusados) {
    if (recusados.empty()) return {};
    return EmTransacao([&]() -> std::string {
      for (const auto& endereco : recusados) ApagarEndereco(numero, endereco);
      return {};
    });
  }

  // Given up: its titles are owed no longer; the record stays without DATA_ENVIO.
  std::string Desistir(std::int32_t numero) {
    return EmTransacao([&]() -> std::string {
      Quitar(numero);
      return {};
    });
  }

  // The reminders owed, oldest first: their numbers and accounts.
  std::vector<std::pair<std::int32_t, std::int32_t>> Devidos() {
    std::vector<std::pair<std::int32_t, std::int32_t>> devidos;
    const std::string motivo = EmTransacao([&]() -> std::string {
      fb::Statement registros(*FTransaction,
                              "select distinct M.EMAIL, E.ENVIADO_DE from EMAILS_MOVIMENTO M join EMAILS E on "
                              "E.EMAIL = M.EMAIL where M.MOVIMENTO = 'RPE' and E.DATA_ENVIO is null order by M.EMAIL");
      for (auto linhas = registros.open(); linhas->next();)
        devidos.emplace_back(linhas->getInt32(0), linhas->isNull(1) ? 0 : linhas->getInt32(1));
      return {};
    });
    if (!motivo.empty()) throw std::runtime_error(motivo);
    return devidos;
  }

  // Reads a reminder owed whole (its number set): the body, the addresses,
  // the titles and whether one of them is still open. False when it is owed
  // no longer.
  bool Carregar(TLembrete& lembrete) {
    bool devido = false;
    const std::string motivo = EmTransacao([&]() -> std::string {
      fb::Statement registro(*FTransaction, "select E.TEXTO from EMAILS E where E.EMAIL = ? and E.DATA_ENVIO is null");
      registro.setInt(0, lembrete.numero);
      auto linha = registro.open();
      if (!linha->next()) return {};
      lembrete.texto = linha->isNull(0) ? "" : linha->getBytes(0);
      fb::Statement para(*FTransaction, "select DESCRICAO_EMAIL from EMAILS_PARA where EMAIL = ? order by EMAIL_PARA");
      para.setInt(0, lembrete.numero);
      for (auto linhas = para.open(); linhas->next();) lembrete.destinos.push_back(linhas->getString(0));
      fb::Statement titulos(*FTransaction,
                            "select LANCAMENTO from EMAILS_MOVIMENTO where EMAIL = ? and MOVIMENTO = 'RPE' "
                            "order by LANCAMENTO");
      titulos.setInt(0, lembrete.numero);
      for (auto linhas = titulos.open(); linhas->next();) lembrete.lancamentos.push_back(linhas->getInt32(0));
      devido = !lembrete.lancamentos.empty();
      fb::Statement abertos(*FTransaction,
                            "select count(*) from VWS_ORVREP_RECEBER_PENDENTES RP where RP.LANCAMENTO in "
                            "(select M.LANCAMENTO from EMAILS_MOVIMENTO M where M.EMAIL = ? and M.MOVIMENTO = 'RPE')");
      abertos.setInt(0, lembrete.numero);
      auto contagem = abertos.open();
      lembrete.emAberto = contagem->next() && contagem->getInt64(0) > 0;
      return {};
    });
    if (!motivo.empty()) throw std::runtime_error(motivo);
    return devido;
  }

 private:
  std::int32_t NovoNumero() { return static_cast<std::int32_t>(TOrvSrvDbaEmails().Sequence(1)); }

  // EMAILS without DATA_ENVIO, its addresses, and its titles reminded and owed.
  std::string Inserir(const TLembrete& lembrete) {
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
    for (const auto movimento : {kLembrado, kDevido}) {
      for (const auto lancamento : lembrete.lancamentos) {
        TOrvSrvDbaEmailsMovimento titulo;
        titulo.SetMovimento(movimento);
        titulo.SetLancamento(lancamento);
        titulo.SetEmail(lembrete.numero);
        if (!titulo.InsertIn(*FTransaction)) return titulo.GetMensagem();
      }
    }
    return {};
  }

  void ApagarEndereco(std::int32_t numero, const std::string& endereco) {
    fb::Statement apagar(*FTransaction, "delete from EMAILS_PARA where EMAIL = ? and DESCRICAO_EMAIL = ?");
    apagar.setInt(0, numero);
    apagar.setString(1, endereco);
    apagar.execute();
  }

  // The record's titles are owed no longer: each keeps its "REC" row (a
  // record of an earlier version may have only "RPE" ones, which become it).
  void Quitar(std::int32_t numero) {
    Executar("update EMAILS_MOVIMENTO M set M.MOVIMENTO = 'REC' where M.EMAIL = ? and M.MOVIMENTO = 'RPE' and not "
             "exists (select 1 from EMAILS_MOVIMENTO R where R.EMAIL = M.EMAIL and R.LANCAMENTO = M.LANCAMENTO and "
             "R.MOVIMENTO = 'REC')",
             {numero});
    Executar("delete from EMAILS_MOVIMENTO where EMAIL = ? and MOVIMENTO = 'RPE'", {numero});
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

    // The record first, owed: a mail goes out only with its titles marked,
    // and stays owed until the server takes it.
    TLembrete lembrete{0, conta.GetIdemail(), corpo, lancamentos, destinos};
    std::string motivo;
    try {
      motivo = TRegistroEmail().Abrir(lembrete);
    } catch (const std::exception& e) {
      motivo = e.what();
    }
    if (!motivo.empty()) {
      log.Add(LinhaLembrete(enderecos, " não enviado: o registro do e-mail falhou: " + motivo));
      Esperar(chavePessoa, Now());
      log.Gravar(GetPathLog(Now()));
      continue;
    }
    if (EmEspera(ChaveConta(conta.GetIdemail()), Now())) {
      // it goes with the others owed once the account's hour is over
      log.Add(LinhaLembrete(Juntar(destinos), " não enviado; será enviado de novo (e-mail " +
                                                  std::to_string(lembrete.numero) + "): a conta de e-mail " +
                                                  std::to_string(conta.GetIdemail()) +
                                                  " está em espera depois de uma falha do servidor"));
      log.Gravar(GetPathLog(Now()));
      continue;
    }
    Enviar(log, conta, lembrete);
  }
}

void TDmdEnvioReceberEmail::EnviarDevidos(TLogPasso& log) {
  for (const auto& [numero, idConta] : TRegistroEmail().Devidos()) {
    if (FOptions.stopPending && FOptions.stopPending()) return;
    const std::string chave = ChaveEmail(numero);
    if (EmEspera(chave, Now())) continue;
    if (const auto depois = FRegistrarDepois.find(numero); depois != FRegistrarDepois.end()) {
      if (const auto falha = depois->second(); !falha.empty()) {
        log.Add(Momento(Now()) + ": E-mail " + std::to_string(numero) + " enviado e ainda não registrado: " + falha);
        Esperar(chave, Now());
      } else {
        FRegistrarDepois.erase(depois);
        log.Add(Momento(Now()) + ": E-mail " + std::to_string(numero) + " enviado antes, agora registrado");
      }
      log.Gravar(GetPathLog(Now()));
      continue;
    }
    if (EmEspera(ChaveConta(idConta), Now())) continue;
    TLembrete lembrete;
    lembrete.numero = numero;
    lembrete.conta = idConta;
    if (!TRegistroEmail().Carregar(lembrete)) continue;  // no longer owed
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
    Enviar(log, conta, lembrete);
  }
}

void TDmdEnvioReceberEmail::Desistir(TLogPasso& log, const TLembrete& lembrete, const std::string& motivo) {
  const std::string numero = std::to_string(lembrete.numero);
  log.Add(LinhaLembrete(Juntar(lembrete.destinos), " não será enviado (e-mail " + numero + "): " + motivo));
  if (const auto falha = TRegistroEmail().Desistir(lembrete.numero); !falha.empty())
    log.Add(Momento(Now()) + ": E-mail " + numero + " não encerrado: " + falha);
  log.Gravar(GetPathLog(Now()));
}

void TDmdEnvioReceberEmail::Enviar(TLogPasso& log, const TOrvSrvDbaCfgemails& conta, const TLembrete& lembrete) {
  TOrvEnviarEmailDireto sender;
  ConfigurarRemetente(conta, sender, [&log](const std::string& aviso) { log.Add(Momento(Now()) + ": " + aviso); });
  sender.SetCancelar(FOptions.stopPending);
  auto item = std::make_unique<TOrvEmailItem>();
  item->DestinoPara = Juntar(lembrete.destinos);
  item->Assunto = kAssunto;
  item->Corpo = lembrete.texto;
  item->MessageId = IdMensagem(lembrete.numero, lembrete.texto);
  sender.AddEmailItem(std::move(item));
  sender.EnviarEmail();
  const TOrvEmailEntrega& entrega = sender.GetEmailItemList().front()->Entrega;
  const std::string erros(Trim(sender.GetMensagemErro()));
  const std::string numero = std::to_string(lembrete.numero);

  // Addresses refused for now stay owed; those refused for good (or no
  // address at all) are not tried again.
  TLembrete adiado{0, lembrete.conta, lembrete.texto, lembrete.lancamentos, {}};
  std::vector<std::string> recusados;
  for (const auto& recusa : entrega.Recusados) (recusa.Temporaria ? adiado.destinos : recusados).push_back(recusa.Endereco);

  if (entrega.Estado == TOrvEmailEntrega::TEstado::Enviado) {
    log.Add(LinhaLembrete(Juntar(entrega.Aceitos), ""));
    // who did not get it, with the server's reply
    if (!erros.empty()) log.Add(Momento(Now()) + ": " + erros);
    std::vector<std::string> naoEntregues;
    for (const auto& destino : lembrete.destinos)
      if (std::find(entrega.Aceitos.begin(), entrega.Aceitos.end(), destino) == entrega.Aceitos.end())
        naoEntregues.push_back(destino);
    if (const auto falha = TRegistroEmail().Concluir(lembrete.numero, Now(), naoEntregues, adiado); !falha.empty()) {
      // the server has it: only its record is written again, on a later pass
      log.Add(Momento(Now()) + ": E-mail " + numero + " enviado e não registrado: " + falha);
      FRegistrarDepois[lembrete.numero] = [this, numero = lembrete.numero, enviado = Now(), naoEntregues,
                                           adiado]() mutable {
        std::string falha = TRegistroEmail().Concluir(numero, enviado, naoEntregues, adiado);
        // the addresses refused for now, in a record of their own, wait their hour
        if (falha.empty() && adiado.numero > 0) Esperar(ChaveEmail(adiado.numero), Now());
        return falha;
      };
      Esperar(ChaveEmail(lembrete.numero), Now());
    } else if (!adiado.destinos.empty()) {
      log.Add(LinhaLembrete(Juntar(adiado.destinos), " recusado por ora pelo servidor; será enviado de novo (e-mail " +
                                                         std::to_string(adiado.numero) + ")"));
      Esperar(ChaveEmail(adiado.numero), Now());
    }
  } else if (entrega.RecusaDefinitiva) {
    Desistir(log, lembrete, "o servidor o recusou de vez: " + erros);
  } else {
    std::vector<std::string> restantes;
    for (const auto& destino : lembrete.destinos)
      if (std::find(recusados.begin(), recusados.end(), destino) == recusados.end()) restantes.push_back(destino);
    if (restantes.empty()) {
      Desistir(log, lembrete, "o servidor recusou de vez todos os endereços: " + erros);
    } else {
      log.Add(LinhaLembrete(Juntar(restantes), " não enviado; será enviado de novo (e-mail " + numero + "): " + erros));
      if (const auto falha = TRegistroEmail().Adiar(lembrete.numero, recusados); !falha.empty())
        log.Add(Momento(Now()) + ": E-mail " + numero + " não atualizado: " + falha);
      // No session (connection, TLS, login, settings), a server gone silent
      // or closing (a 421) holds the whole account back; a message the server
      // would not take (its addresses refused for now, a drop, another 4xx)
      // holds only itself.
      const bool falhaConta = !sender.GetErros().empty() || entrega.Interrompido || entrega.ServidorIndisponivel ||
                              !sender.ServerSmtp().IsValidar() || !sender.ServerSmtp().Usuario().IsValidar();
      Esperar(falhaConta ? ChaveConta(lembrete.conta) : ChaveEmail(lembrete.numero), Now());
    }
  }
  log.Gravar(GetPathLog(Now()));
  TOrvLibCmmFuncoes::TrimAppMemorySize();
}

}  // namespace orv
