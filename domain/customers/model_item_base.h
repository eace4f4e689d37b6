#pragma once
// The product reference of a catalogue item: kind, unit, categories, brands,
// grid sizes, collection, delivery type and thumbnail.
#include <cstdint>
#include <memory>
#include <string>

#include "model_id_description.h"
#include "model_unit_measure.h"

namespace orv {

// A collection of the catalogue (COLECOES).
class TOrvModelCatalogCollection : public TOrvModelBaseObject {
 public:
  std::int32_t Id = 0;
  std::string Description;
  JsonDateTime InitialDate;
  JsonDateTime FinalDate;
  bool Active = false;

  // Id -1, no dates, inactive.
  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelCatalogCollection, TOrvModelBaseObject, Id, Description, InitialDate, FinalDate, Active)
};

// The delivery type of an item (TIPO_ENTREGA_ITEM).
class TOrvModelTypeEntry : public TOrvModelBaseObject {
 public:
  std::int32_t Id = 0;
  std::string Description;
  std::int32_t Dias = 0;  // lead time in days

  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelTypeEntry, TOrvModelBaseObject, Id, Description, Dias)
};

// The kind of product: 1 "PA" finished, 2 "SA" semi-finished, 3 "RV" for
// resale, 4 "MP" raw material, 5 "MC" consumable, 6 "IM" fixed asset,
// 7 "SE" services.
class TOrvModelItemType : public TOrvModelBaseObject {
 public:
  std::int32_t Id = 0;
  std::string Initials;
  std::string Description;

  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelItemType, TOrvModelBaseObject, Id, Initials, Description)
};

// A product group the item belongs to.
class TOrvModelItemCategory : public TOrvModelBaseObject {
 public:
  std::int32_t Id = 0;  // PRODUTO.GRUPO
  std::string Description;
  bool Active = false;
  std::int32_t CategoryId = 0;  // the GRUPO column of the group row
  std::string GroupCode;
  std::int32_t ParentID = 0;
  std::string ParentDescription;

  // Id and CategoryId -1, no name, active; the group code and the parent
  // keep their values.
  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelItemCategory, TOrvModelBaseObject, Id, Description, Active, CategoryId, GroupCode, ParentID,
                   ParentDescription)
};

// One size of the item's grid. Clear leaves it as it is.
class TOrvModelItemAttributeValue : public TOrvModelBaseObject {
 public:
  std::string MainCode;          // product code
  std::string BarCode;           // bar code of the size
  std::string IntegrationCode;   // the size's SKU code at the platforms
  std::int32_t AttributeID = 0;  // 1 when stock is kept per grid position
  std::int32_t Order = 0;        // grid position, 1 to 30
  std::string AttributeValue;    // size label

  ORV_DOMAIN_MODEL(TOrvModelItemAttributeValue, TOrvModelBaseObject, MainCode, BarCode, IntegrationCode, AttributeID,
                   Order, AttributeValue)
};

using TOrvModelItemCategoryList = TOrvOwnedList<TOrvModelItemCategory>;
using TOrvModelItemBrandList = TOrvOwnedList<TOrvModelItemBrand>;
using TOrvModelItemAttributeValueList = TOrvOwnedList<TOrvModelItemAttributeValue>;

class TOrvModelItemBase : public TOrvModelBaseObject {
 public:
  std::int64_t Id = 0;  // the catalogue sends -1
  std::string Description;
  std::string MainCode;  // PRODUTO.CODIGO
  bool Active = false;
  std::unique_ptr<TOrvModelItemType> ItemType = std::make_unique<TOrvModelItemType>();
  TOrvModelItemCategoryList Categories;
  std::unique_ptr<TOrvModelUnitMeasure> UnitMeasure = std::make_unique<TOrvModelUnitMeasure>();
  TOrvModelItemBrandList Brands;
  TOrvModelItemAttributeValueList Attributes;  // the grid sizes
  std::unique_ptr<TOrvModelCatalogCollection> Collection = std::make_unique<TOrvModelCatalogCollection>();
  std::unique_ptr<TOrvModelTypeEntry> TypeEntry = std::make_unique<TOrvModelTypeEntry>();
  std::string Image144X144;  // thumbnail

  TOrvModelItemCategory& AddCategory() { return AddNew(Categories); }
  TOrvModelItemBrand& AddBrand() { return AddNew(Brands); }
  TOrvModelItemAttributeValue& AddAttribute() { return AddNew(Attributes); }
  void ClearCategories() { Categories.clear(); }
  void ClearBrands() { Brands.clear(); }
  void ClearAttributes() { Attributes.clear(); }

  // Id -1, texts empty, active, owned objects cleared, lists emptied; the
  // thumbnail keeps its value.
  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelItemBase, TOrvModelBaseObject, Id, Description, MainCode, Active, ItemType, Categories,
                   UnitMeasure, Brands, Attributes, Collection, TypeEntry, Image144X144)
};

}  // namespace orv
