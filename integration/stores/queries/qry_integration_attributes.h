#pragma once
// What the store clients read to send products: the store ids of attributes
// and categories, the categories linked to a product or a product group, the
// kinds of product detail with a product's values and descriptive text, and
// a product's links (pictures). Getters read the current row by position; on
// no row they give 0 or an empty text.
#include <cstdint>
#include <string>

#include "date_time.h"
#include "db_query_base.h"

namespace orv {

// The store id of an attribute by its exact name in an environment; a
// company of 0 or below looks in every company.
class TOrvQryIntegraAttributeGetName : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetATRIBUTE_NAME(std::string value) { FATRIBUTE_NAME = std::move(value); }
  void SetENVIROM_ID(std::int16_t value) { FENVIROM_ID = value; }
  void SetCOMPANY_ID(std::int32_t value) { FCOMPANY_ID = value; }

  std::int32_t GetIATTR_ID() const { return FieldAsIntegerOrZero(Fields(0)); }

 protected:
  void BuildSQL() override;

 private:
  std::string FATRIBUTE_NAME;
  std::int16_t FENVIROM_ID = 0;
  std::int32_t FCOMPANY_ID = 0;
};

// The store categories linked to a product, with its local group.
class TOrvQryIntegraProductCategory : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_PRODUTO(std::string value) { FCODIGO_PRODUTO = std::move(value); }
  void SetENVIROMENT_ID(std::int16_t value) { FENVIROMENT_ID = value; }
  void SetFILIAL(std::int32_t value) { FFILIAL = value; }

  std::string GetCODIGO_PRODUTO() const;
  std::int32_t GetCATEGORY_ID() const { return FieldAsIntegerOrZero(Fields(1)); }
  std::int32_t GetENVIROMENT() const { return FieldAsIntegerOrZero(Fields(2)); }
  TDateTime GetDATA_INICIO() const { return Fields(3).AsDateTime(); }
  TDateTime GetDATA_TERMINO() const { return Fields(4).AsDateTime(); }
  std::int32_t GetSTATUS() const { return FieldAsIntegerOrZero(Fields(5)); }
  std::int32_t GetCODIGO_GRUPO() const { return FieldAsIntegerOrZero(Fields(6)); }
  std::string GetDESCRICAO_GRUPO() const;

 protected:
  void BuildSQL() override;

 private:
  std::string FCODIGO_PRODUTO;
  std::int16_t FENVIROMENT_ID = 0;
  std::int32_t FFILIAL = 0;
};

// The store categories linked to a local product group; all three filters
// are always written.
class TOrvIntegraCategoryGrupoByID : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  std::int32_t Environment() const { return FEnvironment; }
  void SetEnvironment(std::int32_t value) { FEnvironment = value; }
  std::int32_t CompanyID() const { return FCompanyID; }
  void SetCompanyID(std::int32_t value) { FCompanyID = value; }
  std::int32_t GrupoProduto() const { return FGrupoProduto; }
  void SetGrupoProduto(std::int32_t value) { FGrupoProduto = value; }

  std::int32_t GetCATEGORY_ID() const { return FieldAsIntegerOrZero(Fields(0)); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FEnvironment = 0;
  std::int32_t FCompanyID = 0;
  std::int32_t FGrupoProduto = 0;
};

// Every kind of product detail, by type and number.
class TOrvQryItemDetails : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  std::int32_t GetDETALHE() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::string GetDESCRICAO() const;
  std::int32_t GetTIPO() const { return FieldAsIntegerOrZero(Fields(2)); }

 protected:
  void BuildSQL() override;
};

// A product's descriptive text: its lines, each trimmed, joined by a
// carriage return in the order the database aggregates them. No lines, no row.
class TOrvQryItemDetailsDescription : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_PRODUTO(std::string value) { FCODIGO_PRODUTO = std::move(value); }

  std::string GetTEXTO() const;

 protected:
  void BuildSQL() override;

 private:
  std::string FCODIGO_PRODUTO;
};

// A product's values of one detail kind, with the names of the value and of
// the kind; CODIGO_ITEM of -1 (the start value) gives every value.
class TOrvQryItemDetailsProducts : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_DETALHE(std::int32_t value) { FCODIGO_DETALHE = value; }
  void SetCODIGO_ITEM(std::int32_t value) { FCODIGO_ITEM = value; }
  void SetCODIGO_PRODUTO(std::string value) { FCODIGO_PRODUTO = std::move(value); }

  std::int32_t GetDETALHE() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::int32_t GetITEM() const { return FieldAsIntegerOrZero(Fields(1)); }
  std::string GetPRODUTO() const { return Fields(2).AsString(); }
  std::string GetDESCRICAO() const { return Fields(3).AsString(); }
  std::string GetDESCRICAO_ITEM() const { return Fields(4).AsString(); }
  std::string GetDESCRICAO_DETALHE() const { return Fields(5).AsString(); }

 protected:
  void InitializeParams() override { FCODIGO_ITEM = -1; }
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_DETALHE = 0;
  std::int32_t FCODIGO_ITEM = -1;
  std::string FCODIGO_PRODUTO;
};

// A product's links of one kind (0: its pictures), unordered; ORDEM is given
// for the caller.
class TOrvQryItemEcommLinks : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_PRODUTO(std::string value) { FCODIGO_PRODUTO = std::move(value); }
  void SetTIPO_LINK(std::int16_t value) { FTIPO_LINK = value; }

  std::string GetCODIGO_PRODUTO() const { return Fields(0).AsString(); }
  std::int32_t GetORDEM() const { return FieldAsIntegerOrZero(Fields(1)); }
  std::int32_t GetTIPO_LINK() const { return FieldAsIntegerOrZero(Fields(2)); }
  std::string GetURL_LINK() const { return Fields(3).AsString(); }
  std::string GetTIPO_LINNK_DESCR() const { return Fields(4).AsString(); }

 protected:
  void BuildSQL() override;

 private:
  std::string FCODIGO_PRODUTO;
  std::int16_t FTIPO_LINK = 0;
};

}  // namespace orv
