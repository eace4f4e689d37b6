#pragma once
// Customers whose last integrated order (V_PEDIDOS_INTEGRACAO, INTEGRACAO 1)
// is on or after DATA_ULTIMO_PEDIDO, newest first, kMaxRows at most. A date
// of 0 compares with null and reads nothing.
#include <cstdint>
#include <string>

#include "date_time.h"
#include "db_query_base.h"

namespace orv {

class TOrvQryLastWish : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;
  static constexpr int kMaxRows = 500;

  void SetDATA_ULTIMO_PEDIDO(TDateTime value) { FDATA_ULTIMO_PEDIDO = value; }

  std::int32_t GetCODIGO_CLIENTE() const { return Int(0); }
  std::int16_t GetINTEGRACAO() const { return static_cast<std::int16_t>(Int(1)); }
  std::string GetENDERECO() const { return Text(2); }
  std::string GetNUMERO() const { return Text(3); }
  std::string GetCOMPLEM() const { return Text(4); }
  std::string GetBAIRRO() const { return Text(5); }
  std::string GetCIDADE() const { return Text(6); }
  std::string GetUF() const { return Text(7); }
  std::string GetCEP() const { return Text(8); }
  std::string GetNOME_CLIENTE() const { return Text(9); }
  std::string GetDDD() const { return Text(10); }
  std::string GetFONE() const { return Text(11); }
  std::string GetEMAIL() const { return Text(12); }
  std::int32_t GetCODIGO_SEGMENTO() const { return Int(13); }
  std::string GetNOME_SEGMENTO() const { return Text(14); }
  TDateTime GetDATA_ULTIMO_PEDIDO() const { return Fields(15).AsDateTime(); }
  std::int32_t GetCODIGO_ULTIMO_PEDIDO() const { return Int(16); }
  std::string GetCPF() const { return Text(17); }
  std::string GetFANTASIA_CLIENTE() const { return Text(18); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t Int(std::size_t index) const { return FieldAsIntegerOrZero(Fields(index)); }
  std::string Text(std::size_t index) const { return Fields(index).AsString(); }

  TDateTime FDATA_ULTIMO_PEDIDO = 0;
};

}  // namespace orv
