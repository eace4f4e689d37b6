#pragma once
// Rede Sul: tracking of an invoice of a freight bill by its NF-e access key.
// The header and the events of the answer become tracking rows in upper
// case; a delivery event ("Entrega") gives the receiver's fields and the
// freight bill's arrival and its orders' expected arrival.
#include "carrier_base.h"

namespace orv {

class TOrvRedeSulRESTV1 : public TOrvFactoryIntegrationBaseShippingCompany {
 public:
  bool GetTracking(std::int64_t AConhecFreteID, std::int64_t ALctoNFe, const std::string& ANumeroNFe,
                   const std::string& AChaveAcesso, std::string& MsgError) override;
};

}  // namespace orv
