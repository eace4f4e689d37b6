/*
 * Looks up coded settings in the LIVRE table and hands them out as text, flags or numbers. Every
 * getter ends in ReadConfig, which selects one row by code and branch and picks one of its value
 * columns by position; the typed helpers then convert that text. Each call runs its own select, so
 * two settings from the same row cost two reads.
 */
#include "cmm_orvadm_config.h"

#include "cmm_funcoes.h"
#include "tables/system/livre.h"

namespace orv {

// Constructor and destructor are defined here because the unique_ptr member needs the complete
// TOrvSrvDbaLivre to delete it, and the header only declares that class.
TOrvLibCmmOrvAdmConfig::TOrvLibCmmOrvAdmConfig() = default;
TOrvLibCmmOrvAdmConfig::~TOrvLibCmmOrvAdmConfig() = default;

void TOrvLibCmmOrvAdmConfig::Default() { TOrvSrvDbaBaseData::Default(); }

std::string TOrvLibCmmOrvAdmConfig::ReadConfig(const std::string& ACodigo, std::int32_t APos, std::int32_t AFilial) {
  std::string result;
  FOrvAdmCfg = std::make_unique<TOrvSrvDbaLivre>();
  // Freed also when the read throws: no statement stays open between calls.
  struct Release {
    // A reference to the member itself, so the reset empties FOrvAdmCfg and leaves no dangling
    // pointer behind.
    std::unique_ptr<TOrvSrvDbaLivre>& p;
    ~Release() { p.reset(); }
  } release{FOrvAdmCfg};
  // Code and branch are the key of the row and must be set before Select.
  FOrvAdmCfg->SetCodigo(ACodigo);
  FOrvAdmCfg->SetFilial(AFilial);
  FOrvAdmCfg->Select(true);  // no row leaves the defaults: empty values
  switch (APos) {
    case 1: result = FOrvAdmCfg->GetDescricao(); break;
    case 2: result = FOrvAdmCfg->GetDescricao1(); break;
    case 3: result = FOrvAdmCfg->GetDescricao2(); break;
    case 4: result = FOrvAdmCfg->GetDescricao3(); break;
    // A position outside 1 to 4 gives an empty text, the same as a missing row, so a flag read
    // from it is false.
    default: break;
  }
  return result;
}

bool TOrvLibCmmOrvAdmConfig::GetConfigBool(const std::string& c, std::int32_t p, std::int32_t f) {
  // An exact comparison: "s" or "S " counts as false.
  return ReadConfig(c, p, f) == "S";
}
std::int32_t TOrvLibCmmOrvAdmConfig::GetConfigInt(const std::string& c, std::int32_t p, std::int32_t f) {
  return TOrvLibCmmFuncoes::ToInteger(ReadConfig(c, p, f));
}
std::int64_t TOrvLibCmmOrvAdmConfig::GetConfigInt64(const std::string& c, std::int32_t p, std::int32_t f) {
  return TOrvLibCmmFuncoes::ToInt64(ReadConfig(c, p, f));
}

std::string TOrvLibCmmOrvAdmConfig::GetConfigStr(const std::string& ACodigo, std::int32_t APos, std::int32_t AFilial) {
  return ReadConfig(ACodigo, APos, AFilial);
}
std::string TOrvLibCmmOrvAdmConfig::GetMaskValorUnitarioPedido() { return ReadConfig("117FAT", 1, 1); }
bool TOrvLibCmmOrvAdmConfig::GetPedidoAcrescimoUnitarioGradeTabela() { return GetConfigBool("421FAT", 1, 1); }
bool TOrvLibCmmOrvAdmConfig::GetPedidoAlteraValorUnitario() { return GetConfigBool("005SRP", 1, 1); }
// Shares row 57FAT with GetPedidoDiasEntrega: the flag is in position 3, the number of days in
// position 1.
bool TOrvLibCmmOrvAdmConfig::GetPedidoBloqueiaEntrega() { return GetConfigBool("57FAT", 3, 1); }
std::int32_t TOrvLibCmmOrvAdmConfig::GetPedidoDiasEntrega() { return GetConfigInt("57FAT", 1, 1); }
std::int64_t TOrvLibCmmOrvAdmConfig::GetReceberEnvioEmailDias() { return GetConfigInt64("71REC", 2, 1); }
std::string TOrvLibCmmOrvAdmConfig::GetReceberEnvioEmailTipoCobranca() { return ReadConfig("71REC", 3, 1); }
std::int32_t TOrvLibCmmOrvAdmConfig::GetSegmentoCliente() { return GetConfigInt("20CLI", 1, 1); }
bool TOrvLibCmmOrvAdmConfig::IsEnviarPedidoEmail() { return GetConfigBool("001SRP", 1, 1); }
bool TOrvLibCmmOrvAdmConfig::IsOrcamentoAdicionaProdutoIndividual() { return GetConfigBool("185FAT", 1, 1); }
bool TOrvLibCmmOrvAdmConfig::IsPedidoBaixaEstoqueConclusao() { return GetConfigBool("110FAT", 1, 1); }
bool TOrvLibCmmOrvAdmConfig::IsReceberEnvioEmail() { return GetConfigBool("71REC", 1, 1); }

}  // namespace orv
