/*
 * Loads the INI file into a TCfgArqIni, gives the table layer its connection parameters and
 * publishes a shared copy for the free GetCfg. The TDmdConexao constructor drives it all: it
 * completes and reads the file, passes on the parameters built from it, and publishes last, so a
 * failed load publishes nothing. The published copy and its owner are guarded by one mutex, while
 * the module's own FCfgArqIni is not.
 */
#include "dmd_conexao.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "app_paths.h"
#include "ini_file.h"
#include "srv_dba_database_default.h"
#include "text_utils.h"

namespace orv {

const char* const kArquivoConfiguracao = "OrvaneAdministrativoServer.ini";

namespace {

std::string trimmed(std::string_view s) { return std::string(Trim(s)); }

// The configuration of the module alive, shared: a reader keeps its copy even
// while another thread destroys the module.
std::mutex g_mutex;
// Only compared with this, never dereferenced; it tells which module published g_cfg.
const TDmdConexao* g_owner = nullptr;
std::shared_ptr<const TCfgArqIni> g_cfg;

struct Default {
  const char* section;
  const char* key;
  const char* value;
};

// Keys added to an existing file when missing, in this order ([Banco_Dados]
// never: an existing file keeps its database keys as they are).
constexpr Default kKeysToComplete[] = {
    {"uMovMe", "Habilitar", "0"},     {"uMovMe", "ImportarTodos", "0"}, {"uMovMe", "ContasReceber", "0"},
    {"HttpJson", "Porta", "8099"},    {"HttpJson", "IdUsuario", "0"},   {"Email", "PedidoVenda", "0"},
    {"Magento", "Habilitar", "0"},    {"Magento", "LogFile", ""},       {"Magento", "Estoque", "1"},
    {"OrvaneADM", "FilialPadrao", "1"}, {"OrvaneADM", "Aplicacao", "orvadm"},
};

// Only "1", with or without blanks around it, turns a switch on; "true" or "2" leaves it off.
bool readSwitch(const TIniFile& ini, const char* section, const char* key) {
  return trimmed(ini.ReadString(section, key, "")) == "1";
}

// A missing key and a value that is not a number both give the fallback.
int readInt(const TIniFile& ini, const char* section, const char* key, int fallback) {
  const auto v = ini.Read(section, key);
  if (!v) return fallback;
  return ParseIniInteger(*v).value_or(fallback);
}

}  // namespace

TDmdConexao::TDmdConexao(std::string pathApp) : FPathApp(pathApp.empty() ? AppFolder() : std::move(pathApp)) {
  // The paths below are made by plain concatenation, so the folder has to end in a slash; back()
  // also needs a non-empty string.
  if (FPathApp.back() != '/') FPathApp += '/';
  CarregarArquivoConfiguracao();
  // Has to follow the load, as the parameters are built from FCfgArqIni.
  ConfigurarConexao();
  // Copied before the lock is taken, so readers wait only for the pointer swap.
  auto cfg = std::make_shared<const TCfgArqIni>(FCfgArqIni);
  std::lock_guard lock(g_mutex);
  g_owner = this;
  g_cfg = std::move(cfg);
}

TDmdConexao::~TDmdConexao() {
  std::lock_guard lock(g_mutex);
  // If module B is created while A is alive, B becomes the owner, and destroying A must not clear
  // B's settings. Destroying B does clear them; A's are not put back.
  if (g_owner != this) return;
  g_owner = nullptr;
  g_cfg.reset();
}

bool CompleteConfiguration(TIniFile& ini) {
  bool changed = false;
  // Database keys are written only for a file that does not exist yet. The keys further down are
  // checked one by one in either case.
  if (!ini.FileExists()) {
    ini.WriteString("Banco_Dados", "Servidor", "127.0.0.1");
    ini.WriteString("Banco_Dados", "Arquivo", "");
    ini.WriteString("Banco_Dados", "Porta", "300");
    changed = true;
  }
  for (const auto& d : kKeysToComplete) {
    if (!ini.ValueExists(d.section, d.key)) {
      ini.WriteString(d.section, d.key, d.value);
      changed = true;
    }
  }
  if (!ini.ValueExists("OrvaneADM", "RegistraLog")) {
    ini.WriteString("OrvaneADM", "RegistraLog", "0");
    changed = true;
  }
  // False lets the caller leave the file on disk untouched.
  return changed;
}

// Expects a file already completed, since its own fallbacks differ from the defaults written
// there: with the keys missing, the HttpJson port would read 0 instead of 8099, and Magento
// Estoque would be off instead of on.
TCfgArqIni ReadConfiguration(const TIniFile& ini) {
  TCfgArqIni c;
  c.BancoDados.Servidor = trimmed(ini.ReadString("Banco_Dados", "Servidor", ""));
  c.BancoDados.Arquivo = trimmed(ini.ReadString("Banco_Dados", "Arquivo", ""));
  c.BancoDados.Porta = readInt(ini, "Banco_Dados", "Porta", 0);
  // A blank user keeps the struct's default.
  if (auto user = ini.Read("Banco_Dados", "Usuario"); user && !trimmed(*user).empty()) c.BancoDados.Usuario = trimmed(*user);
  // Taken exactly as read, without trimming, because blanks can be part of a password.
  if (auto pass = ini.Read("Banco_Dados", "Senha")) c.BancoDados.Senha = *pass;
  // A missing key and one that is not a number both end as no value, so no parameter line is
  // written for that limit.
  const auto optionalInt = [&](const char* key) -> std::optional<std::int32_t> {
    const auto v = ini.Read("Banco_Dados", key);
    return v ? ParseIniInteger(*v) : std::nullopt;
  };
  c.BancoDados.TempoLimiteComando = optionalInt("TempoLimiteComando");
  c.BancoDados.TempoConexaoOciosa = optionalInt("TempoConexaoOciosa");
  c.BancoDados.MaxConexoesOciosas = optionalInt("MaxConexoesOciosas");
  c.uMovMe.Habilitar = readSwitch(ini, "uMovMe", "Habilitar");
  c.uMovMe.ImportarTodos = readSwitch(ini, "uMovMe", "ImportarTodos");
  c.uMovMe.ContasReceber = readSwitch(ini, "uMovMe", "ContasReceber");
  c.HttpJson.Porta = readInt(ini, "HttpJson", "Porta", 0);
  c.HttpJson.Usuario = readInt(ini, "HttpJson", "IdUsuario", 0);
  c.Email.PedidoVenda = readSwitch(ini, "Email", "PedidoVenda");
  c.Magento.Habilitar = readSwitch(ini, "Magento", "Habilitar");
  c.Magento.LogFile = trimmed(ini.ReadString("Magento", "LogFile", ""));
  c.Magento.Estoque = readSwitch(ini, "Magento", "Estoque");
  c.OrvaneADM.FilialPadrao = readInt(ini, "OrvaneADM", "FilialPadrao", 1);
  c.OrvaneADM.Aplicacao = ini.ReadString("OrvaneADM", "Aplicacao", "orvadm");
  // Unlike the switches above, any number other than 0 turns this on, so 2 counts as on.
  c.OrvaneADM.RegistraLog = readInt(ini, "OrvaneADM", "RegistraLog", 0) != 0;
  return c;
}

// Calling this again refreshes only this object's settings; the free GetCfg keeps returning what
// the constructor published, and the table layer needs ConfigurarConexao again.
void TDmdConexao::CarregarArquivoConfiguracao() {
  TIniFile ini(FPathApp + kArquivoConfiguracao);
  ini.MakeNewFilePrivate();  // [Banco_Dados] Senha is the database password
  if (CompleteConfiguration(ini)) ini.UpdateFile();
  FCfgArqIni = ReadConfiguration(ini);
  const auto& c = FCfgArqIni;
  // Despite its name, LogFile is used as a folder here; an empty one is skipped.
  if (!c.Magento.LogFile.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_directory(c.Magento.LogFile, ec)) {
      // Creates missing parent folders too and resets ec on success, so an error left by the check
      // above does not cause the throw.
      std::filesystem::create_directories(c.Magento.LogFile, ec);
      if (ec) throw std::runtime_error("Não foi possível criar a pasta \"" + c.Magento.LogFile + "\": " + ec.message());
    }
  }
}

std::vector<std::string> ConnectionParameterLines(const TCfgArqIni& cfg) {
  const auto& b = cfg.BancoDados;
  // No server means the embedded engine: the database is the file alone.
  const std::string database =
      b.Servidor.empty() ? b.Arquivo : b.Servidor + "/" + std::to_string(b.Porta) + ":" + b.Arquivo;
  std::vector<std::string> lines = {"Database=" + database, "User_Name=" + b.Usuario, "Password=" + b.Senha,
                                    "CharacterSet=WIN1252", "SQLDialect=1"};
  // the limits only when the file sets them
  const auto add = [&](const char* name, const std::optional<std::int32_t>& v) {
    if (v) lines.push_back(std::string(name) + "=" + std::to_string(*v));
  };
  add("StatementTimeout", b.TempoLimiteComando);
  add("PoolIdleTimeout", b.TempoConexaoOciosa);
  add("PoolMaxIdle", b.MaxConexoesOciosas);
  return lines;
}

std::vector<std::string> TDmdConexao::ParametrosConexao() const { return ConnectionParameterLines(FCfgArqIni); }

namespace {

// The LockTimeout line of ConfigDB/OrvMainDB.cfg as written, if any: the wait
// for a held row is that file's setting on every connection of the program,
// the table layer's too, read by the one rule of the parameter lines.
std::optional<std::string> MainLockTimeoutLine(const std::string& folder) {
  // A file that cannot be opened is no error: the loop does not run and no line is returned.
  std::ifstream in(folder + "ConfigDB/OrvMainDB.cfg");
  std::optional<std::string> found;
  for (std::string line; in && std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos && SameText(trimmed(std::string_view(line).substr(0, eq)), "LockTimeout")) {
      // With Windows line ends getline leaves the carriage return, which would otherwise become
      // part of the value.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      found = line;  // the last one counts, as in the file's own reading
    }
  }
  return found;
}

}  // namespace

void TDmdConexao::ConfigurarConexao() {
  auto params = ParametrosConexao();
  // Added here and not in ParametrosConexao, so that method's result lacks the LockTimeout line.
  if (auto lockTimeout = MainLockTimeoutLine(FPathApp)) params.push_back(std::move(*lockTimeout));
  TOrvSrvDbaDatabaseDefault::SetParams(params);
  TOrvSrvDbaDatabaseDefault::SetFilialPadrao(FCfgArqIni.OrvaneADM.FilialPadrao);
}

TCfgArqIni GetCfg() {
  std::shared_ptr<const TCfgArqIni> cfg;
  {
    // The lock covers only the pointer copy; the struct is copied after it, kept alive by the
    // local shared_ptr.
    std::lock_guard lock(g_mutex);
    cfg = g_cfg;
  }
  // With no module the struct's initial values are returned, not the file defaults: the HttpJson
  // port is 0, not 8099.
  return cfg ? *cfg : TCfgArqIni{};
}

}  // namespace orv
