#pragma once
// The taxes of one product sold from one branch, per destination state, as
// the ERP's procedure P_SIMULAR_TRIBUTOS_PRODUTO_UFS works them out. The
// branch, the product and the base value are the caller's; the other inputs
// start as a company (PESSOA "J") that is no final consumer and pays ICMS,
// with ICMS on expenses ("S") and nothing for freight, insurance, expenses or
// discount.
#include <cstdint>
#include <string>
#include <string_view>

#include "db_query_base.h"

namespace orv {

class TOrvQrySimulateTaxes : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_FILIAL(std::int32_t value) { FCODIGO_FILIAL = value; }
  void SetCODIGO_PRODUTO(std::string_view value) { FCODIGO_PRODUTO = value; }
  void SetPESSOA(std::string_view value) { FPESSOA = value; }
  void SetCONS_FINAL(std::string_view value) { FCONS_FINAL = value; }
  void SetNAO_CONTR(std::string_view value) { FNAO_CONTR = value; }
  void SetREGRA(std::int32_t value) { FREGRA = value; }
  void SetVALOR_BASE(double value) { FVALOR_BASE = value; }
  void SetVALOR_FRETE(double value) { FVALOR_FRETE = value; }
  void SetVALOR_SEGURO(double value) { FVALOR_SEGURO = value; }
  void SetVALOR_DESPESAS(double value) { FVALOR_DESPESAS = value; }
  void SetVALOR_DESC(double value) { FVALOR_DESC = value; }
  void SetCALC_ICMS_DESP(std::string_view value) { FCALC_ICMS_DESP = value; }
  void SetCNAE_DEST(std::string_view value) { FCNAE_DEST = value; }
  void SetIND_IE(std::int32_t value) { FIND_IE = value; }

  // The current row, in the order of the select list.
  std::string GetUF_SIGLA() const { return Fields(0).AsString(); }
  double GetALIQ_ST_DEC3922011() const { return Fields(1).AsFloat(); }
  double GetMVA_ST() const { return Fields(2).AsFloat(); }
  double GetBC_IPI() const { return Fields(3).AsFloat(); }
  double GetALIQ_IPI() const { return Fields(4).AsFloat(); }
  double GetIPI() const { return Fields(5).AsFloat(); }
  double GetBC_ICMS() const { return Fields(6).AsFloat(); }
  double GetICMS() const { return Fields(7).AsFloat(); }
  double GetBC_ST() const { return Fields(8).AsFloat(); }
  double GetST() const { return Fields(9).AsFloat(); }
  double GetICMS_DESTINO_PARTILHA() const { return Fields(10).AsFloat(); }
  double GetICMS_ORIGEM_PARTILHA() const { return Fields(11).AsFloat(); }
  double GetPERC_ICMS_PARTILHA() const { return Fields(12).AsFloat(); }
  double GetFUNDO_COMB_POBREZ() const { return Fields(13).AsFloat(); }

 protected:
  void InitializeParams() override;
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_FILIAL = 0;
  std::string FCODIGO_PRODUTO;
  std::string FPESSOA;
  std::string FCONS_FINAL;
  std::string FNAO_CONTR;
  std::int32_t FREGRA = 0;
  double FVALOR_BASE = 0;
  double FVALOR_FRETE = 0;
  double FVALOR_SEGURO = 0;
  double FVALOR_DESPESAS = 0;
  double FVALOR_DESC = 0;
  std::string FCALC_ICMS_DESP;
  std::string FCNAE_DEST;
  std::int32_t FIND_IE = 0;
};

}  // namespace orv
