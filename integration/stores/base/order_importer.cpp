#include "base/order_importer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "base/factory_integration_base.h"
#include "base/store_json_read.h"
#include "format_settings.h"
#include "lib_hash.h"
#include "text_utils.h"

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
  const std::vector<std::string> names = FAdapter.OrderListings();
  if (names.empty()) {
    // No listing to read (a platform that takes no default status, its
    // ORDER_STATUS blank): nothing read, said once a run, and the stamp stays
    // as for a setting refused. (A listing that failed has its own row and
    // kept the stamp already.)
    if (!FClient.DataUpdateKept()) {
      FClient.KeepDataUpdate();
      const bool blank = TrimText(FClient.Auth().OrderStatus).empty();
      FClient.LogOncePerRun("PEDI", "-1", "ORDER_STATUS",
                            std::string("MessageRet:  Nenhuma lista de pedidos a ler") +
                                (blank ? " (ORDER_STATUS vazio): informe em ORDER_STATUS os status da plataforma cujos "
                                         "pedidos são importados"
                                       : "") +
                                "; nenhum pedido é importado e DATA_UPDATE fica onde está");
    }
    return;
  }
  for (const std::string& name : names) {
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
  // The record's table looked at before anything is written: without it (or
  // one of its columns) nothing is imported or written over, and no quote
  // takes a number (a read that names no missing column would not tell).
  if (!orders.empty()) FClient.RecordTableRow();
  FClient.ReadAheadPlatformOrders(std::move(ids));

  std::set<std::string> left, listed;
  for (const TListedOrder& o : orders) {
    if (FClient.PassCut()) return;
    std::size_t taken = 0;
    ImportOrder(o, taken);
    if (taken > 0) left.insert(o.id);
    listed.insert(o.id);
  }
  if (FClient.PassCut()) return;
  PayOwedStatuses(listed);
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

namespace {

// How a mapped order is written, beside what it holds (whether its items can
// be written is no change of its header).
std::string HowWritten(const TMappedOrder& AOrder) {
  return "|" + AOrder.classification + "|" + std::to_string(AOrder.rewriteCustomer) +
         std::to_string(AOrder.saveDeliveryAddress);
}

}  // namespace

std::string TOrderImporter::HeaderDigest(TMappedOrder& AOrder) {
  // The order without its lines and the amounts that go with them (the
  // payments' too) or with the freight.
  TOrvModelSalesOrder& order = *AOrder.order;
  const std::int64_t id = std::exchange(order.Id, 0);
  TOrvModelSalesOrderItemList items;
  std::swap(items, order.Items);
  double* const amounts[] = {&order.DiscountValue, &order.TotalOrderValue, &order.TotalItemValue,
                             &order.PercDiscount,  &order.ItemsNumber,     &order.AmountTotal,
                             &order.ShippingTotal, &order.Taxes};
  std::vector<double> kept;
  for (double* a : amounts) kept.push_back(std::exchange(*a, 0));
  for (const auto& p : order.Payments) kept.push_back(std::exchange(p->TotalPayment, 0));
  std::vector<std::string> notes;
  for (const auto& note : order.Notes) {
    notes.push_back(note->Note);
    for (const std::string& amount : AOrder.amountTexts)
      if (!amount.empty())
        for (auto at = note->Note.find(amount); at != std::string::npos; at = note->Note.find(amount, at))
          note->Note.erase(at, amount.size());
  }
  const std::string digest = TOrvLibHash::Sha256Hex(order.Fingerprint() + HowWritten(AOrder));
  for (std::size_t i = 0; i < notes.size(); ++i) order.Notes[i]->Note = std::move(notes[i]);
  std::size_t n = 0;
  for (double* a : amounts) *a = kept[n++];
  for (const auto& p : order.Payments) p->TotalPayment = kept[n++];
  std::swap(items, order.Items);
  order.Id = id;
  return digest;
}

TWrittenOrder TOrderImporter::Digest(TMappedOrder& AOrder) {
  // What is written of it: the mapped quote (whether new or linked) and how;
  // its header's digest only where it is needed (HeaderDigest).
  TOrvModelSalesOrder& order = *AOrder.order;
  const std::int64_t id = std::exchange(order.Id, 0);
  TWrittenOrder written;
  written.Digest =
      TOrvLibHash::Sha256Hex(order.Fingerprint() + HowWritten(AOrder) + std::to_string(AOrder.rewriteItems));
  order.Id = id;
  // What a write without the items leaves as it was: the lines and the
  // amounts that go with them (the order's total less its freight, so that a
  // change of the freight alone is one of the freight).
  std::string lines;
  auto add = [&](double AValue) { lines += FormatFloat("0.######", AValue) + ";"; };
  for (const auto& line : order.Items) {
    lines += line->Item->ItemBase->MainCode + "|" + line->Item->SKUCode + "|";
    for (const auto& size : line->Item->ItemBase->Attributes) lines += std::to_string(size->Order) + "|";
    for (const double value : {line->Amount, line->UnitatyValue, line->TotalItem, line->TotalSalesValue}) add(value);
  }
  for (const double value :
       {order.DiscountValue, order.TotalItemValue, order.TotalOrderValue - order.ShippingTotal, order.Taxes})
    add(value);
  written.Lines = TOrvLibHash::Sha256Hex(lines);
  written.Freight = order.ShippingTotal;
  written.PlatformOrder = AOrder.platformID;
  written.Status = TrimText(order.StatusID);
  written.StatusDescription = order.StatusDescription;
  return written;
}

namespace {

bool SameCents(double A, double B) { return std::llround(A * 100) == std::llround(B * 100); }

std::string Joined(const std::vector<std::string>& AParts) {
  std::string text;
  for (const std::string& p : AParts) text += (text.empty() ? "" : "; ") + p;
  return text;
}

std::string FreightChange(double AFrom, double ATo) {
  return "o frete, de " + FormatFloat("0.00", AFrom) + " para " + FormatFloat("0.00", ATo);
}

// The freight part of a quote changed in the ERP: its value, or who pays it
// (FRETE_CONTA) where the value stands.
std::string QuoteFreightChange(double AFrom, double ATo) {
  return SameCents(AFrom, ATo) ? std::string("a conta do frete (FRETE_CONTA)") : FreightChange(AFrom, ATo);
}

}  // namespace

std::optional<TIntegrationLogRow> TOrderImporter::TellChanges(const TMappedOrder& AOrder, const TChanges& AChanges) {
  const TOrvQuoteParts& platform = AChanges.platform;
  const TOrvQuoteParts& erp = AChanges.erp;
  const TOrvQuoteParts& written = AChanges.written;
  // What the platform changed that the quote did not take: a change of the
  // header is told where the operator changed the header too (a platform
  // that writes no header never tells one).
  const bool headerLeft = platform.Header && !written.Header && erp.Header;
  const bool itemsLeft = platform.Items && !written.Items;
  const bool freightLeft = platform.Freight && !written.Freight;
  std::vector<std::string> onPlatform;
  if (headerLeft) onPlatform.push_back("os dados do pedido (cliente, status, pagamento, observações)");
  if (itemsLeft) onPlatform.push_back("os itens ou seus valores (produtos, quantidades, preços, descontos)");
  if (freightLeft) onPlatform.push_back(FreightChange(AChanges.kept.Freight, AChanges.now.Freight));
  if (onPlatform.empty()) return std::nullopt;
  std::vector<std::string> inErp;
  if (erp.Header && headerLeft) inErp.push_back("os dados do orçamento (cliente, vendedor, pagamento, observações)");
  if (erp.Items && itemsLeft) inErp.push_back("os itens ou seus valores");
  if (erp.Freight && freightLeft)
    inErp.push_back(QuoteFreightChange(AChanges.keptQuote.Freight, AChanges.found.Freight));
  const std::string quote = std::to_string(AOrder.order->Id);
  std::string fate;
  if (!inErp.empty())
    fate = "No ERP o orçamento " + quote + " também foi alterado (" + Joined(inErp) +
           ") e fica como está no ERP: confira o orçamento com o pedido da plataforma";
  else if (!AOrder.rewrite)
    fate = "O orçamento " + quote + " não é gravado de novo a partir desta plataforma: confira o orçamento no ERP";
  else if (written.Header)
    fate = "O orçamento " + quote + " foi gravado de novo sem os itens, seus valores e o frete, que esta plataforma não "
           "grava depois da importação: confira o orçamento no ERP";
  else
    fate = "O orçamento " + quote + " não recebe os itens, seus valores nem o frete desta plataforma depois da "
           "importação: confira o orçamento no ERP";
  if (AChanges.adopted)
    fate += " (o orçamento não tinha registro do que o serviço gravou nele em ORV_PEDIDOS_GRAVADOS e foi tomado como "
            "estava no ERP)";
  return FClient.OrderRowOf(quote, AOrder.label, 0,
                            "MessageRet:  Pedido Nº " + AOrder.label + " mudou na plataforma depois de importado: " +
                                Joined(onPlatform) + ". " + fate);
}

bool TOrderImporter::RecordUnread(const TMappedOrder& AOrder, const std::string& AWhy) {
  // without its table nothing is written over nor pushed (its own row says so)
  if (FClient.RecordTableRow()) return false;
  const std::string quote = std::to_string(AOrder.order->Id);
  FClient.KeepDataUpdate();
  FClient.LogRefusedOrder(quote, AOrder.label,
                          "MessageRet:  Pedido Nº " + AOrder.label + " (orçamento " + quote +
                              ") não conferido: o registro do que o orçamento recebeu não pôde ser lido (" + AWhy +
                              "); o orçamento fica como está e o pedido é conferido na próxima passagem");
  return false;
}

bool TOrderImporter::Adopt(const TMappedOrder& AOrder, const TWrittenOrder& AWritten) {
  // Linked before what was written of it was kept: taken as it stands, never
  // written over (its operator may have edited it).
  const std::optional<TOrvQuoteDigests> found = FClient.QuoteDigests(AOrder.order->Id);
  if (!found) return true;  // the quote is gone
  TWrittenOrder record = AWritten;
  record.Quote = *found;
  record.Adopted = true;
  FClient.KeepWrittenOrder(AOrder.order->Id, record, AOrder.label);
  return true;
}

bool TOrderImporter::QuoteGone(const TMappedOrder& AOrder, std::int32_t AQuote, TWrittenOrder ANow) {
  // The operator's decision: the order is not made again; told once, with
  // what the platform changed since it was written, and the pass goes on.
  std::optional<TWrittenOrder> kept;
  try {
    kept = FClient.WrittenOrder(AQuote, true);
  } catch (const std::exception& e) {
    return RecordUnread(AOrder, e.what());
  }
  if (kept && kept->QuoteGone && kept->Digest == ANow.Digest) return true;
  std::vector<std::string> changed;
  if (kept && kept->Header != ANow.Header) changed.push_back("os dados do pedido (cliente, status, pagamento, observações)");
  if (kept && kept->Lines != ANow.Lines) changed.push_back("os itens ou seus valores (produtos, quantidades, preços, descontos)");
  if (kept && !SameCents(kept->Freight, ANow.Freight)) changed.push_back(FreightChange(kept->Freight, ANow.Freight));
  const std::string quote = std::to_string(AQuote);
  const std::string told =
      "MessageRet:  Pedido Nº " + AOrder.label + ": o orçamento " + quote +
      ", em que foi importado, foi apagado no ERP e o pedido não é importado de novo" +
      (changed.empty() ? std::string() : "; depois da importação mudou na plataforma: " + Joined(changed)) +
      ". Para importá-lo de novo, apague o registro do pedido em ORV_PEDIDOS_GRAVADOS (ORCAMENTO " + quote +
      ") e sua ligação em INTEGRACAO_PEDIDOS";
  ANow.QuoteGone = true;
  if (kept) ANow.Quote = kept->Quote, ANow.Adopted = kept->Adopted;
  FClient.KeepRecordRows(AQuote, TQuoteRecordRows{ANow, FClient.OrderRowOf(quote, AOrder.label, 0, told), std::nullopt, std::nullopt}, AOrder.label);
  return true;
}

bool TOrderImporter::Rewrite(TMappedOrder& AOrder, const TWrittenOrder& AWritten) {
  TOrvModelSalesOrder& order = *AOrder.order;
  if (!AOrder.readWhole) return true;
  std::optional<TWrittenOrder> kept;
  try {
    kept = FClient.WrittenOrder(order.Id);
  } catch (const std::exception& e) {
    return RecordUnread(AOrder, e.what());
  }
  // (a record kept without its platform order is kept again with it, so the
  // read-ahead by id finds it)
  const bool platformOrderMissing = kept && kept->PlatformOrder <= 0 && AWritten.PlatformOrder > 0 &&
                                    AWritten.PlatformOrder <= std::numeric_limits<std::int32_t>::max();
  if (kept && kept->Quote && kept->Digest == AWritten.Digest && !platformOrderMissing) {
    // a record of an older release names no status: the quote gets the
    // order's where it has none
    if (!kept->Status && !TrimText(order.StatusID).empty())
      FClient.WriteStatusOwed(order.Id, order.StatusID, order.StatusDescription, AOrder.label, true);
    return true;
  }
  // a quote that became a sales order is the ERP's: never written again
  if (FClient.IsQuoteConverted(order.Id)) return true;
  if (kept && kept->Partial) {
    // changed: the whole record
    try {
      kept = FClient.WrittenOrder(order.Id, true);
    } catch (const std::exception& e) {
      return RecordUnread(AOrder, e.what());
    }
  }
  TWrittenOrder now = AWritten;
  now.Header = kept && !AOrder.headerRead ? kept->Header : HeaderDigest(AOrder);
  if (kept && !FClient.QuoteDigests(order.Id)) return QuoteGone(AOrder, static_cast<std::int32_t>(order.Id), now);
  if (!kept || !kept->Quote) return Adopt(AOrder, now);

  // What the platform changed since the quote was last written, and what of
  // it the platform writes: each part only while it holds what was written
  // (the writer checks under the quote's lock), the rest left as the ERP has it.
  TChanges c;
  c.kept = *kept;
  c.now = now;
  c.keptQuote = c.found = *kept->Quote;
  c.platform = {kept->Header != now.Header, kept->Lines != now.Lines, !SameCents(kept->Freight, now.Freight)};
  c.adopted = kept->Adopted;
  // an adopted quote takes the platform's change as any other, where it
  // still holds what was adopted
  const bool header = AOrder.rewrite, items = header && AOrder.rewriteItems;
  const TOrvQuoteParts ask{c.platform.Header && header, c.platform.Items && items, c.platform.Freight && items};
  TWrittenOrder record;
  // What the write did makes the record and the row of what it did not take,
  // kept in the write's own transaction.
  auto rowsOf = [&](const TQuoteWriteOutcome& AOutcome) {
    c.written = AOutcome.Written.value_or(ask);
    std::optional<TOrvQuoteDigests> after = AOutcome.After;
    if (AOutcome.Found) c.found = *AOutcome.Found;
    if (!AOutcome.Found || !after) {
      // (a writer that does not tell what the quote held)
      const std::optional<TOrvQuoteDigests> now = FClient.QuoteDigests(order.Id);
      if (now && !AOutcome.Found) c.found = *now;
      if (!after) after = now.value_or(c.found);
    }
    c.erp = PartsChanged(c.keptQuote, c.found);
    // What the quote holds of the service's: the parts written as they are
    // now, the others as they were written.
    record = now;
    record.Adopted = kept->Adopted;
    // the status goes with the header: where it was not tried, what the
    // record held of it stands (an owed one is tried again from there)
    if (!ask.Header)
      record.Status = kept->Status, record.StatusDescription = kept->StatusDescription,
      record.StatusRetry = kept->StatusRetry, record.StatusUnmapped = kept->StatusUnmapped,
      record.StatusBefore = kept->StatusBefore;
    record.StatusRefusal = kept->StatusRefusal;
    record.AddressOwed = kept->AddressOwed;  // (the header's write tells what came of it)
    record.Quote = InPresentForm(*kept->Quote, c.found);
    if (c.written.Header) record.Quote->Header = after->Header;
    // (a header written moves the lines' columns it implies, on lines the
    // operator left as written, even where the header's discount was edited)
    if (c.written.Items || (c.written.Header && !c.erp.Items)) record.Quote->Items = after->Items;
    if (c.written.Items || (c.written.Header && !LinesChanged(c.keptQuote, c.found, c.erp)))
      record.Quote->Lines = after->Lines;
    if (c.written.Freight) record.Quote->Freight = after->Freight, record.Quote->FreightPart = after->FreightPart;
    // told once: the record then holds the change
    return TQuoteRecordRows{record, TellChanges(AOrder, c), std::nullopt, std::nullopt};
  };
  if (ask.Any()) {
    // A rewrite the ERP refuses has its row, which says why.
    if (!FClient.UpdateSalesOrderQuote(order, AOrder.classification, ask, kept->Quote, AOrder.rewriteCustomer,
                                       AOrder.saveDeliveryAddress, rowsOf)) {
      FClient.LogRefusedOrder(std::to_string(order.Id), AOrder.label,
                              "MessageRet:  Pedido Nº " + AOrder.label + " não gravado: " + FClient.LastQuoteRefusal());
      return false;
    }
    if (FClient.LastQuoteOutcome().Written.value_or(ask).Any()) ++FCounts.rewritten;
    if (ask.Header) FClient.TellUnmapped(AOrder);
  } else {
    const std::optional<TOrvQuoteDigests> found = FClient.QuoteDigests(order.Id);
    if (!found) return true;  // the quote is gone
    FClient.KeepRecordRows(order.Id, rowsOf(TQuoteWriteOutcome{TOrvQuoteParts{false, false, false}, found, found}),
                           AOrder.label);
  }
  // (the status, the service's own row, went with the header's write even
  // where the operator's header was left)
  if (ask.Header && !FClient.LastQuoteWhole() && !FClient.RecordKeptWithQuote()) {
    // its status refused: owed (a writer that keeps the record with the quote kept it so)
    record.StatusRetry = Now() + TOrvFactoryIntegrationBase::kStatusRetry.count() / (24.0 * 60);
    FClient.KeepWrittenOrder(order.Id, record, AOrder.label);
  }
  if (!ask.Header && !kept->Status && !TrimText(order.StatusID).empty())
    FClient.WriteStatusOwed(order.Id, order.StatusID, order.StatusDescription, AOrder.label, true);
  return true;
}

namespace {

// A moment kept as text among the run's cursors.
std::string MomentText(TDateTime AValue) { return std::to_string(AValue); }
TDateTime MomentOf(const std::string& AText) { return std::strtod(AText.c_str(), nullptr); }

}  // namespace

void TOrderImporter::PayOwedStatuses(const std::set<std::string>& AListed) {
  if (FClient.RecordTableMissing()) return;
  // those an older release lost are looked for on a run's first pass, then
  // every kStatusRetry (each read of them is a scan of the records)
  const std::string key = CursorKey(std::string(1, '\x1e') + "status");
  const std::shared_ptr<TOrderCursors>& cursors = FClient.OrderCursors();
  const std::optional<std::string> next = cursors ? cursors->Find(key) : std::nullopt;
  const bool found = !next || MomentOf(*next) <= Now();
  std::vector<TOwedStatus> owed;
  try {
    owed = FClient.OwedStatuses(found, FAdapter.ReadsOrdersById(), kOwedPerPass);
  } catch (const std::exception& e) {
    if (!FClient.RecordTableRow())
      FClient.LogOncePerRun("PEDI", "-1", "ORV_PEDIDOS_GRAVADOS",
                            std::string("MessageRet:  Os status devidos aos orçamentos (ORV_PEDIDOS_GRAVADOS) não "
                                        "puderam ser lidos: ") +
                                e.what() + "; são lidos de novo na próxima passagem");
    return;
  }
  // (a full answer may leave more: looked for again on the next pass)
  if (found && cursors && owed.size() < static_cast<std::size_t>(kOwedPerPass))
    cursors->Keep(key, MomentText(Now() + TOrvFactoryIntegrationBase::kStatusRetry.count() / (24.0 * 60)));
  // the delivery addresses owed, at the pace of the statuses lost
  if (found) {
    try {
      for (const TOwedAddress& a : FClient.OwedAddresses(kOwedPerPass)) {
        if (FClient.PassCut()) return;
        FClient.WriteAddressOwed(a);
      }
    } catch (const std::exception&) {
      // (read again at the next look)
    }
  }
  // the records done with go once a day (and on a run's first pass)
  const std::string prune = CursorKey(std::string(1, '\x1e') + "prune");
  if (const std::optional<std::string> at = cursors ? cursors->Find(prune) : std::nullopt;
      !at || MomentOf(*at) <= Now()) {
    if (cursors) cursors->Keep(prune, MomentText(Now() + 1));
    FClient.PruneRecords();
  }
  for (const TOwedStatus& o : owed) {
    if (FClient.PassCut()) return;
    const std::string id = std::to_string(o.PlatformOrder);
    if (o.Status) {
      FClient.WriteStatusOwed(o.Quote, *o.Status, o.Description, id, false);
      continue;
    }
    if (AListed.count(id)) continue;  // its list brought it this pass
    StatusFromPlatform(o);
  }
}

void TOrderImporter::StatusFromPlatform(const TOwedStatus& AOwed) {
  // The platform's order read by its id: not listed, it holds no stamp, and
  // it is looked at again no sooner than kStatusRetry whatever comes of it.
  try {
    FClient.PostponeStatus(AOwed.Quote);
  } catch (const std::exception&) {
    return;  // (read again on the next pass, as the record says)
  }
  const bool stampKept = FClient.DataUpdateKept();
  TListedOrder listed;
  listed.id = listed.label = std::to_string(AOwed.PlatformOrder);
  const TOrderDetail detail = FAdapter.ReadOrder(listed);
  if (detail.kind == TOrderDetail::Kind::Read && json::HoldsOnlyUtf8(detail.order)) {
    try {
      TMappedOrder mapped = FMapper.MapOrder(listed, detail.order);
      if (mapped.label.empty()) mapped.label = listed.label;
      std::size_t left = 0;
      const bool ours = mapped.kind == TMappedOrder::Kind::Quote && mapped.order->Id == AOwed.Quote &&
                        FAdapter.AcknowledgedStatus() &&
                        TrimText(mapped.order->StatusID) == *FAdapter.AcknowledgedStatus();
      if (ours) {
        // The status the service set when it took the order, not the
        // shop's: what the order was when it came in is not known. Said
        // once; the record then names no status to look for.
        const std::string quote = std::to_string(AOwed.Quote);
        FClient.LogRefusedOrder(quote, mapped.label,
                                "MessageRet:  Pedido Nº " + mapped.label + " (orçamento " + quote +
                                    "): o status do orçamento não é gravado: o pedido está na plataforma com o "
                                    "status \"" + *FAdapter.AcknowledgedStatus() +
                                    "\", que o serviço gravou ao importá-lo, e o status que tinha ao chegar não é "
                                    "conhecido; informe o status do orçamento no ERP");
        FClient.WriteStatusOwed(AOwed.Quote, "", "", mapped.label, true);
      } else if (mapped.kind == TMappedOrder::Kind::Quote && mapped.order->Id == AOwed.Quote &&
                 !AmountsFault(*mapped.order)) {
        Write(mapped, Digest(mapped), left);
      }
    } catch (const std::exception& e) {
      FClient.LogRefusedOrder(std::to_string(AOwed.Quote), listed.label,
                              "MessageRet:  Pedido Nº " + listed.label + " (orçamento " + std::to_string(AOwed.Quote) +
                                  "): o status do pedido não pôde ser conferido (" + e.what() +
                                  "); é conferido de novo em " +
                                  std::to_string(TOrvFactoryIntegrationBase::kStatusRetry.count()) + " minutos");
    }
  } else if (detail.kind != TOrderDetail::Kind::Read && !FClient.PassCut()) {
    FClient.LogRefusedOrder(std::to_string(AOwed.Quote), listed.label,
                            "MessageRet:  Pedido Nº " + listed.label + " (orçamento " + std::to_string(AOwed.Quote) +
                                "): o status do pedido não pôde ser conferido: " +
                                (detail.what.empty() ? std::string("o pedido") : detail.what) +
                                (detail.resource.empty() ? "" : " (" + detail.resource + ")") +
                                " não pôde ser lido (" + detail.why + "); é conferido de novo em " +
                                std::to_string(TOrvFactoryIntegrationBase::kStatusRetry.count()) + " minutos");
  }
  FClient.KeepDataUpdateAsBefore(stampKept);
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
  std::int64_t linked = 0;
  if (std::int64_t id = 0; TryStrToInt64(AOrder.id, id)) linked = FClient.ReadAheadQuote(id);
  try {
    TMappedOrder mapped = FMapper.MapOrder(AOrder, detail.order);
    if (mapped.order->Id > 0) linked = mapped.order->Id;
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
    if (linked > 0)  // imported before: its quote stands
      FClient.LogRefusedOrder(std::to_string(linked), AOrder.label,
                              "MessageRet:  Pedido Nº " + AOrder.label + " (orçamento " + std::to_string(linked) +
                                  ") não conferido: " + e.what() + "; fica para a próxima passagem");
    else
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
    // Without the record's table (RecordTableRow says why) nothing of it is
    // checked nor written over, and so nothing acknowledged: it stays listed.
    if (FClient.RecordTableMissing() || !Rewrite(AOrder, AWritten)) {
      ++FCounts.waiting;
      FClient.KeepDataUpdateForWaitingOrder();
      return;
    }
    if (FAdapter.PushOrder(AOrder, linked, false)) ++ALeft;
    return;
  }
  // an order whose quote the operator deleted is not made again
  std::int32_t gone = 0;
  try {
    gone = FClient.GoneQuoteOf(AOrder.platformID);
  } catch (const std::exception& e) {
    // it waits (without the record's table nothing is imported)
    RecordUnread(AOrder, e.what());
    ++FCounts.waiting;
    return;
  }
  if (gone > 0) {
    TWrittenOrder now = AWritten;
    now.Header = HeaderDigest(AOrder);
    if (!QuoteGone(AOrder, gone, now)) ++FCounts.waiting;
    return;
  }
  // nothing is imported that could not be recorded (RecordTableRow says why)
  if (FClient.RecordTableMissing()) {
    ++FCounts.waiting;
    return;
  }
  if (FClient.WaitsForUnknownProducts(order, "-1", AOrder.label)) {
    ++FCounts.waiting;
    FClient.KeepDataUpdateForWaitingOrder();
    return;
  }
  bool pushed = false;
  // (read before the writer fills the order's customer and quote)
  TWrittenOrder record = AWritten;
  record.Header = HeaderDigest(AOrder);
  // kept in the quote's own transaction, with what the quote holds as written
  auto rowsOf = [&](const TQuoteWriteOutcome& AOutcome) {
    record.Quote = AOutcome.After;
    if (!record.Quote) record.Quote = FClient.QuoteDigests(order.Id);  // (a writer that does not tell)
    return TQuoteRecordRows{record, std::nullopt, std::nullopt, std::nullopt};
  };
  const bool written = FClient.SaveSalesOrderQuote(
      order,
      [&] {
        if (AOrder.afterImport) AOrder.afterImport(order);
        if (AOrder.importedMessage)
          FClient.LogImportedOrder(std::to_string(order.Id), AOrder.label, AOrder.importedMessage(order.Id));
        pushed = FAdapter.PushOrder(AOrder, order.Id, true);
      },
      AOrder.platformID, AOrder.sendEmail, AOrder.classification, !AOrder.validateItems, AOrder.updateCustomer,
      AOrder.saveDeliveryAddress, rowsOf);
  if (!written) {
    ++FCounts.waiting;
    FClient.KeepDataUpdateForWaitingOrder();
    return;
  }
  ++FCounts.imported;
  FClient.TellUnmapped(AOrder);
  if (!FClient.LastQuoteWhole() && !FClient.RecordKeptWithQuote()) {
    // its status refused: owed (a writer that keeps the record with the quote kept it so)
    record.StatusRetry = Now() + TOrvFactoryIntegrationBase::kStatusRetry.count() / (24.0 * 60);
    FClient.KeepWrittenOrder(order.Id, record, AOrder.label);
  }
  if (pushed) ++ALeft;
}

}  // namespace orv
