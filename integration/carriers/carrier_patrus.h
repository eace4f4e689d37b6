#pragma once
// Patrus: tracking of an invoice of a freight bill by its number, through an
// API behind a subscription header (CodeApp) and an OAuth2 bearer token got
// with the password grant (ConsumerKey / ConsumerSecret). An expired or
// missing token is replaced before each tracking, and no tracking is asked
// without one (the token request's failure is the answer); only the token
// columns of the settings row are written back. The answer becomes tracking rows, the
// freight bill's arrival (status 234, delivered) and its orders' expected
// arrival. The last answer is kept as the debug file
// "Logs/_Patrus_Ocorrencias.json" when debug files are on.
#include "carrier_base.h"

namespace orv {

class TOrvPatrusTransRESTV1 : public TOrvFactoryIntegrationBaseShippingCompany {
 public:
  void PrepareToken() override;
  bool GetTracking(std::int64_t AConhecFreteID, std::int64_t ALctoNFe, const std::string& ANumeroNFe,
                   const std::string& AChaveAcesso, std::string& MsgError) override;

  // "subscription" = CodeApp and, with a token, "Authorization" = "Bearer " + it.
  void GetRequestHeaders(TOrvRestParamList& AHeaders) const;
  // Lifetime in seconds of the last token obtained.
  std::int64_t ExpiresIn() const { return FExpiresIn; }

 private:
  std::int64_t FExpiresIn = 0;
};

}  // namespace orv
