#pragma once
// The shipping data-access object behind the app's carrier methods: it checks
// the request, finds the carrier configured for the invoice, freight bill or
// company, makes it (TOrvFactoryShippingCompany), loads its settings row and
// calls one carrier operation. Tracking results are not returned: the
// carriers write them into CONHECIMENTO_FRETE_TRACKING and the arrival and
// forecast dates. Each operation answers True or False with MessageResult.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "carrier_base.h"
#include "dao_base.h"
#include "json_value.h"

namespace orv {

class TOrvDAOShipping : public TOrvDAOBase {
 public:
  // {"codigoEmpresa", "nfeCodigoFatura", "environmentID"}: a shipment order
  // of the invoice through the environment's carrier.
  bool SendOrder(const json::Object& Filter, std::optional<json::Object>& Data);
  // {"codigoEmpresa", "fornecedorId", "conhecFreteId", "codigoFatura",
  // "atualizaCteApi"}: with "atualizaCteApi" true, every carrier of the
  // invoice (or, without one, of the freight bill) tracks it; a carrier that
  // fails leaves its message and the others still run.
  bool Tracking(const json::Object& Filter, std::optional<json::Object>& Data);
  // {"codigoEmpresa", "numeroObjetoSRO"}: the Correios tracking of the object.
  bool CorreioRastroSRO(const json::Object& Filter, std::optional<json::Object>& Data);

 protected:
  // The class of the environment configured for the invoice's transporter;
  // False ('' in AClassName) when there is none.
  bool InvoiceCarrierClass(std::int64_t AInvoiceID, std::int64_t AEnvironmentID, std::string& AClassName);
  bool CompanyExists(std::int64_t ACompanyID);
  bool SupplierExists(std::int64_t ASupplierID);
  bool IsSupplierApiIntegrated(std::int64_t ASupplierID, std::string& AMessage);
  // A row of ATable whose AKeyField equals AValue (compared as a text
  // literal); names must be plain identifiers.
  bool RecordExists(const std::string& AField, const std::string& ATable, const std::string& AKeyField,
                    const std::string& AValue);

 private:
  // The carrier of the class with the settings of the company and environment.
  std::unique_ptr<TOrvFactoryIntegrationBaseShippingCompany> MakeCarrier(const std::string& AClassName,
                                                                         std::int64_t ACompanyID,
                                                                         std::int64_t AEnvironmentID);
  // One tracking row: the carrier of the row's class, or the message of a
  // row without one. False when the row could not be tracked.
  bool TrackRow(const std::string& AClassName, std::int64_t ACompanyID, std::int64_t AEnvironmentID,
                std::int64_t AFreightBillID, std::int64_t AInvoiceID, const std::string& ANumber,
                const std::string& AKey);
};

}  // namespace orv
