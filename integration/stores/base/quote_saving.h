#pragma once
// What the integration base's quote saving needs of the orders domain (the
// quote writer) and of the integration tables (order link, payment line,
// platform-status mapping, quote-to-order lookup), behind one small
// interface. The service installs the implementation on those classes; the
// tests install a recording one.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/integration_records.h"
#include "base/service_tables.h"
#include "dao_adm_sales_order.h"
#include "model_sales_order.h"

namespace orv {

// What a linked quote of a platform was last written with (or, where its
// platform's change is not taken, last told about): digests of the
// platform's order as mapped, whole, of its header (all but its lines,
// amounts and freight) and of its lines and amounts (the total less the
// freight), and its freight; the platform's order it came from (0: not
// known); and what the quote held when the service wrote it.
struct TWrittenOrder {
  std::string Digest;
  std::string Header;
  std::string Lines;
  double Freight = 0;
  std::int64_t PlatformOrder = 0;
  // What the quote held when written (its header, its lines with their
  // amounts, its freight); none in a row kept before the service kept it.
  std::optional<TOrvQuoteDigests> Quote;
  // The row was made from the quote as it stood (an order linked before the
  // service kept what it wrote), not from a write of the service: no part of
  // the quote is known to be the service's, so none is written over.
  bool Adopted = false;
  // The quote was deleted in the ERP (ADOTADO 2): the order is not made
  // again, and that was told with what the platform had then (the digests).
  bool QuoteGone = false;
  // Read ahead with a pass's other records: its Digest, PlatformOrder,
  // whether it holds the quote's (Quote set, empty) and whether it knows its
  // status (Status set, empty) alone, enough to tell an order unchanged; the
  // rest is read when it changed.
  bool Partial = false;
  // The platform's status the order was mapped with ("" for none) and its
  // description; none in a row of an older release, which kept no status.
  std::optional<std::string> Status;
  std::string StatusDescription;
  // The quote's status is owed (the ERP refused it): when it is tried again;
  // 0 when nothing is owed.
  TDateTime StatusRetry = 0;
  // The refusal last told of it (a digest), so that it is told once.
  std::string StatusRefusal;
  // What the owed status was owed against: the quote's status in the ERP
  // when it was refused or found unmapped (0 for none). The owed status is
  // written only while the quote still has it; none where it is not known
  // (a record kept before it was).
  std::optional<std::int32_t> StatusBefore;
  // The status is owed because no INTEGRACAO_ORCAMENTO_STATUS row maps it
  // (STATUS_DEVIDO 2): written once one does, looked for at the pace of the
  // statuses an older release lost.
  bool StatusUnmapped = false;
  // The delivery address owed to the quote (its city not found in CEP), as
  // the platform gave it (TDeliveryAddress::Text); empty when none is owed.
  // Told once, written when its city is found.
  std::string AddressOwed;
};

// A delivery address as ENDERECO_ENTREGA takes it, but its city's code: the
// customer it is of and the address's fields, the city and state as CEP
// names them (upper case, no accents).
struct TDeliveryAddress {
  std::int32_t Customer = 0;
  std::string Street, Number, Complement, Neighbourhood, City, State, Zip;
  // One text (JSON), as the record keeps it; none from a text that is not one.
  std::string Text() const;
  static std::optional<TDeliveryAddress> Parse(const std::string& AText);
};

// A delivery address owed to a quote (TWrittenOrder::AddressOwed).
struct TOwedAddress {
  std::int32_t Quote = 0;
  std::int64_t PlatformOrder = 0;
  std::string Address;
};

// A status a quote's record says is owed, or one to be found for it (a
// record of an older release, which kept none), as the records read it.
struct TOwedStatus {
  std::int32_t Quote = 0;
  std::int64_t PlatformOrder = 0;
  std::optional<std::string> Status;  // none: read the platform's order for it
  std::string Description;
};

// What was written of a platform order: its quote still stands linked to
// it, or is gone (deleted in the ERP).
struct TWrittenPlatformOrder {
  std::int64_t PlatformOrder = 0;
  std::int32_t Quote = 0;
  std::int32_t Company = 0;  // the quote's branch
  TWrittenOrder Written;
  bool QuoteGone = false;
};

// A new quote's link to its platform order (INTEGRACAO_PEDIDOS, "ORC").
struct TOrderLink {
  std::int32_t ID = 0;           // the order at the platform
  std::int32_t Environment = 0;  // the platform
};

// What a write did, where the writer tells it (the orders domain's does).
struct TQuoteWriteOutcome {
  std::optional<TOrvQuoteParts> Written;  // Update: the parts written
  std::optional<TOrvQuoteDigests> Found;  // Update: the quote before the write
  std::optional<TOrvQuoteDigests> After;  // the quote as written
};

// What a write of a platform order keeps in the quote's own transaction: the
// record of what the quote was written with and, where the platform changed
// what the quote did not take, the row that tells it.
struct TQuoteRecordRows {
  TWrittenOrder Written;
  std::optional<TIntegrationLogRow> Told;
  // The row telling a refusal of the quote's status (once per refusal).
  std::optional<TIntegrationLogRow> StatusTold;
  // The row telling the delivery address owed (once per order and address).
  std::optional<TIntegrationLogRow> AddressTold;
};
// The record of a write, made from what the write did (the parts written,
// what the quote held before and after it).
using TQuoteRecordOf = std::function<TQuoteRecordRows(const TQuoteWriteOutcome&)>;

struct TQuoteWriteOptions {
  std::int32_t EnviromentID = 0;
  std::string Classification;
  bool IsSendEmail = false;
  bool IsNotValidItems = false;   // Insert: skip the item validation
  // Update: the parts rewritten: the header's columns an order fills, the
  // items with their amounts, the freight.
  bool SaveHeader = true;
  bool SaveItems = true;
  bool SaveFreight = true;
  // Update: what the quote held when last written; a part that holds
  // something else now (the operator's edit) is not written.
  std::optional<TOrvQuoteDigests> Expected;
  bool IsUpdateCustomer = false;
  // Insert: the link written in the quote's own transaction; a link refused
  // leaves no quote.
  std::optional<TOrderLink> Link;
  // Insert: the order's success row (MAGENTO_LOGS), written in the quote's
  // own transaction when the writer can (WritesImportRow), so a quote never
  // stands without it; the writer puts the new quote's number in CODIGO and
  // at the end of MENSAGEM.
  std::optional<TIntegrationLogRow> ImportRow;
  // Filled by a writer that tells what it did; none asked for when null.
  TQuoteWriteOutcome* Outcome = nullptr;
  // The record kept with the write, in its transaction, where the writer can
  // (WritesRecord): a quote never stands written without it.
  TQuoteRecordOf Record;
  // The order's own rows beside its quote (status, card payment, delivery
  // address), written in the quote's transaction before its record, told
  // what the write did, where the writer keeps the record there. False with
  // the reason undoes the write.
  std::function<bool(TOrvConnection& AConnection, std::int32_t AQuoteID, const TQuoteWriteOutcome& AOutcome,
                     std::string& AWhy)>
      OrderRows;
};

class IQuoteSaving {
 public:
  virtual ~IQuoteSaving() = default;
  // The quote writer: Insert for an order without Id (it gets its new Id),
  // with the options' link in the same transaction; Update for one with.
  // False with the writer's message on failure (nothing written).
  virtual bool WriteQuote(TOrvModelSalesOrder& AOrder, const TQuoteWriteOptions& AOptions, std::string& AMessage) = 0;
  // The writer writes the options' ImportRow with the quote; when not, the
  // caller logs the row once the quote is written.
  virtual bool WritesImportRow() const { return false; }
  // ORCAMENTO_FORMAS_PGTOS, update or insert matching ORCAMENTO.
  virtual bool SavePaymentLine(std::int32_t AOrcamento, const std::string& APagamentoID, const std::string& AGrupo,
                               const std::string& ATID, const std::string& ANSU, std::int32_t AParcelas) = 0;
  // The quote status mapped to a platform status (0 for none); a failed read
  // throws.
  virtual std::int32_t QuoteStatusOf(std::int32_t ACompany, std::int32_t AEnvironment, const std::string& AStatusID) = 0;
  // The sales order a quote became (0 for none); a failed read throws.
  virtual std::int32_t OrderOfQuote(std::int64_t AQuoteID) = 0;
  // What a linked quote of a platform was last written with whole, kept in
  // the database (ORV_PEDIDOS_GRAVADOS) so that a restart and every service
  // on it see it; none when nothing is kept. A failed read or write throws.
  virtual std::optional<TWrittenOrder> WrittenOrder(std::int32_t AEnvironment, std::int32_t AQuoteID) = 0;
  // The records of the platform's orders from AFrom to ATo (their ids on the
  // platform) whose quotes stand linked to them or are gone, read at once
  // and Partial;
  // none where the records cannot be read so (each order then reads its own).
  virtual std::vector<TWrittenPlatformOrder> WrittenPlatformOrders(std::int32_t AEnvironment, std::int64_t AFrom,
                                                                   std::int64_t ATo) {
    (void)AEnvironment, (void)AFrom, (void)ATo;
    return {};
  }
  virtual void KeepWrittenOrder(std::int32_t AEnvironment, std::int32_t AQuoteID, const TWrittenOrder& AWritten) = 0;
  // The writer keeps the options' Record and OrderRows in the quote's
  // transaction; when not, the caller writes them once the quote is written.
  virtual bool WritesRecord() const { return false; }
  // A record and its row kept together, where no part of the quote is
  // written; a failure throws (nothing kept).
  virtual void KeepRecordRows(std::int32_t AEnvironment, std::int32_t AQuoteID, const TQuoteRecordRows& ARows) {
    KeepWrittenOrder(AEnvironment, AQuoteID, ARows.Written);
    if (const auto records = IntegrationRecordsShared())
      for (const auto& row : {ARows.Told, ARows.StatusTold, ARows.AddressTold})
        if (row) records->InsertLog(*row);
  }
  // The statuses owed to the quotes of a branch (ACompany) and platform,
  // at most AMax: those whose record says a refused one is due again (by
  // ANow) and, with AFound, those owed until mapped that the branch maps now
  // and those an older release lost: a record made from a quote as it stood
  // naming a status the branch maps whose quote has none, and (with AUnknown too) a
  // record of an older release, which kept no status, whose quote has none
  // or whose header it kept owed. None by default. A failed read throws.
  virtual std::vector<TOwedStatus> OwedStatuses(std::int32_t AEnvironment, std::int32_t ACompany, TDateTime ANow,
                                                bool AFound, bool AUnknown, int AMax) {
    (void)AEnvironment, (void)ACompany, (void)ANow, (void)AFound, (void)AUnknown, (void)AMax;
    return {};
  }
  // The records of a platform's quotes that are done with, kept since before
  // ABefore: a quote that became a sales order or was cancelled in the ERP
  // (never written again from its order). The record of a quote deleted in
  // the ERP stays (its order is not made again); at most AMax a call. The
  // number gone; nothing by default. A failure throws.
  virtual int PruneRecords(std::int32_t AEnvironment, TDateTime ABefore, int AMax) {
    (void)AEnvironment, (void)ABefore, (void)AMax;
    return 0;
  }
  // The delivery addresses owed to the quotes of a branch and platform, at
  // most AMax, those kept longest first; none by default. A failed read
  // throws.
  virtual std::vector<TOwedAddress> OwedAddresses(std::int32_t AEnvironment, std::int32_t ACompany, int AMax) {
    (void)AEnvironment, (void)ACompany, (void)AMax;
    return {};
  }
  // A record that names no status (an older release's) left out of those
  // owed until AUntil; nothing by default. A failure throws.
  virtual void PostponeStatus(std::int32_t AEnvironment, std::int32_t AQuoteID, TDateTime AUntil) {
    (void)AEnvironment, (void)AQuoteID, (void)AUntil;
  }
  // What a quote holds as a rewrite compares it; none when there is no such
  // quote. A failed read throws.
  virtual std::optional<TOrvQuoteDigests> QuoteDigests(std::int32_t AQuoteID) = 0;
  // What the database lacks of the table those records are kept in (or of
  // its columns), with the statements that mend it; none when it holds them.
  // A failed read throws.
  virtual std::optional<TServiceTableGap> RecordTableGap() { return std::nullopt; }
};

// Runs once a quote's write of a platform order committed, before anything
// else is done for it (a fault-injection point: tests end the process
// there); none by default.
void SetQuoteCommittedPoint(std::function<void(std::int64_t AQuoteID)> APoint);
void QuoteCommittedPoint(std::int64_t AQuoteID);

// The process's quote saving; none until installed (then saving fails).
void SetQuoteSaving(std::shared_ptr<IQuoteSaving> saving);
std::shared_ptr<IQuoteSaving> QuoteSavingShared();

}  // namespace orv
