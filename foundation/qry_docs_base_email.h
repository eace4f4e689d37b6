#pragma once
// The base document of a branch's e-mails for one mail origin and user
// (CFGEMAILSFILIAL linked to DOCUMENTOS_BASE).
#include <cstdint>
#include <string>

#include "foundation/db_query_base.h"

namespace orv {

class TOrvQryDocsBaseEmail : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_FILIAL(std::int32_t value) { FCODIGO_FILIAL = value; }
  void SetCODIGO_ORIGEM(std::int32_t value) { FCODIGO_ORIGEM = value; }
  void SetCODIGO_USUARIO(std::int32_t value) { FCODIGO_USUARIO = value; }
  // The document's bytes as stored.
  std::string GetDOCBAS_CONTEUDO() const { return Fields(0).AsBytes(); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_FILIAL = 0;
  std::int32_t FCODIGO_ORIGEM = 0;
  std::int32_t FCODIGO_USUARIO = 0;
};

}  // namespace orv
