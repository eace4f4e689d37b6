#pragma once
// The integration tables only the platform clients read: marketplace charge
// types, a salesman by CPF, the size and colour variants of a reference, the
// payment conditions and price tables mapped to an integration, the category
// of a collection and the queue of order statuses to send. Getters read the
// current row by position; on no row they give 0 or an empty text.
#include <cstdint>
#include <string>

#include "date_time.h"
#include "db_query_base.h"

namespace orv {

// Charge type and fee of a marketplace payment system; at most one row.
class TOrvQryIntegrationMarketplace : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetFILIAL(std::int32_t value) { FFILIAL = value; }
  void SetENVIRONMENT(std::int32_t value) { FENVIRONMENT = value; }
  void SetFORMA_PGTO_ID(std::int32_t value) { FFORMA_PGTO_ID = value; }

  std::string GetTIPO_COBRANCA() const { return Fields(0).AsString(); }
  double GetTAXA_MKTPLACE() const { return Fields(1).AsFloat(); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FFILIAL = 0;
  std::int32_t FENVIRONMENT = 0;
  std::int32_t FFORMA_PGTO_ID = 0;
};

// The salesman whose CPF is the document as VENDEDOR.CPF keeps it; a blank
// document matches nothing.
class TOrvQrySalesManByCpfCnpj : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCPF_CNPJ(std::string value) { FCPF_CNPJ = std::move(value); }

  std::int32_t GetCODIGO() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::string GetCOMIS_SOBRE() const;

 protected:
  void BuildSQL() override;

 private:
  std::string FCPF_CNPJ;
};

// Every size and colour variant of a reference (P_GRADE_TAMANHOS_PRODUTOS_CORES).
class TOrvQryItemAttributesColorsValues : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetREFERENCIA(std::string value) { FREFERENCIA = std::move(value); }

  std::string GetO_PRODUTO() const { return Trimmed(0); }
  std::string GetO_TAMANHO() const { return Trimmed(1); }
  std::int32_t GetO_POSICAO() const { return FieldAsIntegerOrZero(Fields(2)); }
  std::string GetO_CODIGO_BARRAS() const { return Trimmed(3); }
  std::int32_t GetO_GRADE() const { return FieldAsIntegerOrZero(Fields(4)); }
  std::string GetO_CODIGO_GERADO() const { return Trimmed(5); }
  std::string GetO_CODIGO_COR() const { return Trimmed(6); }
  std::string GetO_DESCRICAO_COR() const { return Trimmed(7); }

 protected:
  void BuildSQL() override;

 private:
  std::string Trimmed(std::size_t index) const;

  std::string FREFERENCIA;
};

// Payment conditions mapped to an integration that were exported at or after
// DATA_EXPORTA; a DATA_EXPORTA of 0 compares with null and gives no row.
class TOrvQryPaymentConditions : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetDATA_EXPORTA(TDateTime value) { FDATA_EXPORTA = value; }
  void SetFILIAL(std::int32_t value) { FFILIAL = value; }
  void SetENVIRONMENT(std::int32_t value) { FENVIRONMENT = value; }

  std::int32_t GetCOND_PGTO() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::string GetDESCRICAO() const { return Fields(1).AsString(); }
  std::string GetEM_USO() const { return Fields(2).AsString(); }
  std::int32_t GetPARCELAS() const { return FieldAsIntegerOrZero(Fields(3)); }

 protected:
  void BuildSQL() override;

 private:
  TDateTime FDATA_EXPORTA = 0;
  std::int32_t FFILIAL = 0;
  std::int32_t FENVIRONMENT = 0;
};

// The ERP price tables of an integration with the platform's id of each.
class TOrvQryPriceListIntegra : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetFILIAL(std::int32_t value) { FFILIAL = value; }
  void SetENVIRONMENT(std::int32_t value) { FENVIRONMENT = value; }

  std::int32_t GetTABELA_PRECO() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::int32_t GetTABELA_ID() const { return FieldAsIntegerOrZero(Fields(1)); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FFILIAL = 0;
  std::int32_t FENVIRONMENT = 0;
};

// The platform category (column spelt CATAGORIA_ID) and discount of a
// product collection in an integration.
class TOrvQryIntegrCategoriesCollection : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetFILIAL(std::int32_t value) { FFILIAL = value; }
  void SetENVIRONMENT(std::int32_t value) { FENVIRONMENT = value; }
  void SetCOLECAO(std::int32_t value) { FCOLECAO = value; }

  std::string GetCATAGORIA_ID() const { return Fields(0).AsString(); }
  double GetPERCE_DESCONTO() const { return Fields(1).AsFloat(); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FFILIAL = 0;
  std::int32_t FENVIRONMENT = 0;
  std::int32_t FCOLECAO = 0;
};

// The queued status changes of orders of one queue status, with what the
// invoice view carries to announce them.
class TOrvQryOrderStatusQueue : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetFILIAL(std::int32_t value) { FFILIAL = value; }
  void SetENVIRONMENT(std::int32_t value) { FENVIRONMENT = value; }
  void SetSTATUS_PEDIDO(std::int16_t value) { FSTATUS_PEDIDO = value; }

  std::int32_t GetFILIAL() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::int32_t GetENVIRONMENT() const { return FieldAsIntegerOrZero(Fields(1)); }
  std::int32_t GetCODIGO_PEDIDO() const { return FieldAsIntegerOrZero(Fields(2)); }
  std::int32_t GetSTATUS_PEDIDO() const { return FieldAsIntegerOrZero(Fields(3)); }
  std::int32_t GetORDER_ID() const { return FieldAsIntegerOrZero(Fields(4)); }
  std::string GetURL_BASE_RASTREIO() const { return Fields(5).AsString(); }
  std::string GetFILIAL_CNPJ() const { return Fields(6).AsString(); }
  std::string GetNUMERO_FATURA() const { return Fields(7).AsString(); }
  std::string GetDESTINO_CPF_CNPJ() const { return Fields(8).AsString(); }
  std::string GetDESTINO_PESSOA() const { return Fields(9).AsString(); }
  std::string GetNUM_CONHEC() const { return Fields(10).AsString(); }
  std::string GetEXPED_URL_RASTREIO() const { return Fields(11).AsString(); }
  TDateTime GetEXPED_DATA_CHEGADA() const { return Fields(12).AsDateTime(); }
  std::string GetNOME_TRANSPORTADORA() const { return Fields(13).AsString(); }
  std::string GetDOCUMENTO_PEDIDO() const;
  std::int32_t GetCODIGO_ORCAMENTO() const { return FieldAsIntegerOrZero(Fields(15)); }
  // the row's version as read (RDB$RECORD_VERSION): what a delete after the send takes
  std::int64_t GetVERSAO() const { return Fields(16).AsLargeInt(); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FFILIAL = 0;
  std::int32_t FENVIRONMENT = 0;
  std::int16_t FSTATUS_PEDIDO = 0;
};

}  // namespace orv
