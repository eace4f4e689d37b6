// The WooCommerce client's orders: imported as quotes, and the ERP's status
// pushed back.
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <vector>

#include "base/order_amounts.h"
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

std::int32_t ZipDigits(const std::string& postcode) {
  std::int32_t zip = 0;
  TryStrToInt(TOrvLibSystem::ToOnlyNumber(postcode), zip);
  return zip;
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

void TOrvWooCommerceRESTV2::SyncSalesOrder() {
  const std::string after = DateToISO8601(DateOf(OrdersSince(7)), true);
  std::string first = TrimText(Auth().OrderStatus);
  if (first.empty()) first = "pending";
  // Every page of every status is read before an order is imported: an
  // order put on hold leaves the pending list, and would shift the pages
  // still to read. Full pages are followed while the store's count of pages
  // says there are more, up to a bound per pass.
  std::vector<json::Value> orders;
  for (const std::string& status : {first, std::string("processing"), std::string("cancelled")}) {
    for (int page = 1; page <= kMaxOrderPages; ++page) {
      if (StopRequested()) return;
      Pause();
      TOrvRestParamList params;
      params.emplace_back("status", TRESTRequestParameterKind::pkQUERY, status);
      params.emplace_back("after", TRESTRequestParameterKind::pkQUERY, after);
      params.emplace_back("per_page", TRESTRequestParameterKind::pkQUERY, std::to_string(kOrdersPerPage));
      params.emplace_back("page", TRESTRequestParameterKind::pkQUERY, std::to_string(page));
      auto list = OrderListArray(RequestGetParams("orders", params, true));
      if (!list) break;
      const std::int32_t pages = ToWholeNumber(GetResponse().Field("X-WP-TotalPages"));
      const bool empty = list->empty();
      for (json::Value& order : *list) orders.push_back(std::move(order));
      if (empty || page >= pages) break;
    }
  }
  ImportOrders(orders);
}

void TOrvWooCommerceRESTV2::ImportOrders(const std::vector<json::Value>& AOrders) {
  // An order listed twice (it changed status while the lists were read) is
  // taken once, as last read.
  std::map<std::string, std::size_t> last;
  for (std::size_t n = 0; n < AOrders.size(); ++n)
    if (const json::Object* o = AOrders[n].IfObject()) last[woo::MemberText(*o, "id")] = n;
  // Every order is handled: one that is closed, already a sales order,
  // unreadable or refused does not hold back the ones after it.
  for (std::size_t n = 0; n < AOrders.size(); ++n) {
    if (StopRequested()) break;
    const json::Object* o = AOrders[n].IfObject();
    if (!o) continue;
    const std::string id = woo::MemberText(*o, "id");
    if (last[id] != n) continue;
    if (storejson::SetAsideIfNotUtf8(*this, AOrders[n], id, id)) continue;
    try {
      const auto order = woo::ParseModel<TOrvWooSalesOrder>(woo::OrderForModel(*o));
      ImportOrder(*order);
    } catch (const std::exception& e) {
      LogRefusedOrder(id, id, "Pedido Nº " + id + " não importado: " + e.what());
    }
  }
}

void TOrvWooCommerceRESTV2::ImportOrder(const TOrvWooSalesOrder& AOrder) {
  if (AOrder.Id <= 0) return;  // not an order
  const std::int32_t quote = GetQuoteIDByPlatformOrder(AOrder.Id, Company(), Auth().EnviromentID);
  const std::string status = TrimText(AOrder.Status);
  if (IsClosedStatus(status)) {
    if (quote > 0) CancelQuoteAutomatically("PEDIDO CANCELADO " + Upper(AOrder.Payment_method_title), quote);
    return;
  }
  if (IsQuoteConverted(quote)) return;

  TOrvModelSalesOrder model;
  BuildSalesOrder(AOrder, quote, model);
  if (WaitsForUnknownProducts(model, std::to_string(AOrder.Id), model.IntegrationID)) return;
  const std::int64_t storeOrder = AOrder.Id;
  if (quote <= 0) {
    auto done = [&] {
      PushImportStatus(static_cast<std::int32_t>(model.Id), storeOrder);
      UpdateQuoteStatus(status, OrderStatusDescription(status), model.Id);
      if (Auth().SyncProducts)
        for (const auto& item : model.Items) DoSyncStockPriceList(item->Item->ItemBase->MainCode, false);
      LogImportedOrder(std::to_string(model.Id), model.IntegrationID,
          "MessageRet:  Pedido Nº " + model.IntegrationID + " Registrado com Sucesso! + \rOrçamento: " +
              std::to_string(model.Id));
    };
    SaveSalesOrderQuote(model, done, storeOrder, false, "", true, true, true);  // a refusal is logged with its reason
  } else {
    model.Id = quote;
    if (UpdateSalesOrderQuote(model, "", true, false, true))
      UpdateQuoteStatus(status, OrderStatusDescription(status), quote);
    // The import's status push the store refused, or a stop cut off, goes
    // again: until then the order stays open in the store.
    if (Catalogue().OrderLinkStatus(quote) == 0) PushImportStatus(quote, storeOrder);
  }
}

void TOrvWooCommerceRESTV2::PushImportStatus(std::int32_t AQuote, std::int64_t AStoreOrderID) {
  if (!SetOrderStatus("on-hold", AStoreOrderID)) return;
  try {
    Catalogue().SetOrderLinkStatus(AQuote, kLinkStatusPushed);
  } catch (const std::exception&) {
    // not remembered: the next pass sends the same status again
  }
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
    TOrvModelPeopleAddress& a = people.AddAddress();
    a.AddressType->Id = type;
    a.StreetName = Upper(street);
    a.SetStreetNumber(Upper(number));
    a.Complement = Upper(complement);
    a.Neighborhood = Upper(neighborhood);
    a.ZipCode = ZipDigits(postcode);
    a.City->Id = -1;
    a.City->Code = -1;
    a.City->Description = Upper(city);
    a.City->State->Id = -1;
    a.City->State->Initials = Upper(state);
  };
  address(1, b.Address_1, b.Number, b.Address_2, b.Neighborhood, b.Postcode, b.City, b.State);
  const TOrvWooOrderShipping& s = *AOrder.Shipping;
  if (b.Address_1 != s.Address_1) {
    const std::string* number = MetaValue(AOrder.Meta_data, "_billing_number");
    const std::string* neighborhood = MetaValue(AOrder.Meta_data, "_billing_neighborhood");
    address(3, s.Address_1, number ? *number : "", s.Address_2, neighborhood ? *neighborhood : "", s.Postcode, s.City,
            s.State);
  }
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
    const double subtotal = Amount(line->Subtotal);
    SetLineAmounts(item, line->Quantity,
                   AModel.DiscountValue > 0 && line->Quantity > 0 ? RoundHalfEven2(subtotal / line->Quantity)
                                                                  : Amount(line->Price),
                   subtotal, 0);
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
