#include "registro_lembrete.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "fb_connection.h"
#include "format_settings.h"
#include "lib_hash.h"
#include "lock_conflict.h"
#include "tables/system/emails_movimento.h"
#include "tables/system/emails_para.h"

namespace orv {
namespace lembrete {

std::string Momento(TDateTime value) { return FormatDateTime("dd/mm/yyyy hh:nn:ss", value); }

}  // namespace lembrete

namespace {

using lembrete::kAssunto;
using lembrete::Momento;

// EMAILS_MOVIMENTO kinds: a title reminded (its reminder sent, owed or given
// up: it is not listed again), and a title whose reminder is still owed.
constexpr std::string_view kLembrado = "REC";
constexpr std::string_view kDevido = "RPE";

// The key of a reminder's titles: a digest of their numbers, ascending.
std::string ChaveTitulos(std::vector<std::int32_t> lancamentos) {
  std::sort(lancamentos.begin(), lancamentos.end());
  std::string lista;
  for (const auto l : lancamentos) lista += std::to_string(l) + ",";
  return TOrvLibHash::Sha256Hex(lista);
}

// Addresses kept in a column of the record, one a line.
std::string ListaEmLinhas(const std::vector<std::string>& enderecos) {
  std::string texto;
  for (const auto& e : enderecos) texto += e + "\n";
  return texto;
}
std::vector<std::string> ListaDeLinhas(const std::string& texto) {
  std::vector<std::string> enderecos;
  for (std::size_t at = 0; at < texto.size();) {
    const auto fim = std::min(texto.find('\n', at), texto.size());
    if (fim > at) enderecos.push_back(texto.substr(at, fim - at));
    at = fim + 1;
  }
  return enderecos;
}

}  // namespace

template <class Work>
std::string TDmdEnvioReceberEmail::TRegistroEmail::EmTransacao(Work work) {
  StartTransaction();
  return NaTransacao(work);
}

template <class Work>
std::string TDmdEnvioReceberEmail::TRegistroEmail::NaTransacao(Work work) {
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

TDmdEnvioReceberEmail::TRegistroEmail::TRegistroEmail(int esperaSegundos) {
  fb::ConnectionParams params = FConnection->params();
  params.lockTimeoutSeconds = esperaSegundos;
  FConnection = fb::ConnectionFactory::make(params);
}

TDmdEnvioReceberEmail::TRegistroEmail::TAbertura TDmdEnvioReceberEmail::TRegistroEmail::Abrir(
    TLembrete& lembrete, const std::function<void(TLembrete&)>& montar, std::string& motivo) {
  lembrete.numero = NovoNumero();
  motivo = EmTransacao([&]() -> std::string {
    // the key of a record whose titles the operator released (its
    // EMAILS_MOVIMENTO rows deleted) is free again
    fb::Statement livre(*FTransaction,
                        "delete from ORV_LEMBRETES L where L.VENCIMENTO = ? and L.TITULOS = ? and L.ORIGEM = 0 and "
                        "not exists (select 1 from EMAILS_MOVIMENTO M where M.EMAIL = L.EMAIL)");
    livre.setDateTime(0, lembrete.vencimento);
    livre.setString(1, ChaveTitulos(lembrete.lancamentos));
    livre.execute();
    montar(lembrete);
    InserirMensagem(lembrete);
    return Inserir(lembrete);
  });
  if (motivo.empty()) return TAbertura::Aberto;
  const std::string outro = EmTransacao([&]() -> std::string {
    fb::Statement chave(*FTransaction,
                        "select EMAIL from ORV_LEMBRETES where VENCIMENTO = ? and TITULOS = ? and ORIGEM = 0");
    chave.setDateTime(0, lembrete.vencimento);
    chave.setString(1, ChaveTitulos(lembrete.lancamentos));
    return chave.open()->next() ? "" : "-";
  });
  return outro.empty() ? TAbertura::Existente : TAbertura::Falhou;
}

std::string TDmdEnvioReceberEmail::TRegistroEmail::Refazer(const TLembrete& lembrete) {
  return EmTransacao([&]() -> std::string {
    fb::Statement mudar(*FTransaction,
                        "update ORV_LEMBRETES set DIA = ?, MESSAGE_ID = ?, MENSAGEM = ? where EMAIL = ?");
    mudar.setDateTime(0, lembrete.dia);
    mudar.setString(1, lembrete.messageId);
    mudar.setBytes(2, lembrete.mensagem);
    mudar.setInt(3, lembrete.numero);
    if (mudar.execute() == 0) InserirMensagem(lembrete);
    return {};
  });
}

TDmdEnvioReceberEmail::TRegistroEmail::TPosse TDmdEnvioReceberEmail::TRegistroEmail::Tomar(TLembrete& lembrete,
                                                                                           TEntrega& entrega) {
  StartTransaction();
  try {
    fb::Statement trava(*FTransaction, "select EMAIL from ORV_LEMBRETES where EMAIL = ? with lock");
    trava.setInt(0, lembrete.numero);
    const bool existe = trava.open()->next();
    if (existe && Ler(lembrete, entrega) && !lembrete.mensagem.empty()) return TPosse::Tomado;
  } catch (...) {
    RollbackTransaction();
    if (IsLockConflict(std::current_exception())) return TPosse::Ocupado;
    throw;
  }
  RollbackTransaction();
  return TPosse::NaoDevido;
}

std::string TDmdEnvioReceberEmail::TRegistroEmail::Concluir(const TLembrete& lembrete, const TEntrega& entrega,
                                                            TLembrete& adiado, bool& guardado) {
  guardado = false;
  try {
    fb::Statement marca(*FTransaction,
                        "update ORV_LEMBRETES set ENTREGUE = ?, NAO_ENTREGUES = ?, ADIADOS = ? where EMAIL = ?");
    marca.setDateTime(0, entrega.enviado);
    marca.setBytes(1, ListaEmLinhas(entrega.naoEntregues));
    marca.setBytes(2, ListaEmLinhas(entrega.adiados));
    marca.setInt(3, lembrete.numero);
    marca.execute();
    FTransaction->execute("savepoint ORV_REGISTRO");
  } catch (const std::exception& e) {
    RollbackTransaction();
    return e.what();
  }
  std::string motivo;
  try {
    if (!adiado.destinos.empty()) adiado.numero = NovoNumero();
    for (const auto& endereco : entrega.naoEntregues) ApagarEndereco(lembrete.numero, endereco);
    TOrvSrvDbaEmails emails;
    emails.SetEmail(lembrete.numero);
    emails.SetDataEnvio(entrega.enviado);
    if (!emails.UpdateIn(*FTransaction, {emails.ColumnIndex("DATA_ENVIO")})) {
      motivo = emails.GetMensagem();
    } else {
      Quitar(lembrete.numero);
      if (!adiado.destinos.empty()) {
        InserirMensagem(adiado);
        motivo = Inserir(adiado);
      }
    }
  } catch (const std::exception& e) {
    motivo = e.what();
  }
  try {
    if (!motivo.empty()) FTransaction->execute("rollback to savepoint ORV_REGISTRO");
    CommitTransaction();
    guardado = true;
  } catch (const std::exception& e) {
    RollbackTransaction();
    return e.what();
  }
  return motivo;
}

std::string TDmdEnvioReceberEmail::TRegistroEmail::Adiar(std::int32_t numero,
                                                         const std::vector<std::string>& recusados) {
  return NaTransacao([&]() -> std::string {
    for (const auto& endereco : recusados) ApagarEndereco(numero, endereco);
    return {};
  });
}

std::string TDmdEnvioReceberEmail::TRegistroEmail::Desistir(std::int32_t numero) {
  const auto quitar = [&]() -> std::string {
    Quitar(numero);
    return {};
  };
  return FTransaction && FTransaction->isActive() ? NaTransacao(quitar) : EmTransacao(quitar);
}

std::vector<std::pair<std::int32_t, std::int32_t>> TDmdEnvioReceberEmail::TRegistroEmail::Devidos() {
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

bool TDmdEnvioReceberEmail::TRegistroEmail::Carregar(TLembrete& lembrete, TEntrega& entrega) {
  bool devido = false;
  const std::string motivo = EmTransacao([&]() -> std::string {
    devido = Ler(lembrete, entrega);
    return {};
  });
  if (!motivo.empty()) throw std::runtime_error(motivo);
  return devido;
}

remote::Table TDmdEnvioReceberEmail::TRegistroEmail::Titulos(std::int32_t numero) {
  remote::Table tabela;
  const std::string motivo = EmTransacao([&]() -> std::string {
    fb::Statement titulos(
        *FTransaction,
        "select RP.LANCAMENTO, RP.DOCUMENTO, RP.NUMERO_ORDEM, RP.DATA_EMISSAO, RP.DATA_VENCIMENTO, "
        "RP.VALOR_PRINCIPAL, RP.NUMERO_PEDIDO, RP.NOME_PESSOA, RP.FANTASIA_FILIAL, RP.TELEFONE_FILIAL, "
        "RP.EMAIL_FILIAL, RP.HOST_FILIAL from VWS_ORVREP_RECEBER_PENDENTES RP where RP.LANCAMENTO in (select "
        "M.LANCAMENTO from EMAILS_MOVIMENTO M where M.EMAIL = ? and M.MOVIMENTO = 'RPE') order by "
        "RP.DATA_VENCIMENTO, RP.LANCAMENTO");
    titulos.setInt(0, numero);
    auto cursor = titulos.open();
    for (std::size_t c = 0; c < cursor->columnCount(); ++c) tabela.columns.push_back({cursor->field(c).name});
    while (cursor->next()) {
      auto& linha = tabela.rows.emplace_back();
      for (std::size_t c = 0; c < cursor->columnCount(); ++c) {
        const auto tipo = cursor->field(c).type;
        if (cursor->isNull(c))
          linha.emplace_back();
        else if (tipo == fb::SqlType::Timestamp || tipo == fb::SqlType::Date)
          linha.emplace_back(remote::DateTime{cursor->getDateTime(c)});
        else if (tipo == fb::SqlType::Text || tipo == fb::SqlType::VarText || tipo == fb::SqlType::Blob)
          linha.emplace_back(cursor->getString(c));
        else if (cursor->field(c).scale == 0 && tipo != fb::SqlType::Double && tipo != fb::SqlType::Float)
          linha.emplace_back(cursor->getInt64(c));
        else
          linha.emplace_back(cursor->getDouble(c));
      }
    }
    return {};
  });
  if (!motivo.empty()) throw std::runtime_error(motivo);
  return tabela;
}

std::vector<std::string> TDmdEnvioReceberEmail::TRegistroEmail::Servicos(const std::string& eu,
                                                                         const std::string& maquina, TDateTime desde) {
  std::vector<std::string> outros;
  const std::string motivo = EmTransacao([&]() -> std::string {
    fb::Statement linhas(*FTransaction, "select SERVICO, MAQUINA, PROCESSO, VISTO from ORV_LEMBRETES_SERVICOS");
    std::vector<std::string> idos;
    for (auto l = linhas.open(); l->next();) {
      const std::string servico = l->getString(0);
      if (servico == eu) continue;
      const bool aqui = l->getString(1) == maquina;
      const auto processo = static_cast<pid_t>(l->getInt64(2));
      const bool ido = aqui && processo > 0 && kill(processo, 0) != 0 && errno == ESRCH;
      if (ido || l->isNull(3) || l->getDateTime(3) < desde)
        idos.push_back(servico);
      else
        outros.push_back(servico + " (visto em " + Momento(l->getDateTime(3)) + ")");
    }
    for (const auto& servico : idos) ApagarServico(servico);
    Visto(eu, maquina);
    return {};
  });
  if (!motivo.empty()) throw std::runtime_error(motivo);
  return outros;
}

void TDmdEnvioReceberEmail::TRegistroEmail::Visto(const std::string& eu, const std::string& maquina) {
  const auto escrever = [&]() -> std::string {
    fb::Statement visto(*FTransaction,
                        "update or insert into ORV_LEMBRETES_SERVICOS (SERVICO, MAQUINA, PROCESSO, VISTO) "
                        "values (?, ?, ?, ?) matching (SERVICO)");
    visto.setString(0, eu);
    visto.setString(1, maquina);
    visto.setInt(2, getpid());
    visto.setDateTime(3, Now());
    visto.execute();
    return {};
  };
  if (FTransaction && FTransaction->isActive())
    escrever();
  else if (const auto motivo = EmTransacao(escrever); !motivo.empty())
    throw std::runtime_error(motivo);
}

void TDmdEnvioReceberEmail::TRegistroEmail::Sair(const std::string& eu) {
  EmTransacao([&]() -> std::string {
    ApagarServico(eu);
    return {};
  });
}

void TDmdEnvioReceberEmail::TRegistroEmail::ApagarServico(const std::string& servico) {
  fb::Statement apagar(*FTransaction, "delete from ORV_LEMBRETES_SERVICOS where SERVICO = ?");
  apagar.setString(0, servico);
  apagar.execute();
}

std::vector<std::string> TDmdEnvioReceberEmail::TRegistroEmail::Destinos(std::int32_t numero) {
  std::vector<std::string> destinos;
  const std::string motivo = EmTransacao([&]() -> std::string {
    LerDestinos(numero, destinos);
    return {};
  });
  if (!motivo.empty()) throw std::runtime_error(motivo);
  return destinos;
}

void TDmdEnvioReceberEmail::TRegistroEmail::LerDestinos(std::int32_t numero, std::vector<std::string>& destinos) {
  destinos.clear();
  // "+ 0": sorted after the read by EMAIL, not by walking the whole key's
  // index, which grows with every e-mail ever logged
  fb::Statement para(*FTransaction, "select DESCRICAO_EMAIL from EMAILS_PARA where EMAIL = ? order by EMAIL_PARA + 0");
  para.setInt(0, numero);
  for (auto linhas = para.open(); linhas->next();) destinos.push_back(linhas->getString(0));
}

bool TDmdEnvioReceberEmail::TRegistroEmail::Ler(TLembrete& lembrete, TEntrega& entrega) {
  fb::Statement registro(
      *FTransaction,
      "select L.VENCIMENTO, L.DIA, L.MESSAGE_ID, L.MENSAGEM, L.ORIGEM, L.ENTREGUE, "
      "L.NAO_ENTREGUES, L.ADIADOS, E.TEXTO from EMAILS E left join ORV_LEMBRETES L on L.EMAIL = E.EMAIL "
      "where E.EMAIL = ? and E.DATA_ENVIO is null");
  registro.setInt(0, lembrete.numero);
  auto linha = registro.open();
  if (!linha->next()) return false;
  lembrete.vencimento = linha->isNull(0) ? 0 : linha->getDateTime(0);
  lembrete.dia = linha->isNull(1) ? 0 : linha->getDateTime(1);
  lembrete.messageId = linha->isNull(2) ? "" : linha->getString(2);
  lembrete.mensagem = linha->isNull(3) ? "" : linha->getBytes(3);
  lembrete.origem = linha->isNull(4) ? 0 : linha->getInt32(4);
  entrega.enviado = linha->isNull(5) ? 0 : linha->getDateTime(5);
  entrega.naoEntregues = ListaDeLinhas(linha->isNull(6) ? "" : linha->getBytes(6));
  entrega.adiados = ListaDeLinhas(linha->isNull(7) ? "" : linha->getBytes(7));
  lembrete.texto = linha->isNull(8) ? "" : linha->getString(8);
  LerDestinos(lembrete.numero, lembrete.destinos);
  lembrete.lancamentos.clear();
  fb::Statement titulos(*FTransaction,
                        "select M.LANCAMENTO, (select count(*) from VWS_ORVREP_RECEBER_PENDENTES RP where "
                        "RP.LANCAMENTO = M.LANCAMENTO) from EMAILS_MOVIMENTO M where M.EMAIL = ? and "
                        "M.MOVIMENTO = 'RPE' order by M.LANCAMENTO");
  titulos.setInt(0, lembrete.numero);
  lembrete.emAberto = false;
  for (auto linhas = titulos.open(); linhas->next();) {
    lembrete.lancamentos.push_back(linhas->getInt32(0));
    lembrete.emAberto = lembrete.emAberto || linhas->getInt64(1) > 0;
  }
  return !lembrete.lancamentos.empty();
}

void TDmdEnvioReceberEmail::TRegistroEmail::InserirMensagem(const TLembrete& lembrete) {
  fb::Statement inserir(*FTransaction,
                        "insert into ORV_LEMBRETES (EMAIL, VENCIMENTO, TITULOS, ORIGEM, DIA, MESSAGE_ID, MENSAGEM) "
                        "values (?, ?, ?, ?, ?, ?, ?)");
  inserir.setInt(0, lembrete.numero);
  inserir.setDateTime(1, lembrete.vencimento);
  inserir.setString(2, ChaveTitulos(lembrete.lancamentos));
  inserir.setInt(3, lembrete.origem);
  inserir.setDateTime(4, lembrete.dia);
  inserir.setString(5, lembrete.messageId);
  inserir.setBytes(6, lembrete.mensagem);
  inserir.execute();
}

std::string TDmdEnvioReceberEmail::TRegistroEmail::Inserir(const TLembrete& lembrete) {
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

void TDmdEnvioReceberEmail::TRegistroEmail::ApagarEndereco(std::int32_t numero, const std::string& endereco) {
  fb::Statement apagar(*FTransaction, "delete from EMAILS_PARA where EMAIL = ? and DESCRICAO_EMAIL = ?");
  apagar.setInt(0, numero);
  apagar.setString(1, endereco);
  apagar.execute();
}

void TDmdEnvioReceberEmail::TRegistroEmail::Quitar(std::int32_t numero) {
  Executar(
      "update EMAILS_MOVIMENTO M set M.MOVIMENTO = 'REC' where M.EMAIL = ? and M.MOVIMENTO = 'RPE' and not "
      "exists (select 1 from EMAILS_MOVIMENTO R where R.EMAIL = M.EMAIL and R.LANCAMENTO = M.LANCAMENTO and "
      "R.MOVIMENTO = 'REC')",
      {numero});
  Executar("delete from EMAILS_MOVIMENTO where EMAIL = ? and MOVIMENTO = 'RPE'", {numero});
  Executar("update ORV_LEMBRETES set MENSAGEM = '' where EMAIL = ?", {numero});
}

void TDmdEnvioReceberEmail::TRegistroEmail::Esquecer() {
  const std::string motivo = EmTransacao([&]() -> std::string {
    fb::Statement esquecer(*FTransaction,
                           "update ORV_LEMBRETES L set L.MENSAGEM = '' where octet_length(L.MENSAGEM) > 0 and not "
                           "exists (select 1 from EMAILS_MOVIMENTO M where M.MOVIMENTO = 'RPE' and M.EMAIL = L.EMAIL)");
    esquecer.execute();
    return {};
  });
  if (!motivo.empty()) throw std::runtime_error(motivo);
}

void TDmdEnvioReceberEmail::TRegistroEmail::Executar(const char* sql, std::initializer_list<std::int64_t> valores) {
  fb::Statement comando(*FTransaction, sql);
  std::size_t i = 0;
  for (const auto valor : valores) comando.setInt(i++, valor);
  comando.execute();
}

}  // namespace orv
