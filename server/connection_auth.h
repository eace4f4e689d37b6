#pragma once
// Who may open a session on the service's remote-method server: callers that
// present the two credentials derived from the connection constant (route B).
//
// The constant is 64 upper-case hexadecimal digits shared with the client
// programs. It is a setting, kept in a file beside the configuration file and
// readable by the service's user only; when the file is missing at first
// start a random constant is made and stored there (the client programs must
// then be given the same value). From it:
//   user     = upper-case hex SHA-256 of the constant's UTF-8 bytes
//   password = upper-case hex SHA-256 of the user text's UTF-8 bytes
// Both are compared exactly (letter case counts). Route A, which needs a
// Windows hashing component, is not offered.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "secret_text.h"
#include "remote_server.h"

namespace orv {

inline constexpr std::string_view kConexaoNaoAutorizada = "Conexão não Autorizada";
inline constexpr std::string_view kArquivoChaveConexao = "OrvaneAdministrativoServer.key";

// Upper-case hex SHA-256 of the text's bytes.
std::string Sha256HexUpper(std::string_view text);

// The constant kept in the file at `path`. A missing file is created (mode
// 0600) with a new random constant, and `log` is told where (never the value);
// a file open to others is closed to them. A file that does not hold 64
// hexadecimal digits throws std::runtime_error naming the file.
SecretText LoadConnectionKey(const std::string& path, const std::function<void(std::string_view)>& log);

// The route-B check as the server's authenticator: nothing for the right
// pair, "Conexão não Autorizada" for anything else.
remote::Authenticator RouteBAuthenticator(const SecretText& constant);

}  // namespace orv
