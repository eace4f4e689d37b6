#include "token_hash.h"

#include <stdexcept>

#include "lib_hash.h"
#include "module_auth_settings.h"

namespace orv {

std::string TOrvTokenHash::UserToken(std::string_view Value) {
  const auto settings = TOrvModuleAuthSettings::Current();
  if (settings->TokenKey.empty()) throw std::logic_error("chave dos tokens de acesso não configurada");
  return UserToken(settings->TokenKey.Reveal(), Value);
}

std::string TOrvTokenHash::UserToken(std::string_view AKeyText, std::string_view Value) {
  const std::string key = TOrvLibHash::Sha256Hex(AKeyText);
  return TOrvLibHash::HmacSha256Hex(key, key + ":" + std::string(Value));
}

}  // namespace orv
