#pragma once
// J&T Express: shipment orders made from an authorised invoice, and the
// tracking of an invoice or freight bill by the carrier's bill code. Every
// request is a form of one field, "bizContent" (a JSON text), signed with the
// headers "apiAccount" (ConsumerKey), "digest" (MD5 of the text and the
// private key, ConsumerSecret) and "timestamp" (Unix seconds). CodeApp holds
// "customer code/customer password"; the password and the private key are
// only mixed into digests, never sent, logged or dumped.
//
// The request and answer dumps are debug files (off unless turned on; the
// order's "digest" is masked in them).
#include <optional>

#include "carrier_base.h"
#include "json_value.h"

namespace orv {

class TOrvJTExpressRESTV1 : public TOrvFactoryIntegrationBaseShippingCompany {
 public:
  bool GetTracking(std::int64_t AConhecFreteID, std::int64_t ALctoNFe, const std::string& ANumeroNFe,
                   const std::string& AChaveAcesso, std::string& MsgError) override;
  bool SendInvoice(std::int64_t InvoiceID, std::int32_t EnvironmentID, std::optional<json::Object>& DataRet,
                   std::string& MsgError) override;

  // "apiAccount", "digest", "timestamp" headers and the "bizContent" form
  // parameter (carried, not sent from the list).
  void SignRequest(const std::string& ABizContent, TOrvRestParamList& AHeaders) const;
  std::string GetCustomerCode() const;
  std::string GetCustomerPassword() const;
  // Upper-case hex MD5 of the customer password.
  std::string GetPasswordDigest() const;
  // Base64 MD5 of customer code + password digest + private key.
  std::string GetCustomerDigest() const;
  // The code, " - " and the carrier's text for it.
  static std::string GetErrorMessage(const std::string& ACode);
  // "yyyy-mm-dd hh:nn:ss" as "dd/mm/yyyy hh:nn:ss".
  static std::string FormatScanTime(const std::string& AText);
  // "0.####" with a "." for the decimals.
  static std::string FormatDecimal(double AValue);

  // The shipment order of an invoice ("bizContent"); ACompany gets the
  // invoice's company. None when the invoice cannot be read.
  std::optional<json::Object> BuildOrder(std::int64_t InvoiceID, std::int32_t& ACompany);

 private:
  std::string PrivateKey() const;
  // The bill code on INTEGRACAO_MOVIMENTO_FRETES and the invoice's orders, in
  // one transaction; False with the reason when nothing was written.
  bool RecordBillCode(std::int64_t InvoiceID, const std::string& ABillCode, std::int32_t ACompany,
                      std::int32_t EnvironmentID, std::string& AFailure);
};

}  // namespace orv
