#pragma once
// The web module every request of the Apache module passes through, free of
// the web server's interface (the Apache adapter reads the request into a
// TWebRequest and writes the TWebResponse back):
//
// - every answer carries "access-control-allow-origin: *";
// - a path beginning "/orv" goes to the remote-method server's REST mapping
//   under "/orv/api/" (<Class>/<Method>/<arguments>);
// - a path naming a file with a served extension (css, js, png, htm, html,
//   jpg, jpeg, jpe, gif) is served from the root folder: never from its
//   "templates" folder, never from outside the root ("." and ".." segments,
//   backslashes and symbolic links leading out are refused);
// - anything else gets the fixed page.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv {

class TDmdServerContainerMain;

struct TWebRequest {
  std::string_view method;         // "GET", ...
  std::string_view path;           // percent-decoded and normalised by the web server
  std::string_view target;         // path and query as received
  std::string_view authorization;  // headers, empty when absent
  std::string_view pragma;
};

struct TWebResponse {
  unsigned status = 200;
  std::string contentType;
  std::string content;
  std::string file;  // when set: send this file as the content
  std::vector<std::pair<std::string, std::string>> headers;
};

// Reads the request's body; none when it is larger than kMaxBody or cannot be read.
using TBodyReader = std::function<std::optional<std::string>()>;

class TDmdWebModuleMain {
 public:
  static constexpr std::string_view kRestContext = "/orv/api/";
  static constexpr std::size_t kMaxBody = 16u << 20;

  // `container` may be null (REST calls then answer 503); `rootDirectory` is
  // the folder static files are served from.
  TDmdWebModuleMain(TDmdServerContainerMain* container, const std::string& rootDirectory);

  // Never throws for a request's sake; the body is read only for a REST call
  // that was admitted.
  TWebResponse Dispatch(const TWebRequest& request, const TBodyReader& readBody) const;

  // The file a path names under the root, resolved; none when it may not be served.
  std::optional<std::string> StaticFile(std::string_view path) const;
  // The MIME type of a served extension (letter case ignored); none for others.
  static std::optional<std::string_view> MimeTypeOf(std::string_view path);
  static std::string DefaultPage();

 private:
  TWebResponse Rest(const TWebRequest& request, const TBodyReader& readBody) const;

  TDmdServerContainerMain* FContainer;
  std::string FRoot;  // resolved, no trailing '/'; empty when the folder is missing
};

// The handler name the web server routes to a module file: its name in lower
// case with the extension replaced by "-handler".
std::string HandlerNameOf(std::string_view moduleFile);

}  // namespace orv
