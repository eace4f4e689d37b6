// The service configuration: whatever file it finds, it loads without
// failing, completes it, and the completed file loads to the same settings;
// the connection parameters it hands on carry the login as configured. All in
// memory: the completed text is read back as the file would be.
#include <string>

#include "dmd_conexao.h"
#include "fb_params.h"
#include "fuzz_check.h"
#include "ini_file.h"

namespace {

bool sameConfig(const orv::TCfgArqIni& a, const orv::TCfgArqIni& b) {
  return a.BancoDados.Servidor == b.BancoDados.Servidor && a.BancoDados.Arquivo == b.BancoDados.Arquivo &&
         a.BancoDados.Porta == b.BancoDados.Porta && a.BancoDados.Usuario == b.BancoDados.Usuario &&
         a.BancoDados.Senha == b.BancoDados.Senha && a.uMovMe.Habilitar == b.uMovMe.Habilitar &&
         a.uMovMe.ImportarTodos == b.uMovMe.ImportarTodos && a.uMovMe.ContasReceber == b.uMovMe.ContasReceber &&
         a.HttpJson.Porta == b.HttpJson.Porta && a.HttpJson.Usuario == b.HttpJson.Usuario &&
         a.Email.PedidoVenda == b.Email.PedidoVenda && a.Magento.Habilitar == b.Magento.Habilitar &&
         a.Magento.LogFile == b.Magento.LogFile && a.Magento.Estoque == b.Magento.Estoque &&
         a.OrvaneADM.FilialPadrao == b.OrvaneADM.FilialPadrao && a.OrvaneADM.Aplicacao == b.OrvaneADM.Aplicacao &&
         a.OrvaneADM.RegistraLog == b.OrvaneADM.RegistraLog;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto ini = orv::TIniFile::FromText(FuzzText(data, size));
  orv::CompleteConfiguration(ini);
  const orv::TCfgArqIni loaded = orv::ReadConfiguration(ini);
  const auto again = orv::TIniFile::FromText(ini.Text());
  FUZZ_CHECK(sameConfig(orv::ReadConfiguration(again), loaded), "the completed file loads to other settings");

  const auto params = orv::fb::ConnectionParams::fromLines(orv::ConnectionParameterLines(loaded));
  FUZZ_CHECK(params.password == loaded.BancoDados.Senha, "the password is not handed on as configured");
  FUZZ_CHECK(params.user == loaded.BancoDados.Usuario, "the user is not handed on as configured");
  return 0;
}
