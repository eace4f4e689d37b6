#pragma once
// Pick lists of the sales apps: the classifications of quotes ("ORC") or
// orders ("PED") from CLASS_DIVERSOS, optionally of one movement type, and the
// charge types (DOCUMENTOS) a user may use for payments.
#include <cstdint>
#include <string>

#include "db_query_base.h"
#include "sql_text.h"

namespace orv {

class TOrvQryRatings : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetTIPO_CLASSIFICA(std::string value) { FTIPO_CLASSIFICA = std::move(value); }
  // Blank: every movement type.
  void SetTIPO_MOVIMENTO(std::string value) { FTIPO_MOVIMENTO = std::move(value); }

  std::string GetCODIGO_CLASSIFICA() const { return TrimText(Fields(0).AsString()); }
  std::string GetDESCRICAO_CLASSIFICA() const { return TrimText(Fields(1).AsString()); }

 protected:
  void BuildSQL() override;

 private:
  std::string FTIPO_CLASSIFICA;
  std::string FTIPO_MOVIMENTO;
};

class TOrvQryUserFinancialDocuments : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetUSR_ID(std::int32_t value) { FUSR_ID = value; }

  std::string GetCODIGO() const { return Fields(0).AsString(); }
  std::string GetDOCUMENTO() const { return Fields(1).AsString(); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FUSR_ID = 0;
};

}  // namespace orv
