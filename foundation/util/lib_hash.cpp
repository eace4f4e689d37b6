#include "lib_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

namespace orv {
namespace {

std::string Hex(const unsigned char* digest, unsigned int length) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

}  // namespace

std::string TOrvLibHash::UserPws(std::string_view ALogin, std::string_view APws) {
  std::string text = "[" + std::string(ALogin) + ":" + std::string(APws) + "]";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const bool ok = HMAC(EVP_sha512(), text.data(), static_cast<int>(text.size()),
                       reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length) != nullptr;
  OPENSSL_cleanse(text.data(), text.size());  // it holds the password
  if (!ok) throw std::runtime_error("HMAC-SHA-512 failed");
  return Hex(digest, length);
}

std::string TOrvLibHash::Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return Hex(digest, length);
}

std::string TOrvLibHash::HmacSha256Hex(std::string_view key, std::string_view message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
            message.size(), digest, &length)) {
    throw std::runtime_error("HMAC-SHA-256 failed");
  }
  return Hex(digest, length);
}

bool TOrvLibHash::SecretEquals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace orv
