#pragma once
// The service's local settings: "OrvaneAdministrativoServer.ini" beside the
// program, loaded once at start-up (missing keys written with their defaults),
// and the default connection parameters of the table layer built from it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv {

struct TCfgSecBancoDados {
  std::string Servidor;
  std::string Arquivo;
  std::int32_t Porta = 0;
  // Database login: read when the file has it, never written into it.
  std::string Usuario = "SYSDBA";
  std::string Senha = "plumbrake";
  // Connection limits, read when the file has them and never written into it
  // (the connection parameters' defaults apply otherwise): seconds a statement
  // may run, seconds an attachment let go waits for reuse (0: no reuse), and
  // how many wait at most.
  std::optional<std::int32_t> TempoLimiteComando;
  std::optional<std::int32_t> TempoConexaoOciosa;
  std::optional<std::int32_t> MaxConexoesOciosas;
};

struct TCfgSecUMovMe {
  bool Habilitar = false;
  bool ImportarTodos = false;
  bool ContasReceber = false;
};

struct TCfgSecHttpJson {
  std::int32_t Porta = 0;
  std::int32_t Usuario = 0;  // key "IdUsuario"
};

struct TCfgSecEmail {
  bool PedidoVenda = false;
};

struct TCfgMagentoECom {
  bool Habilitar = false;
  std::string LogFile;
  bool Estoque = false;
};

struct TCfgOrvaneADM {
  std::int32_t FilialPadrao = 1;
  std::string Aplicacao = "orvadm";
  bool RegistraLog = false;
};

struct TCfgArqIni {
  TCfgSecBancoDados BancoDados;
  TCfgSecUMovMe uMovMe;
  TCfgSecHttpJson HttpJson;
  TCfgSecEmail Email;
  TCfgMagentoECom Magento;
  TCfgOrvaneADM OrvaneADM;
};

extern const char* const kArquivoConfiguracao;  // "OrvaneAdministrativoServer.ini"

class TIniFile;
// What loading does in memory: completes the file's missing keys (a file that
// did not exist gets every default); true when it changed anything.
bool CompleteConfiguration(TIniFile& ini);
// The settings a completed file holds.
TCfgArqIni ReadConfiguration(const TIniFile& ini);
// The table layer's connection parameter lines of the settings.
std::vector<std::string> ConnectionParameterLines(const TCfgArqIni& cfg);

// The configuration data module. Creating it loads the file and sets the table
// layer's default connection parameters; the service creates one before any
// table object exists and keeps it for the life of the process.
class TDmdConexao {
 public:
  // Folder of the INI file; empty means the program's own folder.
  explicit TDmdConexao(std::string pathApp = {});
  ~TDmdConexao();
  TDmdConexao(const TDmdConexao&) = delete;
  TDmdConexao& operator=(const TDmdConexao&) = delete;

  void CarregarArquivoConfiguracao();
  void ConfigurarConexao();
  TCfgArqIni GetCfg() const { return FCfgArqIni; }
  std::string GetPathApp() const { return FPathApp; }

  // The parameter lines ConfigurarConexao hands to the table layer.
  std::vector<std::string> ParametrosConexao() const;

 private:
  std::string FPathApp;
  TCfgArqIni FCfgArqIni;
};

// The loaded configuration of the running module (the one TDmdConexao alive),
// or the read defaults when none was created.
TCfgArqIni GetCfg();

}  // namespace orv
