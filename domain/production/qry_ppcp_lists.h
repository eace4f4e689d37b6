/*
 * Each class here pairs a BuildSQL override, which supplies the statement, with getters that pick
 * columns of the current row by position. Filter values are kept in members, so a caller sets them
 * first, lets the base build and run the statement, and then reads row by row. The position in a
 * getter and the order of the select list form one contract: changing either side alone makes
 * getters return a neighbouring column without an error. TOrvQryPPCPPgrPeriodos is also a base for
 * another query, which reuses its getters and its programme id.
 */
#pragma once
// The production-programme lists of the shop-floor app: classifications, the
// programmes of a day (or the pending ones), occurrence kinds, a programme's
// operators, periods, items (one per item or one per product) and the
// operations of a product in the programme's process. Getters read the
// current row by position; null reads as 0 or empty.
#include <cstdint>
#include <string>

#include "date_time.h"
#include "db_query_base.h"

namespace orv {

// Adds no setter, so nothing set through this class narrows the list.
class TOrvQryPpcpClassifica : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  // Null is folded into 0, so a caller cannot tell a null id from a stored 0.
  std::int32_t GetPPCP_PGR_CLASS_ID() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::string GetPPCP_PGR_CLASS_DESCR() const { return Fields(1).AsString(); }

 protected:
  void BuildSQL() override;
};

// The programmes of the view VWS_PPCP_PROGRAMACAO: of one day (any status)
// when a date is set, else the pending ones (status 1) of every day.
class TOrvQryPPCPPends : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  // The day stays in the object until it is set again, so an object reused for another list still
  // carries the former day.
  void SetPPCP_PGR_PROGRAMACAO(TDateTime value) { FPPCP_PGR_PROGRAMACAO = value; }
  void SetPPCP_PGR_CLASS_ID(std::int32_t value) { FPPCP_PGR_CLASS_ID = value; }

  // Positions run from 0 to 30 without gaps. A column added in the middle of the select list
  // shifts all later ones: one inserted at 5 would be returned by GetPPCP_PGR_TURNO, and the shift
  // would move to 6. New columns are best added at the end, as 31.
  std::int32_t GetPPCP_PGR_ID() const { return Int(0); }
  std::int32_t GetPPCP_PGR_FILIAL() const { return Int(1); }
  std::int32_t GetPPCP_PGR_CLASS_ID() const { return Int(2); }
  std::int32_t GetPPCP_PGR_STAT_ID() const { return Int(3); }
  std::int32_t GetPPCP_PGR_PCUS_ID() const { return Int(4); }
  std::int32_t GetPPCP_PGR_TURNO() const { return Int(5); }
  std::int32_t GetPPCP_PGR_PROCESSO() const { return Int(6); }
  TDateTime GetPPCP_PGR_CRIACAO() const { return Fields(7).AsDateTime(); }
  TDateTime GetPPCP_PGR_MODIFICACAO() const { return Fields(8).AsDateTime(); }
  TDateTime GetPPCP_PGR_EMISSAO() const { return Fields(9).AsDateTime(); }
  TDateTime GetPPCP_PGR_PROGRAMACAO() const { return Fields(10).AsDateTime(); }
  double GetPPCP_PGR_JORNADA_DIA() const { return Fields(11).AsFloat(); }
  double GetPPCP_PGR_JORNADA_EXTRA() const { return Fields(12).AsFloat(); }
  double GetPPCP_PGR_CUSTO_UNITARIO() const { return Fields(13).AsFloat(); }
  double GetPPCP_PGR_EFICIENCIA() const { return Fields(14).AsFloat(); }
  std::int32_t GetPPCP_PGR_NUM_OPERADORES() const { return Int(15); }
  std::string GetFANTASIA_FILIAL() const { return Fields(16).AsString(); }
  // Descriptions do not follow the order of their ids: the class id is column 2 and its text 17,
  // the status id 3 and its text 18, the process id 6 and its text 26.
  std::string GetPPCP_PGR_CLASS_DESCR() const { return Fields(17).AsString(); }
  std::string GetPPCP_PGR_STAT_DESCRICAO() const { return Fields(18).AsString(); }
  std::int32_t GetPPCP_PGR_STAT_COR_BKGD() const { return Int(19); }
  std::int32_t GetPPCP_PGR_STAT_COR_FONT() const { return Int(20); }
  TDateTime GetPPCP_PGR_DATA_STATUS() const { return Fields(21).AsDateTime(); }
  std::int32_t GetPPCP_PGR_USUARIO_ID() const { return Int(22); }
  std::string GetNOME_USUARIO() const { return Fields(23).AsString(); }
  std::string GetDESCRICAO_TURNO() const { return Fields(24).AsString(); }
  double GetTEMPO_PADRAO_TURNO() const { return Fields(25).AsFloat(); }
  std::string GetDESCRICAO_PROCESSO() const { return Fields(26).AsString(); }
  std::string GetPCUS_DESCRICAO() const { return Fields(27).AsString(); }
  // The cast keeps 16 bits, so the column has to stay within -32768 to 32767; a year such as 2024
  // fits.
  std::int16_t GetPCUS_ANO_BASE() const { return static_cast<std::int16_t>(Int(28)); }
  std::int16_t GetPCUS_ATIVO() const { return static_cast<std::int16_t>(Int(29)); }
  std::int16_t GetPCUS_TIPO() const { return static_cast<std::int16_t>(Int(30)); }

 protected:
  // Has to select at least 31 columns, in the order of the getters, because GetPCUS_TIPO reads
  // position 30.
  void BuildSQL() override;

 private:
  // Shared by the integer getters so that the null rule sits in one place; the 16-bit getters
  // narrow its result.
  std::int32_t Int(std::size_t index) const { return FieldAsIntegerOrZero(Fields(index)); }

  TDateTime FPPCP_PGR_PROGRAMACAO = 0;
  std::int32_t FPPCP_PGR_CLASS_ID = 0;
};

// The stoppage kinds: every kind but the default one, inactive ones too.
class TOrvQryPpcpPgrOcorrencias : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  std::int32_t GetPPCP_PGR_OCORR_ID() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::string GetPPCP_PGR_OCORR_DESCRICAO() const { return Fields(1).AsString(); }
  // TOrvQryPPCPPgrOcorrDefault looks for the kind that has 1 both here and in the active flag.
  std::int16_t GetPPCP_PGR_OCORR_PADRAO() const { return Small(2); }
  // Since the list holds inactive kinds too, a caller that offers only active ones has to test
  // this flag itself.
  std::int16_t GetPPCP_PGR_OCORR_ATIVO() const { return Small(3); }
  std::int16_t GetPPCP_PGR_OCORR_INFORMA_TEMPO() const { return Small(4); }
  std::int16_t GetPPCP_PGR_OCORR_INFORMA_ITEM() const { return Small(5); }
  double GetPPCP_PGR_OCORR_VALOR_TEMPO() const { return Fields(6).AsFloat(); }

 protected:
  void BuildSQL() override;

 private:
  // The null check comes before the narrowing, so a null flag reads as 0, the same as a flag that
  // is off.
  std::int16_t Small(std::size_t index) const { return static_cast<std::int16_t>(FieldAsIntegerOrZero(Fields(index))); }
};

// Tied to one programme through SetPPCP_PGR_ID; until that is called the id held is 0.
class TOrvQryPPCPPgrOperadores : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetPPCP_PGR_ID(std::int32_t value) { FPPCP_PGR_ID = value; }

  std::int32_t GetPPCP_OPERADOR() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::string GetDESCRICAO_OPERADOR() const { return Fields(1).AsString(); }
  std::string GetFUNCAO_OPERADOR() const { return Fields(2).AsString(); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FPPCP_PGR_ID = 0;
};

// The periods of a programme's shift, in the order of their hours.
class TOrvQryPPCPPgrPeriodos : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  // Inherited by TOrvQryPPCPPgrPeriodosAnterior, whose statement filters on the same member.
  void SetPPCP_PGR_ID(std::int32_t value) { FPPCP_PGR_ID = value; }

  std::int32_t GetPPCP_PGR_ID() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::int32_t GetPPCP_PGR_SEQ() const { return FieldAsIntegerOrZero(Fields(1)); }
  std::string GetPPCP_PGR_DESCRICAO() const { return Fields(2).AsString(); }
  // The hours come as text, not as TDateTime, so computing a duration from them needs parsing
  // first.
  std::string GetPPCP_PGR_HORA_INICIO() const { return Fields(3).AsString(); }
  std::string GetPPCP_PGR_HORA_FINAL() const { return Fields(4).AsString(); }
  double GetPPCP_PGR_TEMPO_PADRAO() const { return Fields(5).AsFloat(); }

 protected:
  // A derived class may replace the whole statement, but it must still return these six columns in
  // positions 0 to 5, or the inherited getters read the wrong ones.
  void BuildSQL() override;

  // Protected because the BuildSQL of the derived period query reads it directly.
  std::int32_t FPPCP_PGR_ID = 0;
};

// The items of a programme, optionally one item, one cut order or one
// product; grouped, one row per product with the quantities summed.
class TOrvQryPPCPPgrProds : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetPPCP_PGR_ID(std::int32_t value) { FPPCP_PGR_ID = value; }
  void SetPPCP_PGR_ITEM_ID(std::int64_t value) { FPPCP_PGR_ITEM_ID = value; }
  void SetPPCP_PGR_ORDEM_CORTE(std::int64_t value) { FPPCP_PGR_ORDEM_CORTE = value; }
  void SetPPCP_PGR_PRODUTO(std::string_view value);
  bool AgruparProdutos() const { return FAgruparProdutos; }
  // Set before the statement is built, as it decides what a row stands for: two items of one
  // product planned at 100 and 50 are two rows ungrouped, and one row of 150 grouped.
  void SetAgruparProdutos(bool value) { FAgruparProdutos = value; }

  std::int32_t GetPPCP_PGR_ITEM_ID() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::int32_t GetPPCP_PGR_ID() const { return FieldAsIntegerOrZero(Fields(1)); }
  std::string GetPPCP_PGR_PRODUTO() const { return Fields(2).AsString(); }
  std::int32_t GetPPCP_PGR_LOTE() const { return FieldAsIntegerOrZero(Fields(3)); }
  std::int32_t GetPPCP_PGR_ORDEM_CORTE() const { return FieldAsIntegerOrZero(Fields(4)); }
  double GetPPCP_PGR_QTDE_PREVISTA() const { return Fields(5).AsFloat(); }
  double GetPPCP_PGR_QTDE_REALIZADA() const { return Fields(6).AsFloat(); }
  std::string GetDESCRICAO_PRODUTO() const { return Fields(7).AsString(); }
  std::string GetUNIDADE_PRODUTO() const { return Fields(8).AsString(); }
  std::int32_t GetPCP_MA() const { return FieldAsIntegerOrZero(Fields(9)); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FPPCP_PGR_ID = 0;
  std::int64_t FPPCP_PGR_ITEM_ID = 0;
  std::int64_t FPPCP_PGR_ORDEM_CORTE = 0;
  // An owned string, so the filter does not depend on the buffer behind the string_view the setter
  // receives.
  std::string FPPCP_PGR_PRODUTO;
  bool FAgruparProdutos = false;
};

// The operations of a product in the process of a programme, with their
// summed standard times (minutes).
class TOrvQryPpcpProgamOperacoes : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  // Product and programme are both needed: the product has the operations, and the programme tells
  // which process they are taken from.
  void SetPPCP_PGR_PRODUTO(std::string_view value);
  void SetPPCP_PGR_ID(std::int32_t value) { FPPCP_PGR_ID = value; }

  std::int32_t GetCRAN_OPERACAO() const { return FieldAsIntegerOrZero(Fields(0)); }
  double GetTEMPO_PADRAO() const { return Fields(1).AsFloat(); }
  std::string GetCRAN_DESCRICAO() const { return Fields(2).AsString(); }

 protected:
  void BuildSQL() override;

 private:
  std::string FPPCP_PGR_PRODUTO;
  std::int32_t FPPCP_PGR_ID = 0;
};

}  // namespace orv
