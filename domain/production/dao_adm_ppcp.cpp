#include "dao_adm_ppcp.h"

#include "db_query_base.h"
#include "format_settings.h"
#include "lib_json.h"
#include "qry_ppcp_lists.h"

namespace orv {
namespace {

// Programme ids are 32-bit in the database: a wider argument keeps its low bits.
std::int32_t Low32(std::int64_t value) { return static_cast<std::int32_t>(value); }

// Opens the query (a refusal throws) and appends one object per row.
template <class Q, class Row>
json::Array Rows(Q& qry, Row&& row) {
  json::Array result;
  OpenOrThrow(qry);
  qry.Next([&] {
    TOrvJSONObject item;
    row(item);
    result.emplace_back(std::move(*item.GetObject()));
  });
  return result;
}

}  // namespace

json::Array TOrvDAOAdmPpcp::GetPpcpClassifica() {
  auto qry = TOrvDBQueryBase::Create<TOrvQryPpcpClassifica>(Connection());
  return Rows(*qry, [&](TOrvJSONObject& o) {
    o.AddAttr("ID", qry->GetPPCP_PGR_CLASS_ID()).AddAttr("descricao", qry->GetPPCP_PGR_CLASS_DESCR());
  });
}

json::Array TOrvDAOAdmPpcp::GetPpcpPends(TDateTime ADataProgram, std::int32_t AClassID) {
  auto qry = TOrvDBQueryBase::Create<TOrvQryPPCPPends>(Connection());
  qry->SetPPCP_PGR_PROGRAMACAO(ADataProgram);
  qry->SetPPCP_PGR_CLASS_ID(AClassID);
  const auto& q = *qry;
  return Rows(*qry, [&](TOrvJSONObject& o) {
    o.AddAttr("ID", q.GetPPCP_PGR_ID())
        .AddAttr("filialID", q.GetPPCP_PGR_FILIAL())
        .AddAttr("classID", q.GetPPCP_PGR_CLASS_ID())
        .AddAttr("statusID", q.GetPPCP_PGR_STAT_ID())
        .AddAttr("pCusID", q.GetPPCP_PGR_PCUS_ID())
        .AddAttr("turnoID", q.GetPPCP_PGR_TURNO())
        .AddAttr("processoID", q.GetPPCP_PGR_PROCESSO())
        .AddAttr("dataCriacao", JsonDateTime(q.GetPPCP_PGR_CRIACAO()))
        .AddAttr("dataModifica", JsonDateTime(q.GetPPCP_PGR_MODIFICACAO()))
        .AddAttr("dataEmissao", JsonDateTime(q.GetPPCP_PGR_EMISSAO()))
        .AddAttr("dataPrograma", JsonDateTime(q.GetPPCP_PGR_PROGRAMACAO()))
        .AddAttr("jornadaDia", q.GetPPCP_PGR_JORNADA_DIA())
        .AddAttr("jornadaExtra", q.GetPPCP_PGR_JORNADA_EXTRA())
        .AddAttr("jornadaTotal", q.GetPPCP_PGR_JORNADA_DIA() + q.GetPPCP_PGR_JORNADA_EXTRA())
        .AddAttr("custoUnit", q.GetPPCP_PGR_CUSTO_UNITARIO())
        .AddAttr("percEfic", q.GetPPCP_PGR_EFICIENCIA())
        .AddAttr("numColabora", q.GetPPCP_PGR_NUM_OPERADORES())
        .AddAttr("filialFantas", q.GetFANTASIA_FILIAL())
        .AddAttr("classDescr", q.GetPPCP_PGR_CLASS_DESCR())
        .AddAttr("statusDescr", q.GetPPCP_PGR_STAT_DESCRICAO())
        .AddAttr("dataStatus", JsonDateTime(q.GetPPCP_PGR_DATA_STATUS()))
        .AddAttr("userID", q.GetPPCP_PGR_USUARIO_ID())
        .AddAttr("userNome", q.GetNOME_USUARIO())
        .AddAttr("turnoDescr", q.GetDESCRICAO_TURNO())
        .AddAttr("turnoTempoPdr", q.GetTEMPO_PADRAO_TURNO())
        .AddAttr("processoDescr", q.GetDESCRICAO_PROCESSO())
        .AddAttr("pCusDescr", q.GetPCUS_DESCRICAO())
        .AddAttr("pCusAnoBase", static_cast<std::int32_t>(q.GetPCUS_ANO_BASE()))
        .AddAttr("PCusAtivo", q.GetPCUS_ATIVO() == 1)
        .AddAttr("PCusTipo", static_cast<std::int32_t>(q.GetPCUS_TIPO()));
  });
}

json::Array TOrvDAOAdmPpcp::GetPpcpPgrOperadores(std::int64_t AProgramID) {
  auto qry = TOrvDBQueryBase::Create<TOrvQryPPCPPgrOperadores>(Connection());
  qry->SetPPCP_PGR_ID(Low32(AProgramID));
  return Rows(*qry, [&](TOrvJSONObject& o) {
    o.AddAttr("ID", qry->GetPPCP_OPERADOR())
        .AddAttr("nome", qry->GetDESCRICAO_OPERADOR())
        .AddAttr("funcao", qry->GetFUNCAO_OPERADOR());
  });
}

json::Array TOrvDAOAdmPpcp::GetPpcpPgrProdutos(std::int64_t AProgramID, std::int64_t AItemDI, std::int64_t AOCP,
                                               bool AAgruparProdutos) {
  auto qry = TOrvDBQueryBase::Create<TOrvQryPPCPPgrProds>(Connection());
  qry->SetPPCP_PGR_ID(Low32(AProgramID));
  qry->SetPPCP_PGR_ITEM_ID(AItemDI);
  qry->SetPPCP_PGR_ORDEM_CORTE(AOCP);
  qry->SetAgruparProdutos(AAgruparProdutos);
  return Rows(*qry, [&](TOrvJSONObject& o) {
    o.AddAttr("itemID", qry->GetPPCP_PGR_ITEM_ID())
        .AddAttr("programID", qry->GetPPCP_PGR_ID())
        .AddAttr("itemProduto", qry->GetPPCP_PGR_PRODUTO())
        .AddAttr("loteID", qry->GetPPCP_PGR_LOTE())
        .AddAttr("ordemCorte", qry->GetPPCP_PGR_ORDEM_CORTE())
        .AddAttr("qtdePrev", qry->GetPPCP_PGR_QTDE_PREVISTA())
        .AddAttr("qtdeReal", qry->GetPPCP_PGR_QTDE_REALIZADA())
        .AddAttr("itemDescr", qry->GetDESCRICAO_PRODUTO())
        .AddAttr("itemUN", qry->GetUNIDADE_PRODUTO());
  });
}

json::Array TOrvDAOAdmPpcp::GetPpcpPgrPeriodos(std::int64_t AProgramID) {
  auto qry = TOrvDBQueryBase::Create<TOrvQryPPCPPgrPeriodos>(Connection());
  qry->SetPPCP_PGR_ID(Low32(AProgramID));
  return Rows(*qry, [&](TOrvJSONObject& o) {
    o.AddAttr("ID", qry->GetPPCP_PGR_ID())
        .AddAttr("sequencia", qry->GetPPCP_PGR_SEQ())
        .AddAttr("descricao", qry->GetPPCP_PGR_DESCRICAO())
        .AddAttr("horaInicio", qry->GetPPCP_PGR_HORA_INICIO())
        .AddAttr("horaFinal", qry->GetPPCP_PGR_HORA_FINAL())
        .AddAttr("tempoPdr", qry->GetPPCP_PGR_TEMPO_PADRAO());
  });
}

json::Array TOrvDAOAdmPpcp::GetPpcpPgrOperacoes(const std::string& AProdutoID, std::int32_t AProgramID) {
  auto qry = TOrvDBQueryBase::Create<TOrvQryPpcpProgamOperacoes>(Connection());
  qry->SetPPCP_PGR_PRODUTO(AProdutoID);
  qry->SetPPCP_PGR_ID(AProgramID);
  return Rows(*qry, [&](TOrvJSONObject& o) {
    const double minutes = qry->GetTEMPO_PADRAO();
    const std::string prefix = minutes > 0 ? " [ Tpr: " + FormatFloat("0.##", minutes) + " min ] -> " : "";
    o.AddAttr("ID", qry->GetCRAN_OPERACAO()).AddAttr("descricao", prefix + qry->GetCRAN_DESCRICAO());
  });
}

json::Array TOrvDAOAdmPpcp::GetPpcpPgrOcorrencias() {
  auto qry = TOrvDBQueryBase::Create<TOrvQryPpcpPgrOcorrencias>(Connection());
  return Rows(*qry, [&](TOrvJSONObject& o) {
    o.AddAttr("ID", qry->GetPPCP_PGR_OCORR_ID())
        .AddAttr("descricao", qry->GetPPCP_PGR_OCORR_DESCRICAO())
        .AddAttr("padrao", qry->GetPPCP_PGR_OCORR_PADRAO() == 1)
        .AddAttr("ativo", qry->GetPPCP_PGR_OCORR_ATIVO() == 1);
  });
}

}  // namespace orv
