#pragma once
// One ERP user (USUARIOS) with the salesman linked to him, the salesman's
// city, state and country. A user without a salesman reads 0 and empty text
// in every salesman, city, state and country column.
#include <cstdint>
#include <string>

#include "db_query_base.h"

namespace orv {

class TOrvQryUser : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetUSR_ID(std::int32_t value) { FUSR_ID = value; }

  std::int32_t GetUSR_ID() const { return Int(0); }
  std::string GetUSR_NOME() const { return Text(1); }
  std::string GetUSR_LOGIN() const { return Text(2); }
  std::string GetUSR_EMAIL() const { return Text(3); }
  std::string GetUSR_PRICE_TABLES() const { return Text(4); }
  double GetUSR_INIT_DISCOUNT() const { return Fields(5).AsFloat(); }
  double GetUSR_FINAL_DISCOUNT() const { return Fields(6).AsFloat(); }
  std::int32_t GetSLM_ID() const { return Int(7); }
  std::string GetSLM_NICK_NAME() const { return Text(8); }
  std::string GetSLM_FULL_NAME() const { return Text(9); }
  std::string GetSLM_FED_CODE() const { return Text(10); }
  std::string GetSLM_FED_UNIT() const { return Text(11); }
  std::string GetSLM_REG_MUN() const { return Text(12); }
  std::int32_t GetSLM_KIND_PERSON() const { return Int(13); }
  std::int32_t GetSLM_NATIONALITY() const { return Int(14); }
  std::string GetSLM_DATEOFBIRTH() const { return Text(15); }
  std::int32_t GetSLM_ACTIVE() const { return Int(16); }
  std::int32_t GetSLM_ADDRESS_TYPE() const { return Int(17); }
  std::string GetSLM_STREET_NAME() const { return Text(18); }
  std::string GetSLM_STREET_NUMBER() const { return Text(19); }
  std::string GetSLM_STREET_COMPLEMT() const { return Text(20); }
  std::string GetSLM_NEIGHBORHOOD() const { return Text(21); }
  std::string GetSLM_ZIP_CODE() const { return Text(22); }
  std::string GetSLM_REFERENCE() const { return Text(23); }
  std::int32_t GetCTY_ID() const { return Int(24); }
  std::int32_t GetCTY_CODE() const { return Int(25); }
  std::string GetCTY_DESCRIPTION() const { return Text(26); }
  std::int32_t GetUFD_ID() const { return Int(27); }
  std::string GetUFD_INITIALS() const { return Text(28); }
  std::string GetUFD_DESCRIPTION() const { return Text(29); }
  std::int32_t GetCOU_ID() const { return Int(30); }
  std::string GetCOU_DESCRIPTION() const { return Text(31); }
  std::int32_t GetCOU_DDI() const { return Int(32); }
  std::string GetSLM_PHONE_DDD() const { return Text(33); }
  std::string GetSLM_PHONE_NUMBER() const { return Text(34); }
  std::string GetSLM_CELL_DDD() const { return Text(35); }
  std::string GetSLM_CELL_NUMBER() const { return Text(36); }
  std::string GetSLM_EMAIL() const { return Text(37); }
  // Only an upper-case "S" lets the user see every customer.
  bool GetUSR_CUSTOMER_ALL() const;

 protected:
  void BuildSQL() override;

 private:
  std::int32_t Int(std::size_t index) const { return FieldAsIntegerOrZero(Fields(index)); }
  std::string Text(std::size_t index) const { return Fields(index).AsString(); }

  std::int32_t FUSR_ID = 0;
};

}  // namespace orv
