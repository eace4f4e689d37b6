#pragma once
// BrasPress: tracking of an invoice of a freight bill, by the company's
// document (its CNPJ, or CodeApp when set) and the invoice number. The bill
// of the answer becomes tracking rows (values as received), the freight
// bill's arrival when the status is "FINALIZADO", and its orders' expected
// arrival.
#include "carrier_base.h"

namespace orv {

class TOrvBrasPressRESTV1 : public TOrvFactoryIntegrationBaseShippingCompany {
 public:
  void PrepareRequest() override;
  bool GetTracking(std::int64_t AConhecFreteID, std::int64_t ALctoNFe, const std::string& ANumeroNFe,
                   const std::string& AChaveAcesso, std::string& MsgError) override;

  // The first "." becomes ","; the number is written with two decimals
  // ("1234.5" -> "1234,50"); "" when the text is not a number.
  static std::string FormatMoney(const std::string& AValue);
  // The document of the address: the trimmed CodeApp when set, else the
  // CNPJ's 14 digits (leading zeros kept); digits only either way.
  static std::string DocumentOf(const std::string& ACodeApp, const std::string& ACompanyCnpj);
};

}  // namespace orv
