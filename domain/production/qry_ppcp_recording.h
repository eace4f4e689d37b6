#pragma once
// The checks of the production and stoppage recording: the planned quantity
// of an item or product, the default occurrence kind, the period before a
// period, a production record already made, and a stoppage already recorded
// over some periods.
#include <cstdint>
#include <string>
#include <vector>

#include "db_query_base.h"
#include "qry_ppcp_lists.h"

namespace orv {

// The planned quantity of one item, or of every item of a product, of a programme.
class TOrvQryPPCPPgrProdsSum : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetPPCP_PGR_ID(std::int32_t value) { FPPCP_PGR_ID = value; }
  void SetPPCP_PGR_PRODUTO(std::string value) { FPPCP_PGR_PRODUTO = std::move(value); }
  void SetPPCP_PGR_ITEM_ID(std::int32_t value) { FPPCP_PGR_ITEM_ID = value; }

  double GetSUM() const { return Fields(0).AsFloat(); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FPPCP_PGR_ID = 0;
  std::string FPPCP_PGR_PRODUTO;
  std::int32_t FPPCP_PGR_ITEM_ID = 0;
};

// The active default occurrence kind, the one production records carry.
class TOrvQryPPCPPgrOcorrDefault : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  std::int32_t GetPPCP_PGR_OCORR_ID() const { return FieldAsIntegerOrZero(Fields(0)); }

 protected:
  void BuildSQL() override;
};

// The period of a programme just before a sequence, read as the periods are.
class TOrvQryPPCPPgrPeriodosAnterior : public TOrvQryPPCPPgrPeriodos {
 public:
  using TOrvQryPPCPPgrPeriodos::TOrvQryPPCPPgrPeriodos;

  void SetPPCP_PGR_SEQ(std::int32_t value) { FPPCP_PGR_SEQ = value; }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FPPCP_PGR_SEQ = 0;
};

// A production record of a product and operation in a period; operator, lot
// and cut order only filter when above 0.
class TOrvQryPPCPApontaProdutoValid : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetPPCP_PGR_ID(std::int32_t value) { FPPCP_PGR_ID = value; }
  void SetPPCP_PGR_SEQ(std::int32_t value) { FPPCP_PGR_SEQ = value; }
  void SetPPCP_PGR_OPERADOR(std::int32_t value) { FPPCP_PGR_OPERADOR = value; }
  void SetPPCP_PGR_OCORR_ID(std::int32_t value) { FPPCP_PGR_OCORR_ID = value; }
  void SetPPCP_APTO_PRODUTO(std::string value) { FPPCP_APTO_PRODUTO = std::move(value); }
  void SetCRAN_OPERACAO(std::int32_t value) { FCRAN_OPERACAO = value; }
  void SetPPCP_APTO_LOTE(std::int32_t value) { FPPCP_APTO_LOTE = value; }
  void SetPPCP_APTO_ORDEM_CORTE(std::int32_t value) { FPPCP_APTO_ORDEM_CORTE = value; }

  std::int32_t GetPPCP_APTO_ID() const { return FieldAsIntegerOrZero(Fields(0)); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FPPCP_PGR_ID = 0;
  std::int32_t FPPCP_PGR_SEQ = 0;
  std::int32_t FPPCP_PGR_OPERADOR = 0;
  std::int32_t FPPCP_PGR_OCORR_ID = 0;
  std::string FPPCP_APTO_PRODUTO;
  std::int32_t FCRAN_OPERACAO = 0;
  std::int32_t FPPCP_APTO_LOTE = 0;
  std::int32_t FPPCP_APTO_ORDEM_CORTE = 0;
};

// The first stoppage of an operator (of one kind when above 0) over one
// period of a programme, or over any of a list of periods, with the period's
// description and hours.
class TORVQryPPCPApontaOcorrenValid : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetPPCP_APTOOCR_OPERADOR(std::int32_t value) { FPPCP_APTOOCR_OPERADOR = value; }
  void SetPPCP_PGR_OCORR_ID(std::int32_t value) { FPPCP_PGR_OCORR_ID = value; }
  void SetPPCP_PGR_ID(std::int32_t value) { FPPCP_PGR_ID = value; }
  void SetPPCP_PGR_SEQ(std::int32_t value) { FPPCP_PGR_SEQ = value; }
  // The periods as numbers, written into the statement in decimal.
  const std::vector<std::int32_t>& ListSeq() const { return FListSeq; }
  void SetListSeq(std::vector<std::int32_t> value) { FListSeq = std::move(value); }

  std::int32_t GetPPCP_APTOOCR_ID() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::string GetPPCP_PGR_DESCRICAO() const { return Fields(1).AsString(); }
  std::string GetPPCP_PGR_HORA_INICIO() const { return Fields(2).AsString(); }
  std::string GetPPCP_PGR_HORA_FINAL() const { return Fields(3).AsString(); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FPPCP_APTOOCR_OPERADOR = 0;
  std::int32_t FPPCP_PGR_OCORR_ID = 0;
  std::int32_t FPPCP_PGR_ID = 0;
  std::int32_t FPPCP_PGR_SEQ = 0;
  std::vector<std::int32_t> FListSeq;
};

}  // namespace orv
