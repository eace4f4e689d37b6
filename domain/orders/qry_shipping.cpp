/*
 * Builds the statements that follow an order through shipping: its items, log and totals, the
 * balance still to ship, and the pledges and stock behind it. Pledges not yet registered are kept
 * apart from the shipped quantity, so the item balance subtracts both. The queries that take a
 * size position share one rule: a position within the grid means that size, and anything else the
 * item as a whole. The order totals share joins and a stock expression that rely on the aliases
 * PE, EX and VEPC.
 */
#include "qry_shipping.h"

#include <vector>

#include "sql_text.h"

namespace orv {
namespace {

bool IsGridPosition(std::int32_t position) { return position >= 1 && position <= kGridPositions; }

// Unregistered pledges of the order item, summed: a registered pledge is
// already in the shipped quantity.
const char* const kPendingPledges[] = {
    "  sum((select sum(VEE.QUANTIDADE)",
    "       from VWS_EXPEDICAO_EMPENHO VEE",
    "       where VEE.CODIGO_PEDIDO = PE.PEDIDO",
    "       and VEE.EXPEDICAO = PE.CODIGO",
    "       and VEE.REGISTRADO = 0",
    "       group by VEE.CODIGO_PEDIDO, VEE.EXPEDICAO, VEE.REGISTRADO)) as TOTAL_EMPENHO,",
};

// With 10 ordered, 4 shipped and 1 cancelled, a line adds 5 if its status row has
// ESTOQUE_DISPONIVEL 1; otherwise, or with no status row, it adds 0.
const char* const kAvailableStock =
    "  sum((case when (PESI.ESTOQUE_DISPONIVEL = 1) then coalesce(PE.QTDE,0) - coalesce(EX.QTDE,0) - "
    "coalesce(VEPC.QTDE,0) else 0.00 end)) as ESTOQUE_DISPONIVEL,";

// The three joins the order totals share after EXPEDICAO.
const char* const kTotalsJoins[] = {
    "left join VWS_EXPEDICAO_PPCP_CANC VEPC on (PE.CODIGO = VEPC.PED_CORP and PE.PEDIDO = VEPC.PEDIDO and "
    "PE.PRODUTO = VEPC.PRODUTO)",
    "left join PEDIDO_EXPEDICAO_STATUS_ITENS PESI on (PE.PEDIDO = PESI.CODIGO_PEDIDO and PE.CODIGO = PESI.PED_CORP)",
    "left join EXPEDICAO_RESERVA RES on (PE.CODIGO = RES.PED_CORP and PE.PEDIDO = RES.PEDIDO)",
};

}  // namespace

// Keeps a position of the grid and turns every other value into 0, the form the balance query
// compares with VEE.POSICAO.
std::int32_t ShippingPledgePosition(std::int32_t APosicaoGrade) {
  return IsGridPosition(APosicaoGrade) ? APosicaoGrade : 0;
}

void TOrvQryShipmentItems::BuildSQL() {
  SQL() = {"select",
           "  VPEI.SEQUENCIA_ITEM,",
           "  VPEI.ITEM_ID,",
           "  VPEI.CODIGO_ITEM,",
           "  VPEI.QTDE_PEDIDO,",
           "  VPEI.UNIDADE_ITEM,",
           "  VPEI.DESCRICAO_ITEM,",
           "  VPEI.CODIGO_GRADE_ITEM,",
           "  VPEI.QTDE_EXPEDICAO,",
           "  VPEI.QTDE_CANCELADA,",
           "  VPEI.QTDE_SALDO,",
           "  VPEI.ESTOQUE_FISICO,",
           "  VPEI.CODIGO_FILIAL,",
           "  VPEI.LOCALIZA_ITEM,",
           "  VPEI.MARCA_ITEM,",
           "  VPEI.IMAGEM48X48,",
           "  VPEI.QTDE_EMPENHO,",
           "  VPEI.ESTOQUE_GRADE,",
           "  VPEI.ESTOQUE_DISPONIVEL,",
           "  VPEI.ESTOQUE_RESERVA,",
           "  VPEI.RESERVA_LOTE,",
           "  VPEI.EXPED_STATUS_ITEM,",
           "  VPEI.EXPED_OBSERVACOES,",
           "  VWTE.PTE_TIPO_ENTREGA_ITEM,",
           "  VWTE.PTE_TEITEM_DESCRICAO,",
           "  VWTE.PTE_TEITEM_DIAS_ENTREGA",
           "from VWS_PEDIDO_EXPEDICAO_ITENS VPEI",
           "left join VWS_PRODUTO_TIPO_ENTRADA VWTE on (VPEI.CODIGO_ITEM = VWTE.PTE_CODIGO_PRODUTO)",
           "where VPEI.CODIGO_PEDIDO = " + SqlInteger(FCODIGO_PEDIDO)};
  if (FIsEstoqueDisponivel) SQL().push_back("and VPEI.ESTOQUE_DISPONIVEL = 'S'");
  SQL().push_back("order by VPEI.CODIGO_PEDIDO, VPEI.CODIGO_ITEM");
}

// Sorted by descending log id, so the highest id comes first; the later keys would matter only
// between equal ids.
void TOrvQryShipmentLog::BuildSQL() {
  SQL() = {"select",
           "  VEL.EXPEDICAO_LOG_ID,",
           "  VEL.EXPEDICAO_ID,",
           "  VEL.CODIGO_PEDIDO,",
           "  VEL.CODIGO_PRODUTO,",
           "  VEL.CODIGO_BARRAS,",
           "  VEL.CODIGO_USUARIO,",
           "  VEL.DATA_REGISTRO,",
           "  VEL.DESCRICAO_PRODUTO,",
           "  VEL.UNIDADE_PRODUTO,",
           "  VEL.NOME_USUARIO",
           "from VWS_EXPEDICAO_LOG VEL",
           "where VEL.CODIGO_PEDIDO = " + SqlInteger(FCODIGO_PEDIDO),
           "order by",
           "  VEL.EXPEDICAO_LOG_ID desc,",
           "  VEL.CODIGO_PEDIDO,",
           "  VEL.CODIGO_PRODUTO,",
           "  VEL.CODIGO_USUARIO"};
}

void TOrvQryShipmentItemDetail::BuildSQL() {
  // Selects from a stored procedure: the item id goes first as text, the order number second as an
  // integer.
  SQL() = {"select",
           "  PEIG.GRADE,",
           "  PEIG.QTDE_PED,",
           "  PEIG.QTDE_EXPED,",
           "  PEIG.QTDE_CANC,",
           "  PEIG.QTDE_SALDO,",
           "  PEIG.QTDE_ESTOQUE,",
           "  PEIG.QTDE_SEPARAR,",
           "  PEIG.POSICAO",
           "from P_EXPEDICAO_ITENS_GRADE(" + SqlString(FPEDIDO_ITEM_ID) + ", " + SqlInteger(FCODIGO_PEDIDO) +
               ") PEIG"};
}

// Totals the lines of one order. The plain sums skip the nulls of unmatched joins, while the
// balance needs coalesce so that one null doesn't lose the whole line.
void TOrvQryShipmentResume::BuildSQL() {
  // TOTAL_PRODUTO rounds each line before adding: two lines of 1.6 shipped at 0.33 are 0.53 each
  // and give 1.06, where the unrounded sum is 1.056.
  std::vector<std::string> sql = {"select",
                                  "  count(*) as TOTAL_ITENS,",
                                  "  sum(PE.QTDE) as QTDE_ITENS,",
                                  "  sum(EX.QTDE) as QTDE_EXPEDICAO,",
                                  "  sum(VEPC.QTDE) as QTDE_CANCEL,",
                                  "  sum(PE.QTDE - coalesce(EX.QTDE,0) - coalesce(VEPC.QTDE,0)) as QTDE_SALDO,",
                                  "  sum(round(EX.QTDE * PE.VALOR, 2)) as TOTAL_PRODUTO,"};
  sql.insert(sql.end(), std::begin(kPendingPledges), std::end(kPendingPledges));
  sql.push_back(kAvailableStock);
  sql.push_back("  sum(RES.QTDE) as RESERVA_ESTOQUE_LOTE");
  sql.push_back("from PED_CORP PE");
  // The left join keeps lines without an EXPEDICAO row in the count and in the balance.
  sql.push_back("left join EXPEDICAO EX on (PE.CODIGO = EX.PRODUTO and PE.PEDIDO = EX.PEDIDO)");
  sql.insert(sql.end(), std::begin(kTotalsJoins), std::end(kTotalsJoins));
  sql.push_back("where PE.PEDIDO = " + SqlInteger(FCODIGO_PEDIDO));
  sql.push_back("and PE.QTDE > 0");
  sql.push_back("group by PE.PEDIDO");
  SQL() = std::move(sql);
}

void TOrvQrySerialCodeByID::BuildSQL() {
  SQL() = {"select",
           "  ES.CODIGO as CODIGO_SERIAL,",
           "  ES.PEDIDO as CODIGO_PEDIDO",
           "from EXPEDICAO_SERIAL ES",
           "where ES.CODIGO = " + SqlString(FCODIGO_SERIAL),
           "order by ES.CODIGO"};
}

// Finds the first line of the product in the order that still has something to ship, for one size
// or for the whole item. No row comes back when no line has a balance above 0.
void TOrvQryShippingItemBalance::BuildSQL() {
  const bool sized = IsGridPosition(FPosicaoGrade);
  const std::string size = TwoDigits(FPosicaoGrade);
  // PED_CORP names its size columns without a leading zero, the other two with one: position 7
  // reads PE.GD7, EX.GD07 and VEPC.GD07.
  const std::string ordered = sized ? "PE.GD" + std::to_string(FPosicaoGrade) : "PE.QTDE";
  const std::string shipped = sized ? "EX.GD" + size : "EX.QTDE";
  const std::string cancelled = sized ? "VEPC.GD" + size : "VEPC.QTDE";
  // With 10 ordered, 4 shipped, 1 cancelled and 2 in unregistered pledges the balance is 3. The
  // pledge sum is an aggregate, so the other quantities must be in the group by and the test for a
  // positive balance in the having.
  const std::string balance = "( coalesce(" + ordered + ",0) - coalesce(" + shipped + ",0) - coalesce(" + cancelled +
                              ",0) - coalesce(sum(VEE.QUANTIDADE),0) )";
  SQL() = {"select first 1 skip 0",
           "  PE.CODIGO as PEDIDO_ITEM_ID,",
           "  " + balance + " as QUANTIDADE",
           "from PED_CORP PE",
           "inner join EXPEDICAO EX on (EX.PRODUTO = PE.CODIGO)",
           "left join VWS_EXPEDICAO_PPCP_CANC VEPC on (PE.CODIGO = VEPC.PED_CORP and PE.PEDIDO = VEPC.PEDIDO and "
           "PE.PRODUTO = VEPC.PRODUTO)",
           // pledges are stored with their position normalised, and counted until registered
           "left join VWS_EXPEDICAO_EMPENHO VEE on (PE.CODIGO = VEE.EXPEDICAO and VEE.CODIGO_PEDIDO = PE.PEDIDO and "
           "VEE.POSICAO = " +
               SqlInteger(ShippingPledgePosition(FPosicaoGrade)) + " and VEE.REGISTRADO = 0)",
           "where PE.PEDIDO = " + SqlInteger(FCODIGO_PEDIDO),
           "and PE.PRODUTO = " + SqlString(FCODIGO_PRODUTO),
           "group by PE.SEQ, PE.CODIGO, PE.PEDIDO, PE.PRODUTO, " + ordered + "," + shipped + ", " + cancelled,
           "having " + balance + " > 0",
           "order by PE.SEQ, PE.CODIGO, PE.PEDIDO, PE.PRODUTO"};
}

// Sums the pledges of one item and size, registered or not, since REGISTRADO isn't tested here.
void TOrvQryShippingItemBalanPledged::BuildSQL() {
  SQL() = {"select sum(EE.QUANTIDADE)", "from EXPEDICAO_EMPENHO EE",
           "where EE.EXPEDICAO = " + SqlString(FPEDIDO_ITEM_ID), "and EE.CODIGO_PEDIDO = " + SqlInteger(FCODIGO_PEDIDO)};
  // Without a size, a null position counts the same as 0.
  if (IsGridPosition(FPosicaoGrade))
    SQL().push_back("and EE.POSICAO = " + SqlInteger(FPosicaoGrade));
  else
    SQL().push_back("and coalesce(EE.POSICAO,0) = 0");
  // Because of the grouping, no pledge means no row rather than a null sum.
  SQL().push_back("group by EE.EXPEDICAO, EE.CODIGO_PEDIDO");
}

void TOrvQryItemInventoryByPos::BuildSQL() {
  // Position 7 reads PEG.ESGD07, and a position outside the grid reads EST_ATUAL; with the left
  // join, a stock row without sizes stays and its size quantity is null.
  SQL() = {"select",
           IsGridPosition(FPosicaoGrade) ? "  PEG.ESGD" + TwoDigits(FPosicaoGrade) + " as ESTOQUE_FISICO"
                                         : std::string("  PE.EST_ATUAL as ESTOQUE_FISICO"),
           "from PROD_EST PE",
           "left join PROD_EST_GRADE PEG on (PE.CODIGO = PEG.CODIGO)",
           "where PE.PRODUTO = " + SqlString(FCODIGO_PRODUTO),
           "and PE.FILIAL_COD = " + SqlInteger(FCODIGO_FILIAL),
           "order by PE.PRODUTO, PE.FILIAL_COD, PE.CODIGO"};
}

void TOrvQryShippingItemBalanPledgedByBarCode::BuildSQL() {
  // One row at most: if several pledges carry the bar code, the sort below picks the one with the
  // lowest item id, then the lowest order number.
  SQL() = {"select first 1 skip 0",
           "  VEE.CODIGO_BARRAS,",
           "  VEE.CODIGO_USUARIO,",
           "  VEE.NOME_USUARIO,",
           "  VEE.DATA_REGISTRO,",
           "  VEE.CODIGO_PEDIDO",
           "from VWS_EXPEDICAO_EMPENHO VEE",
           "where VEE.CODIGO_BARRAS = " + SqlString(FCODIGO_BARRAS)};
  // Both narrowing filters are optional: a blank item id or an order number of 0 or less leaves
  // its line out.
  if (!TrimText(FPEDIDO_ITEM_ID).empty()) SQL().push_back("and VEE.EXPEDICAO = " + SqlString(FPEDIDO_ITEM_ID));
  if (FCODIGO_PEDIDO > 0) SQL().push_back("and VEE.CODIGO_PEDIDO = " + SqlInteger(FCODIGO_PEDIDO));
  SQL().push_back("order by VEE.EXPEDICAO, VEE.CODIGO_PEDIDO, VEE.CODIGO_BARRAS");
}

// Differs from the resume above in that the inner join counts only lines with an EXPEDICAO row and
// TOTAL_PRODUTO isn't rounded. Without a group by it gives one row even for an order with no
// lines, with a count of 0 and null sums, where the resume gives none.
void TOrvQryTotalExpedition::BuildSQL() {
  std::vector<std::string> sql = {"select",
                                  "  count(*) as TITEM_PE,",
                                  "  sum(PE.QTDE) as TQTDE_PE,",
                                  "  sum(EX.QTDE) as TQTDE_CO,",
                                  "  sum(VEPC.QTDE) as VEPC_QTDE,",
                                  "  sum(PE.QTDE - coalesce(EX.QTDE,0) - coalesce(VEPC.QTDE,0)) as TQTDE_DF,",
                                  "  (sum(EX.QTDE * PE.VALOR)) as TOTAL_PRODUTO,",
                                  kAvailableStock,
                                  "  sum(RES.QTDE) as RESERVA_ESTOQUE_LOTE",
                                  "from PED_CORP PE",
                                  "inner join EXPEDICAO EX on (EX.PRODUTO = PE.CODIGO)"};
  sql.insert(sql.end(), std::begin(kTotalsJoins), std::end(kTotalsJoins));
  sql.push_back("where PE.PEDIDO = " + SqlInteger(FCODIGO_PEDIDO));
  sql.push_back("and PE.QTDE > 0");
  SQL() = std::move(sql);
}

}  // namespace orv
