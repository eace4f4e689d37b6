#pragma once
// The access token of a user, as the ERP's other programs store it in
// USUARIOS_TOKEN: with K the lower-case hex SHA-256 of the key text, the
// lower-case hex HMAC-SHA-256 keyed with K of K, ":" and the value.
#include <string>
#include <string_view>

namespace orv {

class TOrvTokenHash {
 public:
  TOrvTokenHash() = delete;

  // With the key text of the module's settings; throws std::logic_error when
  // no key is set.
  static std::string UserToken(std::string_view Value);
  static std::string UserToken(std::string_view AKeyText, std::string_view Value);
};

}  // namespace orv
