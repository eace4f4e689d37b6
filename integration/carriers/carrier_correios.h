#pragma once
// Correios, the postal service: only the postal tracking (SRO) of an object
// number, whose answer goes back to the app unchanged. Before the call the
// carrier holds a valid token, asked with the company's posting card
// (CodeApp) and the API account (ConsumerKey / ConsumerSecret) and kept in
// the settings row until it expires. Without a token nothing is asked: a
// token request that failed answers its own failure.
#include "carrier_base.h"

namespace orv {

class TOrvCorreiosRESTV1 : public TOrvFactoryIntegrationBaseShippingCompany {
 public:
  void PrepareToken() override;
  // Correios tracking of invoices and freight bills is not offered.
  bool GetTracking(std::int64_t AConhecFreteID, std::int64_t ALctoNFe, const std::string& ANumeroNFe,
                   const std::string& AChaveAcesso, std::string& MsgError) override;
  bool GetTrackingSRO(std::int64_t AFilial, const std::string& ANumeroObjeto,
                      std::optional<json::Object>& DataRet) override;
};

}  // namespace orv
