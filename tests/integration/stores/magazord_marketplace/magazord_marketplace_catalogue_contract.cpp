// The Magazord marketplace in the catalogue contract: one item per SKU
// ("id"), made whole ("POST items", "PUT items/{id}") and afterwards given
// its price ("PUT items/{id}/price": "default" and "sale") and stock
// ("PUT items/{id}/stock": "quantity") on their own; an item it does not
// have is 404. An item sells while it is "active" and has stock.
#include <map>

#include "base/dmd_integration_orvadm.h"
#include "catalogue_contract.h"
#include "json_text.h"
#include "magazord_marketplace/magazord_marketplace_v1.h"
#include "platform_contract.h"

namespace orv::test {
namespace {

using namespace catalogue;

constexpr const char* kMagazordMarketplaceCatalogueContractResource = "/api";

struct Item {
  std::string id;
  std::string status = "approved";
  int copies = 0;
  std::int64_t marketplaceId = 0;
  bool active = false;
  double stock = 0, price = 0, sale = 0;
};

class MarketplaceCatalogue : public CatalogueAdapter {
 public:
  MarketplaceCatalogue() {
    Server().respondWith([this](const RecordedRequest& r) { return Answer(r); });
  }

  std::string EnviromClass() const override { return "MagazordMktPlaceRESTV1"; }
  void Register() const override { RegisterPlatformClient<TOrvMagazordMktPlaceRESTV1>(EnviromClass()); }
  std::map<std::string, std::string> SettingsColumns() const override {
    return {{"RESOURCE_URI", std::string("'") + kMagazordMarketplaceCatalogueContractResource + "'"},
            {"AUTHENTICATION", "2"},
            {"CONSUMER_KEY", "'mkt-catalogo'"},
            {"CONSUMER_SECRET", "'mkt-segredo-catalogo'"}};
  }
  // The part refused is the price of the item of size M.
  std::string RefusedPart(const std::string& AProduct) const override { return AProduct + "-M"; }
  std::optional<std::string> NotApplicable(CatalogueScenario AScenario) const override {
    if (AScenario == CatalogueScenario::RefusedInsideOk)
      return "the marketplace answers an item it refuses with a 4xx status (\"code\", \"message\", \"detail\"), never inside a 200";
    if (AScenario == CatalogueScenario::TwoWithOneCode)
      return "the marketplace keys an item by our SKU (\"items/{id}\"): it cannot hold two of one code";
    return std::nullopt;
  }
  bool LinksProducts() const override { return false; }
  // Made by a create whose answer was lost: not approved yet.
  void MadeThere(const std::string& AProduct) override {
    std::lock_guard lock(mutex_);
    Item& i = items_[AProduct];
    i.id = AProduct;
    i.status = "pending";
    ++i.copies;
    i.marketplaceId = nextId_++;
  }
  void Forget(const std::string& AProduct) override {
    std::lock_guard lock(mutex_);
    std::erase_if(items_, [&](const auto& i) { return ProductOfSku(i.first) == AProduct; });
  }

  Listing Shown(const std::string& AProduct, const std::string& ASize) const override {
    std::lock_guard lock(mutex_);
    const auto it = items_.find(ASize.empty() ? AProduct : AProduct + "-" + ASize);
    if (it == items_.end()) return {};
    const Item& i = it->second;
    // it sells its quantity less what it reserved for its orders
    const double stock = i.stock - HeldOf(it->first).reserved;
    return Listing{i.copies, stock, i.active && stock > 0, i.price, i.sale};
  }

 private:
  static void ApplyPrice(Item& i, const json::Object& price) {
    i.price = Amount(price, "default");
    i.sale = Amount(price, "sale");
  }
  static void ApplyWhole(Item& i, const json::Object& body) {
    if (const auto active = Flag(body, "active")) i.active = *active;
    if (const json::Value* stock = body.Find("stock"); stock && stock->IfObject())
      i.stock = Amount(stock->AsObject(), "quantity");
    if (const json::Value* price = body.Find("price"); price && price->IfObject()) ApplyPrice(i, price->AsObject());
  }
  // An item as the marketplace answers it, its marketplace id as listed (ListedId).
  FakeReply ItemJson(const Item& i) const {
    std::string id;
    json::AppendQuoted(id, i.id);
    const auto own = ListedId(ProductOfSku(i.id), contract::Quoted(std::to_string(i.marketplaceId)));
    return FakeReply(200, R"({"id":)" + id + (own ? R"(,"idMarketplace":)" + *own : std::string()) +
                              R"(,"status":)" + contract::Quoted(i.status) + "}");
  }

  std::optional<FakeReply> Answer(const RecordedRequest& r) {
    const std::string prefix = std::string(kMagazordMarketplaceCatalogueContractResource) + "/items";
    if (r.path.rfind(prefix, 0) != 0) return std::nullopt;
    std::string rest = r.path.substr(prefix.size());
    std::lock_guard lock(mutex_);
    const json::Object body = BodyObject(r);
    if (rest.empty() && r.method == "POST") {
      const std::string id = Text(body, "id");
      return UploadReply(ProductOfSku(id), [&] {
        Item& i = items_[id];
        i.id = id;
        ++i.copies;
        i.marketplaceId = nextId_++;
        ApplyWhole(i, body);
        FakeReply reply = ItemJson(i);
        reply.status = 201;
        return reply;
      });
    }
    if (rest.empty() || rest[0] != '/') return std::nullopt;
    rest = rest.substr(1);
    const auto slash = rest.find('/');
    const std::string id = rest.substr(0, slash), part = slash == std::string::npos ? "" : rest.substr(slash + 1);
    const auto it = items_.find(id);
    auto notFound = [] { return FakeReply(404, R"({"code":"not_found","message":"Item not found"})"); };
    if (r.method == "GET" && part.empty())
      return LookupReply(ProductOfSku(id), [&] {
        return it == items_.end() ? notFound() : FakeReply(200, ListedEntry(ProductOfSku(id), ItemJson(it->second).body));
      });
    // an item in the trash: read by its id, not found by a change
    if (it == items_.end() || (r.method == "PUT" && Trashed(ProductOfSku(id)))) return notFound();
    Item& i = it->second;
    const std::string product = ProductOfSku(id);
    if (r.method == "GET" && part == "stock")
      return FakeReply(200, R"({"quantity":)" + contract::Money(i.stock) + R"(,"reserved":)" +
                                contract::Money(HeldOf(id).reserved) + "}");
    if (r.method == "PUT" && part.empty())
      return UploadReply(product, [&] {
        ApplyWhole(i, body);
        return ItemJson(i);
      });
    if (r.method == "PUT" && part == "stock")
      return UploadReply(product, [&] {
        i.stock = Amount(body, "quantity");
        return FakeReply(200, R"({"status":"success"})");
      });
    if (r.method == "PUT" && part == "price")
      return UploadReply(product, [&] {
        auto apply = [&] {
          ApplyPrice(i, body);
          return FakeReply(200, R"({"status":"success"})");
        };
        return SizeOfSku(id) == "M" ? PartReply(product, apply) : apply();
      });
    return std::nullopt;
  }

  std::map<std::string, Item> items_;
  std::int64_t nextId_ = 9001;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(MagazordMarketplace, CatalogueContract,
                         ::testing::Values(catalogue::Platform::Of<MarketplaceCatalogue>("MagazordMarketplace")),
                         catalogue::PlatformName);

}  // namespace orv::test
