#pragma once
// What the ERP knows of one user for the apps: the user's number from login
// credentials, the branches (companies) he may work for, the payment
// conditions he may sell with and their instalments. Values are inlined
// through the literal helpers; a blank text compares with null and finds
// nothing.
#include <cstdint>
#include <string>

#include "db_query_base.h"

namespace orv {

// The sales-app user whose USUARIO, SENHA and BUSCA (login and password, each
// trimmed, joined) all match: USUARIO and SENHA compare the texts untrimmed.
class TOrvQryUserLogin : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetUSR_NOME(std::string value) { FUSR_NOME = std::move(value); }
  void SetUSR_PWS(std::string value) { FUSR_PWS = std::move(value); }

  std::int32_t GetCODIGO() const { return FieldAsIntegerOrZero(Fields(0)); }

 protected:
  void BuildSQL() override;

 private:
  std::string FUSR_NOME;
  std::string FUSR_PWS;
};

// The user's branches with their city, state and country, by branch; a
// branch whose city or country is missing is left out.
class TOrvQryUserCompany : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetUSR_ID(std::int32_t value) { FUSR_ID = value; }

  std::int32_t GetCODIGO_FILIAL() const { return Int(0); }
  std::string GetFANTASIA() const { return Text(1); }
  std::string GetRAZAO() const { return Text(2); }
  std::string GetCNPJ() const { return Text(3); }
  std::string GetIE() const { return Text(4); }
  std::string GetIM() const { return Text(5); }
  std::string GetENDERECO() const { return Text(6); }
  std::string GetNUMERO() const { return Text(7); }
  std::string GetCOMPLEM() const { return Text(8); }
  std::string GetBAIRRO() const { return Text(9); }
  std::string GetCEP() const { return Text(10); }
  std::string GetFONE() const { return Text(11); }
  std::string GetFAX() const { return Text(12); }
  std::string GetSAC() const { return Text(13); }
  std::string GetEMAIL() const { return Text(14); }
  std::string GetHOST() const { return Text(15); }
  std::string GetCONTATO() const { return Text(16); }
  std::int32_t GetCOD_CIDADE() const { return Int(17); }
  std::string GetCIDADE() const { return Text(18); }
  std::string GetUF() const { return Text(19); }
  std::string GetESTADO() const { return Text(20); }
  std::int32_t GetCOD_UF() const { return Int(21); }
  std::int32_t GetCODIGO_PAIS() const { return Int(22); }
  std::string GetNOME_PAIS() const { return Text(23); }
  std::int32_t GetDDI_PAIS() const { return Int(24); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t Int(std::size_t index) const { return FieldAsIntegerOrZero(Fields(index)); }
  std::string Text(std::size_t index) const { return Fields(index).AsString(); }

  std::int32_t FUSR_ID = 0;
};

// The payment conditions the user holds, by condition.
class TOrvQryUserPaymentConditions : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetUSR_ID(std::int32_t value) { FUSR_ID = value; }

  std::int32_t GetCOND_PGTO() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::string GetDESCRICAO() const { return Fields(1).AsString(); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FUSR_ID = 0;
};

// The instalments of one payment condition, only when the user holds it.
class TOrvQryUserPaymentCondPlots : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetUSR_ID(std::int32_t value) { FUSR_ID = value; }
  void SetPAYC_ID(std::int32_t value) { FPAYC_ID = value; }

  std::int32_t GetPARCELA() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::int32_t GetDIAS() const { return FieldAsIntegerOrZero(Fields(1)); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FPAYC_ID = 0;
  std::int32_t FUSR_ID = 0;
};

}  // namespace orv
