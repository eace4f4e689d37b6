#pragma once
// The details of a person: addresses, phones, e-mails, web addresses,
// contacts and notes. Each names the person it belongs to and may be marked
// for removal; all but the address also carry their position among the
// details of their kind.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "model_city.h"
#include "model_id_description.h"

namespace orv {

class TOrvModelPeopleBase : public TOrvModelBaseObject {
 public:
  std::int64_t PeopleID = 0;  // the person the detail belongs to
  bool Delete = false;        // the detail is to be removed

  // PeopleID -1, not to be removed.
  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelPeopleBase, TOrvModelBaseObject, PeopleID, Delete)
};

class TOrvModelPeopleOrderBy : public TOrvModelPeopleBase {
 public:
  std::int32_t OrderBy = 0;  // position among the details of its kind

  // OrderBy 1.
  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelPeopleOrderBy, TOrvModelPeopleBase, OrderBy)
};

class TOrvModelPeopleWeb : public TOrvModelPeopleOrderBy {
 public:
  std::unique_ptr<TOrvModelWebType> WebType = std::make_unique<TOrvModelWebType>();
  std::string Url;

  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelPeopleWeb, TOrvModelPeopleOrderBy, WebType, Url)
};

class TOrvModelPeoplePhone : public TOrvModelPeopleOrderBy {
 public:
  std::unique_ptr<TOrvModelPhoneType> PhoneType = std::make_unique<TOrvModelPhoneType>();
  std::int16_t Ddi = 0;
  std::int16_t Ddd = 0;
  std::int64_t Number = 0;
  std::string ExtensionLine;

  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelPeoplePhone, TOrvModelPeopleOrderBy, PhoneType, Ddi, Ddd, Number, ExtensionLine)
};

class TOrvModelPeopleEmail : public TOrvModelPeopleOrderBy {
 public:
  std::string Email;

  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelPeopleEmail, TOrvModelPeopleOrderBy, Email)
};

class TOrvModelPeopleContact : public TOrvModelPeopleOrderBy {
 public:
  std::string ContactName;

  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelPeopleContact, TOrvModelPeopleOrderBy, ContactName)
};

class TOrvModelPeopleNote : public TOrvModelPeopleOrderBy {
 public:
  std::string Note;

  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelPeopleNote, TOrvModelPeopleOrderBy, Note)
};

class TOrvModelPeopleAddress : public TOrvModelPeopleBase {
 public:
  std::string StreetName;
  std::string Complement;
  std::string Neighborhood;
  std::string Reference;
  std::int32_t ZipCode = 0;  // the eight digits of the CEP as a number
  std::unique_ptr<TOrvModelCity> City = std::make_unique<TOrvModelCity>();
  std::unique_ptr<TOrvModelAddressType> AddressType = std::make_unique<TOrvModelAddressType>();

  // The number without surrounding blanks; "S/N" (no number) when nothing is
  // left. JSON read into the model stores the text as it comes.
  const std::string& GetStreetNumber() const { return StreetNumber; }
  void SetStreetNumber(std::string_view value);

  // Texts empty (the street number too), ZIP code 0, the city and the address
  // type cleared (type 1, the main address).
  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelPeopleAddress, TOrvModelPeopleBase, StreetName, StreetNumber, Complement, Neighborhood,
                   Reference, ZipCode, City, AddressType)

 private:
  std::string StreetNumber;
};

}  // namespace orv
