#pragma once
// The dashboard's totals per branch for a period: sales (procedure
// P_BI_VENDAS_EMPRESA), quotes (P_BI_ORCAMENTOS_EMPRESA), and sales grouped by
// charge type (view VWS_BI_PEDIDOS). Getters read the current row by
// position; null reads as 0 or empty.
#include <cstdint>
#include <optional>
#include <string>

#include "date_time.h"
#include "db_query_base.h"
#include "orvane_adm_types.h"
#include "sql_text.h"

namespace orv {

// Columns 0 to 4 of both procedures.
class TOrvQryBusinessTotalsBase : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  std::int32_t GetCODIGO_FILIAL() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::string GetFANTASIA_FILIAL() const { return TrimText(Fields(1).AsString()); }
  double GetTOTAL_PEDIDO() const { return Fields(2).AsFloat(); }
  std::int32_t GetTOTAL_ITENS() const { return FieldAsIntegerOrZero(Fields(3)); }
  double GetTOTAL_QTDE() const { return Fields(4).AsFloat(); }
};

class TOrvQryBusinessSales : public TOrvQryBusinessTotalsBase {
 public:
  using TOrvQryBusinessTotalsBase::TOrvQryBusinessTotalsBase;

  void SetCODIGO_USUARIO(std::int32_t value) { FCODIGO_USUARIO = value; }
  void SetPERIODO(std::int16_t value) { FPERIODO = value; }
  void SetDATA_INICIAL(TDateTime value) { FDATA_INICIAL = value; }
  void SetDATA_FINAL(TDateTime value) { FDATA_FINAL = value; }
  void SetCODIGO_VENDEDOR(std::int32_t value) { FCODIGO_VENDEDOR = value; }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_USUARIO = 0;
  std::int16_t FPERIODO = 0;
  TDateTime FDATA_INICIAL = 0;
  TDateTime FDATA_FINAL = 0;
  std::int32_t FCODIGO_VENDEDOR = 0;
};

class TOrvQryBusinessBudgets : public TOrvQryBusinessTotalsBase {
 public:
  using TOrvQryBusinessTotalsBase::TOrvQryBusinessTotalsBase;

  void SetCODIGO_USUARIO(std::int32_t value) { FCODIGO_USUARIO = value; }
  void SetDATA_INICIO(TDateTime value) { FDATA_INICIO = value; }
  void SetDATA_TERMINO(TDateTime value) { FDATA_TERMINO = value; }
  void SetCODIGO_VENDEDOR(std::int32_t value) { FCODIGO_VENDEDOR = value; }

  double GetTOTAL_CANCELADO() const { return Fields(5).AsFloat(); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_USUARIO = 0;
  TDateTime FDATA_INICIO = 0;
  TDateTime FDATA_TERMINO = 0;
  std::int32_t FCODIGO_VENDEDOR = 0;
};

// Orders not cancelled of the user's branches, summed per charge type.
class TOrvQrySalesOrderGrouping : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetI_USUARIO(std::int32_t value) { FI_USUARIO = value; }
  void SetI_DATA_INICIO(TDateTime value) { FI_DATA_INICIO = value; }
  void SetI_DATA_TERMINO(TDateTime value) { FI_DATA_TERMINO = value; }
  // A salesman range filters only when its final value is above 0.
  void SetV_VENDEDOR_INICIAL(std::int32_t value) { FV_VENDEDOR_INICIAL = value; }
  void SetV_VENDEDOR_FINAL(std::int32_t value) { FV_VENDEDOR_FINAL = value; }
  // Blank: no classification filter.
  void SetCLASSIFICA_MOVIMENTO(std::string value) { FCLASSIFICA_MOVIMENTO = std::move(value); }
  // 0 or less: every branch of the user.
  void SetCODIGO_FILIAL(std::int32_t value) { FCODIGO_FILIAL = value; }
  // ppEmissao filters the emission date, ppConcluido the conclusion date; any
  // other ordinal filters no date.
  void SetPeriodo(TOrvAdmPeriodoPedido value) { FPeriodo = value; }

  std::string GetCODIGO_AGRUPAMENTO() const { return Fields(0).AsString(); }
  std::string GetDESCRICAO_AGRUPAMENTO() const { return Fields(1).AsString(); }
  std::int32_t GetTOTAL_ITENS() const { return FieldAsIntegerOrZero(Fields(2)); }
  double GetTOTAL_QTDE() const { return Fields(3).AsFloat(); }
  double GetTOTAL_PEDIDO() const { return Fields(4).AsFloat(); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FI_USUARIO = 0;
  TDateTime FI_DATA_INICIO = 0;
  TDateTime FI_DATA_TERMINO = 0;
  std::int32_t FV_VENDEDOR_INICIAL = 0;
  std::int32_t FV_VENDEDOR_FINAL = 0;
  std::string FCLASSIFICA_MOVIMENTO;
  std::int32_t FCODIGO_FILIAL = 0;
  TOrvAdmPeriodoPedido FPeriodo = TOrvAdmPeriodoPedido::ppEmissao;
};

// The order date a period filters: "PE.<emission>" or "PE.<conclusion>"
// column; none for an ordinal past the enumeration.
std::optional<std::string> PeriodoColumn(TOrvAdmPeriodoPedido periodo, const std::string& emission,
                                         const std::string& conclusion);

}  // namespace orv
