#pragma once
// A city with its state and country, as the postal-code (CEP) table holds them.
// Each owns the next one up from construction on.
#include <cstdint>
#include <memory>
#include <string>

#include "domain_model.h"

namespace orv {

class TOrvModelCountry : public TOrvModelBaseObject {
 public:
  std::int32_t Id = 0;  // the CEP row's country code
  std::string Description;
  std::int16_t Ddi = 0;  // international dialling code

  // Id -1, Ddi 55 (Brazil), no name.
  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelCountry, TOrvModelBaseObject, Id, Description, Ddi)
};

class TOrvModelState : public TOrvModelBaseObject {
 public:
  std::int32_t Id = 0;   // CEP.COD_UF
  std::string Initials;  // two-letter state (UF)
  std::string Description;
  std::unique_ptr<TOrvModelCountry> Country = std::make_unique<TOrvModelCountry>();

  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelState, TOrvModelBaseObject, Id, Initials, Description, Country)
};

class TOrvModelCity : public TOrvModelBaseObject {
 public:
  std::int32_t Id = 0;  // CEP.CODIGO
  // The code stored with a customer (COD_IBGE); 0 or less has the customer
  // saving look it up by city name and state.
  std::int32_t Code = 0;
  std::string Description;
  std::unique_ptr<TOrvModelState> State = std::make_unique<TOrvModelState>();

  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelCity, TOrvModelBaseObject, Id, Code, Description, State)
};

}  // namespace orv
