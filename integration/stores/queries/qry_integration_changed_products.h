#pragma once
// The products a platform sent the products changed (rather than its queue)
// is to be sent next, in the order its pass goes through them: each with the
// change stamp it carries (PRODUTO.EXPORTA, else CADASTRO).
#include <cstdint>
#include <string>

#include "date_time.h"
#include "db_query_base.h"
#include "sql_text.h"

namespace orv {

// A product goes when it is listed for the settings row (INTEGRACAO_SYNC_PRODUTOS,
// PRODUTO_ECOMMERCE.SINCRONIZAR 'S'), of kind PA or RV, in a collection (base
// references alone with OnlyBaseReferences) and either
// - changed at or after CHANGED_FROM (any stamp when it is 0) to a stamp other
//   than the one the platform took of it (ORV_PRODUTOS_ENVIADOS), or
// - on record, its promotion begun, or ended, since the platform took it, or,
//   never taken, since PROMOTIONS_SINCE (none when 0), and no later than NOW
//   (the buyer pays another price with nothing changed in the ERP).
// Ordered by change stamp, then code; with a cursor (AFTER_STAMP above 0),
// only the products after it in that order; at most ROWS of them.
class TOrvQryIntegrChangedProducts : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetFILIAL(std::int32_t value) { FFILIAL = value; }
  void SetENVIRONMENT(std::int32_t value) { FENVIRONMENT = value; }
  void SetOnlyBaseReferences(bool value) { FOnlyBaseReferences = value; }
  void SetCHANGED_FROM(TDateTime value) { FCHANGED_FROM = value; }
  void SetPROMOTIONS_SINCE(TDateTime value) { FPROMOTIONS_SINCE = value; }
  void SetNOW(TDateTime value) { FNOW = value; }
  void SetAFTER(TDateTime stamp, std::string product) {
    FAFTER_STAMP = stamp;
    FAFTER_PRODUCT = std::move(product);
  }
  void SetROWS(int value) { FROWS = value; }

  std::string GetCODIGO_PRODUTO() const { return TrimText(Fields(0).AsString()); }
  TDateTime GetALTERADO() const { return Fields(1).AsDateTime(); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FFILIAL = 0;
  std::int32_t FENVIRONMENT = 0;
  bool FOnlyBaseReferences = false;
  TDateTime FCHANGED_FROM = 0;
  TDateTime FPROMOTIONS_SINCE = 0;
  TDateTime FNOW = 0;
  TDateTime FAFTER_STAMP = 0;
  std::string FAFTER_PRODUCT;
  int FROWS = 100;
};

}  // namespace orv
