/*
 * Turns a quote, quote line, product or order key into the rows behind it, read one column at a
 * time. Each class follows the same path: the caller stores the keys with the setters, the
 * protected BuildSQL override writes the statement from them, and the getters read the current
 * row. The classes share no state and meet only through values, as when a line key read from one
 * query selects the sizes in another. Getter positions and the select list form one contract, so
 * both must change together.
 */
#pragma once
// The quote lookups: the quote header with its customer, salesman, carrier and
// branch (view V_ORCAMENTOS), its lines, the quantities per size of a line
// (procedure P_ORCAMENTO_ITENS_GRADE), the main photo of a product, the line
// keys of a quote and the quote an imported order already produced. Getters
// read the current row by position; null reads as 0 or empty.
#include <cstdint>
#include <string>

#include "date_time.h"
#include "db_query_base.h"
#include "sql_text.h"

namespace orv {

// One quote as the e-mail shows it.
class TOrvQryBudget : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  // Only stores the key; nothing runs here, so it has to be set before the statement is built.
  void SetBUDGETID(std::int32_t value) { FBUDGETID = value; }

  // Positions run without a gap from 0 here to 71 at the last getter. A column put into the middle
  // of the select list shifts each getter after it, and a shifted text getter raises no error but
  // quietly returns its neighbour's value. A new column is best added at the end.
  std::int32_t GetPEDIDO() const { return FieldAsIntegerOrZero(Fields(0)); }
  TDateTime GetEMISSAO() const { return Fields(1).AsDateTime(); }
  TDateTime GetENTREGA() const { return Fields(2).AsDateTime(); }
  std::string GetTIPO_PESSOA() const { return Fields(3).AsString(); }
  std::int32_t GetCLIENTE() const { return FieldAsIntegerOrZero(Fields(4)); }
  std::string GetNOME_CLIENTE() const { return Fields(5).AsString(); }
  std::string GetCONTATO() const { return Fields(6).AsString(); }
  std::string GetCNPJCPF() const { return Fields(7).AsString(); }
  std::string GetIERG() const { return Fields(8).AsString(); }
  // Three address blocks follow, seven columns each and in the same order: street, number,
  // complement, district, city, state, postal code. They start at 9, 16 and 23, so the same part
  // lies seven apart, as the city does at 13, 20 and 27.
  std::string GetENDERECO_LOGRADOURO() const { return Fields(9).AsString(); }
  std::string GetENDERECO_NUMERO() const { return Fields(10).AsString(); }
  std::string GetENDERECO_COMPLEM() const { return Fields(11).AsString(); }
  std::string GetENDERECO_BAIRRO() const { return Fields(12).AsString(); }
  std::string GetENDERECO_CIDADE() const { return Fields(13).AsString(); }
  std::string GetENDERECO_UF() const { return Fields(14).AsString(); }
  std::string GetENDERECO_CEP() const { return Fields(15).AsString(); }
  std::string GetENDERCOB_LOGRADOURO() const { return Fields(16).AsString(); }
  std::string GetENDERCOB_NUMERO() const { return Fields(17).AsString(); }
  std::string GetENDERCOB_COMPLEM() const { return Fields(18).AsString(); }
  std::string GetENDERCOB_BAIRRO() const { return Fields(19).AsString(); }
  std::string GetENDERCOB_CIDADE() const { return Fields(20).AsString(); }
  std::string GetENDERCOB_UF() const { return Fields(21).AsString(); }
  std::string GetENDERCOB_CEP() const { return Fields(22).AsString(); }
  std::string GetENDERENT_LOGRADOURO() const { return Fields(23).AsString(); }
  std::string GetENDERENT_NUMERO() const { return Fields(24).AsString(); }
  std::string GetENDERENT_COMPLEM() const { return Fields(25).AsString(); }
  std::string GetENDERENT_BAIRRO() const { return Fields(26).AsString(); }
  std::string GetENDERENT_CIDADE() const { return Fields(27).AsString(); }
  std::string GetENDERENT_UF() const { return Fields(28).AsString(); }
  std::string GetENDERENT_CEP() const { return Fields(29).AsString(); }
  std::string GetTELEFONE() const { return Fields(30).AsString(); }
  std::string GetFAX() const { return Fields(31).AsString(); }
  std::string GetCELULAR() const { return Fields(32).AsString(); }
  std::string GetNOME_VENDEDOR() const { return Fields(33).AsString(); }
  std::string GetTELEFONE_VENDEDOR() const { return Fields(34).AsString(); }
  std::string GetEMAIL_VENDEDOR() const { return Fields(35).AsString(); }
  std::string GetCOND_PGTO() const { return Fields(36).AsString(); }
  std::string GetOBESERVACOES() const { return Fields(37).AsString(); }
  // The six totals are read as double, so sums or comparisons made with them need a rounding
  // tolerance; 0.1 + 0.2, for one, is not exactly 0.3.
  double GetTOTAL_BRUTO() const { return Fields(38).AsFloat(); }
  double GetTOTAL_LIQUIDO() const { return Fields(39).AsFloat(); }
  double GetTOTAL_ACRESCIMO() const { return Fields(40).AsFloat(); }
  double GetTOTAL_DESCONTO() const { return Fields(41).AsFloat(); }
  double GetTOTAL_IPI() const { return Fields(42).AsFloat(); }
  double GetTOTAL_FRETE() const { return Fields(43).AsFloat(); }
  std::int32_t GetCODIGO_TRANSPORTADORA() const { return FieldAsIntegerOrZero(Fields(44)); }
  std::string GetNOME_TRANSPORTADORA() const { return Fields(45).AsString(); }
  std::string GetENDERECO_TRANSPORTADORA() const { return Fields(46).AsString(); }
  std::string GetCOMPLEM_TRANSPORTADORA() const { return Fields(47).AsString(); }
  std::string GetBAIRRO_TRANSPORTADORA() const { return Fields(48).AsString(); }
  std::string GetCIDADE_TRANSPORTADORA() const { return Fields(49).AsString(); }
  std::string GetUF_TRANSPORTADORA() const { return Fields(50).AsString(); }
  std::string GetCEP_TRANSPORTADORA() const { return Fields(51).AsString(); }
  std::string GetTELEFONE_TRANSPORTADORA() const { return Fields(52).AsString(); }
  std::string GetFANTASIA_FILIAL() const { return Fields(53).AsString(); }
  std::string GetRAZAOSOCIAL_FILIAL() const { return Fields(54).AsString(); }
  std::string GetENDERECO_FILIAL() const { return Fields(55).AsString(); }
  std::string GetNUMERO_FILIAL() const { return Fields(56).AsString(); }
  std::string GetCOMPLEM_FILIAL() const { return Fields(57).AsString(); }
  std::string GetBAIRRO_FILIAL() const { return Fields(58).AsString(); }
  std::string GetCIDADE_FILIAL() const { return Fields(59).AsString(); }
  std::string GetUF_FILIAL() const { return Fields(60).AsString(); }
  std::string GetCEP_FILIAL() const { return Fields(61).AsString(); }
  std::string GetFONE_FILIAL() const { return Fields(62).AsString(); }
  std::string GetFAX_FILIAL() const { return Fields(63).AsString(); }
  std::string GetSAC_FILIAL() const { return Fields(64).AsString(); }
  // The one integer among the branch columns 53 to 66. It comes near their end, not just before
  // the name as the customer's and carrier's codes do.
  std::int32_t GetCODIGO_FILIAL() const { return FieldAsIntegerOrZero(Fields(65)); }
  std::string GetEMAIL_FILIAL() const { return Fields(66).AsString(); }
  std::string GetFANTASIA_CLIENTE() const { return Fields(67).AsString(); }
  // Read as text although it is a code, so leading zeros survive: "01" stays "01".
  std::string GetCODIGO_TIPO_COBR() const { return Fields(68).AsString(); }
  std::string GetDESCRI_TIPO_COBR() const { return Fields(69).AsString(); }
  // This getter and the next one trim, unlike the other text getters of this class, so a column
  // holding just blanks comes out empty and a plain empty() test finds it.
  std::string GetDEST_EMAILS_PADRAO() const { return TrimText(Fields(70).AsString()); }
  std::string GetDEST_EMAILS_ORCAMENTO() const { return TrimText(Fields(71).AsString()); }

 protected:
  // Has to select 72 columns in the order of the getters above, 0 to 71.
  void BuildSQL() override;

 private:
  std::int32_t FBUDGETID = 0;
};

// The lines of a quote, products and services together, ordered by PS.
class TOrvQryBudgetItems : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetBUDGETID(std::int32_t value) { FBUDGETID = value; }

  std::string GetTIPO_ITEM() const { return Fields(0).AsString(); }
  // Product codes are text and service codes integers, so on a line without a service code the
  // next getter gives 0, while this one keeps the code as written.
  std::string GetCODIGO_PRODUTO() const { return Fields(1).AsString(); }
  std::int32_t GetCODIGO_SERVICO() const { return FieldAsIntegerOrZero(Fields(2)); }
  std::string GetDESCRICAO_PRODUTO() const { return Fields(3).AsString(); }
  std::string GetUNIDADE_PRODUTO() const { return Fields(4).AsString(); }
  double GetQTDE() const { return Fields(5).AsFloat(); }
  double GetVALOR_UNITARIO() const { return Fields(6).AsFloat(); }
  double GetTOTAL_PRODUTO() const { return Fields(7).AsFloat(); }
  double GetTOTAL_SERVICO() const { return Fields(8).AsFloat(); }
  // Text, the type SetBUDGETITEMID of the sizes query takes, so the key can be passed on without
  // conversion.
  std::string GetORC_CORP_ID() const { return Fields(9).AsString(); }  // the line key

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FBUDGETID = 0;
};

// The sizes of one quote line with their quantities.
class TOrvQryBudgetItemsVariations : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  // The quote number and the line key are stored separately and neither setter clears the other,
  // so moving on to another quote means setting both again.
  void SetBUDGETID(std::int32_t value) { FBUDGETID = value; }
  // Taken by value and moved in, so a temporary, such as a getter's result, is not copied.
  void SetBUDGETITEMID(std::string value) { FBUDGETITEMID = std::move(value); }

  std::int32_t GetORCAMENTO() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::string GetTAMANHO() const { return Fields(1).AsString(); }
  double GetQTDE() const { return Fields(2).AsFloat(); }
  std::int32_t GetPOSICAO() const { return FieldAsIntegerOrZero(Fields(3)); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FBUDGETID = 0;
  std::string FBUDGETITEMID;
};

// The stored photo of a product; a blank code finds nothing.
class TOrvQryItemImageMain : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_PRODUTO(std::string value) { FCODIGO_PRODUTO = std::move(value); }

  // The photo's raw bytes in a string. They may include zero bytes, so take the length from size()
  // and don't treat the result as a C string.
  std::string GetFOTO() const { return Fields(0).AsBytes(); }

 protected:
  void BuildSQL() override;

 private:
  std::string FCODIGO_PRODUTO;
};

// The line keys of a quote.
class TOrvQryListBudgetItemID : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_ORCAMENTO(std::int32_t value) { FCODIGO_ORCAMENTO = value; }

  std::string GetCODIGO() const { return Fields(0).AsString(); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_ORCAMENTO = 0;
};

// The newest quote of a salesman made from an order of the sales app, issued
// on or after DATA_EMISSAO (none without it) and, with DATA_REGISTRO, that
// reached status 1 at or after it.
class TOrvQryBudgetsByOrderID : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_VENDEDOR(std::int32_t value) { FCODIGO_VENDEDOR = value; }
  void SetPEDIDO_ID(std::int32_t value) { FPEDIDO_ID = value; }
  // Required in effect: the field starts at 0, which counts as no date, and without a date the
  // query finds no quote.
  void SetDATA_EMISSAO(TDateTime value) { FDATA_EMISSAO = value; }
  // Optional; left at 0, the time of reaching status 1 is not checked.
  void SetDATA_REGISTRO(TDateTime value) { FDATA_REGISTRO = value; }

  std::int32_t GetCODIGO() const { return FieldAsIntegerOrZero(Fields(0)); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_VENDEDOR = 0;
  std::int32_t FPEDIDO_ID = 0;
  TDateTime FDATA_EMISSAO = 0;
  TDateTime FDATA_REGISTRO = 0;
};

}  // namespace orv
