#pragma once
// What a caller is told when the database cannot be reached or the connection
// was lost: Firebird's own text (the host, "connection shutdown") is for the
// log alone.
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace orv::fb {

inline constexpr std::string_view kDatabaseUnavailable = "Banco de dados indisponível; tente novamente em instantes";

// kDatabaseUnavailable for a connection failure of the database (an FbError
// of kind Connection), none for any other failure.
std::optional<std::string> UnavailableText(const std::exception& failure);

}  // namespace orv::fb
