#pragma once
// The one order import every store client runs. A client gives an adapter
// (its platform's calls: a page of the order list from a cursor, one order's
// detail, one status push) and a mapper (a platform order to the quote the
// shared writer takes); the importer runs the pass:
//
// 1. every page of each listing of the window is read first and the orders'
//    ids collected, up to the platform's page bound; a push later in the pass
//    that takes an order out of the listed status never shifts a page not
//    yet read; an order listed twice (its status changed while the lists
//    were read) is taken once, as last read;
// 2. then each order is read, mapped, written and pushed (what decides
//    whether they changed read ahead for all of them: the adapter's
//    ReadAhead, and what was written of them by their ids);
// 3. a listing that stops at the page bound keeps its cursor for the next
//    pass, which goes on from there (less the orders this pass took out of
//    the list), not from page 1; the cursor lives with the run of the service
//    (TOrderCursors, lent by the pass);
// 4. DATA_UPDATE moves only when every listing was read to its end and every
//    order was imported, set aside or refused for good; an order whose detail
//    could not be read waits (one row a run) and keeps the stamp, as does one
//    whose products the catalogue does not know or whose quote the ERP
//    refused (see KeepDataUpdateForWaitingOrder);
// 5. a request cut by the service's stop writes no failure row;
// 6. a mapped order whose amounts cannot be sound (one not finite or beyond
//    the quote's columns, a negative quantity, price or gross, a net above
//    its gross or below zero) is set aside with its row (AmountsFault);
// 7. a linked order listed again is rewritten only where what was mapped of
//    it (its status with it) differs from what its quote was last written
//    with, imported or rewritten, and only over what the service wrote: the
//    record kept in the database (IQuoteSaving::WrittenOrder) holds digests
//    of the order as mapped by parts (header, lines and amounts, freight)
//    and of what the quote held when written, so that a restart or a second
//    service on the database leaves the operator's edits alone. A part the
//    platform changed is written only when its platform writes it (rewrite,
//    rewriteItems) and the quote still holds it as written; what it did not
//    take has one row (TellChanges), which names both sides where the
//    operator changed it too. A status the ERP refused is kept owed in the
//    record (the header as written) and written from there, at a bounded
//    pace, told once per refusal (PayOwedStatuses), whether or not the
//    platform lists the order again. A linked order with no record (linked
//    before records were kept) is recorded as its quote stands and never
//    written over (Adopt). A rewrite the ERP refuses (a lock, the data) leaves
//    the order listed: it is not pushed, and the stamp stays as for an order
//    that waits. Without the record's table (RecordTableRow) nothing new is
//    imported, nothing written over nor pushed again, and the stamp stays;
// 8. a setting the adapter refuses reads nothing and keeps the stamp.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "date_time.h"
#include "json_value.h"
#include "model_sales_order.h"
#include "base/quote_saving.h"

namespace orv {

class TOrvFactoryIntegrationBase;

// One order as a page of the list names it.
struct TListedOrder {
  std::string id;     // what the detail is read by
  std::string label;  // how rows name the order (its number on the platform)
  std::optional<json::Value> whole;  // the order itself, when the list carries it whole
  bool badText = false;  // the list's entry holds text that is not UTF-8: set aside alone
  std::string listing;   // the listing it came from (set by the importer)
};

// One page of a listing.
struct TOrderPage {
  bool read = false;   // false: the page was not read whole (the adapter's request logged why)
  bool last = true;    // no page follows
  std::string next;    // the cursor of the next page
  std::vector<TListedOrder> orders;
  // The answer held as many orders as the platform gives in one, all
  // registered in the minute the window starts at (this text), and the list
  // has no page nor finer filter to read past them: more of that minute may
  // be missing. The importer writes a row once a run and keeps the stamp.
  std::string fullMinute;
};

// One order's detail as read.
struct TOrderDetail {
  enum class Kind { Read, Failed };
  Kind kind = Kind::Failed;
  json::Value order;     // when read
  std::string what;      // what was read ("o pedido", "o cliente")
  std::string resource;  // where
  std::string why;       // why it failed ("sem resposta", "HTTP 500", ...)
  bool transient = true;  // a failure that may pass by itself (no answer, 429, 5xx, an answer cut short)
  static TOrderDetail Of(json::Value AOrder) {
    TOrderDetail d;
    d.kind = Kind::Read;
    d.order = std::move(AOrder);
    return d;
  }
};

// A platform order mapped for the shared quote writer.
struct TMappedOrder {
  enum class Kind {
    Quote,  // write it (a new quote, or a rewrite of its linked one)
    Done,   // nothing to write (cancelled, or nothing changes)
    Waits,  // set aside with its row, written by the mapper (once a run)
  };
  Kind kind = Kind::Quote;
  // Id: the linked quote, 0 or less for none
  std::unique_ptr<TOrvModelSalesOrder> order = std::make_unique<TOrvModelSalesOrder>();
  std::int64_t platformID = 0;  // the link's platform order
  std::string label;            // the order's number, as rows name it
  std::string classification;   // of the quote (CLASSIFICA), "" for the settings'
  bool updateCustomer = true;   // a new quote's customer is updated from the order
  bool sendEmail = false;       // a new quote's e-mail goes out (where the company sends them)
  bool validateItems = false;   // a new quote's items pass the catalogue's check
  // A linked order listed again rewrites its quote (false: only pushed again,
  // for a platform whose list shows a linked order only while its push
  // never took).
  bool rewrite = true;
  // False when the platform's order was not read (its link alone: only
  // pushed again), so nothing of it is compared with what was written.
  bool readWhole = true;
  bool rewriteItems = false;          // a rewrite writes the quote's items again too
  bool rewriteCustomer = false;       // a rewrite updates the customer from the order
  bool saveDeliveryAddress = false;   // the delivery address saved with the quote (new or rewritten)
  // False when the order was read for its lines and amounts alone (a linked
  // order listed again whose customer is not read): its header is taken as
  // the one last written.
  bool headerRead = true;
  // Texts of the order's notes that state its amounts (a payment's value):
  // they change with the items or the freight, not with the header, so the
  // header's digest reads the notes without them.
  std::vector<std::string> amountTexts;
  // The "PEDI" success row of a new quote (its number given).
  std::function<std::string(std::int64_t)> importedMessage;
  // Runs once a new quote is written, before its push (products sent again).
  std::function<void(const TOrvModelSalesOrder&)> afterImport;
  // What the platform's push needs (its order code, its status).
  std::string pushCode;
  std::int64_t pushStatus = 0;
  // The payment forms the order names as the ERP's charge types were looked
  // up for them ("" none, in that table): what the ERP does not map is told
  // once the quote is written (TOrvFactoryIntegrationBase::TellUnmapped).
  struct TPaymentForm {
    std::string form, charge, table;
    std::int32_t company = 0;
  };
  std::vector<TPaymentForm> paymentForms;
};

// A platform's calls.
class IOrderAdapter {
 public:
  virtual ~IOrderAdapter() = default;
  // False when a setting the listings are made of is refused (the adapter
  // writes its row, once a run): the pass reads nothing and DATA_UPDATE
  // stays, so the days it missed are read once the setting is mended.
  virtual bool SettingsTaken() { return true; }
  // The listings a pass reads (one per store and day, say); one by default.
  virtual std::vector<std::string> OrderListings() { return {std::string()}; }
  // One page of a listing from a cursor ("" = the first page).
  virtual TOrderPage ListOrders(const std::string& AListing, const std::string& ACursor) = 0;
  // Pages read at most per listing and pass.
  virtual int MaxOrderPages() const = 0;
  // The cursor to start from on the next pass: ANext less AOrdersLeft orders
  // of the pages already read that left the list; ANext by default.
  virtual std::string ResumeCursor(const std::string& ANext, std::size_t AOrdersLeft) const {
    (void)AOrdersLeft;
    return ANext;
  }
  // What a row about the page bound says the listing is.
  virtual std::string ListingName(const std::string& AListing) const { return AListing; }
  // Before the listed orders are imported: what decides whether they changed
  // read for all of them at once (their lines, their links, what was
  // written), so that orders that did not change cost little beside their
  // list. It may add to what the list holds of each order.
  virtual void ReadAhead(std::vector<TListedOrder>& AOrders) { (void)AOrders; }
  // One order's detail; the list's own copy by default.
  virtual TOrderDetail ReadOrder(const TListedOrder& AOrder) {
    TOrderDetail d;
    if (AOrder.whole) return TOrderDetail::Of(*AOrder.whole);
    d.why = "sem dados";
    d.transient = false;
    return d;
  }
  // True when ReadOrder reads an order named by its id alone (an entry no
  // list carried: the order of a record whose status an older release did
  // not keep, read to find it).
  virtual bool ReadsOrdersById() const { return false; }
  // The platform status the push sets on an order it acknowledges (one the
  // service set, never the shop's: a status read back is not taken for the
  // order's own); none where the push sets no status of the listed ones'.
  virtual std::optional<std::string> AcknowledgedStatus() const { return std::nullopt; }
  // The status push of an order written (a new quote, AQuote its number) or
  // of a linked order listed again (ANew false, pushed again when its status
  // says it never took). True when the platform took it and it leaves the
  // listed statuses.
  virtual bool PushOrder(const TMappedOrder& AOrder, std::int64_t AQuote, bool ANew) = 0;
};

// A platform order to a quote.
class IOrderMapper {
 public:
  virtual ~IOrderMapper() = default;
  // The order mapped; a failure to read the ERP throws (the order waits).
  virtual TMappedOrder MapOrder(const TListedOrder& AListed, const json::Value& AOrder) = 0;
};

// Cursors of listings stopped at their page bound, kept for the run of the
// service (lent by the pass to its clients). Safe to share between threads.
class TOrderCursors {
 public:
  std::optional<std::string> Find(const std::string& AKey) const;
  void Keep(const std::string& AKey, std::string ACursor);
  void Forget(const std::string& AKey);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> cursors_;
};

// Why a mapped order's amounts cannot be written: an amount that is not
// finite (a number that did not read) or beyond what the quote's columns
// hold, a negative quantity, unit price or gross on a line, a line's net
// above its gross or below zero; none when they are sound.
std::optional<std::string> AmountsFault(const TOrvModelSalesOrder& AOrder);

// A cursor of a list that names no page, only a window of registration
// times: asked again past the orders each answer held ("<from>|<to>" in
// minutes; a blank bound is the window's own).
struct TWindowCursor {
  TDateTime from = 0, to = 0;
  bool fromMoved = false, toMoved = false;  // narrowed by an answer
  // The window [AFrom, ATo] as the cursor narrowed it.
  static TWindowCursor Parse(const std::string& AText, TDateTime AFrom, TDateTime ATo);
  std::string Text() const;
  // Past an answer whose first and last orders were registered at AFirst and
  // ALast: from the last one's minute when they come oldest first, up to it
  // when newest first. False when that is no narrower, or outside the window.
  bool Narrow(TDateTime AFirst, TDateTime ALast);
  static std::int64_t MinuteOf(TDateTime AValue);
};

// A cursor of a list paged by number: the page and the number of orders a
// page of the platform held ("<page>/<size>").
struct TPageCursor {
  std::int64_t page = 1;
  std::int64_t size = 0;  // 0: not known yet
  static TPageCursor Parse(const std::string& AText);
  std::string Text() const;
  // The page holding the first order not read when the orders before page
  // `page` were read and ALeft of them left the list.
  TPageCursor Resume(std::size_t ALeft) const;
};

class TOrderImporter {
 public:
  TOrderImporter(TOrvFactoryIntegrationBase& AClient, IOrderAdapter& AAdapter, IOrderMapper& AMapper)
      : FClient(AClient), FAdapter(AAdapter), FMapper(AMapper) {}
  // One pass over the window.
  void Run();
  // Reads, maps, writes and pushes one listed order; false when it waits.
  bool ImportOne(const TListedOrder& AOrder);

  // What the pass did (for its tests).
  struct TCounts {
    std::size_t listed = 0, imported = 0, waiting = 0, rewritten = 0;
  };
  const TCounts& Counts() const { return FCounts; }

 private:
  // Reads the pages of a listing from its kept cursor; false when a page
  // was not read whole.
  bool ReadListing(const std::string& AListing, std::vector<TListedOrder>& AOrders, std::size_t& AOrdersLeftBefore);
  void ImportOrder(const TListedOrder& AOrder, std::size_t& ALeft);
  void Write(TMappedOrder& AOrder, const TWrittenOrder& AWritten, std::size_t& ALeft);
  std::string CursorKey(const std::string& AListing) const;
  // What a mapped order writes, whatever its quote's number (all but its
  // header's digest: HeaderDigest, read only where it is compared or kept).
  static TWrittenOrder Digest(TMappedOrder& AOrder);
  static std::string HeaderDigest(TMappedOrder& AOrder);
  // A linked quote written again by the parts its order changed (not by
  // those its platform does not write, nor by those the operator changed
  // since); false when the ERP refused it, or when what was written of it
  // could not be read.
  bool Rewrite(TMappedOrder& AOrder, const TWrittenOrder& AWritten);
  // What a linked order listed again changed, on either side.
  struct TChanges {
    TWrittenOrder kept;          // the record: what the quote was last written with
    TWrittenOrder now;           // the order as mapped now
    TOrvQuoteDigests keptQuote;  // what the quote held when written
    TOrvQuoteDigests found;      // what it held now, before any write
    TOrvQuoteParts platform{false, false, false}, erp{false, false, false}, written{false, false, false};
    bool adopted = false;        // the record was made from the quote as it stood
  };
  // The row naming what the platform changed that the quote did not take,
  // with why (the platform takes no such change, or the operator changed it
  // too: then what changed on each side); none when it took all.
  std::optional<TIntegrationLogRow> TellChanges(const TMappedOrder& AOrder, const TChanges& AChanges);
  // An order whose record names a quote that is gone (deleted in the ERP):
  // not made again, told once (with what the platform changed since), the
  // record keeping what was told; true (the pass goes on).
  bool QuoteGone(const TMappedOrder& AOrder, std::int32_t AQuote, TWrittenOrder ANow);
  // A linked order whose record was never kept: recorded as its quote stands
  // (not written).
  bool Adopt(const TMappedOrder& AOrder, const TWrittenOrder& AWritten);
  // The record of a linked order could not be read: false (it waits, with
  // its row, or the table's own row where the table lacks something).
  bool RecordUnread(const TMappedOrder& AOrder, const std::string& AWhy);
  // What the records say is owed of the orders, not what the platform
  // lists: each status due again (IQuoteSaving::OwedStatuses), and on a
  // run's first pass and every kStatusRetry after, those an older release
  // lost; at most kOwedPerPass a pass. One whose record names no status is
  // read from the platform by its id (where the adapter reads so) unless its
  // list brought it (AListed).
  void PayOwedStatuses(const std::set<std::string>& AListed);
  void StatusFromPlatform(const TOwedStatus& AOwed);
  static constexpr int kOwedPerPass = 20;

  TOrvFactoryIntegrationBase& FClient;
  IOrderAdapter& FAdapter;
  IOrderMapper& FMapper;
  TCounts FCounts;
};

}  // namespace orv
