#pragma once
// A sellable catalogue item (one SKU) with its product reference, prices,
// grid-position values and images.
#include <cstdint>
#include <memory>
#include <string>

#include "model_item_base.h"
#include "model_price_list.h"

namespace orv {

class TOrvModelImageItem : public TOrvModelBaseObject {
 public:
  std::string ImageB64;  // the image bytes in Base64
  std::int32_t Order = 0;
  bool Active = false;

  // No image, Order -1, inactive.
  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelImageItem, TOrvModelBaseObject, ImageB64, Order, Active)
};

using TOrvModelPriceItemList = TOrvOwnedList<TOrvModelPriceItem>;
using TOrvModelImageItemList = TOrvOwnedList<TOrvModelImageItem>;
using TOrvModelPriceItemAdditionList = TOrvOwnedList<TOrvModelPriceItemAddition>;

class TOrvModelItem : public TOrvModelBaseObject {
 public:
  // The catalogue sends -1; an item of a platform order carries the
  // platform's product id.
  std::int64_t Id = 0;
  std::string MainCode;  // product code, or the platform's SKU in an imported order
  std::string BarCode;
  std::unique_ptr<TOrvModelItemBase> ItemBase = std::make_unique<TOrvModelItemBase>();
  TOrvModelPriceItemList Prices;  // one per price table
  TOrvModelImageItemList Images;
  bool IsImages = false;
  TOrvModelPriceItemAdditionList Addition;  // grid-position values
  std::string SKUCode;                      // SKU code given by a platform

  // The new price item comes with its own price list (UpdatePrice true).
  TOrvModelPriceItem& AddPrice() { return AddNew(Prices); }
  TOrvModelImageItem& AddImage() { return AddNew(Images); }
  TOrvModelPriceItemAddition& AddAddition() { return AddNew(Addition); }
  void ClearPrices() { Prices.clear(); }
  void ClearImages() { Images.clear(); }
  void ClearAdditions() { Addition.clear(); }

  // Id -1, texts empty, the item base cleared, no images, lists emptied.
  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelItem, TOrvModelBaseObject, Id, MainCode, BarCode, ItemBase, Prices, Images, IsImages,
                   Addition, SKUCode)
};

}  // namespace orv
