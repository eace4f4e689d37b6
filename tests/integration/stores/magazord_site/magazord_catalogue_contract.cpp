// The Magazord site in the catalogue contract: a store (site API) that keeps
// products ("v2/site/produto", "ativo") and their derivations, a size each
// ("v2/site/produto/{codigo}/derivacao/{codigo}"); an unknown one is 404.
// Stock is kept per SKU (a derivation's, or a product's without any): its
// balance set by "POST v1/estoque" ("quantidade"), read by "GET
// v1/listEstoque" as "quantidadeFisica" with what the store reserved for its
// own orders ("quantidadeReservadoSaida", still in the balance), what is on
// its way in ("quantidadePrevistaEntrada") and what it sells
// ("quantidadeDisponivelVenda": the balance less the reservation); prices per
// SKU and price table by "POST v1/preco" ("precoAntigo" the list price,
// "precoVenda" what the buyer pays). A SKU sells while its product is active
// and it has stock for sale.
#include <map>

#include "base/dmd_integration_orvadm.h"
#include "catalogue_contract.h"
#include "json_text.h"
#include "magazord_site/magazord_rest_v1.h"
#include "platform_contract.h"

namespace orv::test {
namespace {

using namespace catalogue;

constexpr const char* kMagazordCatalogueContractResource = "/api";

struct MagazordCatalogueContractSku {
  int copies = 0;
  bool active = false;
  double stock = 0, price = 0, sale = 0;
};

class MagazordSiteCatalogue : public CatalogueAdapter {
 public:
  MagazordSiteCatalogue() {
    Server().respondWith([this](const RecordedRequest& r) { return Answer(r); });
  }

  std::string EnviromClass() const override { return "MagazordRESTV1"; }
  void Register() const override { RegisterPlatformClient<TOrvMagazordRESTV1>(EnviromClass()); }
  std::map<std::string, std::string> SettingsColumns() const override {
    return {{"RESOURCE_URI", std::string("'") + kMagazordCatalogueContractResource + "'"},
            {"AUTHENTICATION", "2"},
            {"CONSUMER_KEY", "'site-catalogo'"},
            {"CONSUMER_SECRET", "'site-segredo-catalogo'"}};
  }
  // The ERP's price table 1 is the site's table 3.
  std::string SettingsRows() const override { return "insert into INTEGRACAO_TABELAS values (1, 4, 1, 3);\n"; }
  std::string UnlinkPrices() const override { return "delete from INTEGRACAO_TABELAS"; }
  std::string LinkPrices() const override { return SettingsRows(); }
  std::string PriceLink() const override { return "INTEGRACAO_TABELAS"; }
  // The site's answers carry "status"; "error" is a refusal, whatever the HTTP status.
  std::string RefusalInsideOk() const override {
    return R"({"status":"error","message":")" + std::string(kRefusalReason) + R"("})";
  }
  std::optional<int> PassBound() const override { return TOrvMagazordRESTV1::kProductsPerPass; }
  // The part refused is the prices of every size, one request: its success
  // row is the one a refusal must not leave.
  std::string RefusedPart(const std::string& AProduct) const override {
    return "Preço de Venda Atualizado com Sucesso!\rProduto:  " + AProduct;
  }

  // The brand each product is linked to on the site.
  std::string Known(const std::string& AProduct) const override {
    return "update PRODUTO_ECOMMERCE set MARCA_ID = 12 where PRODUTO = '" + AProduct + "';\n";
  }
  std::optional<std::string> NotApplicable(CatalogueScenario AScenario) const override {
    if (AScenario == CatalogueScenario::TwoWithOneCode)
      return "the site keys a product by our code (\"v2/site/produto/{codigo}\"): it cannot hold two of one code";
    if (AScenario == CatalogueScenario::LookupIdUnreadable)
      return "the site keys a product by our code: its read by code (\"v2/site/produto/{codigo}\") gives no id of "
             "its own to read";
    return std::nullopt;
  }
  bool LinksProducts() const override { return false; }
  void MadeThere(const std::string& AProduct) override {
    std::lock_guard lock(mutex_);
    ++skus_[AProduct].copies;
  }
  std::string UnlinkBrand(const std::string& AProduct) const override {
    return "update PRODUTO_ECOMMERCE set MARCA_ID = null where PRODUTO = '" + AProduct + "'";
  }
  void Forget(const std::string& AProduct) override {
    std::lock_guard lock(mutex_);
    std::erase_if(skus_, [&](const auto& s) { return ProductOfSku(s.first) == AProduct; });
  }

  Listing Shown(const std::string& AProduct, const std::string& ASize) const override {
    std::lock_guard lock(mutex_);
    const auto product = skus_.find(AProduct);
    const auto it = skus_.find(ASize.empty() ? AProduct : AProduct + "-" + ASize);
    if (product == skus_.end() || it == skus_.end()) return {};
    const MagazordCatalogueContractSku& s = it->second;
    const double forSale = s.stock - HeldOf(it->first).reserved;
    return Listing{s.copies, forSale, product->second.active && s.active && forSale > 0, s.price, s.sale};
  }

 private:
  static FakeReply Found(bool AFound) {
    return AFound ? FakeReply(200, R"({"status":"success","data":{}})")
                  : FakeReply(404, R"({"status":"error","message":"Registro não encontrado"})");
  }
  // A read by code: the product as the site answers it (see ListEntryAs).
  FakeReply Listed(const std::string& AProduct, bool AFound) const {
    FakeReply reply = Found(AFound);
    if (AFound) reply.body = ListedEntry(AProduct, reply.body);
    return reply;
  }
  static FakeReply Success(int AStatus = 200) { return FakeReply(AStatus, R"({"status":"success","data":{}})"); }

  // A product or a derivation written: made once, "ativo" as sent.
  FakeReply Write(const std::string& ACode, const json::Object& ABody, bool ANew) {
    MagazordCatalogueContractSku& s = skus_[ACode];
    if (ANew) ++s.copies;
    if (const auto active = Flag(ABody, "ativo")) s.active = *active;
    return Success(ANew ? 201 : 200);
  }

  std::optional<FakeReply> Answer(const RecordedRequest& r) {
    if (r.path.rfind(kMagazordCatalogueContractResource, 0) != 0) return std::nullopt;
    const std::string path = r.path.substr(std::string(kMagazordCatalogueContractResource).size());
    std::lock_guard lock(mutex_);
    if (r.method == "GET" && path == "/v1/listEstoque") {
      const std::string sku = contract::QueryValue(r, "produto");
      const auto it = skus_.find(sku);
      if (it == skus_.end()) return FakeReply(200, R"({"status":"success","data":[]})");
      const Held held = HeldOf(sku);
      return FakeReply(200, R"({"status":"success","data":[{"produto":)" + contract::Quoted(sku) +
                                R"(,"deposito":1,"quantidadeFisica":)" + contract::Money(it->second.stock) +
                                R"(,"quantidadeDisponivelVenda":)" + contract::Money(it->second.stock - held.reserved) +
                                R"(,"quantidadeReservadoSaida":)" + std::to_string(static_cast<int>(held.reserved)) +
                                R"(,"quantidadePrevistaEntrada":)" + std::to_string(static_cast<int>(held.incoming)) +
                                "}]}");
    }
    if (r.method == "POST" && path == "/v1/estoque") {
      const json::Object body = BodyObject(r);
      const std::string sku = Text(body, "produto");
      return UploadReply(ProductOfSku(sku), [&] {
        if (!skus_.count(sku)) return FakeReply(404, R"({"status":"error","message":"Produto não encontrado"})");
        skus_[sku].stock = Amount(body, "quantidade");
        return Success();
      });
    }
    if (r.method == "POST" && path == "/v1/preco") {
      json::Value list;
      if (!json::TryParse(r.body, list) || !list.IsArray())
        return FakeReply(400, R"({"status":"error","message":"lista de preços inválida"})");
      std::string product;
      for (const json::Value& v : list.AsArray())
        if (const json::Object* o = v.IfObject()) product = ProductOfSku(Text(*o, "produto"));
      return UploadReply(product, [&] {
        return PartReply(product, [&] {
          for (const json::Value& v : list.AsArray())
            if (const json::Object* o = v.IfObject(); o && skus_.count(Text(*o, "produto")) &&
                                                      Text(*o, "tabelaPreco") == "3") {
              MagazordCatalogueContractSku& s = skus_[Text(*o, "produto")];
              s.price = Amount(*o, "precoAntigo");
              s.sale = Amount(*o, "precoVenda");
            }
          return Success();
        });
      });
    }
    const std::string products = "/v2/site/produto";
    if (path.rfind(products, 0) != 0) return std::nullopt;
    const json::Object body = BodyObject(r);
    if (path == products && r.method == "POST") {
      const std::string code = Text(body, "codigo");
      return UploadReply(code, [&] { return Write(code, body, !skus_.count(code)); });
    }
    // "/{codigo}", "/{codigo}/derivacao" or "/{codigo}/derivacao/{sku}"
    std::string rest = path.substr(products.size() + 1);
    const auto slash = rest.find('/');
    const std::string code = rest.substr(0, slash);
    const std::string tail = slash == std::string::npos ? "" : rest.substr(slash);
    const std::string derivation = "/derivacao";
    if (tail.empty()) {
      if (r.method == "GET") return LookupReply(code, [&] { return Listed(code, skus_.count(code) > 0); });
      if (r.method == "PUT" && skus_.count(code) && !Trashed(code))
        return UploadReply(code, [&] { return Write(code, body, false); });
      // a product in the trash: read by its code, not found by a change
      if (r.method == "PUT") return Found(false);
      return std::nullopt;
    }
    if (tail == derivation && r.method == "POST") {
      const std::string sku = Text(body, "codigo");
      return UploadReply(code, [&] { return Write(sku, body, !skus_.count(sku)); });
    }
    if (tail.rfind(derivation + "/", 0) != 0) return std::nullopt;
    const std::string sku = tail.substr(derivation.size() + 1);
    if (r.method == "GET") return LookupReply(code, [&] { return Listed(code, skus_.count(sku) > 0); });
    if (r.method == "PUT" && skus_.count(sku) && !Trashed(code))
      return UploadReply(code, [&] { return Write(sku, body, false); });
    if (r.method == "PUT") return Found(false);
    return std::nullopt;
  }

  std::map<std::string, MagazordCatalogueContractSku> skus_;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(MagazordSite, CatalogueContract,
                         ::testing::Values(catalogue::Platform::Of<MagazordSiteCatalogue>("MagazordSite")),
                         catalogue::PlatformName);

}  // namespace orv::test
