// Bling in the catalogue contract: a product list (API v2) whose products
// are written by "POST produto/{codigo}/json" with the API key and the
// product's XML in a form ("situacao" Ativo or Inativo, "vlr_unit" the
// price, "estoque" the stock of its deposit). The stores Bling feeds sell a
// product while it is active and has stock. The client sends only the
// products Bling knows (their link in INTEGRACAO_PRODUTOS_SKU), each as one
// item with its whole stock.
#include <map>

#include "base/dmd_integration_orvadm.h"
#include "bling/bling_rest_v1.h"
#include "catalogue_contract.h"
#include "platform_contract.h"

namespace orv::test {
namespace {

using namespace catalogue;

constexpr const char* kResource = "/Api/v2";
constexpr const char* kPrefix = "BL-";

struct BlingCatalogueContractProduct {
  int copies = 0;
  std::string situation;
  double price = 0, stock = 0;
};

// The text of an XML element the client wrote ("" when absent).
std::string Element(const std::string& AXml, const std::string& AName) {
  const auto from = AXml.find("<" + AName + ">");
  if (from == std::string::npos) return {};
  const auto start = from + AName.size() + 2;
  return AXml.substr(start, AXml.find("</" + AName + ">", start) - start);
}

class BlingCatalogue : public CatalogueAdapter {
 public:
  BlingCatalogue() {
    Server().respondWith([this](const RecordedRequest& r) { return Answer(r); });
  }

  std::string EnviromClass() const override { return "BlingRESTV1"; }
  void Register() const override { RegisterPlatformClient<TOrvBlingRESTV1>(EnviromClass()); }
  std::map<std::string, std::string> SettingsColumns() const override {
    return {{"RESOURCE_URI", std::string("'") + kResource + "'"}, {"CONSUMER_KEY", "'bl-chave-catalogo'"}};
  }
  std::optional<std::string> NotApplicable(CatalogueScenario AScenario) const override {
    if (AScenario == CatalogueScenario::SizesStock)
      return "the client sends no variations: a product with sizes is one item with its whole stock";
    if (AScenario == CatalogueScenario::PartRefused)
      return "one request carries the product, its price and its stock: no part is taken alone";
    if (AScenario == CatalogueScenario::AnswerLostAfterCreate || AScenario == CatalogueScenario::LookupRefusedInsideOk ||
        AScenario == CatalogueScenario::LookupUnreadable || AScenario == CatalogueScenario::GoneFromPlatform ||
        AScenario == CatalogueScenario::TwoWithOneCode || AScenario == CatalogueScenario::LookupIdUnreadable ||
        AScenario == CatalogueScenario::LookupEntriesThatDoNotRead ||
        AScenario == CatalogueScenario::TrashedOnPlatform || AScenario == CatalogueScenario::OwedForGood ||
        AScenario == CatalogueScenario::OwedChangedAtItsRetry)
      return "the client makes no product and looks none up: it sends only those Bling has, linked in "
             "INTEGRACAO_PRODUTOS_SKU";
    if (AScenario == CatalogueScenario::PromotionKept)
      return "Bling is sent the list price alone (\"vlr_unit\"): what a store fed by Bling charges is set there";
    return std::nullopt;
  }
  bool SellsSizes() const override { return false; }
  std::string Known(const std::string& AProduct) const override {
    return "insert into INTEGRACAO_PRODUTOS_SKU values (4, 1, '" + std::string(kPrefix) + AProduct + "', '" +
           AProduct + "');\n";
  }
  std::string RefusedPart(const std::string& AProduct) const override { return AProduct; }
  // Bling (API v2) answers a product it refused with 200 and "retorno"."erros".
  std::string RefusalInsideOk() const override {
    return R"({"retorno":{"erros":[{"erro":{"cod":49,"msg":")" + std::string(kRefusalReason) + R"("}}]}})";
  }

  Listing Shown(const std::string& AProduct, const std::string& ASize) const override {
    std::lock_guard lock(mutex_);
    const auto it = products_.find(kPrefix + AProduct);
    if (!ASize.empty() || it == products_.end()) return {};
    const BlingCatalogueContractProduct& p = it->second;
    return Listing{p.copies, p.stock, p.situation == "Ativo" && p.stock > 0, p.price, p.price};
  }

 private:
  std::optional<FakeReply> Answer(const RecordedRequest& r) {
    if (r.path.rfind(kResource, 0) != 0) return std::nullopt;
    const std::string path = r.path.substr(std::string(kResource).size());
    const std::string tail = "/json";
    if (r.method != "POST" || path.rfind("/produto/", 0) != 0 || path.size() < 9 + tail.size() ||
        path.compare(path.size() - tail.size(), tail.size(), tail) != 0)
      return std::nullopt;
    const std::string code = path.substr(9, path.size() - 9 - tail.size());
    RecordedRequest form;
    form.query = r.body;
    const std::string xml = contract::QueryValue(form, "xml");
    std::lock_guard lock(mutex_);
    return UploadReply(code.substr(std::string(kPrefix).size()), [&] {
      BlingCatalogueContractProduct& p = products_[code];
      p.copies = 1;
      p.situation = Element(xml, "situacao");
      p.price = std::stod("0" + Element(xml, "vlr_unit"));
      p.stock = std::stod("0" + Element(xml, "estoque"));
      return FakeReply(200, R"({"retorno":{"produtos":[[{"produto":{"id":"1","codigo":)" + contract::Quoted(code) +
                                "}}]]}}");
    });
  }

  std::map<std::string, BlingCatalogueContractProduct> products_;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Bling, CatalogueContract, ::testing::Values(catalogue::Platform::Of<BlingCatalogue>("Bling")),
                         catalogue::PlatformName);

}  // namespace orv::test
