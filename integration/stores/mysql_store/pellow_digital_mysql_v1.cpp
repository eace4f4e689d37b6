#include "mysql_store/pellow_digital_mysql_v1.h"

#include <algorithm>
#include <cstdio>

#include "format_settings.h"
#include "lib_system.h"
#include "model_sales_order.h"
#include "mysql_store/mysql_store_queries.h"
#include "queries/qry_integration_platform.h"
#include "queries/query_read.h"
#include "sql_text.h"
#include "base/store_json_read.h"
#include "codepage.h"
#include "text_utils.h"

namespace orv {
namespace {

// The orders of these environments share the store's order numbers: an
// order imported by one of them is updated, not imported again.
constexpr const char* kSharedDocumentEnvironments = "6,9,11";
constexpr double kWindowDays = 360.0 / (24 * 60);

// A column by name; an empty text for NULL or a column the row lacks.
std::string Col(const TMySQLRow& row, const char* name) {
  const auto it = row.find(name);
  return it == row.end() ? std::string() : it->second;
}

std::string TrimCol(const TMySQLRow& row, const char* name) { return TrimText(Col(row, name)); }

std::int64_t Int64Of(const std::string& text) {
  std::int64_t n = 0;
  return TryStrToInt64(TrimText(text), n) ? n : 0;
}

// The phone's digits once its first "+55" is gone; "0" when none are left.
std::string PhoneDigits(const std::string& phone) {
  std::string text = phone;
  if (const auto at = text.find("+55"); at != std::string::npos) text.erase(at, 3);
  const std::string digits = storejson::Digits(text);
  return digits.empty() ? "0" : digits;
}

// The refid with blanks as "-" and the store's marks taken out.
std::string CleanRefid(const std::string& refid) {
  std::string text = ReplaceAll(TrimText(refid), " ", "-");
  for (const char* mark : {"TTN", "TT", "LR", "IMP"}) text = ReplaceAll(text, mark, "");
  return text;
}

}  // namespace

TOrvPellowDigitalMySQLV1::TOrvPellowDigitalMySQLV1() : FConnMySQL(std::make_unique<TMySQLStoreConnection>()) {}

TOrvPellowDigitalMySQLV1::~TOrvPellowDigitalMySQLV1() = default;

// ---------------------------------------------------------------------------
// Conversions

double TOrvPellowDigitalMySQLV1::ToFloat(const std::string& AText) { return ParseDecimal(TrimText(AText)); }

TDateTime TOrvPellowDigitalMySQLV1::ToDateTime(const std::string& AText) {
  const std::string text = TrimText(AText);
  int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0;
  const int read = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &y, &m, &d, &h, &n, &s);
  TDateTime value = 0;
  if (read < 3 || !TryEncodeDateTime(y, m, d, h, n, s, 0, value)) return 0;
  return value;
}

std::int32_t TOrvPellowDigitalMySQLV1::GetPhoneDDD(const std::string& APhone) {
  std::int32_t ddd = 0;
  return TryStrToInt(PhoneDigits(APhone).substr(0, 2), ddd) ? ddd : 0;
}

std::int64_t TOrvPellowDigitalMySQLV1::GetPhoneNumber(const std::string& APhone) {
  const std::string digits = PhoneDigits(APhone);
  return digits.size() > 2 ? storejson::DigitsInt64(digits.substr(2)) : 0;
}

std::string TOrvPellowDigitalMySQLV1::GetRefidProductCode(const std::string& ARefid) {
  const std::string text = CleanRefid(ARefid);
  return TrimText(text.substr(0, text.find('-')));
}

std::string TOrvPellowDigitalMySQLV1::GetRefidSize(const std::string& ARefid) {
  const std::string text = CleanRefid(ARefid);
  const auto dash = text.find('-');
  return TrimText(dash == std::string::npos ? text : text.substr(dash + 1));
}

double TOrvPellowDigitalMySQLV1::DiscountPercentage(double ADiscount, double AItemTotal, double AShipping) {
  if (ADiscount <= 0 || AItemTotal <= 0) return 0;
  const double base = AItemTotal + ADiscount - AShipping;
  return base > 0 ? ADiscount / base * 100 : 0;
}

// ---------------------------------------------------------------------------
// Connection

void TOrvPellowDigitalMySQLV1::PrepareToken() {
  TOrvFactoryIntegrationBase::PrepareToken();
  DisconnectMySQL();
  const TOrvIntegrationAuth& a = Auth();
  FSettings.Host = GetBaseUrlHost();
  FSettings.Database = TrimText(a.ResourceURI);
  const std::int32_t port = GetBaseUrlPort();
  FSettings.Port = port > 0 && port <= 65535 ? static_cast<unsigned>(port) : 0;
  FSettings.User = a.ConsumerKey;
  FSettings.Password = a.ConsumerSecret.Reveal();
  SetIsPrepareAuth(false);
}

void TOrvPellowDigitalMySQLV1::DisconnectMySQL() { FConnMySQL->Close(); }

// ---------------------------------------------------------------------------
// Orders

std::int64_t TOrvPellowDigitalMySQLV1::GetSalesManByDocument(const std::string& ADocument, bool& AByGross) {
  AByGross = false;
  if (TrimText(ADocument).empty()) return 0;
  auto q = TOrvDBQueryBase::Create<TOrvQrySalesManByCpfCnpj>(GetConnection());
  q->SetCPF_CNPJ(ADocument);
  if (!FoundRow(*q)) return 0;
  AByGross = q->GetCOMIS_SOBRE() == "G";
  return q->GetCODIGO();
}

TOrderLineProduct TOrvPellowDigitalMySQLV1::ResolveRefid(const std::string& ARefid) {
  const std::string code = GetRefidProductCode(ARefid);
  // The code before the size is a product: the size's position in its grid.
  // A refid without a size (a product code, a bar code that names the size
  // itself) keeps what the catalogue says of it.
  if (TOrderLineProduct product = ResolveOrderLine("", code); !product.Code.empty()) {
    if (CleanRefid(ARefid).find('-') == std::string::npos) return product;
    if (const std::int32_t position = GetGridPositionBySize(product.Code, GetRefidSize(ARefid)); position > 0)
      product.GridPosition = position;
    return product;
  }
  // Else the refid as every client reads a SKU ("CAM001-M", or a product
  // code holding a "-"); an empty code when the catalogue knows neither.
  return ResolveOrderLine("", CleanRefid(ARefid));
}

void TOrvPellowDigitalMySQLV1::SyncSalesOrder() {
  struct Disconnect {
    TOrvPellowDigitalMySQLV1& client;
    ~Disconnect() { client.DisconnectMySQL(); }
  } disconnect{*this};
  const std::vector<TMySQLRow> rows =
      SelectStore(TOrvMySQLStoreQueries::OrderSQL(FSettings.Database, OrdersSince(kWindowDays)));
  for (const TMySQLRow& row : rows) {
    if (StopRequested()) return;
    if (TrimCol(row, "sellerOrderId").empty()) continue;
    ImportOrder(row);
  }
}

std::vector<TMySQLRow> TOrvPellowDigitalMySQLV1::SelectStore(const std::string& ASQL) {
  const std::string resource = FSettings.Database + ".order";
  try {
    if (!FConnMySQL->Connected()) FConnMySQL->Open(FSettings);
    auto rows = FConnMySQL->Select(ASQL);
    OutsideReadAnswered(resource);
    return rows;
  } catch (const std::exception& e) {
    // A store that cannot be reached, or whose orders cannot be read, fails
    // the pass with a row naming it (once while it lasts): the window keeps
    // its start and the orders of the outage are read once the store is back.
    KeepDataUpdate();
    OutsideReadFailed(resource, Auth().BaseUrl, std::string("Pedidos da loja não lidos: ") + e.what());
    throw;
  }
}

bool TOrvPellowDigitalMySQLV1::IsUtf8(const TMySQLRow& ARow) {
  for (const auto& [name, value] : ARow)
    if (!text::isValidUtf8(value)) return false;
  return true;
}

void TOrvPellowDigitalMySQLV1::ImportOrder(const TMySQLRow& ARow) {
  const TOrvIntegrationAuth& a = Auth();
  const std::int64_t orderID = Int64Of(Col(ARow, "order_id"));
  const std::string orderCode = TrimCol(ARow, "order_code");
  const std::string phone = TrimCol(ARow, "customer_phone");
  const std::vector<TMySQLRow> items = SelectStore(TOrvMySQLStoreQueries::ItemSQL(orderID));
  // Bytes that are not UTF-8 in one order set that order aside alone.
  if (!IsUtf8(ARow) || !std::all_of(items.begin(), items.end(), IsUtf8)) {
    storejson::LogSetAsideNotUtf8(*this, std::to_string(orderID), orderCode);
    return;
  }

  std::int64_t quoteID = GetQuoteIDByDocument(orderCode, kSharedDocumentEnvironments);
  if (quoteID <= 0) quoteID = GetQuoteIDByPlatformOrder(orderID, 0, a.EnviromentID);

  TOrvModelSalesOrder order;
  std::string classification;
  order.Id = quoteID > 0 ? quoteID : -1;
  order.IntegrationID = orderCode;
  order.DateIssue = ToDateTime(Col(ARow, "creationDate"));
  order.DeliveryDate = order.DateIssue;
  order.Company->Id = static_cast<std::int32_t>(Int64Of(Col(ARow, "company_id")));
  order.People->Id = -1;
  order.AmountTotal = 0;
  order.ItemsNumber = 0;
  order.Taxes = ToFloat(Col(ARow, "total_taxas"));
  order.ShippingTotal = ToFloat(Col(ARow, "total_frete"));
  order.DiscountValue = ToFloat(Col(ARow, "total_descontos"));
  // The store's order value is what the buyer pays (freight in it, discount
  // out): the quote's total. Its products are the items' (summed when the
  // quote is saved).
  const double orderValue = ToFloat(Col(ARow, "order_total"));
  order.PercDiscount = DiscountPercentage(order.DiscountValue, orderValue, order.ShippingTotal);
  order.PriceList->Id = a.DefaultPriceList;
  order.TotalOrderValue = orderValue;

  // The marketplace's charge type and fee for the payment system.
  {
    auto q = TOrvDBQueryBase::Create<TOrvQryIntegrationMarketplace>(GetConnection());
    q->SetFILIAL(static_cast<std::int32_t>(a.CompanyID));
    q->SetENVIRONMENT(a.EnviromentID);
    q->SetFORMA_PGTO_ID(static_cast<std::int32_t>(Int64Of(Col(ARow, "paymentSystem"))));
    const bool found = FoundRow(*q);
    order.FormPaymentCode = found ? q->GetTIPO_COBRANCA() : std::string();
    order.Commission01 = found ? q->GetTAXA_MKTPLACE() : 0;
  }

  // The auction's winner is the salesman: on a gross basis he takes no fee,
  // otherwise the quote goes to the marketplace stores' classification.
  const std::string winnerDigits = storejson::Digits(Col(ARow, "winner_user_doc"));
  const std::string winner = winnerDigits.empty() ? std::string() : TOrvLibSystem::ToCpfCnpj(winnerDigits);
  bool byGross = false;
  const std::int64_t salesman = GetSalesManByDocument(winner, byGross);
  order.AddSalesMan().Id = salesman;
  if (byGross)
    order.Commission01 = 0;
  else if (salesman > 0)
    classification = "ORCMKTLJ";

  TOrvModelPeople& p = *order.People;
  p.KindPerson = TrimCol(ARow, "customer_documentType") == "CPF" ? 1 : 2;
  p.FullName = TrimText(TrimCol(ARow, "customer_firstName") + " " + TrimCol(ARow, "customer_lastName"));
  p.NickName = p.FullName;
  p.FedCode = storejson::DigitsInt64(Col(ARow, "customer_document"));
  p.FedUnit = "ISENTO";
  p.Nationality = 1;
  p.DateOfBirth = 0;
  p.Active = true;
  p.IndicadorIE = 3;
  TOrvModelPeopleAddress& address = p.AddAddress();
  address.AddressType->Id = 1;
  address.StreetName = TrimCol(ARow, "customer_street");
  address.SetStreetNumber(TrimCol(ARow, "customer_street_number"));
  address.Complement = TrimCol(ARow, "customer_street_complement");
  address.Neighborhood = TrimCol(ARow, "customer_street_neighborhood");
  address.ZipCode =
      static_cast<std::int32_t>(storejson::DigitsInt64(storejson::Digits(Col(ARow, "customer_zipcode")).substr(0, 9)));
  address.City->Id = -1;
  address.City->Code = -1;
  address.City->Description = TrimCol(ARow, "customer_street_city");
  address.City->State->Id = -1;
  address.City->State->Initials = TrimCol(ARow, "customer_street_state");
  // A phone too short to hold a number after its area code is left out.
  if (const std::int64_t number = GetPhoneNumber(phone); !phone.empty() && number > 0) {
    auto& line = p.AddPhone();
    line.PhoneType->Id = 1;
    line.Ddi = 55;
    line.Ddd = static_cast<std::int16_t>(GetPhoneDDD(phone));
    line.Number = number;
    line.ExtensionLine.clear();
  }

  std::int32_t noteOrder = 1;
  auto addNote = [&](const std::string& format, const std::string& value) {
    const std::string v = TrimText(value);
    if (v.empty()) return;
    auto& note = order.AddNote();
    note.Order = noteOrder++;
    note.Note = format.empty() ? v : ReplaceAll(format, "%s", v);
  };
  const double paymentValue = ToFloat(Col(ARow, "paymentValue"));
  const std::string tid = TrimCol(ARow, "paymentTid");
  const std::string nsu = TrimCol(ARow, "paymentNsu");
  const std::string paymentText = TrimCol(ARow, "paymentSystem") + "-" + TrimCol(ARow, "paymentSystemName") + " R$ " +
                                  FormatFloat("###,###,##0.00", paymentValue) +
                                  " Nº Parcelas: " + TrimCol(ARow, "paymentInstallments");
  addNote("Status: %s", Col(ARow, "statusDescription"));
  addNote("Forma de Pagamento: %s", paymentText);
  addNote("Pagamento(ID): %s", tid);
  addNote("Pagamento(NSU): %s", nsu);

  auto& payment = order.AddPayment();
  payment.Order = 0;
  payment.TotalPayment = paymentValue;
  payment.PaymentTID = tid;
  payment.PaymentNSU = nsu;
  payment.FinanDocum->Id = 0;
  payment.FinanDocum->Description = TrimCol(ARow, "paymentGroup");
  payment.FinanDocum->Initials = order.FormPaymentCode;
  std::int32_t plots = 0;
  payment.PaymCond->TotalOfPlots = TryStrToInt(TrimCol(ARow, "paymentInstallments"), plots) ? plots : 0;

  for (const TMySQLRow& item : items) {
    const std::string refid = Col(item, "refid");
    auto& line = storejson::AddCodeItem(order, "", ToFloat(Col(item, "quantity")), ToFloat(Col(item, "price")),
                                        ToFloat(Col(item, "total")), 0);
    line.Item->MainCode = TrimText(refid);  // the store's code, naming the line while its product is unknown
    SetLineProduct(line, ResolveRefid(refid));
  }

  // A new quote never goes without one of its lines, nor does a rewrite: it
  // rewrites the items (their products and sizes as the catalogue has them
  // now) only when every line is known, else it keeps them. An order that
  // waits for the ERP keeps the window, so the passes after this one still
  // meet it.
  if (quoteID <= 0 && WaitsForUnknownProducts(order, std::to_string(orderID), orderCode)) {
    KeepDataUpdateForWaitingOrder();
    return;
  }
  const bool everyLineKnown = std::all_of(order.Items.begin(), order.Items.end(), [](const auto& line) {
    return !TrimText(line->Item->ItemBase->MainCode).empty();
  });
  const bool written = quoteID > 0 ? UpdateSalesOrderQuote(order, classification, everyLineKnown, true, false)
                                   : SaveSalesOrderQuote(order, [] {}, orderID, false, classification, false, true,
                                                         false);
  if (!written && quoteID <= 0) KeepDataUpdateForWaitingOrder();
  // A refusal will not pass by itself: the operator sees it with its reason
  // (a new quote's refusal is logged by the quote saving itself).
  if (!written && quoteID > 0)
    LogRefusedOrder(std::to_string(quoteID > 0 ? quoteID : -1), std::to_string(orderID),
        "MessageRet:  Pedido " + orderCode + " (" + std::to_string(orderID) + ") não gravado: " + LastQuoteRefusal());
}

}  // namespace orv
