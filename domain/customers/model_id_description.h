#pragma once
// The small reference models that are just a number and a name: the kinds of
// address, phone and web address of a person, and an item's brand. They
// differ only in the id their Clear gives.
#include <cstdint>
#include <string>

#include "domain_model.h"

namespace orv {

template <std::int32_t ClearedId>
class TOrvModelIdDescription : public TOrvModelBaseObject {
 public:
  std::int32_t Id = 0;
  std::string Description;

  void Clear() override {
    TOrvModelBaseObject::Clear();
    ClearOwnFields();
    Id = ClearedId;
  }
  ORV_DOMAIN_MODEL(TOrvModelIdDescription, TOrvModelBaseObject, Id, Description)
};

// Ids in use: 1 main address, 2 billing address, 3 delivery address.
class TOrvModelAddressType : public TOrvModelIdDescription<1> {};
// Ids in use: 1 telephone, 2 fax, 3 mobile.
class TOrvModelPhoneType : public TOrvModelIdDescription<-1> {};
// Id in use: 1, the person's site.
class TOrvModelWebType : public TOrvModelIdDescription<-1> {};
class TOrvModelItemBrand : public TOrvModelIdDescription<-1> {};

}  // namespace orv
