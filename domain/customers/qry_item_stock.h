#pragma once
// The paged stock lists of the catalogue: SKU variants with stock and price
// (view VWS_PRODUTOS_API, the user's branches only), the products made
// inactive, the stock balances of a branch (procedure
// P_SALDO_ESTOQUE_INTEGRACAO), the stock per grid size of active products,
// and the produced serial numbers with their products, each with its counting
// twin where a total is reported. A date filter of 0 compares with null and
// selects nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "qry_catalog_base.h"

namespace orv {

// Tabelas keeps only its whole numbers; with none, every price table.
class TOrvQryCatalogVariantSimple : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetI_DATA_ATUALIZA(TDateTime value) { FI_DATA_ATUALIZA = value; }
  void SetUserID(std::int64_t value) { FUserID = value; }
  void SetTabelas(std::string value) { FTabelas = std::move(value); }

  std::string GetCODIGO_PRODUTO() const { return Text(0); }
  std::string GetCODIGO_SKU() const { return Text(1); }
  std::string GetREFERENCIA() const { return Text(2); }
  std::string GetDESCRICAO_PRODUTO() const { return Text(3); }
  std::string GetCODIGO_COR() const { return Text(4); }
  TDateTime GetDATA_CADASTRO() const { return Date(5); }
  TDateTime GetDATA_ATUALIZACAO() const { return Date(6); }
  std::string GetDESCRICAO_COR() const { return Text(7); }
  std::string GetTAMANHO() const { return Text(8); }
  double GetSALDO_ESTOQUE() const { return Dbl(9); }
  std::int32_t GetFILIAL_ESTOQUE() const { return Int(10); }
  std::int32_t GetTABELA_PRECO() const { return Int(11); }
  double GetPRECO_VENDA() const { return Dbl(12); }

 protected:
  void BuildSQL() override;

 private:
  TDateTime FI_DATA_ATUALIZA = 0;
  std::int64_t FUserID = 0;
  std::string FTabelas;
};

class TOrvQryItemsInactive : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetDATE_UPDATE(TDateTime value) { FDATE_UPDATE = value; }

  std::string GetCODIGO_PRODUTO() const { return Text(0); }

 protected:
  void BuildSQL() override;

 private:
  TDateTime FDATE_UPDATE = 0;
};

class TOrvQryItemsInactiveCount : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetDATE_UPDATE(TDateTime value) { FDATE_UPDATE = value; }

  std::int32_t GetCOUNT() const { return Int(0); }

 protected:
  void BuildSQL() override;

 private:
  TDateTime FDATE_UPDATE = 0;
};

// The branch and date both stock classes pass to the procedure.
class TOrvQryItemsStockBase : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetFILIAL(std::int32_t value) { FFILIAL = value; }
  void SetDATE_UPDATE(TDateTime value) { FDATE_UPDATE = value; }

 protected:
  // "from P_SALDO_ESTOQUE_INTEGRACAO(<branch>, <date>, 'N') SD"
  std::string FromProcedure() const;

  std::int32_t FFILIAL = 0;
  TDateTime FDATE_UPDATE = 0;
};

class TOrvQryItemsStock : public TOrvQryItemsStockBase {
 public:
  using TOrvQryItemsStockBase::TOrvQryItemsStockBase;

  std::int32_t GetFILIAL() const { return Int(0); }
  std::string GetPRODUTO() const { return Trimmed(1); }
  std::string GetSKU() const { return Trimmed(2); }
  double GetESTOQUE() const { return Dbl(3); }
  std::string GetSINCRONIZAR() const { return Trimmed(4); }
  std::int16_t GetGERENCIA_ESTOQUE() const { return Small(5); }

 protected:
  void BuildSQL() override;
};

class TOrvQryItemsStockCount : public TOrvQryItemsStockBase {
 public:
  using TOrvQryItemsStockBase::TOrvQryItemsStockBase;

  std::int32_t GetCOUNT() const { return Int(0); }

 protected:
  void BuildSQL() override;
};

// Stock of active products per grid size: one row per product, the balances
// of CODIGO_FILIAL or, without one (0 or less), summed over every branch.
// The group condition (CODIGO_GRUPO above 0) sits inside the product join.
class TOrvQryItemsStockList : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetCODIGO_GRUPO(std::int32_t value) { FCODIGO_GRUPO = value; }
  void SetCODIGO_FILIAL(std::int32_t value) { FCODIGO_FILIAL = value; }
  void SetCODIGO_PRODUTO(std::string value) { FCODIGO_PRODUTO = std::move(value); }
  void SetREFERENCIA_PRODUTO(std::string value) { FREFERENCIA_PRODUTO = std::move(value); }

  std::string GetPRODUTO() const { return Text(0); }
  std::int32_t GetFILIAL_COD() const { return Int(1); }
  std::string GetESTOQUE_GRADE() const { return Text(2); }
  std::string GetDESCRICAO() const { return Text(3); }
  std::string GetUNIDADE() const { return Text(4); }
  // Position 1 to 30.
  double GetESGD(int position) const { return Dbl(4 + static_cast<std::size_t>(position)); }
  std::string GetGRADE(int position) const { return Text(34 + static_cast<std::size_t>(position)); }
  double GetESTOQUE_ATUAL() const { return Dbl(65); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_GRUPO = 0;
  std::int32_t FCODIGO_FILIAL = 0;
  std::string FCODIGO_PRODUTO;
  std::string FREFERENCIA_PRODUTO;
};

// Serials of EXPEDICAO_SERIAL from lot LoteInicial on (above 0) and, with a
// starting serial other than "0", from SerialInicial to SerialFinal (an
// empty or "0" end is the highest serial, 23 nines), or exactly SerialInicial
// when both are the same.
class TOrvQrySerialBarCodeBase : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetSerialInicial(std::string value) { FSerialInicial = std::move(value); }
  void SetLoteInicial(std::int32_t value) { FLoteInicial = value; }
  void SetSerialFinal(std::string value) { FSerialFinal = std::move(value); }
  const std::string& SerialFinal() const { return FSerialFinal; }

  static constexpr const char* kLastSerial = "99999999999999999999999";

 protected:
  // Puts the highest serial in an empty or "0" end; the lot and serial lines.
  std::vector<std::string> RangeLines();

 private:
  std::string FSerialInicial;
  std::int32_t FLoteInicial = 0;
  std::string FSerialFinal;
};

class TOrvQrySerialBarCode : public TOrvQrySerialBarCodeBase {
 public:
  using TOrvQrySerialBarCodeBase::TOrvQrySerialBarCodeBase;

  std::string GetSERIAL_ID() const { return Text(0); }
  std::string GetCODIGO_BARRAS() const { return Text(1); }
  std::string GetCODIGO_PRODUTO() const { return Text(2); }
  std::string GetDESCRICAO_PRODUTO() const { return Text(3); }
  std::string GetMARCA_PRODUTO() const { return Text(4); }
  std::int32_t GetCODIGO_GRUPO_PRODUTO() const { return Int(5); }
  std::string GetDESCR_GRUPO_PRODUTO() const { return Text(6); }
  TDateTime GetDATA_INICIO_PRODUTO() const { return Date(7); }
  TDateTime GetDATA_TERMINO_PRODUTO() const { return Date(8); }
  double GetPRODUTO_PONTUACAO() const { return Dbl(9); }

 protected:
  void BuildSQL() override;
};

// Its statement goes to the debug file "TOrvQrySerialBarCodeCount.sql".
class TOrvQrySerialBarCodeCount : public TOrvQrySerialBarCodeBase {
 public:
  using TOrvQrySerialBarCodeBase::TOrvQrySerialBarCodeBase;

  std::int32_t GetCOUNT() const { return Int(0); }

 protected:
  void BuildSQL() override;
};

}  // namespace orv
