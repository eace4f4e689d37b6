/*
 * Checks two habits of the catalogue models that callers depend on: which members survive Clear,
 * and how the Add and Clear methods of the lists treat their elements. Models are changed
 * directly, then compared through their members or their JSON. A cleared model is thus not always
 * equal to a new one.
 */
#include "model_item.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(TOrvModelItemTest, ClearLeavesAloneWhatTheCatalogueKeeps) {
  TOrvModelItemCategory category;
  category.Id = 5;
  category.Description = "Camisas";
  category.GroupCode = "005";
  category.ParentID = 1;
  category.ParentDescription = "Roupas";
  category.Clear();
  // Id, Active and CategoryId are reset and the description is dropped, while the group code and
  // both parent members stay.
  EXPECT_EQ(category.ToJSON(),
            R"({"id":-1,"active":true,"categoryId":-1,"groupCode":"005","parentID":1,"parentDescription":"Roupas"})");

  TOrvModelItem item;
  item.ItemBase->Image144X144 = "iVBO";
  item.ItemBase->Description = "Camisa";
  item.ItemBase->AddCategory().GroupCode = "005";
  // Clearing the item reaches into its ItemBase, where only the image is kept.
  item.Clear();
  EXPECT_EQ(item.ItemBase->Image144X144, "iVBO");
  EXPECT_EQ(item.ItemBase->Description, "");
  EXPECT_TRUE(item.ItemBase->Categories.empty());

  TOrvModelPriceList list;
  list.UpdatePrice = false;
  list.Clear();
  EXPECT_FALSE(list.UpdatePrice);

  TOrvModelItemAttributeValue size;  // Clear changes nothing
  size.Order = 3;
  size.AttributeValue = "M";
  size.Clear();
  EXPECT_EQ(size.ToJSON(), R"({"attributeID":0,"order":3,"attributeValue":"M"})");
  TOrvModelPriceItemAddition addition;
  addition.Position = 3;
  addition.Clear();
  EXPECT_EQ(addition.Position, 3);
}

TEST(TOrvModelItemTest, AddedElementsComeInCallOrderWithTheirOwnObjects) {
  TOrvModelItem item;
  item.Clear();
  TOrvModelPriceItem& retail = item.AddPrice();
  TOrvModelPriceItem& wholesale = item.AddPrice();
  ASSERT_EQ(item.Prices.size(), 2u);
  // The list holds pointers, so the first reference stays valid after the second element is added.
  EXPECT_EQ(item.Prices[0].get(), &retail);
  EXPECT_EQ(item.Prices[1].get(), &wholesale);
  ASSERT_NE(wholesale.PriceList, nullptr);
  EXPECT_TRUE(wholesale.PriceList->UpdatePrice);
  // Each price owns its own list; sharing one would let a change to retail alter wholesale.
  EXPECT_NE(retail.PriceList, wholesale.PriceList);

  item.AddImage();
  item.AddAddition();
  item.ItemBase->AddBrand();
  item.ItemBase->AddAttribute();
  item.ClearPrices();
  item.ClearImages();
  item.ClearAdditions();
  item.ItemBase->ClearBrands();
  item.ItemBase->ClearAttributes();
  // Empty lists are not written, so a single bracket would betray one that was not emptied.
  EXPECT_EQ(item.ToJSON().find('['), std::string::npos);  // no list left
}

}  // namespace
}  // namespace orv
