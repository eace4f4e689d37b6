#pragma once
// The order state the shipping conference checks before a scan: whether the
// order exists, its shipping and cancellation dates, its classification
// against the branch's grouping classification (setting "289FAT") and its
// shipping status; and whether a product is on an order.
#include <cstdint>
#include <string>

#include "qry_catalog_base.h"

namespace orv {

class TOrvQryOrderValidate : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetCODIGO_PEDIDO(std::int32_t value) { FCODIGO_PEDIDO = value; }

  std::int32_t GetCODIGO_PEDIDO() const { return Int(0); }
  TDateTime GetDATA_CANCELAMENTO() const { return Date(1); }
  std::string GetUSUARIO_CANCELAMENTO() const { return Trimmed(2); }
  TDateTime GetDATA_EXPEDICAO() const { return Date(3); }
  std::string GetCODIGO_CLASSIFICA() const { return Trimmed(4); }
  std::string GetDESCRICAO_CLASSIFICA() const { return Trimmed(5); }
  std::string GetCLASSIFICA_AGRUPADA() const { return Trimmed(6); }
  std::int32_t GetEXPED_CODIGO_STATUS() const { return Int(7); }
  std::string GetEXPED_DESCRICAO_STATUS() const { return Trimmed(8); }
  std::int32_t GetEXPED_EXPEDICAO_PRIORIDADE() const { return Int(9); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_PEDIDO = 0;
};

// The product when it has a line with a quantity above 0 on the order; an
// empty product compares with null and finds nothing.
class TOrvQrySaleOrderItemFind : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetCODIGO_PEDIDO(std::int32_t value) { FCODIGO_PEDIDO = value; }
  void SetCODIGO_PRODUTO(std::string value) { FCODIGO_PRODUTO = std::move(value); }

  std::string GetPRODUTO() const { return Trimmed(0); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_PEDIDO = 0;
  std::string FCODIGO_PRODUTO;
};

}  // namespace orv
