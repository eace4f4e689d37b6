#pragma once
// The sales orders of the branches a user works for (view
// VWS_BI_PEDIDOS_LISTA with the shipping and reservation status views), one
// page at a time, oldest emission first. Orders of the branch's grouping
// classification are never listed. A page (SetRecsPage) is cut in the
// database from the order numbers first, then read whole by number: the view
// holds one row per order. Getters read the current row by position; null
// reads as 0 or empty.
#include <cstdint>
#include <string>

#include "date_time.h"
#include "orvane_adm_types.h"
#include "qry_order_sql.h"
#include "sql_text.h"

namespace orv {

class TOrvQrySalesOrderList : public TOrvQryOrderRead {
 public:
  using TOrvQryOrderRead::TOrvQryOrderRead;

  void SetCODIGO_USUARIO(std::int32_t value) { FCODIGO_USUARIO = value; }
  void SetPEDIDO_INICIAL(std::int32_t value) { FPEDIDO_INICIAL = value; }
  void SetPEDIDO_FINAL(std::int32_t value) { FPEDIDO_FINAL = value; }
  void SetFILIAL_INICIAL(std::int32_t value) { FFILIAL_INICIAL = value; }
  void SetFILIAL_FINAL(std::int32_t value) { FFILIAL_FINAL = value; }
  void SetEMISSAO_INICIAL(TDateTime value) { FEMISSAO_INICIAL = value; }
  void SetEMISSAO_FINAL(TDateTime value) { FEMISSAO_FINAL = value; }
  void SetCONCLUSAO_INICIAL(TDateTime value) { FCONCLUSAO_INICIAL = value; }
  void SetCONCLUSAO_FINAL(TDateTime value) { FCONCLUSAO_FINAL = value; }
  // 0 or less: every salesman.
  void SetVENDEDOR(std::int32_t value) { FVENDEDOR = value; }
  // Empty sets filter nothing.
  void SetSITUACAO(TOrvAdmSituacaoPedidos value) { FSITUACAO = value; }
  void SetSTATUS_RESERVA(TOrvAdmStatusReservas value) { FSTATUS_RESERVA = value; }
  void SetSTATUS_EXPEDICAO(TOrvAdmStatusExpedicoes value) { FSTATUS_EXPEDICAO = value; }

  std::int32_t GetCODIGO_PEDIDO() const { return Int(0); }
  TDateTime GetEMISSAO_PEDIDO() const { return Fields(1).AsDateTime(); }
  TDateTime GetENTREGA_PEDIDO() const { return Fields(2).AsDateTime(); }
  std::string GetCODIGO_CLASSIFICA() const { return Trimmed(3); }
  std::int32_t GetCODIGO_FILIAL() const { return Int(4); }
  std::int32_t GetCODIGO_VENDEDOR() const { return Int(5); }
  double GetTOTAL_PEDIDO() const { return Fields(6).AsFloat(); }
  std::string GetDESCRICAO_CLASSIFICA() const { return Trimmed(7); }
  std::string GetNOME_VENDEDOR() const { return Trimmed(8); }
  std::string GetFANTASIA_FILIAL() const { return Trimmed(9); }
  std::string GetSTATUS_PEDIDO() const { return Fields(10).AsString(); }
  std::int32_t GetSTATUS_COR() const { return Int(11); }
  std::string GetNOME_PESSOA() const { return Trimmed(12); }
  std::int32_t GetCODIGO_PESSOA() const { return Int(13); }
  std::string GetCIDADE_UF_PESSOA() const { return Trimmed(14); }
  double GetTOTAL_ITENS() const { return Fields(15).AsFloat(); }
  double GetTOTAL_QTDE() const { return Fields(16).AsFloat(); }
  double GetTOTAL_EXPEDICAO() const { return Fields(17).AsFloat(); }
  double GetTOTAL_CANCELADOS() const { return Fields(18).AsFloat(); }
  double GetTOTAL_RESERVADO() const { return Fields(19).AsFloat(); }
  std::int32_t GetSTATUS_RESERVA_CODIGO() const { return Int(20); }
  std::string GetSTATUS_RESERVA_DESCR() const { return Trimmed(21); }
  std::string GetSTATUS_RESERVA_SIGLA() const { return Trimmed(22); }
  std::int32_t GetEXPEDICAO_CODIGO_STATUS() const { return Int(23); }
  std::string GetEXPEDICAO_DESCRICAO_STATUS() const { return Trimmed(24); }
  std::int32_t GetEXPEDICAO_PRIORIDADE() const { return Int(25); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_USUARIO = 0;
  std::int32_t FPEDIDO_INICIAL = 0;
  std::int32_t FPEDIDO_FINAL = 0;
  std::int32_t FFILIAL_INICIAL = 0;
  std::int32_t FFILIAL_FINAL = 0;
  TDateTime FEMISSAO_INICIAL = 0;
  TDateTime FEMISSAO_FINAL = 0;
  TDateTime FCONCLUSAO_INICIAL = 0;
  TDateTime FCONCLUSAO_FINAL = 0;
  std::int32_t FVENDEDOR = 0;
  TOrvAdmSituacaoPedidos FSITUACAO;
  TOrvAdmStatusReservas FSTATUS_RESERVA;
  TOrvAdmStatusExpedicoes FSTATUS_EXPEDICAO;
};

// The date condition of an order situation ("(PE.FECHADO_PEDIDO is null
// and ...)"), and the conditions of a set joined with " or " in ordinal
// order; empty for an empty set.
std::string SituacaoCondition(TOrvAdmSituacaoPedido situacao);
std::string SituacoesCondition(TOrvAdmSituacaoPedidos situacoes);

}  // namespace orv
