#pragma once
// The carriers to ask for tracking: those of one freight bill (one row per
// carrier environment of its supplier and invoice; one row with empty invoice
// columns when it has none) and those of one invoice (one row per environment
// configured for its transporter; one row with an empty class when none is).
#include <cstdint>
#include <string>

#include "date_time.h"
#include "db_query_base.h"

namespace orv {

class TOrvQryShippingPendingByID : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetLANCAMENTO(std::int32_t value) { FLANCAMENTO = value; }

  std::int32_t GetLANCAMENTO() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::int32_t GetFILIAL() const { return FieldAsIntegerOrZero(Fields(1)); }
  std::string GetTIPO_PESSOA() const { return Fields(2).AsString(); }
  std::int32_t GetCODIGO_PESSOA() const { return FieldAsIntegerOrZero(Fields(3)); }
  std::int32_t GetENVIRONMENT() const { return FieldAsIntegerOrZero(Fields(4)); }
  std::string GetENVIROM_CLASS() const { return Fields(5).AsString(); }
  std::int32_t GetFATURA() const { return FieldAsIntegerOrZero(Fields(6)); }
  std::int32_t GetCODIGO_FATURA() const { return FieldAsIntegerOrZero(Fields(7)); }
  std::string GetNOTA_FISCAL() const { return Fields(8).AsString(); }
  std::string GetCHAVE_ACESSO() const { return Fields(9).AsString(); }
  TDateTime GetDATA_CHEGADA() const { return Fields(10).IsNull() ? 0 : Fields(10).AsDateTime(); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FLANCAMENTO = 0;
};

class TOrvQryInvoiceTracking : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_FATURA(std::int32_t value) { FCODIGO_FATURA = value; }

  std::int32_t GetCODIGO() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::int32_t GetFILIAL() const { return FieldAsIntegerOrZero(Fields(1)); }
  std::string GetFATURA() const;
  std::int32_t GetENVIRONMENT() const { return FieldAsIntegerOrZero(Fields(3)); }
  std::string GetENVIROM_CLASS() const;
  std::string GetCHAVE_ACESSO() const;

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_FATURA = 0;
};

}  // namespace orv
