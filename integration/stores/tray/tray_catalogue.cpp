// Tray's catalogue: products created or updated (price, promotion, stock,
// categories, meta tags) and their pictures.
#include <algorithm>
#include <cmath>

#include "tray/tray_commerce_rest_v1.h"
#include "tray/tray_parse.h"
#include "json_text.h"
#include "lib_system.h"
#include "queries/qry_integration_attributes.h"
#include "qry_items.h"
#include "queries/query_read.h"
#include "format_settings.h"
#include "sql_text.h"
#include "text_utils.h"

namespace orv {

using namespace tray;

namespace {

std::string Title(const std::string& text) { return TOrvLibSystem::UpperFirstChar(text); }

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

TProductLookup TOrvTrayCommerceRESTV1::FindStoreProduct(const std::string& AReference, const std::string& ABarCode,
                                                        std::string& AHttpUrl, std::string& AHttpsUrl) {
  AHttpUrl.clear();
  AHttpsUrl.clear();
  TProductLookup found;
  auto lookUp = [&](const char* name, const std::string& value) {
    const bool sent = Get("products", {{name, value}});
    found = LookupOutcome(sent, [&](const json::Value& AAnswer) -> std::optional<std::vector<std::int64_t>> {
      const json::Object* o = AAnswer.IfObject();
      const json::Array* listed = o ? Arr(*o, "Products") : nullptr;
      if (!listed) return std::nullopt;
      // an entry without its "Product" wrapper does not read
      std::vector<std::int64_t> ids = ListedIds(*listed, [](const json::Object& e) -> const json::Value* {
        const json::Object* p = Obj(e, "Product");
        return p ? p->Find("id") : nullptr;
      });
      const auto products = Wrapped(o, "Products", "Product");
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

}  // namespace orv
