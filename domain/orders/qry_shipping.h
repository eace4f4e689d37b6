#pragma once
// The shipping conference's queries: the items of an order with their shipping
// quantities, the sizes of one item, the shipping log, the order's totals, and
// the lookups a scan is tested against (serial code, an item's shipping
// balance, pledged quantity, physical stock, the pledge row of a bar code, the
// order's remaining quantity). Getters read the current row by position; null
// reads as 0, empty text or false.
//
// A size position counts 1 to 30; any other value selects the whole-product
// columns. A pledge is stored with position 0 unless it is 1 to 30
// (ShippingPledgePosition), and the balance joins the pledges by that same
// normalised position.
#include <cstdint>
#include <string>

#include "qry_catalog_base.h"

namespace orv {

// The position a pledge is stored and looked up with: 1 to 30 as it is, any
// other value 0.
std::int32_t ShippingPledgePosition(std::int32_t APosicaoGrade);

// Items of an order for the app, by product code.
class TOrvQryShipmentItems : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetCODIGO_PEDIDO(std::int32_t value) { FCODIGO_PEDIDO = value; }
  // Only the items whose stock is available.
  bool IsEstoqueDisponivel() const { return FIsEstoqueDisponivel; }
  void SetIsEstoqueDisponivel(bool value) { FIsEstoqueDisponivel = value; }

  std::int32_t GetSEQUENCIA_ITEM() const { return Int(0); }
  std::string GetITEM_ID() const { return Trimmed(1); }
  std::string GetCODIGO_ITEM() const { return Trimmed(2); }
  double GetQTDE_PEDIDO() const { return Dbl(3); }
  std::string GetUNIDADE_ITEM() const { return Trimmed(4); }
  std::string GetDESCRICAO_ITEM() const { return Trimmed(5); }
  std::int32_t GetCODIGO_GRADE_ITEM() const { return Int(6); }
  double GetQTDE_EXPEDICAO() const { return Dbl(7); }
  double GetQTDE_CANCELADA() const { return Dbl(8); }
  double GetQTDE_SALDO() const { return Dbl(9); }
  double GetESTOQUE_FISICO() const { return Dbl(10); }
  std::int32_t GetCODIGO_FILIAL() const { return Int(11); }
  std::string GetLOCALIZA_ITEM() const { return Trimmed(12); }
  std::string GetMARCA_ITEM() const { return Trimmed(13); }
  std::string GetIMAGEM48X48() const { return Trimmed(14); }
  double GetQTDE_EMPENHO() const { return Dbl(15); }
  std::string GetESTOQUE_GRADE() const { return Trimmed(16); }
  bool GetESTOQUE_DISPONIVEL() const { return Trimmed(17) == "S"; }
  bool GetESTOQUE_RESERVA() const { return Trimmed(18) == "S"; }
  bool GetRESERVA_LOTE() const { return Trimmed(19) == "X"; }
  std::int32_t GetEXPED_STATUS_ITEM() const { return Int(20); }
  std::string GetEXPED_OBSERVACOES() const { return Trimmed(21); }
  std::int32_t GetPTE_TIPO_ENTREGA_ITEM() const { return Int(22); }
  std::string GetPTE_TEITEM_DESCRICAO() const { return Trimmed(23); }
  std::int32_t GetPTE_TEITEM_DIAS_ENTREGA() const { return Int(24); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_PEDIDO = 0;
  bool FIsEstoqueDisponivel = false;
};

// The shipping log of an order, newest first. Texts as stored.
class TOrvQryShipmentLog : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetCODIGO_PEDIDO(std::int32_t value) { FCODIGO_PEDIDO = value; }

  std::int32_t GetEXPEDICAO_LOG_ID() const { return Int(0); }
  std::string GetEXPEDICAO_ID() const { return Text(1); }
  std::int32_t GetCODIGO_PEDIDO() const { return Int(2); }
  std::string GetCODIGO_PRODUTO() const { return Text(3); }
  std::string GetCODIGO_BARRAS() const { return Text(4); }
  std::int32_t GetCODIGO_USUARIO() const { return Int(5); }
  TDateTime GetDATA_REGISTRO() const { return Date(6); }
  std::string GetDESCRICAO_PRODUTO() const { return Text(7); }
  std::string GetUNIDADE_PRODUTO() const { return Text(8); }
  std::string GetNOME_USUARIO() const { return Text(9); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_PEDIDO = 0;
};

// The sizes of one order item (procedure P_EXPEDICAO_ITENS_GRADE).
class TOrvQryShipmentItemDetail : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetPEDIDO_ITEM_ID(std::string value) { FPEDIDO_ITEM_ID = std::move(value); }
  void SetCODIGO_PEDIDO(std::int32_t value) { FCODIGO_PEDIDO = value; }

  std::string GetGRADE() const { return Trimmed(0); }
  double GetQTDE_PED() const { return Dbl(1); }
  double GetQTDE_EXPED() const { return Dbl(2); }
  double GetQTDE_CANC() const { return Dbl(3); }
  double GetQTDE_SALDO() const { return Dbl(4); }
  double GetQTDE_ESTOQUE() const { return Dbl(5); }
  double GetQTDE_SEPARAR() const { return Dbl(6); }
  std::int32_t GetPOSICAO() const { return Int(7); }

 protected:
  void BuildSQL() override;

 private:
  std::string FPEDIDO_ITEM_ID;
  std::int32_t FCODIGO_PEDIDO = 0;
};

// The shipping totals of an order (every item with a quantity; pledges not
// yet registered).
class TOrvQryShipmentResume : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetCODIGO_PEDIDO(std::int32_t value) { FCODIGO_PEDIDO = value; }

  std::int32_t GetTOTAL_ITENS() const { return Int(0); }
  double GetQTDE_ITENS() const { return Dbl(1); }
  double GetQTDE_EXPEDICAO() const { return Dbl(2); }
  double GetQTDE_CANCEL() const { return Dbl(3); }
  double GetQTDE_SALDO() const { return Dbl(4); }
  double GetTOTAL_PRODUTO() const { return Dbl(5); }
  double GetTOTAL_EMPENHO() const { return Dbl(6); }
  double GetESTOQUE_DISPONIVEL() const { return Dbl(7); }
  double GetRESERVA_ESTOQUE_LOTE() const { return Dbl(8); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_PEDIDO = 0;
};

// A serial code and the order it is bound to; an empty code finds nothing.
class TOrvQrySerialCodeByID : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetCODIGO_SERIAL(std::string value) { FCODIGO_SERIAL = std::move(value); }

  std::string GetCODIGO_SERIAL() const { return Trimmed(0); }
  std::int32_t GetCODIGO_PEDIDO() const { return Int(1); }

 protected:
  void BuildSQL() override;

 private:
  std::string FCODIGO_SERIAL;
};

// The first order item of a product (by sequence) that still has something to
// ship at a size: ordered less shipped, less cancelled in production, less
// the pledges not yet registered. No row when nothing is left.
class TOrvQryShippingItemBalance : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetCODIGO_PEDIDO(std::int32_t value) { FCODIGO_PEDIDO = value; }
  void SetCODIGO_PRODUTO(std::string value) { FCODIGO_PRODUTO = std::move(value); }
  std::int32_t PosicaoGrade() const { return FPosicaoGrade; }
  void SetPosicaoGrade(std::int32_t value) { FPosicaoGrade = value; }

  std::string GetPEDIDO_ITEM_ID() const { return Trimmed(0); }
  double GetQUANTIDADE() const { return Dbl(1); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_PEDIDO = 0;
  std::string FCODIGO_PRODUTO;
  std::int32_t FPosicaoGrade = 0;
};

// The pledged quantity of an order item at a size, registered or not.
class TOrvQryShippingItemBalanPledged : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetPEDIDO_ITEM_ID(std::string value) { FPEDIDO_ITEM_ID = std::move(value); }
  void SetCODIGO_PEDIDO(std::int32_t value) { FCODIGO_PEDIDO = value; }
  std::int32_t PosicaoGrade() const { return FPosicaoGrade; }
  void SetPosicaoGrade(std::int32_t value) { FPosicaoGrade = value; }

  double GetQUANTIDADE() const { return Dbl(0); }

 protected:
  void BuildSQL() override;

 private:
  std::string FPEDIDO_ITEM_ID;
  std::int32_t FCODIGO_PEDIDO = 0;
  std::int32_t FPosicaoGrade = 0;
};

// The physical stock of a product at a branch, of one size or of the whole.
class TOrvQryItemInventoryByPos : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetCODIGO_PRODUTO(std::string value) { FCODIGO_PRODUTO = std::move(value); }
  void SetCODIGO_FILIAL(std::int32_t value) { FCODIGO_FILIAL = value; }
  std::int32_t PosicaoGrade() const { return FPosicaoGrade; }
  void SetPosicaoGrade(std::int32_t value) { FPosicaoGrade = value; }

  double GetESTOQUE_FISICO() const { return Dbl(0); }

 protected:
  void BuildSQL() override;

 private:
  std::string FCODIGO_PRODUTO;
  std::int32_t FCODIGO_FILIAL = 0;
  std::int32_t FPosicaoGrade = 0;
};

// The first pledge row of a bar code, within an order item when one is given
// and within an order above 0.
class TOrvQryShippingItemBalanPledgedByBarCode : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetPEDIDO_ITEM_ID(std::string value) { FPEDIDO_ITEM_ID = std::move(value); }
  void SetCODIGO_PEDIDO(std::int32_t value) { FCODIGO_PEDIDO = value; }
  void SetCODIGO_BARRAS(std::string value) { FCODIGO_BARRAS = std::move(value); }

  std::string GetCODIGO_BARRAS() const { return Trimmed(0); }
  std::int32_t GetCODIGO_USUARIO() const { return Int(1); }
  std::string GetNOME_USUARIO() const { return Trimmed(2); }
  TDateTime GetDATA_REGISTRO() const { return Date(3); }
  std::int32_t GetCODIGO_PEDIDO() const { return Int(4); }

 protected:
  void BuildSQL() override;

 private:
  std::string FPEDIDO_ITEM_ID;
  std::int32_t FCODIGO_PEDIDO = 0;
  std::string FCODIGO_BARRAS;
};

// What is left to ship of an order (items with a shipping row only), to tell
// when its shipment is complete. An order without items gives nulls (0).
class TOrvQryTotalExpedition : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetCODIGO_PEDIDO(std::int32_t value) { FCODIGO_PEDIDO = value; }

  std::int32_t GetTITEM_PE() const { return Int(0); }
  double GetTQTDE_PE() const { return Dbl(1); }
  double GetTQTDE_CO() const { return Dbl(2); }
  double GetVEPC_QTDE() const { return Dbl(3); }
  double GetTQTDE_DF() const { return Dbl(4); }
  double GetTOTAL_PRODUTO() const { return Dbl(5); }
  double GetESTOQUE_DISPONIVEL() const { return Dbl(6); }
  double GetRESERVA_ESTOQUE_LOTE() const { return Dbl(7); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_PEDIDO = 0;
};

}  // namespace orv
