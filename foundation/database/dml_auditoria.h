#pragma once
// Table-write class of AUDITORIA (the audit rows of inserts, updates and
// deletes) and its value holder. The table has no key: rows are only added.
#include <cstdint>
#include <string>
#include <string_view>

#include "date_time.h"
#include "dml_base.h"

namespace orv {

class TOrvDMLAuditoriaValues : public TOrvDMLValuesBase {
 public:
  std::int32_t CODIGO() const { return FCODIGO; }
  TDateTime EMISSAO() const { return FEMISSAO; }
  TDateTime HORA() const { return FHORA; }
  const std::string& USUARIO() const { return FUSUARIO; }
  const std::string& ACAO() const { return FACAO; }
  const std::string& FORMULARIO() const { return FFORMULARIO; }
  const std::string& CONTROLE() const { return FCONTROLE; }
  const std::string& DETALHES() const { return FDETALHES; }

  // The texts are cut to their columns' widths; the caption and the control
  // text are trimmed after the cut, DETALHES is only trimmed. USUARIO keeps
  // its blanks, so a user without a login reads "<id> - ".
  void SetCODIGO(std::int32_t value) { FCODIGO = value; }
  void SetEMISSAO(TDateTime value) { FEMISSAO = value; }
  void SetHORA(TDateTime value) { FHORA = value; }
  void SetUSUARIO(std::string_view value) { FUSUARIO = CutText(value, 60); }
  void SetACAO(std::string_view value) { FACAO = CutText(value, 60); }
  void SetFORMULARIO(std::string_view value) { FFORMULARIO = TruncateText(value, 120); }
  void SetCONTROLE(std::string_view value) { FCONTROLE = TruncateText(value, 60); }
  void SetDETALHES(std::string_view value);

 private:
  // The first `len` characters, blanks kept.
  static std::string CutText(std::string_view s, std::size_t len);

  std::int32_t FCODIGO = 0;
  TDateTime FEMISSAO = 0;
  TDateTime FHORA = 0;
  std::string FUSUARIO;
  std::string FACAO;
  std::string FFORMULARIO;
  std::string FCONTROLE;
  std::string FDETALHES;
};

class TOrvDMLAuditoria : public TOrvDMLBase {
 public:
  using TOrvDMLBase::TOrvDMLBase;

  bool Insert(const TOrvDMLAuditoriaValues& values, bool isUpdateOrInsert);
  // The first row of the table (there is no key to look for).
  bool Select(TOrvDMLAuditoriaValues& values);
};

}  // namespace orv
