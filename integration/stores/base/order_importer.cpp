#include "base/order_importer.h"

#include <exception>
#include <map>
#include <set>

#include "base/factory_integration_base.h"
#include "base/store_json_read.h"
#include "format_settings.h"

namespace orv {

// ---------------------------------------------------------------------------
// Cursors

std::optional<std::string> TOrderCursors::Find(const std::string& AKey) const {
  std::lock_guard lock(mutex_);
  const auto it = cursors_.find(AKey);
  if (it == cursors_.end()) return std::nullopt;
  return it->second;
}

void TOrderCursors::Keep(const std::string& AKey, std::string ACursor) {
  std::lock_guard lock(mutex_);
  cursors_[AKey] = std::move(ACursor);
}

void TOrderCursors::Forget(const std::string& AKey) {
  std::lock_guard lock(mutex_);
  cursors_.erase(AKey);
}

TPageCursor TPageCursor::Parse(const std::string& AText) {
  TPageCursor c;
  const auto slash = AText.find('/');
  std::int64_t page = 0, size = 0;
  if (TryStrToInt64(AText.substr(0, slash), page) && page > 1) c.page = page;
  if (slash != std::string::npos && TryStrToInt64(AText.substr(slash + 1), size) && size > 0) c.size = size;
  return c;
}

std::string TPageCursor::Text() const { return std::to_string(page) + "/" + std::to_string(size); }

TPageCursor TPageCursor::Resume(std::size_t ALeft) const {
  TPageCursor c = *this;
  if (size <= 0) {
    c.page = 1;  // the platform's page size unknown: from the start, skipping nothing
    return c;
  }
  const std::int64_t before = (page - 1) * size - static_cast<std::int64_t>(ALeft);
  c.page = before > 0 ? before / size + 1 : 1;
  return c;
}

// ---------------------------------------------------------------------------
// The pass

std::string TOrderImporter::CursorKey(const std::string& AListing) const {
  const TOrvIntegrationAuth& a = FClient.Auth();
  return std::to_string(a.CompanyID) + "|" + std::to_string(a.EnviromentID) + "|" + AListing;
}

void TOrderImporter::Run() {
  struct Listing {
    std::string name;
    bool whole = false;       // read to its last page
    std::string next;         // where the bound stopped it
    std::set<std::string> ids;  // its orders
  };
  std::vector<Listing> listings;
  std::vector<TListedOrder> orders;
  std::map<std::string, std::size_t> seen;  // an order's place in `orders`
  if (!FAdapter.SettingsTaken()) {
    FClient.KeepDataUpdate();
    return;
  }
  for (const std::string& name : FAdapter.OrderListings()) {
    if (FClient.StopRequested()) return;
    Listing l;
    l.name = name;
    std::string cursor = FClient.OrderCursors() ? FClient.OrderCursors()->Find(CursorKey(name)).value_or("") : "";
    int pages = 0;
    while (true) {
      if (FClient.StopRequested()) return;
      TOrderPage page = FAdapter.ListOrders(name, cursor);
      if (!page.read) {
        FClient.KeepDataUpdate();  // the window is read again on the next pass
        break;
      }
      ++pages;
      for (TListedOrder& o : page.orders) {
        o.listing = name;
        l.ids.insert(o.id);
        const auto [at, added] = seen.emplace(o.id, orders.size());
        if (added)
          orders.push_back(std::move(o));
        else
          orders[at->second] = std::move(o);  // listed again: as last read
      }
      if (page.last) {
        l.whole = true;
        break;
      }
      cursor = page.next;
      if (pages >= FAdapter.MaxOrderPages()) {
        l.next = cursor;
        break;
      }
    }
    listings.push_back(std::move(l));
  }
  FCounts.listed = orders.size();

  std::set<std::string> left;
  for (const TListedOrder& o : orders) {
    if (FClient.StopRequested()) return;
    std::size_t taken = 0;
    ImportOrder(o, taken);
    if (taken > 0) left.insert(o.id);
  }
  if (FClient.StopRequested()) return;

  for (const Listing& l : listings) {
    const std::string key = CursorKey(l.name);
    if (l.whole) {
      if (FClient.OrderCursors()) FClient.OrderCursors()->Forget(key);
      continue;
    }
    if (l.next.empty()) continue;  // a page not read: the same cursor next pass
    std::size_t gone = 0;
    for (const std::string& id : l.ids) gone += left.count(id);
    FClient.KeepDataUpdate();
    if (FClient.OrderCursors()) FClient.OrderCursors()->Keep(key, FAdapter.ResumeCursor(l.next, gone));
    FClient.LogOncePerRun("PEDI", "-1", FAdapter.ListingName(l.name),
                          "MessageRet:  Lista de pedidos " + FAdapter.ListingName(l.name) + " com mais de " +
                              std::to_string(FAdapter.MaxOrderPages()) +
                              " páginas numa passagem: DATA_UPDATE mantido, a próxima passagem segue da página "
                              "seguinte, até o fim da lista");
  }
}

bool TOrderImporter::ImportOne(const TListedOrder& AOrder) {
  const std::size_t waiting = FCounts.waiting;
  std::size_t left = 0;
  ImportOrder(AOrder, left);
  return FCounts.waiting == waiting;
}

void TOrderImporter::ImportOrder(const TListedOrder& AOrder, std::size_t& ALeft) {
  if (AOrder.badText) {
    storejson::LogSetAsideNotUtf8(FClient, "-1", AOrder.label);
    ++FCounts.waiting;
    return;
  }
  const TOrderDetail detail = FAdapter.ReadOrder(AOrder);
  if (detail.kind != TOrderDetail::Kind::Read) {
    if (FClient.StopRequested()) return;  // cut by the stop: no failure of the platform
    if (detail.transient)
      FClient.KeepDataUpdate();
    else
      FClient.KeepDataUpdateForWaitingOrder();
    ++FCounts.waiting;
    FClient.LogRefusedOrder("-1", AOrder.label,
                            "MessageRet:  Pedido Nº " + AOrder.label + " não importado: " +
                                (detail.what.empty() ? std::string("o pedido") : detail.what) +
                                (detail.resource.empty() ? "" : " (" + detail.resource + ")") +
                                " não pôde ser lido (" + detail.why + "); fica para a próxima passagem.");
    return;
  }
  if (!json::HoldsOnlyUtf8(detail.order)) {
    storejson::LogSetAsideNotUtf8(FClient, "-1", AOrder.label);
    ++FCounts.waiting;
    return;
  }
  // One order that cannot be mapped or written waits for the next pass with
  // its row; the others go on.
  try {
    TMappedOrder mapped = FMapper.MapOrder(AOrder, detail.order);
    if (mapped.label.empty()) mapped.label = AOrder.label;
    switch (mapped.kind) {
      case TMappedOrder::Kind::Done:
        return;
      case TMappedOrder::Kind::Waits:
        ++FCounts.waiting;
        return;
      case TMappedOrder::Kind::Quote:
        Write(mapped, ALeft);
        return;
    }
  } catch (const std::exception& e) {
    ++FCounts.waiting;
    FClient.KeepDataUpdateForWaitingOrder();
    FClient.LogRefusedOrder("-1", AOrder.label,
                            "MessageRet:  Pedido Nº " + AOrder.label + " não importado: " + e.what());
  }
}

void TOrderImporter::Write(TMappedOrder& AOrder, std::size_t& ALeft) {
  TOrvModelSalesOrder& order = *AOrder.order;
  const std::int64_t linked = order.Id;
  if (linked > 0) {
    // Listed again: rewritten unless it became a sales order, and pushed
    // again when its status says the push never took.
    if (AOrder.rewrite && !FClient.IsQuoteConverted(linked)) {
      // A rewrite the ERP refuses will not pass by itself: its row says why.
      if (!FClient.UpdateSalesOrderQuote(order, AOrder.classification, AOrder.rewriteItems, AOrder.rewriteCustomer,
                                         AOrder.saveDeliveryAddress))
        FClient.LogRefusedOrder(std::to_string(linked), AOrder.label,
                                "MessageRet:  Pedido Nº " + AOrder.label + " não gravado: " + FClient.LastQuoteRefusal());
      else if (AOrder.afterRewrite)
        AOrder.afterRewrite(order);
    }
    if (FAdapter.PushOrder(AOrder, linked, false)) ++ALeft;
    return;
  }
  if (FClient.WaitsForUnknownProducts(order, "-1", AOrder.label)) {
    ++FCounts.waiting;
    return;
  }
  bool pushed = false;
  const bool written = FClient.SaveSalesOrderQuote(
      order,
      [&] {
        if (AOrder.afterImport) AOrder.afterImport(order);
        if (AOrder.importedMessage)
          FClient.LogImportedOrder(std::to_string(order.Id), AOrder.label, AOrder.importedMessage(order.Id));
        pushed = FAdapter.PushOrder(AOrder, order.Id, true);
      },
      AOrder.platformID, AOrder.sendEmail, AOrder.classification, !AOrder.validateItems, AOrder.updateCustomer,
      AOrder.saveDeliveryAddress);
  if (!written) {
    ++FCounts.waiting;
    FClient.KeepDataUpdateForWaitingOrder();
    return;
  }
  ++FCounts.imported;
  if (pushed) ++ALeft;
}

}  // namespace orv
