#pragma once
// Sales rankings of a period, by product and by product group: quantities and
// values sold ('P' lines), returned ('D' lines) and net, over the orders that
// are not cancelled, carry a sales classification (CLASS_DIVERSOS.MOVIMENTO
// 'S') and belong to a branch of the user. The biggest first.
#include <cstdint>
#include <string>

#include "date_time.h"
#include "db_query_base.h"
#include "orvane_adm_types.h"
#include "sql_text.h"

namespace orv {

class TOrvQryProductRankingBase : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetV_VENDEDOR_INICIAL(std::int32_t value) { FV_VENDEDOR_INICIAL = value; }
  void SetV_VENDEDOR_FINAL(std::int32_t value) { FV_VENDEDOR_FINAL = value; }
  void SetI_DATA_INICIO(TDateTime value) { FI_DATA_INICIO = value; }
  void SetI_DATA_TERMINO(TDateTime value) { FI_DATA_TERMINO = value; }
  void SetI_USUARIO(std::int32_t value) { FI_USUARIO = value; }
  // 0 or less: every branch of the user.
  void SetCODIGO_FILIAL(std::int32_t value) { FCODIGO_FILIAL = value; }
  // An ordinal past the enumeration filters no date.
  void SetPeriodo(TOrvAdmPeriodoPedido value) { FPeriodoPedido = value; }
  void SetRankingOrdem(TOrvAdmRankingItemsOrdem value) { FRankingOrdem = value; }

  // Whether the ranking order is one the statement can sort by; Open with
  // any other gives no row.
  bool HasValidOrder() const;

 protected:
  // The sums of quantities and values, each a select expression.
  static std::vector<std::string> SumExpressions();
  // "from" to "where PC.PD in('P', 'D')" and the branch line, with the
  // product's extra join.
  void AddFromLines(const std::string& extraJoin);
  // "order by <column> desc"; sort columns by ranking order.
  void AddOrderLine(int quantityColumn, int valueColumn);

  std::int32_t FV_VENDEDOR_INICIAL = 0;
  std::int32_t FV_VENDEDOR_FINAL = 0;
  TDateTime FI_DATA_INICIO = 0;
  TDateTime FI_DATA_TERMINO = 0;
  std::int32_t FI_USUARIO = 0;
  std::int32_t FCODIGO_FILIAL = 0;
  TOrvAdmPeriodoPedido FPeriodoPedido = TOrvAdmPeriodoPedido::ppEmissao;
  TOrvAdmRankingItemsOrdem FRankingOrdem = TOrvAdmRankingItemsOrdem::rioQuantidade;
};

// By product, with the net quantity of each size of its grid.
class TOrvQryProductRankingCodeItems : public TOrvQryProductRankingBase {
 public:
  using TOrvQryProductRankingBase::TOrvQryProductRankingBase;

  static constexpr int kSizes = 30;

  // 0 or less: every group.
  void SetCODIGO_GRUPO(std::int32_t value) { FCODIGO_GRUPO = value; }

  std::string GetPRODUTO() const { return Fields(0).AsString(); }
  std::string GetDESCRICAO() const { return Fields(1).AsString(); }
  std::string GetUNIDADE() const { return Fields(2).AsString(); }
  // The size label of position n (1 to 30), not trimmed.
  std::string GetGRADE(int n) const { return Fields(2 + static_cast<std::size_t>(n)).AsString(); }
  double GetQTDE_TOTAL() const { return Fields(33).AsFloat(); }
  double GetQTDE_DEVOLUCAO() const { return Fields(34).AsFloat(); }
  double GetQTDE_SALDO() const { return Fields(35).AsFloat(); }
  double GetTOTAL_PRODUTO_VENDA() const { return Fields(36).AsFloat(); }
  double GetTOTAL_PRODUTO_DEVOLUCAO() const { return Fields(37).AsFloat(); }
  double GetTOTAL_PRODUTO_SALDO() const { return Fields(38).AsFloat(); }
  // The net quantity of size position n (1 to 30), GD01_SALDO to GD30_SALDO.
  double GetGD_SALDO(int n) const { return Fields(38 + static_cast<std::size_t>(n)).AsFloat(); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_GRUPO = 0;
};

// By product group, with the orders' discount on the group's lines.
class TOrvQryProductRankingGroupItems : public TOrvQryProductRankingBase {
 public:
  using TOrvQryProductRankingBase::TOrvQryProductRankingBase;

  std::int32_t GetGRUPO() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::string GetDESCRICAO() const { return Fields(1).AsString(); }
  double GetQTDE_TOTAL() const { return Fields(2).AsFloat(); }
  double GetQTDE_DEVOLUCAO() const { return Fields(3).AsFloat(); }
  double GetQTDE_SALDO() const { return Fields(4).AsFloat(); }
  double GetTOTAL_PRODUTO_VENDA() const { return Fields(5).AsFloat(); }
  double GetTOTAL_PRODUTO_DEVOLUCAO() const { return Fields(6).AsFloat(); }
  double GetTOTAL_PRODUTO_SALDO() const { return Fields(7).AsFloat(); }
  double GetTOTAL_DESCONTOS() const { return Fields(8).AsFloat(); }

 protected:
  void BuildSQL() override;
};

}  // namespace orv
