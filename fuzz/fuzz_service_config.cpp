// The service configuration: whatever file it finds, it loads without
// failing, completes it, and the completed file loads to the same settings;
// the connection parameters it hands on carry the login as configured.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "dmd_conexao.h"
#include "fb_params.h"
#include "fuzz_check.h"
#include "text_utils.h"

namespace {

std::string g_dir;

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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvfuzz-cfg-XXXXXX";
  if (!mkdtemp(dir.data())) std::abort();
  g_dir = dir;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The Magento log folder is created where the file says: a fuzzed one could
  // be anywhere, so those lines are left out.
  std::string file;
  std::string_view text = FuzzText(data, size);
  while (!text.empty()) {
    const auto nl = text.find('\n');
    const std::string_view line = text.substr(0, nl == std::string_view::npos ? text.size() : nl + 1);
    if (orv::LowerCase(line).find("logfile") == std::string::npos) file += line;
    text.remove_prefix(line.size());
  }
  std::ofstream(g_dir + "/" + orv::kArquivoConfiguracao, std::ios::binary | std::ios::trunc) << file;

  const orv::TDmdConexao first(g_dir);
  const orv::TCfgArqIni loaded = first.GetCfg();
  const orv::TDmdConexao second(g_dir);
  FUZZ_CHECK(sameConfig(second.GetCfg(), loaded), "the completed file loads to other settings");

  const auto params = orv::fb::ConnectionParams::fromLines(first.ParametrosConexao());
  FUZZ_CHECK(params.password == loaded.BancoDados.Senha, "the password is not handed on as configured");
  FUZZ_CHECK(params.user == loaded.BancoDados.Usuario, "the user is not handed on as configured");
  return 0;
}
