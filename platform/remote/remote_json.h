#pragma once
// The one JSON reader of the remote-method server: TCP frames, REST bodies and
// JSON arguments in path segments all come through it.
//
// Boost.JSON checks the grammar and the UTF-8; this reader adds what a request
// needs and the library's parse does not give (Boost 1.81):
// - a number is read from its own text with std::from_chars, since the
//   library's fast reader misreads some numbers of 16 and more significant
//   digits ("99999999999999.99" came out as 1e14);
// - a number beyond the range of a double ("1e999") is refused, never read
//   as infinity, which JSON cannot write back;
// - an object that names a member twice is refused: a request has one meaning.
#include <boost/json/value.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv::remote {

// The value of the text; none when the text is not one such JSON value (with
// the reason in `error`, which holds no byte of the text). The value, and
// what the reading needs on the way, are made in `storage` (a request's
// memory, request_memory.h); the default storage without one.
std::optional<boost::json::value> ReadJson(std::string_view text, std::string* error = nullptr,
                                           boost::json::storage_ptr storage = {});
// The same for a text held in pieces, read one after the other (never joined).
std::optional<boost::json::value> ReadJson(std::span<const std::string_view> pieces, std::string* error = nullptr,
                                           boost::json::storage_ptr storage = {});

}  // namespace orv::remote
