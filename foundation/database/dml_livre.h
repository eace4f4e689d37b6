#pragma once
// Table-write class of LIVRE, the ERP's coded settings (key CODIGO + FILIAL:
// one row per setting code and branch, up to four values), and its value holder.
#include <cstdint>
#include <string>
#include <string_view>

#include "dml_base.h"

namespace orv {

class TOrvDMLLivreValues : public TOrvDMLValuesBase {
 public:
  const std::string& CODIGO() const { return FCODIGO; }
  const std::string& FORM() const { return FFORM; }
  std::int32_t EMP() const { return FEMP; }
  const std::string& DESCRICAO() const { return FDESCRICAO; }
  const std::string& DESCRICAO1() const { return FDESCRICAO1; }
  const std::string& DESCRICAO2() const { return FDESCRICAO2; }
  const std::string& DESCRICAO3() const { return FDESCRICAO3; }
  std::int32_t FILIAL() const { return FFILIAL; }

  // Texts keep their column's first characters, then lose their outer blanks.
  void SetCODIGO(std::string_view value) { FCODIGO = TruncateText(value, 20); }
  void SetFORM(std::string_view value) { FFORM = TruncateText(value, 3); }
  void SetEMP(std::int32_t value) { FEMP = value; }
  void SetDESCRICAO(std::string_view value) { FDESCRICAO = TruncateText(value, 120); }
  void SetDESCRICAO1(std::string_view value) { FDESCRICAO1 = TruncateText(value, 120); }
  void SetDESCRICAO2(std::string_view value) { FDESCRICAO2 = TruncateText(value, 1400); }
  void SetDESCRICAO3(std::string_view value) { FDESCRICAO3 = TruncateText(value, 3); }
  void SetFILIAL(std::int32_t value) { FFILIAL = value; }

 private:
  std::string FCODIGO;
  std::string FFORM;
  std::int32_t FEMP = 0;
  std::string FDESCRICAO;
  std::string FDESCRICAO1;
  std::string FDESCRICAO2;
  std::string FDESCRICAO3;
  std::int32_t FFILIAL = 0;
};

class TOrvDMLLivre : public TOrvDMLBase {
 public:
  using TOrvDMLBase::TOrvDMLBase;

  bool Insert(const TOrvDMLLivreValues& values, bool isUpdateOrInsert);
  bool Update(const TOrvDMLLivreValues& values);
  bool Delete(const TOrvDMLLivreValues& values);
  // The row of values' CODIGO and FILIAL: copies the other columns into values.
  bool Select(TOrvDMLLivreValues& values);

 private:
  static void AddKey(std::vector<std::string>& sql, const TOrvDMLLivreValues& values);
};

}  // namespace orv
