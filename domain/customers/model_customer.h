#pragma once
// A customer (CLIENTES): the person, its situation, default price table and
// salesmen.
#include <cstdint>
#include <memory>

#include "model_people.h"
#include "model_price_list.h"

namespace orv {

class TOrvModelCustomer : public TOrvBaseObjectIntegration {
 public:
  std::int64_t Id = 0;  // CLIENTES.CODIGO
  std::unique_ptr<TOrvModelPeople> People = std::make_unique<TOrvModelPeople>();
  std::int16_t Situation = 0;
  std::unique_ptr<TOrvModelPriceList> PriceListDef = std::make_unique<TOrvModelPriceList>();
  TOrvModelBasicPersonList SalesMan;  // first and second salesman
  bool Deleted = false;               // no longer belongs to the salesman who asked

  TOrvModelBasicPerson& AddSalesMan() { return AddNew(SalesMan); }
  void ClearSalesMan() { SalesMan.clear(); }
  // Frees the person and leaves People nil, for a caller that hands the
  // customer another person to own.
  void FreePeople() { FreeObject(People); }

  // No integration id, Id -1, situation 1, the person and the price table
  // cleared, no salesmen, not deleted.
  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelCustomer, TOrvBaseObjectIntegration, Id, People, Situation, PriceListDef, SalesMan, Deleted)
};

}  // namespace orv
