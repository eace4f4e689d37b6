#include "tray/tray_commerce_rest_v1.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "database_manager.h"
#include "debug_files.h"
#include "format_settings.h"
#include "json_text.h"
#include "lib_json.h"
#include "lib_system.h"
#include "model_sales_order.h"
#include "base/order_amounts.h"
#include "base/store_address.h"
#include "base/store_json_read.h"
#include "queries/qry_integration_attributes.h"
#include "queries/qry_integration_order_status.h"
#include "qry_items.h"
#include "queries/query_read.h"
#include "sql_text.h"
#include "text_utils.h"

namespace orv {
namespace {

constexpr char kCR = '\r';

// ---- reading the store's answers: a missing member reads as empty or 0

const json::Value* Member(const json::Object& o, std::string_view name) { return o.Find(name); }

const json::Object* Obj(const json::Object& o, std::string_view name) {
  const json::Value* v = Member(o, name);
  return v ? v->IfObject() : nullptr;
}

const json::Array* Arr(const json::Object& o, std::string_view name) {
  const json::Value* v = Member(o, name);
  return v ? v->IfArray() : nullptr;
}

std::string Str(const json::Object* o, std::string_view name) {
  if (!o) return {};
  const json::Value* v = Member(*o, name);
  if (!v || v->IsNull() || v->IsArray() || v->IsObject()) return {};
  return std::string(v->Text());
}

std::string Str(const json::Object& o, std::string_view name) { return Str(&o, name); }

double Num(const json::Object& o, std::string_view name) {
  return TOrvFactoryIntegrationBase::ParseDecimal(TrimText(Str(o, name)));
}

std::int64_t Int64(const json::Object& o, std::string_view name) {
  std::int64_t n = 0;
  return TryStrToInt64(TrimText(Str(o, name)), n) ? n : 0;
}

// The object held in member `name` of each element of an array ("Orders":
// [{"Order": {...}}, ...]).
std::vector<const json::Object*> Wrapped(const json::Object* o, std::string_view array, std::string_view name) {
  std::vector<const json::Object*> out;
  if (!o) return out;
  if (const json::Array* a = Arr(*o, array))
    for (const json::Value& e : *a)
      if (const json::Object* eo = e.IfObject())
        if (const json::Object* inner = Obj(*eo, name)) out.push_back(inner);
  return out;
}

std::string Digits(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

std::int64_t DigitsInt64(std::string_view text) {
  std::int64_t n = 0;
  const std::string d = Digits(text).substr(0, 18);
  return TryStrToInt64(d, n) ? n : 0;
}

std::string Title(const std::string& text) { return TOrvLibSystem::UpperFirstChar(text); }

std::string Seg(std::string_view value) { return http::EncodePathSegment(TrimText(value)); }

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

void FillCustomer(TOrvModelPeople& p, const json::Object& c, std::int32_t segment) {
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
  for (const json::Object* a : Wrapped(&c, "CustomerAddresses", "CustomerAddress"))
    AddAddress(p, *a, Int64(*a, "type") == 1 ? 3 : 2);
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

// ---- product bodies

struct TPromotion {
  double Price = 0;
  TDateTime Start = 0, End = 0;
  std::string Message;
};

void AddPromotion(json::Object& body, const TPromotion& promo) {
  if (promo.Start > 0 && promo.End > 0 && promo.Price > 0) {
    body.Add("promotional_price", TOrvFactoryIntegrationBase::FormatDecimal2Dot(promo.Price));
    body.Add("start_promotion", TOrvTrayCommerceRESTV1::TrayDateToStr(promo.Start));
    body.Add("end_promotion", TOrvTrayCommerceRESTV1::TrayDateToStr(promo.End));
  } else {
    body.Add("promotional_price", 0);
  }
}

// The promotion of a product: its promotion table's price (dates of the
// product, today when unset), else the branch's promotion valid today.
TPromotion ReadPromotion(TOrvFactoryIntegrationBase& client, TOrvQryItems& item, const std::string& sku) {
  TPromotion promo;
  if (TrimText(item.GetPROMOCAO()) == "SIM" && item.GetTAB_PROM() > 0) {
    promo.Price = client.GetItemPrice(sku, item.GetTAB_PROM());
    promo.Start = item.GetINICIO_PROMOCAO() > 0 ? item.GetINICIO_PROMOCAO() : Date();
    promo.End = item.GetTERMINO_PROMOCAO() > 0 ? item.GetTERMINO_PROMOCAO() : Date();
  }
  if (promo.Price <= 0)
    promo.Price = client.GetPricePromoFilialDbl(sku, static_cast<std::int32_t>(client.Auth().CompanyID), promo.Start,
                                                promo.End);
  if (promo.Price > 0)
    promo.Message = FormatFloat("0.00##", promo.Price) + " " + FormatDateTime("ddddd", promo.Start) + " a " +
                    FormatDateTime("ddddd", promo.End);
  return promo;
}

// What a full product upload adds: meta tags from the product's details,
// its descriptive text, and the store categories of its group and its own.
struct TProductDetails {
  std::int32_t MainCategory = 0;
  json::Array Related, Metatags;
  std::string Description;
};

void ReadDetails(TOrvFactoryIntegrationBase& client, TOrvQryItems& item, const std::string& sku,
                 TProductDetails& out) {
  const TOrvIntegrationAuth& a = client.Auth();
  TOrvConnection& connection = client.GetConnection();
  auto details = TOrvDBQueryBase::Create<TOrvQryItemDetails>(connection);
  std::vector<std::int32_t> kinds;
  if (FoundRow(*details)) details->Next([&] { kinds.push_back(details->GetDETALHE()); });
  for (std::int32_t kind : kinds) {
    auto values = TOrvDBQueryBase::Create<TOrvQryItemDetailsProducts>(connection);
    values->SetCODIGO_PRODUTO(sku);
    values->SetCODIGO_DETALHE(kind);
    if (!FoundRow(*values)) continue;
    values->Next([&] {
      json::Object tag;
      tag.Add("type", values->GetDESCRICAO_ITEM());
      tag.Add("content", Title(values->GetDESCRICAO()));
      tag.Add("local", 1);
      out.Metatags.emplace_back(std::move(tag));
    });
  }
  auto text = TOrvDBQueryBase::Create<TOrvQryItemDetailsDescription>(connection);
  text->SetCODIGO_PRODUTO(sku);
  if (FoundRow(*text)) out.Description = text->GetTEXTO();
  auto addCategory = [&](std::int32_t id) {
    if (id != out.MainCategory && id > 0) out.Related.emplace_back(id);
    if (out.MainCategory <= 0) out.MainCategory = id;
  };
  auto byGroup = TOrvDBQueryBase::Create<TOrvIntegraCategoryGrupoByID>(connection);
  byGroup->SetEnvironment(a.EnviromentID);
  byGroup->SetCompanyID(static_cast<std::int32_t>(a.CompanyID));
  byGroup->SetGrupoProduto(item.GetCODIGO_GRUPO());  // the product's own group
  if (FoundRow(*byGroup)) byGroup->Next([&] { addCategory(byGroup->GetCATEGORY_ID()); });
  auto byProduct = TOrvDBQueryBase::Create<TOrvQryIntegraProductCategory>(connection);
  byProduct->SetCODIGO_PRODUTO(sku);
  byProduct->SetENVIROMENT_ID(static_cast<std::int16_t>(a.EnviromentID));
  byProduct->SetFILIAL(static_cast<std::int32_t>(a.CompanyID));
  if (FoundRow(*byProduct)) byProduct->Next([&] { addCategory(byProduct->GetCATEGORY_ID()); });
}

// Grams as a whole number, half to even.
std::string WeightText(double kilos) {
  return TOrvFactoryIntegrationBase::FloatToTextDot(std::nearbyint(kilos * 1000));
}

}  // namespace

// ---------------------------------------------------------------------------
// Conversions

std::string TOrvTrayCommerceRESTV1::TrayDateToStr(TDateTime ADate) { return FormatDateTime("yyyy-mm-dd", ADate); }

TDateTime TOrvTrayCommerceRESTV1::TrayStrToDate(const std::string& AText) {
  if (TrimText(AText).empty()) return 0;
  auto part = [&](std::size_t from, std::size_t len) {
    std::int32_t n = 0;
    return from < AText.size() && TryStrToInt(AText.substr(from, len), n) ? n : 0;
  };
  const int year = part(0, 4), month = part(5, 2), day = part(8, 2);
  if (year <= 0 || month <= 0 || day <= 0 || !IsValidDate(year, month, day)) return 0;
  return EncodeDate(year, month, day);
}

TDateTime TOrvTrayCommerceRESTV1::TrayStrToDateTime(const std::string& AText) {
  const TDateTime date = TrayStrToDate(AText);
  if (date <= 0) return 0;
  const std::string time = AText.size() > 11 ? TrimText(AText.substr(11, 8)) : std::string();
  if (time.empty()) return date;
  TDateTime value = 0;
  if (!TryStrToTime(time, value)) return 0;
  return date + value;
}

std::int32_t TOrvTrayCommerceRESTV1::PhoneAreaCode(const std::string& AText) {
  std::int32_t n = 0;
  return TryStrToInt(Digits(AText).substr(0, 2), n) ? n : 0;
}

std::int64_t TOrvTrayCommerceRESTV1::PhoneLocalNumber(const std::string& AText) {
  const std::string d = Digits(AText);
  return d.size() > 2 ? DigitsInt64(d.substr(2)) : 0;
}

// ---------------------------------------------------------------------------
// Requests

TOrvRestParamList TOrvTrayCommerceRESTV1::TokenQuery(const http::QueryParams& AExtra) const {
  TOrvRestParamList params;
  params.emplace_back("access_token", TRESTRequestParameterKind::pkQUERY, Auth().AccessToken.Reveal());
  for (const auto& [name, value] : AExtra) params.emplace_back(name, TRESTRequestParameterKind::pkQUERY, value);
  return params;
}

bool TOrvTrayCommerceRESTV1::WithToken(const std::function<bool()>& ACall) {
  if (Auth().AccessToken.empty()) return false;  // refused: its row is the token request's
  if (ACall()) return true;
  if (!IsStatusUnauthorized(GetStatusCode())) return false;
  // The store no longer knows the token, whatever its stored expiry says:
  // refresh it now (a refused refresh clears both, and the code grant asks
  // for new ones).
  TOrvIntegrationAuth& a = Auth();
  const std::string refused = a.AccessToken.Reveal();
  a.ExpirationAccessToken = JsonDateTime{1.0};
  PrepareToken();
  if (a.AccessToken.empty()) PrepareToken();
  return !a.AccessToken.empty() && a.AccessToken.Reveal() != refused && ACall();
}

bool TOrvTrayCommerceRESTV1::Get(const std::string& AResource, const http::QueryParams& AExtra) {
  return WithToken([&] {
    TOrvRestParamList params = TokenQuery(AExtra);
    return RequestGetParams(AResource, params, true);
  });
}

bool TOrvTrayCommerceRESTV1::PutJson(const std::string& AResource, const std::string& ABody) {
  return WithToken([&] {
    TOrvRestParamList params = TokenQuery();
    return RequestPut(AResource, ABody, params, "application/json");
  });
}

bool TOrvTrayCommerceRESTV1::PostJson(const std::string& AResource, const std::string& ABody) {
  return WithToken([&] {
    TOrvRestParamList params = TokenQuery();
    return RequestPost(AResource, ABody, params, "");
  });
}

bool TOrvTrayCommerceRESTV1::RefusedForGood() const { return IsStatusRefusedForGood(GetStatusCode()); }

// ---------------------------------------------------------------------------
// Token

void TOrvTrayCommerceRESTV1::PrepareToken() {
  TOrvIntegrationAuth& a = Auth();
  // Without a token the pass sends nothing: every call of the store needs one.
  SetAuthorized(!a.AccessToken.empty());
  const TDateTime now = Now();
  if (!a.AccessToken.empty() && now <= a.ExpirationAccessToken.value) return;
  const bool refresh = a.ExpirationAccessToken.value > 0 && !a.AccessToken.empty() && !a.RefreshToken.empty() &&
                       now <= a.ExpirationRefreshToken.value;
  RequestOAuth2Token(
      a.BaseUrl + a.ResourceURI, "auth", refresh ? TRESTRequestMethod::rmGET : TRESTRequestMethod::rmPOST,
      [&](TOrvRestRequest& request) {
        request.Params.clear();
        if (refresh) {
          request.AddParameter("refresh_token", a.RefreshToken.Reveal(), TRESTRequestParameterKind::pkGETorPOST);
        } else {
          request.AddParameter("consumer_key", a.ConsumerKey, TRESTRequestParameterKind::pkGETorPOST);
          request.AddParameter("consumer_secret", a.ConsumerSecret.Reveal(), TRESTRequestParameterKind::pkGETorPOST);
          request.AddParameter("code", a.CodeApp.Reveal(), TRESTRequestParameterKind::pkGETorPOST);
        }
      },
      [&](TOrvJSONObject& answer) {
        if (!IsStatusSuccess(answer.GetValueInt("code"))) return false;
        a.AccessToken = answer.GetValueStr("access_token");
        a.RefreshToken = answer.GetValueStr("refresh_token");
        a.ExpirationAccessToken = TrayStrToDateTime(answer.GetValueStr("date_expiration_access_token"));
        a.ExpirationRefreshToken = TrayStrToDateTime(answer.GetValueStr("date_expiration_refresh_token"));
        a.DateActivated = TrayStrToDateTime(answer.GetValueStr("date_activated"));
        if (const std::string store = answer.GetValueStr("store_id"); !store.empty()) a.StoreId = store;
        return !a.AccessToken.empty();
      });
  SetAuthorized(!a.AccessToken.empty());
}

// ---------------------------------------------------------------------------
// Orders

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
  FillCustomer(*order.People, *customer, a.CodigoSegmento);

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

  if (payment) {
    if (const std::string form = TrimText(Str(payment, "payment_method_id")); !form.empty()) {
      auto q = TOrvDBQueryBase::Create<TOrvQryIntegrationPaymentsForms>(GetConnection());
      q->SetCODIGO_FILIAL(static_cast<std::int32_t>(a.CompanyID));
      q->SetENVIRONMENT(a.EnviromentID);
      q->SetFORMA_PGTO_ID(form);
      if (FoundRow(*q)) order.FormPaymentCode = q->GetTIPO_COBRANCA();
    }
  }

  mapped.kind = TMappedOrder::Kind::Quote;
  mapped.updateCustomer = false;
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
    if (StopRequested()) return;
    std::int32_t status = -1;
    if (!TryStrToInt(TrimText(c.status), status)) status = -1;
    if (status != -1) SetOrderStatus(std::to_string(c.quote), status, c.order);
  }
}

// ---------------------------------------------------------------------------
// Products

TProductLookup TOrvTrayCommerceRESTV1::FindStoreProduct(const std::string& AReference, const std::string& ABarCode,
                                                        std::string& AHttpUrl, std::string& AHttpsUrl) {
  AHttpUrl.clear();
  AHttpsUrl.clear();
  TProductLookup found;
  auto lookUp = [&](const char* name, const std::string& value) {
    const bool sent = Get("products", {{name, value}});
    found = LookupOutcome(sent, [&](const json::Value& AAnswer) -> std::optional<std::vector<std::int64_t>> {
      const json::Object* o = AAnswer.IfObject();
      if (!o || !o->Find("Products")) return std::nullopt;
      const auto products = Wrapped(o, "Products", "Product");
      std::vector<std::int64_t> ids;
      for (const json::Object* p : products) ids.push_back(PlatformIdOf(p->Find("id")));
      if (!products.empty())
        if (const json::Object* url = Obj(*products.front(), "url")) {
          AHttpUrl = Str(url, "http");
          AHttpsUrl = Str(url, "https");
        }
      return ids;
    });
  };
  if (!TrimText(AReference).empty()) lookUp("reference", AReference);
  if (!found.failed && found.ids.empty() && !TrimText(ABarCode).empty()) lookUp("ean", ABarCode);
  return found;
}

std::optional<std::string> TOrvTrayCommerceRESTV1::RefusalInAnswer(const json::Value& AAnswer) const {
  const json::Object* o = AAnswer.IfObject();
  std::int64_t code = 0;
  if (!o || !TryStrToInt64(TrimText(Str(o, "code")), code) || code < 400) return std::nullopt;
  std::string causes;
  if (const json::Value* c = o->Find("causes")) causes = " " + json::Write(*c);
  return std::to_string(code) + " " + Str(o, "message") + causes;
}

void TOrvTrayCommerceRESTV1::SyncProducts() {
  ExportProducts("", true, [&](TOrvQryItems& AItem, const std::string&) { return SyncProduct(AItem); });
}

TExportOutcome TOrvTrayCommerceRESTV1::SyncProduct(TOrvQryItems& AItem) {
  TOrvIntegrationAuth& a = Auth();
  const std::string sku = TrimText(AItem.GetCODIGO_PRODUTO());
  const std::string reference = a.SyncItemOriginal ? AItem.getCODIGO_ORIGINAL() : sku;
  const std::string ean = ProductBarCode(AItem.GetCODIGO_BARRAS(), sku);
  // hidden from e-commerce or switched off: not on sale ("available" 0), with no stock
  const int available = TrimText(AItem.GetATIVO()) == "S" && AItem.GetVISIBILIDADE() == 1 ? 1 : 0;

  double stock = 0;
  if (AItem.GetGERENCIA_ESTOQUE() == 0) {
    stock = GetStock(reference, 0);
    if (!available || stock <= 0) stock = 0;
  }

  std::string storeID = GetProdutoIDBySKU(sku), httpUrl, httpsUrl;
  const bool linked = !storeID.empty();
  if (!linked) {
    // a look-up that did not say may hide a product the store has: no new one then
    const TProductLookup found = FindStoreProduct(reference, ean, httpUrl, httpsUrl);
    if (found.failed) return *found.failed;
    if (found.ids.size() > 1) SameCodeTwice(sku, found.ids);
    if (!found.ids.empty()) storeID = std::to_string(found.Id());
  }
  if (storeID.empty() && !a.SyncProducts) return TExportOutcome::Taken;  // unknown to the store, not to be created

  const double price = GetItemPrice(sku, a.DefaultPriceList);
  const std::string priceText = FormatFloat("0.00##", price);
  const TPromotion promo = ReadPromotion(*this, AItem, sku);
  TProductDetails details;
  details.MainCategory = AItem.GetCATEGORY_ID();
  if (a.SyncProducts) ReadDetails(*this, AItem, sku, details);
  const std::int32_t mainCategory = details.MainCategory;
  const json::Array& related = details.Related;
  const json::Array& metatags = details.Metatags;
  const std::string& description = details.Description;

  const std::string name = Title(AItem.GetDESCRICAO_PRODUTO());
  const std::string original = AItem.getORIGINAL_DE();
  const std::string small = original.empty() ? name : Title(original);
  const std::string stockText = FormatFloat("0.####", stock);

  std::string message, answerID, code;
  auto readAnswer = [&] {
    const auto answer = GetResponseJsonObject();
    message = answer ? Str(*answer, "message") : "";
    answerID = answer ? TrimText(Str(*answer, "id")) : "";
    code = answer ? Str(*answer, "code") : "";
  };
  auto logLines = [&](const std::string& title, const std::string& id) {
    Log("PROD", sku, id, 1,
        title + kCR + "MessageRet:  " + message + kCR + "ID:  " + answerID + kCR + "Code:  " + code + kCR +
            "Produto:  " + sku + kCR + "Integração ID:  " + storeID + kCR + "Estoque:  " + stockText + kCR +
            "Preço de Venda:  " + priceText + kCR +
            (promo.Message.empty() ? std::string() : "Produto em Promoção: R$ " + promo.Message));
  };
  auto saveLink = [&](const std::string& permalink) {
    std::int32_t id = 0;
    if (!linked && TryStrToInt(answerID, id)) SaveProductLink(id, sku, sku, 0, permalink);
  };

  TExportOutcome outcome = TExportOutcome::Retry;
  if (!storeID.empty()) {
    json::Object p;
    p.Add("reference", reference);
    p.Add("ean", ean);
    if (price > 0) p.Add("price", FormatDecimal2Dot(price));
    AddPromotion(p, promo);
    p.Add("stock", stockText);
    p.Add("available", available);
    p.Add("cost_price", AItem.GetCUSTO_PRODUTO());
    if (a.SyncProducts) {
      p.Add("name", name);
      p.Add("ncm", AItem.GetCODIGO_NCMSH());
      p.Add("description", description);
      p.Add("description_small", small);
      if (AItem.getIPI() > 0) p.Add("ipi_value", RoundDecimal2(AItem.getIPI()));
      p.Add("brand", AItem.GetMARCA());
      p.Add("weight", WeightText(AItem.GetPESO_LIQUIDO()));
      p.Add("length", AItem.GetMEDIDA_LARGURA());
      p.Add("width", AItem.GetMEDIDA_COMPRIMENTO());
      p.Add("height", AItem.GetMEDIDA_ALTURA());
      p.Add("category_id", mainCategory);
      p.Add("hot", AItem.GetDESTAQUE_SITE());
      if (!metatags.empty()) p.Add("metatag", metatags);
      if (!related.empty()) p.Add("related_categories", related);
    }
    json::Object body;
    body.Add("Product", std::move(p));
    std::int64_t id = 0;
    TryStrToInt64(storeID, id);
    outcome = LinkedWriteOutcome(PutJson("products/" + Seg(storeID), json::Write(body)), sku, id, [&] {
      std::string http, https;
      return FindStoreProduct(reference, ean, http, https);
    });
    if (outcome == TExportOutcome::Taken) {
      readAnswer();
      saveLink(httpsUrl);
      logLines("[ Alterar Produto ]", storeID);
    }
  } else {
    json::Object p;
    p.Add("ean", ean);
    p.Add("name", name);
    p.Add("ncm", AItem.GetCODIGO_NCMSH());
    p.Add("description", description);
    p.Add("description_small", small);
    if (price > 0) p.Add("price", FormatDecimal2Dot(price));
    p.Add("cost_price", AItem.GetCUSTO_PRODUTO());
    AddPromotion(p, promo);
    if (AItem.getIPI() > 0) p.Add("ipi_value", RoundDecimal2(AItem.getIPI()));
    p.Add("brand", AItem.GetMARCA());
    p.Add("weight", WeightText(AItem.GetPESO_LIQUIDO()));
    p.Add("length", AItem.GetMEDIDA_LARGURA());
    p.Add("width", AItem.GetMEDIDA_COMPRIMENTO());
    p.Add("height", AItem.GetMEDIDA_ALTURA());
    p.Add("stock", stockText);
    p.Add("category_id", mainCategory);
    p.Add("available", available);
    p.Add("reference", reference);
    p.Add("hot", AItem.GetDESTAQUE_SITE());
    p.Add("release", 0);
    p.Add("additional_button", 0);
    p.Add("related_categories", related);
    if (!metatags.empty()) p.Add("metatag", metatags);
    outcome = LastRequestOutcome(PostJson("products", json::Write(p)));
    readAnswer();
    if (outcome == TExportOutcome::Taken) {
      saveLink("");
      logLines("[ Incluir Novo Produto ]", sku);
    }
  }
  if (outcome != TExportOutcome::Taken) return outcome;

  // The pictures, in their order.
  std::vector<std::pair<std::int32_t, std::string>> links;
  auto pictures = TOrvDBQueryBase::Create<TOrvQryItemEcommLinks>(GetConnection());
  pictures->SetCODIGO_PRODUTO(sku);
  pictures->SetTIPO_LINK(0);
  if (FoundRow(*pictures)) pictures->Next([&] { links.emplace_back(pictures->GetORDEM(), pictures->GetURL_LINK()); });
  std::stable_sort(links.begin(), links.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  if (answerID.empty() || links.empty()) return outcome;
  json::Array images;
  for (std::size_t n = 0; n < links.size(); ++n) {
    json::Object picture;
    picture.Add("picture_source_" + std::to_string(n + 1), links[n].second);
    images.emplace_back(std::move(picture));
  }
  json::Object body;
  body.Add("images", std::move(images));
  outcome = LastRequestOutcome(PostJson("products/" + Seg(answerID) + "/images", json::Write(body)));
  if (outcome != TExportOutcome::Taken) return outcome;
  readAnswer();
  Log("PROD", sku, sku, 1,
      std::string("[ Atualização de Imagens ]") + kCR + "MessageRet:  " + message + kCR + "ID:  " + answerID + kCR +
          "Code:  " + code + kCR + "Produto:  " + sku + kCR + "Nº de Imagens: " + std::to_string(links.size()));
  return outcome;
}

// ---------------------------------------------------------------------------
// Invoices

bool TOrvTrayCommerceRESTV1::SendInvoice(TOrvQryIntegraSalesOrderInvoices& AInvoice) {
  TOrvIntegrationAuth& a = Auth();
  const std::string key = AInvoice.GetCHAVE_ACESSO();
  const auto found = InvoiceXml(AInvoice.GetORDER_ID(), AInvoice.GetCODIGO_FATURA(), AInvoice.GetNUMERO_FATURA(),
                                AInvoice.GetDATA_EMISSAO(), key);
  if (!found) return false;  // sent on the pass that finds its XML
  const std::string& xml = *found;
  json::Object body;
  body.Add("issue_date", TrayDateToStr(AInvoice.GetDATA_EMISSAO()));
  body.Add("number", AInvoice.GetNUMERO_FATURA());
  body.Add("serie", AInvoice.GetSERIE_FATURA());
  body.Add("value", AInvoice.GetTOTAL_FATURA());
  body.Add("key", key);
  body.Add("xml_danfe", xml);
  json::Array cfops;
  auto items = TOrvDBQueryBase::Create<TOrvQryIntegraSalesOrderInvoItems>(GetConnection());
  items->SetCODIGO_FILIAL(static_cast<std::int32_t>(a.CompanyID));
  items->SetENVIRONMENT(a.EnviromentID);
  items->SetCODIGO_FATURA(AInvoice.GetCODIGO_FATURA());
  if (FoundRow(*items)) {
    items->Next([&] {
      json::Object cfop;
      cfop.Add("product_id", items->GetPRODUTO_ID());
      cfop.Add("variation_id", items->GetPRODUTO_ID());
      cfop.Add("cfop", DigitsInt64(items->GetCODIGO_CFOP()));
      cfops.emplace_back(std::move(cfop));
    });
  }
  body.Add("ProductCfop", std::move(cfops));
  const std::string order = std::to_string(AInvoice.GetORDER_ID());
  if (!PostJson("orders/" + Seg(order) + "/invoices", json::Write(body))) return RefusedForGood();
  Log("PEDI", order, std::to_string(AInvoice.GetCODIGO_PEDIDO()), 1,
      "Pedido: " + std::to_string(AInvoice.GetCODIGO_PEDIDO()) + " Nº NF: " + AInvoice.GetNUMERO_FATURA() +
          " Chave ACesso: " + key + " alterado com sucesso!");
  return true;
}

void TOrvTrayCommerceRESTV1::SyncSalesOrderInvoices() {
  TOrvIntegrationAuth& a = Auth();
  auto invoices = TOrvDBQueryBase::Create<TOrvQryIntegraSalesOrderInvoices>(GetConnection());
  invoices->SetCODIGO_FILIAL(static_cast<std::int32_t>(a.CompanyID));
  invoices->SetENVIRONMENT(a.EnviromentID);
  if (!FoundRow(*invoices)) return;
  invoices->Next([&] {
    if (StopRequested()) return;
    const std::int32_t company = invoices->GetFILIAL_FATURA(), invoice = invoices->GetCODIGO_FATURA();
    try {
      if (SendInvoice(*invoices) && company > 0 && a.EnviromentID > 0 && invoice > 0 &&
          !ExecuteSQL("update INTEGRACAO_FATURAS set INTEGRACAO_FATURAS.SYNC = 1 where INTEGRACAO_FATURAS.FILIAL = " +
                      std::to_string(company) + " and INTEGRACAO_FATURAS.ENVIRONMENT = " +
                      std::to_string(a.EnviromentID) + " and INTEGRACAO_FATURAS.CODIGO_FATURA = " +
                      std::to_string(invoice)))
        throw std::runtime_error("a fatura não pôde ser marcada como enviada");
    } catch (const std::exception& e) {
      Log("PEDI", std::to_string(invoices->GetORDER_ID()), std::to_string(invoices->GetCODIGO_PEDIDO()), 0,
          "Falha ao enviar a Nota Fiscal da fatura " + std::to_string(invoice) + kCR + e.what());
    }
    if (a.Sleep > 0 && !StopRequested()) SystemClock().sleepFor(std::chrono::milliseconds(a.Sleep));
  });
}

}  // namespace orv
