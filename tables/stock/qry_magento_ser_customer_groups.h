#pragma once
// The price table of each Magento customer group of one company
// (MAGENTO_GRUPOS_CLIENTES), by group.
#include <cstdint>

#include "db_query_base.h"

namespace orv {

class TOrvQryMagentoSerCustomerGroups : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_EMPRESA(std::int32_t value) { FCODIGO_EMPRESA = value; }
  std::int32_t GetGRUPO_CLIENTE() const { return Fields(0).AsInteger(); }
  std::int32_t GetTABELA_PRECO() const { return Fields(1).AsInteger(); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_EMPRESA = 0;
};

}  // namespace orv
