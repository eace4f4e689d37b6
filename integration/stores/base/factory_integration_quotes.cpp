// Quote saving of the integration base: a platform order written as a quote,
// then its link to the platform order, its card payment, its status and its
// delivery address.
#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

#include "database_manager.h"
#include "format_settings.h"
#include "json_text.h"
#include "json_value.h"
#include "db/quote_saving_db.h"
#include "dml_endereco_entrega.h"
#include "dml_nfe_endereco_entrega.h"
#include "base/factory_integration_base.h"
#include "base/order_amounts.h"
#include "lib_hash.h"
#include "lib_system.h"
#include "orv_command.h"
#include "orv_query.h"
#include "base/process_slot.h"
#include "qry_customer_lookups.h"
#include "base/quote_saving.h"
#include "base/store_address.h"
#include "sql_text.h"
#include "text_utils.h"

namespace orv {
namespace {

// The slot is a function-local static, built at the first call, so code running during static
// initialisation of other units can reach it in any order.
TProcessSlot<IQuoteSaving>& Slot() {
  static TProcessSlot<IQuoteSaving> slot;
  return slot;
}

// Returned by reference because SetQuoteCommittedPoint assigns through it; it starts as an empty
// function, which QuoteCommittedPoint takes as no hook.
std::function<void(std::int64_t)>& CommittedPoint() {
  static std::function<void(std::int64_t)> point;
  return point;
}

// The writer's reason, or a text saying it gave none.
std::string RefusalText(const std::string& AMessage) {
  // Blank or whitespace-only text counts as no reason, so FLastQuoteRefusal is non-empty after any
  // refusal that passes through here.
  return TrimText(AMessage).empty() ? std::string("Erro não informado") : TrimText(AMessage);
}

// The statements in one transaction on a connection of their own: all
// committed, or none (rolled back) and the failure reaching the caller.
void ExecuteInOneTransaction(const std::vector<std::string>& AStatements) {
  TOrvDatabaseManager::InNewTransaction([&](TOrvConnection& conn) {
    for (const auto& sql : AStatements) {
      // Each statement gets its own command. The first one that throws leaves the loop, so the
      // later ones are not sent and the transaction is undone as a whole.
      TOrvCommand cmd(conn);
      cmd.CommandText() = {sql};
      cmd.Execute();
    }
  });
}

// A step in a savepoint of the connection's open transaction: all of it or
// none, the transaction going on either way; the database's reason when
// undone.
std::optional<std::string> InSavepoint(TOrvConnection& AConnection, const std::function<void()>& AStep) {
  // Savepoint control is sent as ordinary statements on the same connection, so it acts on the
  // transaction the caller already has open.
  auto run = [&](const char* ASql) {
    TOrvCommand cmd(AConnection);
    cmd.CommandText() = {ASql};
    cmd.Execute();
  };
  // The name is fixed, so steps must follow one another and not nest: an inner step would take
  // over the outer step's savepoint.
  run("savepoint ORV_PEDIDO_LINHAS");
  try {
    AStep();
  } catch (const std::exception& e) {
    // Only what AStep did is undone; rows written earlier in the transaction stay. If this
    // rollback itself throws, the exception reaches the caller and the whole transaction is at
    // stake.
    run("rollback to savepoint ORV_PEDIDO_LINHAS");
    return std::string(e.what());
  }
  // "only" releases this one savepoint and leaves any set after it alone. Without the release,
  // each step would leave its savepoint open until the transaction ends.
  run("release savepoint ORV_PEDIDO_LINHAS only");
  return std::nullopt;
}

// A quote's status and its log line.
std::vector<std::string> StatusStatements(std::int64_t AQuoteID, std::int32_t AStatus, const std::string& ADescription,
                                          const std::string& AOrigin) {
  const std::string quote = std::to_string(AQuoteID), code = std::to_string(AStatus);
  // The status row is matched by quote, so a quote has one current status that is overwritten,
  // while the log gains a line each time. Both inserts name no columns, so the values must follow
  // the tables' column order.
  return {"update or insert into ORCAMENTO_STATUS  values(" + quote + ", " + code + ") " + " matching(CODIGO_ORCAMENTO)",
          "insert into ORCAMENTO_STATUS_LOG values(" + quote + ", " + code + ", " + "current_timestamp, 0, " +
              SqlQuoted(ADescription) + ", " + SqlQuoted(UpperCase(AOrigin)) + ")"};
}

// The status statements on a connection, in its open transaction.
void RunStatusStatements(TOrvConnection& AConnection, std::int64_t AQuoteID, std::int32_t AStatus,
                         const std::string& ADescription, const std::string& AOrigin) {
  // A failing statement throws out of here, possibly with the status row already written. Callers
  // therefore wrap the call in InSavepoint, which takes back the row along with the log line.
  for (const std::string& sql : StatusStatements(AQuoteID, AStatus, ADescription, AOrigin)) {
    TOrvCommand cmd(AConnection);
    cmd.CommandText() = {sql};
    cmd.Execute();
  }
}

// A refusal as told once: the status refused and the ERP's words, their
// numbers aside (a transaction's number changes from one try to the next).
std::string RefusalDigest(std::int32_t AStatus, const std::string& AWhy) {
  // Each run of digits becomes a single "#", so "transaction 1234 failed" and "transaction 98
  // failed" both give "transaction # failed" and count as the same refusal.
  std::string words;
  bool inNumber = false;
  for (const char c : AWhy) {
    const bool digit = c >= '0' && c <= '9';
    if (!digit) words += c;
    else if (!inNumber) words += '#';
    inNumber = digit;
  }
  // The status goes in with its digits intact, ahead of the words: the same reason given for
  // another status has a different digest and is told again.
  return TOrvLibHash::Sha256Hex(std::to_string(AStatus) + "|" + words);
}

// Turns an empty slot into an exception, so callers can use the result without a null check. The
// shared pointer they hold keeps the writer alive for the length of their call, even if
// SetQuoteSaving replaces it meanwhile.
std::shared_ptr<IQuoteSaving> RequireSaving() {
  auto s = QuoteSavingShared();
  if (!s) throw std::runtime_error("quote saving is not available");
  return s;
}

}  // namespace

void SetQuoteSaving(std::shared_ptr<IQuoteSaving> saving) { Slot().Set(std::move(saving)); }

// Replaces the earlier hook; passing an empty function turns it off.
void SetQuoteCommittedPoint(std::function<void(std::int64_t)> APoint) { CommittedPoint() = std::move(APoint); }

// Both save paths call this once WriteQuote has succeeded and before the steps that follow it. An
// exception from the hook would leave those steps undone although the quote is written.
void QuoteCommittedPoint(std::int64_t AQuoteID) {
  if (const auto& point = CommittedPoint()) point(AQuoteID);
}

// A writer that keeps no record with the quote: kept right after it.
void TOrvFactoryIntegrationBase::KeepRecordAfter(std::int64_t AQuoteID, const TQuoteRecordOf& ARecord,
                                                 const std::string& ALabel) {
  // ARecord is called with the outcome WriteQuote left in FLastQuoteOutcome, so this must run
  // after the write. For a writer that does keep the record, the same callback has already run
  // inside BesideQuote's Record.
  if (ARecord && !RequireSaving()->WritesRecord()) KeepRecordRows(AQuoteID, ARecord(FLastQuoteOutcome), ALabel);
}

std::shared_ptr<IQuoteSaving> QuoteSavingShared() { return Slot().Get(); }

namespace {

// The JSON keys, in the same order as the pointers in AddressField. Text and Parse pair the two
// lists by index, so a field added to or moved in one must be treated the same way in the other.
constexpr const char* kAddressFields[] = {"logradouro", "numero", "complemento", "bairro", "cidade", "uf", "cep"};

// The pointer leads into the address passed in and is good only as long as that address lives. The
// index is not checked, so it must stay below the size of kAddressFields.
std::string* AddressField(TDeliveryAddress& A, std::size_t AIndex) {
  std::string* const fields[] = {&A.Street, &A.Number, &A.Complement, &A.Neighbourhood, &A.City, &A.State, &A.Zip};
  return fields[AIndex];
}

}  // namespace

// The result is stored and later compared as text: BesideQuote uses it to see whether an owed
// address changed, and WriteAddressOwed to find the row it clears. A change in key order or format
// makes an unchanged address look new.
std::string TDeliveryAddress::Text() const {
  json::Object o;
  o.Add("cliente", static_cast<std::int64_t>(Customer));
  // AddressField hands out non-const pointers, so a const method has to work on a copy.
  TDeliveryAddress copy = *this;
  for (std::size_t i = 0; i < std::size(kAddressFields); ++i) o.Add(kAddressFields[i], *AddressField(copy, i));
  return json::Write(o);
}

// The reverse of Text, and strict: one missing or malformed part rejects the whole address, so
// callers get either a complete address or none.
std::optional<TDeliveryAddress> TDeliveryAddress::Parse(const std::string& AText) {
  json::Value v;
  if (!json::TryParse(AText, v) || !v.IsObject()) return std::nullopt;
  const json::Object& o = v.AsObject();
  TDeliveryAddress a;
  const json::Value* customer = o.Find("cliente");
  std::int64_t code = 0;
  // The customer must be a whole number from 1 to 2147483647. The upper bound is checked before
  // the cast to 32 bits, which would otherwise turn a larger code into some other customer's.
  if (!customer || !TryStrToInt64(std::string(customer->Text()), code) || code <= 0 ||
      code > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  a.Customer = static_cast<std::int32_t>(code);
  for (std::size_t i = 0; i < std::size(kAddressFields); ++i) {
    const json::Value* f = o.Find(kAddressFields[i]);
    // An empty string is accepted, as an address may lack a complement; a missing key or a value
    // that is not a string is not.
    if (!f || !f->IsString()) return std::nullopt;
    *AddressField(a, i) = f->AsString();
  }
  return a;
}

// A platform order is quoted at the amounts it was sold for: its lines keep
// the platform's prices (a price table never replaces them), and its product
// total is its lines' gross, whatever subtotal the platform named, so the
// header always agrees with its items.
void TOrvFactoryIntegrationBase::KeepPlatformAmounts(TOrvModelSalesOrder& AOrder) {
  AOrder.PriceList->UpdatePrice = false;
  // With no lines there is nothing to add up, and the total the platform sent is left in place
  // instead of becoming zero.
  if (!AOrder.Items.empty()) AOrder.TotalItemValue = LinesGross(AOrder);
}

TQuoteWriteOptions TOrvFactoryIntegrationBase::QuoteOptions(const std::string& AClassification) const {
  TQuoteWriteOptions options;
  options.EnviromentID = FAuth->EnviromentID;
  // A blank classification falls back to the environment's own; any other text is passed on
  // untrimmed.
  options.Classification = TrimText(AClassification).empty() ? FAuth->Classification : AClassification;
  return options;
}

// Writes the order as a quote, then does what belongs to it in one of two ways. A writer that
// keeps the record gets payment, status and address as callbacks run during its write; for any
// other they follow after the write. True means the quote stands, even if its status was refused:
// FLastQuoteWhole tells that.
bool TOrvFactoryIntegrationBase::SaveSalesOrderQuote(TOrvModelSalesOrder& AOrder, const std::function<void()>& AProc,
                                                     std::int64_t AID, bool AIsSendEmail,
                                                     const std::string& AClassification, bool IsNotValidItems,
                                                     bool AIsUpdateCustomer, bool ASaveDeliveryAddress,
                                                     const TQuoteRecordOf& ARecord) {
  const auto saving = RequireSaving();
  TQuoteWriteOptions options = QuoteOptions(AClassification);
  options.IsSendEmail = AIsSendEmail;
  options.IsNotValidItems = IsNotValidItems;
  options.IsUpdateCustomer = AIsUpdateCustomer;
  const std::string id = std::to_string(AID);
  const std::string number = TrimText(AOrder.IntegrationID).empty() ? id : AOrder.IntegrationID;
  // What an earlier order left behind is cleared first, since these members are how the caller
  // learns the reason, the completeness and the parts written for this one.
  FLastQuoteRefusal.clear();
  FLastQuoteWhole = true;
  FLastQuoteOutcome = {};
  // The writer fills the member directly through this pointer, and KeepRecordAfter reads it from
  // there once the write is over.
  options.Outcome = &FLastQuoteOutcome;
  // A quote already turned into a sales order is not touched, yet AProc still runs and the result
  // is true, so the order counts as handled.
  if (LeftAsSalesOrder(AOrder)) {
    if (AProc) AProc();
    return true;
  }
  // Taken before the write, because afterwards AOrder.Id is used as the code of the written quote
  // and no longer tells a new order from a known one.
  const bool inserting = AOrder.Id <= 0;
  if (inserting) {
    // The link tells every later pass the order is imported: a new quote is
    // written with it or not at all.
    if (AID <= 0 || AID > std::numeric_limits<std::int32_t>::max()) {
      // The link holds a 32-bit code. An order numbered 3000000000 is above 2147483647 and is
      // refused here, before anything is written, instead of being linked under a wrapped number.
      LogRefusedOrder("", number, "Pedido Nº " + number + " Não Registrado: o código " + id + " não cabe na ligação");
      return false;
    }
    options.Link = TOrderLink{static_cast<std::int32_t>(AID), FAuth->EnviromentID};
    // The import row goes with the quote only when the writer can store it there; otherwise it is
    // logged after AProc further down.
    if (saving->WritesImportRow()) options.ImportRow = ImportRowOf(number, id);
  }
  const bool beside = saving->WritesRecord();
  // BesideQuote's callbacks hold this by reference and fill it during WriteQuote, so it must be
  // declared here and outlive that call.
  TStatusBeside statusWritten;
  // The status is looked up before the write begins, so the callback inside the transaction only
  // has to store it. Zero means there is no status to try.
  const std::int32_t status = beside ? QuoteStatusCode(AOrder) : 0;
  if (beside) BesideQuote(options, AOrder, status, ASaveDeliveryAddress, ARecord, statusWritten);
  // Must come before WriteQuote, which takes the prices flag and the total from the order.
  KeepPlatformAmounts(AOrder);
  std::string message;
  // On refusal nothing below runs: no hook, record, payment or status, and AProc is not called
  // either.
  if (!saving->WriteQuote(AOrder, options, message)) {
    FLastQuoteRefusal = RefusalText(message);
    LogRefusedOrder("", number, "Pedido Nº " + number + " Não Registrado: " + FLastQuoteRefusal);
    return false;
  }
  QuoteCommittedPoint(AOrder.Id);
  KeepRecordAfter(AOrder.Id, ARecord, number);
  // With a writer that keeps the record, the payment line was already written by the OrderRows
  // callback in the quote's own transaction.
  if (!beside) SavePaymentInfo(AOrder);
  // A row written with the quote is the order's only one: the after-save
  // routine's own is not written again.
  FImportLogged = options.ImportRow.has_value();
  if (AProc) AProc();
  // The flag is looked at again after AProc, so the row is added only if neither the quote's write
  // nor the after-save routine left it set. Updates of a known quote get no import row.
  if (inserting && !FImportLogged) {
    const TIntegrationLogRow row = ImportRowOf(number, id);
    // The message is a beginning that the quote's code completes, and that code exists only after
    // the write.
    LogImportedOrder(std::to_string(AOrder.Id), number, row.MENSAGEM + std::to_string(AOrder.Id));
  }
  FImportLogged = false;
  // A total that disagrees is reported but does not undo or fail the save.
  if (const auto why = TotalDisagreement(AOrder, number)) LogRefusedOrder(std::to_string(AOrder.Id), number, *why);
  if (beside) {
    // (a refused status was told with the record, once)
    FLastQuoteWhole = !statusWritten.Refused;
    return true;
  }
  // Here the quote is already committed, so a refused status can only be reported through
  // FLastQuoteWhole, not taken back together with the quote.
  FLastQuoteWhole = SyncQuoteStatus(AOrder);
  if (ASaveDeliveryAddress) SaveDeliveryAddress(AOrder);
  return true;
}

bool TOrvFactoryIntegrationBase::UpdateSalesOrderQuote(TOrvModelSalesOrder& AOrder, const std::string& AClassification,
                                                       bool ASaveItems, bool AIsUpdateCustomer,
                                                       bool ASaveDeliveryAddress) {
  // The single items flag governs both items and freight, the header is asked for in every case,
  // and no digests are passed to compare against.
  return UpdateSalesOrderQuote(AOrder, AClassification, TOrvQuoteParts{true, ASaveItems, ASaveItems}, std::nullopt,
                               AIsUpdateCustomer, ASaveDeliveryAddress);
}

// Writes the chosen parts over an existing quote. It follows the same two ways as
// SaveSalesOrderQuote, but without link or import row, and the steps after the write depend on
// which parts the writer says it really wrote.
bool TOrvFactoryIntegrationBase::UpdateSalesOrderQuote(TOrvModelSalesOrder& AOrder, const std::string& AClassification,
                                                       TOrvQuoteParts AParts,
                                                       const std::optional<TOrvQuoteDigests>& AExpected,
                                                       bool AIsUpdateCustomer, bool ASaveDeliveryAddress,
                                                       const TQuoteRecordOf& ARecord) {
  if (AOrder.Id <= 0) return false;
  FLastQuoteRefusal.clear();
  FLastQuoteWhole = true;
  FLastQuoteOutcome = {};
  if (LeftAsSalesOrder(AOrder)) {
    // Set explicitly, because an empty Written would be read as everything asked for having been
    // written.
    FLastQuoteOutcome.Written = TOrvQuoteParts{false, false, false};
    return true;
  }
  const auto saving = RequireSaving();
  TQuoteWriteOptions options = QuoteOptions(AClassification);
  options.SaveHeader = AParts.Header;
  options.SaveItems = AParts.Items;
  options.SaveFreight = AParts.Freight;
  options.Expected = AExpected;
  options.IsUpdateCustomer = AIsUpdateCustomer;
  options.Outcome = &FLastQuoteOutcome;
  // (the status goes where the header was asked for, written or not: it is
  // the service's own row, not the header)
  const bool beside = saving->WritesRecord();
  TStatusBeside statusWritten;
  // If the header was not asked for, the status stays 0. BesideQuote then tries none and leaves
  // the record's status fields as they were.
  const std::int32_t status = beside && AParts.Header ? QuoteStatusCode(AOrder) : 0;
  if (beside) BesideQuote(options, AOrder, status, ASaveDeliveryAddress, ARecord, statusWritten);
  KeepPlatformAmounts(AOrder);
  std::string message;
  if (!saving->WriteQuote(AOrder, options, message)) {
    // No log row is written here, unlike in SaveSalesOrderQuote; the caller finds the reason in
    // FLastQuoteRefusal.
    FLastQuoteRefusal = RefusalText(message);
    return false;
  }
  QuoteCommittedPoint(AOrder.Id);
  // a writer that does not tell wrote what it was asked
  const TOrvQuoteParts written = FLastQuoteOutcome.Written.value_or(AParts);
  // Stored back before KeepRecordAfter, so the record callback sees definite parts even from a
  // writer that reported none.
  FLastQuoteOutcome.Written = written;
  const std::string number = TrimText(AOrder.IntegrationID).empty() ? std::to_string(AOrder.Id) : AOrder.IntegrationID;
  KeepRecordAfter(AOrder.Id, ARecord, number);
  // Lines that were not written cannot have changed the quote's total, so it is compared only
  // after items were.
  if (written.Items)
    if (const auto why = TotalDisagreement(AOrder, number)) LogRefusedOrder(std::to_string(AOrder.Id), number, *why);
  if (beside) {
    FLastQuoteWhole = !statusWritten.Refused;
    return true;
  }
  // The header was skipped, so payment and delivery address are skipped with it, but a status is
  // still sent if the header was among the parts asked for.
  if (!written.Header) {
    if (AParts.Header) FLastQuoteWhole = SyncQuoteStatus(AOrder);
    return true;
  }
  SavePaymentInfo(AOrder);
  FLastQuoteWhole = SyncQuoteStatus(AOrder);
  if (ASaveDeliveryAddress) SaveDeliveryAddress(AOrder);
  return true;
}

// Gives three kinds of answer: 0 when there is nothing to try (blank platform status or cancelled
// quote), a positive ERP status, or kStatusUnmapped when the platform status has no counterpart.
// BesideQuote runs the statements for values above zero, so kStatusUnmapped must not be positive.
std::int32_t TOrvFactoryIntegrationBase::QuoteStatusCode(const TOrvModelSalesOrder& AOrder) {
  if (TrimText(AOrder.StatusID).empty() || IsQuoteCancelled(AOrder.Id)) return 0;
  const std::int32_t status = RequireSaving()->QuoteStatusOf(static_cast<std::int32_t>(FAuth->CompanyID),
                                                             FAuth->EnviromentID, AOrder.StatusID);
  return status > 0 ? status : kStatusUnmapped;
}

// Hangs two callbacks on the options and writes nothing itself. OrderRows stores payment, status
// and address and notes the results in AStatusWritten; Record turns those notes into the stored
// record. Record must therefore run after OrderRows.
void TOrvFactoryIntegrationBase::BesideQuote(TQuoteWriteOptions& AOptions, TOrvModelSalesOrder& AOrder,
                                             std::int32_t AStatus, bool ASaveDeliveryAddress,
                                             const TQuoteRecordOf& ARecord, TStatusBeside& AStatusWritten) {
  // The order, the notes and, further down, the record callback are captured by reference, so all
  // of them must live until WriteQuote returns.
  AOptions.OrderRows = [this, &AOrder, AStatus, ASaveDeliveryAddress, &AStatusWritten](
                           TOrvConnection& connection, std::int32_t quote, const TQuoteWriteOutcome& outcome,
                           std::string&) {
    // Every field is set anew, so if the callback runs again nothing of the earlier run reaches
    // the record.
    AStatusWritten = TStatusBeside{quote, std::nullopt, 0, false, std::nullopt};
    // An outcome that does not name its parts is taken to include the header.
    const bool header = !outcome.Written || outcome.Written->Header;
    if (header) WritePaymentInfo(AOrder, quote, &connection);
    // what an owed status is owed against
    if (AStatus != 0) AStatusWritten.Before = QuoteStatusOn(connection, quote);
    // A refused status is rolled back to its savepoint and only its reason is kept, so the quote,
    // its items and its payment line can still be committed.
    if (AStatus > 0)
      AStatusWritten.Refused = InSavepoint(connection, [&] {
        RunStatusStatements(connection, quote, AStatus, AOrder.StatusDescription, FAuth->EnvironmentName);
      });
    // AddressTried tells Record apart an address that was tried and is no longer owed from one
    // that was not looked at in this write.
    if (header && ASaveDeliveryAddress) {
      AStatusWritten.AddressTried = true;
      AStatusWritten.AddressOwed = WriteDeliveryAddress(AOrder, quote, &connection);
    }
    return true;
  };
  // Without a record callback there is nothing to store, but OrderRows above still runs.
  if (!ARecord) return;
  AOptions.Record = [this, &ARecord, &AStatusWritten, &AOrder, AStatus](const TQuoteWriteOutcome& outcome) {
    TQuoteRecordRows rows = ARecord(outcome);
    const std::int32_t quote = AStatusWritten.Quote;
    const std::string label = TrimText(AOrder.IntegrationID).empty() ? std::to_string(quote) : AOrder.IntegrationID;
    if (AStatusWritten.AddressTried) {
      // an address owed is told once (again only where it changed)
      const std::string owed = AStatusWritten.AddressOwed.value_or("");
      // Told only if the text differs from what the record already held. The same address failing
      // on five updates gives one row; a corrected city that is still not found gives a second.
      if (!owed.empty() && owed != rows.Written.AddressOwed) rows.AddressTold = AddressOwedRow(quote, label, owed);
      // An empty text is stored too: this is how an address owed earlier stops being owed.
      rows.Written.AddressOwed = owed;
    }
    if (AStatus == 0) return rows;  // no status tried: the record keeps what it held of it
    // Kept so that WriteStatusOwed can later tell whether the quote's status was changed in the
    // meantime.
    rows.Written.StatusBefore = AStatusWritten.Before;
    rows.Written.StatusUnmapped = AStatus == kStatusUnmapped;
    if (AStatus == kStatusUnmapped)
      // owed until it is mapped (its row is TellUnmapped's)
      rows.Written.StatusRetry = 0;
    else if (AStatusWritten.Refused)
      rows.StatusTold = StatusOwed(rows.Written, quote, AStatus, label, *AStatusWritten.Refused);
    else
      rows.Written.StatusRetry = 0, rows.Written.StatusRefusal.clear();
    return rows;
  };
}

// Tells callers whether record, status and address go in the quote's own transaction or are stored
// one after another.
bool TOrvFactoryIntegrationBase::RecordKeptWithQuote() { return RequireSaving()->WritesRecord(); }

// Marks the status as owed in the record, and returns a log row only the first time a given
// refusal occurs. The caller must store the record even when no row comes back, because the retry
// time has moved.
std::optional<TIntegrationLogRow> TOrvFactoryIntegrationBase::StatusOwed(TWrittenOrder& ARecord, std::int64_t AQuoteID,
                                                                         std::int32_t AStatus,
                                                                         const std::string& ALabel,
                                                                         const std::string& AWhy) const {
  // Times are counted in days, so minutes are divided by 1440: a wait of 30 minutes would add
  // about 0.0208.
  ARecord.StatusRetry = Now() + kStatusRetry.count() / (24.0 * 60);
  const std::string refusal = RefusalDigest(AStatus, AWhy);
  if (refusal == ARecord.StatusRefusal) return std::nullopt;  // told already
  ARecord.StatusRefusal = refusal;
  const std::string quote = std::to_string(AQuoteID);
  const std::string platformStatus = ARecord.Status.value_or("");
  return OrderRowOf(quote, ALabel, 0,
                    "Status do Orçamento: " + quote + " não gravado (" + std::to_string(AStatus) + " - " +
                        ARecord.StatusDescription + ", do status " + platformStatus + " do pedido Nº " + ALabel +
                        " da plataforma): " + TrimText(AWhy) + ". O orçamento e o pedido ficam gravados; o status "
                        "é gravado de novo a cada " + std::to_string(kStatusRetry.count()) +
                        " minutos até o ERP aceitá-lo (sem outro aviso enquanto o motivo for o mesmo)");
}

std::vector<TOwedStatus> TOrvFactoryIntegrationBase::OwedStatuses(bool AFound, bool AUnknown, int AMax) {
  return RequireSaving()->OwedStatuses(FAuth->EnviromentID, static_cast<std::int32_t>(FAuth->CompanyID), Now(),
                                       AFound, AUnknown, AMax);
}

// Housekeeping: a failure is swallowed so that it does not stop the work around it, and the same
// records can be pruned at a later call.
void TOrvFactoryIntegrationBase::PruneRecords() {
  try {
    // The cutoff is a plain subtraction because a time value counts in days.
    RequireSaving()->PruneRecords(FAuth->EnviromentID, Now() - kRecordsKeptDays, kRecordsPruned);
  } catch (const std::exception&) {
    // (the table's own row, where it lacks something, is the owed pass's)
  }
}

void TOrvFactoryIntegrationBase::PostponeStatus(std::int64_t AQuoteID) {
  // Codes outside the 32-bit range are dropped before the cast, which could make them point at
  // another quote: 4294967297 would become 1.
  if (AQuoteID <= 0 || AQuoteID > std::numeric_limits<std::int32_t>::max()) return;
  RequireSaving()->PostponeStatus(FAuth->EnviromentID, static_cast<std::int32_t>(AQuoteID),
                                  Now() + kStatusRetry.count() / (24.0 * 60));
}

// Reads over the connection it is given, so inside a transaction it sees that transaction's own
// changes. A missing row and a null status both come back as 0.
std::int32_t TOrvFactoryIntegrationBase::QuoteStatusOn(TOrvConnection& AConnection, std::int64_t AQuoteID) {
  TOrvQuery q(AConnection);
  q.Open("select first 1 STATUS_ORCAMENTO from ORCAMENTO_STATUS where CODIGO_ORCAMENTO = " + std::to_string(AQuoteID));
  return q.Eof() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInteger();
}

// Tries a platform status once more and stores the record with the result. First it reads the
// record and maps the status, then it writes status, log line and record together if the writer
// keeps records, or one after the other if not. With AWhereNone the status is written only to a
// quote that has none.
void TOrvFactoryIntegrationBase::WriteStatusOwed(std::int64_t AQuoteID, const std::string& AStatusID,
                                                 const std::string& ADescription, const std::string& ALabel,
                                                 bool AWhereNone) {
  const std::string quote = std::to_string(AQuoteID);
  const auto saving = RequireSaving();
  TQuoteRecordRows rows;
  std::int32_t status = 0;
  bool unmapped = false;
  try {
    // The whole record is asked for, not a partial read-ahead copy, because it is changed here and
    // written back in full.
    const std::optional<TWrittenOrder> kept = WrittenOrder(AQuoteID, true);
    if (!kept) return;
    rows.Written = *kept;
    // A blank status, a converted quote or a cancelled one leaves status at 0 and unmapped false.
    // The record is then stored with nothing owed, which ends the retries.
    if (!TrimText(AStatusID).empty() && !IsQuoteConverted(AQuoteID) && !IsQuoteCancelled(AQuoteID)) {
      // Zero and negative answers both mean no mapping, so they are brought to 0 and tested once.
      status = std::max<std::int32_t>(
          0, saving->QuoteStatusOf(static_cast<std::int32_t>(FAuth->CompanyID), FAuth->EnviromentID, AStatusID));
      unmapped = status == 0;
    }
  } catch (const std::exception&) {
    return;  // the ERP not read: the next look at what is owed tries again
  }
  TWrittenOrder& record = rows.Written;
  // What it was owed against (the quote's status when it was refused or
  // found unmapped): written only while the quote still has it.
  const std::optional<std::int32_t> against =
      !AWhereNone && (record.StatusRetry > 0 || record.StatusUnmapped) ? record.StatusBefore : std::nullopt;
  // These resets must come after "against" is worked out, since it depends on StatusRetry and
  // StatusUnmapped as they were stored.
  record.Status = TrimText(AStatusID);
  record.StatusDescription = ADescription;
  record.StatusRetry = 0;
  record.StatusUnmapped = false;
  std::optional<std::string> refused;
  // Completes the record from the result of the attempt, so it has to run after the attempt and
  // before the rows are stored. Success clears the digest, so if the same refusal comes back later
  // it is told again.
  auto owed = [&] {
    if (refused)
      rows.StatusTold = StatusOwed(record, AQuoteID, status, ALabel, *refused);
    else
      record.StatusRefusal.clear();
  };
  const std::string origin = FAuth->EnvironmentName;
  // Whether the status is written over what the quote holds now (ANow).
  auto stands = [&](std::int32_t ANow) {
    // In this mode only the absence of a status counts; the one the record was owed against plays
    // no part.
    if (AWhereNone) return ANow == 0;
    // If the status was owed while the quote held 3, it is written as long as the quote still
    // holds 3. If the quote now holds 5, the code below reports the change and leaves 5. With
    // nothing to compare against, it is written.
    if (!against || ANow == *against) return true;
    // the ERP's status changed since (a clerk's): it stands, and the owed one goes
    rows.StatusTold = OrderRowOf(quote, ALabel, 0,
                                 "Status do Orçamento: " + quote + " não gravado (" + std::to_string(status) + " - " +
                                     ADescription + ", do status " + record.Status.value_or("") + " do pedido Nº " +
                                     ALabel + " da plataforma): o orçamento mudou de status no ERP (de " +
                                     std::to_string(*against) + " para " + std::to_string(ANow) +
                                     ") depois que esse status ficou pendente; fica o status do ERP");
    record.StatusRefusal.clear();
    return false;
  };
  try {
    if (saving->WritesRecord()) {
      // the status, its log line and the record together
      TOrvDatabaseManager::InNewTransaction([&](TOrvConnection& connection) {
        if (unmapped) {
          // still owed, against what it was owed against
          record.StatusUnmapped = true;
          // The older reference is kept if there is one. Taking the present status each time would
          // hide a change made in the ERP between two attempts.
          record.StatusBefore = against ? *against : QuoteStatusOn(connection, AQuoteID);
        } else if (const std::int32_t now = status > 0 ? QuoteStatusOn(connection, AQuoteID) : 0;
                   status > 0 && stands(now)) {
          // Noted before the attempt, so a refusal is owed against the status the quote holds at
          // this moment.
          record.StatusBefore = now;
          refused = InSavepoint(connection,
                                [&] { RunStatusStatements(connection, AQuoteID, status, ADescription, origin); });
        }
        owed();
        std::string why;
        // A false answer is raised as an exception so that the transaction is rolled back: a
        // status stored without its record would be tried again as if still owed.
        if (!TQuoteSavingDb::WriteRecordRows(connection, FAuth->EnviromentID, static_cast<std::int32_t>(AQuoteID),
                                             rows, why))
          throw std::runtime_error(why);
      });
      // Done only after the commit; the read-ahead copy is now out of date and the next
      // WrittenOrder must ask the writer.
      if (FOrderReads) FOrderReads->written.erase(static_cast<std::int32_t>(AQuoteID));
      return;
    }
    // Without a record-keeping writer there is no shared transaction, so the check that the quote
    // has no status is a separate query made just before the write.
    if (status > 0 && !(AWhereNone && SelectInteger("select count(*) from ORCAMENTO_STATUS where CODIGO_ORCAMENTO = " +
                                                    quote) > 0)) {
      try {
        ExecuteInOneTransaction(StatusStatements(AQuoteID, status, ADescription, origin));
      } catch (const std::exception& e) {
        // Held instead of passed on, so that the record is still stored below, with the status
        // marked as owed.
        refused = e.what();
      }
    }
    owed();
    KeepRecordRows(AQuoteID, rows, ALabel);
  } catch (const std::exception& e) {
    // If the record table itself is the trouble, RecordTableRow has already told it once for the
    // whole run, and a row for each order would only repeat it.
    if (RecordTableRow()) return;
    LogRefusedOrder(quote, ALabel,
                    "MessageRet:  Pedido Nº " + ALabel + ": o status do orçamento " + quote +
                        " não foi gravado nem o registro do que o orçamento recebeu (" + e.what() +
                        "); é tentado de novo na próxima passagem");
  }
}

void TOrvFactoryIntegrationBase::LogStatusRefused(const std::string& AStatusID, const std::string& AStatusDescription,
                                                  std::int64_t AQuoteID, std::int32_t AStatus,
                                                  const std::string& AWhy) {
  const std::string quote = std::to_string(AQuoteID);
  Log("PEDI", quote, AStatusID, 0,
      "Status do Orçamento: " + quote + " não gravado (" + std::to_string(AStatus) + " - " + AStatusDescription +
          "): " + AWhy);
}

void TOrvFactoryIntegrationBase::SavePaymentInfo(TOrvModelSalesOrder& AOrder) {
  // A null connection sends the line through the writer's own SavePaymentLine instead of a
  // transaction already open.
  WritePaymentInfo(AOrder, AOrder.Id, nullptr);
}

void TOrvFactoryIntegrationBase::WritePaymentInfo(const TOrvModelSalesOrder& AOrder, std::int64_t AQuoteID,
                                                  TOrvConnection* AIn) {
  // Only the order's first payment is stored, and only if it carries both PaymentTID and
  // PaymentNSU. With either one missing no line is written and nothing is reported.
  if (AOrder.Payments.empty()) return;
  const auto& first = *AOrder.Payments.front();
  if (first.PaymentTID.empty() || first.PaymentNSU.empty()) return;
  const auto quote = static_cast<std::int32_t>(AQuoteID);
  const std::string id = std::to_string(first.FinanDocum->Id);
  if (AIn)
    TQuoteSavingDb::WritePaymentLine(AIn, quote, id, first.FinanDocum->Description, first.PaymentTID,
                                     first.PaymentNSU, first.PaymCond->TotalOfPlots);
  else
    RequireSaving()->SavePaymentLine(quote, id, first.FinanDocum->Description, first.PaymentTID, first.PaymentNSU,
                                     first.PaymCond->TotalOfPlots);
}

bool TOrvFactoryIntegrationBase::LeftAsSalesOrder(const TOrvModelSalesOrder& AOrder) {
  // The sales order is the ERP's now (its quantities may have been edited):
  // the platform's copy of the order never writes over it.
  return AOrder.Id > 0 && IsQuoteConverted(AOrder.Id);
}

// Goes through all lines before answering, so one log row names every unknown product and they can
// be registered in one go. True means the order must wait.
bool TOrvFactoryIntegrationBase::WaitsForUnknownProducts(const TOrvModelSalesOrder& AOrder, const std::string& ACode,
                                                         const std::string& ANumber) {
  std::string unknown;
  for (const auto& item : AOrder.Items) {
    // A line counts as known when its base item has a main code.
    if (!TrimText(item->Item->ItemBase->MainCode).empty()) continue;
    const std::string sku = TrimText(item->Item->SKUCode).empty() ? item->Item->MainCode : item->Item->SKUCode;
    // Builds a quoted list: for A1 and B2 the text reads "A1", "B2".
    unknown += (unknown.empty() ? "\"" : ", \"") + sku + "\"";
  }
  if (unknown.empty()) return false;
  LogRefusedOrder(ACode, ANumber,
                  "Pedido Nº " + ANumber + " não importado: SKU " + unknown +
                      " não localizado no cadastro de produtos; o pedido aguarda o cadastro");
  return true;
}

bool TOrvFactoryIntegrationBase::IsQuoteConverted(std::int64_t AQuoteID) {
  // An order not yet saved has no quote that could be converted, so the writer is not asked.
  if (AQuoteID <= 0) return false;
  return RequireSaving()->OrderOfQuote(AQuoteID) > 0;
}

// True also covers the cases with nothing to send: no quote, a blank status, a converted or a
// cancelled quote. False comes only from a status that was tried and refused, which is what
// FLastQuoteWhole needs.
bool TOrvFactoryIntegrationBase::SyncQuoteStatus(TOrvModelSalesOrder& AOrder) {
  if (AOrder.Id > 0 && !TrimText(AOrder.StatusID).empty() && !IsQuoteConverted(AOrder.Id) &&
      !IsQuoteCancelled(AOrder.Id))
    return UpdateQuoteStatus(AOrder.StatusID, AOrder.StatusDescription, AOrder.Id);
  return true;
}

void TOrvFactoryIntegrationBase::BeginOrderReads() {
  // Replaces whatever an earlier pass had read. Until EndOrderReads the lookups below answer from
  // this memory where they can.
  FOrderReads.emplace();
  FRecordTableMissing = false;
}

void TOrvFactoryIntegrationBase::EndOrderReads() { FOrderReads.reset(); }

// Reads the records of a pass's orders in a few range queries, so that ReadAheadQuote, GoneQuoteOf
// and WrittenOrder need no query for each order. Does nothing unless BeginOrderReads came first.
void TOrvFactoryIntegrationBase::ReadAheadPlatformOrders(std::vector<std::int64_t> AIDs) {
  if (!FOrderReads) return;
  AIDs.erase(std::remove_if(AIDs.begin(), AIDs.end(), [](std::int64_t id) { return id <= 0; }), AIDs.end());
  // The order matters three times: unique needs equal ids side by side, the ranges need rising
  // ids, and the binary searches here and in GoneQuoteOf need a sorted list.
  std::sort(AIDs.begin(), AIDs.end());
  AIDs.erase(std::unique(AIDs.begin(), AIDs.end()), AIDs.end());
  // Ids close together are read by one range: a platform numbers its orders
  // in sequence, so a pass's orders are mostly one run.
  constexpr std::int64_t kGap = 1000;
  try {
    // Remembers which ids were asked for, so that a later miss in the maps can be read as "no such
    // record" and not as "not looked up".
    FOrderReads->readAhead = AIDs;
    const auto saving = RequireSaving();
    for (std::size_t first = 0; first < AIDs.size();) {
      // The range grows while each next id is within 1000 of the one before. Ids 100, 105 and 2000
      // give two queries, 100 to 105 and 2000 alone, since 1895 is too wide a gap.
      std::size_t last = first;
      while (last + 1 < AIDs.size() && AIDs[last + 1] - AIDs[last] <= kGap) ++last;
      for (auto& w : saving->WrittenPlatformOrders(FAuth->EnviromentID, AIDs[first], AIDs[last])) {
        // A range also brings orders lying between the wanted ones, such as 103 in a query from
        // 100 to 105; those are skipped.
        if (!std::binary_search(AIDs.begin(), AIDs.end(), w.PlatformOrder)) continue;
        // Quotes that are gone are kept in a map of their own, so ReadAheadQuote does not offer
        // one as a quote to update.
        if (w.QuoteGone)
          FOrderReads->goneQuoteOfPlatformOrder.insert_or_assign(w.PlatformOrder, w.Quote);
        else
          FOrderReads->quoteOfPlatformOrder.insert_or_assign(w.PlatformOrder, TOrderReads::TQuoteOf{w.Quote, w.Company});
        // Must be the last use of w.Written, which is moved from here.
        FOrderReads->written.insert_or_assign(w.Quote, std::move(w.Written));
      }
      first = last + 1;
    }
  } catch (const std::exception&) {
    // each order reads its own, and waits with its row when that fails too,
    // unless the table is missing: then nothing is imported or written over
    FOrderReads->quoteOfPlatformOrder.clear();
    FOrderReads->goneQuoteOfPlatformOrder.clear();
    // All four are emptied together. A list of ids left beside half-filled maps would make
    // GoneQuoteOf answer that there is no gone quote for an order that was never read.
    FOrderReads->readAhead.clear();
    FOrderReads->written.clear();
    // Called for its effect, not its answer: if the table is missing, it sets FRecordTableMissing
    // and writes the row that says so.
    RecordTableRow();
  }
}

// Zero means only that the read-ahead knows no quote for this order, not that none exists.
std::int32_t TOrvFactoryIntegrationBase::ReadAheadQuote(std::int64_t APlatformOrder) const {
  if (!FOrderReads) return 0;
  const auto it = FOrderReads->quoteOfPlatformOrder.find(APlatformOrder);
  return it == FOrderReads->quoteOfPlatformOrder.end() ? 0 : it->second.quote;
}

std::int32_t TOrvFactoryIntegrationBase::GoneQuoteOf(std::int64_t APlatformOrder) {
  if (APlatformOrder <= 0) return 0;
  // For an id that was read ahead, a miss is a final answer and saves a query. Other ids go to the
  // writer below, as a range of one.
  if (FOrderReads && std::binary_search(FOrderReads->readAhead.begin(), FOrderReads->readAhead.end(), APlatformOrder)) {
    const auto it = FOrderReads->goneQuoteOfPlatformOrder.find(APlatformOrder);
    return it == FOrderReads->goneQuoteOfPlatformOrder.end() ? 0 : it->second;
  }
  for (const auto& w : RequireSaving()->WrittenPlatformOrders(FAuth->EnviromentID, APlatformOrder, APlatformOrder))
    if (w.QuoteGone && w.PlatformOrder == APlatformOrder) return w.Quote;
  return 0;
}

// Looks in the read-ahead copy first and asks the writer only if it is absent, or if it is partial
// and the caller needs the whole record.
std::optional<TWrittenOrder> TOrvFactoryIntegrationBase::WrittenOrder(std::int64_t AQuoteID, bool AWhole) {
  if (AQuoteID <= 0 || AQuoteID > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  if (FOrderReads)
    if (const auto it = FOrderReads->written.find(static_cast<std::int32_t>(AQuoteID));
        it != FOrderReads->written.end() && !(AWhole && it->second.Partial))
      return it->second;
  return RequireSaving()->WrittenOrder(FAuth->EnviromentID, static_cast<std::int32_t>(AQuoteID));
}

void TOrvFactoryIntegrationBase::KeepWrittenOrder(std::int64_t AQuoteID, const TWrittenOrder& AWritten,
                                                  const std::string& ALabel) {
  KeepRecordRows(AQuoteID, TQuoteRecordRows{AWritten, std::nullopt, std::nullopt, std::nullopt}, ALabel);
}

void TOrvFactoryIntegrationBase::KeepRecordRows(std::int64_t AQuoteID, const TQuoteRecordRows& ARows,
                                                const std::string& ALabel) {
  if (AQuoteID <= 0 || AQuoteID > std::numeric_limits<std::int32_t>::max()) return;
  // Dropped before the write is tried, so that after a failure as well the next read comes from
  // the writer and not from an old copy.
  if (FOrderReads) FOrderReads->written.erase(static_cast<std::int32_t>(AQuoteID));
  const auto saving = RequireSaving();
  // KeepWrittenOrder comes back into this method, but with no rows to tell, so this branch is not
  // entered a second time and the record goes on to the write below.
  if (!saving->WritesRecord() && (ARows.Told || ARows.StatusTold || ARows.AddressTold)) {
    // (a writer that keeps no rows: the rows go as any other)
    KeepWrittenOrder(AQuoteID, ARows.Written, ALabel);
    for (const auto& row : {ARows.Told, ARows.StatusTold, ARows.AddressTold})
      if (row) Log(row->TIPO, row->CODIGO, row->INTEGRACAO, row->STATUS, row->MENSAGEM);
    return;
  }
  try {
    saving->KeepRecordRows(FAuth->EnviromentID, static_cast<std::int32_t>(AQuoteID), ARows);
  } catch (const std::exception& e) {
    if (RecordTableRow()) return;
    // the quote stands; the next time its order is listed it is taken as it stands then
    LogRefusedOrder(std::to_string(AQuoteID), ALabel,
                    "MessageRet:  Pedido Nº " + ALabel + " gravado no orçamento " + std::to_string(AQuoteID) +
                        ", sem o registro do que o orçamento recebeu (" + e.what() +
                        "); quando o pedido voltar à lista o orçamento é tomado como estiver e não é gravado de novo");
  }
}

std::optional<TOrvQuoteDigests> TOrvFactoryIntegrationBase::QuoteDigests(std::int64_t AQuoteID) {
  // Checked before the cast to 32 bits; a code outside the range has no digests.
  if (AQuoteID <= 0 || AQuoteID > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return RequireSaving()->QuoteDigests(static_cast<std::int32_t>(AQuoteID));
}

// True only when the record table is found to lack something, and callers then leave out their own
// row. False covers both a complete table and a database that does not answer.
bool TOrvFactoryIntegrationBase::RecordTableRow() {
  std::optional<TServiceTableGap> gap;
  try {
    gap = RequireSaving()->RecordTableGap();
  } catch (const std::exception&) {
    return false;  // the database does not answer: the failure's own row says so
  }
  if (!gap) return false;
  // Set before logging and lasting until the next BeginOrderReads.
  FRecordTableMissing = true;
  KeepDataUpdate();
  std::string statements;
  for (const std::string& s : gap->Statements()) statements += " " + s;
  // Logged once per run because every order of a pass would hit the same gap; the row carries the
  // statements that close it.
  LogOncePerRun("PEDI", "-1", gap->Table->Name,
                "MessageRet:  Falta no banco de dados " + gap->What() +
                    ", onde o serviço guarda o que gravou em cada orçamento: até que exista, nenhum pedido novo é "
                    "importado e nenhum orçamento é gravado de novo (DATA_UPDATE fica onde está). Execute "
                    "service_tables.sql (ao lado do programa) no banco, ou:" + statements,
                /*AEveryPlatform=*/true);  // the table every platform's pass shares
  return true;
}

// A blank or unmapped status returns true: nothing was refused. Only a failed write returns false,
// after logging the reason.
bool TOrvFactoryIntegrationBase::UpdateQuoteStatus(const std::string& AStatusID, const std::string& AStatusDescription,
                                                   std::int64_t AQuoteID) {
  if (TrimText(AStatusID).empty()) return true;
  const std::int32_t status = RequireSaving()->QuoteStatusOf(static_cast<std::int32_t>(FAuth->CompanyID),
                                                             FAuth->EnviromentID, AStatusID);
  if (status <= 0) return true;
  // the status and its log line together, or neither
  try {
    ExecuteInOneTransaction(StatusStatements(AQuoteID, status, AStatusDescription, FAuth->EnvironmentName));
  } catch (const std::exception& e) {
    LogStatusRefused(AStatusID, AStatusDescription, AQuoteID, status, e.what());
    return false;
  }
  return true;
}

void TOrvFactoryIntegrationBase::SaveDeliveryAddress(TOrvModelSalesOrder& AOrder) {
  // (no record kept here: an address owed is told once a run)
  const std::string label = TrimText(AOrder.IntegrationID).empty() ? std::to_string(AOrder.Id) : AOrder.IntegrationID;
  // Text comes back only when the city could not be found. This path stores no owed address, so
  // the row is limited to one per run instead.
  if (const auto owed = WriteDeliveryAddress(AOrder, AOrder.Id, nullptr))
    if (const auto row = AddressOwedRow(AOrder.Id, label, *owed)) LogOncePerRun("PEDI", row->CODIGO, label, row->MENSAGEM);
}

std::vector<TOwedAddress> TOrvFactoryIntegrationBase::OwedAddresses(int AMax) {
  return RequireSaving()->OwedAddresses(FAuth->EnviromentID, static_cast<std::int32_t>(FAuth->CompanyID), AMax);
}

// Writes the order's delivery address to the quote, on the caller's connection if one is given. It
// returns the address as text only when the city is unknown and it is still owed. An empty result
// covers the rest: written, nothing to write, customer not found, or a failure.
std::optional<std::string> TOrvFactoryIntegrationBase::WriteDeliveryAddress(const TOrvModelSalesOrder& AOrder,
                                                                            std::int64_t AQuoteID,
                                                                            TOrvConnection* AIn) {
  try {
    const TOrvModelPeopleAddress* delivery = DeliveryAddressOf(*AOrder.People);
    if (AQuoteID <= 0 || !delivery) return std::nullopt;
    const auto& address = *delivery;
    auto qry = TOrvDBQueryBase::Create<TOrvQryClienteCpfCnpj>(AIn ? *AIn : GetConnection());
    qry->SetCNPJ_CPF(TOrvLibSystem::ToCpfCnpj(AOrder.People->FedCode));
    if (!qry->Open()) return std::nullopt;
    // The address is filed under the customer's code, so without a customer there is nowhere to
    // put it.
    const std::int32_t customer = qry->IsEmpty() ? 0 : qry->GetCODIGO();
    if (customer <= 0) return std::nullopt;
    TDeliveryAddress a;
    a.Customer = customer;
    a.Street = UpperCase(address.StreetName);
    a.Number = address.GetStreetNumber();
    a.Complement = address.Complement;
    a.Neighbourhood = UpperCase(address.Neighborhood);
    // City and state lose their accents as well, because CityCodeByName looks for them in that
    // form; "São Paulo" is searched as "SAO PAULO". Street and neighbourhood are only put in
    // capitals.
    a.City = TOrvLibSystem::LettersNotAccents(UpperCase(address.City->Description));
    a.State = TOrvLibSystem::LettersNotAccents(UpperCase(address.City->State->Initials));
    a.Zip = TOrvLibSystem::ToZipCode(address.ZipCode);
    std::int32_t cityCode = address.City->Code;
    // A city code already in the order is used as it is; the search by name and state is only for
    // orders without one.
    if (cityCode <= 0) cityCode = CityCodeByName(a.City, a.State);
    // owed until its city is found
    if (cityCode <= 0) return a.Text();
    WriteDeliveryAddressRow(a, cityCode, AQuoteID, AIn);
  } catch (const std::exception&) {
    // the address is a courtesy of the import: its failure is not reported
  }
  return std::nullopt;
}

// Stores two rows: the address under the customer, and a link from the quote to it through the
// shared sequence number.
void TOrvFactoryIntegrationBase::WriteDeliveryAddressRow(const TDeliveryAddress& AAddress, std::int32_t ACity,
                                                         std::int64_t AQuoteID, TOrvConnection* AIn) {
  // If the quote already has an address for this customer, its sequence is used again, so saving
  // twice does not pile up addresses; only otherwise is a new number taken.
  std::int32_t sequence = GetDocumentDeliveryAddress("ORC", "CLI", AQuoteID, AAddress.Customer);
  if (sequence <= 0) sequence = NextDeliveryAddressSequence("CLI", AAddress.Customer);
  TOrvDMLEnderecoEntregaValues row;
  row.SetSEQUENCIA(sequence);
  row.SetIDENTIFICACAO("END.ENTR. ORC: " + std::to_string(AQuoteID));
  row.SetORIGEM("CLI");
  row.SetCODIGO(AAddress.Customer);
  row.SetLOGRADOURO(AAddress.Street);
  row.SetLOGRADOURO_NUMERO(AAddress.Number);
  row.SetLOGRADOURO_COMPLEM(AAddress.Complement);
  row.SetBAIRRO(AAddress.Neighbourhood);
  row.SetCODIGO_CIDADE(ACity);
  row.SetCEP(AAddress.Zip);
  TOrvDMLNfeEnderecoEntregaValues link;
  link.SetMOVIMENTO("ORC");
  link.SetLANCAMENTO(static_cast<std::int32_t>(AQuoteID));
  link.SetSEQUENCIA(sequence);
  link.SetTIPO_PESSOA("CLI");
  link.SetCODIGO_PESSOA(AAddress.Customer);
  TOrvDMLEnderecoEntrega addresses;
  TOrvDMLNfeEnderecoEntrega links;
  if (!AIn) {
    // The link is tried only after the address is in, so it cannot point at a sequence that was
    // not stored.
    if (addresses.Insert(row, true)) links.Insert(link, true);
    return;
  }
  // with the quote: the address and its link together, or neither
  addresses.JoinTransaction(*AIn);
  links.JoinTransaction(*AIn);
  // Insert reports a refusal by returning false, and InSavepoint undoes only on an exception, so
  // the one is turned into the other.
  const auto refused = InSavepoint(*AIn, [&] {
    if (!addresses.Insert(row, true) || !links.Insert(link, true))
      throw std::runtime_error("delivery address refused");
  });
  // Raised again outside the savepoint for the caller to decide. WriteDeliveryAddress swallows it
  // and the quote goes on; in WriteAddressOwed it rolls back the transaction, so the address
  // remains owed.
  if (refused) throw std::runtime_error(*refused);
}

std::optional<TIntegrationLogRow> TOrvFactoryIntegrationBase::AddressOwedRow(std::int64_t AQuoteID,
                                                                             const std::string& ALabel,
                                                                             const std::string& AAddress) const {
  const std::optional<TDeliveryAddress> a = TDeliveryAddress::Parse(AAddress);
  // Text that is not a complete address gives no row, as there would be no city to name.
  if (!a) return std::nullopt;
  const std::string quote = std::to_string(AQuoteID);
  return OrderRowOf(quote, ALabel, 0,
                    "MessageRet:  Pedido Nº " + ALabel + ": o endereço de entrega não foi gravado no orçamento " +
                        quote + ": a cidade " + a->City + "/" + a->State + " (CEP " + a->Zip +
                        ") não está na tabela CEP do ERP (procurada pelo nome, sem acentos, e pela UF). O "
                        "endereço é gravado no orçamento assim que a cidade estiver em CEP (cadastre-a, ou "
                        "corrija o nome da cidade no pedido da plataforma)");
}

// Tries an owed address again: finds the city, then clears the debt and writes the address in one
// transaction, so that a failure leaves both as they were.
void TOrvFactoryIntegrationBase::WriteAddressOwed(const TOwedAddress& AOwed) {
  const std::optional<TDeliveryAddress> a = TDeliveryAddress::Parse(AOwed.Address);
  const std::string quote = std::to_string(AOwed.Quote), environment = std::to_string(FAuth->EnviromentID);
  try {
    // Text that cannot be parsed gets city 0 but passes the next test, so that it is cleared from
    // the record below and not tried forever.
    const std::int32_t city = a ? CityCodeByName(a->City, a->State) : 0;
    if (a && city <= 0) return;  // still owed
    TOrvDatabaseManager::InNewTransaction([&](TOrvConnection& connection) {
      TOrvCommand clear(connection);
      // The stored text is part of the condition: if another write changed or cleared the owed
      // address since it was read, no row matches and nothing is done.
      clear.CommandText() = {"update ORV_PEDIDOS_GRAVADOS set ENDERECO_DEVIDO = null where ORCAMENTO = " + quote +
                             " and ENVIRONMENT = " + environment + " and ENDERECO_DEVIDO = " +
                             SqlQuoted(AOwed.Address)};
      if (clear.Execute() == 0 || !a) return;  // (written meanwhile, or not an address)
      // an address the quote got since (the clerk's) stands
      TOrvQuery q(connection);
      q.Open("select count(*) from NFE_ENDERECO_ENTREGA where MOVIMENTO = 'ORC' and LANCAMENTO = " + quote);
      // Returning here still commits the clearing above, so the debt ends without a second address
      // on the quote.
      if (q.Fields(0).AsInteger() > 0) return;
      WriteDeliveryAddressRow(*a, city, AOwed.Quote, &connection);
    });
  } catch (const std::exception&) {
    // (tried again at the next look at what is owed)
  }
}

}  // namespace orv
