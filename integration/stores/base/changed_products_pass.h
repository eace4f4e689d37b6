#pragma once
// What a platform sent the products changed (ROI Commerce, Marknet), rather
// than a queue, is sent by one pass, in one story:
//
// - Stamp. An ERP screen stamps its change (PRODUTO.EXPORTA) with the
//   database's clock inside its own transaction, which may commit long after
//   a pass has read. So the stamp a pass may select from next time is no
//   later than the oldest read-write transaction open when it read
//   (EarliestUncommittedStamp); where the database user cannot see the other
//   users' transactions, the selection reaches back by an overlap that covers
//   the longest transaction the site expects.
// - Selection. The products changed since the stamp (less the overlap) to a
//   stamp other than the one the platform took, and those whose promotion
//   turned since the platform took them; in the order of their change stamps.
// - Record. A product the platform took, or refused for good, is kept in
//   ORV_PRODUTOS_ENVIADOS with the stamp it was sent: it is not sent again
//   until it changes, however often the selection meets it. One the platform
//   did not take is not recorded, and goes again.
// - Bound and cursor. A pass sends at most the client's bound; the next pass
//   goes on after the last product this one handled (the cursor, kept in
//   ORV_PRODUTOS_PASSAGEM, so a restart goes on too), so products that keep
//   failing never hold back the others. A sweep ends when a pass reaches the
//   end of the selection; the next one starts again from the stamp.
// - Stamp moved. At the end of a sweep the stamp becomes the earliest of the
//   sweep's start (its EarliestUncommittedStamp) and the stamps of the
//   products it did not get taken: it moves only past what was sent, skipped
//   or refused for good.
// - Owed for good. A product not taken kTriesBeforeOwed times for one change
//   (left in the platform's trash, waiting for a price list: the ERP not
//   ready, or the platform's answer about it; never an outage) leaves the
//   sweep: it no longer holds the stamp, one row says so, and it is kept in
//   ORV_PRODUTOS_DEVIDOS and tried again every kOwedRetry (at most
//   kOwedPerPass a pass) until the platform takes it or it changes again (a
//   new change goes by the sweep, once, as any other).
//
// The service writes none of the ERP's rows to keep its place: a product row
// an ERP screen holds is read as committed and never waited for.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/factory_integration_base.h"
#include "base/integration_records.h"
#include "changed_since.h"

namespace orv {

// The line a service writes at start when its database user cannot see the
// other users' open transactions (neither SYSDBA nor the owner): who it is
// and what that changes, with the overlap AOverlap the selection then
// reaches back by; none when it sees them or the database cannot tell.
std::optional<std::string> DatabaseUserNote(const std::optional<TChangeHorizon>& AHorizon,
                                            std::chrono::minutes AOverlap);

// What the service keeps in one of the pass's tables, as its rows name it
// ("o que enviou de cada produto").
std::string ChangedProductsTableKept(const std::string& ATable);

class TChangedProductsPass {
 public:
  using TUpload = std::function<TExportOutcome(TOrvQryItems&, const std::string&)>;
  // Products read a pass: more than the bound, as a product that waits for
  // the ERP (no request) counts for none of it.
  static constexpr int kRowsRead = 100;
  // Tries of one change not taken before the product leaves the sweep.
  static constexpr int kTriesBeforeOwed = 5;
  // How often a product owed for good is tried again, and how many a pass.
  static constexpr std::chrono::hours kOwedRetry{1};
  static constexpr int kOwedPerPass = 5;

  // AOverlap: how far back the selection reaches where the database user
  // cannot see the other users' open transactions.
  // AHorizon: what the database told as the run began; unset, the pass reads it.
  TChangedProductsPass(TOrvFactoryIntegrationBase& AClient, bool AOnlyBaseReferences, std::chrono::minutes AOverlap,
                       std::optional<std::optional<TChangeHorizon>> AHorizon = std::nullopt);

  // One pass: each product selected goes by AUpload (through the client's
  // ExportProduct: its bound, its stop, its rows), its record and the
  // pass's place written as it goes. A failed read or write of the record
  // or the place throws, unless their tables are missing (a database
  // upgraded without service_tables.sql): then nothing is sent, DATA_UPDATE
  // stays, and one row a run names the statements to run.
  void Run(const TUpload& AUpload);

 private:
  void Sweep(const TUpload& AUpload);
  // The row of a pass without its tables; false when they are there.
  bool TablesMissingRow();
  // A pass its database user may not read or write its tables with (the
  // database's "no permission", AFailure): the table and the row's text
  // (the user, the right, the GRANT to run); none for another failure.
  std::optional<std::pair<std::string, std::string>> RightMissingRow(const std::string& AFailure);
  // Where the pass stands (ORV_PRODUTOS_PASSAGEM); a settings row with none
  // yet starts from its DATA_UPDATE, so an upgraded database sends only what
  // changed since its last pass.
  struct TPlace {
    TDateTime Since = 0;       // selected from (less the overlap); 0: every product
    TDateTime SweepEnd = 0;    // the stamp the sweep under way ends with; 0: none under way
    TDateTime AfterStamp = 0;  // the cursor: the last product handled
    std::string AfterProduct;
  };
  struct TChanged {
    std::string code;
    TDateTime stamp = 0;
  };

  // A product in ORV_PRODUTOS_DEVIDOS.
  struct TOwed {
    TDateTime stamp = 0;
    int tries = 0;
    TDateTime next = 0;    // 0: still in the sweep
    bool changed = false;  // the product changed since: its new change is the sweep's
  };
  std::map<std::string, TOwed> ReadOwed() const;
  // One more try of AProduct's change not taken; true while it holds the
  // stamp (fewer than kTriesBeforeOwed), false once it is owed for good.
  bool NotTaken(const TChanged& AProduct, const std::map<std::string, TOwed>& AOwed);
  void DropOwed(const std::string& ACode) const;
  // Whether a product's send not taken counts toward its tries: the ERP not
  // ready for it, or an answer of the platform about it (failure_scope.h);
  // the road down (5xx, 429, an answer cut or not the platform's, no answer)
  // is sent again as any failure, and never sets it aside.
  bool AboutTheProduct(TExportOutcome AOutcome) const;
  // The products owed for good whose time came: tried again.
  void RetryOwed(const std::map<std::string, TOwed>& AOwed, const TUpload& AUpload);

  TPlace ReadPlace() const;
  void KeepPlace(const TPlace& APlace) const;
  std::vector<TChanged> SelectChanged(const TPlace& APlace, TDateTime AFrom) const;
  TExportOutcome Send(const TChanged& AProduct, const TUpload& AUpload);
  void KeepSent(const TChanged& AProduct) const;
  void ReportLeftOut(TDateTime AFrom);

  TOrvFactoryIntegrationBase& FClient;
  bool FOnlyBaseReferences;
  std::chrono::minutes FOverlap;
  std::optional<std::optional<TChangeHorizon>> FHorizon;
};

}  // namespace orv
