#pragma once
// The prefix of a Base64 data URI.
#include <string>
#include <string_view>

namespace orv {

class TORVHttpMimeTypes {
 public:
  TORVHttpMimeTypes() = delete;

  // "data:<AMime>;base64,"; the caller appends the encoded data.
  static std::string Base64(std::string_view AMime) { return "data:" + std::string(AMime) + ";base64,"; }
};

}  // namespace orv
