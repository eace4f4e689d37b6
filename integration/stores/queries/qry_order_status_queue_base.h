#pragma once
// The order-status queue rows (INTEGRA_PEDIDO_STATUS_FILA) of one company,
// environment and queue code, with the platform order linked to the quote the
// sales order came from (0 when there is no link).
#include <cstdint>

#include "db_query_base.h"

namespace orv {

class TOrvQryOrderStatusQueueBase : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_FILIAL(std::int32_t value) { FCODIGO_FILIAL = value; }
  void SetENVIRONMENT(std::int32_t value) { FENVIRONMENT = value; }
  void SetSTATUS_PEDIDO(std::int16_t value) { FSTATUS_PEDIDO = value; }

  std::int32_t GetFILIAL() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::int32_t GetENVIRONMENT() const { return FieldAsIntegerOrZero(Fields(1)); }
  std::int32_t GetCODIGO_PEDIDO() const { return FieldAsIntegerOrZero(Fields(2)); }
  std::int32_t GetSTATUS_PEDIDO() const { return FieldAsIntegerOrZero(Fields(3)); }
  std::int32_t GetORDER_ID() const { return FieldAsIntegerOrZero(Fields(4)); }
  std::int32_t GetCODIGO_ORCAMENTO() const { return FieldAsIntegerOrZero(Fields(5)); }
  // the row's version as read (RDB$RECORD_VERSION): what a delete after the send takes
  std::int64_t GetVERSAO() const { return Fields(6).AsLargeInt(); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_FILIAL = 0;
  std::int32_t FENVIRONMENT = 0;
  std::int16_t FSTATUS_PEDIDO = 0;
};

}  // namespace orv
