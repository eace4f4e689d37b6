/*
 * Keeps the connection constant in a key file and checks callers against the credentials derived
 * from it. LoadConnectionKey reads the file, or creates it when it does not exist, and returns the
 * constant as SecretText. RouteBAuthenticator hashes that constant once into user and password and
 * returns a callable that compares each caller's pair with them. Problems with the key file end in
 * an exception carrying its path.
 */
#include "connection_auth.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "plain_text.h"
#include "private_file.h"

namespace orv {
namespace {

// Two digits per byte, so a new key is made from 32 random bytes.
constexpr std::size_t kKeyDigits = 64;

std::string Hex(const unsigned char* bytes, std::size_t n) {
  return text::HexUpper({reinterpret_cast<const char*>(bytes), n});
}

[[noreturn]] void Fail(const std::string& path, const std::string& what) {
  throw std::runtime_error("Chave de conexão " + path + ": " + what);
}

// Closes the descriptor on every path out.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string ReadKeyFile(const std::string& path, int fd, const std::function<void(std::string_view)>& log) {
  bool closed = false;
  try {
    // Access is restricted before the content is read, and a failure to do so stops the load.
    closed = CloseToOthers(fd);
  } catch (const std::exception& e) {
    Fail(path, std::string("não foi possível restringir o acesso: ") + e.what());
  }
  if (closed) log("Chave de conexão " + path + ": acesso restrito ao usuário do serviço");
  std::string text(256, '\0');
  std::size_t size = 0;
  for (;;) {
    const ssize_t n = ::read(fd, text.data() + size, text.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(path, std::strerror(errno));
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
    // A full buffer is refused here because the next read would ask for zero bytes, return 0 and
    // pass for the end of the file. A key with its line break takes only 65 of the 256 bytes.
    if (size == text.size()) Fail(path, "o arquivo deve conter só os 64 dígitos hexadecimais da chave");
  }
  text.resize(size);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  // Lower-case digits are refused, since the hash is taken over the text and "ab" and "AB" would
  // give different credentials.
  const bool valid = text.size() == kKeyDigits &&
                     text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
  if (!valid) Fail(path, "o arquivo deve conter só os 64 dígitos hexadecimais (maiúsculos) da chave");
  return text;
}

}  // namespace

std::string Sha256HexUpper(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &n, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return Hex(digest, n);
}

SecretText LoadConnectionKey(const std::string& path, const std::function<void(std::string_view)>& log) {
  for (;;) {
    Fd existing{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (existing.fd >= 0) return ReadKeyFile(path, existing.fd, log);
    // Only a missing file leads to a new key; on any other error, such as denied access, an
    // existing key must not be replaced.
    if (errno != ENOENT) Fail(path, std::strerror(errno));

    unsigned char bytes[kKeyDigits / 2];
    if (RAND_bytes(bytes, sizeof bytes) != 1) Fail(path, "sem fonte de números aleatórios");
    const std::string key = Hex(bytes, sizeof bytes);
    OPENSSL_cleanse(bytes, sizeof bytes);
    // O_EXCL makes the creation fail if the file has appeared since the first open, so a key
    // written by another process is never overwritten.
    Fd created{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (created.fd < 0) {
      if (errno == EEXIST) continue;  // made meanwhile by another process: read that one
      Fail(path, std::strerror(errno));
    }
    const std::string line = key + "\n";
    if (::write(created.fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) || ::fsync(created.fd) != 0) {
      // Saved first because unlink may change errno. The file is removed so that the next start
      // does not find an incomplete key.
      const int error = errno;
      ::unlink(path.c_str());
      Fail(path, std::strerror(error));
    }
    log("Chave de conexão criada em " + path + "; os programas clientes precisam da mesma chave");
    return SecretText(key);
  }
}

remote::Authenticator RouteBAuthenticator(const SecretText& constant) {
  const std::string user = Sha256HexUpper(constant.Reveal());
  // Hashes the 64 digits of the user text, not the 32 raw digest bytes.
  const std::string password = Sha256HexUpper(user);
  // Both texts are captured by value, so the callable does not depend on the constant's lifetime.
  // An empty optional admits the caller; a text is the refusal.
  return [user, password](const remote::Credentials& c) -> std::optional<std::string> {
    const auto same = [](const std::string& a, const std::string& b) {
      // The sizes must match first, as CRYPTO_memcmp reads a.size() bytes from both sides; its
      // time does not depend on where they differ.
      return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
    };
    // Both compared, so the time taken does not tell which one was wrong.
    const bool userOk = same(c.user, user);
    const bool passwordOk = same(c.password, password);
    if (userOk && passwordOk) return std::nullopt;
    return std::string(kConexaoNaoAutorizada);
  };
}

}  // namespace orv
