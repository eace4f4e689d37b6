// AnyMarket in the catalogue contract: a hub (API v2) that keeps products
// with their SKUs. A SKU is known by its "partnerId"; its "price" is the list
// price and "sellPrice" what the buyer pays, set by the product's upload and
// by the SKU's json-patch; its stock is set at the stock location
// ("PUT /stocks", "quantity"), and a product's upload carries a SKU's
// "amount" only when it makes the SKU. A SKU sells while it has stock.
#include <cstdio>
#include <map>
#include <vector>

#include "anymarket/anymarket_rest_v2.h"
#include "catalogue_contract.h"
#include "json_text.h"
#include "platform_contract.h"

namespace orv::test {
namespace {

using namespace catalogue;

struct Sku {
  std::int64_t id = 0;
  std::string partnerId;
  double price = 0, sellPrice = 0, stock = 0;
};

// The model holds the product code the contract uses; forgetting, refusing and trashing a product
// go by it, not by the id.
struct Product {
  std::int64_t id = 0;
  std::string model;
  std::vector<Sku> skus;
};

// An in-memory hub behind the test server. Requests reach Answer, which reads and changes
// products_, while the contract's tests set up and inspect the same products through the
// overrides. Both ways take mutex_; FindSku, ProductJson and Apply take no lock themselves, so
// their caller must already hold it.
class AnyMarketCatalogue : public CatalogueAdapter {
 public:
  AnyMarketCatalogue() {
    Server().respondWith([this](const RecordedRequest& r) { return Answer(r); });
  }

  std::string EnviromClass() const override { return "AnyMarketRESTV2"; }
  void Register() const override { RegisterAnyMarketClient(); }
  std::map<std::string, std::string> SettingsColumns() const override {
    return {{"RESOURCE_URI", "'/v2'"}, {"CONSUMER_KEY", "'hub-token-catalogo'"}, {"CONSUMER_SECRET", "'hub-oi'"}};
  }
  // The part refused is the price of the product's SKUs.
  std::string RefusedPart(const std::string& AProduct) const override { return AProduct; }
  std::optional<std::string> NotApplicable(CatalogueScenario AScenario) const override {
    if (AScenario == CatalogueScenario::RefusedInsideOk)
      return "the API answers a product it refuses with a 4xx status (\"code\", \"message\"), never inside a 200";
    return std::nullopt;
  }

  void Forget(const std::string& AProduct) override {
    std::lock_guard lock(mutex_);
    // Goes by model, so both copies made by HoldTwice disappear together.
    std::erase_if(products_, [&](const auto& p) { return p.second.model == AProduct; });
  }
  std::vector<std::string> HoldTwice(const std::string& AProduct) override {
    // Two products with the same model and partner id but different ids, returned in the order
    // they were made. MadeByHand takes the lock on each call, so it must not be held here.
    return {MadeByHand(AProduct), MadeByHand(AProduct)};
  }
  void MadeThere(const std::string& AProduct) override { MadeByHand(AProduct); }

  Listing Shown(const std::string& AProduct, const std::string& ASize) const override {
    std::lock_guard lock(mutex_);
    // Size M of CAM01 is looked up as "CAM01-M"; a product without sizes goes by its bare code.
    const std::string partnerId = ASize.empty() ? AProduct : AProduct + "-" + ASize;
    Listing l;
    for (const auto& [id, p] : products_)
      for (const Sku& s : p.skus)
        if (s.partnerId == partnerId) {
          // Each match counts as a copy and overwrites the amounts, so with several copies those
          // of the highest product id are shown. With no match the listing keeps its defaults.
          ++l.copies;
          // the hub sells its amount less what it reserved for its orders
          l.stock = s.stock - HeldOf(partnerId).reserved;
          l.onSale = l.stock > 0;
          l.price = s.price;
          l.salePrice = s.sellPrice;
        }
    return l;
  }

 private:
  // Gives the first match in order of product id and leaves owner untouched when there is none.
  // The pointers lead into products_, so they hold only under the lock and until a SKU is added to
  // that product or the product is erased.
  Sku* FindSku(const std::string& partnerId, Product** owner = nullptr) {
    for (auto& [id, p] : products_)
      for (Sku& s : p.skus)
        if (s.partnerId == partnerId) {
          if (owner) *owner = &p;
          return &s;
        }
    return nullptr;
  }

  std::string MadeByHand(const std::string& AProduct) {
    std::lock_guard lock(mutex_);
    Product p;
    p.id = nextId_++;
    p.model = AProduct;
    // The SKU has the bare product code, no prices and no stock. Its id comes from the product's
    // counter: the first product made is 7001 and its SKU 7002.
    p.skus.push_back(Sku{nextId_++, AProduct, 0, 0, 0});
    products_[p.id] = p;
    return std::to_string(p.id);
  }

  // A product as the hub answers it; in a search, its id as listed (ListedId).
  std::string ProductJson(const Product& p, bool AListed = false) const {
    std::string skus;
    for (const Sku& s : p.skus) {
      std::string partnerId;
      // AppendQuoted adds the quotes itself, which is why the text around partnerId has none.
      json::AppendQuoted(partnerId, s.partnerId);
      skus += std::string(skus.empty() ? "" : ",") + R"({"id":)" + std::to_string(s.id) + R"(,"partnerId":)" +
              partnerId + R"(,"price":)" + contract::Money(s.price) + R"(,"sellPrice":)" +
              contract::Money(s.sellPrice) + "}";
    }
    // ListedId may give no id, and the entry then leaves the "id" field out altogether.
    const auto id = AListed ? ListedId(p.model, std::to_string(p.id)) : std::to_string(p.id);
    return "{" + (id ? R"("id":)" + *id + "," : std::string()) + R"("skus":[)" + skus + "]}";
  }

  // The product's upload: its SKUs' prices; a SKU it makes gets its amount.
  void Apply(Product& p, const json::Object& body) {
    p.model = Text(body, "model");
    const json::Value* skus = body.Find("skus");
    // An upload without a list of SKUs changes the model and nothing else. SKUs the list does not
    // mention also stay as they were.
    if (!skus || !skus->IfArray()) return;
    for (const json::Value& v : skus->AsArray()) {
      const json::Object* o = v.IfObject();
      if (!o) continue;
      const std::string partnerId = Text(*o, "partnerId");
      Sku* sku = nullptr;
      for (Sku& s : p.skus)
        if (s.partnerId == partnerId) sku = &s;
      if (!sku) {
        // The only place where "amount" is read: a known SKU with stock 3 keeps 3 when an upload
        // says 5. The pointer is taken after the push, since growing the vector can move its
        // elements.
        p.skus.push_back(Sku{nextId_++, partnerId, 0, 0, Amount(*o, "amount")});
        sku = &p.skus.back();
      }
      sku->price = Amount(*o, "price");
      sku->sellPrice = Amount(*o, "sellPrice");
    }
  }

  std::optional<FakeReply> Answer(const RecordedRequest& r) {
    if (r.path.rfind("/v2/", 0) != 0) return std::nullopt;
    // Drops "/v2" but keeps the slash, so "/v2/products" is matched as "/products".
    const std::string path = r.path.substr(3);
    // Held for the whole answer, since the branches below read and change products_ directly and
    // through the helpers.
    std::lock_guard lock(mutex_);
    if (r.method == "GET" && path == "/stocks/locals") return FakeReply(200, R"([{"id":1,"defaultLocal":true}])");
    if (r.method == "GET" && path == "/categories/fullPath") return FakeReply(200, "[]");
    if (r.method == "GET" && path == "/brands") return FakeReply(200, R"({"content":[]})");
    if (r.method == "GET" && path == "/products") {
      // every product one of whose SKUs is the partner id
      const std::string sku = contract::QueryValue(r, "sku");
      return LookupReply(ProductOfSku(sku), [&] {
        std::string list;
        for (const auto& [id, p] : products_)
          for (const Sku& s : p.skus)
            if (s.partnerId == sku) list += std::string(list.empty() ? "" : ",") + ListedEntry(p.model, ProductJson(p, true));
        return FakeReply(200, R"({"content":[)" + list + "]}");
      });
    }
    if (r.method == "GET" && path == "/stocks") {
      const std::string sku = contract::QueryValue(r, "sku");
      const Sku* s = FindSku(sku);
      // Stock 5 with 2 reserved answers amount 5, reservation 2 and available 3, the same
      // difference Shown reports. An unknown SKU gets an empty list, not an error.
      const double reserved = HeldOf(sku).reserved;
      return FakeReply(200, s ? R"({"content":[{"amount":)" + contract::Money(s->stock) + R"(,"reservationAmount":)" +
                                    contract::Money(reserved) + R"(,"availableAmount":)" +
                                    contract::Money(s->stock - reserved) + "}]}"
                              : std::string(R"({"content":[]})"));
    }
    if (r.method == "PUT" && path == "/stocks") {
      json::Value list;
      if (!json::TryParse(r.body, list) || !list.IsArray()) return FakeReply(400, R"({"message":"bad stock list"})");
      // The quantity replaces the stock and is not added to it. Entries with an unknown partner id
      // are passed over, and the answer is still 200.
      for (const json::Value& v : list.AsArray())
        if (const json::Object* o = v.IfObject())
          if (Sku* s = FindSku(Text(*o, "partnerId"))) s->stock = Amount(*o, "quantity");
      return FakeReply(200, "[]");
    }
    // Used by the product uploads only; the stock list above and the patch below are arrays and
    // parse the request's body themselves.
    const json::Object body = BodyObject(r);
    if (r.method == "POST" && path == "/products")
      return UploadReply(Text(body, "model"), [&] {
        // Made and stored inside the callback, so the product exists only if UploadReply runs it;
        // a refusal given in its place leaves products_ unchanged.
        Product p;
        p.id = nextId_++;
        Apply(p, body);
        products_[p.id] = p;
        return FakeReply(200, ProductJson(p));
      });
    std::int64_t id = 0, skuId = 0;
    // "/products/7001/skus/patch/7002" gives product 7001 and SKU 7002; both numbers must be read
    // before id is looked up.
    if (std::sscanf(path.c_str(), "/products/%ld/skus/patch/%ld", &id, &skuId) == 2 && r.method == "PATCH" &&
        products_.count(id)) {
      Product& p = products_.at(id);
      return PartReply(p.model, [&] {
        json::Value ops;
        if (!json::TryParse(r.body, ops) || !ops.IsArray()) return FakeReply(400, R"({"message":"bad patch"})");
        for (Sku& s : p.skus)
          if (s.id == skuId)
            for (const json::Value& op : ops.AsArray())
              if (const json::Object* o = op.IfObject()) {
                // Operations apply in the order sent, and paths other than the two prices are
                // ignored, so a patch of one price leaves the other alone.
                if (Text(*o, "path") == "/price") s.price = Amount(*o, "value");
                if (Text(*o, "path") == "/sellPrice") s.sellPrice = Amount(*o, "value");
              }
        return FakeReply(200, "{}");
      });
    }
    // Room for the seven characters "%7s" reads and the terminator. A patch path yields "skus/pa"
    // here, which differs from "skus" and so is not taken for the SKU list.
    char rest[8] = {};
    if (std::sscanf(path.c_str(), "/products/%ld/%7s", &id, rest) == 2 && std::string(rest) == "skus" &&
        r.method == "GET" && products_.count(id)) {
      std::string list;
      for (const Sku& s : products_.at(id).skus)
        list += std::string(list.empty() ? "" : ",") + R"({"id":)" + std::to_string(s.id) + "}";
      return FakeReply(200, "[" + list + "]");
    }
    // a product in the trash: listed by the search, not found by a change
    if (std::sscanf(path.c_str(), "/products/%ld", &id) == 1 && r.method == "PUT" && products_.count(id) &&
        !Trashed(products_.at(id).model))
      return UploadReply(products_.at(id).model, [&] {
        Apply(products_.at(id), body);
        return FakeReply(200, ProductJson(products_.at(id)));
      });
    // Reached by a change to an id not held, or to one whose product is in the trash.
    if (std::sscanf(path.c_str(), "/products/%ld", &id) == 1 && r.method == "PUT")
      return FakeReply(404, R"({"code":"404","message":"Produto não encontrado"})");
    return std::nullopt;
  }

  // Ordered by id, hence by age, which decides which copy FindSku finds first and which one Shown
  // reads last.
  std::map<std::int64_t, Product> products_;
  // Shared by products and SKUs, so no two of them have the same id, and an id is not given again
  // after Forget.
  std::int64_t nextId_ = 7001;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(AnyMarket, CatalogueContract,
                         ::testing::Values(catalogue::Platform::Of<AnyMarketCatalogue>("AnyMarket")),
                         catalogue::PlatformName);

}  // namespace orv::test
