// The WooCommerce client's orders: imported as quotes, and the ERP's status
// pushed back.
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "base/order_amounts.h"
#include "base/store_address.h"
#include "base/store_json_read.h"
#include "format_settings.h"
#include "json_date_time.h"
#include "lib_system.h"
#include "sql_text.h"
#include "text_utils.h"
#include "url.h"
#include "woocommerce/woocommerce_client.h"
#include "woocommerce/woocommerce_parse.h"

namespace orv {
namespace woo {
namespace {

void MetaValuesAsText(json::Object& holder) {
  json::Value* meta = holder.Find("meta_data");
  if (!meta || !meta->IsArray()) return;
  for (json::Value& entry : meta->AsArray()) {
    json::Object* o = entry.IfObject();
    if (!o) continue;
    json::Value* value = o->Find("value");
    if (value && (value->IsObject() || value->IsArray())) *value = json::Value(json::Write(*value));
  }
}

}  // namespace

namespace {

void RenameKeys(json::Value& value) {
  if (json::Array* a = value.IfArray())
    for (json::Value& e : *a) RenameKeys(e);
  if (json::Object* o = value.IfObject())
    for (json::Member& m : *o) {
      if (m.name == "type") m.name = "type_";
      else if (m.name == "label") m.name = "label_";
      RenameKeys(m.value);
    }
}

}  // namespace

json::Object KeysToFields(const json::Object& AObject) {
  json::Value copy(AObject);
  RenameKeys(copy);
  return std::move(copy.AsObject());
}

json::Object CategoryForModel(const json::Object& ACategory) {
  json::Object out = ACategory;
  if (json::Value* image = out.Find("image"); image && image->IsObject()) {
    json::Array list;
    list.push_back(std::move(*image));
    *image = json::Value(std::move(list));
  }
  return out;
}

json::Object OrderForModel(const json::Object& AOrder) {
  json::Object out = AOrder;
  MetaValuesAsText(out);
  for (const char* lines : {"line_items", "tax_lines", "shipping_lines", "fee_lines", "coupon_lines"}) {
    json::Value* list = out.Find(lines);
    if (!list || !list->IsArray()) continue;
    for (json::Value& line : list->AsArray()) {
      json::Object* o = line.IfObject();
      if (!o) continue;
      MetaValuesAsText(*o);
      if (json::Value* taxes = o->Find("taxes"); taxes && taxes->IsArray())
        for (json::Value& tax : taxes->AsArray())
          if (json::Object* t = tax.IfObject()) MetaValuesAsText(*t);
    }
  }
  return out;
}

}  // namespace woo

namespace {

bool IsClosedStatus(const std::string& status) {
  return status == "cancelled" || status == "refunded" || status == "failed";
}

double Amount(const std::string& text) { return TOrvFactoryIntegrationBase::ParseDecimal(text); }

std::int32_t ToWholeNumber(const std::string& text) {
  std::int32_t n = 0;
  return TryStrToInt(TrimText(text), n) ? n : 0;
}

// Two decimals, halves to the even neighbour.
double RoundHalfEven2(double value) { return std::nearbyint(value * 100.0) / 100.0; }

std::string Upper(const std::string& text) { return UpperCase(text); }

void AddPhone(TOrvModelPeople& people, const std::string& phone, std::int32_t type) {
  if (TrimText(phone).empty()) return;
  TOrvModelPeoplePhone& p = people.AddPhone();
  p.PhoneType->Id = type;
  p.Ddi = 55;
  std::int32_t ddd = 0;
  TryStrToInt(TOrvWooCommerceRESTV2::PhoneAreaCode(phone), ddd);
  p.Ddd = static_cast<std::int16_t>(ddd);
  std::int64_t number = 0;
  TryStrToInt64(TOrvWooCommerceRESTV2::PhoneLocalNumber(phone), number);
  p.Number = number;
  p.ExtensionLine.clear();
}

std::int64_t FedDigits(const std::string& text) {
  std::int64_t code = 0;
  TryStrToInt64(TOrvLibSystem::ToOnlyNumber(text), code);
  return code;
}

const std::string* MetaValue(const TOrvWooOrderMetadataList& meta, std::string_view key) {
  for (const auto& m : meta)
    if (m->Key == key) return &m->Value;
  return nullptr;
}

}  // namespace

std::string TOrvWooCommerceRESTV2::OrderStatusDescription(const std::string& AStatus) {
  const std::string s = TrimText(AStatus);
  if (s == "processing") return "Em Processamento";
  if (s == "on-hold") return "Em Espera";
  if (s == "completed") return "Concluído";
  if (s == "cancelled") return "Cancelado";
  if (s == "refunded") return "Devolução";
  if (s == "failed") return "Falhou";
  return "Pedido Pendente";
}

void TOrvWooCommerceRESTV2::SyncSalesOrder() { TOrderImporter(*this, *this, *this).Run(); }

std::vector<std::string> TOrvWooCommerceRESTV2::OrderListings() {
  std::string first = TrimText(Auth().OrderStatus);
  if (first.empty()) first = "pending";
  return {first, "processing", "cancelled"};
}

TOrderPage TOrvWooCommerceRESTV2::ListOrders(const std::string& AListing, const std::string& ACursor) {
  TOrderPage result;
  const TPageCursor at = TPageCursor::Parse(ACursor);
  Pause();
  TOrvRestParamList params;
  params.emplace_back("after", TRESTRequestParameterKind::pkQUERY, DateToISO8601(DateOf(OrdersSince(7)), true));
  params.emplace_back("per_page", TRESTRequestParameterKind::pkQUERY, std::to_string(kOrdersPerPage));
  params.emplace_back("page", TRESTRequestParameterKind::pkQUERY, std::to_string(at.page));
  // The status is part of the resource, so that a status the store refuses
  // is a failure of its own, apart from the other statuses' lists.
  auto list =
      OrderListArray(RequestGetParams("orders?status=" + http::EncodeQueryValue(AListing), params, true));
  if (!list) return result;
  for (json::Value& order : *list) {
    const json::Object* o = order.IfObject();
    if (!o) continue;
    TListedOrder listed;
    listed.id = listed.label = woo::MemberText(*o, "id");
    listed.badText = !json::HoldsOnlyUtf8(order);
    listed.whole = std::move(order);
    result.orders.push_back(std::move(listed));
  }
  // The store's count of pages says whether more follow; the page size is
  // what the store gave a page, whatever was asked.
  result.read = true;
  result.last = result.orders.empty() || at.page >= ToWholeNumber(GetResponse().Field("X-WP-TotalPages"));
  result.next = TPageCursor{at.page + 1, static_cast<std::int64_t>(list->size())}.Text();
  return result;
}

TOrderDetail TOrvWooCommerceRESTV2::ReadOrder(const TListedOrder& AOrder) {
  if (AOrder.whole) return TOrderDetail::Of(*AOrder.whole);
  Pause();
  return ReadOrderAt("orders/" + http::EncodeQueryValue(AOrder.id));
}

std::string TOrvWooCommerceRESTV2::ResumeCursor(const std::string& ANext, std::size_t AOrdersLeft) const {
  return TPageCursor::Parse(ANext).Resume(AOrdersLeft).Text();
}

TMappedOrder TOrvWooCommerceRESTV2::MapOrder(const TListedOrder&, const json::Value& AOrder) {
  TMappedOrder mapped;
  mapped.kind = TMappedOrder::Kind::Done;
  const json::Object* o = AOrder.IfObject();
  if (!o) return mapped;
  const auto parsed = woo::ParseModel<TOrvWooSalesOrder>(woo::OrderForModel(*o));
  const TOrvWooSalesOrder& order = *parsed;
  if (order.Id <= 0) return mapped;  // not an order
  const std::int32_t quote = GetQuoteIDByPlatformOrder(order.Id, Company(), Auth().EnviromentID);
  const std::string status = TrimText(order.Status);
  if (IsClosedStatus(status)) {
    if (quote > 0) CancelQuoteAutomatically("PEDIDO CANCELADO " + Upper(order.Payment_method_title), quote);
    return mapped;
  }
  if (IsQuoteConverted(quote)) return mapped;

  TOrvModelSalesOrder& model = *mapped.order;
  BuildSalesOrder(order, quote, model);
  // the store's payment method as the ERP's charge type, where it is mapped
  if (const std::string charge = PaymentChargeType(order.Payment_method, mapped); !charge.empty()) {
    model.FormPaymentCode = charge;
    for (const auto& payment : model.Payments) payment->FinanDocum->Initials = charge;
  }
  mapped.kind = TMappedOrder::Kind::Quote;
  mapped.platformID = order.Id;
  mapped.label = model.IntegrationID;
  mapped.rewriteItems = true;
  mapped.saveDeliveryAddress = true;
  // the store's status is part of the order: a change of it alone rewrites
  model.StatusID = status;
  model.StatusDescription = OrderStatusDescription(status);
  mapped.afterImport = [this](const TOrvModelSalesOrder& AQuote) {
    if (Auth().SyncProducts)
      for (const auto& item : AQuote.Items) DoSyncStockPriceList(item->Item->ItemBase->MainCode, false);
  };
  const std::string number = model.IntegrationID;
  mapped.importedMessage = [number](std::int64_t AQuote) {
    return "MessageRet:  Pedido Nº " + number + " Registrado com Sucesso! + \rOrçamento: " + std::to_string(AQuote);
  };
  return mapped;
}

bool TOrvWooCommerceRESTV2::PushOrder(const TMappedOrder& AOrder, std::int64_t AQuote, bool ANew) {
  // A linked order listed again is put on hold again while the link says the
  // store never took it (refused, or cut off by a stop), or when the shop set
  // it back to the status the pass reads it in after the hold was taken.
  const auto quote = static_cast<std::int32_t>(AQuote);
  const std::string waiting = OrderListings().front();
  const bool setBack = waiting != "on-hold" && TrimText(AOrder.order->StatusID) == waiting;
  if (!ANew && !setBack && Catalogue().OrderLinkStatus(quote) != 0) return false;
  // on hold, it leaves the pending and processing lists
  return PushImportStatus(quote, AOrder.platformID) && TrimText(Auth().OrderStatus) != "on-hold";
}

std::optional<std::string> TOrvWooCommerceRESTV2::AcknowledgedStatus() const {
  // (an order listed on hold is the shop's own)
  if (TrimText(Auth().OrderStatus) == "on-hold") return std::nullopt;
  return std::string("on-hold");
}

bool TOrvWooCommerceRESTV2::PushImportStatus(std::int32_t AQuote, std::int64_t AStoreOrderID) {
  if (!SetOrderStatus("on-hold", AStoreOrderID)) return false;
  try {
    Catalogue().SetOrderLinkStatus(AQuote, kLinkStatusPushed);
  } catch (const std::exception&) {
    // not remembered: the next pass sends the same status again
  }
  return true;
}

void TOrvWooCommerceRESTV2::BuildSalesOrder(const TOrvWooSalesOrder& AOrder, std::int64_t AQuoteID,
                                            TOrvModelSalesOrder& AModel) {
  AModel.Id = AQuoteID > 0 ? AQuoteID : -1;
  char number[16];
  std::snprintf(number, sizeof number, "%06d", AOrder.Id);
  AModel.IntegrationID = number;
  AModel.DateIssue = DateOf(AOrder.Date_created);
  AModel.DeliveryDate = DateOf(AOrder.Date_created);
  AModel.Company->Id = Auth().CompanyID;
  AModel.AmountTotal = 0;
  AModel.ItemsNumber = 0;
  AModel.DiscountValue = Amount(AOrder.Discount_total);
  AModel.PriceList->Id = Auth().DefaultPriceList;
  AModel.TotalOrderValue = Amount(AOrder.Total);
  AModel.ShippingTotal = Amount(AOrder.Shipping_total);

  // The customer, from the billing record.
  const TOrvWooOrderBilling& b = *AOrder.Billing;
  TOrvModelPeople& people = *AModel.People;
  people.Id = -1;
  people.NickName = Upper(b.First_name) + " " + Upper(b.Last_name);
  people.FullName = TrimText(b.Company).empty() ? people.NickName : Upper(b.Company);
  if (TrimText(b.Persontype) == "J") {
    people.FedCode = FedDigits(b.Cnpj);
    people.FedUnit = b.Ie;
    people.KindPerson = 2;
  } else {
    people.FedCode = FedDigits(b.Cpf);
    people.FedUnit = b.Rg;
    people.KindPerson = 1;
  }
  people.Nationality = 1;
  if (TDateTime birth = 0; !TrimText(b.Birthdate).empty() && TryISO8601ToDate(TrimText(b.Birthdate), birth, false))
    people.DateOfBirth = birth;
  people.Active = true;
  auto address = [&](std::int32_t type, const std::string& street, const std::string& number,
                     const std::string& complement, const std::string& neighborhood, const std::string& postcode,
                     const std::string& city, const std::string& state) {
    AddStoreAddress(people, {.type = type,
                             .street = street,
                             .number = number,
                             .complement = complement,
                             .neighborhood = neighborhood,
                             .zipCode = postcode,
                             .city = city,
                             .state = state});
  };
  address(1, b.Address_1, b.Number, b.Address_2, b.Neighborhood, b.Postcode, b.City, b.State);
  // Where the goods go: the shipping address, whole (its number and
  // neighborhood the shipping's own, else its meta data's).
  const TOrvWooOrderShipping& s = *AOrder.Shipping;
  auto shippingField = [&](const std::string& AField, std::string_view AMeta) {
    if (!TrimText(AField).empty()) return AField;
    const std::string* meta = MetaValue(AOrder.Meta_data, AMeta);
    return meta ? *meta : std::string();
  };
  if (!TrimText(s.Address_1).empty())
    address(3, s.Address_1, shippingField(s.Number, "_shipping_number"), s.Address_2,
            shippingField(s.Neighborhood, "_shipping_neighborhood"), s.Postcode, s.City, s.State);
  AddPhone(people, b.Phone, 1);
  AddPhone(people, b.Cellphone, 3);
  if (!TrimText(b.Email).empty()) {
    TOrvModelPeopleEmail& e = people.AddEmail();
    e.Email = LowerCase(TrimText(b.Email));
    e.OrderBy = 1;
  }

  std::int32_t noteOrder = 0;
  auto note = [&](const std::string& text) {
    TOrvModelSalesOrderNote& n = AModel.AddNote();
    n.Order = ++noteOrder;
    n.Note = text;
  };
  if (const std::string customerNote = TrimText(AOrder.Customer_note); !customerNote.empty()) note(customerNote);
  if (!AOrder.Payment_method.empty()) note(Upper("Forma de Pagamento: [ " + AOrder.Payment_method_title + " ]"));
  if (!AOrder.Transaction_id.empty()) note(Upper("Número Transação: [ " + AOrder.Transaction_id + " ]"));
  // who receives it, where not the buyer, and how it is shipped
  const std::string recipient =
      TrimText(Upper(TrimText(s.First_name) + " " + TrimText(s.Last_name)) +
               (TrimText(s.Company).empty() ? std::string() : " - " + Upper(TrimText(s.Company))));
  if (!recipient.empty() && recipient != TrimText(people.NickName)) note("DESTINATÁRIO: [ " + recipient + " ]");
  for (const auto& shipping : AOrder.Shipping_lines)
    if (!TrimText(shipping->Method_title).empty()) note(Upper("Tipo Frete: [ " + TrimText(shipping->Method_title) + " ]"));

  for (const auto& meta : AOrder.Meta_data) {
    if (meta->Key == "_wc_pagarme_transaction_data") break;
    if (meta->Key != "_wc_pagseguro_payment_data") continue;
    json::Value data;
    const json::Object* o = json::TryParse(meta->Value, data) ? data.IfObject() : nullptr;
    if (!o) continue;
    TOrvModelSalesOrderPayments& pay = AModel.AddPayment();
    pay.Order = 0;
    pay.FinanDocum->Id = 0;
    pay.FinanDocum->Description = woo::MemberText(*o, "method");
    pay.FinanDocum->Initials = woo::MemberText(*o, "type");
    pay.TotalPayment = AModel.TotalOrderValue;
    pay.PaymentTID = std::to_string(AOrder.Id);
    pay.PaymentNSU = std::to_string(AOrder.Id);
    std::int32_t plots = 0;
    TryStrToInt(woo::MemberText(*o, "installments"), plots);
    pay.PaymCond->TotalOfPlots = plots;
    note(Upper("Condição: [ " + woo::MemberText(*o, "method") + " ]"));
  }

  // The lines: a variation's SKU ("CAM001-M") is its product and size.
  std::int32_t sequence = 0;
  double itemsTotal = 0;
  for (const auto& line : AOrder.Line_items) {
    const TOrderLineProduct product = ResolveOrderLine(std::to_string(line->Product_id), line->Sku);
    TOrvModelSalesOrderItem& item = AModel.AddItem();
    item.Sequence = ++sequence;
    item.Item->ItemBase->Id = line->Product_id;
    item.Item->Id = line->Variation_id;
    item.Item->MainCode = line->Sku;
    item.Item->SKUCode = line->Sku;
    // subtotal: the line before the coupons; total: after them, its net (a
    // line without a total sent is its subtotal)
    const double subtotal = Amount(line->Subtotal);
    const double net = TrimText(line->Total).empty() ? subtotal : Amount(line->Total);
    SetLineAmounts(item, line->Quantity,
                   AModel.DiscountValue > 0 && line->Quantity > 0 ? RoundHalfEven2(subtotal / line->Quantity)
                                                                  : Amount(line->Price),
                   subtotal, subtotal - net);
    SetLineProduct(item, product);
    itemsTotal += subtotal;
  }
  // The products' total is the lines' (the order's total holds the freight).
  AModel.TotalItemValue = RoundHalfEven2(itemsTotal);
  AModel.PercDiscount = AModel.DiscountValue > 0 && AModel.TotalItemValue > 0
                            ? AModel.DiscountValue / AModel.TotalItemValue * 100
                            : 0;
}

bool TOrvWooCommerceRESTV2::SetOrderStatus(const std::string& AStatus, std::int64_t AStoreOrderID) {
  if (AStoreOrderID <= 0) return false;
  Pause();
  json::Object body;
  body.Add("status", AStatus);
  return RequestPutJson("orders/" + http::EncodePathSegment(std::to_string(AStoreOrderID)), json::Write(body));
}

void TOrvWooCommerceRESTV2::SyncSalesOrderStatus() {
  for (const TWooOrderStatusRow& row : Catalogue().OrderStatuses(Company())) {
    if (StopRequested()) return;
    std::string status;
    if (row.StatusCode >= 2 && row.StatusCode <= 4) status = "completed";
    else if (row.StatusCode == 5) status = "cancelled";
    else continue;
    SetOrderStatus(status, row.StoreOrderID);
  }
}

}  // namespace orv
