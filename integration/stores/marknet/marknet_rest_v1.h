#pragma once
// The client of the Marknet sales-force platform, registered for the platform
// class "MarknetRESTV1": pushes the payment conditions and the base-reference
// products (with their size and colour variants, stock and prices) and
// imports the platform's orders as quotes.
//
// Every call names an action and carries the account's credentials in the
// query ("identidade", "credencial", "appKey"), each value percent-encoded
// and hidden by the redactor; reads post an empty JSON body, writes a
// multipart form with one field "data" holding a JSON array.
//
// Orders are read from 60 minutes before DATA_UPDATE. When the order list, or
// an order's customer, cannot be read for a reason that may pass, the order
// is left whole and the pass keeps DATA_UPDATE, so the window still holds it.
#include <cstdint>
#include <string>

#include "date_time.h"
#include "base/factory_integration_base.h"
#include "json_value.h"
#include "url.h"

namespace orv {

class TOrvMarknetRESTV1 : public TOrvFactoryIntegrationBase {
 public:
  static constexpr std::int32_t kSecondPriceTable = 2;

  // Every request starts with the credentials in its query.
  void PrepareRequest() override;
  void ClearRequestParams() override;
  void SyncProductsCategories() override {}
  void SyncProductsAttributes() override {}
  void SyncProducts() override;
  void SyncCustomers() override {}
  void SyncSalesOrder() override;
  void SyncSalesOrderStatus() override {}
  void SyncSalesOrderInvoices() override {}
  void SyncPayments() override;

  // Imports one order; always false.
  bool SetSalesOrder(const json::Object& AOrder);

  // "yyyy-mm-dd hh:nn".
  static std::string ToApiDateTime(TDateTime AValue);
  // The platform's "erros" ("cd: message" a line), trimmed; "" for none.
  static std::string GetErrors(const json::Object& AAnswer);

 private:
  void AddCredentials();
  // An action read: POST with an empty JSON body and the given query pairs.
  bool Read(const std::string& AAction, const http::QueryParams& AExtra);
  // An action write: the form field "data" = "[" + the object + "]".
  bool WriteForm(const std::string& AAction, const json::Object& AData);
  std::int64_t GetProductID(const std::string& ACode);
  json::Object GetCustomer(std::int64_t AID);
};

}  // namespace orv
