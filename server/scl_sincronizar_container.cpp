/*
 * Publishes a fixed list of data classes to the sales app and narrows what it can read of the
 * coded settings. The container's constructor walks the list once and keeps one binding per class
 * for as long as the container lives. The settings class takes its named getters from its base and
 * puts a check of the code in front of GetConfigStr.
 */
#include "scl_sincronizar_container.h"

#include <algorithm>
#include <stdexcept>

#include "srv_orvrep_pedidos.h"
#include "srv_orvrep_sync.h"
#include "srv_orvrep_users.h"
#include "srv_xml_orcamentos.h"
#include "text_utils.h"

namespace orv {

// The codes of the named getters, and those of the app's own switches.
const std::vector<std::string> kAppSettingCodes = {"117FAT", "421FAT", "005SRP", "57FAT",  "71REC",  "20CLI",
                                                   "001SRP", "185FAT", "110FAT", "002SRP", "003SRP", "004SRP"};

// The description is a function-local static: built on the first call, then shared by later ones.
// It carries the base class's name, so callers ask for "TOrvLibCmmOrvAdmConfig" and reach this
// narrower class.
const remote::ClassInfo& TOrvLibCmmOrvAdmConfigApp::RemoteClass() {
  using C = TOrvLibCmmOrvAdmConfigApp;
  using B = TOrvLibCmmOrvAdmConfig;
  using remote::Method;
  // GetConfigStr is bound through C and the others through B. Bound through B as well, it would
  // skip the check against kAppSettingCodes and answer codes outside the list.
  static const auto info = remote::ClassInfo::Of<C>(
      "TOrvLibCmmOrvAdmConfig",
      OrvRepMethods<C>({
          Method<C>("GetConfigStr", &C::GetConfigStr),
          Method<C>("GetMaskValorUnitarioPedido", &B::GetMaskValorUnitarioPedido),
          Method<C>("GetPedidoAcrescimoUnitarioGradeTabela", &B::GetPedidoAcrescimoUnitarioGradeTabela),
          Method<C>("GetPedidoAlteraValorUnitario", &B::GetPedidoAlteraValorUnitario),
          Method<C>("GetPedidoBloqueiaEntrega", &B::GetPedidoBloqueiaEntrega),
          Method<C>("GetPedidoDiasEntrega", &B::GetPedidoDiasEntrega),
          Method<C>("GetReceberEnvioEmailDias", &B::GetReceberEnvioEmailDias),
          Method<C>("GetReceberEnvioEmailTipoCobranca", &B::GetReceberEnvioEmailTipoCobranca),
          Method<C>("GetSegmentoCliente", &B::GetSegmentoCliente),
          Method<C>("IsEnviarPedidoEmail", &B::IsEnviarPedidoEmail),
          Method<C>("IsOrcamentoAdicionaProdutoIndividual", &B::IsOrcamentoAdicionaProdutoIndividual),
          Method<C>("IsPedidoBaixaEstoqueConclusao", &B::IsPedidoBaixaEstoqueConclusao),
          Method<C>("IsReceberEnvioEmail", &B::IsReceberEnvioEmail),
      }));
  return info;
}

std::string TOrvLibCmmOrvAdmConfigApp::GetConfigStr(const std::string& ACodigo, std::int32_t APos,
                                                    std::int32_t AFilial) {
  // The code is trimmed and upper-cased before the search, so " 71rec " is found as "71REC"; the
  // base class gets this normalised form too.
  const std::string code = AsciiUpperCase(Trim(ACodigo));
  if (std::find(kAppSettingCodes.begin(), kAppSettingCodes.end(), code) == kAppSettingCodes.end()) {
    throw std::invalid_argument("Configuração \"" + code + "\" não disponível");
  }
  // The class name in front is needed: a plain GetConfigStr would call this same method again
  // without end.
  return TOrvLibCmmOrvAdmConfig::GetConfigStr(code, APos, AFilial);
}

TOrvSrvSclSincronizarContainer::TOrvSrvSclSincronizarContainer(remote::RemoteServer& AServer) {
  // The list order is the binding order, so a new class goes where it should be published.
  for (const remote::ClassInfo* cls : {
           &TOrvSrvDbaOrvAdmClientes::RemoteClass(),
           &TOrvSrvDbaOrvAdmClientesEnderecos::RemoteClass(),
           &TOrvSrvDbaOrvAdmColecoes::RemoteClass(),
           &TOrvSrvDbaOrvAdmProdutos::RemoteClass(),
           &TOrvSrvDbaOrvAdmProdutosGrades::RemoteClass(),
           &TOrvSrvDbaOrvAdmProdutosTabelas::RemoteClass(),
           &TOrvSrvDbaOrvAdmTabelas::RemoteClass(),
           &TOrvSrvDbaOrvAdmTelefones::RemoteClass(),
           &TOrvSrvXmlOrcamentos::RemoteClass(),
           &TOrvSrvDbaOrvAdmPedidos::RemoteClass(),
           &TOrvSrvDbaOrvAdmTiposCobrancas::RemoteClass(),
           &TOrvSrvDbaOrvAdmCondicoesPagamentos::RemoteClass(),
           &TOrvSrvDbaOrvAdmProdutosEstoques::RemoteClass(),
           &TOrvSrvDbaOrvAdmUsuariosFiliais::RemoteClass(),
           &TOrvSrvDbaOrvAdmUsuariosCondPgto::RemoteClass(),
           &TOrvSrvDbaOrvAdmUsuariosTiposCobranca::RemoteClass(),
           &TOrvSrvDbaOrvAdmReceberPendentes::RemoteClass(),
           &TOrvLibCmmOrvAdmConfigApp::RemoteClass(),
       }) {
    // Each binding sits behind its own pointer, so its address stays the same while the vector
    // grows.
    FBindings.push_back(std::make_unique<TSrvServerClass>(AServer, *cls, "Session"));
  }
}

}  // namespace orv
