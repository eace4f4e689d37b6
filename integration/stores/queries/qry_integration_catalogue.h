#pragma once
// The catalogue questions of the store clients: a product's stock position
// for the platform, the platform id of a SKU, the grid position of a size
// label, and the discounts of a product in an integration. A getter read when
// no row came back gives 0 or an empty text.
#include <cstdint>
#include <string>

#include "db_query_base.h"
#include "sql_text.h"

namespace orv {

// The stock position of a product from P_POSICAO_ESTOQUE_ECOMM (or its
// _ORIG twin when the platform knows products by their ORIGINAL product):
// minimum, maximum, balance and the balance of each grid position. A company
// of 0 or below asks for every company.
class TOrvQryItemInventory : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_PRODUTO(std::string value) { FCODIGO_PRODUTO = std::move(value); }
  void SetCODIGO_FILIAL(std::int32_t value) { FCODIGO_FILIAL = value; }
  bool SyncItemOriginal() const { return FSyncItemOriginal; }
  void SetSyncItemOriginal(bool value) { FSyncItemOriginal = value; }

  double GetMINIMO() const { return Fields(0).AsFloat(); }
  double GetMAXIMO() const { return Fields(1).AsFloat(); }
  double GetEST_ATUAL() const { return Fields(2).AsFloat(); }
  // The balance of grid position 1 to 30.
  double GetESGD(int position) const { return Fields(2 + static_cast<std::size_t>(position)).AsFloat(); }
  double GetESGD01() const { return GetESGD(1); }
  double GetESGD02() const { return GetESGD(2); }
  double GetESGD03() const { return GetESGD(3); }
  double GetESGD04() const { return GetESGD(4); }
  double GetESGD05() const { return GetESGD(5); }
  double GetESGD06() const { return GetESGD(6); }
  double GetESGD07() const { return GetESGD(7); }
  double GetESGD08() const { return GetESGD(8); }
  double GetESGD09() const { return GetESGD(9); }
  double GetESGD10() const { return GetESGD(10); }
  double GetESGD11() const { return GetESGD(11); }
  double GetESGD12() const { return GetESGD(12); }
  double GetESGD13() const { return GetESGD(13); }
  double GetESGD14() const { return GetESGD(14); }
  double GetESGD15() const { return GetESGD(15); }
  double GetESGD16() const { return GetESGD(16); }
  double GetESGD17() const { return GetESGD(17); }
  double GetESGD18() const { return GetESGD(18); }
  double GetESGD19() const { return GetESGD(19); }
  double GetESGD20() const { return GetESGD(20); }
  double GetESGD21() const { return GetESGD(21); }
  double GetESGD22() const { return GetESGD(22); }
  double GetESGD23() const { return GetESGD(23); }
  double GetESGD24() const { return GetESGD(24); }
  double GetESGD25() const { return GetESGD(25); }
  double GetESGD26() const { return GetESGD(26); }
  double GetESGD27() const { return GetESGD(27); }
  double GetESGD28() const { return GetESGD(28); }
  double GetESGD29() const { return GetESGD(29); }
  double GetESGD30() const { return GetESGD(30); }

 protected:
  void BuildSQL() override;

 private:
  std::string FCODIGO_PRODUTO;
  std::int32_t FCODIGO_FILIAL = 0;
  bool FSyncItemOriginal = false;
};

// The platform product id of a SKU in an environment (INTEGRACAO_PRODUTOS,
// whose environment column is spelt ENVIROMENT), once per id.
class TOrvQryProductIDGet : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetSKU(std::string value) { FSKU = std::move(value); }
  void SetENVIROMENT_ID(std::int16_t value) { FENVIROMENT_ID = value; }

  std::int32_t GetPRODUTO_ID() const { return FieldAsIntegerOrZero(Fields(0)); }

 protected:
  void BuildSQL() override;

 private:
  std::string FSKU;
  std::int16_t FENVIROMENT_ID = 0;
};

// The position of a size label in the grid of a product (P_GRADE_POSICAO).
class TOrvQryItemSizePosition : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetTAMANHO(std::string value) { FTAMANHO = std::move(value); }
  void SetCODIGO_PRODUTO(std::string value) { FCODIGO_PRODUTO = std::move(value); }

  std::int32_t GetPOSICAO_GRADE() const { return FieldAsIntegerOrZero(Fields(0)); }

 protected:
  void BuildSQL() override;

 private:
  std::string FTAMANHO;
  std::string FCODIGO_PRODUTO;
};

// A product's own maximum discount beside the discounts the integration sets
// for its collection and for the product (0 when none is set).
class TOrvQryIntegrItemsDiscount : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetFILIAL(std::int32_t value) { FFILIAL = value; }
  void SetENVIRONMENT(std::int32_t value) { FENVIRONMENT = value; }
  void SetCODIGO_PRODUTO(std::string value) { FCODIGO_PRODUTO = std::move(value); }

  std::string GetCODIGO() const { return Fields(0).AsString(); }
  double GetDESCONTO_MAXIMO() const { return Fields(1).AsFloat(); }
  double GetPERCE_DESCONTO_COLECAO() const { return Fields(2).AsFloat(); }
  double GetPERCE_DESCONTO_PRODUTO() const { return Fields(3).AsFloat(); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FFILIAL = 0;
  std::int32_t FENVIRONMENT = 0;
  std::string FCODIGO_PRODUTO;
};

// Whether a product is on promotion and the price table of its promotion
// (0 when none is set).
class TOrvQryItemPromotion : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_PRODUTO(std::string value) { FCODIGO_PRODUTO = std::move(value); }

  bool GetPROMOCAO() const { return TrimText(Fields(0).AsString()) == "SIM"; }
  std::int32_t GetTAB_PROM() const { return FieldAsIntegerOrZero(Fields(1)); }
  TDateTime GetINICIO_PROMOCAO() const { return Fields(2).IsNull() ? 0 : Fields(2).AsDateTime(); }
  TDateTime GetTERMINO_PROMOCAO() const { return Fields(3).IsNull() ? 0 : Fields(3).AsDateTime(); }

 protected:
  void BuildSQL() override;

 private:
  std::string FCODIGO_PRODUTO;
};

// The stock the integration holds back for the product's collection.
class TOrvQryItemStockReducer : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetFILIAL(std::int32_t value) { FFILIAL = value; }
  void SetENVIRONMENT(std::int32_t value) { FENVIRONMENT = value; }
  void SetCODIGO_PRODUTO(std::string value) { FCODIGO_PRODUTO = std::move(value); }

  std::int32_t GetREDUTOR_ESTOQUE() const { return FieldAsIntegerOrZero(Fields(0)); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FFILIAL = 0;
  std::int32_t FENVIRONMENT = 0;
  std::string FCODIGO_PRODUTO;
};

}  // namespace orv
