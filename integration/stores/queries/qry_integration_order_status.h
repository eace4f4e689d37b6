#pragma once
// What the store clients send back after an order became a quote: the state
// of each imported order, the status changes mapped to the store's codes,
// the invoices still to send with their items, and the collection type of a
// store's payment form. Getters read the current row by position; on no row
// they give 0 or an empty text.
#include <cstdint>
#include <string>

#include "date_time.h"
#include "db_query_base.h"

namespace orv {

// One row per imported order of a company whose link is synchronised
// (SYNC_STATUS 1) and whose quote became a sales order: its dates, its
// cancellation (the order's, else the quote's), its invoice and issued NF-e
// key, and its latest status.
class TOrvQrySalesOrderStatusSync : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCompanyID(std::int32_t value) { FCompanyID = value; }

  std::int32_t GetCODIGO_PEDIDO() const { return FieldAsIntegerOrZero(Fields(0)); }
  TDateTime GetEMISSAO_PEDIDO() const { return Fields(1).AsDateTime(); }
  TDateTime GetDATA_CONCLUSAO() const { return Fields(2).AsDateTime(); }
  TDateTime GetDATA_EXPEDICAO() const { return Fields(3).AsDateTime(); }
  TDateTime GetDATA_CANCELAMENTO() const { return Fields(4).AsDateTime(); }
  std::string GetMOTIVO_CANCELAMENTO() const { return Fields(5).AsString(); }
  TDateTime GetDATA_FATURA() const { return Fields(6).AsDateTime(); }
  std::string GetNOTA_FISCAL() const { return Fields(7).AsString(); }
  std::string GetCHAVE_ACESSO() const { return Fields(8).AsString(); }
  std::int32_t GetCODIGO_STATUS() const { return FieldAsIntegerOrZero(Fields(9)); }
  std::int32_t GetSALESORDER_ID() const { return FieldAsIntegerOrZero(Fields(10)); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCompanyID = 0;
};

// One row per status entry of an imported order since DATA_UPDATE whose
// status is mapped for the company and environment, with the store's value
// for it. A DATA_UPDATE of 0 compares with null and gives no row.
class TOrvQrySaleOrderStatus : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_FILIAL(std::int32_t value) { FCODIGO_FILIAL = value; }
  void SetENVIRONMENT(std::int32_t value) { FENVIRONMENT = value; }
  void SetDATA_UPDATE(TDateTime value) { FDATA_UPDATE = value; }

  std::int32_t GetCODIGO_ORCAMENTO() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::int32_t GetID() const { return FieldAsIntegerOrZero(Fields(1)); }
  std::string GetPARAMETRO_STATUS() const { return Fields(2).AsString(); }

 protected:
  void BuildSQL() override;

 private:
  TDateTime FDATA_UPDATE = 0;
  std::int32_t FCODIGO_FILIAL = 0;
  std::int32_t FENVIRONMENT = 0;
};

// The invoices of imported orders not yet sent to the store (SYNC 0) of an
// environment; a company or issuing branch of 0 or below does not filter.
class TOrvQryIntegraSalesOrderInvoices : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_FILIAL(std::int32_t value) { FCODIGO_FILIAL = value; }
  void SetENVIRONMENT(std::int32_t value) { FENVIRONMENT = value; }
  void SetFILIAL_FATURA(std::int32_t value) { FFILIAL_FATURA = value; }

  std::int32_t GetCODIGO_FILIAL() const { return Int(0); }
  std::int32_t GetENVIRONMENT() const { return Int(1); }
  std::int32_t GetCODIGO_FATURA() const { return Int(2); }
  std::string GetFATURA_ID() const { return Trimmed(3); }
  std::int32_t GetSYNC() const { return Int(4); }
  std::int32_t GetCODIGO_PEDIDO() const { return Int(5); }
  std::int32_t GetCODIGO_ORCAMENTO() const { return Int(6); }
  std::int32_t GetORDER_ID() const { return Int(7); }
  TDateTime GetDATA_EMISSAO() const { return Fields(8).AsDateTime(); }
  std::string GetNUMERO_FATURA() const { return Trimmed(9); }
  std::string GetSERIE_FATURA() const { return Trimmed(10); }
  double GetTOTAL_FATURA() const { return Fields(11).AsFloat(); }
  std::string GetCHAVE_ACESSO() const { return Trimmed(12); }
  std::int32_t GetFILIAL_FATURA() const { return Int(13); }
  double GetVALOR_FRETE() const { return Fields(14).AsFloat(); }
  std::string GetTIPO_NUM_CONHEC() const { return Trimmed(15); }
  std::string GetNUM_CONHEC() const { return Trimmed(16); }
  std::string GetDOCUMENTO_PEDIDO() const { return Trimmed(17); }
  TDateTime GetDATA_EMISSAO_HORA() const { return Fields(18).AsDateTime(); }
  TDateTime GetEXPED_DATA_CHEGADA() const { return Fields(19).AsDateTime(); }
  std::string GetEXPED_NUMERO_COTACAO() const { return Trimmed(20); }
  TDateTime GetEXPED_DATA_COLETA() const { return Fields(21).AsDateTime(); }
  TDateTime GetEXPED_PREVISAO_CHEGADA() const { return Fields(22).AsDateTime(); }
  std::string GetEXPED_URL_RASTREIO() const { return Trimmed(23); }
  std::string GetNOME_TRANSPORTADORA() const { return Trimmed(24); }
  std::string GetURL_BASE_RASTREIO() const { return Trimmed(25); }
  std::string GetFILIAL_CNPJ() const { return Trimmed(26); }
  std::string GetDESTINO_CPF_CNPJ() const { return Trimmed(27); }
  std::string GetDESTINO_PESSOA() const { return Trimmed(28); }
  std::string GetFATURA_CFOP() const { return Trimmed(29); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t Int(std::size_t index) const { return FieldAsIntegerOrZero(Fields(index)); }
  std::string Trimmed(std::size_t index) const;

  std::int32_t FCODIGO_FILIAL = 0;
  std::int32_t FENVIRONMENT = 0;
  std::int32_t FFILIAL_FATURA = 0;
};

// The items of one invoice of the invoice query; all three filters are
// always written.
class TOrvQryIntegraSalesOrderInvoItems : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_FILIAL(std::int32_t value) { FCODIGO_FILIAL = value; }
  void SetENVIRONMENT(std::int32_t value) { FENVIRONMENT = value; }
  void SetCODIGO_FATURA(std::int32_t value) { FCODIGO_FATURA = value; }

  std::int32_t GetCODIGO_FILIAL() const { return Int(0); }
  std::int32_t GetENVIRONMENT() const { return Int(1); }
  std::int32_t GetCODIGO_FATURA() const { return Int(2); }
  std::string GetCODIGO_CFOP() const { return Trimmed(3); }
  std::int32_t GetPRODUTO_ID() const { return Int(4); }
  std::string GetPRODUTO_SKU() const { return Trimmed(5); }
  std::int32_t GetPRODUTO_POSICAO() const { return Int(6); }
  double GetQUANTIDADE() const { return Fields(7).AsFloat(); }
  std::string GetPRODUTO_SKU_PREFIXO() const { return Trimmed(8); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t Int(std::size_t index) const { return FieldAsIntegerOrZero(Fields(index)); }
  std::string Trimmed(std::size_t index) const;

  std::int32_t FCODIGO_FILIAL = 0;
  std::int32_t FENVIRONMENT = 0;
  std::int32_t FCODIGO_FATURA = 0;
};

// The collection type mapped to a store payment form (empty when none is);
// with several mappings the database picks one.
class TOrvQryIntegrationPaymentsForms : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_FILIAL(std::int32_t value) { FCODIGO_FILIAL = value; }
  void SetENVIRONMENT(std::int32_t value) { FENVIRONMENT = value; }
  void SetFORMA_PGTO_ID(std::string value) { FFORMA_PGTO_ID = std::move(value); }

  std::string GetTIPO_COBRANCA() const { return Fields(0).AsString(); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_FILIAL = 0;
  std::int32_t FENVIRONMENT = 0;
  std::string FFORMA_PGTO_ID;
};

}  // namespace orv
