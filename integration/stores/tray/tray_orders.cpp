// Tray's orders: listed per status, read whole, mapped to quotes, their
// status pushed back.
#include <algorithm>

#include "tray/tray_commerce_rest_v1.h"
#include "tray/tray_parse.h"
#include "debug_files.h"
#include "json_text.h"
#include "model_sales_order.h"
#include "base/order_amounts.h"
#include "base/store_address.h"
#include "base/store_json_read.h"
#include "queries/qry_integration_order_status.h"
#include "queries/query_read.h"
#include "format_settings.h"
#include "sql_text.h"
#include "text_utils.h"

namespace orv {

using namespace tray;

namespace {

// ---- the customer

void AddAddress(TOrvModelPeople& p, const json::Object& c, std::int32_t type) {
  AddStoreAddress(p, {.type = type,
                      .street = Str(c, "address"),
                      .number = Str(c, "number"),
                      .complement = Str(c, "complement"),
                      .neighborhood = Str(c, "neighborhood"),
                      .zipCode = Str(c, "zip_code"),
                      .city = Str(c, "city"),
                      .state = Str(c, "state")});
}

void AddPhone(TOrvModelPeople& p, const std::string& number, std::int32_t type) {
  auto& phone = p.AddPhone();
  phone.PhoneType->Id = type;
  phone.Ddi = 55;
  phone.Ddd = static_cast<std::int16_t>(TOrvTrayCommerceRESTV1::PhoneAreaCode(number));
  phone.Number = TOrvTrayCommerceRESTV1::PhoneLocalNumber(number);
  phone.ExtensionLine.clear();
}

// The customer's addresses: its own (type 1), billing (2) and delivery (3)
// ones; the one the order ships to (AShipsTo, its id) the first delivery
// address. Its recipient, when it names one.
void FillCustomer(TOrvModelPeople& p, const json::Object& c, std::int32_t segment, const std::string& AShipsTo,
                  std::string& ARecipient) {
  p.NickName = UpperCase(Str(c, "nickname"));
  if (Int64(c, "type") == 1) {
    p.FullName = UpperCase(Str(c, "company_name"));
    p.FedCode = DigitsInt64(Str(c, "cnpj"));
    p.FedUnit = Str(c, "state_inscription");
    p.KindPerson = 2;
  } else {
    p.FullName = UpperCase(Str(c, "name"));
    p.FedCode = DigitsInt64(Str(c, "cpf"));
    p.FedUnit = Str(c, "rg");
    p.KindPerson = 1;
  }
  if (TrimText(p.NickName).empty()) p.NickName = p.FullName;
  p.Nationality = 1;
  p.DateOfBirth = TOrvTrayCommerceRESTV1::TrayStrToDate(Str(c, "birth_date"));
  p.Active = true;
  p.Segment = segment;
  AddAddress(p, c, 1);
  const auto addresses = Wrapped(&c, "CustomerAddresses", "CustomerAddress");
  const json::Object* shipsTo = nullptr;
  for (const json::Object* a : addresses)
    if (!AShipsTo.empty() && TrimText(Str(a, "id")) == AShipsTo) shipsTo = a;
  if (shipsTo) AddAddress(p, *shipsTo, 3);
  for (const json::Object* a : addresses) {
    if (a == shipsTo) continue;
    AddAddress(p, *a, Int64(*a, "type") == 1 ? 3 : 2);
    if (!shipsTo && Int64(*a, "type") == 1 && ARecipient.empty()) ARecipient = Str(a, "recipient");
  }
  if (shipsTo) ARecipient = Str(shipsTo, "recipient");
  const std::string phone = Str(c, "phone"), cell = Str(c, "cellphone");
  if (!phone.empty())
    AddPhone(p, phone, 1);
  else if (!cell.empty())
    AddPhone(p, cell, 1);
  if (!cell.empty()) AddPhone(p, cell, 3);
  if (const std::string email = Str(c, "email"); !email.empty()) {
    auto& e = p.AddEmail();
    e.Email = LowerCase(email);
    e.OrderBy = 1;
  }
}

}  // namespace

void TOrvTrayCommerceRESTV1::SyncSalesOrder() { TOrderImporter(*this, *this, *this).Run(); }

// ORDER_STATUS's entries (separated by ";", each trimmed; an empty one refuses
// the setting, OrderStatusList), each
// matched to one of the store's statuses ("orders/statuses") by its name as
// the store shows it (in any case) or its id; the store's list filter takes
// the status's own name.
bool TOrvTrayCommerceRESTV1::SettingsTaken() {
  FListings.clear();
  const auto listed = OrderStatusList(';', "os status da loja, por nome ou id, separados por ponto e vírgula");
  if (!listed) return false;
  const std::vector<std::string>& entries = *listed;
  if (entries.empty()) return true;  // nothing to import

  struct Status {
    std::string id, name;
  };
  std::vector<Status> statuses;
  for (std::int64_t page = 1; page <= kMaxStatusPages; ++page) {
    const auto answer = OrderListObject(
        Get("orders/statuses", {{"page", std::to_string(page)}, {"limit", std::to_string(kOrdersPerPage)}}));
    if (!answer) return false;  // its row is the request's; the pass reads again next time
    const auto found = Wrapped(&*answer, "OrderStatuses", "OrderStatus");
    for (const json::Object* status : found)
      statuses.push_back({TrimText(Str(status, "id")), TrimText(Str(status, "status"))});
    if (IsLastPage(*answer, page, found.size())) break;
  }

  std::string refused;
  for (const std::string& entry : entries) {
    const auto match = std::find_if(statuses.begin(), statuses.end(), [&](const Status& s) {
      return !s.name.empty() && (s.id == entry || SameText(s.name, entry));
    });
    if (match == statuses.end())
      refused += (refused.empty() ? "\"" : ", \"") + entry + "\"";
    else if (std::find(FListings.begin(), FListings.end(), match->name) == FListings.end())
      FListings.push_back(match->name);
  }
  if (!refused.empty()) {
    std::string known;
    for (const Status& s : statuses) known += (known.empty() ? "" : ", ") + s.name + " (" + s.id + ")";
    KeepDataUpdate();
    LogOncePerRun("PEDI", "-1", "ORDER_STATUS",
                  "MessageRet:  ORDER_STATUS " + refused +
                      ": nenhum status da loja com esse nome ou id; informe os status separados por \";\", pelo "
                      "nome como a loja os mostra ou pelo id (status da loja: " +
                      (known.empty() ? std::string("nenhum") : known) +
                      "); os pedidos desse status não são lidos e DATA_UPDATE fica onde está");
  }
  return !FListings.empty();
}

std::vector<std::string> TOrvTrayCommerceRESTV1::OrderListings() { return FListings; }

std::string TOrvTrayCommerceRESTV1::ListingName(const std::string& AListing) const {
  return "orders?status=" + http::EncodeQueryValue(AListing);
}

TOrderPage TOrvTrayCommerceRESTV1::ListOrders(const std::string& AListing, const std::string& ACursor) {
  TOrderPage result;
  const TPageCursor at = TPageCursor::Parse(ACursor);
  const auto answer = OrderListObject(Get(
      "orders", {{"status", AListing}, {"page", std::to_string(at.page)}, {"limit", std::to_string(kOrdersPerPage)}}));
  if (!answer) return result;
  if (!Arr(*answer, "Orders")) {
    Log("JSON", std::to_string(GetStatusCode()), "orders", 0,
        "Lista não lida: resposta sem \"Orders\"" + std::string(1, kCR) + " Resource: " + ListingName(AListing));
    return result;
  }
  const auto orders = Wrapped(&*answer, "Orders", "Order");
  for (const json::Object* order : orders) {
    TListedOrder listed;
    listed.id = listed.label = TrimText(Str(order, "id"));
    if (listed.id.empty()) continue;  // nothing to read it by
    listed.badText = !json::HoldsOnlyUtf8(json::Value(*order));
    result.orders.push_back(std::move(listed));
  }
  result.read = true;
  result.last = IsLastPage(*answer, at.page, orders.size());
  // The page size is the store's ("paging"."limit"), whatever was asked.
  std::int64_t size = 0;
  if (!TryStrToInt64(TrimText(Str(Obj(*answer, "paging"), "limit")), size) || size <= 0)
    size = static_cast<std::int64_t>(orders.size());
  result.next = TPageCursor{at.page + 1, size}.Text();
  return result;
}

std::string TOrvTrayCommerceRESTV1::ResumeCursor(const std::string& ANext, std::size_t AOrdersLeft) const {
  return TPageCursor::Parse(ANext).Resume(AOrdersLeft).Text();
}

bool TOrvTrayCommerceRESTV1::IsLastPage(const json::Object& AAnswer, std::int64_t APage, std::size_t ACount) {
  if (ACount == 0) return true;
  const json::Object* paging = Obj(AAnswer, "paging");
  std::int64_t total = 0, limit = 0;
  if (paging && TryStrToInt64(TrimText(Str(paging, "total")), total) &&
      TryStrToInt64(TrimText(Str(paging, "limit")), limit) && limit > 0)
    return APage * limit >= total;
  return static_cast<std::int64_t>(ACount) < kOrdersPerPage;
}

// The order as "orders/<id>/complete" gives it, with what mapping it needs
// besides: its customer when the order has none, and each line's product
// and variation records:
//   {"Order": {...}, "Customer": {...}, "Products": {"<id>": {...} or null},
//    "Variants": {"<id>": {...}}}
// A record the store refuses for good (a 404) is null or absent, and the
// mapper names what is missing; any other failure leaves the order for the
// next pass. An order already linked to a quote is not read again:
// {"Order": {"id": ...}, "linkedQuote": n}, and its status is pushed again.
TOrderDetail TOrvTrayCommerceRESTV1::ReadOrder(const TListedOrder& AOrder) {
  TOrderDetail failed;
  auto fail = [&](const std::string& AWhat, const std::string& AResource, const std::string& AWhy, bool ATransient) {
    failed.what = AWhat;
    failed.resource = AResource;
    failed.why = AWhy;
    failed.transient = ATransient;
    return failed;
  };
  // Why the last request failed.
  auto requestFailed = [&] { return LastRequestFailure().empty() ? std::string("sem resposta") : LastRequestFailure(); };
  std::int64_t id = 0;
  if (!TryStrToInt64(AOrder.id, id) || id <= 0)
    return fail("o pedido", "", "o código do pedido não é um número", false);
  try {
    if (const std::int32_t quote =
            GetQuoteIDByPlatformOrder(id, static_cast<std::int32_t>(Auth().CompanyID), Auth().EnviromentID);
        quote > 0) {
      json::Object order, linked;
      order.Add("id", AOrder.id);
      linked.Add("Order", std::move(order));
      linked.Add("linkedQuote", static_cast<std::int64_t>(quote));
      return TOrderDetail::Of(json::Value(std::move(linked)));
    }
  } catch (const std::exception& e) {
    return fail("o vínculo do pedido", "", e.what(), true);
  }

  const std::string resource = "orders/" + Seg(AOrder.id) + "/complete";
  if (!Get(resource)) return fail("o pedido", resource, requestFailed(), !IsStatusRefusedForGood(GetStatusCode()));
  auto answer = GetResponseJsonKeepingBadText();
  const json::Object* o = answer && answer->IsObject() ? Obj(answer->AsObject(), "Order") : nullptr;
  if (!o) return fail("o pedido", resource, "resposta sem \"Order\" em JSON", true);
  json::Object whole;
  whole.Add("Order", json::Value(*o));
  if (!json::HoldsOnlyUtf8(*answer)) return TOrderDetail::Of(json::Value(std::move(whole)));  // set aside

  // A record of the store: none when it refuses it for good; a failure
  // otherwise.
  std::string failedWhat, failedResource, failedWhy;
  auto record = [&](const std::string& AWhat, const std::string& AResource,
                    const char* AMember) -> std::optional<std::optional<json::Value>> {
    failedWhat = AWhat;
    failedResource = AResource;
    if (!Get(AResource)) {
      if (IsStatusRefusedForGood(GetStatusCode())) return std::optional<json::Value>();
      failedWhy = requestFailed();
      return std::nullopt;
    }
    const auto read = GetResponseJsonObject();
    const json::Object* inner = read ? Obj(*read, AMember) : nullptr;
    if (!inner) {
      failedWhy = read ? "resposta sem \"" + std::string(AMember) + "\"" : std::string("resposta que não é JSON");
      return std::nullopt;
    }
    return std::optional<json::Value>(json::Value(*inner));
  };
  auto failedRecord = [&] { return fail(failedWhat, failedResource, failedWhy, true); };

  if (!Obj(*o, "Customer")) {
    if (const std::string customer = TrimText(Str(*o, "customer_id")); !customer.empty()) {
      const auto read = record("o cliente", "customers/" + Seg(customer), "Customer");
      if (!read) return failedRecord();
      if (*read) whole.Add("Customer", std::move(**read));
    }
  }
  json::Object products, variants;
  for (const json::Object* item : Wrapped(o, "ProductsSold", "ProductsSold")) {
    const std::string variant = TrimText(Str(item, "variant_id"));
    if (!variant.empty() && variant != "0" && !variants.Find(variant)) {
      const auto read = record("a variação " + variant, "products/variants/" + Seg(variant), "Variant");
      if (!read) return failedRecord();
      if (*read) variants.Add(variant, std::move(**read));
    }
    const std::string product = TrimText(Str(item, "product_id"));
    if (!products.Find(product)) {
      const auto read = record("o produto " + product, "products/" + Seg(product), "Product");
      if (!read) return failedRecord();
      products.Add(product, *read ? std::move(**read) : json::Value());
    }
  }
  whole.Add("Products", std::move(products));
  whole.Add("Variants", std::move(variants));
  return TOrderDetail::Of(json::Value(std::move(whole)));
}

TMappedOrder TOrvTrayCommerceRESTV1::MapOrder(const TListedOrder&, const json::Value& AOrder) {
  TMappedOrder mapped;
  mapped.kind = TMappedOrder::Kind::Done;
  const json::Object* whole = AOrder.IfObject();
  const json::Object* o = whole ? Obj(*whole, "Order") : nullptr;
  if (!o) return mapped;
  const std::string orderText = TrimText(Str(*o, "id"));
  std::int64_t orderID = 0;
  if (!TryStrToInt64(orderText, orderID) || orderID <= 0) return mapped;
  TOrvIntegrationAuth& a = Auth();
  TOrvModelSalesOrder& order = *mapped.order;
  mapped.platformID = orderID;
  order.IntegrationID = FormatFloat("000000", static_cast<long double>(orderID));
  mapped.label = order.IntegrationID;
  if (const std::int64_t linked = Int64(*whole, "linkedQuote"); linked > 0) {
    // Listed again: its status never took; pushed again, its quote kept.
    order.Id = linked;
    mapped.kind = TMappedOrder::Kind::Quote;
    mapped.rewrite = false;
    mapped.readWhole = false;
    return mapped;
  }

  order.Id = 0;
  order.DateIssue = TrayStrToDate(Str(*o, "date"));
  order.DeliveryDate = TrayStrToDate(Str(*o, "estimated_delivery_date"));
  order.Company->Id = a.CompanyID;
  order.People->Id = -1;
  order.AmountTotal = 0;
  order.ItemsNumber = 0;
  order.PercDiscount = 0;
  order.Taxes = Num(*o, "taxes");
  order.ShippingTotal = Num(*o, "shipment_value");
  order.TotalItemValue = Num(*o, "partial_total");
  order.DiscountValue = Num(*o, "discount");
  order.PriceList->Id = a.DefaultPriceList;
  order.PriceList->UpdatePrice = false;
  order.TotalOrderValue = Num(*o, "total");
  if (const json::Object* coupon = Obj(*o, "coupon"); coupon && Num(*coupon, "discount") > 0)
    order.DiscountValue += Num(*coupon, "discount");
  // The payment form's rate below 0 is a discount; above 0 it is a charge the
  // total holds, as the taxes are, no discount.
  if (const double rate = Num(*o, "payment_method_rate"); rate < 0)
    order.DiscountValue -= rate;
  else
    order.Taxes += rate;
  if (order.DiscountValue > 0 && order.TotalItemValue > 0)
    order.PercDiscount = order.DiscountValue / order.TotalItemValue * 100;

  // The customer: in the order, else as read by its id. Without one the
  // quote could not find or make its customer: the order waits.
  const json::Object* customer = Obj(*o, "Customer");
  if (!customer) customer = Obj(*whole, "Customer");
  if (!customer) {
    LogRefusedOrder(orderText, "", "Pedido: " + orderText + " sem os dados do cliente; não importado.");
    mapped.kind = TMappedOrder::Kind::Waits;
    return mapped;
  }
  std::string recipient;
  FillCustomer(*order.People, *customer, a.CodigoSegmento, TrimText(Str(Obj(*o, "CustomerAddress"), "id")), recipient);
  // The store's status: its id (OrderStatus.id, as ORDER_SYNC names one),
  // its name described; an answer without OrderStatus gives only the name
  // ("status"), which a mapping row then names.
  const json::Object* status = Obj(*o, "OrderStatus");
  order.StatusID = TrimText(Str(status, "id"));
  order.StatusDescription = TrimText(Str(*o, "status"));
  if (order.StatusID.empty()) order.StatusID = order.StatusDescription;

  std::int32_t noteOrder = 0;
  auto addNote = [&](const std::string& format, const std::string& value) {
    const std::string v = TrimText(value);
    if (v.empty()) return;
    auto& note = order.AddNote();
    note.Order = ++noteOrder;
    note.Note = format.empty() ? v : ReplaceAll(format, "%s", v);
  };
  addNote("Ponto de Venda: %s", Str(*o, "point_sale"));
  addNote("Tipo Frete: %s", Str(*o, "shipment"));
  addNote("Destinatário: %s", recipient);
  addNote("Nota da Loja: %s", Str(*o, "store_note"));
  addNote("Nota do Cliente: %s", Str(*o, "customer_note"));
  if (const std::string coupon = TrimText(Str(*o, "discount_coupon")); !coupon.empty())
    addNote("Cupom de Desconto(s): %s", coupon);
  const auto payments = Wrapped(o, "Payment", "Payment");
  const json::Object* payment = payments.empty() ? nullptr : payments.front();
  if (payment)
    addNote(Str(payment, "payment_method_id") + " - " + Str(payment, "method") + ": %s", Str(payment, "note"));

  // The items as the store sent them, for support.
  if (const json::Value* sold = Member(*o, "ProductsSold")) SaveDebugFile("items.json", json::Write(*sold));
  // A size sold as a variation is resolved first by the variation's own
  // record (its reference and bar code), then by its product's reference
  // and the size the line names; a line of no variation by its product. A
  // product the store does not know, or one the ERP lacks, keeps the order
  // waiting with a row.
  const json::Object* products = Obj(*whole, "Products");
  const json::Object* variants = Obj(*whole, "Variants");
  std::string unknown;
  for (const json::Object* item : Wrapped(o, "ProductsSold", "ProductsSold")) {
    const std::string productID = TrimText(Str(item, "product_id"));
    const std::string variantID = TrimText(Str(item, "variant_id"));
    TOrderLineProduct resolved;
    std::string reference, ean;
    // Its reference ("CAM001-M": product and size), else its bar code.
    auto resolve = [&](const json::Object* record) {
      reference = Str(record, "reference");
      ean = Str(record, "ean");
      resolved = ResolveOrderLine("", GetSyncedProdutoByOriginal(reference, reference));
      if (resolved.Code.empty() && !TrimText(ean).empty()) resolved = ResolveOrderLine("", ean);
    };
    const json::Object* variant = variants ? Obj(*variants, variantID) : nullptr;
    if (variant) resolve(variant);
    if (resolved.Code.empty()) {
      const json::Object* product = products ? Obj(*products, productID) : nullptr;
      if (!product) {
        unknown += (unknown.empty() ? "" : ", ") + productID;
        continue;
      }
      const std::string variantEan = ean;
      resolve(product);
      if (!TrimText(variantEan).empty()) ean = variantEan;
    }
    // A record that named the product and not its size (a variation whose
    // reference is its parent's code): the size the line names ("Sku": type,
    // value), else the one its variation record names.
    for (const json::Object* sized : {item, variant})
      if (const json::Array* sizes = sized ? Arr(*sized, "Sku") : nullptr; sizes && !resolved.Code.empty())
        for (const json::Value& e : *sizes)
          if (const json::Object* size = e.IfObject(); size && resolved.GridPosition == 0)
            resolved.GridPosition = GetGridPositionBySize(resolved.Code, TrimText(Str(size, "value")));
    if (resolved.Code.empty()) {
      unknown += (unknown.empty() ? "" : ", ") + productID + " (\"" + reference + "\")";
      continue;
    }
    auto& line = order.AddItem();
    line.Sequence = static_cast<std::int32_t>(Int64(*item, "order_id"));
    line.Item->ItemBase->Id = Int64(*item, "product_id");
    SetLineProduct(line, resolved);
    line.Item->Id = Int64(*item, "variant_id");
    line.Item->BarCode = ean;
    const double quantity = Num(*item, "quantity"), price = Num(*item, "price");
    SetLineAmounts(line, quantity, price, quantity * price, 0);
  }

  if (!unknown.empty()) {
    LogRefusedOrder(orderText, "",
        "Pedido: " + orderText + " não importado: produto " + unknown +
            " não localizado na loja ou no cadastro de produtos; o pedido aguarda o cadastro");
    mapped.kind = TMappedOrder::Kind::Waits;
    return mapped;
  }

  if (payment) order.FormPaymentCode = PaymentChargeType(Str(payment, "payment_method_id"), mapped);

  mapped.kind = TMappedOrder::Kind::Quote;
  mapped.updateCustomer = false;
  mapped.saveDeliveryAddress = true;
  const std::string number = order.IntegrationID;
  mapped.importedMessage = [number](std::int64_t AQuote) {
    return "MessageRet:  Pedido Nº " + number + " Registrado com Sucesso!" + kCR + "Orçamento: " +
           std::to_string(AQuote);
  };
  return mapped;
}

bool TOrvTrayCommerceRESTV1::PushOrder(const TMappedOrder& AOrder, std::int64_t AQuote, bool) {
  // ORDER_SYNC is a status id and ORDER_STATUS names: a status taken is
  // counted as leaving the list (an order counted wrongly is read again on
  // the next pass, never passed over).
  return SetOrderStatus(std::to_string(AQuote), -1, AOrder.platformID);
}

bool TOrvTrayCommerceRESTV1::SetOrderStatus(const std::string& AQuote, std::int32_t AStatusID, std::int64_t AOrderID) {
  const std::string sync = TrimText(Auth().OrderSync);
  if (sync.empty()) return false;
  const std::string order = std::to_string(AOrderID);
  const std::string quotePart = AQuote.empty() ? std::string() : " Orçamento: " + AQuote;
  std::int64_t status = AStatusID;
  if (AStatusID == -1 && !TryStrToInt64(sync, status)) {
    // the status goes into the body unquoted: only a number may
    Log("PEDI", order, AQuote, 0,
        "Falha ao alterar o status do Pedido: " + order + quotePart + " (status configurado inválido)");
    return false;
  }
  json::Object inner;
  inner.Add("status_id", status);
  json::Object body;
  body.Add("Order", std::move(inner));
  const bool ok = PutJson("orders/" + Seg(order), json::Write(body));
  if (ok)
    Log("PEDI", order, AQuote, 1, "Status do Pedido: " + order + quotePart + " alterado com sucesso!");
  else
    Log("PEDI", order, AQuote, 0, "Falha ao alterar o status do Pedido: " + order + quotePart);
  return ok;
}

void TOrvTrayCommerceRESTV1::SyncSalesOrderStatus() {
  TOrvIntegrationAuth& a = Auth();
  auto q = TOrvDBQueryBase::Create<TOrvQrySaleOrderStatus>(GetConnection());
  q->SetCODIGO_FILIAL(static_cast<std::int32_t>(a.CompanyID));
  q->SetENVIRONMENT(a.EnviromentID);
  q->SetDATA_UPDATE(a.DataUpdate.value);
  if (!FoundRow(*q)) return;
  struct Change {
    std::int32_t quote, order;
    std::string status;
  };
  std::vector<Change> changes;
  q->Next([&] { changes.push_back({q->GetCODIGO_ORCAMENTO(), q->GetID(), q->GetPARAMETRO_STATUS()}); });
  for (const Change& c : changes) {
    if (PassCut()) return;
    std::int32_t status = -1;
    if (!TryStrToInt(TrimText(c.status), status)) status = -1;
    if (status != -1) SetOrderStatus(std::to_string(c.quote), status, c.order);
  }
}

}  // namespace orv
