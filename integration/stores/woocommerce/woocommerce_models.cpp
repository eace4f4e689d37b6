#include "woocommerce/woocommerce_models.h"

#include "sql_text.h"

namespace orv {

// Records whose Clear empties every field.
#define ORV_WOO_CLEAR_ALL(Class)    \
  void Class::Clear() {             \
    TOrvModelBaseObject::Clear();   \
    ClearOwnFields();               \
  }

ORV_WOO_CLEAR_ALL(TOrvWooImage)
ORV_WOO_CLEAR_ALL(TOrvWooDownloadProduct)
ORV_WOO_CLEAR_ALL(TOrvWooDimensionsProduct)
ORV_WOO_CLEAR_ALL(TOrvWooCategoryProduct)
ORV_WOO_CLEAR_ALL(TOrvWooTagProduct)
ORV_WOO_CLEAR_ALL(TOrvWooAttributeProduct)
ORV_WOO_CLEAR_ALL(TOrvWooDefaultAttributeProduct)
ORV_WOO_CLEAR_ALL(TOrvWooMetaDataProduct)
ORV_WOO_CLEAR_ALL(TOrvWooProductVariationAttribute)
ORV_WOO_CLEAR_ALL(TOrvWooProductCategory)
ORV_WOO_CLEAR_ALL(TOrvWooProductAttributeTerm)
ORV_WOO_CLEAR_ALL(TOrvWooOrderBilling)
ORV_WOO_CLEAR_ALL(TOrvWooOrderShipping)
ORV_WOO_CLEAR_ALL(TOrvWooOrderMetadata)
ORV_WOO_CLEAR_ALL(TOrvWooOrderTax)
ORV_WOO_CLEAR_ALL(TOrvWooOrderItem)
ORV_WOO_CLEAR_ALL(TOrvWooOrderShippingItem)
ORV_WOO_CLEAR_ALL(TOrvWooOrderFeeItem)
ORV_WOO_CLEAR_ALL(TOrvWooOrderCouponItem)
ORV_WOO_CLEAR_ALL(TOrvWooOrderRefundsItem)
ORV_WOO_CLEAR_ALL(TOrvWooSalesOrder)

#undef ORV_WOO_CLEAR_ALL

void TOrvWooImageProduct::Clear() {
  TOrvWooImage::Clear();
  ClearOwnFields();
}

void TOrvWooAttributeProduct::AddOption(const std::string& AOption) {
  if (!TrimText(AOption).empty()) Options.push_back(AOption);
}

void TOrvWooProduct::Clear() {
  TOrvModelBaseObject::Clear();
  ClearOwnFieldsExcept(stock_status);
  Type_ = "simple";
  Status = "publish";
  Catalog_visibility = "visible";
  Download_limit = -1;
  Download_expiry = -1;
  Tax_status = "taxable";
  In_stock = true;
  Backorders = "no";
  Reviews_allowed = true;
}

void TOrvWooProductVariation::Clear() {
  TOrvModelBaseObject::Clear();
  TOrvWooImageProductList images = std::move(Images);
  ClearOwnFields();
  Images = std::move(images);
  Visible = true;
}

void TOrvWooProductAttribute::Clear() {
  TOrvModelBaseObject::Clear();
  ClearOwnFields();
  Type_ = "text";
  Order_by = "menu_order";
}

}  // namespace orv
