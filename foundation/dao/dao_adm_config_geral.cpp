/*
 * Reads coded settings by code, position and branch, and gives them as text, flag or number.
 * Select looks up the row; SelectBol and SelectInt convert its text, and the free functions do the
 * same on an object made for the one call. The named settings are fixed pairs of code and position
 * on top of those functions. CfgListAll and DocBasMail run queries of their own, the latter on the
 * caller's connection.
 */
#include "dao_adm_config_geral.h"

#include <utility>

#include "dml_livre.h"
#include "format_settings.h"
#include "qry_adm_config_geral_list.h"
#include "qry_docs_base_email.h"
#include "sql_text.h"
#include "codepage.h"

namespace orv {
namespace {

// Bytes read as UTF-8: a leading byte-order mark dropped, a sequence that is
// not UTF-8 replaced by U+FFFD.
std::string DecodeUtf8(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  // Valid text is copied whole; the loop below runs only when something must be replaced.
  if (text::isValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t start = pos;
    // nextCodePoint moves pos past what it read, so start to pos are the original bytes of that
    // character. The loop ends only because pos moves on after a bad sequence too.
    out += text::nextCodePoint(bytes, pos) < 0 ? std::string_view("\xEF\xBF\xBD") : bytes.substr(start, pos - start);
  }
  return out;
}

}  // namespace

std::string TOrvDAOAdmConfigGeral::Select(const std::string& ACodigoCfg, std::int32_t APosicao,
                                          std::int64_t ACodigoEmpresa) {
  // a branch beyond 32 bits has no row, and must not wrap onto another branch's
  if (!std::in_range<std::int32_t>(ACodigoEmpresa)) return {};
  TOrvDMLLivreValues values;
  // The code is trimmed before the lookup, so blanks around it do not matter.
  values.SetCODIGO(TrimText(ACodigoCfg));
  values.SetFILIAL(static_cast<std::int32_t>(ACodigoEmpresa));
  TOrvDMLLivre dml;
  if (!dml.Select(values)) return {};
  // The number in the column name runs one behind the position: 3 reads DESCRICAO2.
  switch (APosicao) {
    case 1: return values.DESCRICAO();
    case 2: return values.DESCRICAO1();
    case 3: return values.DESCRICAO2();
    case 4: return values.DESCRICAO3();
    default: return {};
  }
}

bool TOrvDAOAdmConfigGeral::SelectBol(const std::string& ACodigoCfg, std::int32_t APosicao,
                                      std::int64_t ACodigoEmpresa) {
  // The match is exact, so "s", "Sim" and the empty text of a missing row all read as no.
  return Select(ACodigoCfg, APosicao, ACodigoEmpresa) == "S";
}

std::int32_t TOrvDAOAdmConfigGeral::SelectInt(const std::string& ACodigoCfg, std::int32_t APosicao,
                                              std::int64_t ACodigoEmpresa) {
  std::int32_t value = 0;
  // A stored 0 and a text that is no number look the same here; CfgValueInt answers -1 for the
  // latter.
  return TryStrToInt(Select(ACodigoCfg, APosicao, ACodigoEmpresa), value) ? value : 0;
}

std::string TOrvDAOAdmConfigGeral::CfgListAll(const std::string& ACodigoCfg) {
  auto qry = TOrvDBQueryBase::Create<TOrvQryAdmConfigGeralList>(Connection());
  qry->SetCODIGO_CONFIG(ACodigoCfg);
  // An open that yields nothing gives the same empty text as a code without values.
  return qry->Open() ? qry->GetLIST() : std::string();
}

std::string CfgValue(const std::string& ACodigoCfg, std::int32_t APosicao, std::int64_t ACodigoEmpresa) {
  TOrvDAOAdmConfigGeral dao;
  return dao.Select(ACodigoCfg, APosicao, ACodigoEmpresa);
}

std::int32_t CfgValueInt(const std::string& ACodigoCfg, std::int32_t APosicao, std::int64_t ACodigoEmpresa) {
  std::int32_t value = 0;
  // Converts the text itself instead of calling SelectInt, whose 0 would hide a missing number.
  return TryStrToInt(CfgValue(ACodigoCfg, APosicao, ACodigoEmpresa), value) ? value : -1;
}

bool CfgValueBol(const std::string& ACodigoCfg, std::int32_t APosicao, std::int64_t ACodigoEmpresa) {
  TOrvDAOAdmConfigGeral dao;
  return dao.SelectBol(ACodigoCfg, APosicao, ACodigoEmpresa);
}

bool CfgFlag(const std::string& ACodigoCfg, std::int64_t ACodigoEmpresa) { return CfgValueBol(ACodigoCfg, 1, ACodigoEmpresa); }

std::string CfgList(const std::string& ACodigoCfg) {
  TOrvDAOAdmConfigGeral dao;
  return dao.CfgListAll(ACodigoCfg);
}

std::string TORVCfgAdm::ClassificaOrcamCancel(std::int64_t AStoreID) { return CfgValue("194FAT", 1, AStoreID); }
// The same code also carries, at position 3, the flag that GerenciarDataEntrega reads.
std::int32_t TORVCfgAdm::DiasPrazoEntregaPedido(std::int64_t AStoreID) { return CfgValueInt("57FAT", 1, AStoreID); }
bool TORVCfgAdm::GerenciarDataEntrega(std::int64_t AStoreID) { return CfgValueBol("57FAT", 3, AStoreID); }
std::string TORVCfgAdm::EmailPadraoORC(std::int64_t AStoreID) { return CfgValue("2EMA", 3, AStoreID); }
bool TORVCfgAdm::EnvioPedidoEmail(std::int64_t AStoreID) { return CfgValueBol("001SRP", 1, AStoreID); }
bool TORVCfgAdm::RomaneioPedidoFoto(std::int64_t AStoreID) { return CfgValueBol("002SRP", 1, AStoreID); }
bool TORVCfgAdm::ValidaProdutoFilialUsuario(std::int64_t AStoreID) { return CfgValueBol("003SRP", 1, AStoreID); }
bool TORVCfgAdm::ProdutoEnviarSaldoEstoque(std::int64_t AStoreID) { return CfgValueBol("004SRP", 1, AStoreID); }
bool TORVCfgAdm::PedidoAlteraValorUnitario(std::int64_t AStoreID) { return CfgValueBol("005SRP", 1, AStoreID); }
std::string TORVCfgAdm::PrefixoCodProduto(std::int64_t AStoreID) { return CfgValue("508FAT", 1, AStoreID); }

std::string TORVCfgAdm::DocBasMail(TOrvConnection& AConn, std::int64_t AStoreID, std::int64_t AMailSourceID) {
  // Both filters are 32 bits wide. Without this check 4294967297 would wrap to 1 and fetch another
  // branch's document.
  if (!std::in_range<std::int32_t>(AStoreID) || !std::in_range<std::int32_t>(AMailSourceID)) return {};
  auto qry = TOrvDBQueryBase::Create<TOrvQryDocsBaseEmail>(AConn);
  qry->SetCODIGO_FILIAL(static_cast<std::int32_t>(AStoreID));
  qry->SetCODIGO_ORIGEM(static_cast<std::int32_t>(AMailSourceID));
  qry->SetCODIGO_USUARIO(-1);
  // The stored bytes may hold sequences that are not UTF-8, so they are decoded before they leave
  // as text.
  return qry->Open() ? DecodeUtf8(qry->GetDOCBAS_CONTEUDO()) : std::string();
}

}  // namespace orv
