#include "dao_adm_items.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

#include "dao_adm_config_geral.h"
#include "db_query_base.h"
#include "debug_files.h"
#include "json_date_time.h"
#include "json_text.h"
#include "lib_json.h"
#include "lib_system.h"
#include "mail_format.h"
#include "model_item.h"
#include "qry_item_lookups.h"
#include "qry_item_stock.h"
#include "qry_items.h"
#include "qry_user.h"
#include "sql_text.h"

namespace orv {
namespace {

constexpr char kDQ = '"';
constexpr std::string_view kItemPlaceholder = "Item \"%s\"";

std::int32_t SkipOf(std::int64_t recsSkip) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(recsSkip, 0, INT32_MAX));
}

std::string IsoUtc(TDateTime value) { return DateToISO8601(value, true); }

void SetDefaultFormat(TOrvModelFormatValue& format) {
  format.Id = 1;
  format.Description = "Default";
  format.Mask = "0.###";
  format.Decimal = 3;
  format.ValueMin = -1;
  format.ValueMax = -1;
  format.Prefix.clear();
  format.Sufix.clear();
}

// The lookups List runs for every item, made once per call.
struct ItemLookups {
  explicit ItemLookups(TOrvConnection& conn)
      : prices(TOrvDBQueryBase::Create<TOrvQryItemsPrices>(conn)),
        additions(TOrvDBQueryBase::Create<TOrvQryGridTableAddition>(conn)),
        sizes(TOrvDBQueryBase::Create<TOrvQryItemAttributesValues>(conn)),
        images(TOrvDBQueryBase::Create<TOrvQryItemWithImages>(conn)) {}
  std::unique_ptr<TOrvQryItemsPrices> prices;
  std::unique_ptr<TOrvQryGridTableAddition> additions;
  std::unique_ptr<TOrvQryItemAttributesValues> sizes;
  std::unique_ptr<TOrvQryItemWithImages> images;
};

std::unique_ptr<TOrvModelItem> CatalogueItem(const TOrvQryItems& row, ItemLookups& q, const std::string& priceTables,
                                             const TOrvFilterCatalogs& filter) {
  auto item = std::make_unique<TOrvModelItem>();
  item->Clear();
  const std::string code = row.GetCODIGO_PRODUTO();
  item->Id = -1;
  item->MainCode = code;
  TOrvModelItemBase& base = *item->ItemBase;
  base.Id = -1;
  base.MainCode = code;
  base.Description = row.GetDESCRICAO_PRODUTO();
  base.Active = row.GetATIVO() == "S";
  base.ItemType->Id = row.GetTIPO_CODIGO();
  base.ItemType->Initials = row.GetTIPO_SIGLA();
  base.ItemType->Description = row.GetTIPO_DESCR();
  base.UnitMeasure->Id = -1;
  base.UnitMeasure->Initials = row.GetCODIGO_UNI_MED();
  base.UnitMeasure->Description = row.GetDESCRICAO_UNI_MED();
  base.Image144X144 = row.GetIMAGEM144X144();
  SetDefaultFormat(*base.UnitMeasure->FormatValue);
  base.TypeEntry->Id = row.GetTIPO_ENTREGA_ITEM();
  base.TypeEntry->Description = row.GetTEITEM_DESCRICAO();
  base.TypeEntry->Dias = row.GetTEITEM_DIAS_ENTREGA();

  TOrvModelItemCategory& category = base.AddCategory();
  category.Clear();
  category.Id = row.GetCODIGO_GRUPO();
  category.Description = row.GetDESCRICAO_GRUPO();
  category.Active = true;
  category.CategoryId = row.GetGRUPO();

  TOrvModelItemBrand& brand = base.AddBrand();
  if (const std::string marca = row.GetMARCA(); !marca.empty()) {
    brand.Id = -1;
    brand.Description = marca;
  } else {
    brand.Id = 0;
    brand.Description = "Default";
  }

  q.prices->SetPRODUTO(code);
  q.prices->SetLISTA_TABELAS(priceTables);
  OpenOrThrow(*q.prices);
  q.prices->Next([&] {
    if (q.prices->GetVALORFMT() <= 0) return;
    TOrvModelPriceItem& price = item->AddPrice();
    price.PriceList->Id = q.prices->GetCODIGO_TABELA();
    price.PriceList->Description = q.prices->GetDESCRICAO_TABELA();
    price.SalePrice = q.prices->GetVALORFMT();
  });

  q.additions->SetCODIGO_GRADE(row.GetCODIGO_GRADE());
  OpenOrThrow(*q.additions);
  q.additions->Next([&] {
    TOrvModelPriceItemAddition& addition = item->AddAddition();
    addition.SKU = code + "-" + q.additions->GetTAMANHO();
    addition.PriceListId = q.additions->GetTABELA();
    addition.Position = TOrvLibSystem::ToOnlyNumberInt(q.additions->GetPOSICAO(), 0);
    addition.PriceAddition = q.additions->GetVALOR_UNITARIO();
  });

  const std::int32_t perSize = row.GetESTOQUE_GRADE() == "S" ? 1 : 0;
  q.sizes->SetCODIGO_PRODUTO(code);
  OpenOrThrow(*q.sizes);
  q.sizes->Next([&] {
    TOrvModelItemAttributeValue& size = base.AddAttribute();
    size.MainCode = code;
    size.BarCode = q.sizes->GetCODIGO_BARRAS();
    size.IntegrationCode = q.sizes->GetCODIGO_GERADO();
    size.AttributeID = perSize;
    size.Order = q.sizes->GetPOSICAO();
    size.AttributeValue = q.sizes->GetTAMANHO();
  });

  q.images->SetCODIGO_PRODUTO(code);
  q.images->IsPhoto = filter.IsImage;
  OpenOrThrow(*q.images);
  item->IsImages = q.images->GetCOUNT_IMAGENS() > 0 || filter.StandardImage;

  TOrvModelCatalogCollection& collection = *base.Collection;
  collection.Id = row.GetCODIGO_COLECAO();
  collection.Description = row.GetDESCRICAO_COLECAO();
  collection.InitialDate = row.GetDATA_INICIO_COLECAO();
  collection.FinalDate = row.GetDATA_TERMINO_COLECAO();
  collection.Active = row.GetATIVO_COLECAO() == "S";
  return item;
}

json::Object ImageObject(std::int32_t order, const std::string& bytes) {
  TOrvModelImageItem image;
  image.Order = order;
  image.Active = true;
  image.ImageB64 = email::EncodeBase64Lines(bytes);
  return image.ToJsonObject();
}

// The size by its label; one the grid leaves unnamed (a position outside the
// product's grid, a SKU the product does not have) by what the order sent.
std::string SizeMessage(const std::string& size, const std::string& sent, const std::string& product) {
  return std::string("O Tamanho ") + kDQ + (size.empty() ? sent : size) + kDQ + " da Referência " + kDQ + product +
         kDQ + " está Inativa! Remover e/ou Alterar Do Pedido";
}

}  // namespace

std::string TOrvDAOAdmItems::UserPriceTables() {
  if (UserCurrentID() <= 0 || !std::in_range<std::int32_t>(UserCurrentID())) return {};
  auto user = TOrvDBQueryBase::Create<TOrvQryUser>(Connection());
  user->SetUSR_ID(static_cast<std::int32_t>(UserCurrentID()));
  OpenOrThrow(*user);
  return user->GetUSR_PRICE_TABLES();
}

json::Object TOrvDAOAdmItems::List(const TOrvFilterCatalogs& Value) {
  const std::string priceTables = UserCurrentID() > 0 ? UserPriceTables() : std::string();
  const bool validStoreUser = TORVCfgAdm::ValidaProdutoFilialUsuario(StoreID());

  const TChangedSince since =
      ChangedSince(Value.DateUpdate, "smAdmCatalog/Items",
                   Value.CollectionStoreID != 0 ? std::to_string(Value.CollectionStoreID) : std::string());
  auto count = TOrvDBQueryBase::Create<TOrvQryItemsCount>(Connection());
  count->SetPricesChangedSince(since);
  count->SetPRODUTO_ATIVO(TOrvAdmProdutoAtivo::prTodos);
  count->SetUserID(UserCurrentID());
  count->CollectionStoreID = Value.CollectionStoreID;
  count->IsValidStoreUser = validStoreUser;
  OpenOrThrow(*count);
  const std::int32_t total = count->GetCOUNT();

  auto page = TOrvDBQueryBase::Create<TOrvQryItems>(Connection());
  page->CursorKindRecsMax();
  page->SetRecsMax(10);
  page->SetRecsSkip(SkipOf(Value.RecsSkip));
  page->SetPricesChangedSince(since);
  page->SetUserID(UserCurrentID());
  page->CollectionStoreID = Value.CollectionStoreID;
  page->IsPhoto = Value.IsImage;
  page->IsValidStoreUser = validStoreUser;
  page->ProdutoSituacao = TOrvAdmProdutoAtivo::prTodos;
  OpenOrThrow(*page);
  ItemLookups lookups(Connection());
  json::Array data;
  page->Next([&] { data.push_back(CatalogueItem(*page, lookups, priceTables, Value)->ToJsonObject()); });
  return TOrvLibJSON::ToList(total, std::move(data));
}

json::Array TOrvDAOAdmItems::Items(std::int32_t APage, TDateTime ADataAtualiza) {
  auto qry = TOrvDBQueryBase::Create<TOrvQryCatalogVariantSimple>(Connection());
  qry->CursorKindRecsMax();
  qry->SetRecsPage(APage, 30);
  qry->SetI_DATA_ATUALIZA(ChangedSince(ADataAtualiza, "smAdmCatalog/Items/page").Start);
  qry->SetUserID(UserCurrentID());
  qry->SetTabelas(UserPriceTables());
  OpenOrThrow(*qry);
  json::Array result;
  qry->Next([&] {
    json::Object o;
    o.Add("codigoSKU", qry->GetCODIGO_SKU());
    o.Add("codigoReferencia", qry->GetREFERENCIA());
    o.Add("descricaoItem", qry->GetDESCRICAO_PRODUTO());
    o.Add("codigoCorItem", qry->GetCODIGO_COR());
    o.Add("dataInclusaoItem", IsoUtc(qry->GetDATA_CADASTRO()));
    o.Add("dataAlteracaoItem", IsoUtc(qry->GetDATA_ATUALIZACAO()));
    o.Add("descricaoCorItem", qry->GetDESCRICAO_COR());
    o.Add("tamanhoItem", qry->GetTAMANHO());
    o.Add("saldoEstoqueFisico", qry->GetSALDO_ESTOQUE());
    o.Add("codigoEmpresa", qry->GetFILIAL_ESTOQUE());
    o.Add("codigoTabelaPreco", qry->GetTABELA_PRECO());
    o.Add("precoVendaItem", qry->GetPRECO_VENDA());
    result.push_back(std::move(o));
  });
  return result;
}

json::Object TOrvDAOAdmItems::ItemTypes() {
  static constexpr struct {
    std::int32_t id;
    const char* initials;
    const char* description;
  } kKinds[] = {{1, "PA", "Produto Acabado"},     {2, "SA", "Produto Semi-Acabado"}, {3, "RV", "Produto Revenda"},
                {4, "MP", "Materia-Prima"},       {5, "MC", "Material de Consumo"},  {6, "IM", "Imobilizado"},
                {7, "SE", "Serviços"}};
  json::Array data;
  for (const auto& k : kKinds) {
    TOrvModelItemType kind;
    kind.Id = k.id;
    kind.Initials = k.initials;
    kind.Description = k.description;
    data.push_back(kind.ToJsonObject());
  }
  const auto count = static_cast<std::int64_t>(data.size());
  return TOrvLibJSON::ToList(count, std::move(data));
}

json::Object TOrvDAOAdmItems::UnitsOfMeasur() {
  auto qry = TOrvDBQueryBase::Create<TOrvQryUnitsOfMeasurement>(Connection());
  OpenOrThrow(*qry);
  json::Array data;
  qry->Next([&] {
    TOrvModelUnitMeasure unit;
    unit.Id = -1;
    unit.Initials = qry->GetCODIGO_UNI_MED();
    unit.Description = qry->GetDESCRICAO_UNI_MED();
    SetDefaultFormat(*unit.FormatValue);
    data.push_back(unit.ToJsonObject());
  });
  const auto count = static_cast<std::int64_t>(data.size());
  return TOrvLibJSON::ToList(count, std::move(data));
}

json::Array TOrvDAOAdmItems::Images(const std::string& MainCode) {
  json::Array result;
  auto photo = TOrvDBQueryBase::Create<TOrvQryItemWithImages>(Connection());
  photo->SetCODIGO_PRODUTO(MainCode);
  OpenOrThrow(*photo);
  result.push_back(ImageObject(0, photo->GetIMAGEM()));

  auto images = TOrvDBQueryBase::Create<TOrvQryItemImages>(Connection());
  images->SetCODIGO_PRODUTO(MainCode);
  OpenOrThrow(*images);
  images->Next([&] {
    if (images->GetATIVO() == 1) result.push_back(ImageObject(images->GetORDEM(), images->GetIMAGEM()));
  });
  return result;
}

json::Object TOrvDAOAdmItems::Inactive(const TOrvFilterCatalogs& Value) {
  const TDateTime since = ChangedSince(Value.DateUpdate, "smAdmCatalog/Inactive").Start;
  auto count = TOrvDBQueryBase::Create<TOrvQryItemsInactiveCount>(Connection());
  count->SetDATE_UPDATE(since);
  OpenOrThrow(*count);
  const std::int32_t total = count->GetCOUNT();

  auto page = TOrvDBQueryBase::Create<TOrvQryItemsInactive>(Connection());
  page->CursorKindRecsMax();
  page->SetRecsMax(10);
  page->SetRecsSkip(SkipOf(Value.RecsSkip));
  page->SetDATE_UPDATE(since);
  OpenOrThrow(*page);
  json::Array data;
  page->Next([&] { data.push_back(page->GetCODIGO_PRODUTO()); });
  return TOrvLibJSON::ToList(total, std::move(data));
}

json::Object TOrvDAOAdmItems::Stock(const TOrvFilterCatalogs& Value, std::int32_t ACompanyID) {
  const TDateTime since = ChangedSince(Value.DateUpdate, "smAdmCatalog/Stock").Start;
  auto count = TOrvDBQueryBase::Create<TOrvQryItemsStockCount>(Connection());
  count->SetDATE_UPDATE(since);
  count->SetFILIAL(ACompanyID);
  OpenOrThrow(*count);
  const std::int32_t total = count->GetCOUNT();

  auto page = TOrvDBQueryBase::Create<TOrvQryItemsStock>(Connection());
  page->CursorKindRecsMax();
  page->SetRecsMax(10);
  page->SetRecsSkip(SkipOf(Value.RecsSkip));
  page->SetDATE_UPDATE(since);
  page->SetFILIAL(ACompanyID);
  OpenOrThrow(*page);
  json::Array data;
  page->Next([&] {
    json::Object o;
    o.Add("companyId", page->GetFILIAL());
    o.Add("mainCode", page->GetPRODUTO());
    o.Add("sku", page->GetSKU());
    o.Add("stock", page->GetESTOQUE());
    data.push_back(std::move(o));
  });
  return TOrvLibJSON::ToList(total, std::move(data));
}

json::Array TOrvDAOAdmItems::ListStock(const json::Object& Filter) {
  const json::Value filterValue(Filter);
  const TOrvJSONObject filter = TOrvJSONObject::ParseJson(&filterValue);
  auto qry = TOrvDBQueryBase::Create<TOrvQryItemsStockList>(Connection());
  qry->CursorKindRecsMax();
  qry->SetRecsPage(filter.GetValueInt("page"), 30);
  qry->SetCODIGO_GRUPO(filter.GetValueInt("codigoGrupo"));
  qry->SetCODIGO_FILIAL(filter.GetValueInt("codigoEmpresa"));
  qry->SetCODIGO_PRODUTO(filter.GetValueStr("codigoItem"));
  qry->SetREFERENCIA_PRODUTO(filter.GetValueStr("codigoReferencia"));
  OpenOrThrow(*qry);
  json::Array result;
  qry->Next([&] {
    json::Object o;
    o.Add("codigoItem", qry->GetPRODUTO());
    o.Add("codigoEmpresa", qry->GetFILIAL_COD());
    o.Add("itemGrade", qry->GetESTOQUE_GRADE() == "S");
    o.Add("descricaoItem", qry->GetDESCRICAO());
    o.Add("unItem", qry->GetUNIDADE());
    o.Add("saldoEstoqueFisico", qry->GetESTOQUE_ATUAL());
    json::Array sizes;
    for (int n = 1; n <= kGridPositions; ++n) {
      const std::string label = qry->GetGRADE(n);
      const double stock = qry->GetESGD(n);
      if (TrimText(label).empty() || stock <= 0) continue;
      json::Object size;
      size.Add("Tam", label);
      size.Add("Est", stock);
      sizes.push_back(std::move(size));
    }
    o.Add("tamanhosItem", std::move(sizes));
    result.push_back(std::move(o));
  });
  if (DebugFilesOn()) SaveDebugFile("_ListStock.json", json::Write(json::Value(result)));
  return result;
}

json::Array TOrvDAOAdmItems::ActiveColletions() {
  auto qry = TOrvDBQueryBase::Create<TOrvQryActiveCollections>(Connection());
  OpenOrThrow(*qry);
  json::Array result;
  qry->Next([&] { result.push_back(qry->GetCODIGO()); });
  return result;
}

json::Array TOrvDAOAdmItems::SerialBarCode(std::int32_t ALoteInicial, const std::string& ASerialInicial,
                                           const std::string& ASerialFinal, TDateTime /*ADataEpedicao*/,
                                           std::int32_t APagina) {
  std::int64_t total = 1;
  const std::string first = TrimText(ASerialInicial);
  if (!first.empty() && first != TrimText(ASerialFinal)) {
    auto count = TOrvDBQueryBase::Create<TOrvQrySerialBarCodeCount>(Connection());
    count->SetLoteInicial(ALoteInicial);
    count->SetSerialInicial(ASerialInicial);
    count->SetSerialFinal(ASerialFinal);
    OpenOrThrow(*count);
    total = count->GetCOUNT();
  }
  const std::int32_t page = APagina > 0 ? APagina : 1;

  auto qry = TOrvDBQueryBase::Create<TOrvQrySerialBarCode>(Connection());
  qry->CursorKindRecsMax();
  qry->SetRecsMax(100);
  qry->SetRecsSkip(static_cast<std::int32_t>(std::min<std::int64_t>((page - 1) * std::int64_t{100}, INT32_MAX)));
  qry->SetLoteInicial(ALoteInicial);
  qry->SetSerialInicial(ASerialInicial);
  qry->SetSerialFinal(ASerialFinal);
  OpenOrThrow(*qry);
  json::Array serials;
  qry->Next([&] {
    json::Object o;
    o.Add("serial_id", qry->GetSERIAL_ID());
    o.Add("codigo_barras", qry->GetCODIGO_BARRAS());
    o.Add("codigo_produto", qry->GetCODIGO_PRODUTO());
    o.Add("descricao_produto", qry->GetDESCRICAO_PRODUTO());
    o.Add("marca_produto", qry->GetMARCA_PRODUTO());
    o.Add("codigo_grupo", qry->GetCODIGO_GRUPO_PRODUTO());
    o.Add("descricao_grupo", qry->GetDESCR_GRUPO_PRODUTO());
    o.Add("data_inicio_producao", IsoUtc(qry->GetDATA_INICIO_PRODUTO()));
    o.Add("data_termino_producao", IsoUtc(qry->GetDATA_TERMINO_PRODUTO()));
    o.Add("pontuacao", qry->GetPRODUTO_PONTUACAO());
    serials.push_back(std::move(o));
  });
  if (page == 1 && serials.size() < 100) total = static_cast<std::int64_t>(serials.size());
  json::Object result;
  result.Add("total_registros", total);
  result.Add("serial", std::move(serials));
  return json::Array{json::Value(std::move(result))};
}

bool TOrvDAOAdmItems::Validate(const std::string& AID, std::int32_t APosicaoGrade, const std::string& ASKU,
                               std::string& AMessage) {
  AMessage.clear();
  auto qry = TOrvDBQueryBase::Create<TOrvQryItemValidate>(Connection());
  qry->SetDATA_ATUAL(Date());
  qry->SetCODIGO_PRODUTO(AID);
  OpenOrThrow(*qry);
  const std::string item(kItemPlaceholder);
  if (TrimText(qry->GetATIVO()) != "S") {
    AMessage = item + " Inativo e/ou Bloqueado!";
  } else if (TrimText(qry->GetREFERENCIA_BASE()) == "S") {
    AMessage = item + " Definido como " + kDQ + "Referência Base" + kDQ + "!";
  } else if (qry->GetPRODUTO_AVISO_BLOQUEAR() == 1) {
    AMessage = item + " - " + qry->GetPRODUTO_AVISO_OBS();
  } else if (qry->GetCOLECAO_ORVREP() != 1 && TrimText(qry->GetPRODUTO_SINCRONIZAR()) != "S") {
    AMessage = item + " Não Disponível e/ou Coleção Inativa";
  }
  if (!AMessage.empty()) return false;
  return ValidateSize(AID, APosicaoGrade, ASKU, AMessage);
}

bool TOrvDAOAdmItems::ValidateSize(const std::string& AID, std::int32_t APosicaoGrade, const std::string& ASKU,
                                   std::string& AMessage) {
  AMessage.clear();
  if (APosicaoGrade > 0 && APosicaoGrade != 999) {
    std::string size;
    if (!IsProductGridPositionEnabled(AID, APosicaoGrade, size)) {
      const std::string position = (APosicaoGrade < 10 ? "0" : "") + std::to_string(APosicaoGrade);
      AMessage = SizeMessage(size, "posição " + position, AID);
      return false;
    }
    if (!IsSkuGridPositionEnabled(AID, ASKU, size)) {
      AMessage = SizeMessage(size, TrimText(ASKU), AID);
      return false;
    }
  }
  return true;
}

std::string TOrvDAOAdmItems::ItemMessageFor(const std::string& AMessage, const std::string& ACode) {
  if (!AMessage.starts_with(kItemPlaceholder)) return AMessage;
  return "Item \"" + ACode + "\"" + AMessage.substr(kItemPlaceholder.size());
}

}  // namespace orv
