#pragma once
// Single-row lookups of the customer side: a customer by its formatted CPF or
// CNPJ (as CLIENTES.CPF stores it), a city code (CEP) by name and state, and
// a branch (FILIAL) by its CNPJ. A blank filter compares with null and finds
// nothing.
#include <cstdint>
#include <string>

#include "db_query_base.h"

namespace orv {

class TOrvQryClienteCpfCnpj : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCNPJ_CPF(std::string value) { FCNPJ_CPF = std::move(value); }

  std::int32_t GetCODIGO() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::string GetNOME() const { return Fields(1).AsString(); }

 protected:
  void BuildSQL() override;

 private:
  std::string FCNPJ_CPF;
};

// The first matching CEP row in the database's order.
class TOrvQryCityCodeByName : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCIDADE(std::string value) { FCIDADE = std::move(value); }
  void SetUF(std::string value) { FUF = std::move(value); }

  std::int32_t GetCODIGO() const { return FieldAsIntegerOrZero(Fields(0)); }

 protected:
  void BuildSQL() override;

 private:
  std::string FCIDADE;
  std::string FUF;
};

class TOrvQryCompanyIDByRegFed : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCNPJ(std::string value) { FCNPJ = std::move(value); }

  std::int32_t GetCODIGO() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::string GetCNPJ() const { return Fields(1).AsString(); }

 protected:
  void BuildSQL() override;

 private:
  std::string FCNPJ;
};

}  // namespace orv
