/*
 * Loads the login secrets from a text file and shares one set of them across the process. Load
 * returns its own settings object and does not publish it; that takes a call to SetCurrent, after
 * which Current hands out the shared, read-only set.
 */
#include "module_auth_settings.h"

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <mutex>

#include "lib_hash.h"
#include "lib_system.h"
#include "sql_text.h"

namespace orv {
namespace {

std::mutex g_mutex;
// Starts with an empty object, so Current never returns null, even before anything was loaded.
std::shared_ptr<const TOrvModuleAuthSettings> g_current = std::make_shared<TOrvModuleAuthSettings>();

bool IsLowerHex64(const std::string& s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Changes only A to Z, so setting names match the same way under any locale.
std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::string TOrvModuleAuthSettings::DefaultFile() {
  return TOrvLibSystem::PathAppConfigDB() + "/" + std::string(kFileName);
}

TOrvModuleAuthSettings TOrvModuleAuthSettings::Load(const std::string& file, const TOrvSettingsReport& report) {
  TOrvModuleAuthSettings settings;
  const auto say = [&](const std::string& text) {
    // Messages carry the kind of problem and the file path, never a value; an empty report
    // function is allowed.
    if (report) report(text + ": " + file);
  };
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return settings;
  // Any single right for group or others is enough to refuse: 0640 fails, 0600 and 0400 pass.
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    say("Configuração de autenticação ignorada: o arquivo não pode ser aberto a outros usuários (modo 0600)");
    return settings;
  }
  std::ifstream in(file);
  if (!in) {
    say("Configuração de autenticação não pôde ser lida");
    return settings;
  }
  std::string line;
  while (std::getline(in, line)) {
    // The first equals sign splits the line, so a value may contain more of them: TokenKey=a=b
    // gives a=b. Lines without one are skipped.
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = LowerAscii(TrimText(line.substr(0, eq)));
    std::string value = TrimText(line.substr(eq + 1));
    // Unknown names are ignored, and a repeated name keeps its last value.
    if (name == "registeruser") settings.RegisterUser = std::move(value);
    else if (name == "registerpassword") settings.RegisterPassword = std::move(value);
    else if (name == "tokenkey") settings.TokenKey = std::move(value);
  }
  // A half-filled pair enters here and fails, as an empty text is not 64 digits long. Both halves
  // are then dropped, while the token key stays.
  if (!settings.RegisterUser.empty() || !settings.RegisterPassword.empty()) {
    if (!IsLowerHex64(settings.RegisterUser.Reveal()) || !IsLowerHex64(settings.RegisterPassword.Reveal())) {
      say("Par de registro ignorado: usuário e senha devem ter 64 dígitos hexadecimais minúsculos");
      settings.RegisterUser.clear();
      settings.RegisterPassword.clear();
    }
  }
  return settings;
}

std::shared_ptr<const TOrvModuleAuthSettings> TOrvModuleAuthSettings::Current() {
  std::lock_guard lock(g_mutex);
  // The returned pointer keeps this set alive for its holder even if SetCurrent replaces it
  // meanwhile.
  return g_current;
}

void TOrvModuleAuthSettings::SetCurrent(TOrvModuleAuthSettings settings) {
  // Built before locking, so no allocation happens while the mutex is held.
  auto next = std::make_shared<const TOrvModuleAuthSettings>(std::move(settings));
  std::lock_guard lock(g_mutex);
  g_current = std::move(next);
}

bool TOrvModuleAuthSettings::IsRegistrationPair(std::string_view user, std::string_view password) const {
  // Without this test, empty credentials would be compared with the empty texts of an unset pair.
  if (RegisterUser.empty() || RegisterPassword.empty()) return false;
  // Both compared, whatever the first gives.
  const bool userOk = TOrvLibHash::SecretEquals(user, RegisterUser.Reveal());
  const bool passwordOk = TOrvLibHash::SecretEquals(password, RegisterPassword.Reveal());
  return userOk && passwordOk;
}

}  // namespace orv
