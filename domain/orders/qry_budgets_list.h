#pragma once
// The quotes of the branches a user works for (view VWS_BI_ORCAMENTOS_LISTA),
// one page at a time, and the pick lists of the quote screens: the active
// quote statuses and the delivery types. Getters read the current row by
// position; null reads as 0 or empty.
#include <cstdint>
#include <string>

#include "date_time.h"
#include "qry_order_sql.h"
#include "sql_text.h"

namespace orv {

class TOrvQryBudgetsList : public TOrvQryOrderRead {
 public:
  using TOrvQryOrderRead::TOrvQryOrderRead;

  void SetCODIGO_USUARIO(std::int32_t value) { FCODIGO_USUARIO = value; }
  void SetORCAMENTO_INICIAL(std::int32_t value) { FORCAMENTO_INICIAL = value; }
  void SetORCAMENTO_FINAL(std::int32_t value) { FORCAMENTO_FINAL = value; }
  void SetEMISSAO_INICIAL(TDateTime value) { FEMISSAO_INICIAL = value; }
  void SetEMISSAO_FINAL(TDateTime value) { FEMISSAO_FINAL = value; }
  // 0 or less: every salesman.
  void SetCODIGO_VENDEDOR(std::int32_t value) { FCODIGO_VENDEDOR = value; }
  void SetFILIAL_INICIAL(std::int32_t value) { FFILIAL_INICIAL = value; }
  void SetFILIAL_FINAL(std::int32_t value) { FFILIAL_FINAL = value; }
  // Comma list of status codes; only its whole numbers reach the statement
  // (SqlIntegerList). Empty: every status.
  void SetSTATUS_LIST(const std::string& value) { FSTATUS_LIST = TrimText(value); }

  std::int32_t GetCODIGO_PEDIDO() const { return Int(0); }
  TDateTime GetEMISSAO_PEDIDO() const { return Fields(1).AsDateTime(); }
  TDateTime GetENTREGA_PEDIDO() const { return Fields(2).AsDateTime(); }
  TDateTime GetDT_CANCELAR() const { return Fields(3).AsDateTime(); }
  std::string GetCODIGO_CLASSIFICA() const { return Trimmed(4); }
  std::int32_t GetCODIGO_FILIAL() const { return Int(5); }
  std::int32_t GetCODIGO_VENDEDOR() const { return Int(6); }
  double GetTOTAL_PEDIDO() const { return Fields(7).AsFloat(); }
  std::string GetDESCRICAO_CLASSIFICA() const { return Trimmed(8); }
  std::string GetNOME_VENDEDOR() const { return Trimmed(9); }
  std::string GetFANTASIA_FILIAL() const { return Trimmed(10); }
  std::int32_t GetCODIGO_STATUS_ORCAMENTO() const { return Int(11); }
  std::string GetDESCRICAO_STATUS_ORCAMENTO() const { return Trimmed(12); }
  std::int32_t GetCOR_STATUS_ORCAMENTO() const { return Int(13); }
  std::string GetNOME_PESSOA() const { return Trimmed(14); }
  std::int32_t GetCODIGO_PESSOA() const { return Int(15); }
  std::string GetCIDADE_UF_PESSOA() const { return Trimmed(16); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_USUARIO = 0;
  std::int32_t FORCAMENTO_INICIAL = 0;
  std::int32_t FORCAMENTO_FINAL = 0;
  TDateTime FEMISSAO_INICIAL = 0;
  TDateTime FEMISSAO_FINAL = 0;
  std::int32_t FCODIGO_VENDEDOR = 0;
  std::int32_t FFILIAL_INICIAL = 0;
  std::int32_t FFILIAL_FINAL = 0;
  std::string FSTATUS_LIST;
};

// The active quote statuses (STATUS_ORCAMENTO.ATIVO = 1) by code.
class TOrvQryStatusBudgets : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  std::int32_t GetSTATUS_ORCAMENTO() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::string GetDESCRICAO() const { return Fields(1).AsString(); }

 protected:
  void BuildSQL() override;
};

// Every delivery type (TIPOS_ENTREGAS) by id.
class TOrvQryTypesEntries : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  std::int32_t GetTIPO_ENTREGA_ID() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::string GetTIPENT_DESCRICAO() const { return Fields(1).AsString(); }

 protected:
  void BuildSQL() override;
};

}  // namespace orv
