#include "srv_mtd_catalogs.h"

#include "dao_adm_catalog_lists.h"
#include "dao_adm_items.h"
#include "json_bridge.h"

namespace orv {
namespace {

std::unique_ptr<TOrvFilterCatalogs> CatalogFilter(const boost::json::object& AFilter) {
  auto filter = std::make_unique<TOrvFilterCatalogs>();
  ReadModel(*filter, AFilter);
  return filter;
}

// The items object with the session's user and device set.
struct TUserItems : TOrvDAOAdmItems {
  explicit TUserItems(std::int64_t user, std::string device) {
    SetUserCurrentID(user);
    SetDeviceCurrent(std::move(device));
  }
};

}  // namespace

boost::json::object smAdmCatalog::ItemTypes() { return ToBoostJson(TOrvDAOAdmItems().ItemTypes()); }

boost::json::object smAdmCatalog::UnitsOfMeasur() { return ToBoostJson(TOrvDAOAdmItems().UnitsOfMeasur()); }

boost::json::array smAdmCatalog::ActiveCollections() { return ToBoostJson(TOrvDAOAdmItems().ActiveColletions()); }

boost::json::array smAdmCatalog::ItemImages(std::string AMainCode) {
  return ToBoostJson(TOrvDAOAdmItems().Images(AMainCode));
}

boost::json::array smAdmCatalog::Items(std::int32_t APage, remote::DateTime ADataAtualiza) {
  return ToBoostJson(TUserItems(UserID(), DeviceDigest()).Items(APage, ADataAtualiza.days));
}

boost::json::array smAdmCatalog::SerialProduto(std::int32_t APagina, std::int32_t ALoteInicial,
                                               std::string ASerialInicial, std::string ASerialFInal,
                                               remote::DateTime ADataExpedicao) {
  return ToBoostJson(
      TOrvDAOAdmItems().SerialBarCode(ALoteInicial, ASerialInicial, ASerialFInal, ADataExpedicao.days, APagina));
}

boost::json::object smAdmCatalog::updateAttributes(boost::json::object AFilter) {
  const auto filter = CatalogFilter(AFilter);
  return ToBoostJson(TOrvDAOAdmCatalogAttributes().List(*filter));
}

boost::json::object smAdmCatalog::updateCategories(boost::json::object AFilter) {
  const auto filter = CatalogFilter(AFilter);
  TOrvDAOAdmCategories categories;
  categories.SetUserCurrentID(UserID());
  categories.SetDeviceCurrent(DeviceDigest());
  return ToBoostJson(categories.List(*filter));
}

boost::json::object smAdmCatalog::updateItems(boost::json::object AFilter) {
  const auto filter = CatalogFilter(AFilter);
  return ToBoostJson(TUserItems(UserID(), DeviceDigest()).List(*filter));
}

boost::json::object smAdmCatalog::updateInactive(boost::json::object AFilter) {
  const auto filter = CatalogFilter(AFilter);
  return ToBoostJson(TUserItems(UserID(), DeviceDigest()).Inactive(*filter));
}

boost::json::object smAdmCatalog::updateStock(boost::json::object AFilter) {
  const auto filter = CatalogFilter(AFilter);
  return ToBoostJson(TUserItems(UserID(), DeviceDigest()).Stock(*filter, 1));
}

boost::json::array smAdmCatalog::updateListStock(boost::json::object AFilter) {
  return ToBoostJson(TUserItems(UserID(), DeviceDigest()).ListStock(FromBoostJson(AFilter)));
}

const remote::ClassInfo& smAdmCatalog::RemoteClass() {
  static const auto info = remote::ClassInfo::Of<smAdmCatalog>(
      "smAdmCatalog", {remote::Method("ItemTypes", &smAdmCatalog::ItemTypes),
                       remote::Method("UnitsOfMeasur", &smAdmCatalog::UnitsOfMeasur),
                       remote::Method("ActiveCollections", &smAdmCatalog::ActiveCollections),
                       remote::Method("ItemImages", &smAdmCatalog::ItemImages),
                       remote::Method("Items", &smAdmCatalog::Items),
                       remote::Method("SerialProduto", &smAdmCatalog::SerialProduto),
                       remote::Method("updateAttributes", &smAdmCatalog::updateAttributes),
                       remote::Method("updateCategories", &smAdmCatalog::updateCategories),
                       remote::Method("updateItems", &smAdmCatalog::updateItems),
                       remote::Method("updateInactive", &smAdmCatalog::updateInactive),
                       remote::Method("updateStock", &smAdmCatalog::updateStock),
                       remote::Method("updateListStock", &smAdmCatalog::updateListStock)});
  return info;
}

}  // namespace orv
