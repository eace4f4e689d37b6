#pragma once
// Base of the table layer: every per-table server class and every hand-written
// query class of the service derives from TOrvSrvDbaBase. An instance owns its
// own Firebird connection (from the process-wide default parameters), runs each
// statement in a transaction of its own, and turns a database error raised
// while a statement executes into a message (GetMensagem) and a False result.
// Errors before execution (reaching the database, preparing the statement)
// reach the caller as exceptions.
//
// The connection holds an attachment only while a transaction of the instance
// is open: once its work is committed or rolled back, the attachment goes back
// to the reuse pool (fb::AttachmentPool) and the next statement takes one
// again. So an instance a session keeps between calls costs no attachment, and
// a table class's operation, which always ends its transaction, holds one for
// that operation only. Work left open (ExecuteSql, OpenQuery) keeps it until
// the next commit, rollback or the instance's end.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orv {

namespace fb {
class Connection;
class FbError;
class Transaction;
class Statement;
class ResultSet;
class Row;
}  // namespace fb

// Messages of the table layer.
inline constexpr std::string_view kMsgFalhaConexao = "Falha na Conexão do Banco de Dados!";
inline constexpr std::string_view kMsgRegistroNaoEncontrado = "Registro não encontrado!";
inline constexpr std::string_view kMsgRegistroJaCadastrado = "Registro já cadastrado(a)!";
inline constexpr std::string_view kMsgNaoCadastrado = "\"%s\" não cadastrado(a) e/ou informado(a)!";
inline constexpr std::string_view kMsgJaCadastrado = "\"%s\" já cadastrado(a)!";
inline constexpr std::string_view kMsgInvalido = "\"%s\" inválido(a)!";
inline constexpr std::string_view kMsgRegistroVinculado = "%s. Registro Vinculado(a).";
inline constexpr std::string_view kMsgAlteradoPorOutro =
    "Registro alterado por outro usuário depois de lido: nada foi gravado. Leia-o novamente.";
inline constexpr std::string_view kMsgRegistroEmUso =
    "Registro em uso por outra transação: nada foi gravado. Tente novamente.";

class TOrvSrvDbaBase {
 public:
  // Opens the connection (and lets go of the attachment at once); when that
  // fails the instance still exists, holds "Falha na Conexão do Banco de
  // Dados!", CR CR and the error's text, and its next statement tries to
  // connect again.
  TOrvSrvDbaBase();
  // Commits a statement left open (ExecuteSql), frees the command, closes the
  // connection. Destroyed by an exception leaving the scope that made it, the
  // open work is rolled back instead: it was never finished.
  virtual ~TOrvSrvDbaBase();
  TOrvSrvDbaBase(const TOrvSrvDbaBase&) = delete;
  TOrvSrvDbaBase& operator=(const TOrvSrvDbaBase&) = delete;

  // Empties the statement text and the message, clears the filter switch and
  // takes the session user again.
  virtual void Default();

  std::int32_t GetUsuarioLogado() const { return FUsuarioLogado; }
  void SetUsuarioLogado(std::int32_t value) { FUsuarioLogado = value; }

 protected:
  // Statement kinds of ExecuteCommand.
  static constexpr int kInsert = 1, kUpdate = 2, kDelete = 3;

  virtual void ClearDetalhesAuditoria();
  // The database's text, upper-cased (a-z) and trimmed, or the linked-record
  // message when it names a foreign key. Table classes then map their constraints.
  virtual void HandleError(const std::string& message);
  // A refusal of the database: HandleError with its text, except a lost or
  // refused connection, whose message is kDatabaseUnavailable (Firebird's text,
  // with the host, goes to the warning log only).
  void HandleDbError(const fb::FbError& error);
  // Fills the linked-record message. Here: the table the database's text names.
  virtual std::string LinkedRecordName(const std::string& message) const;

  // Frees the command and begins a transaction (opening a closed connection).
  // A transaction still pending from ExecuteSql or OpenQuery is committed first.
  void StartTransaction();
  // Begins the transaction and prepares ExecComm; when preparing fails the
  // transaction is rolled back and the error goes on to the caller.
  void PrepareCommand(std::string_view sql);
  // PrepareCommand for a statement that only reads, in a read-only transaction.
  void PrepareRead(std::string_view sql);
  // Opens the prepared ExecComm for use, then frees it and commits; a failure
  // rolls back and goes on to the caller.
  void ReadCommand(const std::function<void(fb::ResultSet&)>& use);
  // Runs ExecComm and commits: True. A database error: rolled back, HandleError, False.
  bool ExecuteCommand(int kind);
  // Runs one statement on a command of its own, without committing: the work is
  // committed by the next statement or by the destructor.
  bool ExecuteSql(std::string_view sql);
  // Prepares and opens a query; the transaction stays open for the caller.
  // A database error while opening gives none (rolled back, HandleError).
  std::unique_ptr<fb::ResultSet> OpenQuery(std::string_view sql);
  // Both end the transaction (when there is one) and let go of the attachment
  // when nothing else of the instance is open on it.
  void CommitTransaction();
  void RollbackTransaction();
  void FreeCommand();
  fb::Connection& GetDBXConnection() { return *FConnection; }
  void ClearMensagem() { FMensagem.clear(); }
  virtual void AfterExecute(int kind);
  // The generator's value after adding Inc; with Inc 0 the value the next
  // step of one would give, leaving the generator as it is.
  std::int64_t NextSequence(std::string_view generator, std::int64_t Inc);
  // "and " when the statement text already has a where clause, else "where ".
  std::string WhereOrAnd() const;
  // True when the user's VISUALIZAR_OUTROS is "S". Its read is committed at
  // once: it leaves nothing for a later commit.
  bool GetVisualizarOutros(std::int32_t user);
  bool GetIsWhere() const { return FIsWhere; }
  std::int32_t GetFilialPadrao() const;
  // Hook for a statement trace; writes nothing.
  virtual void SaveSqlLog(std::string_view fileName, std::string_view sql);

  // Declared so that a command goes before its transaction, and that before the connection.
  std::unique_ptr<fb::Connection> FConnection;
  std::unique_ptr<fb::Transaction> FTransaction;
  std::unique_ptr<fb::Statement> ExecComm;
  std::string FSql;
  std::int32_t FUsuarioLogado = -1;
  std::int32_t FFormulario = 0;
  std::string FMensagem;
  bool FIsWhere = false;
  bool FIsLocalConnection = false;
  std::string FDetalhesAuditoria;

 private:
  void beginTransaction(bool readOnly);
  void prepare(std::string_view sql, bool readOnly);
  // Gives the attachment back to the pool when no transaction is open on it.
  void letGoOfAttachment() noexcept;

  // Exceptions in flight when the object was made; more at its end means unwinding.
  const int FUncaughtAtCreation = std::uncaught_exceptions();
};

class TOrvSrvBaseServer : public TOrvSrvDbaBase {
 public:
  // Here they change nothing, empty the message and return False.
  virtual bool Insert();
  virtual bool Update();
  virtual bool Delete();
  virtual bool Select(bool SetObject);
  virtual std::int64_t Sequence(std::int64_t Inc) = 0;
};

// Direct base of every table class.
class TOrvSrvDbaBasePersist : public TOrvSrvBaseServer {
 public:
  void Close() { FreeCommand(); }
  std::string GetMensagem() const { return FMensagem; }
  // Sequence as decimal text, for remote callers.
  std::string SequenceStr(std::int64_t Inc) { return std::to_string(Sequence(Inc)); }
};

// Base of the hand-written query classes.
class TOrvSrvDbaBaseData : public TOrvSrvDbaBase {
 public:
  void Close() { FreeCommand(); }
  std::string GetMensagem() const { return FMensagem; }
  void SetWhere(bool value) { FIsWhere = value; }
};

// Base of the sales-rep app's XML import: a message and no connection.
class TOrvSrvDbaBaseXml {
 public:
  std::string GetMensagem() const { return FMensagem; }

 protected:
  std::string FMensagem;
};

// Base of the JSON server class.
class TOrvSrvDbaBaseJson {
 public:
  // The raw reply body of the REST call in progress.
  void SetResponseContent(std::string_view text);
};

}  // namespace orv
