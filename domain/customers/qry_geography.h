#pragma once
// Cities and states of the ERP's city table CEP with their country (PAISES);
// a city whose country is missing is left out of both.
#include <cstdint>
#include <string>

#include "db_query_base.h"

namespace orv {

// Every city by city code, or the one city of CodigoCidade when it is above 0.
class TOrvQryCities : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  std::int32_t CodigoCidade() const { return FCodigoCidade; }
  void SetCodigoCidade(std::int32_t value) { FCodigoCidade = value; }

  std::int32_t GetCODIGO() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::string GetCIDADE() const { return Fields(1).AsString(); }
  std::string GetUF() const { return Fields(2).AsString(); }
  std::string GetESTADO() const { return Fields(3).AsString(); }
  std::int32_t GetCOD_UF() const { return FieldAsIntegerOrZero(Fields(4)); }
  std::int32_t GetCODIGO_PAIS_BACEN() const { return FieldAsIntegerOrZero(Fields(5)); }
  std::string GetNOME_PAIS() const { return Fields(6).AsString(); }
  std::int32_t GetDDI() const { return FieldAsIntegerOrZero(Fields(7)); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCodigoCidade = 0;
};

// The distinct states of CEP with their country, in the database's grouping
// order; a state spelled two ways gives two rows.
class TOrvQryStates : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  std::int32_t GetCOD_UF() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::string GetUF() const { return Fields(1).AsString(); }
  std::string GetESTADO() const { return Fields(2).AsString(); }
  std::int32_t GetCODIGO_PAIS_BACEN() const { return FieldAsIntegerOrZero(Fields(3)); }
  std::string GetNOME_PAIS() const { return Fields(4).AsString(); }
  std::int32_t GetDDI() const { return FieldAsIntegerOrZero(Fields(5)); }

 protected:
  void BuildSQL() override;
};

}  // namespace orv
