#pragma once
// The items of a quote as the platform clients send them back: those of an
// invoiced quote for one company, environment and invoice, and a quote's
// items per size (P_ORCAMENTO_ITEMS_VARIACAO). Filters left unset are written
// as 0.
#include <cstdint>
#include <string>

#include "db_query_base.h"

namespace orv {

class TOrvQryIntegraSalesOrderBudgetsItems : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_FILIAL(std::int32_t value) { FCODIGO_FILIAL = value; }
  void SetENVIRONMENT(std::int32_t value) { FENVIRONMENT = value; }
  void SetCODIGO_FATURA(std::int32_t value) { FCODIGO_FATURA = value; }

  std::int32_t GetCODIGO_FILIAL() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::int32_t GetENVIRONMENT() const { return FieldAsIntegerOrZero(Fields(1)); }
  std::int32_t GetCODIGO_FATURA() const { return FieldAsIntegerOrZero(Fields(2)); }
  std::int32_t GetCODIGO_ORCAMENTO() const { return FieldAsIntegerOrZero(Fields(3)); }
  std::string GetCODIGO_CFOP() const { return Fields(4).AsString(); }
  std::int32_t GetPRODUTO_ID() const { return FieldAsIntegerOrZero(Fields(5)); }
  std::string GetPRODUTO_SKU() const { return Fields(6).AsString(); }
  std::int32_t GetPRODUTO_POSICAO() const { return FieldAsIntegerOrZero(Fields(7)); }
  double GetQUANTIDADE() const { return Fields(8).AsFloat(); }
  std::string GetPRODUTO_SKU_PREFIXO() const { return Fields(9).AsString(); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_FILIAL = 0;
  std::int32_t FENVIRONMENT = 0;
  std::int32_t FCODIGO_FATURA = 0;
};

class TOrvQryBudgetsItemsVariation : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_ORCAMENTO(std::int32_t value) { FCODIGO_ORCAMENTO = value; }

  std::string GetORC_CORP() const { return Fields(0).AsString(); }
  std::string GetCODIGO_PRODUTO() const { return Fields(1).AsString(); }
  std::int32_t GetCODIGO_GRADE() const { return FieldAsIntegerOrZero(Fields(2)); }
  std::int32_t GetTAMANHO_GRADE() const { return FieldAsIntegerOrZero(Fields(3)); }
  std::string GetTAMANHO_DESCRICAO() const { return Fields(4).AsString(); }
  std::string GetESTOQUE_GRADE() const { return Fields(5).AsString(); }
  std::string GetSKU() const { return Fields(6).AsString(); }
  double GetQUANTIDADE() const { return Fields(7).AsFloat(); }
  std::int32_t GetPOSICAO_GRADE() const { return FieldAsIntegerOrZero(Fields(8)); }
  std::string GetPREFIXO() const { return Fields(9).AsString(); }
  std::string GetSKU_PREFIXO() const { return Fields(10).AsString(); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_ORCAMENTO = 0;
};

}  // namespace orv
