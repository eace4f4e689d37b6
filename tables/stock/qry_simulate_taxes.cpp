#include "qry_simulate_taxes.h"

namespace orv {

void TOrvQrySimulateTaxes::InitializeParams() {
  FPESSOA = "J";
  FCONS_FINAL = "N";
  FNAO_CONTR = "N";
  FREGRA = 0;
  FVALOR_FRETE = FVALOR_SEGURO = FVALOR_DESPESAS = FVALOR_DESC = 0;
  FCALC_ICMS_DESP = "S";
  FCNAE_DEST.clear();
  FIND_IE = 1;
}

void TOrvQrySimulateTaxes::BuildSQL() {
  // a blank text goes as null, so CNAE_DEST is null unless given
  SQL() = {"select",
           "  ST.UF_SIGLA,",
           "  ST.ALIQ_ST_DEC3922011,",
           "  ST.MVA_ST,",
           "  ST.BC_IPI,",
           "  ST.ALIQ_IPI,",
           "  ST.IPI,",
           "  ST.BC_ICMS,",
           "  ST.ICMS,",
           "  ST.BC_ST,",
           "  ST.ST,",
           "  ST.ICMS_DESTINO_PARTILHA,",
           "  ST.ICMS_ORIGEM_PARTILHA,",
           "  ST.PERC_ICMS_PARTILHA,",
           "  ST.FUNDO_COMB_POBREZ",
           "",
           "from P_SIMULAR_TRIBUTOS_PRODUTO_UFS(" + SqlInteger(FCODIGO_FILIAL) + ", " + SqlString(FCODIGO_PRODUTO) +
               ", " + SqlString(FPESSOA) + ", " + SqlString(FCONS_FINAL) + ", " + SqlString(FNAO_CONTR) + ", " +
               SqlInteger(FREGRA) + ",",
           "  " + SqlFloat6(FVALOR_BASE) + ", " + SqlFloat6(FVALOR_FRETE) + ", " + SqlFloat6(FVALOR_SEGURO) + ", " +
               SqlFloat6(FVALOR_DESPESAS) + ", " + SqlFloat6(FVALOR_DESC) + ", " + SqlString(FCALC_ICMS_DESP) + ", " +
               SqlString(FCNAE_DEST) + ", " + SqlInteger(FIND_IE) + ") ST"};
}

}  // namespace orv
