#pragma once
// Product details (DETALHES, values in DETALHES_ITENS); details of type 1 are
// measures, stored per product and grid size in DETALHES_MEDIDAS_GRADES: the
// values of one detail, the measures of one detail value for a product with
// each size's label, the measure details a product has, and the measures of
// one detail at one grid position of a product.
#include <cstdint>
#include <string>

#include "qry_catalog_base.h"

namespace orv {

// TIPO_ITEM above 0 keeps only that type (-1 at first: every type).
class TOrvQryItemDetailsItem : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetCODIGO_DETALHE(std::int32_t value) { FCODIGO_DETALHE = value; }
  void SetTIPO_ITEM(std::int32_t value) { FTIPO_ITEM = value; }

  std::int32_t GetDETALHE() const { return Int(0); }
  std::int32_t GetITEM() const { return Int(1); }
  std::string GetDESCRICAO_ITEM() const { return Text(2); }
  std::int32_t GetTIPO_ITEM() const { return Int(3); }

 protected:
  void InitializeParams() override { FTIPO_ITEM = -1; }
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_DETALHE = 0;
  std::int32_t FTIPO_ITEM = -1;
};

// One row per grid size measured; a value without measures for the product
// gives one row with empty product, size and measures.
class TOrvQryItemDetailsValues : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetCODIGO_PRODUTO(std::string value) { FCODIGO_PRODUTO = std::move(value); }
  void SetCODIGO_DETALHE(std::int32_t value) { FCODIGO_DETALHE = value; }
  void SetITEM(std::int32_t value) { FITEM = value; }

  std::int32_t GetDETALHE() const { return Int(0); }
  std::int32_t GetITEM() const { return Int(1); }
  std::string GetDESCRICAO_ITEM() const { return Text(2); }
  std::string GetPRODUTO() const { return Text(3); }
  std::int16_t GetTAMANHO() const { return Small(4); }
  double GetMEDIDA_MINIMA() const { return Dbl(5); }
  double GetMEDIDA_MAXIMA() const { return Dbl(6); }
  std::string GetTAMANHO_GRADE() const { return Text(7); }

 protected:
  void BuildSQL() override;

 private:
  std::string FCODIGO_PRODUTO;
  std::int32_t FCODIGO_DETALHE = 0;
  std::int32_t FITEM = 0;
};

// The measure details with at least one value whose minimum is above 0.
class TOrvQryItemDimensions : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetCODIGO_PRODUTO(std::string value) { FCODIGO_PRODUTO = std::move(value); }

  std::int32_t GetDETALHE() const { return Int(0); }
  std::string GetDESCRICAO_DETALHE() const { return Text(1); }

 protected:
  void BuildSQL() override;

 private:
  std::string FCODIGO_PRODUTO;
};

class TOrvQryItemDimensionsPosition : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetCODIGO_PRODUTO(std::string value) { FCODIGO_PRODUTO = std::move(value); }
  void SetPOSICAO_GRADE(std::int16_t value) { FPOSICAO_GRADE = value; }
  void SetCODIGO_DETALHE(std::int32_t value) { FCODIGO_DETALHE = value; }

  std::int32_t GetDETALHE() const { return Int(0); }
  std::int32_t GetITEM() const { return Int(1); }
  std::string GetDESCRICAO_ITEM() const { return Text(2); }
  std::string GetPRODUTO() const { return Text(3); }
  std::int16_t GetTAMANHO() const { return Small(4); }
  double GetMEDIDA_MINIMA() const { return Dbl(5); }
  double GetMEDIDA_MAXIMA() const { return Dbl(6); }

 protected:
  void BuildSQL() override;

 private:
  std::string FCODIGO_PRODUTO;
  std::int16_t FPOSICAO_GRADE = 0;
  std::int32_t FCODIGO_DETALHE = 0;
};

}  // namespace orv
