#include "srv_dba_base.h"

#include <functional>
#include <stdexcept>

#include "ds_session.h"
#include "srv_dba_database_default.h"
#include "sql_text.h"
#include "text_utils.h"
#include "warning_log.h"
#include "fb_connection.h"
#include "fb_error.h"
#include "fb_unavailable.h"

namespace orv {
namespace {

std::int32_t sessionUser() { return static_cast<std::int32_t>(TORVSession::GetUserID()); }

}  // namespace

TOrvSrvDbaBase::TOrvSrvDbaBase() {
  FUsuarioLogado = sessionUser();
  const auto lines = TOrvSrvDbaDatabaseDefault::GetParams();
  FConnection = fb::ConnectionFactory::make(fb::ConnectionParams::fromLines(lines.value_or(std::vector<std::string>{})));
  FIsLocalConnection = true;
  std::string failure;
  try {
    FConnection->open();
  } catch (const std::exception& e) {
    // the database's text names its host: the log has it, the caller the system's words
    LogWarning(std::string(kMsgFalhaConexao) + " " + e.what());
    failure = std::string(kMsgFalhaConexao) + "\r\r" + fb::UnavailableText(e).value_or(e.what());
  }
  letGoOfAttachment();
  TOrvSrvDbaBase::Default();
  // the failure outlives the reset, so the caller can read it
  FMensagem = std::move(failure);
}

TOrvSrvDbaBase::~TOrvSrvDbaBase() {
  try {
    if (std::uncaught_exceptions() > FUncaughtAtCreation) RollbackTransaction();
    else CommitTransaction();
  } catch (...) {
    // nothing to report to from a destructor; the transaction was rolled back
  }
  FreeCommand();
  if (FIsLocalConnection && FConnection) FConnection->close();
}

void TOrvSrvDbaBase::Default() {
  FSql.clear();
  FMensagem.clear();
  FIsWhere = false;
  FUsuarioLogado = sessionUser();
}

void TOrvSrvDbaBase::ClearDetalhesAuditoria() { FDetalhesAuditoria.clear(); }

void TOrvSrvDbaBase::HandleError(const std::string& message) {
  FMensagem = AsciiUpperCase(std::string(Trim(message)));
  if (FMensagem.find("FOREIGN KEY") != std::string::npos) {
    // never shown with an unfilled placeholder
    const std::string name = LinkedRecordName(message);
    FMensagem = std::string(kMsgRegistroVinculado);
    if (name.empty()) FMensagem.erase(0, 4);
    else FMensagem.replace(0, 2, name);
  }
}

void TOrvSrvDbaBase::HandleDbError(const fb::FbError& error) {
  if (const auto told = fb::UnavailableText(error)) {
    LogWarning("Banco de dados indisponível: " + std::string(error.what()));
    FMensagem = *told;
    return;
  }
  // the caller reads the table's message; the operator the database's words
  LogWarning("Erro do banco de dados em \"" + FSql.substr(0, 60) + "\": " + std::string(Trim(error.what())));
  HandleError(error.what());
}

std::string TOrvSrvDbaBase::LinkedRecordName(const std::string& message) const {
  // Firebird: violation of FOREIGN KEY constraint "FK_X" on table "CHILD"
  constexpr std::string_view marker = "on table \"";
  const auto at = message.find(marker);
  if (at == std::string::npos) return {};
  const auto begin = at + marker.size();
  const auto end = message.find('"', begin);
  return end == std::string::npos ? std::string() : message.substr(begin, end - begin);
}

void TOrvSrvDbaBase::StartTransaction() { beginTransaction(false); }

void TOrvSrvDbaBase::beginTransaction(bool readOnly) {
  FreeCommand();
  CommitTransaction();
  FTransaction = FConnection->begin(readOnly ? fb::Access::ReadOnly : fb::Access::ReadWrite);
}

void TOrvSrvDbaBase::PrepareCommand(std::string_view sql) { prepare(sql, false); }

void TOrvSrvDbaBase::PrepareRead(std::string_view sql) { prepare(sql, true); }

void TOrvSrvDbaBase::ReadCommand(const std::function<void(fb::ResultSet&)>& use) {
  try {
    auto reader = ExecComm->open();
    use(*reader);
    reader.reset();
    FreeCommand();
    CommitTransaction();
  } catch (...) {
    FreeCommand();
    RollbackTransaction();
    throw;
  }
}

void TOrvSrvDbaBase::prepare(std::string_view sql, bool readOnly) {
  beginTransaction(readOnly);
  try {
    ExecComm = std::make_unique<fb::Statement>(*FTransaction, sql);
  } catch (...) {
    RollbackTransaction();
    throw;
  }
}

bool TOrvSrvDbaBase::ExecuteCommand(int kind) {
  if (!ExecComm) throw std::logic_error("ExecuteCommand without a prepared command");
  try {
    ExecComm->execute();
    CommitTransaction();
  } catch (const fb::FbError& e) {
    RollbackTransaction();
    HandleDbError(e);
    return false;
  }
  AfterExecute(kind);
  return true;
}

bool TOrvSrvDbaBase::ExecuteSql(std::string_view sql) {
  StartTransaction();
  std::unique_ptr<fb::Statement> command;
  try {
    command = std::make_unique<fb::Statement>(*FTransaction, sql);
  } catch (...) {
    RollbackTransaction();
    throw;
  }
  try {
    command->execute();
    return true;
  } catch (const fb::FbError& e) {
    command.reset();
    RollbackTransaction();
    HandleDbError(e);
    return false;
  }
}

std::unique_ptr<fb::ResultSet> TOrvSrvDbaBase::OpenQuery(std::string_view sql) {
  PrepareCommand(sql);
  try {
    return ExecComm->open();
  } catch (const fb::FbError& e) {
    RollbackTransaction();
    HandleDbError(e);
    return nullptr;
  }
}

namespace {

// Lets go of the attachment once the transaction it was made after has gone.
struct LetGoAtEnd {
  std::function<void()> letGo;
  ~LetGoAtEnd() { letGo(); }
};

}  // namespace

void TOrvSrvDbaBase::CommitTransaction() {
  if (!FTransaction) return;
  const LetGoAtEnd end{[this] { letGoOfAttachment(); }};
  // cleared either way; a failed commit rolls back as the transaction goes
  const auto transaction = std::move(FTransaction);
  transaction->commit();
}

void TOrvSrvDbaBase::RollbackTransaction() {
  if (!FTransaction) return;
  const LetGoAtEnd end{[this] { letGoOfAttachment(); }};
  const auto transaction = std::move(FTransaction);
  try {
    transaction->rollback();
  } catch (const fb::FbError&) {
    // a lost connection has nothing left to roll back
  }
}

void TOrvSrvDbaBase::letGoOfAttachment() noexcept {
  try {
    if (FConnection) FConnection->closeIfIdle();
  } catch (...) {
    // not given back: it is closed with the connection
  }
}

void TOrvSrvDbaBase::FreeCommand() { ExecComm.reset(); }

void TOrvSrvDbaBase::AfterExecute(int) {}

std::int64_t TOrvSrvDbaBase::NextSequence(std::string_view generator, std::int64_t Inc) {
  CheckSqlName(std::string(generator));  // pasted into the statement
  FSql = "select\r\n";
  FSql += "gen_id(" + std::string(generator) + ", " + std::to_string(Inc) + ") as " + std::string(generator) + "\r\n";
  FSql += "from rdb$generators where rdb$generator_name = " + SqlQuoted(generator) + "\r\n";
  PrepareCommand(FSql);
  std::int64_t value = 0;
  try {
    auto reader = ExecComm->open();
    if (reader->next()) value = Inc == 0 ? reader->getInt64(0) + 1 : reader->getInt64(0);
    reader.reset();
    CommitTransaction();
  } catch (...) {
    RollbackTransaction();
    throw;
  }
  return value;
}

std::string TOrvSrvDbaBase::WhereOrAnd() const {
  return AsciiLowerCase(FSql).find("where") != std::string::npos ? "and " : "where ";
}

bool TOrvSrvDbaBase::GetVisualizarOutros(std::int32_t user) {
  try {
    auto reader = OpenQuery("select first 1 skip 0 VISUALIZAR_OUTROS from USUARIOS where CODIGO = " +
                            std::to_string(user) + " order by CODIGO");
    const bool yes = reader && reader->next() && reader->getString(0) == "S";
    reader.reset();
    CommitTransaction();
    return yes;
  } catch (const fb::FbError&) {
    return false;
  }
}

std::int32_t TOrvSrvDbaBase::GetFilialPadrao() const { return TOrvSrvDbaDatabaseDefault::GetFilialPadrao(); }

void TOrvSrvDbaBase::SaveSqlLog(std::string_view, std::string_view) {}

bool TOrvSrvBaseServer::Insert() {
  FMensagem.clear();
  return false;
}

bool TOrvSrvBaseServer::Update() {
  FMensagem.clear();
  return false;
}

bool TOrvSrvBaseServer::Delete() {
  FMensagem.clear();
  return false;
}

bool TOrvSrvBaseServer::Select(bool) {
  FMensagem.clear();
  return false;
}

void TOrvSrvDbaBaseJson::SetResponseContent(std::string_view text) {
  GetInvocationMetadata().ResponseContent = std::string(text);
}

}  // namespace orv
