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

}  // namespace orv
