/*
 * Gives typed access to one order through three queries that share a base holding only the order
 * number. A caller sets that number, opens the query and reads the current row through the
 * getters; each query class overrides BuildSQL to write its statement from it. The getters hold
 * fixed field positions, so they must change together with the select lists in the implementation.
 * A position that no longer fits still compiles and reads a neighbouring column.
 */
#pragma once
// One sales order as the apps open it: the header (view VWS_PEDIDOS with its
// delivery type and shipping status), its product lines with sizes,
// collection and thumbnail (PED_CORP), and its receivables (RECEBER).
// Getters read the current row by position; null reads as 0 or empty.
#include <cstdint>
#include <string>

#include "date_time.h"
#include "qry_order_sql.h"

namespace orv {

// The filter of the three queries: the order.
class TOrvQrySaleOrderBase : public TOrvQryOrderRead {
 public:
  using TOrvQryOrderRead::TOrvQryOrderRead;

  // Has to be set before the query is opened, because the number is written into the SQL text
  // itself.
  void SetCODIGO_PEDIDO(std::int32_t value) { FCODIGO_PEDIDO = value; }

 protected:
  // Starts at 0, so a query opened without a number looks for order 0 instead of reading every
  // order.
  std::int32_t FCODIGO_PEDIDO = 0;
};

// Reads 64 columns, positions 0 to 63 in the order of kHeaderColumns; a new column is easiest
// added at the end, where no existing position moves.
class TOrvQrySaleOrder : public TOrvQrySaleOrderBase {
 public:
  using TOrvQrySaleOrderBase::TOrvQrySaleOrderBase;

  std::int32_t GetCODIGO_PEDIDO() const { return Int(0); }
  std::string GetCODIGO_CLASSIFICA() const { return Trimmed(1); }
  TDateTime GetEMISSAO_PEDIDO() const { return Date(2); }
  TDateTime GetENTREGA_PEDIDO() const { return Date(3); }
  std::int32_t GetCODIGO_FILIAL() const { return Int(4); }
  std::string GetTIPO_PESSOA() const { return Trimmed(5); }
  std::int32_t GetCODIGO_PESSOA() const { return Int(6); }
  std::int32_t GetCODIGO_TABELA() const { return Int(7); }
  std::string GetDOCUMENTO_PEDIDO() const { return Trimmed(8); }
  TDateTime GetDATA_FECHAMENTO() const { return Date(9); }
  TDateTime GetDATA_SAIDA() const { return Date(10); }
  std::int32_t GetCODIGO_VENDEDOR() const { return Int(11); }
  std::int32_t GetCODIGO_ATENDENTE() const { return Int(12); }
  std::int32_t GetCODIGO_TRANSPORTE() const { return Int(13); }
  std::int32_t GetCODIGO_FRETE_CONTA() const { return Int(14); }
  std::string GetVOLUME_FRETE() const { return Trimmed(15); }
  std::string GetNUM_CONHEC_FRETE() const { return Trimmed(16); }
  std::string GetTIPO_NUM_CONHEC_FRETE() const { return Trimmed(17); }
  double GetVALOR_FRETE() const { return Dbl(18); }
  TDateTime GetDATA_EXPEDICAO() const { return Date(19); }
  double GetTOTAL_BRUTO() const { return Dbl(20); }
  double GetTOTAL_DESCONTO() const { return Dbl(21); }
  double GetPERC_DESCONTO() const { return Dbl(22); }
  double GetTOTAL_ACRESCIMO() const { return Dbl(23); }
  double GetPERC_ACRESCIMO() const { return Dbl(24); }
  double GetTOTAL_PEDIDO() const { return Dbl(25); }
  std::int32_t GetCODIGO_COND_PGTO() const { return Int(26); }
  std::string GetCODIGO_TIPO_COBR() const { return Trimmed(27); }
  std::string GetOBS_PEDIDO() const { return Trimmed(28); }
  std::string GetNOME_PESSOA() const { return Trimmed(29); }
  // Read with Text, where the other strings of the header go through Trimmed.
  std::string GetCIDADE_UF_PESSOA() const { return Text(30); }
  std::string GetDESCR_CLASSIFICA() const { return Trimmed(31); }
  std::string GetNOME_EMPRESA() const { return Trimmed(32); }
  std::string GetNOME_TABELA() const { return Trimmed(33); }
  std::string GetNOME_VENDEDOR() const { return Trimmed(34); }
  std::string GetNOME_ATENDENTE() const { return Trimmed(35); }
  std::string GetNOME_TRANSPORTE() const { return Trimmed(36); }
  std::string GetDESCRIC_FRETE_CONTA() const { return Trimmed(37); }
  TDateTime GetDATA_CHEGADA() const { return Date(38); }
  std::string GetNUMERO_NOTA_FISCAL() const { return Trimmed(39); }
  TDateTime GetEMISSAO_NOTA_FISCAL() const { return Date(40); }
  std::string GetCHAVE_ACESSO_FATURA() const { return Trimmed(41); }
  std::int32_t GetCODIGO_LOTE() const { return Int(42); }
  TDateTime GetDATA_ENVIO_LOTE() const { return Date(43); }
  double GetDIAS_PRODUCAO_EXPEDICAO() const { return Dbl(44); }
  std::string GetDESCR_COND_PGTO() const { return Trimmed(45); }
  std::string GetDESCR_TIPO_COBR() const { return Trimmed(46); }
  std::string GetTITULO_VENDEDOR() const { return Trimmed(47); }
  std::string GetTITULO_ATENDENTE() const { return Trimmed(48); }
  std::string GetSTATUS_PEDIDO() const { return Trimmed(49); }
  // Text here, while the order list reads its own STATUS_COR as an integer.
  std::string GetSTATUS_COR() const { return Trimmed(50); }
  double GetTOTAL_ITENS() const { return Dbl(51); }
  double GetTOTAL_QTDE() const { return Dbl(52); }
  TDateTime GetDATA_CANCELAMENTO() const { return Date(53); }
  std::string GetUSUARIO_CANCELAMENTO() const { return Trimmed(54); }
  std::string GetMOTIVO_CANCELAMENTO() const { return Trimmed(55); }
  // This and the description after it come from the left-joined delivery type view; an order
  // without a row there reads as 0 and empty.
  std::int32_t GetMTE_TIPO_ENTREGA_ID() const { return Int(56); }
  std::string GetMTE_TIPENT_DESCRICAO() const { return Trimmed(57); }
  // These three reservation fields come from the header view itself, not from a joined status view
  // as in the order list.
  std::int32_t GetSTATUS_RESERVA() const { return Int(58); }
  std::string GetSTATUS_RESERVA_DESCR() const { return Trimmed(59); }
  std::string GetSTATUS_RESERVA_SIGLA() const { return Trimmed(60); }
  // From the left-joined shipping status view, so 0 can also mean that the order has no row there.
  std::int32_t GetEXPEDICAO_CODIGO_STATUS() const { return Int(61); }
  std::string GetEXPEDICAO_DESCRICAO_STATUS() const { return Trimmed(62); }
  std::int32_t GetEXPEDICAO_PRIORIDADE() const { return Int(63); }

 protected:
  void BuildSQL() override;
};

// Product lines with a quantity above 0, one page at a time.
class TOrvQrySaleOrderItems : public TOrvQrySaleOrderBase {
 public:
  using TOrvQrySaleOrderBase::TOrvQrySaleOrderBase;

  // Used by both size loops of BuildSQL; the getter positions from 36 on are written for 30, so a
  // change here has to move them too.
  static constexpr int kSizes = 30;

  std::string GetCODIGO_ITEM() const { return Text(0); }
  std::string GetDESCRICAO_ITEM() const { return Text(1); }
  std::string GetUN_ITEM() const { return Text(2); }
  double GetQTDE_ITEM() const { return Dbl(3); }
  double GetVALOR_UNITARIO() const { return Dbl(4); }
  double GetTOTAL_ITEM() const { return Dbl(5); }
  // The quantity of size position n (1 to 30), GD1 to GD30.
  double GetGD(int n) const { return Dbl(5 + static_cast<std::size_t>(n)); }
  // Position 36 follows GetGD(30), which reads 5 + 30 = 35.
  std::int32_t GetCODIGO_COLECAO() const { return Int(36); }
  std::string GetDESCRICAO_COLECAO() const { return Text(37); }
  // The size label of position n (1 to 30), GRADE01 to GRADE30.
  std::string GetGRADE(int n) const { return Text(37 + static_cast<std::size_t>(n)); }
  // Position 68 follows GetGRADE(30), which reads 37 + 30 = 67; a product without a thumbnail
  // reads as empty.
  std::string GetIMAGEM48X48() const { return Trimmed(68); }

 protected:
  void BuildSQL() override;
};

// The receivables of the order, by due date.
class TOrvQrySaleOrderPayments : public TOrvQrySaleOrderBase {
 public:
  using TOrvQrySaleOrderBase::TOrvQrySaleOrderBase;

  // Not a stored column: the statement joins R- and the trimmed NORDEM, so a NORDEM of 3 gives
  // R-3.
  std::string GetPARCELA() const { return Text(0); }
  std::string GetTIPO_COBRANCA() const { return Text(1); }
  std::string GetNUMERO_DOCUMENTO() const { return Text(2); }
  TDateTime GetVENCIMENTO() const { return Date(3); }
  double GetVALOR_TITULO() const { return Dbl(4); }
  std::string GetSITUACAO_TITULO() const { return Text(5); }

 protected:
  void BuildSQL() override;
};

}  // namespace orv
