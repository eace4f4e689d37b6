#pragma once
// A person the system deals with (a customer, a branch, a salesman) with its
// details, as the REST API, the store integrations and the customer saving
// exchange it.
#include <cstdint>
#include <string>

#include "model_people_details.h"

namespace orv {

// A company or salesman as the lists of a person or customer name it.
class TOrvModelBasicPerson : public TOrvModelBaseObject {
 public:
  std::int64_t Id = 0;
  std::string NickName;
  std::string FullName;

  // Id -1, no names.
  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelBasicPerson, TOrvModelBaseObject, Id, NickName, FullName)
};

using TOrvModelPeopleAddressList = TOrvOwnedList<TOrvModelPeopleAddress>;
using TOrvModelPeoplePhoneList = TOrvOwnedList<TOrvModelPeoplePhone>;
using TOrvModelPeopleEmailList = TOrvOwnedList<TOrvModelPeopleEmail>;
using TOrvModelPeopleWebList = TOrvOwnedList<TOrvModelPeopleWeb>;
using TOrvModelPeopleNotesList = TOrvOwnedList<TOrvModelPeopleNote>;
using TOrvModelPeopleContactsList = TOrvOwnedList<TOrvModelPeopleContact>;
using TOrvModelBasicPersonList = TOrvOwnedList<TOrvModelBasicPerson>;

class TOrvModelPeople : public TOrvModelBaseObject {
 public:
  std::int64_t Id = 0;           // customer, branch or salesman code
  std::string NickName;          // trade name or short name
  std::string FullName;          // legal name or full name
  std::int64_t FedCode = 0;      // the digits of the CPF or CNPJ
  std::string FedUnit;           // state registration (IE), "ISENTO", or a person's RG
  std::string RegMun;            // municipal registration (IM)
  std::int16_t KindPerson = 0;   // 1 natural person, 2 legal entity
  std::int16_t Nationality = 0;  // 1 Brazilian, 2 foreign
  JsonDateTime DateOfBirth;      // or the foundation date of a company
  bool Active = false;
  TOrvModelPeopleAddressList Address;
  TOrvModelPeoplePhoneList Phones;
  TOrvModelPeopleEmailList Emails;
  TOrvModelPeopleWebList Web;
  TOrvModelPeopleNotesList Notes;
  TOrvModelPeopleContactsList Contacts;
  TOrvModelBasicPersonList Companies;  // the branches; the first is the customer's
  std::string Suframa;
  std::int16_t IndicadorIE = 0;  // indicator of the state registration; 0 not given
  std::int32_t Segment = 0;      // customer segment (class) code
  bool OptanteSimplesNacional = false;

  // Each appends a new item, not cleared (OrderBy 0, an address's type 0),
  // and returns it.
  TOrvModelPeopleAddress& AddAddress() { return AddNew(Address); }
  TOrvModelPeoplePhone& AddPhone() { return AddNew(Phones); }
  TOrvModelPeopleEmail& AddEmail() { return AddNew(Emails); }
  TOrvModelPeopleWeb& AddWeb() { return AddNew(Web); }
  TOrvModelPeopleContact& AddContact() { return AddNew(Contacts); }
  TOrvModelPeopleNote& AddNote() { return AddNew(Notes); }
  TOrvModelBasicPerson& AddCompany() { return AddNew(Companies); }

  void ClearContacts() { Contacts.clear(); }
  void ClearNotes() { Notes.clear(); }
  void ClearCompanies() { Companies.clear(); }

  // Id -1, a Brazilian natural person, active, every list emptied, the rest
  // zero or empty; OptanteSimplesNacional keeps its value.
  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelPeople, TOrvModelBaseObject, Id, NickName, FullName, FedCode, FedUnit, RegMun, KindPerson,
                   Nationality, DateOfBirth, Active, Address, Phones, Emails, Web, Notes, Contacts, Companies, Suframa,
                   IndicadorIE, Segment, OptanteSimplesNacional)
};

}  // namespace orv
