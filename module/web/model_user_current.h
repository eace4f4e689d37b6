#pragma once
// The current-user document the app asks for after login: who the user is,
// his salesman, the branches he may sell for, his payment conditions with
// their instalments, charge types, price tables and the settings that steer
// the order screens. Keys in field order; empty texts and arrays left out.
#include <cstdint>
#include <memory>
#include <string>

#include "domain_model.h"
#include "model_finan_document.h"
#include "model_payment_conditions.h"
#include "model_person_roles.h"
#include "model_price_list.h"

namespace orv {

class TOrvModelUserSettings : public TOrvModelBaseObject {
 public:
  bool ManagerDeliveryDate = false;
  std::int32_t DaysOfDeliveryDate = -1;  // -1 when not set
  double InitialDiscount = 0;
  double FinalDiscount = 0;
  bool ManagerUpdateCustomer = false;
  bool ChangeUnitValue = false;

  // Discounts 0, both managers false, DaysOfDeliveryDate -1.
  void Clear() override;
  // The six values into Dest, when there is one.
  void Copy(TOrvModelUserSettings* Dest) const;
  ORV_DOMAIN_MODEL(TOrvModelUserSettings, TOrvModelBaseObject, ManagerDeliveryDate, DaysOfDeliveryDate,
                   InitialDiscount, FinalDiscount, ManagerUpdateCustomer, ChangeUnitValue)
};

class TOrvModelUserCurrent : public TOrvModelBaseObject {
 public:
  std::int64_t UserID = 0;
  std::string UserLogin;
  std::string UserName;
  std::string Email;
  std::unique_ptr<TOrvModelSalesMan> SalesMan = std::make_unique<TOrvModelSalesMan>();
  TOrvOwnedList<TOrvModelCompany> Companies;
  TOrvOwnedList<TOrvModelPaymentConditions> PaymentConditions;
  TOrvOwnedList<TOrvModelFinanDocument> FinancialDocuments;
  TOrvOwnedList<TOrvModelPriceList> PriceList;
  std::unique_ptr<TOrvModelUserSettings> Settings = std::make_unique<TOrvModelUserSettings>();

  TOrvModelCompany& AddCompany() { return AddNew(Companies); }
  TOrvModelFinanDocument& AddFinancialDocument() { return AddNew(FinancialDocuments); }
  TOrvModelPaymentConditions& AddPaymentConditions() { return AddNew(PaymentConditions); }
  TOrvModelPriceList& AddPriceList() { return AddNew(PriceList); }

  // UserID -1, texts and lists emptied, salesman and settings cleared.
  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelUserCurrent, TOrvModelBaseObject, UserID, UserLogin, UserName, Email, SalesMan, Companies,
                   PaymentConditions, FinancialDocuments, PriceList, Settings)
};

}  // namespace orv
