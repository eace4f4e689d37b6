#pragma once
// Small catalogue lookups, one question each about a product: its main data,
// the product and grid position of a bar code, the grid position of a
// platform SKU (product code, "-", size label), its prices per price table,
// the unit values of its grid positions per table, its sizes, its e-commerce
// images, the units of measurement, the sales app's collections, the facts
// that decide whether it may be sold, and the names of price tables.
//
// A code filter compares through SqlString: blank finds nothing. The price
// table lists (LISTA_TABELAS, CODIGO_LIST) keep only their whole numbers;
// a list with none restricts nothing.
#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "qry_catalog_base.h"

namespace orv {

class TOrvQryItemByCodeMain : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetCODIGO_PRODUTO(std::string value) { FCODIGO_PRODUTO = std::move(value); }

  std::string GetCODIGO() const { return Text(0); }
  std::string GetDESCRICAO() const { return Text(1); }
  std::string GetUNIDADE() const { return Text(2); }
  std::int32_t GetGRADE() const { return Int(3); }
  std::string GetCORES() const { return Text(4); }

 protected:
  void BuildSQL() override;

 private:
  std::string FCODIGO_PRODUTO;
};

// A blank bar code compares with an empty text.
class TOrvQryItemByBarCode : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetCODIGOBARRAS(std::string value) { FCODIGOBARRAS = std::move(value); }

  std::string GetPRODUTO() const { return Trimmed(0); }
  std::int32_t GetCODIGO_GRADE() const { return Int(1); }
  std::int32_t GetPOSICAO_GRADE() const { return Int(2); }
  std::string GetTAMANHO_GRADE() const { return Trimmed(3); }

 protected:
  void BuildSQL() override;

 private:
  std::string FCODIGOBARRAS;
};

// The grid position and the product of the first bar code row spelling the
// SKU (product, "-", size).
class TOrvQryAttributePositionBySKU : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetSKU(std::string value) { FSKU = std::move(value); }

  std::int32_t GetGRADE() const { return Int(0); }
  std::string GetPRODUTO() const { return Trimmed(1); }

 protected:
  void BuildSQL() override;

 private:
  std::string FSKU;
};

// One row per price table above 0 and distinct value of the product.
class TOrvQryItemsPrices : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetPRODUTO(std::string value) { FPRODUTO = std::move(value); }
  void SetLISTA_TABELAS(std::string value) { FLISTA_TABELAS = std::move(value); }

  std::int32_t GetCODIGO_TABELA() const { return Int(0); }
  std::string GetDESCRICAO_TABELA() const { return Text(1); }
  double GetVALORFMT() const { return Dbl(2); }

 protected:
  void BuildSQL() override;

 private:
  std::string FPRODUTO;
  std::string FLISTA_TABELAS;
};

// The unit value of each grid position ("GD01" to "GD30") per price table,
// with the position's size label (null for another POSICAO).
class TOrvQryGridTableAddition : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetCODIGO_GRADE(std::int32_t value) { FCODIGO_GRADE = value; }

  std::int32_t GetTABELA() const { return Int(0); }
  std::string GetPOSICAO() const { return Text(1); }
  double GetVALOR_UNITARIO() const { return Dbl(2); }
  std::string GetTAMANHO() const { return Text(3); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_GRADE = 0;
};

// The sizes of the product's grid (procedure P_GRADE_TAMANHOS_PRODUTOS).
class TOrvQryItemAttributesValues : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetCODIGO_PRODUTO(std::string value) { FCODIGO_PRODUTO = std::move(value); }

  std::string GetPRODUTO() const { return Trimmed(0); }
  std::string GetCODIGO_BARRAS() const { return Trimmed(1); }
  std::string GetCODIGO_GERADO() const { return Trimmed(2); }
  std::int32_t GetGRADE() const { return Int(3); }
  std::int32_t GetPOSICAO() const { return Int(4); }
  std::string GetTAMANHO() const { return Trimmed(5); }

 protected:
  void BuildSQL() override;

 private:
  std::string FCODIGO_PRODUTO;
};

// The product's photo (with IsPhoto) and its number of active e-commerce images.
class TOrvQryItemWithImages : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetCODIGO_PRODUTO(std::string value) { FCODIGO_PRODUTO = std::move(value); }
  bool IsPhoto = true;

  std::string GetIMAGEM() const { return Bytes(1); }
  std::int32_t GetCOUNT_IMAGENS() const { return Int(2); }
  bool IsIMAGEM() const { return true; }

 protected:
  void BuildSQL() override;

 private:
  std::string FCODIGO_PRODUTO;
};

class TOrvQryItemImages : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetCODIGO_PRODUTO(std::string value) { FCODIGO_PRODUTO = std::move(value); }

  std::string GetPRODUTO() const { return Text(0); }
  std::int32_t GetORDEM() const { return Int(1); }
  std::int32_t GetPRODUTO_IMAGEM() const { return Int(2); }
  std::string GetDESCRICAO() const { return Text(3); }
  std::int16_t GetATIVO() const { return Small(4); }
  std::string GetARQUIVO_INTEGRACAO() const { return Text(5); }
  std::string GetIMAGEM() const { return Bytes(6); }
  std::unique_ptr<std::istream> GetIMAGEM_MS() const { return CreateBlobStream(Fields(6)); }
  std::int16_t GetTIPO() const { return Small(7); }

 protected:
  void BuildSQL() override;

 private:
  std::string FCODIGO_PRODUTO;
};

class TOrvQryUnitsOfMeasurement : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;

  std::string GetCODIGO_UNI_MED() const { return Text(0); }
  std::string GetDESCRICAO_UNI_MED() const { return Text(1); }

 protected:
  void BuildSQL() override;
};

// Collections of the sales app (ORVREP = 1).
class TOrvQryActiveCollections : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;

  std::int32_t GetCODIGO() const { return Int(0); }

 protected:
  void BuildSQL() override;
};

// Whether a product may be sold on DATA_ATUAL: its active flag (N when kept
// from the apps), base reference, a blocking warning valid that day with its
// note, its collection's sales-app flag and its e-commerce sync flag.
class TOrvQryItemValidate : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetDATA_ATUAL(TDateTime value) { FDATA_ATUAL = value; }
  void SetCODIGO_PRODUTO(std::string value) { FCODIGO_PRODUTO = std::move(value); }

  std::string GetATIVO() const { return Text(0); }
  std::string GetREFERENCIA_BASE() const { return Text(1); }
  std::int32_t GetPRODUTO_AVISO_BLOQUEAR() const { return Int(2); }
  std::string GetPRODUTO_AVISO_OBS() const { return Text(3); }
  std::int32_t GetCOLECAO_ORVREP() const { return Int(4); }
  std::string GetPRODUTO_SINCRONIZAR() const { return Text(5); }

 protected:
  void BuildSQL() override;

 private:
  TDateTime FDATA_ATUAL = 0;
  std::string FCODIGO_PRODUTO;
};

// Price tables above 0, only those of CODIGO_LIST when it names any.
class TOrvQryPriceList : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetCODIGO_LIST(std::string value) { FCODIGO_LIST = std::move(value); }

  std::int32_t GetCODIGO_TABELA() const { return Int(0); }
  std::string GetDESCRICAO_TABELA() const { return Text(1); }

 protected:
  void BuildSQL() override;

 private:
  std::string FCODIGO_LIST;
};

}  // namespace orv
