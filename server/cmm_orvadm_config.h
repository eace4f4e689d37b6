#pragma once
// The ERP's coded settings as the service reads them: rows of LIVRE, one per
// code and branch, with four value columns addressed by position (1 DESCRICAO,
// 2 DESCRICAO1, 3 DESCRICAO2, 4 DESCRICAO3). Every read opens its own LIVRE
// object and frees it; nothing is cached. The named getters read branch 1. A
// Boolean setting is true exactly when the value is "S"; a number that is not
// one reads as 0. Also a remote class (life cycle "Session").
#include <cstdint>
#include <memory>
#include <string>

#include "srv_dba_base.h"

namespace orv {

class TOrvSrvDbaLivre;

class TOrvLibCmmOrvAdmConfig : public TOrvSrvDbaBaseData {
 public:
  TOrvLibCmmOrvAdmConfig();
  ~TOrvLibCmmOrvAdmConfig() override;
  void Default() override;

  std::string GetConfigStr(const std::string& ACodigo, std::int32_t APos, std::int32_t AFilial);
  std::string GetMaskValorUnitarioPedido();
  bool GetPedidoAcrescimoUnitarioGradeTabela();
  bool GetPedidoAlteraValorUnitario();
  bool GetPedidoBloqueiaEntrega();
  std::int32_t GetPedidoDiasEntrega();
  std::int64_t GetReceberEnvioEmailDias();
  std::string GetReceberEnvioEmailTipoCobranca();
  std::int32_t GetSegmentoCliente();
  bool IsEnviarPedidoEmail();
  bool IsOrcamentoAdicionaProdutoIndividual();
  bool IsPedidoBaixaEstoqueConclusao();
  bool IsReceberEnvioEmail();

 private:
  std::string ReadConfig(const std::string& ACodigo, std::int32_t APos, std::int32_t AFilial);
  bool GetConfigBool(const std::string& ACodigo, std::int32_t APos, std::int32_t AFilial);
  std::int32_t GetConfigInt(const std::string& ACodigo, std::int32_t APos, std::int32_t AFilial);
  std::int64_t GetConfigInt64(const std::string& ACodigo, std::int32_t APos, std::int32_t AFilial);

  std::unique_ptr<TOrvSrvDbaLivre> FOrvAdmCfg;  // only for the length of one read
};

}  // namespace orv
