/*
 * Writes quotes together with their link, log and record rows, and reads back what was stored
 * about them. WriteQuote gives callbacks to the sales order DAO, which calls them with its own
 * connection; the static row writers join that connection's transaction and answer a refusal with
 * false and a reason. Lookups open their own connection, with "On" variants for callers that
 * already hold one. RecordValues and WrittenOf are the two directions of one encoding of
 * ORV_PEDIDOS_GRAVADOS, so a change to one needs the other. Between calls only OwedAddresses keeps
 * state: a resume position per environment and branch, under a mutex.
 */
#include "db/quote_saving_db.h"

#include <limits>
#include <stdexcept>

#include "dao_adm_sales_order.h"
#include "database_manager.h"
#include "orv_command.h"
#include "dml_integracao_pedidos.h"
#include "dml_magento_logs.h"
#include "dml_orcamento_formas_pgtos.h"
#include "dml_orv_pedidos_gravados.h"
#include "db/service_tables_db.h"
#include "queries/qry_integration_order_links.h"
#include "queries/query_read.h"

namespace orv {

// An Id above 0 rewrites that quote, anything else inserts a new one. The writers have to be set
// on the DAO before either call, as they run inside it. AMessage is filled only on failure and
// Outcome only on success, so a caller must look at the result first.
bool TQuoteSavingDb::WriteQuote(TOrvModelSalesOrder& AOrder, const TQuoteWriteOptions& AOptions,
                                std::string& AMessage) {
  TOrvDAOAdmSalesOrder dao;
  dao.SetEnviromentID(AOptions.EnviromentID);
  dao.SetClassification(AOptions.Classification);
  dao.SetIsSendEmail(AOptions.IsSendEmail);
  // a size switched off is one rule for every platform, whatever else a
  // client has the catalogue check skip
  dao.SetSizeCheckAlways(true);
  // Link and ImportRow count for a new quote only: with an Id above 0 no writer is set and both
  // are ignored.
  if ((AOptions.Link || AOptions.ImportRow) && AOrder.Id <= 0) {
    const std::optional<TOrderLink> link = AOptions.Link;
    const std::optional<TIntegrationLogRow> row = AOptions.ImportRow;
    dao.SetQuoteRowsWriter([link, row](TOrvConnection& connection, std::int32_t quote, std::string& why) {
      // The first refusal ends the chain, so the text in why is from the row that failed, and no
      // log row claims success for a quote whose link was refused.
      return (!link || WriteOrderLink(connection, quote, *link, why)) &&
             (!row || WriteImportRow(connection, quote, *row, why));
    });
  }
  if (AOptions.Record || AOptions.OrderRows) {
    // the order's rows and the record (and its row) commit with the quote, or none
    const TQuoteRecordOf recordOf = AOptions.Record;
    const auto orderRows = AOptions.OrderRows;
    const std::int32_t environment = AOptions.EnviromentID;
    dao.SetQuoteRecordWriter([recordOf, orderRows, environment](TOrvConnection& connection, std::int32_t quote,
                                                                const TOrvQuoteRewrite& write, std::string& why) {
      // The order's rows go first: when they are refused, recordOf is not called and no record is
      // built for a write that will not stand.
      TQuoteWriteOutcome outcome{write.Written, write.Found, write.After};
      if (orderRows && !orderRows(connection, quote, outcome, why)) return false;
      return !recordOf || WriteRecordRows(connection, environment, quote, recordOf(outcome), why);
    });
  }
  if (AOrder.Id > 0) {
    // Carries data both ways: Parts and Expected go in, while Written, Found and After are read
    // from it once Update has succeeded.
    TOrvQuoteRewrite rewrite;
    rewrite.Parts = {AOptions.SaveHeader, AOptions.SaveItems, AOptions.SaveFreight};
    rewrite.Expected = AOptions.Expected;
    if (!dao.Update(AOrder, rewrite, AOptions.IsUpdateCustomer)) {
      AMessage = dao.MessageResult();
      return false;
    }
    if (AOptions.Outcome) *AOptions.Outcome = {rewrite.Written, rewrite.Found, rewrite.After};
    return true;
  }
  // Has to come before Insert. The digests are asked for only when the caller gave somewhere to
  // put them.
  dao.SetReadDigests(AOptions.Outcome != nullptr);
  if (!dao.Insert(AOrder, AOptions.IsNotValidItems, AOptions.IsUpdateCustomer)) {
    AMessage = dao.MessageResult();
    return false;
  }
  // A new quote has no Written or Found to tell, so only the digests after the write are given.
  if (AOptions.Outcome) *AOptions.Outcome = {std::nullopt, std::nullopt, dao.WrittenDigests()};
  return true;
}

bool TQuoteSavingDb::WriteOrderLink(TOrvConnection& AConnection, std::int32_t AQuoteID, const TOrderLink& ALink,
                                    std::string& AWhy) {
  TOrvDMLIntegracaoPedidosValues v;
  v.SetLANCAMENTO(AQuoteID);
  v.SetMOVIMENTO("ORC");
  v.SetID(ALink.ID);
  v.SetSYNC_STATUS(0);
  v.SetENVIRONMENT(ALink.Environment);
  TOrvDMLIntegracaoPedidos cmd;
  cmd.JoinTransaction(AConnection);
  // With true an existing link of this quote is updated, so writing the same quote twice leaves
  // one row.
  if (cmd.Insert(v, true)) return true;
  AWhy = "Ligação do orçamento " + std::to_string(AQuoteID) + " ao pedido " + std::to_string(ALink.ID) +
         " da plataforma recusada: " + cmd.RefusalReason();
  return false;
}

// ARow is a copy because the number is added to it here, once the insert has produced it. MENSAGEM
// must therefore end where the number belongs: "Quote " with quote 1234 is stored as "Quote 1234",
// and CODIGO becomes "1234" whatever it held.
bool TQuoteSavingDb::WriteImportRow(TOrvConnection& AConnection, std::int32_t AQuoteID, TIntegrationLogRow ARow,
                                    std::string& AWhy) {
  ARow.CODIGO = std::to_string(AQuoteID);
  ARow.MENSAGEM += ARow.CODIGO;
  return WriteQuoteRow(AConnection, AQuoteID, ARow, AWhy);
}

bool TQuoteSavingDb::WriteQuoteRow(TOrvConnection& AConnection, std::int32_t AQuoteID, const TIntegrationLogRow& ARow,
                                   std::string& AWhy) {
  TOrvDMLMagentoLogsValues v;
  v.SetFILIAL(ARow.FILIAL);
  // The row is stamped with the moment of writing; the caller's row has no say in it.
  v.SetDATA_REGISTRO(Now());
  v.SetTIPO(ARow.TIPO);
  v.SetCODIGO(ARow.CODIGO);
  v.SetINTEGRACAO(ARow.INTEGRACAO);
  v.SetSTATUS(ARow.STATUS);
  v.SetMENSAGEM(ARow.MENSAGEM);
  v.SetPLATAFORMA(ARow.PLATAFORMA);
  TOrvDMLMagentoLogs cmd;
  cmd.JoinTransaction(AConnection);
  // With false the row is not matched against earlier ones, unlike the link and the record: a log
  // keeps one row per event.
  if (cmd.Insert(v, false)) return true;
  AWhy = "Log do orçamento " + std::to_string(AQuoteID) + " recusado: " + cmd.FailureText();
  return false;
}

bool TQuoteSavingDb::SavePaymentLine(std::int32_t AOrcamento, const std::string& APagamentoID,
                                     const std::string& AGrupo, const std::string& ATID, const std::string& ANSU,
                                     std::int32_t AParcelas) {
  return WritePaymentLine(nullptr, AOrcamento, APagamentoID, AGrupo, ATID, ANSU, AParcelas);
}

bool TQuoteSavingDb::WritePaymentLine(TOrvConnection* AConnection, std::int32_t AOrcamento,
                                      const std::string& APagamentoID, const std::string& AGrupo,
                                      const std::string& ATID, const std::string& ANSU, std::int32_t AParcelas) {
  TOrvDMLOrcamentoFormasPgtosValues v;
  v.SetORCAMENTO(AOrcamento);
  v.SetPAGAMENTO_ID(APagamentoID);
  v.SetPAGAMENTO_GRUPO(AGrupo);
  v.SetPAGAMENTO_TID(ATID);
  v.SetPAGAMENTO_NSU(ANSU);
  v.SetPAGAMENTO_NUM_PARCELAS(AParcelas);
  TOrvDMLOrcamentoFormasPgtos cmd;
  if (AConnection) cmd.JoinTransaction(*AConnection);
  // Only true or false comes back here; no reason text is handed to the caller as the other row
  // writers do.
  return cmd.Insert(v, true);
}

std::int32_t TQuoteSavingDb::QuoteStatusOf(std::int32_t ACompany, std::int32_t AEnvironment,
                                           const std::string& AStatusID) {
  auto connection = TOrvDatabaseManager::NewConnectionMain();
  auto q = TOrvDBQueryBase::Create<TOrvQryIntegrBudgetStatusByID>(*connection);
  q->SetCODIGO_FILIAL(ACompany);
  q->SetENVIRONMENT(AEnvironment);
  q->SetSTATUS_ID(AStatusID);
  // 0 means that this platform status has no mapping for the branch and environment.
  return FoundRow(*q) ? q->GetSTATUS_ORCAMENTO() : 0;
}

std::int32_t TQuoteSavingDb::OrderOfQuote(std::int64_t AQuoteID) {
  // The range is tested before the cast to 32 bits: 2147483648 would otherwise turn negative and
  // be looked up as another number. Such an id gives 0, the same answer as a quote without an
  // order, and no connection is opened.
  if (AQuoteID <= 0 || AQuoteID > std::numeric_limits<std::int32_t>::max()) return 0;
  auto connection = TOrvDatabaseManager::NewConnectionMain();
  return OrderOfQuoteOn(*connection, static_cast<std::int32_t>(AQuoteID));
}

std::int32_t TQuoteSavingDb::OrderOfQuoteOn(TOrvConnection& AConnection, std::int32_t AQuoteID) {
  auto q = TOrvDBQueryBase::Create<TOrvQryBudgetToSaleOrder>(AConnection);
  q->SetCODIGO_ORCAMENTO(AQuoteID);
  return FoundRow(*q) ? q->GetCODIGO_PEDIDO() : 0;
}

namespace {

// The record of the query's current row.
TWrittenOrder WrittenOf(const TOrvQryIntegrWrittenColumns& AQuery) {
  TWrittenOrder w;
  w.Digest = AQuery.GetDIGEST();
  w.Header = AQuery.GetCABECALHO();
  w.Lines = AQuery.GetITENS();
  w.Freight = AQuery.GetFRETE();
  w.PlatformOrder = AQuery.GetPEDIDO_ID();
  // Quote stays empty unless the row holds digests, so a reader can tell "none stored" from
  // "stored but blank". The fifth member has no column in the record (RecordValues stores the
  // other five) and comes back as an empty text.
  if (AQuery.HasORC())
    w.Quote = TOrvQuoteDigests{AQuery.GetORC_CABECALHO(), AQuery.GetORC_ITENS(), AQuery.GetORC_FRETE(),
                               AQuery.GetORC_FRETE_PARTE(), "", AQuery.GetORC_LINHAS()};
  // One column holds two flags: 1 is adopted, 2 is quote gone, anything else neither. A record
  // saved with both flags set comes back with QuoteGone alone.
  w.Adopted = AQuery.GetADOTADO() == 1;
  w.QuoteGone = AQuery.GetADOTADO() == 2;
  w.Status = AQuery.GetSTATUS_ID();
  w.StatusDescription = AQuery.GetSTATUS_DESCRICAO();
  // PostponeStatus also writes STATUS_PROXIMA, on rows whose STATUS_DEVIDO is null. The date is a
  // retry of a recorded status only under this test.
  if (AQuery.GetSTATUS_DEVIDO()) w.StatusRetry = AQuery.GetSTATUS_PROXIMA();
  w.StatusRefusal = AQuery.GetSTATUS_RECUSA();
  w.AddressOwed = AQuery.GetENDERECO_DEVIDO();
  w.StatusUnmapped = AQuery.GetSTATUS_NAO_MAPEADO();
  // The earlier status has a meaning only while a status is owed or unmapped; RecordValues stores
  // -1 in the other cases.
  if (w.StatusRetry > 0 || w.StatusUnmapped) w.StatusBefore = AQuery.GetSTATUS_ANTES();
  return w;
}

}  // namespace

std::optional<TWrittenOrder> TQuoteSavingDb::WrittenOrder(std::int32_t AEnvironment, std::int32_t AQuoteID) {
  auto connection = TOrvDatabaseManager::NewConnectionMain();
  return WrittenOrderOn(*connection, AEnvironment, AQuoteID);
}

std::optional<TWrittenOrder> TQuoteSavingDb::WrittenOrderOn(TOrvConnection& AConnection, std::int32_t AEnvironment,
                                                            std::int32_t AQuoteID) {
  auto q = TOrvDBQueryBase::Create<TOrvQryIntegrWrittenOrder>(AConnection);
  q->SetORCAMENTO(AQuoteID);
  q->SetENVIRONMENT(AEnvironment);
  // No row for this quote in this environment gives nullopt, which differs from a record with
  // blank fields.
  if (!FoundRow(*q)) return std::nullopt;
  return WrittenOf(*q);
}

std::vector<TWrittenPlatformOrder> TQuoteSavingDb::WrittenPlatformOrders(std::int32_t AEnvironment, std::int64_t AFrom,
                                                                         std::int64_t ATo) {
  std::vector<TWrittenPlatformOrder> written;
  auto connection = TOrvDatabaseManager::NewConnectionMain();
  auto q = TOrvDBQueryBase::Create<TOrvQryIntegrWrittenPlatformOrders>(*connection);
  q->SetENVIRONMENT(AEnvironment);
  q->SetPEDIDO_DE(AFrom);
  q->SetPEDIDO_ATE(ATo);
  if (!FoundRow(*q)) return written;
  q->Next([&] {
    // a quote there but no longer linked to the order is no record of it
    if (q->QuoteThere() && !q->Linked()) return;
    // Only part of the record is filled. Quote and Status get blank values merely to show that
    // something is stored, and Partial warns the reader not to compare their contents.
    TWrittenOrder w;
    w.Digest = q->GetDIGEST();
    w.PlatformOrder = q->GetPEDIDO_ID();
    if (q->HasORC()) w.Quote = TOrvQuoteDigests{};
    if (q->StatusKnown()) w.Status = std::string();
    w.QuoteGone = q->GoneTold();
    w.Partial = true;
    // The last member is true when the quote itself is missing. Of the three cases, a linked quote
    // is listed with false, a quote present but unlinked was skipped above, and a missing quote is
    // listed with true.
    written.push_back({q->GetPEDIDO_ID(), q->GetORCAMENTO(), q->GetFILIAL(), std::move(w), !q->QuoteThere()});
  });
  return written;
}

// Writes the record and then up to three log rows, stopping at the first refusal. What was already
// written stays in the transaction, so a caller that gets false must roll it back.
bool TQuoteSavingDb::WriteRecordRows(TOrvConnection& AConnection, std::int32_t AEnvironment, std::int32_t AQuoteID,
                                     const TQuoteRecordRows& ARows, std::string& AWhy) {
  TOrvDMLOrvPedidosGravadosValues v = RecordValues(AEnvironment, AQuoteID, ARows.Written);
  TOrvDMLOrvPedidosGravados cmd;
  cmd.JoinTransaction(AConnection);
  if (!cmd.Insert(v, true)) {
    AWhy = "ORV_PEDIDOS_GRAVADOS do orçamento " + std::to_string(AQuoteID) + " recusado: " + cmd.FailureText();
    return false;
  }
  for (const auto& row : {ARows.Told, ARows.StatusTold, ARows.AddressTold})
    if (row && !WriteQuoteRow(AConnection, AQuoteID, *row, AWhy)) return false;
  return true;
}

void TQuoteSavingDb::KeepRecordRows(std::int32_t AEnvironment, std::int32_t AQuoteID, const TQuoteRecordRows& ARows) {
  TOrvDatabaseManager::InNewTransaction([&](TOrvConnection& connection) {
    std::string why;
    // A refusal becomes an exception because a normal return would let the transaction commit,
    // leaving a record without its log rows.
    if (!WriteRecordRows(connection, AEnvironment, AQuoteID, ARows, why)) throw std::runtime_error(why);
  });
}

TOrvDMLOrvPedidosGravadosValues TQuoteSavingDb::RecordValues(std::int32_t AEnvironment, std::int32_t AQuoteID,
                                                             const TWrittenOrder& AWritten) {
  TOrvDMLOrvPedidosGravadosValues v;
  v.SetORCAMENTO(AQuoteID);
  v.SetENVIRONMENT(AEnvironment);
  v.SetDIGEST(AWritten.Digest);
  v.SetCABECALHO(AWritten.Header);
  v.SetITENS(AWritten.Lines);
  v.SetFRETE(AWritten.Freight);
  // Each save renews this stamp, and PruneRecords measures age by it, so a record written again
  // starts its waiting time anew.
  v.SetGRAVADO(Now());
  // (an id beyond INTEGRACAO_PEDIDOS.ID's 32 bits is kept as none)
  const bool fits = AWritten.PlatformOrder > 0 && AWritten.PlatformOrder <= std::numeric_limits<std::int32_t>::max();
  v.SetPEDIDO_ID(fits ? static_cast<std::int32_t>(AWritten.PlatformOrder) : 0);
  // A record without quote digests is stored with blank ones.
  const TOrvQuoteDigests quote = AWritten.Quote.value_or(TOrvQuoteDigests{});
  v.SetORC_CABECALHO(quote.Header);
  v.SetORC_ITENS(quote.Items);
  v.SetORC_FRETE(quote.Freight);
  v.SetORC_FRETE_PARTE(quote.FreightPart);
  // QuoteGone wins over Adopted; PruneRecords relies on the 2 to keep such records.
  v.SetADOTADO(AWritten.QuoteGone ? 2 : AWritten.Adopted ? 1 : 0);
  v.SetORC_LINHAS(quote.Lines);
  v.SetSTATUS_ID(AWritten.Status.value_or(""));
  v.SetSTATUS_DESCRICAO(AWritten.StatusDescription);
  // 2 is a status without a mapping, 1 a status to be tried again, 0 nothing owed. A StatusRetry
  // of 45000.5 gives 1 here, 45000.5 in STATUS_PROXIMA and StatusBefore, or -1, in STATUS_ANTES.
  // If the status is unmapped as well, this becomes 2 and STATUS_PROXIMA 0, since no date is
  // waited for.
  v.SetSTATUS_DEVIDO(AWritten.StatusUnmapped ? 2 : AWritten.StatusRetry > 0 ? 1 : 0);
  v.SetSTATUS_PROXIMA(AWritten.StatusUnmapped ? 0 : AWritten.StatusRetry);
  v.SetSTATUS_RECUSA(AWritten.StatusRefusal);
  // (-1: not known)
  v.SetENDERECO_DEVIDO(AWritten.AddressOwed);
  v.SetSTATUS_ANTES(AWritten.StatusRetry > 0 || AWritten.StatusUnmapped ? AWritten.StatusBefore.value_or(-1) : -1);
  return v;
}

// Saves the record without log rows and throws on refusal, as KeepRecordRows does. The columns are
// set from AWritten as a whole, so one marked Partial would replace stored digests with blanks.
void TQuoteSavingDb::KeepWrittenOrder(std::int32_t AEnvironment, std::int32_t AQuoteID, const TWrittenOrder& AWritten) {
  KeepRecordRows(AEnvironment, AQuoteID, TQuoteRecordRows{AWritten, std::nullopt, std::nullopt, std::nullopt});
}

std::vector<TOwedStatus> TQuoteSavingDb::OwedStatuses(std::int32_t AEnvironment, std::int32_t ACompany, TDateTime ANow,
                                                      bool AFound, bool AUnknown, int AMax) {
  std::vector<TOwedStatus> owed;
  auto connection = TOrvDatabaseManager::NewConnectionMain();
  auto q = TOrvDBQueryBase::Create<TOrvQryIntegrOwedStatuses>(*connection);
  // All the choosing is left to the query: the time, the two flags and the row limit are passed as
  // parameters, and the rows that come back are not filtered again.
  q->SetENVIRONMENT(AEnvironment);
  q->SetFILIAL(ACompany);
  q->SetNOW(ANow);
  q->SetFOUND(AFound);
  q->SetUNKNOWN(AUnknown);
  q->SetROWS(AMax);
  if (!FoundRow(*q)) return owed;
  q->Next([&] { owed.push_back({q->GetORCAMENTO(), q->GetPEDIDO_ID(), q->GetSTATUS_ID(), q->GetSTATUS_DESCRICAO()}); });
  return owed;
}

std::vector<TOwedAddress> TQuoteSavingDb::OwedAddresses(std::int32_t AEnvironment, std::int32_t ACompany, int AMax) {
  std::int32_t after = 0;
  {
    // The lock covers the map alone and is released before the query, so a slow read holds up no
    // other branch. A pair not seen before gets 0 and starts at the beginning.
    std::lock_guard lock(FAddressesMutex);
    after = FAddressesAfter[{AEnvironment, ACompany}];
  }
  std::vector<TOwedAddress> owed;
  auto connection = TOrvDatabaseManager::NewConnectionMain();
  auto q = TOrvDBQueryBase::Create<TOrvQryIntegrOwedAddresses>(*connection);
  q->SetENVIRONMENT(AEnvironment);
  q->SetFILIAL(ACompany);
  q->SetAFTER(after);
  q->SetROWS(AMax);
  if (FoundRow(*q)) q->Next([&] { owed.push_back({q->GetORCAMENTO(), q->GetPEDIDO_ID(), q->GetENDERECO_DEVIDO()}); });
  std::lock_guard lock(FAddressesMutex);
  // A full batch may have more behind it, so the next call goes on after its last quote; a short
  // one means the end, and the next call starts over. With AMax 50, 50 rows ending at quote 900
  // store 900, and 20 rows after that store 0. The empty test protects back() when AMax is 0. If
  // the query throws, the old position remains.
  FAddressesAfter[{AEnvironment, ACompany}] =
      owed.size() < static_cast<std::size_t>(AMax) || owed.empty() ? 0 : owed.back().Quote;
  return owed;
}

int TQuoteSavingDb::PruneRecords(std::int32_t AEnvironment, TDateTime ABefore, int AMax) {
  int gone = 0;
  TOrvDatabaseManager::InNewTransaction([&](TOrvConnection& connection) {
    TOrvCommand cmd(connection);
    // A record goes when it is older than ABefore and its quote is settled: it has an order that
    // is not cancelled, or the quote itself is cancelled. Records marked 2 in ADOTADO are kept
    // whatever their age. Without the coalesce a null ADOTADO would make the comparison unknown,
    // and those rows would never be deleted. The rows clause bounds the work of one transaction.
    cmd.CommandText() = {
        "delete from ORV_PEDIDOS_GRAVADOS R",
        "where R.ENVIRONMENT = " + std::to_string(AEnvironment),
        "and R.GRAVADO < " + TOrvDatabase::SqlDateTime(ABefore),
        "and coalesce(R.ADOTADO, 0) <> 2",
        "and (exists (select 1 from PEDIDO PE where PE.NUM_OC = R.ORCAMENTO and PE.DT_CANCELAR is null)",
        "  or exists (select 1 from ORCAMENTO OC where OC.CODIGO = R.ORCAMENTO and OC.DT_CANCELAR is not null))",
        "rows " + std::to_string(AMax),
    };
    // A count equal to AMax can mean that more records are waiting for another call.
    gone = static_cast<int>(cmd.Execute());
  });
  return gone;
}

void TQuoteSavingDb::PostponeStatus(std::int32_t AEnvironment, std::int32_t AQuoteID, TDateTime AUntil) {
  // (STATUS_DEVIDO stays null: the record still names no status)
  TOrvDatabaseManager::InNewTransaction([&](TOrvConnection& connection) {
    TOrvCommand cmd(connection);
    // The null test leaves alone the retry date of a record that has a status owed. When no row
    // matches, nothing is changed and the caller is not told.
    cmd.CommandText() = {"update ORV_PEDIDOS_GRAVADOS set STATUS_PROXIMA = " + TOrvDatabase::SqlDateTime(AUntil),
                         "where ORCAMENTO = " + std::to_string(AQuoteID) + " and ENVIRONMENT = " +
                             std::to_string(AEnvironment) + " and STATUS_DEVIDO is null"};
    cmd.Execute();
  });
}

std::optional<TOrvQuoteDigests> TQuoteSavingDb::QuoteDigests(std::int32_t AQuoteID) {
  TOrvDAOAdmSalesOrder dao;
  return dao.QuoteDigests(AQuoteID);
}

std::optional<TServiceTableGap> TQuoteSavingDb::RecordTableGap() {
  // Looks for the record table among the missing service tables; nullopt means it is not listed
  // there. The entry is moved out, as the list is not used again.
  for (TServiceTableGap& gap : MissingServiceTables())
    if (gap.Table->Name == "ORV_PEDIDOS_GRAVADOS") return std::move(gap);
  return std::nullopt;
}

}  // namespace orv
