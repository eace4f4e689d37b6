#pragma once
// The lookups of platform orders through their links (INTEGRACAO_PEDIDOS):
// the quote of a platform order id, the quote of a platform document number,
// the sales order a quote became, and the quote status that a platform
// status stands for. A getter read when no row came back gives 0.
#include <cstdint>
#include <optional>
#include <string>

#include "date_time.h"
#include "db_query_base.h"

namespace orv {

// The quote linked to a platform order id. With a company filter the quote
// must exist and be that company's; an environment of 0 or below and a
// company of 0 or below do not filter.
class TOrvQryIntegraSalesOrderGetID : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetMOVIMENTO(std::string value) { FMOVIMENTO = std::move(value); }
  void SetID(std::int32_t value) { FID = value; }
  void SetFilial(std::int32_t value) { FFilial = value; }
  void SetEnvironment(std::int32_t value) { FEnvironment = value; }

  std::int32_t GetLANCAMENTO() const { return FieldAsIntegerOrZero(Fields(0)); }

 protected:
  void BuildSQL() override;

 private:
  std::string FMOVIMENTO;
  std::int32_t FID = 0;
  std::int32_t FFilial = 0;
  std::int32_t FEnvironment = 0;
};

// The quote whose DOCUMENTO is a platform document number, linked in one of
// the listed environments. The list comes from settings: only its whole
// numbers reach the statement, and a list without any makes Open fail
// (callers check for a blank list first).
class TOrvQryIntegrOrderByDocument : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetNUMERO_DOCUMENTO(std::string value) { FNUMERO_DOCUMENTO = std::move(value); }
  void SetENVIRONMENT_LIST(std::string_view value);

  std::int32_t GetLANCAMENTO() const { return FieldAsIntegerOrZero(Fields(0)); }

 protected:
  void BuildSQL() override;

 private:
  std::string FNUMERO_DOCUMENTO;
  std::string FENVIRONMENT_LIST;
};

// The sales order a quote became, unless that order was cancelled.
class TOrvQryBudgetToSaleOrder : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_ORCAMENTO(std::int32_t value) { FCODIGO_ORCAMENTO = value; }

  std::int32_t GetCODIGO_ORCAMENTO() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::int32_t GetCODIGO_PEDIDO() const { return FieldAsIntegerOrZero(Fields(1)); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_ORCAMENTO = 0;
};

// The quote status mapped to a platform status id for a company and
// environment; a blank id matches nothing.
class TOrvQryIntegrBudgetStatusByID : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_FILIAL(std::int32_t value) { FCODIGO_FILIAL = value; }
  void SetENVIRONMENT(std::int32_t value) { FENVIRONMENT = value; }
  void SetSTATUS_ID(std::string value) { FSTATUS_ID = std::move(value); }

  std::int32_t GetSTATUS_ORCAMENTO() const { return FieldAsIntegerOrZero(Fields(0)); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_FILIAL = 0;
  std::int32_t FENVIRONMENT = 0;
  std::string FSTATUS_ID;
};

// The columns of a row of ORV_PEDIDOS_GRAVADOS (R), first in the queries
// that read one.
class TOrvQryIntegrWrittenColumns : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;
  // "R.DIGEST, ..." in the order of the getters.
  static const char* const kColumns;

  std::string GetDIGEST() const { return Fields(0).AsString(); }
  std::string GetCABECALHO() const { return Fields(1).AsString(); }
  std::string GetITENS() const { return Fields(2).AsString(); }
  double GetFRETE() const { return Fields(3).AsFloat(); }
  std::int64_t GetPEDIDO_ID() const { return Fields(4).IsNull() ? 0 : Fields(4).AsLargeInt(); }
  // What the quote held is there (ADOTADO, always written with it, is not
  // null): a row kept before it was has none.
  bool HasORC() const { return !Fields(8).IsNull(); }
  std::string GetORC_CABECALHO() const { return Fields(5).AsString(); }
  std::string GetORC_ITENS() const { return Fields(6).AsString(); }
  double GetORC_FRETE() const { return Fields(7).IsNull() ? 0 : Fields(7).AsFloat(); }
  // 0 written, 1 adopted, 2 its quote deleted (see TWrittenOrder)
  int GetADOTADO() const { return Fields(8).IsNull() ? 0 : Fields(8).AsInteger(); }
  std::string GetORC_FRETE_PARTE() const { return Fields(9).AsString(); }
  std::string GetORC_LINHAS() const { return Fields(10).AsString(); }
  // The status written, none in a row of an older release (STATUS_DEVIDO null).
  std::optional<std::string> GetSTATUS_ID() const {
    if (Fields(13).IsNull()) return std::nullopt;
    return Fields(11).AsString();
  }
  std::string GetSTATUS_DESCRICAO() const { return Fields(12).AsString(); }
  bool GetSTATUS_DEVIDO() const { return !Fields(13).IsNull() && Fields(13).AsInteger() == 1; }
  // owed until a row maps it (STATUS_DEVIDO 2)
  std::string GetENDERECO_DEVIDO() const { return Fields(17).IsNull() ? std::string() : Fields(17).AsString(); }
  bool GetSTATUS_NAO_MAPEADO() const { return !Fields(13).IsNull() && Fields(13).AsInteger() == 2; }
  TDateTime GetSTATUS_PROXIMA() const { return Fields(14).IsNull() ? 0 : Fields(14).AsDateTime(); }
  std::string GetSTATUS_RECUSA() const { return Fields(15).AsString(); }
  // The quote's status an owed one was owed against; none where not kept
  // (null, or -1).
  std::optional<std::int32_t> GetSTATUS_ANTES() const {
    if (Fields(16).IsNull() || Fields(16).AsInteger() < 0) return std::nullopt;
    return Fields(16).AsInteger();
  }
};

// What a linked quote of a platform was last written with (ORV_PEDIDOS_GRAVADOS).
class TOrvQryIntegrWrittenOrder : public TOrvQryIntegrWrittenColumns {
 public:
  using TOrvQryIntegrWrittenColumns::TOrvQryIntegrWrittenColumns;

  void SetORCAMENTO(std::int32_t value) { FORCAMENTO = value; }
  void SetENVIRONMENT(std::int32_t value) { FENVIRONMENT = value; }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FORCAMENTO = 0;
  std::int32_t FENVIRONMENT = 0;
};

// What was written of the platform's orders with ids from PEDIDO_DE to
// PEDIDO_ATE, enough to tell an order unchanged: a row a quote (PEDIDO_ID,
// ORCAMENTO, DIGEST, whether the row holds what the quote held, the quote's
// FILIAL, whether the quote is there and still linked to the order). A
// record whose quote is gone is read too.
class TOrvQryIntegrWrittenPlatformOrders : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetENVIRONMENT(std::int32_t value) { FENVIRONMENT = value; }
  void SetPEDIDO_DE(std::int64_t value) { FPEDIDO_DE = value; }
  void SetPEDIDO_ATE(std::int64_t value) { FPEDIDO_ATE = value; }

  std::int64_t GetPEDIDO_ID() const { return Fields(0).AsLargeInt(); }
  std::int32_t GetORCAMENTO() const { return FieldAsIntegerOrZero(Fields(1)); }
  std::string GetDIGEST() const { return Fields(2).AsString(); }
  bool HasORC() const { return !Fields(3).IsNull(); }
  std::int32_t GetFILIAL() const { return FieldAsIntegerOrZero(Fields(4)); }
  bool QuoteThere() const { return !Fields(5).IsNull(); }
  bool Linked() const { return !Fields(6).IsNull(); }
  // ADOTADO 2: its quote was deleted in the ERP, and that was told
  bool GoneTold() const { return !Fields(3).IsNull() && Fields(3).AsInteger() == 2; }
  // The row knows the status written (STATUS_DEVIDO, null in a row of an
  // older release)
  bool StatusKnown() const { return !Fields(7).IsNull(); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FENVIRONMENT = 0;
  std::int64_t FPEDIDO_DE = 0;
  std::int64_t FPEDIDO_ATE = 0;
};

// The statuses owed to the quotes of a branch and platform (see
// IQuoteSaving::OwedStatuses), at most ROWS: a record whose refused status
// is due again by NOW; with FOUND, one owed until a row maps its status
// that the branch now maps, one made from a quote as it stood (ADOTADO 1)
// naming a status the branch maps whose quote has none and, with UNKNOWN
// too, one of an older release (no STATUS_DEVIDO) whose quote has none or
// whose header it kept owed, due by NOW. Only
// quotes of the branch still linked to their order, neither cancelled nor a
// sales order. A row: ORCAMENTO, PEDIDO_ID, STATUS_ID, STATUS_DESCRICAO,
// whether the status is known.
class TOrvQryIntegrOwedStatuses : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetENVIRONMENT(std::int32_t value) { FENVIRONMENT = value; }
  void SetFILIAL(std::int32_t value) { FFILIAL = value; }
  void SetNOW(TDateTime value) { FNOW = value; }
  void SetFOUND(bool value) { FFOUND = value; }
  void SetUNKNOWN(bool value) { FUNKNOWN = value; }
  void SetROWS(int value) { FROWS = value; }

  std::int32_t GetORCAMENTO() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::int64_t GetPEDIDO_ID() const { return Fields(1).IsNull() ? 0 : Fields(1).AsLargeInt(); }
  std::optional<std::string> GetSTATUS_ID() const {
    if (Fields(4).IsNull()) return std::nullopt;
    return Fields(2).AsString();
  }
  std::string GetSTATUS_DESCRICAO() const { return Fields(3).AsString(); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FENVIRONMENT = 0;
  std::int32_t FFILIAL = 0;
  TDateTime FNOW = 0;
  bool FFOUND = false;
  bool FUNKNOWN = false;
  int FROWS = 0;
};

// The delivery addresses owed to the quotes of a branch and platform (see
// IQuoteSaving::OwedAddresses), at most ROWS, of quotes after AFTER in
// number. A row: ORCAMENTO, PEDIDO_ID, ENDERECO_DEVIDO.
class TOrvQryIntegrOwedAddresses : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetENVIRONMENT(std::int32_t value) { FENVIRONMENT = value; }
  void SetFILIAL(std::int32_t value) { FFILIAL = value; }
  void SetAFTER(std::int32_t value) { FAFTER = value; }
  void SetROWS(int value) { FROWS = value; }

  std::int32_t GetORCAMENTO() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::int64_t GetPEDIDO_ID() const { return Fields(1).IsNull() ? 0 : Fields(1).AsLargeInt(); }
  std::string GetENDERECO_DEVIDO() const { return Fields(2).AsString(); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FENVIRONMENT = 0;
  std::int32_t FFILIAL = 0;
  std::int32_t FAFTER = 0;
  int FROWS = 0;
};

}  // namespace orv
