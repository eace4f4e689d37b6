#include "base/order_importer.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <map>
#include <set>

#include "base/factory_integration_base.h"
#include "base/store_json_read.h"
#include "format_settings.h"
#include "lib_hash.h"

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

namespace {

// The widest amount the quote holds: its FLOAT columns (the header's
// TOTAL_PRODUTO, DESCONTO, FRETE and TOTAL_NOTA, a line's VALOR and
// TOTAL_PRODUTO) take no more.
constexpr double kQuoteAmountLimit = std::numeric_limits<float>::max();

std::string Figure(double AValue) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", AValue);
  return text;
}

// Why one amount cannot be written: not a number, or beyond the quote's columns.
std::optional<std::string> UnwritableAmount(double AValue) {
  if (!std::isfinite(AValue)) return std::string("não é um número finito");
  if (std::fabs(AValue) > kQuoteAmountLimit) return "(" + Figure(AValue) + ") passa do que o orçamento guarda";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> AmountsFault(const TOrvModelSalesOrder& AOrder) {
  auto money = [](double AValue) { return FormatFloat("0.00", AValue); };
  for (const auto& [name, value] :
       {std::pair<const char*, double>{"o desconto", AOrder.DiscountValue}, {"o total", AOrder.TotalOrderValue},
        {"os produtos", AOrder.TotalItemValue}, {"o percentual de desconto", AOrder.PercDiscount},
        {"o frete", AOrder.ShippingTotal}, {"as taxas", AOrder.Taxes}, {"a comissão", AOrder.Commission01},
        {"a quantidade total", AOrder.AmountTotal}, {"o número de itens", AOrder.ItemsNumber}})
    if (const auto why = UnwritableAmount(value)) return std::string(name) + " do pedido " + *why;
  for (const auto& p : AOrder.Payments)
    if (const auto why = UnwritableAmount(p->TotalPayment)) return "o valor do pagamento " + *why;
  // in cents, as doubles: no cast of an amount beyond an integer's range
  auto cents = [](double AValue) { return std::round(AValue * 100); };
  int n = 0;
  for (const auto& line : AOrder.Items) {
    ++n;
    const std::string item = "o item " + std::to_string(n);
    const double values[] = {line->Amount,         line->UnitatyValue,   line->TotalItem,
                             line->PercDiscount,   line->ValueUnitSales, line->TotalSalesValue};
    for (const double value : values)
      if (!std::isfinite(value)) return item + " tem um valor que não é um número finito";
    for (const double value : values)
      if (const auto why = UnwritableAmount(value)) return item + " tem um valor que " + *why;
    if (line->Amount < 0) return item + " tem quantidade negativa (" + FormatFloat("0.####", line->Amount) + ")";
    if (line->UnitatyValue < 0 || line->TotalItem < 0)
      return item + " tem preço negativo (" + money(line->UnitatyValue) + " a unidade, " + money(line->TotalItem) +
             " o item)";
    // a cent's rounding apart
    if (cents(line->TotalSalesValue) > cents(line->TotalItem))
      return item + " tem valor líquido " + money(line->TotalSalesValue) + " acima do bruto " +
             money(line->TotalItem);
    if (cents(line->TotalSalesValue) < 0)
      return item + " tem valor líquido " + money(line->TotalSalesValue) + " abaixo de zero (bruto " +
             money(line->TotalItem) + ")";
  }
  return std::nullopt;
}

namespace {

std::optional<TDateTime> ParseMinute(const std::string& AText) {
  int y = 0, m = 0, d = 0, h = 0, n = 0;
  TDateTime value = 0;
  if (std::sscanf(AText.c_str(), "%4d-%2d-%2d %2d:%2d", &y, &m, &d, &h, &n) != 5 ||
      !TryEncodeDateTime(y, m, d, h, n, 0, 0, value))
    return std::nullopt;
  return value;
}

}  // namespace

std::int64_t TWindowCursor::MinuteOf(TDateTime AValue) {
  return static_cast<std::int64_t>(std::floor(AValue * 1440 + 1e-6));
}

TWindowCursor TWindowCursor::Parse(const std::string& AText, TDateTime AFrom, TDateTime ATo) {
  TWindowCursor c{AFrom, ATo};
  const auto bar = AText.find('|');
  if (bar == std::string::npos) return c;
  if (const auto from = ParseMinute(AText.substr(0, bar))) c.from = *from, c.fromMoved = true;
  if (const auto to = ParseMinute(AText.substr(bar + 1))) c.to = *to, c.toMoved = true;
  return c;
}

std::string TWindowCursor::Text() const {
  return (fromMoved ? FormatDateTime("yyyy-mm-dd hh:nn", from) : std::string()) + "|" +
         (toMoved ? FormatDateTime("yyyy-mm-dd hh:nn", to) : std::string());
}

bool TWindowCursor::Narrow(TDateTime AFirst, TDateTime ALast) {
  const std::int64_t low = MinuteOf(from), high = MinuteOf(to), at = MinuteOf(ALast);
  if (at <= low || at >= high) return false;
  if (MinuteOf(AFirst) <= at)
    from = ALast, fromMoved = true;
  else
    to = ALast, toMoved = true;
  return true;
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
  struct Reads {
    TOrvFactoryIntegrationBase& client;
    explicit Reads(TOrvFactoryIntegrationBase& c) : client(c) { client.BeginOrderReads(); }
    ~Reads() { client.EndOrderReads(); }
  } reads(FClient);
  for (const std::string& name : FAdapter.OrderListings()) {
    if (FClient.PassCut()) return;
    Listing l;
    l.name = name;
    std::string cursor = FClient.OrderCursors() ? FClient.OrderCursors()->Find(CursorKey(name)).value_or("") : "";
    int pages = 0;
    while (true) {
      if (FClient.PassCut()) return;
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
      if (!page.fullMinute.empty()) {
        // the stamp stays (for at most the first-pass days), so once the
        // operator takes that minute's orders out of the list the rest is read
        FClient.KeepDataUpdateForWaitingOrder();
        const std::string listing = FAdapter.ListingName(name);
        FClient.LogOncePerRun(
            "JSON", listing, listing,
            "Lista de pedidos cheia de um só minuto: " + std::to_string(page.orders.size()) +
                " pedidos cadastrados em " + page.fullMinute +
                ", o máximo de uma resposta da plataforma, que não tem página nem filtro mais fino; outros pedidos "
                "cadastrados nesse minuto podem faltar. Tire da situação importada os pedidos desse minuto já "
                "importados (ou importe os que faltam à mão); DATA_UPDATE fica onde está até lá" +
                "\r Resource: " + listing);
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
  FAdapter.ReadAhead(orders);
  // what was written of the listed orders, read at once (an order listed by
  // another id than its platform's is read alone when written)
  std::vector<std::int64_t> ids;
  for (const TListedOrder& o : orders)
    if (std::int64_t id = 0; TryStrToInt64(o.id, id)) ids.push_back(id);
  FClient.ReadAheadPlatformOrders(std::move(ids));

  std::set<std::string> left;
  for (const TListedOrder& o : orders) {
    if (FClient.PassCut()) return;
    std::size_t taken = 0;
    ImportOrder(o, taken);
    if (taken > 0) left.insert(o.id);
  }
  if (FClient.PassCut()) return;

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

TWrittenOrder TOrderImporter::Digest(TMappedOrder& AOrder) {
  // What is written of it: the mapped quote (whether new or linked) and how.
  TOrvModelSalesOrder& order = *AOrder.order;
  const std::int64_t id = order.Id;
  order.Id = 0;
  std::string text = order.Fingerprint();
  order.Id = id;
  TWrittenOrder written;
  written.Digest = TOrvLibHash::Sha256Hex(text + "|" + AOrder.classification + "|" +
                                          std::to_string(AOrder.rewriteItems) + std::to_string(AOrder.rewriteCustomer) +
                                          std::to_string(AOrder.saveDeliveryAddress));
  // What a write without the items leaves as it was: the lines and the
  // amounts that go with them.
  std::string lines;
  auto add = [&](double AValue) { lines += FormatFloat("0.######", AValue) + ";"; };
  for (const auto& line : order.Items) {
    lines += line->Item->ItemBase->MainCode + "|" + line->Item->SKUCode + "|";
    for (const double value : {line->Amount, line->UnitatyValue, line->TotalItem, line->TotalSalesValue}) add(value);
  }
  for (const double value : {order.DiscountValue, order.TotalItemValue, order.TotalOrderValue, order.Taxes}) add(value);
  written.Lines = TOrvLibHash::Sha256Hex(lines);
  written.Freight = order.ShippingTotal;
  written.PlatformOrder = AOrder.platformID;
  return written;
}

void TOrderImporter::TellChangesNotTaken(const TMappedOrder& AOrder, const TWrittenOrder& AKept,
                                         const TWrittenOrder& ANow) {
  std::string what;
  if (AKept.Lines != ANow.Lines) what = "os itens ou seus valores (produtos, quantidades, preços, descontos)";
  if (std::llround(AKept.Freight * 100) != std::llround(ANow.Freight * 100))
    what += (what.empty() ? "" : "; ") + std::string("o frete, de ") + FormatFloat("0.00", AKept.Freight) + " para " +
            FormatFloat("0.00", ANow.Freight);
  if (what.empty()) return;
  const std::string quote = std::to_string(AOrder.order->Id);
  FClient.Log("PEDI", quote, AOrder.label, 0,
              "MessageRet:  Pedido Nº " + AOrder.label + " mudou na plataforma depois de importado: " + what + ". " +
                  (AOrder.rewrite ? "O orçamento " + quote + " foi gravado de novo sem os itens e seus valores"
                                  : "O orçamento " + quote + " não é gravado de novo a partir desta plataforma") +
                  ": confira o orçamento no ERP");
}

bool TOrderImporter::Rewrite(TMappedOrder& AOrder, const TWrittenOrder& AWritten) {
  TOrvModelSalesOrder& order = *AOrder.order;
  if (!AOrder.readWhole) return true;
  const std::optional<TWrittenOrder> kept = FClient.WrittenOrder(order.Id);
  if (kept && kept->Digest == AWritten.Digest) return true;
  // a quote that became a sales order is the ERP's: never written again
  if (FClient.IsQuoteConverted(order.Id)) return true;
  if (AOrder.rewrite) {
    // A rewrite the ERP refuses has its row, which says why.
    if (!FClient.UpdateSalesOrderQuote(order, AOrder.classification, AOrder.rewriteItems, AOrder.rewriteCustomer,
                                       AOrder.saveDeliveryAddress)) {
      FClient.LogRefusedOrder(std::to_string(order.Id), AOrder.label,
                              "MessageRet:  Pedido Nº " + AOrder.label + " não gravado: " + FClient.LastQuoteRefusal());
      return false;
    }
    ++FCounts.rewritten;
  }
  // told once: the record then holds the change
  if (kept && !(AOrder.rewrite && AOrder.rewriteItems)) TellChangesNotTaken(AOrder, *kept, AWritten);
  if (!AOrder.rewrite || FClient.LastQuoteWhole()) FClient.KeepWrittenOrder(order.Id, AWritten, AOrder.label);
  return true;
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
    if (FClient.PassCut()) return;  // cut by the stop or a lost token: no failure of the order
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
        if (const auto fault = AmountsFault(*mapped.order)) {
          ++FCounts.waiting;
          FClient.LogRefusedOrder("-1", mapped.label,
                                  "MessageRet:  Pedido Nº " + mapped.label + " não importado: " + *fault +
                                      "; o pedido fica de lado até ser corrigido na plataforma");
          return;
        }
        Write(mapped, Digest(mapped), ALeft);
        return;
    }
  } catch (const std::exception& e) {
    ++FCounts.waiting;
    FClient.KeepDataUpdateForWaitingOrder();
    FClient.LogRefusedOrder("-1", AOrder.label,
                            "MessageRet:  Pedido Nº " + AOrder.label + " não importado: " + e.what());
  }
}

void TOrderImporter::Write(TMappedOrder& AOrder, const TWrittenOrder& AWritten, std::size_t& ALeft) {
  TOrvModelSalesOrder& order = *AOrder.order;
  const std::int64_t linked = order.Id;
  if (linked > 0) {
    // Listed again: rewritten when it changed, unless it became a sales
    // order (Rewrite), and pushed again when its status says the push never took. A
    // rewrite refused leaves it listed (not pushed), so its change is met
    // again.
    if (!Rewrite(AOrder, AWritten)) {
      ++FCounts.waiting;
      FClient.KeepDataUpdateForWaitingOrder();
      return;
    }
    if (FAdapter.PushOrder(AOrder, linked, false)) ++ALeft;
    return;
  }
  if (FClient.WaitsForUnknownProducts(order, "-1", AOrder.label)) {
    ++FCounts.waiting;
    FClient.KeepDataUpdateForWaitingOrder();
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
  if (FClient.LastQuoteWhole()) FClient.KeepWrittenOrder(order.Id, AWritten, AOrder.label);
  if (pushed) ++ALeft;
}

}  // namespace orv
