/*
 * Checks how the WooCommerce models turn into JSON and how the store's answers turn into models.
 * On the way out, ToJSON writes a model under its field names and FieldsToJsonKeys then renames
 * those that differ from the store's. On the way in, an order or category first passes through
 * OrderForModel or CategoryForModel, which fit the store's value kinds to the model, and
 * ParseModel then fills it. The tests share no state; each builds its own models or parses its own
 * sample.
 */
#include <gtest/gtest.h>

#include "base/factory_integration_base.h"
#include "json_text.h"
#include "woocommerce/woocommerce_models.h"
#include "woocommerce/woocommerce_parse.h"

namespace orv {
namespace {

TEST(WooModels, ANewProductWritesItsNumbersFlagsAndDimensionsButNoEmptyTexts) {
  TOrvWooProduct product;
  product.Name = "Camisa";
  // The whole text is compared, so the order of the keys is pinned too. Numbers and flags are
  // written even at 0 and false, and "dimensions" even as an empty object.
  EXPECT_EQ(product.ToJSON(),
            R"({"name":"Camisa","featured":false,"virtual":false,"downloadable":false,"download_limit":0,)"
            R"("download_expiry":0,"stock_quantity":0,"manage_stock":false,"in_stock":false,)"
            R"("sold_individually":false,"dimensions":{},"reviews_allowed":false,"menu_order":0})");
}

TEST(WooModels, ClearPutsTheStoreDefaults) {
  TOrvWooProduct product;
  product.stock_status = "instock";
  product.AddCategory().Id = "15";
  product.Dimensions->Length = "10";
  // Clear does not bring back the state of a new product: a new one writes a download limit of 0
  // and "in_stock" false, a cleared one holds -1 and true.
  product.Clear();
  EXPECT_EQ(product.Type_, "simple");
  EXPECT_EQ(product.Status, "publish");
  EXPECT_EQ(product.Catalog_visibility, "visible");
  EXPECT_EQ(product.Tax_status, "taxable");
  EXPECT_EQ(product.Backorders, "no");
  EXPECT_EQ(product.Download_limit, -1);
  EXPECT_EQ(product.Download_expiry, -1);
  EXPECT_TRUE(product.In_stock);
  EXPECT_TRUE(product.Reviews_allowed);
  EXPECT_TRUE(product.Categories.empty());
  EXPECT_EQ(product.Dimensions->Length, "");
  EXPECT_EQ(product.stock_status, "instock");  // not reset

  TOrvWooProductVariation variation;
  AddNew(variation.Images).Src = "a.jpg";
  variation.AddAttribute().Option = "P";
  variation.Clear();
  EXPECT_TRUE(variation.Visible);
  EXPECT_TRUE(variation.Attributes.empty());
  ASSERT_EQ(variation.Images.size(), 1u);  // kept

  TOrvWooProductAttribute attribute;
  attribute.Clear();
  EXPECT_EQ(attribute.Type_, "text");
  EXPECT_EQ(attribute.Order_by, "menu_order");
}

TEST(WooModels, TypeAndLabelTravelUnderTheStoresNames) {
  TOrvWooProduct product;
  product.Type_ = "variable";
  product.AddDownload().File_ = "manual.pdf";
  // The renaming is a second step on the finished text; ToJSON alone would still say "type_".
  const std::string sent = TOrvFactoryIntegrationBase::FieldsToJsonKeys(product.ToJSON());
  EXPECT_NE(sent.find(R"("type":"variable")"), std::string::npos);
  EXPECT_EQ(sent.find("type_"), std::string::npos);
  EXPECT_NE(sent.find(R"("file_":"manual.pdf")"), std::string::npos);  // file_ is not converted

  const auto tax = woo::ParseModel<TOrvWooOrderTax>(json::Parse(R"({"id":3,"label":"ICMS","compound":true})").AsObject());
  EXPECT_EQ(tax->Label_, "ICMS");
  EXPECT_TRUE(tax->Compound);

  // Only names are turned: a value "label" or "type" stays as the store wrote it.
  const auto named = woo::ParseModel<TOrvWooOrderTax>(
      json::Parse(R"({"id":4,"label":"type","rate_code":"label","rate_id":"\"type\""})").AsObject());
  EXPECT_EQ(named->Label_, "type");
  EXPECT_EQ(named->Rate_code, "label");
  // The value holds the quoted word "type" itself, which a plain text replacement of quoted names
  // would wrongly turn.
  EXPECT_EQ(named->Rate_id, "\"type\"");
}

TEST(WooModels, AnOptionIsAddedOnlyWhenNotBlank) {
  TOrvWooAttributeProduct attribute;
  attribute.AddOption(" P ");
  attribute.AddOption("   ");
  attribute.AddOption("");
  // Blankness only decides whether the option is added; the blanks around "P" are kept.
  EXPECT_EQ(attribute.Options, (TOrvArrayOfString{" P "}));
}

// What the store really sends: a version text, "" for the standard tax
// class, meta values that are objects, a category image as one object.
TEST(WooModels, StoreAnswersOfOtherKindsStillRead) {
  const json::Value order = json::Parse(R"({
    "id": 727, "version": "7.1.0", "status": "processing", "date_created": "2024-03-10T14:25:00",
    "date_paid": null, "total": "129.90", "prices_include_tax": false,
    "billing": {"first_name": "Ana", "persontype": "F"},
    "meta_data": [{"id": 1, "key": "_wc_pagseguro_payment_data", "value": {"method": "Boleto", "installments": "1"}},
                  {"id": 2, "key": "_billing_number", "value": "12"}],
    "line_items": [{"id": 9, "sku": "CAM01-M", "quantity": 2, "tax_class": "", "price": 59.95,
                    "meta_data": [{"id": 5, "key": "pa_tamanho", "value": ["M"]}], "image": {"id": 1}}],
    "_links": {"self": [{"href": "x"}]}
  })");
  // OrderForModel must come first: the model holds meta values and the price as texts, while the
  // sample has an object, an array and a number there.
  const auto model = woo::ParseModel<TOrvWooSalesOrder>(woo::OrderForModel(order.AsObject()));
  EXPECT_EQ(model->Id, 727);
  EXPECT_EQ(model->Version, "7.1.0");
  EXPECT_EQ(model->Date_created.value, EncodeDateTime(2024, 3, 10, 14, 25, 0));
  EXPECT_EQ(model->Billing->First_name, "Ana");
  ASSERT_EQ(model->Meta_data.size(), 2u);
  // The object survives as JSON text, so a reader can parse it again to reach its members.
  EXPECT_EQ(json::Parse(model->Meta_data[0]->Value).AsObject().Find("method")->AsString(), "Boleto");
  ASSERT_EQ(model->Line_items.size(), 1u);
  EXPECT_EQ(model->Line_items[0]->Price, "59.95");
  EXPECT_EQ(model->Line_items[0]->Quantity, 2);
  EXPECT_EQ(model->Line_items[0]->Meta_data[0]->Value, R"(["M"])");

  const json::Value category = json::Parse(R"({"id": 15, "name": "Camisas", "image": {"id": 4, "src": "c.jpg"}})");
  // The store sends one image object where the model has a list, so the result is a list of one.
  const auto c = woo::ParseModel<TOrvWooProductCategory>(woo::CategoryForModel(category.AsObject()));
  ASSERT_EQ(c->Image.size(), 1u);
  EXPECT_EQ(c->Image[0]->Src, "c.jpg");
}

}  // namespace
}  // namespace orv
