#include "anymarket/anymarket_rest_v2.h"

#include <chrono>
#include <cmath>
#include <vector>

#include "base/dmd_integration_orvadm.h"
#include "format_settings.h"
#include "dml_integracao_categories.h"
#include "dml_integracao_marcas.h"
#include "json_text.h"
#include "lib_system.h"
#include "queries/qry_integration_attributes.h"
#include "qry_item_lookups.h"
#include "qry_items.h"
#include "base/store_json_read.h"
#include "queries/query_read.h"
#include "sql_text.h"
#include "text_utils.h"
#include "url.h"

namespace orv {
namespace {

constexpr char kCR = '\r';
using storejson::Str;

std::string Title(const std::string& text) { return TOrvLibSystem::UpperFirstChar(text); }

std::int64_t MemberInt64(const json::Object& o, std::string_view name) {
  std::int64_t n = 0;
  return TryStrToInt64(TrimText(Str(&o, name)), n) ? n : 0;
}

std::string Seg(std::string_view value) { return http::EncodePathSegment(TrimText(value)); }

// The first element of the answer's "content" array.
const json::Object* FirstContent(const std::optional<json::Object>& answer) {
  if (!answer) return nullptr;
  const json::Value* content = answer->Find("content");
  const json::Array* a = content ? content->IfArray() : nullptr;
  return a && !a->empty() ? a->front().IfObject() : nullptr;
}

json::Object NewCharacteristic(std::int32_t AIndex, const std::string& AName, const std::string& AValue) {
  json::Object o;
  o.Add("index", AIndex);
  o.Add("name", AName);
  o.Add("value", AValue);
  return o;
}

}  // namespace

// ---------------------------------------------------------------------------
// Requests

void TOrvAnyMarketRESTV2::Pause() { SystemClock().sleepFor(std::chrono::milliseconds(100)); }

TOrvRestParamList TOrvAnyMarketRESTV2::TokenParams(bool AWithOI) const {
  TOrvRestParamList params;
  params.emplace_back("gumgaToken", TRESTRequestParameterKind::pkHTTPHEADER, Auth().ConsumerKey);
  if (AWithOI) params.emplace_back("gumgaOI", TRESTRequestParameterKind::pkHTTPHEADER, Auth().ConsumerSecret.Reveal());
  return params;
}

bool TOrvAnyMarketRESTV2::Get(const std::string& AResource, bool ALogOnFailure, const http::QueryParams& AQuery) {
  TOrvRestParamList params = TokenParams();
  for (const auto& [name, value] : AQuery) params.emplace_back(name, TRESTRequestParameterKind::pkQUERY, value);
  return RequestGetParams(AResource, params, ALogOnFailure);
}

bool TOrvAnyMarketRESTV2::Put(const std::string& AResource, const std::string& ABody,
                              const std::string& AContentType) {
  TOrvRestParamList params = TokenParams();
  return RequestPut(AResource, ABody, params, AContentType);
}

// ---------------------------------------------------------------------------
// Stock location, categories, brands

void TOrvAnyMarketRESTV2::PrepareData() {
  TOrvFactoryIntegrationBase::PrepareData();
  FAnyMktStockLocalID = GetDefaultStockLocalID();
}

std::int32_t TOrvAnyMarketRESTV2::GetDefaultStockLocalID() {
  Pause();
  if (!Get("stocks/locals", false)) return 0;
  const auto locals = GetResponseJsonArray();
  if (!locals) return 0;
  std::int32_t id = 0;
  for (const json::Value& e : *locals) {
    const json::Object* o = e.IfObject();
    if (!o) continue;
    const json::Value* isDefault = o->Find("defaultLocal");
    if (locals->size() == 1 || (isDefault && isDefault->IsBool() && isDefault->AsBool()))
      id = static_cast<std::int32_t>(MemberInt64(*o, "id"));
  }
  return id;
}

void TOrvAnyMarketRESTV2::SyncProductsCategories() {
  if (!Auth().SyncProducts) return;
  Pause();
  if (!Get("categories/fullPath", true)) return;
  const auto tree = GetResponseJsonArray();
  if (!tree) return;
  for (const json::Value& e : *tree)
    if (const json::Object* o = e.IfObject()) InsertCategory(*o, 0, 1);
}

void TOrvAnyMarketRESTV2::InsertCategory(const json::Object& ACategory, std::int32_t AParentID,
                                         std::int32_t ALevel) {
  const auto id = static_cast<std::int32_t>(MemberInt64(ACategory, "id"));
  TOrvDMLIntegracaoCategoriesValues values;
  values.SetCATEGORY_ID(id);
  values.SetCATEGORY_DESCR(Str(&ACategory, "name"));
  values.SetENVIRONMENT(static_cast<std::int16_t>(Auth().EnviromentID));
  values.SetFILIAL(static_cast<std::int32_t>(Auth().CompanyID));
  values.SetPARENT_ID(AParentID);
  values.SetLEVEL(ALevel);
  values.SetGRUPO(-1);
  TOrvDMLIntegracaoCategories cmd;
  if (!cmd.Insert(values, true)) throw std::runtime_error(cmd.FailureText());
  const json::Value* children = ACategory.Find("children");
  if (const json::Array* a = children ? children->IfArray() : nullptr)
    for (const json::Value& child : *a)
      if (const json::Object* o = child.IfObject()) InsertCategory(*o, id, ALevel + 1);
}

void TOrvAnyMarketRESTV2::SyncProductsAttributes() {
  if (!Auth().SyncProducts) return;
  Pause();
  TOrvRestParamList params = TokenParams(true);
  if (!RequestGetParams("brands", params, true)) return;
  const json::Object* content = nullptr;
  const auto answer = GetResponseJsonObject();
  const json::Value* v = answer ? answer->Find("content") : nullptr;
  const json::Array* brands = v ? v->IfArray() : nullptr;
  if (!brands) return;
  for (const json::Value& e : *brands) {
    if (!(content = e.IfObject())) continue;
    TOrvDMLIntegracaoMarcasValues values;
    values.SetENVIRONMENT(Auth().EnviromentID);
    values.SetFILIAL(static_cast<std::int32_t>(Auth().CompanyID));
    values.SetBRAND_ID(std::to_string(MemberInt64(*content, "id")));
    values.SetBRAND_DESCR(Str(content, "name"));
    values.SetBRAND_PARTNER_ID(Str(content, "partnerId"));
    TOrvDMLIntegracaoMarcas cmd;
    if (!cmd.Insert(values, true)) throw std::runtime_error(cmd.FailureText());
  }
}

// ---------------------------------------------------------------------------
// Product lookups on the hub

TProductLookup TOrvAnyMarketRESTV2::GetProductIDBySKU(const std::string& ASku) {
  const std::string sku = TrimText(ASku);
  if (sku.empty()) return {};
  Pause();
  const bool sent = Get("products", false, {{"sku", sku}});
  return LookupOutcome(sent, [](const json::Value& AAnswer) -> std::optional<std::vector<std::int64_t>> {
    const json::Object* o = AAnswer.IfObject();
    const json::Value* content = o ? o->Find("content") : nullptr;
    const json::Array* list = content ? content->IfArray() : nullptr;
    if (!list) return std::nullopt;
    return ListedIds(*list, [](const json::Object& e) { return e.Find("id"); });
  });
}

std::optional<bool> TOrvAnyMarketRESTV2::FindProductBySKU(const std::string& ACodigo, const std::string& ASku,
                                                          std::string& AProductID) {
  const TProductLookup found = GetProductIDBySKU(ASku);
  if (found.failed) return std::nullopt;
  AProductID = std::to_string(found.Id());
  if (found.ids.empty()) return false;
  if (found.ids.size() > 1) SameCodeTwice(ACodigo, found.ids);
  SaveProductLink(static_cast<std::int32_t>(found.Id()), ACodigo, ACodigo, 0, "");
  return true;
}

double TOrvAnyMarketRESTV2::GetStockReservation(const std::string& ASku) {
  const std::string sku = TrimText(ASku);
  if (sku.empty()) return 0;
  Pause();
  if (!Get("stocks", true, {{"sku", sku}})) return 0;
  const auto answer = GetResponseJsonObject();
  const json::Object* first = FirstContent(answer);
  // a reservation that does not read holds nothing back, as none sent
  const double reserved = first ? ParseDecimal(Str(first, "reservationAmount")) : 0;
  return std::isfinite(reserved) ? reserved : 0;
}

std::vector<TOrvAnyMarketRESTV2::TSize> TOrvAnyMarketRESTV2::Sizes(const std::string& ACodigo) {
  std::vector<TSize> sizes;
  auto rows = TOrvDBQueryBase::Create<TOrvQryItemAttributesValues>(GetConnection());
  rows->SetCODIGO_PRODUTO(ACodigo);
  if (FoundRow(*rows))
    rows->Next([&] {
      sizes.push_back({rows->GetCODIGO_GERADO(), rows->GetCODIGO_BARRAS(), rows->GetTAMANHO(), rows->GetPOSICAO()});
    });
  return sizes;
}

// ---------------------------------------------------------------------------
// Products

void TOrvAnyMarketRESTV2::SyncProducts() { DoSyncProduct("", true); }

void TOrvAnyMarketRESTV2::DoSyncProduct(const std::string& ACodigo, bool AIsQueue) {
  const TOrvIntegrationAuth& a = Auth();
  if (a.SyncProducts)
    ExportProducts(ACodigo, AIsQueue, [&](TOrvQryItems& item, const std::string&) { return SyncProduct(item); });
  else if (a.SyncInventory || a.SyncPricesList)
    ExportProducts(ACodigo, AIsQueue, [&](TOrvQryItems&, const std::string& code) { return SyncStockPrice(code); });
}

TExportOutcome TOrvAnyMarketRESTV2::SyncStockPrice(const std::string& ACodigo) {
  std::string hubID = GetProdutoIDBySKU(ACodigo);
  if (hubID.empty()) {
    const auto found = FindProductBySKU(ACodigo, ACodigo, hubID);
    if (!found) return TExportOutcome::Retry;
    if (!*found) {
      Log("PROD", ACodigo, ACodigo, 0,
          "MessageRet:  O Código do Produto/SKU \"" + ACodigo + "\" Não Encontrado na Plataforma");
      return TExportOutcome::RefusedForGood;
    }
  }
  TExportOutcome outcome = TExportOutcome::Taken;
  if (Auth().SyncInventory) outcome = AtualizaEstoque(ACodigo);
  if (Auth().SyncPricesList) outcome = CombineOutcomes(outcome, AtualizaPreco(ACodigo));
  return outcome;
}

TExportOutcome TOrvAnyMarketRESTV2::SyncProduct(TOrvQryItems& AItem) {
  const TOrvIntegrationAuth& a = Auth();
  TOrvConnection& connection = GetConnection();
  const std::string code = TrimText(AItem.GetCODIGO_PRODUTO());
  std::string searchSku = code;

  auto byGroup = TOrvDBQueryBase::Create<TOrvIntegraCategoryGrupoByID>(connection);
  byGroup->SetEnvironment(a.EnviromentID);
  byGroup->SetCompanyID(static_cast<std::int32_t>(a.CompanyID));
  byGroup->SetGrupoProduto(AItem.GetGRUPO());
  const std::int32_t category = FoundRow(*byGroup) ? byGroup->GetCATEGORY_ID() : 0;
  if (category <= 0) {
    // the ERP's to mend: the product waits in the queue, its row once a run
    LogOncePerRun("PROD", code, code,
                  std::string("MessageRet:  Não Informado o ID da Categoria Vinculado ao Grupo de Produtos") + kCR +
                      "Produto:  " + code + kCR + "O produto fica na fila até o grupo ter a sua categoria");
    return TExportOutcome::Waits;
  }

  const std::string title = Title(AItem.GetDESCRICAO_PRODUTO()).substr(0, 100);
  std::string hubID = GetProdutoIDBySKU(code);
  std::int32_t hubNumber = 0;
  bool present = TryStrToInt(TrimText(hubID), hubNumber) && hubNumber > 0;
  // a lookup the hub did not answer could hide a product it has: never post it twice
  auto lookUp = [&](const std::string& sku) {
    const auto found = FindProductBySKU(code, sku, hubID);
    if (!found) return false;
    present = *found;
    return true;
  };
  if (!present && !lookUp(code)) return TExportOutcome::Retry;

  std::string description;
  auto text = TOrvDBQueryBase::Create<TOrvQryItemDetailsDescription>(connection);
  text->SetCODIGO_PRODUTO(code);
  if (FoundRow(*text)) description = DecodeHtmlEntities(text->GetTEXTO());
  if (TrimText(description).empty()) description = title;

  json::Object nbm, brand, origin, categoryObject;
  std::int64_t ncm = 0;
  if (TryStrToInt64(TrimText(AItem.GetCODIGO_NCMSH()), ncm) && ncm > 0) nbm.Add("id", ncm);
  brand.Add("id", std::to_string(GetBrandIDByPartnerID(AItem.GetFILIAL())));
  std::int32_t originCode = 0;
  TryStrToInt(TrimText(AItem.GetORIGEM_CST_ICMS()), originCode);
  origin.Add("origin", originCode);
  categoryObject.Add("id", category);

  const std::int32_t warrantyDays = AItem.GetGARANTIA_DIAS();
  const std::string warrantyText = warrantyDays > 0 ? std::to_string(warrantyDays) + " dias" : "";
  const std::string warrantyTime = warrantyDays > 0 ? std::to_string(warrantyDays / 30) : "";
  const std::string colour = TrimText(AItem.GetDESCRICAO_COR()).empty() ? "Unica" : Title(AItem.GetDESCRICAO_COR());

  json::Array images;
  auto pictures = TOrvDBQueryBase::Create<TOrvQryItemEcommLinks>(connection);
  pictures->SetCODIGO_PRODUTO(code);
  pictures->SetTIPO_LINK(0);
  if (FoundRow(*pictures))
    pictures->Next([&] {
      json::Object image;
      image.Add("main", images.empty());
      image.Add("url", pictures->GetURL_LINK());
      image.Add("variation", colour);
      images.emplace_back(std::move(image));
    });

  json::Array characteristics;
  std::int32_t index = 0;
  if (AItem.GetCODIGO_COLECAO() > 0)
    characteristics.emplace_back(NewCharacteristic(index++, "Coleção", Title(AItem.GetDESCRICAO_COLECAO())));
  if (AItem.GetPONTUACAO() > 0)
    characteristics.emplace_back(NewCharacteristic(index, "Pontuação", FloatToStr(AItem.GetPONTUACAO())));

  // "price" is the list price and "sellPrice" the price the buyer pays (the
  // promotion's); the SKU price patch sends the same pair.
  double price = 0, salePrice = 0;
  GetProdutoPrecoVenda(code, a.DefaultPriceList, price, salePrice);

  // switched off or hidden from e-commerce: on the hub with no stock
  const bool active = TrimText(AItem.GetPRODUTO_ATIVO()) == "S" && AItem.GetVISIBILIDADE() == 1;
  json::Array skus;
  auto addSku = [&](const std::string& partnerId, const std::string& barCode, std::int32_t position,
                    const std::string* size) {
    json::Object sku;
    sku.Add("title", title);
    sku.Add("partnerId", partnerId);
    // the hub's "ean" is the GTIN: a product without a bar code sends none
    // (the catalogue puts the product's code in its place)
    if (const std::string ean = ProductBarCode(barCode, code); !ean.empty()) sku.Add("ean", ean);
    sku.Add("amount", active ? GetStock(code, position) : 0);
    sku.Add("price", RoundDecimal2(price));
    sku.Add("sellPrice", RoundDecimal2(salePrice));
    if (size) {
      json::Object variations;
      variations.Add("Cor", colour);
      variations.Add("Tamanho", *size);
      sku.Add("variations", std::move(variations));
    }
    skus.emplace_back(std::move(sku));
  };
  if (TrimText(AItem.GetESTOQUE_GRADE()) == "S") {
    for (const TSize& s : Sizes(code)) {
      if (!present && !lookUp(s.Code)) return TExportOutcome::Retry;
      searchSku = s.Code;
      addSku(s.Code, s.BarCode, s.Position, &s.Size);
    }
  } else {
    addSku(code, AItem.GetCODIGO_BARRAS(), 0, nullptr);
  }

  json::Object body;
  std::int64_t hubIDNumber = 0;
  TryStrToInt64(TrimText(hubID), hubIDNumber);
  if (present) body.Add("id", hubIDNumber);
  body.Add("title", title);
  body.Add("description", description);
  body.Add("nbm", std::move(nbm));
  body.Add("brand", std::move(brand));
  body.Add("origin", std::move(origin));
  body.Add("category", std::move(categoryObject));
  body.Add("model", code);
  body.Add("videoUrl", "");
  body.Add("gender", "FEMALE");
  body.Add("warrantyText", warrantyText);
  body.Add("warrantyTime", warrantyTime);
  body.Add("weight", RoundDecimal2(AItem.GetPESO_BRUTO()));
  body.Add("height", RoundDecimal2(AItem.GetMEDIDA_ALTURA()));
  body.Add("width", RoundDecimal2(AItem.GetMEDIDA_COMPRIMENTO()));
  body.Add("length", RoundDecimal2(AItem.GetMEDIDA_LARGURA()));
  body.Add("images", std::move(images));
  body.Add("priceFactor", 1);
  body.Add("calculatedPrice", false);
  body.Add("definitionPriceScope", "SKU");
  body.Add("characteristics", std::move(characteristics));
  body.Add("skus", std::move(skus));
  body.Add("allowAutomaticSkuMarketplaceCreation", true);

  Pause();
  TOrvRestParamList params = TokenParams();
  TExportOutcome outcome =
      present ? LinkedWriteOutcome(RequestPut("products/" + Seg(hubID), json::Write(body), params, "application/json"),
                                   code, hubIDNumber, [&] { return GetProductIDBySKU(searchSku); })
              : LastRequestOutcome(RequestPost("products", json::Write(body), params, "application/json"));
  if (outcome != TExportOutcome::Taken) {
    Log("PROD", code, code, 0,
        std::string("MessageRet:  Produto Não Enviado: ") + LastRequestFailure() + kCR + "Produto:  " + code);
    return outcome;
  }
  if (!present) {
    const auto found = FindProductBySKU(code, searchSku, hubID);
    if (!found || !*found) return TExportOutcome::Retry;  // the next pass finds it and sends its stock and price
  }
  outcome = CombineOutcomes(AtualizaEstoque(code), AtualizaPreco(code));
  if (outcome != TExportOutcome::Taken) return outcome;
  Log("PROD", code, code, 1,
      std::string("MessageRet:  Produto Criado e/ou Alterado com Sucesso!") + kCR + "Produto:  " + code + kCR +
          "ID: " + hubID + kCR + "Preço: " + FormatFloat("0.00", price) + kCR +
          "Preço de Venda: " + FormatFloat("0.00", salePrice));
  return TExportOutcome::Taken;
}

// ---------------------------------------------------------------------------
// Stock and price

TExportOutcome TOrvAnyMarketRESTV2::AtualizaEstoque(const std::string& ACodigo) {
  json::Array stocks;
  std::string lines;
  // the hub sells what it holds less what it reserved: a product switched
  // off or hidden holds no more than that
  const bool active = IsProdutoAVenda(ACodigo);
  auto add = [&](const std::string& sku, std::int32_t position, const std::string& prefix) {
    // what the hub reserved, whichever sign it reports it with: it is sold stock
    // the hub takes off the quantity, so it is added back
    const double reservation = std::fabs(GetStockReservation(sku));
    const double quantity = (active ? GetStock(ACodigo, position) : 0) + reservation;
    json::Object o;
    o.Add("partnerId", sku);
    o.Add("quantity", quantity);
    o.Add("stockLocalId", FAnyMktStockLocalID);
    stocks.emplace_back(std::move(o));
    lines += prefix + "Estoque: " + FormatFloat("0.###", quantity) + " Reserva: " + FormatFloat("0.###", reservation) +
             kCR;
  };
  if (IsProdutoEstoqueGrade(ACodigo)) {
    for (const TSize& s : Sizes(ACodigo)) add(s.Code, s.Position, "  [" + s.Size + "] ");
  } else {
    add(ACodigo, 0, "");
  }
  Pause();
  const TExportOutcome outcome =
      LastRequestOutcome(Put("stocks", json::Write(json::Value(std::move(stocks))), "application/json"));
  const bool ok = outcome == TExportOutcome::Taken;
  Log("ESTO", ACodigo, ACodigo, ok ? 1 : 0,
      std::string(ok ? "MessageRet:  Estoque Atualizado com Sucesso!" : "MessageRet:  Erro ao Atualizar Saldo de Estoque!") +
          kCR + "Produto: " + ACodigo + kCR + lines);
  return outcome;
}

TExportOutcome TOrvAnyMarketRESTV2::AtualizaPreco(const std::string& ACodigo) {
  const std::string hubID = TrimText(GetProdutoIDBySKU(ACodigo));
  if (hubID.empty()) return TExportOutcome::Retry;
  Pause();
  const bool listed = Get("products/" + Seg(hubID) + "/skus", true);
  const auto answer = listed ? GetResponseJsonArray() : std::nullopt;
  if (!answer) return LastRequestOutcome(listed) == TExportOutcome::RefusedForGood ? TExportOutcome::RefusedForGood
                                                                                  : TExportOutcome::Retry;
  double price = 0, salePrice = 0;
  GetProdutoPrecoVenda(ACodigo, Auth().DefaultPriceList, price, salePrice);
  std::vector<std::string> ids;
  for (const json::Value& e : *answer)
    if (const json::Object* o = e.IfObject()) ids.push_back(std::to_string(MemberInt64(*o, "id")));
  TExportOutcome outcome = TExportOutcome::Taken;
  for (const std::string& id : ids) {
    json::Array patch;
    auto replace = [&](const char* path, double value) {
      json::Object op;
      op.Add("op", "replace");
      op.Add("path", path);
      op.Add("value", FormatDecimal2Dot(value));
      patch.emplace_back(std::move(op));
    };
    replace("/price", price);
    replace("/sellPrice", salePrice);
    Pause();
    TOrvRestParamList params = TokenParams();
    const TExportOutcome sent = LastRequestOutcome(
        RequestPatch("products/" + Seg(hubID) + "/skus/patch/" + Seg(id), json::Write(json::Value(std::move(patch))),
                     params, "application/json-patch+json"));
    outcome = CombineOutcomes(outcome, sent);
    const bool ok = sent == TExportOutcome::Taken;
    Log("PREC", ACodigo, ACodigo, ok ? 1 : 0,
        std::string(ok ? "MessageRet:  Preço de Venda Atualizado com Sucesso!"
                       : "MessageRet:  Preço de Venda Não Atualizado: " + LastRequestFailure()) +
            kCR + "Produto: " + ACodigo + kCR + "SKU: " + id + kCR + "Preço de Venda: " + FormatFloat("0.00", price) +
            kCR + "Preço Procional/Desconto: " + FormatFloat("0.00", salePrice));
  }
  return outcome;
}

void RegisterAnyMarketClient() { RegisterPlatformClient<TOrvAnyMarketRESTV2>("AnyMarketRESTV2"); }

}  // namespace orv
