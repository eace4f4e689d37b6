// The WooCommerce client: catalogue structure (attributes, size terms,
// categories) and products. Orders are in woocommerce_orders.cpp.
#include "woocommerce/woocommerce_client.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "base/dmd_integration_orvadm.h"
#include "format_settings.h"
#include "json_date_time.h"
#include "json_text.h"
#include "lib_system.h"
#include "sql_text.h"
#include "text_utils.h"
#include "url.h"
#include "woocommerce/woocommerce_parse.h"

namespace orv {
namespace {

// Pause leaves this gap before product writes and SKU lookups; the attribute and category requests
// go out without it.
constexpr std::chrono::milliseconds kRequestPause{200};
// This must stay equal to a suffix in kGlobalAttributes, because the size attribute's id is looked
// up by the slug built from it, "pa_orv_attr_grade".
constexpr char kSizeAttribute[] = "orv_attr_grade";
constexpr char kDetailAttribute[] = "orv_attr_detalhes";

struct GlobalAttribute {
  // AttributeSlug puts "pa_" before it, so "orv_attr_medidas" is kept and looked up as
  // "pa_orv_attr_medidas".
  const char* suffix;
  const char* name;
  const char* type;
};
// An entry is created in the store when no row is held for its slug. Changing a suffix therefore
// makes a second attribute rather than renaming the first.
constexpr GlobalAttribute kGlobalAttributes[] = {{"orv_attr_grade", "Tamanhos", "select"},
                                                 {"orv_attr_medidas", "Medidas", "text"},
                                                 {"orv_attr_data_prevenda", "Pré-Venda", "text"},
                                                 {"orv_attr_caracter", "Caracteristicas", "text"},
                                                 {"orv_attr_detalhes", "Detalhes", "text"}};

std::string Seg(const std::string& text) { return http::EncodePathSegment(text); }

// Text that does not convert gives 0, which SaveAttributeRow and the category import take as "no
// id" and skip.
std::int32_t ToInt(const std::string& text) {
  std::int32_t v = 0;
  return TryStrToInt(TrimText(text), v) ? v : 0;
}

// A stock quantity for the store: the next whole unit up (2.3 is 3).
std::int32_t WholeUnitsUp(double quantity) {
  // The small allowance absorbs floating-point noise: 3.0000000001 stays 3, where a bare ceil
  // would tell the store 4.
  const double up = std::ceil(quantity - 1e-9);
  // Zero and negative stock both become 0, so the store is not sent a negative quantity.
  if (up <= 0) return 0;
  // The limit is tested before the cast, because converting a double outside the int32 range is
  // undefined behaviour.
  return up >= 2147483647.0 ? 2147483647 : static_cast<std::int32_t>(up);
}

std::string IsoUtc(TDateTime value) { return DateToISO8601(value, true); }

// What the store is told about a product's stock.
struct StockState {
  // These defaults are also an answer: ProductStock returns them untouched when GerenciaEstoque is
  // neither 0 nor 1.
  std::int32_t quantity = 0;
  bool inStock = false;
  bool managed = false;
};

}  // namespace

IWooCatalogue& TOrvWooCommerceRESTV2::Catalogue() {
  // The database catalogue is made on first use and then kept, so one given through SetCatalogue
  // beforehand is used instead and no connection is asked for here.
  if (!FCatalogue) FCatalogue = MakeWooCatalogueDb(GetConnection());
  return *FCatalogue;
}

void TOrvWooCommerceRESTV2::Pause() {
  // After a stop request only the wait is dropped; the loops that call this have to test
  // StopRequested themselves to end.
  if (!StopRequested()) SystemClock().sleepFor(kRequestPause);
}

std::string TOrvWooCommerceRESTV2::PhoneAreaCode(const std::string& APhone) {
  // "(11) 1234-5678" gives "11". A text with fewer than two digits gives what there is, since
  // substr from 0 accepts a short or empty string.
  return TOrvLibSystem::ToOnlyNumber(APhone).substr(0, 2);
}

std::string TOrvWooCommerceRESTV2::PhoneLocalNumber(const std::string& APhone) {
  const std::string digits = TOrvLibSystem::ToOnlyNumber(APhone);
  // The length test is needed because substr(2) throws on a text shorter than two digits. "(11)
  // 1234-5678" gives "12345678", and two digits or fewer give an empty text.
  return digits.size() > 2 ? digits.substr(2) : std::string();
}

// ---------------------------------------------------------------------------
// Attributes, terms, categories

std::string TOrvWooCommerceRESTV2::AttributeIDByName(const std::string& AName) {
  // The answer comes from the saved rows, not from a request to the store. Global attributes and
  // size terms share these rows and are told apart by their slugs; an empty result means the slug
  // has no row yet.
  const std::int32_t id = Catalogue().AttributeID(AName, Environment(), Company());
  return id > 0 ? std::to_string(id) : std::string();
}

void TOrvWooCommerceRESTV2::SaveAttributeRow(const std::string& AID, const std::string& AName,
                                             const std::string& ADescription) {
  // AName receives the slug and ADescription the visible label. AttributeIDByName searches by the
  // slug, so swapping the two would make every lookup miss.
  const std::int32_t id = ToInt(AID);
  if (id <= 0) return;
  Catalogue().SaveAttribute(id, AName, ADescription, Environment(), Company());
}

// The order of the stages matters. The store's own attributes are saved first so that existing
// ones are not created again, then the absent ones are made, and the size terms come last because
// their path contains the size attribute's id.
void TOrvWooCommerceRESTV2::SyncProductsAttributes() {
  if (RequestGet("products/attributes"))
    if (const auto list = GetResponseJsonArray())
      for (const json::Value& element : *list) {
        const json::Object* o = element.IfObject();
        if (!o) continue;
        const std::string id = woo::MemberText(*o, "id");
        // The slug is stored as the row's name, since that is the key the lookups below use.
        if (ToInt(id) > 0) SaveAttributeRow(id, woo::MemberText(*o, "slug"), woo::MemberText(*o, "name"));
      }

  for (const GlobalAttribute& g : kGlobalAttributes) {
    const std::string slug = AttributeSlug(g.suffix);
    // A row from this pass or an earlier one is enough to skip the creation, even if the listing
    // above could not be read this time.
    if (!AttributeIDByName(slug).empty()) continue;
    TOrvWooProductAttribute attribute;
    attribute.Name = g.name;
    attribute.Slug = slug;
    attribute.Type_ = g.type;
    attribute.Order_by = "id";
    // Sent as marshalled: the store knows no attribute type but "select",
    // so "type_" goes unread and every attribute is made a select.
    if (!RequestPostUtf8("products/attributes", attribute.ToJSON())) continue;
    if (const auto answer = GetResponseJsonObject()) {
      auto made = woo::ParseModel<TOrvWooProductAttribute>(*answer);
      // The row is saved under the slug that was asked for, not the one in the answer, so the next
      // pass finds it with the same lookup and does not post the attribute again.
      if (!made->Id.empty()) SaveAttributeRow(made->Id, slug, g.name);
    }
  }

  const std::string sizeId = AttributeIDByName(AttributeSlug(kSizeAttribute));
  // Without the size attribute's id there is no terms path to read or post to, so the terms wait
  // for a later pass.
  if (sizeId.empty()) return;
  const std::string termsResource = "products/attributes/" + Seg(sizeId) + "/terms";
  // The store's terms, once; a slug it has is not made again.
  std::set<std::string> known;
  if (RequestGet(termsResource))
    if (const auto list = GetResponseJsonArray())
      for (const json::Value& element : *list) {
        const json::Object* o = element.IfObject();
        if (!o) continue;
        auto term = woo::ParseModel<TOrvWooProductAttributeTerm>(*o);
        if (term->Id.empty()) continue;
        SaveAttributeRow(term->Id, term->Slug, term->Name);
        // Slugs are compared in lower case because the store may return them that way:
        // "pa_orv_attr_grade_GG" here and "pa_orv_attr_grade_gg" there count as the same term.
        known.insert(AsciiLowerCase(TrimText(term->Slug)));
      }

  std::int32_t menuOrder = 0;
  for (const TWooGridSize& size : Catalogue().GridSizes(-1)) {
    // Stopping between sizes loses nothing: each term already made has its row, and the next pass
    // skips it.
    if (StopRequested()) return;
    // The attribute's slug is the prefix, so size "M" becomes "pa_orv_attr_grade_M" and cannot
    // collide with a global attribute in the shared rows.
    const std::string slug = AttributeSlug(kSizeAttribute) + "_" + size.Size;
    if (!AttributeIDByName(slug).empty()) continue;
    if (!known.count(AsciiLowerCase(slug))) {
      try {
        TOrvWooProductAttributeTerm term;
        term.Slug = slug;
        term.Name = size.Size;
        term.Description = size.Size;
        term.Menu_order = std::to_string(menuOrder);
        if (RequestPostUtf8(termsResource, term.ToJSON()))
          if (const auto answer = GetResponseJsonObject()) {
            auto made = woo::ParseModel<TOrvWooProductAttributeTerm>(*answer);
            SaveAttributeRow(made->Id, slug, size.Size);
          }
      } catch (const std::exception&) {
        // a term that cannot be made now is tried again by the next pass
      }
    }
    ++menuOrder;
  }
}

void TOrvWooCommerceRESTV2::SyncProductsCategories() {
  if (!RequestGet("products/categories")) return;
  const auto list = GetResponseJsonArray();
  if (!list) return;
  for (const json::Value& element : *list) {
    const json::Object* o = element.IfObject();
    if (!o) continue;
    // The id is read before the model is parsed so that the catch below can still name the
    // category when the parsing throws.
    std::string id = woo::MemberText(*o, "id");
    // The try sits inside the loop so that one bad category is logged and the rest are still
    // imported.
    try {
      auto category = woo::ParseModel<TOrvWooProductCategory>(woo::CategoryForModel(*o));
      TWooCategoryRow row;
      row.CategoryID = ToInt(category->Id);
      if (row.CategoryID <= 0) continue;
      row.Environment = Environment();
      row.Company = Company();
      row.Description = category->Name;
      row.ParentID = category->Parent;
      row.Level = category->Menu_order;
      if (!Catalogue().SaveCategory(row)) Log("CATG", category->Id, category->Id, 1, "Registro Importado com Sucesso");
    } catch (const std::exception& e) {
      Log("CATG", id, id, 0, e.what());
    }
  }
}

// ---------------------------------------------------------------------------
// Products

void TOrvWooCommerceRESTV2::SyncProducts() {
  // Exactly one of the two passes runs over the queue. DoSyncProduct sends whole products and can
  // create them; DoSyncStockPriceList changes only products the store already has.
  if (Auth().SyncProducts) DoSyncProduct("", true);
  else DoSyncStockPriceList("", true);
}

TWooProductFilter TOrvWooCommerceRESTV2::ProductFilter(const std::string& ASku, bool AQueue) const {
  // Products and LeftOut are both given a filter built here, so the report of what was left out is
  // drawn from the same store, company, environment and SKU as the export itself.
  TWooProductFilter filter;
  filter.DataUpdate = Auth().DataUpdate;
  filter.StoreID = Auth().SyncProductStoreID;
  filter.Company = Company();
  filter.Environment = Environment();
  filter.Queue = AQueue;
  filter.Sku = TrimText(ASku);
  return filter;
}

std::vector<TWooProductRow> TOrvWooCommerceRESTV2::SelectProducts(const std::string& ASku, bool AQueue) {
  ReadQueueVersions(ASku);  // before the products' data
  return Catalogue().Products(ProductFilter(ASku, AQueue));
}

void TOrvWooCommerceRESTV2::DoSyncProduct(const std::string& ASku, bool AQueue) {
  if (!Auth().SyncProducts) return;
  // ExportProduct is handed the upload as a callback and its outcome decides what follows; a false
  // result ends the pass, leaving the remaining rows unsent.
  for (const TWooProductRow& row : SelectProducts(ASku, AQueue))
    if (!ExportProduct(row.Code, AQueue, [&] { return UploadProduct(row); })) break;
  // The report belongs to a full queue pass. With a SKU given the filter covers that product
  // alone, so nothing is reported.
  if (AQueue && TrimText(ASku).empty()) ReportLeftOut(Catalogue().LeftOut(ProductFilter(ASku, AQueue)));
}

void TOrvWooCommerceRESTV2::DoSyncStockPriceList(const std::string& ASku, bool AQueue) {
  // One switch is enough to run the pass; UpdateStockPrice then adds only the fields of the
  // switches that are on.
  if (!Auth().SyncInventory && !Auth().SyncPricesList) return;
  for (const TWooProductRow& row : SelectProducts(ASku, AQueue))
    if (!ExportProduct(row.Code, AQueue, [&] { return UpdateStockPrice(row); })) break;
  if (AQueue && TrimText(ASku).empty()) ReportLeftOut(Catalogue().LeftOut(ProductFilter(ASku, AQueue)));
}

namespace {

// The store sells what it has in stock: a product switched off or hidden
// (none of it for sale), or without stock, is out of stock (never on
// backorder).
StockState ProductStock(const TWooProductRow& row, double stock) {
  StockState s;
  // The store counts the stock itself here. With 2.3 in stock and the product on sale it is told
  // 3, managed and in stock; off sale it is told 0 and out of stock, whatever the real figure.
  if (row.GerenciaEstoque == 0) {
    s.quantity = row.OnSale() ? WholeUnitsUp(stock) : 0;
    s.inStock = row.OnSale() && s.quantity > 0;
    s.managed = true;
  } else if (row.GerenciaEstoque == 1) {
    // Stock is not managed here, so availability follows OnSale alone and the 1 is a nominal
    // quantity, not a count.
    s.quantity = 1;
    s.inStock = row.OnSale();
  }
  return s;
}

const char* StockStatus(bool inStock) { return inStock ? "instock" : "outofstock"; }

// A product switched off in the ERP is not published.
const char* PublishStatus(const TWooProductRow& row) { return row.Ativo == "S" ? "publish" : "draft"; }

// Both conditions are needed because the promotional price is read from list TabProm. The dates
// are not tested: the period is sent along and the store applies it.
bool OnPromotion(const TWooProductRow& row) { return row.Promocao == "SIM" && row.TabProm > 0; }

// The promotion's first day (today when none is set); 0 off promotion.
TDateTime SaleStart(const TWooProductRow& row) {
  // This is the date shown in the log rows; SaleFrom gives the matching text for the store. Both
  // fall back to today, so a change to one must be made in the other.
  if (!OnPromotion(row)) return 0;
  return row.InicioPromocao > 0 ? row.InicioPromocao : Date();
}

// This does not test for a promotion itself, so it may be called only after OnPromotion has said
// yes.
std::string SaleFrom(const TWooProductRow& row) { return IsoUtc(row.InicioPromocao > 0 ? row.InicioPromocao : Date()); }

// No end date is no end (an empty text), not the year 1899.
std::string SaleTo(const TWooProductRow& row) {
  return row.TerminoPromocao > 0 ? IsoUtc(row.TerminoPromocao) : std::string();
}

std::string Weight(const TWooProductRow& row) {
  // The gross weight stands in when no net weight is recorded: net 0 and gross 1.25 sends the
  // gross figure.
  return TOrvFactoryIntegrationBase::FloatToTextDot(row.PesoLiquido > 0 ? row.PesoLiquido : row.PesoBruto);
}

std::string ShortDate(TDateTime value) { return value > 0 ? FormatDateTime("dd/mm/yyyy", value) : std::string(); }

// The lines of a product or variation for its log row.
std::string Details(const std::string& id, const std::string& sku, const std::string& price, bool inStock,
                    std::int32_t quantity, const std::string& salePrice, TDateTime saleFrom, TDateTime saleTo) {
  // The texts are built before the request is sent, so the ID line is empty for a product or
  // variation that is about to be created.
  std::string text = "ID: " + id + "\rCódigo: " + sku + "\rPreço de Venda: " + price +
                     "\rEm Estoque: " + (inStock ? "Sim" : "Não") + "\rSaldo Estoque: " + std::to_string(quantity);
  // The period is written only beside a promotional price; an open end leaves the part after "a"
  // blank.
  if (!salePrice.empty())
    text += "\rPreço Promocional: " + salePrice + " Período: " + ShortDate(saleFrom) + " a " + ShortDate(saleTo);
  return text;
}

}  // namespace

void TOrvWooCommerceRESTV2::AddCategories(const TWooProductRow& ARow, TOrvWooProduct& AProduct) {
  auto add = [&](std::int32_t id) { AProduct.AddCategory().Id = std::to_string(id); };
  if (ARow.PreVenda == "S" && ARow.DataPrevenda <= Now() && Auth().DefaultCategory > 0) add(Auth().DefaultCategory);
  if (ARow.CategoryID > 0) add(ARow.CategoryID);
  for (const std::int32_t id : Catalogue().GroupCategories(Environment(), Company(), ARow.Grupo)) add(id);
  // a linked category counts while its period lasts (no date: no limit)
  const TDateTime now = Now();
  // The end is compared with the start of today, so a link ending on the 10th at 00:00 still
  // counts at 15:00 on the 10th and drops out on the 11th. The start is compared with the exact
  // time.
  for (const TWooProductCategoryLink& link : Catalogue().ProductCategories(ARow.Code, Environment(), Company()))
    if (link.CategoryID > 0 && link.Start <= now && (link.End <= 0 || link.End >= DateOf(now))) add(link.CategoryID);
}

void TOrvWooCommerceRESTV2::GetDetalhesProduto(const std::string& ACode, TOrvWooProduct& AProduct) {
  const std::vector<TWooProductDetail> details = Catalogue().Details(ACode);
  if (details.empty()) return;
  const std::string id = AttributeIDByName(AttributeSlug(kDetailAttribute));
  for (const TWooProductDetail& detail : details) {
    TOrvWooAttributeProduct& a = AProduct.AddAttribute();
    a.Id = id;
    a.Name = detail.Name;
    // AddAttribute has already grown the list, so the count includes this entry. With a size
    // attribute at position 0 the first detail gets 2, without one it gets 1, and the details stay
    // after the sizes.
    a.Position = static_cast<std::int32_t>(AProduct.Attributes.size());
    a.Visible = true;
    a.Variation = false;
    a.AddOption(detail.Value);
  }
}

void TOrvWooCommerceRESTV2::PriceZoneMetaData(const std::string& ASku, TOrvWooMetaDataProductList& AList) {
  const auto zones = Catalogue().PriceZones(TrimText(ASku), Company(), Environment());
  // Returning before AddNew keeps an empty key and value out of the metadata when the product has
  // no price zones.
  if (!zones || zones->Json.empty()) return;
  TOrvWooMetaDataProduct& entry = AddNew(AList);
  entry.Key = zones->KeyID;
  entry.Value = zones->Json;
}

std::string TOrvWooCommerceRESTV2::StoreIDOf(const std::string& ASku) {
  // A kept link saves a request. Without one the store is searched, and that search throws if it
  // gets no clear answer, so an empty result really means "not there" and the caller may create
  // the product.
  const std::string known = GetProdutoIDBySKU(ASku);
  return known.empty() ? FindProductIDBySKU(ASku) : known;
}

template <class M>
void TOrvWooCommerceRESTV2::SetPrices(M& AModel, const std::string& ASku, const TWooProductRow& ARow) {
  // M is the product or the variation model, which share these four price fields. ASku chooses
  // whose price is read, while ARow supplies the promotion and its dates.
  AModel.Regular_price = GetItemPriceText(ASku, Auth().DefaultPriceList);
  if (!OnPromotion(ARow)) return;
  AModel.Sale_price = GetItemPriceText(ASku, ARow.TabProm);
  AModel.Date_on_sale_from = SaleFrom(ARow);
  AModel.Date_on_sale_to = SaleTo(ARow);
}

TExportOutcome TOrvWooCommerceRESTV2::UploadProduct(const TWooProductRow& ARow) {
  const std::string& code = ARow.Code;
  const std::string description = Catalogue().DescriptionText(code);
  // Whether this is empty decides everything below: empty creates the product with a POST,
  // anything else updates that id with a PUT.
  const std::string storeId = StoreIDOf(code);

  TOrvWooProduct p;
  p.Id = storeId;
  p.Name = ARow.Description;
  p.Type_ = "simple";
  p.Status = PublishStatus(ARow);
  p.Featured = ARow.DestaqueSite == 1;
  if (ARow.Visibilidade == 0) p.Catalog_visibility = "hidden";
  else if (ARow.Visibilidade == 1) p.Catalog_visibility = "visible";
  p.Description = description;
  p.Short_description = ARow.Description;
  p.Sku = code;
  SetPrices(p, code, ARow);
  p.Tax_status = "taxable";
  // Stock is fetched only in the one case where ProductStock uses the figure. Position 0 asks for
  // the product itself, where SetVariationStock passes the size's own position.
  const StockState stock = ProductStock(ARow, ARow.GerenciaEstoque == 0 ? GetStock(code, 0) : 0);
  p.Stock_quantity = stock.quantity;
  p.Manage_stock = stock.managed;
  p.In_stock = stock.inStock;
  p.stock_status = StockStatus(stock.inStock);
  p.Weight = Weight(ARow);
  p.Dimensions->Length = FormatDecimal4Comma(ARow.Comprimento);
  p.Dimensions->Width = FormatDecimal4Comma(ARow.Largura);
  p.Dimensions->Height = FormatDecimal4Comma(ARow.Altura);
  AddCategories(ARow, p);
  std::int32_t position = 0;
  for (const TWooImageLink& link : Catalogue().ImageLinks(code)) {
    TOrvWooImageProduct& image = p.AddImage();
    image.Src = link.Url;
    image.Name = code + "-" + std::to_string(link.Order);
    // Positions come from a counter, not from link.Order, so orders 1, 5 and 7 become positions 0,
    // 1 and 2, while the image names keep the original numbers.
    image.Position = position++;
  }
  TAttributeLengthArray sizes;
  // Only a product that uses a size grid and names one becomes "variable". Its sizes are collected
  // now but sent after the product, because a variation's path needs the product's id.
  if (ARow.EstoqueGrade == "S" && ARow.CodigoGrade > 0) {
    p.Type_ = "variable";
    TOrvWooAttributeProduct& a = p.AddAttribute();
    a.Id = AttributeIDByName(AttributeSlug(kSizeAttribute));
    a.Name = "Tamanho(s)";
    a.Position = 0;
    a.Visible = true;
    a.Variation = true;
    for (const TWooGridSize& size : Catalogue().GridSizes(ARow.CodigoGrade)) {
      a.AddOption(size.Size);
      sizes.emplace_back(size.Size, size.Position);
    }
  }
  GetDetalhesProduto(code, p);
  p.Menu_order = 0;
  PriceZoneMetaData(code, p.Meta_data);

  const std::string details = Details(storeId, p.Sku, p.Regular_price, stock.inStock, stock.quantity, p.Sale_price,
                                      SaleStart(ARow),
                                      ARow.TerminoPromocao);
  const std::string body = FieldsToJsonKeys(p.ToJSON());
  Pause();
  // This stays 0 for a new product, whose branch below does not use it.
  std::int64_t linkedId = 0;
  TryStrToInt64(storeId, linkedId);
  std::string id, permalink, answerSku;
  TExportOutcome outcome = storeId.empty()
                               ? LastRequestOutcome(RequestPostUtf8("products", body))
                               : LinkedWriteOutcome(RequestPutJson("products/" + Seg(storeId), body), code, linkedId,
                                                    [&] { return LookUpSku(code, permalink); });
  if (outcome == TExportOutcome::Taken) {
    ReadAnswerIdentity(nullptr, id, permalink, answerSku);
    // An answer without an id cannot be linked and gives no path for the variations, so it counts
    // as not finished even though the store accepted the request.
    if (id.empty()) outcome = TExportOutcome::Retry;
  }
  if (outcome != TExportOutcome::Taken) {
    Log("PROD", code, code, 0, "Registro Não Enviado: " + LastRequestFailure() + "\r" + details);
    return outcome;
  }
  // The link is saved before any size is sent. If the pass breaks off among the sizes, the next
  // one finds the id and updates the product instead of creating it again.
  SaveProductLink(ToInt(id), answerSku, answerSku, 0, permalink);
  // the success rows only once every size was taken
  std::vector<TTakenRow> taken{{id, answerSku, details}};
  std::string failed;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // The product itself has reached the store by now, but no success row is written and Retry is
    // returned, so the remaining sizes are still owed.
    if (StopRequested()) return TExportOutcome::Retry;
    TTakenRow variation;
    const TExportOutcome size =
        UploadVariation(ARow, stock.inStock, id, answerSku, sizes[i], static_cast<std::int32_t>(i), variation);
    // LastRequestFailure speaks of the latest request, so the reason has to be taken here, before
    // the next size is sent.
    if (size == TExportOutcome::Taken) taken.push_back(std::move(variation));
    else failed += "\rTamanho " + sizes[i].Length + ": " + LastRequestFailure();
    // A refused size does not stop the others; the combined outcome carries its failure to the
    // end, where the product is logged as sent in part.
    outcome = CombineOutcomes(outcome, size);
  }
  if (outcome != TExportOutcome::Taken) {
    Log("PROD", code, answerSku, 0, "Registro Enviado em Parte, Tamanhos Não Enviados:" + failed);
    return outcome;
  }
  for (const TTakenRow& row : taken) Log("PROD", row.ID, row.Sku, 1, "Registro Alterado com Sucesso\r" + row.Details);
  return outcome;
}

TExportOutcome TOrvWooCommerceRESTV2::UploadVariation(const TWooProductRow& ARow, bool AInStock,
                                                      const std::string& AProductID, const std::string& AAnswerSku,
                                                      const TAttributeLengthRec& ASize, std::int32_t AIndex,
                                                      TTakenRow& ATaken) {
  TOrvWooProductVariation v;
  // The variation's SKU is the product's plus the size: "1234" and "M" give "1234-M". StoreIDOf
  // looks the variation up by this text, so the format must not change for sizes already in the
  // store.
  v.Sku = AAnswerSku + "-" + ASize.Length;
  const std::string variationId = StoreIDOf(v.Sku);
  v.Visible = true;
  // Prices are read by the product's SKU, not the variation's, so every size carries the product's
  // price and promotion.
  SetPrices(v, AAnswerSku, ARow);
  v.Weight = Weight(ARow);
  SetVariationStock(v, ARow, AInStock, ASize.Position);
  TOrvWooProductVariationAttribute& a = v.AddAttribute();
  a.Id = AttributeIDByName(AttributeSlug(kSizeAttribute));
  a.Option = ASize.Length;
  PriceZoneMetaData(ARow.Code, v.Meta_data);

  // The details are filled in before the outcome is known; the caller keeps ATaken only when the
  // result is Taken.
  ATaken.Details = Details(variationId, v.Sku, v.Regular_price, v.In_stock, v.Stock_quantity, v.Sale_price,
                           SaleStart(ARow), ARow.TerminoPromocao);
  const std::string resource = "products/" + Seg(AProductID) + "/variations";
  Pause();
  const bool sent = variationId.empty()
                        ? RequestSend(resource, FieldsToJsonKeys(v.ToJSON()), TRESTRequestMethod::rmPOST)
                        : RequestSend(resource + "/" + Seg(variationId), FieldsToJsonKeys(v.ToJSON()),
                                      TRESTRequestMethod::rmPUT);
  std::int64_t linkedId = 0;
  TryStrToInt64(variationId, linkedId);
  // a variation the store no longer has loses its link and is made again
  const TExportOutcome outcome =
      variationId.empty() ? LastRequestOutcome(sent) : LinkedWriteOutcome(sent, ARow.Code, linkedId);
  if (outcome != TExportOutcome::Taken) return outcome;
  std::string id, permalink, answerSku;
  ReadAnswerIdentity(nullptr, id, permalink, answerSku);
  if (id.empty()) return TExportOutcome::Retry;
  // The product's own link is saved with 0 in this place, so sizes count from 1: the first size,
  // index 0, is saved as 1.
  SaveProductLink(ToInt(id), answerSku, ARow.Code, AIndex + 1, permalink);
  ATaken.ID = id;
  ATaken.Sku = answerSku;
  return TExportOutcome::Taken;
}

// A size is sold from its variation's own stock: the size's stock, out of
// stock when it has none or the product is not on sale.
void TOrvWooCommerceRESTV2::SetVariationStock(TOrvWooProductVariation& AVariation, const TWooProductRow& ARow,
                                              bool AProductInStock, std::int32_t APosition) {
  if (ARow.GerenciaEstoque == 0) {
    AVariation.Manage_stock = true;
    AVariation.Stock_quantity = ARow.OnSale() ? WholeUnitsUp(GetStock(ARow.Code, APosition)) : 0;
    AVariation.In_stock = ARow.OnSale() && AVariation.Stock_quantity > 0;
  } else if (ARow.GerenciaEstoque == 1) {
    AVariation.Stock_quantity = 1;
    AVariation.In_stock = AProductInStock;
  }
  // The status text is derived last, after the branches have settled In_stock, so the two cannot
  // disagree.
  AVariation.Stock_status = StockStatus(AVariation.In_stock);
}

TExportOutcome TOrvWooCommerceRESTV2::UpdateStockPrice(const TWooProductRow& ARow) {
  const std::string& code = ARow.Code;
  const std::string storeId = StoreIDOf(code);
  if (storeId.empty()) {
    Log("PROD", code, code, 0, "O Código do Produto/SKU \"" + code + "\" Não Encontrado na Plataforma");
    // This path creates no products, so trying again would not help. A search that failed does not
    // reach this point, because StoreIDOf throws then.
    return TExportOutcome::RefusedForGood;
  }
  // The body is built by hand with just the fields to change; WooCommerce leaves the fields
  // missing from an update as they are.
  json::Object body;
  body.Add("status", PublishStatus(ARow));
  if (ARow.Visibilidade == 0) body.Add("catalog_visibility", "hidden");
  else if (ARow.Visibilidade == 1) body.Add("catalog_visibility", "visible");
  std::string price, salePrice;
  if (Auth().SyncPricesList) {
    price = GetItemPriceText(code, Auth().DefaultPriceList);
    body.Add("regular_price", price);
    if (OnPromotion(ARow)) {
      salePrice = GetItemPriceText(code, ARow.TabProm);
      body.Add("sale_price", salePrice);
      body.Add("date_on_sale_from", SaleFrom(ARow));
      body.Add("date_on_sale_to", SaleTo(ARow));
    }
  }
  // The stock is worked out even when inventory is not being sent, because the sizes and the log
  // row below use it too.
  const StockState stock = ProductStock(ARow, ARow.GerenciaEstoque == 0 ? GetStock(code, 0) : 0);
  if (Auth().SyncInventory) {
    body.Add("manage_stock", stock.managed);
    body.Add("stock_quantity", stock.quantity);
    body.Add("stock_status", StockStatus(stock.inStock));
    body.Add("in_stock", stock.inStock);
  }
  Pause();
  std::int64_t linkedId = 0;
  TryStrToInt64(storeId, linkedId);
  std::string listedLink;
  TExportOutcome outcome = LinkedWriteOutcome(RequestPutJson("products/" + Seg(storeId), json::Write(body)), code,
                                              linkedId, [&] { return LookUpSku(code, listedLink); });
  // a product the store answers it does not have: its sizes are not sent either
  if (LastWriteFoundNoProduct()) {
    Log("PROD", code, code, 0, "Estoque e Preço Não Enviados:\rProduto: " + LastRequestFailure());
    return outcome;
  }
  if (outcome == TExportOutcome::Taken) {
    std::string id, permalink, answerSku;
    ReadAnswerIdentity(nullptr, id, permalink, answerSku);
    if (id.empty()) outcome = TExportOutcome::Retry;
  }
  // The product's failure is noted before the sizes are sent, since their requests replace
  // LastRequestFailure. Its sizes are still tried unless the store said the product does not
  // exist.
  std::string failed = outcome == TExportOutcome::Taken ? "" : "\rProduto: " + LastRequestFailure();
  // each size's own stock and prices, on its variation
  if (ARow.EstoqueGrade == "S" && ARow.CodigoGrade > 0)
    for (const TWooGridSize& size : Catalogue().GridSizes(ARow.CodigoGrade)) {
      if (StopRequested()) return TExportOutcome::Retry;
      const TExportOutcome sent = UpdateVariationStockPrice(ARow, storeId, stock.inStock, size);
      if (sent != TExportOutcome::Taken) failed += "\rTamanho " + size.Size + ": " + LastRequestFailure();
      outcome = CombineOutcomes(outcome, sent);
    }
  if (outcome != TExportOutcome::Taken) {
    Log("PROD", code, code, 0, "Estoque e Preço Não Enviados:" + failed);
    return outcome;
  }
  // One row covers the product and its sizes here. With price sync off both price texts are empty
  // and the promotion's period is left out.
  Log("PROD", code, code, 1,
      Details(storeId, code, price, stock.inStock, stock.quantity, salePrice,
              salePrice.empty() ? 0 : SaleStart(ARow), ARow.TerminoPromocao));
  return outcome;
}

TExportOutcome TOrvWooCommerceRESTV2::UpdateVariationStockPrice(const TWooProductRow& ARow, const std::string& AStoreID,
                                                                bool AProductInStock, const TWooGridSize& ASize) {
  const std::string sku = ARow.Code + "-" + ASize.Size;
  const std::string variationId = StoreIDOf(sku);
  if (variationId.empty()) {
    Log("PROD", ARow.Code, sku, 0, "O Tamanho \"" + sku + "\" Não Encontrado na Plataforma: envie o produto inteiro");
    // A missing variation is not created here; as the message says, the whole product has to be
    // sent, which goes through UploadVariation.
    return TExportOutcome::RefusedForGood;
  }
  // The model only holds what SetPrices and SetVariationStock work out. Sending it whole would
  // also send the default values of fields whose switch is off.
  TOrvWooProductVariation v;
  json::Object body;
  if (Auth().SyncPricesList) {
    SetPrices(v, ARow.Code, ARow);
    body.Add("regular_price", v.Regular_price);
    if (OnPromotion(ARow)) {
      body.Add("sale_price", v.Sale_price);
      body.Add("date_on_sale_from", v.Date_on_sale_from);
      body.Add("date_on_sale_to", v.Date_on_sale_to);
    }
  }
  if (Auth().SyncInventory) {
    SetVariationStock(v, ARow, AProductInStock, ASize.Position);
    body.Add("manage_stock", v.Manage_stock);
    body.Add("stock_quantity", v.Stock_quantity);
    body.Add("stock_status", v.Stock_status);
  }
  Pause();
  const bool sent =
      RequestPutJson("products/" + Seg(AStoreID) + "/variations/" + Seg(variationId), json::Write(body));
  TExportOutcome outcome = LastRequestOutcome(sent);
  if (outcome == TExportOutcome::Taken) {
    std::string id, permalink, answerSku;
    ReadAnswerIdentity(nullptr, id, permalink, answerSku);
    if (id.empty()) outcome = TExportOutcome::Retry;
  }
  return outcome;
}

// ---------------------------------------------------------------------------
// Store ids of SKUs

TProductLookup TOrvWooCommerceRESTV2::LookUpSku(const std::string& ASku, std::string& APermalink) {
  APermalink.clear();
  Pause();
  TOrvRestParamList params;
  params.emplace_back("sku", TRESTRequestParameterKind::pkQUERY, ASku);
  const bool sent = RequestGetParams("products", params, false);
  return LookupOutcome(sent, [&](const json::Value& AAnswer) -> std::optional<std::vector<std::int64_t>> {
    const json::Array* list = AAnswer.IfArray();
    // An answer that is not a list returns nullopt, meaning "not readable". That must stay
    // distinct from an empty list, which means the store has no such SKU.
    if (!list) return std::nullopt;
    std::vector<std::int64_t> ids = ListedIds(*list, [](const json::Object& e) { return e.Find("id"); });
    // All ids are collected above so that duplicates can be noticed, but the permalink is taken
    // from the first product alone.
    if (!list->empty() && (*list)[0].IsObject()) {
      std::string id, answerSku;
      ReadAnswerIdentity(&(*list)[0].AsObject(), id, APermalink, answerSku);
    }
    return ids;
  });
}

std::int64_t TOrvWooCommerceRESTV2::FindProductBySKU(const std::string& ASku) {
  const std::string sku = TrimText(ASku);
  // A blank SKU identifies nothing, so 0 is returned without asking the store.
  if (sku.empty()) return 0;
  std::string permalink;
  const TProductLookup found = LookUpSku(sku, permalink);
  // a lookup that did not say is no "unknown": the product would be made twice
  if (found.failed)
    throw std::runtime_error("o SKU \"" + sku + "\" não pôde ser procurado na loja: " +
                             (LastRequestFailure().empty() ? "resposta não lida" : LastRequestFailure()));
  if (found.ids.empty()) return 0;
  if (found.ids.size() > 1) SameCodeTwice(sku, found.ids);
  // Keeping the link lets the next StoreIDOf for this SKU answer without a request.
  SaveProductLink(static_cast<std::int32_t>(found.Id()), sku, sku, 0, permalink);
  return found.Id();
}

std::string TOrvWooCommerceRESTV2::FindProductIDBySKU(const std::string& ASku) {
  const std::int64_t id = FindProductBySKU(ASku);
  return id > 0 ? std::to_string(id) : std::string();
}

void TOrvWooCommerceRESTV2::ReadAnswerIdentity(const json::Object* AObject, std::string& AID, std::string& APermalink,
                                               std::string& ASku) {
  // The outputs are cleared first so that a caller reusing its variables cannot mistake an earlier
  // id for this answer's; callers test the id for empty to detect an unusable answer.
  AID.clear();
  APermalink.clear();
  ASku.clear();
  // It is declared outside the branch because AObject is made to point at it and is read after the
  // branch ends. If the last answer holds no object it stays empty.
  json::Object fromAnswer;
  if (!AObject) {
    if (auto o = GetResponseJsonObject()) {
      fromAnswer = std::move(*o);
    } else if (auto a = GetResponseJsonArray(); a && !a->empty() && (*a)[0].IsObject()) {
      fromAnswer = std::move((*a)[0].AsObject());
    }
    AObject = &fromAnswer;
  }
  AID = woo::MemberText(*AObject, "id");
  ASku = woo::MemberText(*AObject, "sku");
  APermalink = woo::MemberText(*AObject, "permalink");
}

void RegisterWooCommerceClient() { RegisterPlatformClient<TOrvWooCommerceRESTV2>("WooCommerceRESTV2"); }

}  // namespace orv
