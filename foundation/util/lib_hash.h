#pragma once
// Password hashing of the system's own accounts (USERS), and the digests and
// comparison the login of the apps uses.
#include <string>
#include <string_view>

namespace orv {

class TOrvLibHash {
 public:
  TOrvLibHash() = delete;

  // The lower-case hex HMAC-SHA-512 of "[login:password]" (UTF-8), keyed with
  // that same text: 128 characters.
  static std::string UserPws(std::string_view ALogin, std::string_view APws);

  // Lower-case hex SHA-256 of the bytes: 64 characters.
  static std::string Sha256Hex(std::string_view bytes);
  // The 16 bytes of the MD5 of the bytes (a carrier's request signature,
  // not a password hash).
  static std::string Md5(std::string_view bytes);
  // Standard Base64 (with padding) of the bytes.
  static std::string Base64(std::string_view bytes);
  // Lower-case hex HMAC-SHA-256 (RFC 2104) of the message with the key.
  static std::string HmacSha256Hex(std::string_view key, std::string_view message);
  // Whether two secrets are equal, in a time that does not depend on where
  // they differ (only on their lengths).
  static bool SecretEquals(std::string_view a, std::string_view b);
};

}  // namespace orv
