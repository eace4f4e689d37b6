/*
 * Gives data-access objects their connections, transactions, audit rows and small lookups. The
 * main connection is taken at construction, the users' one on first use. SelectFirstRow carries
 * the three scalar selects, and most of the key, customer, city and shipping lookups build on
 * those. InTransaction runs its steps once and turns a failure into the message result;
 * InOneTransaction runs its body again after a lock conflict and hands the last exception back.
 * Audit rows go either to the background runner or into the caller's open transaction.
 */
#include "dao_base.h"

#include <fstream>
#include <limits>
#include <utility>

#include "background_runner.h"
#include "changed_since.h"
#include "database_manager.h"
#include "db_command_base.h"
#include "db_query_base.h"
#include "dml_auditoria.h"
#include "format_settings.h"
#include "held_row_share.h"
#include "lock_conflict.h"
#include "qry_metadata_generators.h"
#include "qry_user.h"
#include "spare_numbers.h"
#include "sql_text.h"
#include "warning_log.h"

namespace orv {
namespace {

std::string ActionText(TLogAction action) {
  switch (action) {
    case TLogAction::laInsert: return "Incluir";
    case TLogAction::laUpdate: return "Alterar";
    case TLogAction::laDelete: return "Excluir";
  }
  // Reached only for a value outside the three actions; the row then has an empty action.
  return {};
}

// The login (USUARIO) of an ERP user, read on `conn`; empty when there is none.
std::string UserLogin(TOrvConnection& conn, std::int64_t userID) {
  // a filter of 32 bits: an id beyond it cannot be a user, and must not wrap onto one
  if (!std::in_range<std::int32_t>(userID)) return {};
  auto qry = TOrvDBQueryBase::Create<TOrvQryUser>(conn);
  qry->SetUSR_ID(static_cast<std::int32_t>(userID));
  return qry->Open() ? qry->GetUSR_LOGIN() : std::string();
}

// Both ways of logging build their row here, so background and transaction entries have the same
// form.
TOrvDMLAuditoriaValues AuditRow(const std::string& controlID, TLogAction action, const std::string& detail,
                                const std::string& formCaption, std::int64_t userID, const std::string& login) {
  TOrvDMLAuditoriaValues values;
  values.SetCODIGO(-1);
  values.SetEMISSAO(Now());
  values.SetHORA(Now());
  // Number and login are stored as one text, such as "7 - ANA"; a login that is not found leaves
  // "7 - ".
  values.SetUSUARIO(std::to_string(userID) + " - " + login);
  values.SetACAO(ActionText(action));
  values.SetFORMULARIO(TrimText(formCaption));
  values.SetCONTROLE(TrimText(controlID));
  values.SetDETALHES(detail);
  return values;
}

void WriteAuditRow(const std::string& controlID, TLogAction action, const std::string& detail,
                   const std::string& formCaption, std::int64_t userID) {
  // This connection serves the login lookup. The insert is not joined to it, nor to any
  // transaction of the code that asked for the log.
  auto conn = TOrvDatabaseManager::NewConnectionMain();
  const auto values = AuditRow(controlID, action, detail, formCaption, userID, UserLogin(*conn, userID));
  TOrvDMLAuditoria dml;
  dml.Insert(values, false);
}

// The reason of a failure that reached us as an exception, as every database
// object gives it (and its "LogDB_" line): its translation or its kind's text,
// and where that is only the general "Erro não informado", the database's own
// words or the exception's text. A select's refusal already is its reason.
class FailureReason : public TOrvDatabase {
 public:
  // Rethrowing is how the type behind an exception_ptr is found out. A select error returns at
  // once, before HandleException sees it.
  std::string Of(const std::exception_ptr& e) {
    try {
      std::rethrow_exception(e);
    } catch (const EOrvSelectError& select) {
      return select.what();
    } catch (...) {
    }
    HandleException(e);
    const std::string reason = RefusalReason();
    // Any reason more telling than the general text is final. Otherwise the exception is thrown
    // once more to get at its own words.
    if (reason != ErrorKindMessage(TOrvErrorKind::ekOther)) return reason;
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& other) {
      // A blank text falls through, so the general reason is still given in the end.
      if (std::string text = TrimText(other.what()); !text.empty()) return text;
    } catch (...) {
    }
    return reason;
  }
};

}  // namespace

TOrvDAOBase::TOrvDAOBase() : FConnection(TOrvDatabaseManager::NewConnectionMain()) {}

// The helper lives for this one call, so nothing of an earlier failure mixes into the answer.
std::string TOrvDAOBase::FailureTextOf(std::exception_ptr AFailure) { return FailureReason().Of(AFailure); }

TOrvDAOBase::~TOrvDAOBase() = default;

TOrvConnection& TOrvDAOBase::ConnectionUsers() {
  // Made on the first call and kept, so an object that never needs the users' connection never
  // asks for one.
  if (!FConnectionUsers) FConnectionUsers = TOrvDatabaseManager::NewConnectionUsers();
  return *FConnectionUsers;
}

void TOrvDAOBase::Log(const std::string& AControlID, TLogAction AAction, const std::string& ADetail,
                      const std::string& AFormCaption, std::int64_t AUserID) {
  // The values are captured by copy and `this` is not captured, because the task may run after the
  // caller's texts and this object are gone. The entry is separate from the caller's transaction
  // and is not undone by its rollback.
  BackgroundRunner::Instance().Post([AControlID, AAction, ADetail, AFormCaption, AUserID] {
    try {
      WriteAuditRow(AControlID, AAction, ADetail, AFormCaption, AUserID);
    } catch (...) {
      // the audit never disturbs the work it records
    }
  });
}

void TOrvDAOBase::LogInTransaction(const std::string& AControlID, TLogAction AAction, const std::string& ADetail,
                                   const std::string& AFormCaption, std::int64_t AUserID) {
  TOrvConnection& conn = Connection();
  // Without an open transaction the row could not share the fate of the write it describes, so
  // calling this too early is a programming error and throws.
  if (!conn.InTransaction()) throw std::logic_error("LogInTransaction without an open transaction");
  const auto values = AuditRow(AControlID, AAction, ADetail, AFormCaption, AUserID, UserLogin(conn, AUserID));
  TOrvDMLAuditoria dml;
  // Must come before the insert, which otherwise would not be part of the caller's transaction.
  dml.JoinTransaction(conn);
  // a refused row undoes only its own statement: the write it describes stands
  dml.Insert(values, false);
}

void TOrvDAOBase::AddLogDetail(const std::string& AText) {
  // Blank texts are dropped; the others are kept as given, each on a line of its own.
  if (!TrimText(AText).empty()) FLogDetails += AText + "\r\n";
}

std::string TOrvDAOBase::LogDetailsText() const { return TrimText(FLogDetails); }

// No exception of the steps gets out: it becomes the message result and false. When the steps
// answer false themselves, no message is set here, so they have to leave one.
bool TOrvDAOBase::InTransaction(const std::function<bool()>& steps) {
  TOrvConnection& conn = Connection();
  bool result = false;
  try {
    conn.StartTransaction();
    result = steps();
    // The commit lies inside the try block, so a refused commit is reported and rolled back like a
    // failed step.
    if (result) conn.Commit();
  } catch (const EOrvSelectError& e) {
    SetMessageResult(e.what());
    result = false;
  } catch (...) {
    SetMessageResult(FailureTextOf(std::current_exception()));
    result = false;
  }
  if (!result) {
    try {
      // StartTransaction itself may have failed, and then there is nothing to roll back.
      if (conn.InTransaction()) conn.Rollback();
    } catch (...) {
      // nothing was committed; the attachment is not reused after a failed call
    }
  }
  return result;
}

// The outcome has three forms: true with no exception after a commit, false with the exception
// after a failure, and false without one when the body itself answered false. The body may run
// several times, so what it changes outside the database must bear being done again.
TOrvDAOBase::TTransactionOutcome TOrvDAOBase::InOneTransaction(const std::function<bool()>& ABody) {
  // A rollback that fails is swallowed, so the first failure stays the one that is returned.
  auto rollback = [](TOrvConnection& conn) {
    try {
      conn.Rollback();
    } catch (...) {
      // the attachment is not reused after a failed call; nothing was committed
    }
  };
  const THeldRowWaits waits;
  // Lives outside the loop, so that the runs add up over the repeats.
  TLockAttempts attempts(LockWaitOf(Connection().Params()));
  for (;;) {
    TOrvConnection& conn = Connection();
    try {
      conn.StartTransaction();
      if (ABody()) {
        conn.Commit();
        return {true, nullptr};
      }
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      // Comes before the decision to repeat, because the next run starts a new transaction on the
      // connection.
      rollback(conn);
      if (IsLockConflict(failure)) {
        // Only a lock conflict is tried again, and only while attempts allows it. Once it refuses,
        // the warning is logged and the conflict is returned like any other failure.
        if (attempts.Again(failure)) continue;
        LogWarning("Registro bloqueado por outra transação" + (FLocking.empty() ? std::string() : ": " + FLocking) +
                   (waits.Refused() ? std::string(" (recusada sem esperar)")
                                               : " (" + std::to_string(attempts.Runs()) + " tentativas)"));
      }
      return {false, failure};
    }
    // Reached only when the body answered false, since the commit returns and an exception is
    // dealt with above. A refusal by the body is not repeated.
    rollback(conn);
    return {false, nullptr};
  }
}

TChangedSince TOrvDAOBase::ChangedSince(TDateTime ADateUpdate, std::string_view AList, std::string_view AArguments) {
  // Dates before day 1 are brought to 0 or left negative: 0.5 becomes 0, while -3 stays -3.
  if (ADateUpdate < 1) ADateUpdate = std::min<TDateTime>(ADateUpdate, 0);
  return ChangedSinceStart(Connection().Attachment(), ADateUpdate, "Usuário " + std::to_string(UserCurrentID()),
                           TServedList{UserCurrentID(), AList, AArguments, FDeviceCurrent});
}

bool TOrvDAOBase::ExecSQL(const std::string& sql) {
  TOrvDBCommandBase cmd(*FConnection);
  cmd.SetCommandType(TOrvDBCommandType::ctUnknown);
  cmd.SQL() = {TrimText(sql)};
  const bool result = cmd.ExecuteCmd();
  // Taken over whatever the outcome, so the message belongs to the latest command.
  SetMessageResult(cmd.MessageResult());
  return result;
}

// Calls `read` even when no row came, so a reader must cope with an empty data set; only a failed
// query throws. The template's body is here and not in the header, so it serves the methods of
// this source alone.
template <class Read>
void TOrvDAOBase::SelectFirstRow(const std::string& sql, Read&& read) {
  auto qry = TOrvDBQueryBase::Create(*FConnection);
  qry->SQL() = {sql};
  qry->Open();
  // Open answers False for no row as for a failure; only a failure leaves it closed
  if (!qry->DataSet().Active()) throw EOrvSelectError(qry->MessageResult());
  read(qry->DataSet());
}

TDateTime TOrvDAOBase::SelectDateTime(const std::string& sql) {
  TDateTime result = 0;
  // A blank statement answers 0 without a query, as in the two selects below with their own empty
  // values.
  if (TrimText(sql).empty()) return result;
  SelectFirstRow(sql, [&](TOrvQuery& q) { result = q.Fields(0).AsDateTime(); });
  return result;
}

std::int32_t TOrvDAOBase::SelectInteger(const std::string& sql) {
  std::int32_t result = 0;
  if (TrimText(sql).empty()) return result;
  SelectFirstRow(sql, [&](TOrvQuery& q) { result = q.Fields(0).AsInteger(); });
  return result;
}

std::string TOrvDAOBase::SelectString(const std::string& sql) {
  std::string result;
  if (TrimText(sql).empty()) return result;
  SelectFirstRow(sql, [&](TOrvQuery& q) { result = TrimText(q.Fields(0).AsString()); });
  // Trimmed, so padding in a fixed-width column does not reach the caller.
  return result;
}

std::string TOrvDAOBase::SqlDate(TDateTime value) { return SqlQuoted(FormatDateTime("dd.mm.yyyy", value)); }

// "nn" is the minutes, because "mm" already means the month.
std::string TOrvDAOBase::SqlNow() { return SqlQuoted(FormatDateTime("dd.mm.yyyy hh:nn:ss", Now())); }

std::int64_t TOrvDAOBase::NextGeneratorValue(const std::string& AGenerator, std::int32_t AIncrement) {
  auto qry = TOrvDBQueryBase::Create<TOrvQryMetaDataGenerators>(*FConnection);
  qry->SetGENERATOR(AGenerator);
  qry->SetINCREMENT(AIncrement);
  // -1 stands for no number, so a caller must test the result before using it as a key.
  return qry->Open() ? qry->GetID() : -1;
}

std::int64_t TOrvDAOBase::NextUnusedKey(const std::string& AGenerator, const std::string& ATable,
                                        const std::string& AKey) {
  // The first function draws a fresh number, the second tells whether a number is already taken.
  const auto number = TSpareNumbers::Process().TakeUnused(
      FConnection->Params().database, AGenerator, ATable, [&] { return NextGeneratorValue(AGenerator, 1); },
      [&](std::int64_t n) {
        // A number beyond 32 bits counts as taken, so it is never handed out, and the select is
        // not run for it. The table and key names become part of the statement's text and cannot
        // be quoted like values, hence CheckSqlName.
        return n > std::numeric_limits<std::int32_t>::max() ||
               SelectInteger("select count(*) from " + CheckSqlName(ATable) + " where " + CheckSqlName(AKey) +
                             " = " + std::to_string(n)) > 0;
      });
  return number.value_or(-1);
}

std::string TOrvDAOBase::CurrentUserLabel() {
  // Numbers up to 0 are the system itself and get a fixed label without a query.
  if (FUserCurrentID <= 0) return "0 - Sistema";
  return std::to_string(FUserCurrentID) + " - " +
         SelectString("select NOME from USUARIOS where CODIGO = " + TOrvDatabase::SqlInt64(FUserCurrentID));
}

TDateTime TOrvDAOBase::CustomerRegisteredDate(std::int64_t ACustomerID) {
  // Without a customer the answer is the present moment, not 0.
  if (ACustomerID <= 0) return Now();
  return SelectDateTime("select CADASTRO from CLIENTES where CODIGO = " + TOrvDatabase::SqlInt64(ACustomerID));
}

std::int32_t TOrvDAOBase::CityCodeByName(const std::string& ACityName, const std::string& AUF) {
  // The state is required as well, since the same city name can occur in several states.
  if (TrimText(ACityName).empty() || TrimText(AUF).empty()) return 0;
  return SelectInteger("select CEP.CODIGO from CEP where CEP.CIDADE = " + TOrvDatabase::SqlString(ACityName) +
                       " and CEP.UF = " + TOrvDatabase::SqlString(AUF) + " order by CEP.CIDADE, CEP.UF");
}

std::int64_t TOrvDAOBase::ShippingReservationID(const std::string& ABarCode, std::int64_t AOrderID) {
  // 0 means no reservation, which is what RegisterShippingReservation tests for. Of several
  // matching rows the lowest id is taken.
  if (AOrderID <= 0 || TrimText(ABarCode).empty()) return 0;
  return SelectInteger(
      "select EE.EXPEDICAO_EMPEN_ID from EXPEDICAO_EMPENHO EE where EE.CODIGO_PEDIDO = " +
      TOrvDatabase::SqlInt64(AOrderID) + " and EE.CODIGO_BARRAS = " + TOrvDatabase::SqlString(ABarCode) +
      " order by EE.EXPEDICAO_EMPEN_ID, EE.CODIGO_PEDIDO, EE.CODIGO_BARRAS");
}

bool TOrvDAOBase::RegisterShippingReservation(const std::string& ABarCode, std::int64_t AOrderID) {
  if (AOrderID <= 0 || TrimText(ABarCode).empty()) return false;
  const std::int64_t id = ShippingReservationID(ABarCode, AOrderID);
  // Without this test a missing reservation would still run an update that matches nothing, and
  // the caller could take it for success.
  if (id <= 0) return false;
  return ExecSQL("update EXPEDICAO_EMPENHO set REGISTRADO = 1  where EXPEDICAO_EMPEN_ID = " +
                 TOrvDatabase::SqlInt64(id));
}

bool TOrvDAOBase::OrderProductionInfo(std::int64_t AOrderID, std::int64_t& ABudgetID,
                                      std::int64_t& AProductionOrderID, std::int64_t& ALotID) {
  // Stays 0 unless a row is found, and so tells whether the order exists. The left join keeps an
  // order that has no production yet.
  std::int64_t order = 0;
  SelectFirstRow(JoinSqlLines({"select", "  PE.CODIGO as CODIGO_PEDIDO,", "  PE.NUM_OC as CODIGO_ORCAMENTO,",
                               "  OP.CODIGO as CODIGO_OP,", "  OP.LOTE as LOTE_OP", "from PEDIDO PE",
                               "left join PRODUCAO OP on (PE.CODIGO = OP.NUM_PE)",
                               "where PE.CODIGO = " + TOrvDatabase::SqlInt64(AOrderID), "order by PE.CODIGO"}),
                 [&](TOrvQuery& q) {
                   // Fields are read by position, so the select list and these numbers must change
                   // together. The three outputs are written even when no order is found.
                   order = q.Fields(0).AsLargeInt();
                   ABudgetID = q.Fields(1).AsLargeInt();
                   AProductionOrderID = q.Fields(2).AsLargeInt();
                   ALotID = q.Fields(3).AsLargeInt();
                 });
  return order > 0;
}

bool TOrvDAOBase::CheckOrderShippingStatus(const std::string& AOrderItemKey, std::int64_t AOrderID,
                                           std::string& AMessage) {
  // Cleared first, so a text from an earlier check does not survive a pass.
  AMessage.clear();
  // With no order or no item there is nothing to hold back, so the check passes.
  if (AOrderID <= 0 || TrimText(AOrderItemKey).empty()) return true;
  auto qry = NewQuery(*FConnection);
  qry->SQL() = {"select PCE.STATUS_ITEM, PCE.OBSERVACOES", "from PED_CORP_EXPEDICAO PCE",
                "where PCE.PED_CORP = " + TOrvDatabase::SqlString(AOrderItemKey),
                "and PCE.PEDIDO = " + TOrvDatabase::SqlInt64(AOrderID)};
  qry->Open();
  const std::int32_t status = qry->Fields(0).AsInteger();
  const std::string notes = TrimText(qry->Fields(1).AsString());
  if (status != 0) {
    // Only status 1 has a wording; any other non-zero status still blocks the item but leaves the
    // wording blank.
    const std::string statusText = status == 1 ? "Não Enviar" : "";
    AMessage = "Operação Inválida!\rStatus: " + statusText + "\rObservações: " + notes;
  }
  return status == 0;
}

bool TOrvDAOBase::IsProductGridPositionEnabled(const std::string& AProductCode, std::int32_t APosition,
                                               std::string& ASize) {
  ASize.clear();
  if (TrimText(AProductCode).empty() || APosition <= 0) return false;
  // Two digits are used, so position 3 is the column GRADE03, both in the product's switches and
  // in the grid's size names.
  const std::string column = CheckSqlName("GRADE" + FormatFloat("00", APosition));
  auto qry = NewQuery(*FConnection);
  // From the product, so that its grid names the size even when it has no
  // PRODUTO_GRADE row (every size then off).
  qry->SQL() = {"select", "  PG." + column + " as ATIVO,", "  GD." + column + " as TAMANHO",
                "from PRODUTO PR", "left join PRODUTO_GRADE PG on (PG.PRODUTO = PR.CODIGO)",
                "left join GRADE GD on (PR.GRADE = GD.CODIGO)",
                "where PR.CODIGO = " + TOrvDatabase::SqlString(TrimText(AProductCode))};
  qry->Open();
  // The size is filled in even when the position is off, so the caller can name it in a message.
  ASize = TrimText(qry->Fields(1).AsString());
  return TrimText(qry->Fields(0).AsString()) == "S";
}

bool TOrvDAOBase::IsSkuGridPositionEnabled(const std::string& AProductCode, const std::string& ASku,
                                           std::string& ASize) {
  ASize.clear();
  // Without a product or SKU the answer is true, unlike in IsProductGridPositionEnabled, where
  // missing input gives false.
  if (TrimText(AProductCode).empty() || TrimText(ASku).empty()) return true;
  auto qry = NewQuery(*FConnection);
  qry->SQL() = {"select HABILITADA, TAMANHO, POSICAO_GRADE",
                "from P_PRODUTO_POSGRADE_SKU (" + TOrvDatabase::SqlString(TrimText(AProductCode)) + ", " +
                    TOrvDatabase::SqlString(TrimText(ASku)) + ")"};
  qry->Open();
  // Size and flag are read by their place in the select list, so its order must stay.
  ASize = TrimText(qry->Fields(1).AsString());
  return TrimText(qry->Fields(0).AsString()) == "S";
}

void TOrvDAOBase::SaveTextToFile(const std::string& AFileName, const std::string& AText) {
  std::ofstream out(AFileName, std::ios::binary | std::ios::trunc);
  // The byte-order mark goes first, so that programs opening the text can tell it is UTF-8.
  // Earlier content was dropped by the open.
  if (out) out << "\xEF\xBB\xBF" << TrimText(AText);
  if (!out) throw std::runtime_error("Cannot write file \"" + AFileName + "\"");
}

void OpenOrThrow(TOrvDBQueryBase& query) {
  query.Open();
  // No row is not an error: the data set is open then, and only a failure leaves it closed.
  // Callers can go on to test for rows.
  if (!query.DataSet().Active()) throw EOrvSelectError(query.MessageResult());
}

// The queries above that read fields without a typed class start here, so they share one set of
// fetch options. The caller owns the result.
std::unique_ptr<TOrvQuery> NewQuery(TOrvConnection& AConnection) {
  auto qry = std::make_unique<TOrvQuery>(AConnection);
  auto& fetch = qry->FetchOptions();
  fetch.CacheBlobs = true;
  fetch.CacheDetails = true;
  fetch.CacheMetadata = false;
  return qry;
}

}  // namespace orv
