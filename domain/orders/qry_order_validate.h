#pragma once
// What the shipping of an order is checked against: the order's shipping,
// cancellation and classification with its branch's grouping classification
// (setting "289FAT") and shipping status; and whether a product has a line
// with a quantity on an order.
#include <cstdint>
#include <string>

#include "date_time.h"
#include "qry_order_sql.h"
#include "sql_text.h"

namespace orv {

class TOrvQryOrderValidate : public TOrvQryOrderRead {
 public:
  using TOrvQryOrderRead::TOrvQryOrderRead;

  void SetCODIGO_PEDIDO(std::int32_t value) { FCODIGO_PEDIDO = value; }

  std::int32_t GetCODIGO_PEDIDO() const { return FieldAsIntegerOrZero(Fields(0)); }
  TDateTime GetDATA_CANCELAMENTO() const { return Fields(1).AsDateTime(); }
  std::string GetUSUARIO_CANCELAMENTO() const { return Trimmed(2); }
  TDateTime GetDATA_EXPEDICAO() const { return Fields(3).AsDateTime(); }
  std::string GetCODIGO_CLASSIFICA() const { return Trimmed(4); }
  std::string GetDESCRICAO_CLASSIFICA() const { return Trimmed(5); }
  // Empty when the branch has no grouping classification.
  std::string GetCLASSIFICA_AGRUPADA() const { return Trimmed(6); }
  std::int32_t GetEXPED_CODIGO_STATUS() const { return FieldAsIntegerOrZero(Fields(7)); }
  std::string GetEXPED_DESCRICAO_STATUS() const { return Trimmed(8); }
  std::int32_t GetEXPED_EXPEDICAO_PRIORIDADE() const { return FieldAsIntegerOrZero(Fields(9)); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_PEDIDO = 0;
};

// The product code when it has a line with a quantity above 0 on the order;
// no row otherwise (a blank code finds nothing).
class TOrvQrySaleOrderItemFind : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_PEDIDO(std::int32_t value) { FCODIGO_PEDIDO = value; }
  void SetCODIGO_PRODUTO(std::string value) { FCODIGO_PRODUTO = std::move(value); }

  std::string GetPRODUTO() const { return TrimText(Fields(0).AsString()); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_PEDIDO = 0;
  std::string FCODIGO_PRODUTO;
};

}  // namespace orv
