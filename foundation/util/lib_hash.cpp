#include "lib_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

#include "plain_text.h"

namespace orv {

std::string TOrvLibHash::UserPws(std::string_view ALogin, std::string_view APws) {
  std::string text = "[" + std::string(ALogin) + ":" + std::string(APws) + "]";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const bool ok = HMAC(EVP_sha512(), text.data(), static_cast<int>(text.size()),
                       reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length) != nullptr;
  OPENSSL_cleanse(text.data(), text.size());  // it holds the password
  if (!ok) throw std::runtime_error("HMAC-SHA-512 failed");
  return text::HexLower({reinterpret_cast<const char*>(digest), length});
}

std::string TOrvLibHash::Md5(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("MD5 failed");
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string TOrvLibHash::Base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string TOrvLibHash::Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return text::HexLower({reinterpret_cast<const char*>(digest), length});
}

std::string TOrvLibHash::HmacSha256Hex(std::string_view key, std::string_view message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes, message.size(), digest, &length)) {
    throw std::runtime_error("HMAC-SHA-256 failed");
  }
  return text::HexLower({reinterpret_cast<const char*>(digest), length});
}

bool TOrvLibHash::SecretEquals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace orv
