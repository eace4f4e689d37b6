#pragma once
// The ERP's coded settings (table LIVRE): one row per code and branch, values
// at positions 1 to 4 (DESCRICAO, DESCRICAO1, DESCRICAO2, DESCRICAO3). A
// yes/no setting is yes only when its value is "S" after trimming; a missing
// row, value or number reads as the reader's default, never as an error.
#include <cstdint>
#include <string>

#include "dao_base.h"

namespace orv {

class TOrvDAOAdmConfigGeral : public TOrvDAOBase {
 public:
  // The trimmed value at the position (1 to 4) of the code's row for the
  // branch; empty for no row or another position.
  std::string Select(const std::string& ACodigoCfg, std::int32_t APosicao, std::int64_t ACodigoEmpresa);
  bool SelectBol(const std::string& ACodigoCfg, std::int32_t APosicao, std::int64_t ACodigoEmpresa);
  // 0 when the value is not a whole number.
  std::int32_t SelectInt(const std::string& ACodigoCfg, std::int32_t APosicao, std::int64_t ACodigoEmpresa);
  // The code's distinct non-empty first values over every branch, joined by ",".
  std::string CfgListAll(const std::string& ACodigoCfg);
};

// One call on a data-access object of their own, so any thread may use them.
std::string CfgValue(const std::string& ACodigoCfg, std::int32_t APosicao, std::int64_t ACodigoEmpresa);
// -1 when the value is not a whole number.
std::int32_t CfgValueInt(const std::string& ACodigoCfg, std::int32_t APosicao, std::int64_t ACodigoEmpresa);
bool CfgValueBol(const std::string& ACodigoCfg, std::int32_t APosicao, std::int64_t ACodigoEmpresa);
// CfgValueBol at position 1.
bool CfgFlag(const std::string& ACodigoCfg, std::int64_t ACodigoEmpresa);
std::string CfgList(const std::string& ACodigoCfg);

// The settings the server reads by name, each for the branch AStoreID.
class TORVCfgAdm {
 public:
  TORVCfgAdm() = delete;

  static std::string ClassificaOrcamCancel(std::int64_t AStoreID);  // "194FAT" 1
  static std::int32_t DiasPrazoEntregaPedido(std::int64_t AStoreID);  // "57FAT" 1, -1 when missing
  static bool GerenciarDataEntrega(std::int64_t AStoreID);          // "57FAT" 3
  static std::string EmailPadraoORC(std::int64_t AStoreID);         // "2EMA" 3
  static bool EnvioPedidoEmail(std::int64_t AStoreID);              // "001SRP" 1
  static bool RomaneioPedidoFoto(std::int64_t AStoreID);            // "002SRP" 1
  static bool ValidaProdutoFilialUsuario(std::int64_t AStoreID);    // "003SRP" 1
  static bool ProdutoEnviarSaldoEstoque(std::int64_t AStoreID);     // "004SRP" 1
  static bool PedidoAlteraValorUnitario(std::int64_t AStoreID);     // "005SRP" 1
  static std::string PrefixoCodProduto(std::int64_t AStoreID);      // "508FAT" 1

  // The base document of the branch's e-mails of a mail origin, the one not
  // bound to a user, as UTF-8 text (a byte-order mark dropped); empty when
  // there is none. The connection is borrowed.
  static std::string DocBasMail(TOrvConnection& AConn, std::int64_t AStoreID, std::int64_t AMailSourceID);
};

}  // namespace orv
