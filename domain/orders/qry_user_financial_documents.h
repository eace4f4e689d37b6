#pragma once
// The charge types (financial documents) a user may take payments with:
// USUARIOS_TIPO_COBRANCA joined to DOCUMENTOS, by charge type.
#include <cstdint>
#include <string>

#include "db_query_base.h"

namespace orv {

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
