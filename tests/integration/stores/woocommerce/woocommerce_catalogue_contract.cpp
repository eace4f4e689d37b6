// WooCommerce in the catalogue contract: a store (REST API v3) that keeps
// products ("simple" or "variable") and the variations of a variable one,
// each with its own stock. Where stock is managed ("manage_stock") the store
// sets "stock_status" from the quantity itself (out of stock at 0, as
// backorders are not allowed); otherwise it keeps the status it is sent, and
// "onbackorder" sells too. A product is bought only while "publish"ed; a
// variation while its parent is. A "sale_price" is what the buyer pays
// between "date_on_sale_from" and "date_on_sale_to".
#include <cstdio>
#include <map>
#include <vector>

#include "catalogue_contract.h"
#include "date_time.h"
#include "format_settings.h"
#include "json_text.h"
#include "platform_contract.h"
#include "woocommerce/woocommerce_client.h"

namespace orv::test {
namespace {

using namespace catalogue;

constexpr const char* kWoocommerceCatalogueContractResource = "/wp-json/wc/v3";

struct Record {
  std::int64_t id = 0;
  std::string sku, status = "publish", stockStatus = "instock", regularPrice, salePrice, saleFrom, saleTo;
  bool manageStock = false;
  double quantity = 0;
  std::int64_t parent = 0;  // a variation's product
};

class WooCatalogue : public CatalogueAdapter {
 public:
  WooCatalogue() {
    Server().respondWith([this](const RecordedRequest& r) { return Answer(r); });
  }

  std::string EnviromClass() const override { return "WooCommerceRESTV2"; }
  void Register() const override { RegisterWooCommerceClient(); }
  std::map<std::string, std::string> SettingsColumns() const override {
    return {{"RESOURCE_URI", std::string("'") + kWoocommerceCatalogueContractResource + "'"},
            {"AUTHENTICATION", "2"},
            {"CONSUMER_KEY", "'ck_catalogo'"},
            {"CONSUMER_SECRET", "'cs_catalogo'"}};
  }
  // A simple product carries its stock and prices in one request: the part
  // refused is one size's variation.
  std::string RefusedPart(const std::string& AProduct) const override { return AProduct + "-M"; }
  std::optional<std::string> NotApplicable(CatalogueScenario AScenario) const override {
    if (AScenario == CatalogueScenario::RefusedInsideOk)
      return "the REST API answers a product it refuses with a 4xx status and its \"code\" and \"message\", never inside a 200";
    return std::nullopt;
  }

  void Forget(const std::string& AProduct) override {
    std::lock_guard lock(mutex_);
    std::erase_if(records_, [&](const auto& r) { return ProductOfSku(r.second.sku) == AProduct; });
  }
  std::vector<std::string> HoldTwice(const std::string& AProduct) override {
    return {MadeByHand(AProduct), MadeByHand(AProduct)};
  }
  void MadeThere(const std::string& AProduct) override { MadeByHand(AProduct); }

  Listing Shown(const std::string& AProduct, const std::string& ASize) const override {
    std::lock_guard lock(mutex_);
    const std::string sku = ASize.empty() ? AProduct : AProduct + "-" + ASize;
    Listing l;
    const Record* shown = nullptr;
    for (const auto& [id, r] : records_)
      if (r.sku == sku && (ASize.empty() ? r.parent == 0 : r.parent != 0)) {
        ++l.copies;
        shown = &r;
      }
    if (!shown) return l;
    const Record* product = shown->parent ? &records_.at(shown->parent) : shown;
    l.stock = shown->quantity;
    l.onSale = product->status == "publish" && StockStatus(*shown) != "outofstock";
    l.price = shown->regularPrice.empty() ? 0 : std::stod(shown->regularPrice);
    // the sale price holds from "date_on_sale_from" to "date_on_sale_to" (days; none: no bound)
    const std::string today = FormatDateTime("yyyy-mm-dd", Date());
    const bool onSale = !shown->salePrice.empty() && shown->saleFrom.substr(0, 10) <= today &&
                        (shown->saleTo.empty() || today <= shown->saleTo.substr(0, 10));
    l.salePrice = onSale ? std::stod(shown->salePrice) : l.price;
    return l;
  }

 private:
  static std::string StockStatus(const Record& r) {
    if (r.manageStock) return r.quantity > 0 ? "instock" : "outofstock";
    return r.stockStatus;
  }

  // What the store keeps of a product or variation it is sent.
  static void Apply(Record& r, const json::Object& body) {
    if (body.Find("sku")) r.sku = Text(body, "sku");
    if (body.Find("status")) r.status = Text(body, "status");
    if (body.Find("stock_status")) r.stockStatus = Text(body, "stock_status");
    if (body.Find("regular_price")) r.regularPrice = Text(body, "regular_price");
    if (body.Find("sale_price")) r.salePrice = Text(body, "sale_price");
    if (body.Find("date_on_sale_from")) r.saleFrom = Text(body, "date_on_sale_from");
    if (body.Find("date_on_sale_to")) r.saleTo = Text(body, "date_on_sale_to");
    if (const auto managed = Flag(body, "manage_stock")) r.manageStock = *managed;
    if (body.Find("stock_quantity")) r.quantity = Amount(body, "stock_quantity");
  }

  std::string MadeByHand(const std::string& AProduct) {
    std::lock_guard lock(mutex_);
    Record r;
    r.id = nextId_++;
    r.sku = AProduct;
    records_[r.id] = r;
    return std::to_string(r.id);
  }

  // A product as the store answers it; in a search, its id as listed (ListedId).
  FakeReply Json(const Record& r, bool AListed = false) const {
    const auto id = AListed ? ListedId(r.sku, std::to_string(r.id)) : std::to_string(r.id);
    return FakeReply(200, "{" + (id ? R"("id":)" + *id + "," : std::string()) + R"("sku":)" + Quote(r.sku) +
                              R"(,"permalink":"https://loja.example/p/)" + std::to_string(r.id) + R"(","status":)" +
                              Quote(r.status) + R"(,"stock_status":)" + Quote(StockStatus(r)) + "}");
  }
  static std::string Quote(const std::string& text) {
    std::string out;
    json::AppendQuoted(out, text);
    return out;
  }

  std::optional<FakeReply> Answer(const RecordedRequest& r) {
    if (r.path.rfind(kWoocommerceCatalogueContractResource, 0) != 0) return std::nullopt;
    const std::string path = r.path.substr(std::string(kWoocommerceCatalogueContractResource).size());
    std::lock_guard lock(mutex_);
    if (r.method == "GET" && path == "/products/attributes")
      return FakeReply(200, R"([{"id":1,"name":"Tamanhos","slug":"pa_orv_attr_grade"},)"
                            R"({"id":2,"name":"Medidas","slug":"pa_orv_attr_medidas"},)"
                            R"({"id":3,"name":"Pré-Venda","slug":"pa_orv_attr_data_prevenda"},)"
                            R"({"id":4,"name":"Caracteristicas","slug":"pa_orv_attr_caracter"},)"
                            R"({"id":5,"name":"Detalhes","slug":"pa_orv_attr_detalhes"}])");
    if (r.method == "GET" && (path == "/products/attributes/1/terms" || path == "/products/categories"))
      return FakeReply(200, "[]");
    if (r.method == "POST" && path == "/products/attributes/1/terms") {
      const json::Object body = BodyObject(r);
      return FakeReply(201, R"({"id":)" + std::to_string(nextId_++) + R"(,"name":)" + Quote(Text(body, "name")) +
                                R"(,"slug":)" + Quote(Text(body, "slug")) + "}");
    }
    if (r.method == "GET" && path == "/products") {
      const std::string sku = contract::QueryValue(r, "sku");
      return LookupReply(ProductOfSku(sku), [&] {
        std::string list;
        for (const auto& [id, rec] : records_)
          if (rec.parent == 0 && rec.sku == sku) list += std::string(list.empty() ? "" : ",") + ListedEntry(rec.sku, Json(rec, true).body);
        return FakeReply(200, "[" + list + "]");
      });
    }
    const json::Object body = BodyObject(r);
    if (r.method == "POST" && path == "/products") {
      const std::string sku = Text(body, "sku");
      return UploadReply(sku, [&] { return Make(body, 0); });
    }
    std::int64_t id = 0, variation = 0;
    char tail[16] = {};
    const int read = std::sscanf(path.c_str(), "/products/%ld/variations/%ld", &id, &variation);
    // a product in the trash: listed by the search, not found by a write
    if (read >= 1 && records_.count(id) && !Trashed(records_.at(id).sku)) {
      const std::string product = records_.at(id).sku;
      if (read == 1 && std::sscanf(path.c_str(), "/products/%*d/%15s", tail) == 1 &&
          std::string(tail) == "variations" && r.method == "POST")
        return VariationReply(product, Text(body, "sku"), [&] { return Make(body, id); });
      if (read == 2 && r.method == "PUT" && records_.count(variation)) {
        Record& rec = records_.at(variation);
        return VariationReply(product, rec.sku, [&] {
          Apply(rec, body);
          return Json(rec);
        });
      }
      if (read == 1 && r.method == "PUT" && path == "/products/" + std::to_string(id))
        return UploadReply(product, [&] {
          Apply(records_.at(id), body);
          return Json(records_.at(id));
        });
    }
    // a product or variation the store does not have, as the REST API answers it
    if (read >= 1 && r.method == "PUT")
      return FakeReply(404, R"({"code":"woocommerce_rest_product_invalid_id","message":"ID inválido.","data":{"status":404}})");
    return std::nullopt;
  }

  FakeReply VariationReply(const std::string& AProduct, const std::string& ASku,
                           const std::function<FakeReply()>& AApply) {
    if (SizeOfSku(ASku) == "M") return PartReply(AProduct, AApply);
    return AApply();
  }

  FakeReply Make(const json::Object& body, std::int64_t parent) {
    Record rec;
    rec.id = nextId_++;
    rec.parent = parent;
    Apply(rec, body);
    records_[rec.id] = rec;
    FakeReply reply = Json(rec);
    reply.status = 201;
    return reply;
  }

  std::map<std::int64_t, Record> records_;
  std::int64_t nextId_ = 1001;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(WooCommerce, CatalogueContract,
                         ::testing::Values(catalogue::Platform::Of<WooCatalogue>("WooCommerce")),
                         catalogue::PlatformName);

}  // namespace orv::test
