#pragma once
// A user's rights (USU_CORP: one row per user and rule, ten flags), all at once
// or one flag of one rule. A flag is granted exactly when it reads "Sim"; a
// blocked user (BLOQUEADO "S"; null is not blocked) has no rows through either
// query.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db_query_base.h"

namespace orv {

// Every rule of the user, by rule key; flags as stored.
class TOrvQryUserPermis : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetUSER_ID(std::int32_t value) { FUSER_ID = value; }

  std::string GetCODIGO() const { return Text(0); }
  std::string GetHABILITA() const { return Text(1); }
  std::string GetINCLUIR() const { return Text(2); }
  std::string GetALTERAR() const { return Text(3); }
  std::string GetEXCLUIR() const { return Text(4); }
  std::string GetBAIXAR() const { return Text(5); }
  std::string GetCONSULTA() const { return Text(6); }
  std::string GetESTORNO() const { return Text(7); }
  std::string GetCANCELAR() const { return Text(8); }
  std::string GetESTORNO_C() const { return Text(9); }
  std::string GetIMPRIMIR() const { return Text(10); }

 protected:
  void BuildSQL() override;

 private:
  std::string Text(std::size_t index) const { return Fields(index).AsString(); }

  std::int32_t FUSER_ID = 0;
};

// One flag of one rule row (CODIGO "<user>-<rule>"). The kind picks the flag:
// 0 HABILITA, 1 INCLUIR, 2 ALTERAR, 3 EXCLUIR, 4 CONSULTA, 5 BAIXAR,
// 6 ESTORNO, 7 CANCELAR, 8 ESTORNO_C, 9 IMPRIMIR (4 and 5 in the other order
// than the columns of TOrvQryUserPermis).
class TOrvQryPermisByID : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetPERMISS_ID(std::string value) { FPERMISS_ID = std::move(value); }
  void SetFPERMISS_KIND(std::int16_t value) { FPERMISS_KIND = value; }
  // Builds the statement and runs it: True when it gave a row; a failure is
  // thrown, never read as "no row".
  bool OpenOrThrow();

  // The column a kind selects; none outside 0 to 9.
  static std::optional<std::string_view> KindColumn(std::int16_t kind);

  std::string GetHABILITA() const { return Fields(0).AsString(); }
  // True exactly when the current row's flag is "Sim"; False without one.
  bool GetPERMISSAO() { return DataSet().Active() && !DataSet().Eof() && GetHABILITA() == "Sim"; }

 protected:
  // A kind outside 0 to 9 throws std::invalid_argument before any statement runs.
  void BuildSQL() override;

 private:
  std::string FPERMISS_ID;
  std::int16_t FPERMISS_KIND = 0;
};

}  // namespace orv
