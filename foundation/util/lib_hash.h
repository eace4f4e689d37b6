#pragma once
// Password hashing of the system's own accounts (USERS).
#include <string>
#include <string_view>

namespace orv {

class TOrvLibHash {
 public:
  TOrvLibHash() = delete;

  // The lower-case hex HMAC-SHA-512 of "[login:password]" (UTF-8), keyed with
  // that same text: 128 characters.
  static std::string UserPws(std::string_view ALogin, std::string_view APws);
};

}  // namespace orv
