#pragma once
// smAdmCatalog: item types, units, collections, items with prices and stock,
// images, serial bar codes, categories, attributes and stock lists.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <cstdint>
#include <string>

#include "srv_mtd_base.h"

namespace orv {

class smAdmCatalog : public TOrvSrvMtdInvocation {
 public:
  boost::json::object ItemTypes();
  boost::json::object UnitsOfMeasur();
  boost::json::array ActiveCollections();
  boost::json::array ItemImages(std::string AMainCode);
  boost::json::array Items(std::int32_t APage, remote::DateTime ADataAtualiza);
  boost::json::array SerialProduto(std::int32_t APagina, std::int32_t ALoteInicial, std::string ASerialInicial,
                                   std::string ASerialFInal, remote::DateTime ADataExpedicao);
  // The filter ("recsSkip", "dateUpdate", "standardImage", "listApps",
  // "collectionStoreID", "isImage") read into the catalogue filter.
  boost::json::object updateAttributes(boost::json::object AFilter);
  boost::json::object updateCategories(boost::json::object AFilter);
  boost::json::object updateItems(boost::json::object AFilter);
  boost::json::object updateInactive(boost::json::object AFilter);
  boost::json::object updateStock(boost::json::object AFilter);
  // The filter as received.
  boost::json::array updateListStock(boost::json::object AFilter);

  static const remote::ClassInfo& RemoteClass();
};

}  // namespace orv
