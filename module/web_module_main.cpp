#include "web_module_main.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <exception>

#include "rest_handler.h"
#include "srv_container_main.h"
#include "srv_mtd_about.h"

namespace orv {
namespace {

constexpr std::string_view kJson = "application/json; charset=utf-8";

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = Lower(c);
  return out;
}

std::optional<std::string> RealPath(const std::string& path) {
  char buf[PATH_MAX];
  if (!::realpath(path.c_str(), buf)) return std::nullopt;
  return std::string(buf);
}

TWebResponse Json(unsigned status, std::string content) {
  TWebResponse r;
  r.status = status;
  r.contentType = kJson;
  r.content = std::move(content);
  return r;
}

TWebResponse FromReply(remote::RestReply reply) {
  auto r = Json(reply.status, std::move(reply.body));
  if (!reply.sessionId.empty()) r.headers.emplace_back("Pragma", "dssession=" + reply.sessionId);
  if (reply.askCredentials) r.headers.emplace_back("WWW-Authenticate", "Basic realm=\"OrvServerAdm\", charset=\"UTF-8\"");
  return r;
}

}  // namespace

TDmdWebModuleMain::TDmdWebModuleMain(TDmdServerContainerMain* container, const std::string& rootDirectory)
    : FContainer(container), FRoot(RealPath(rootDirectory).value_or("")) {
  if (FRoot == "/") FRoot.clear();  // never the whole file system
}

std::optional<std::string_view> TDmdWebModuleMain::MimeTypeOf(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"css", "text/css"},   {"js", "text/javascript"}, {"png", "image/x-png"}, {"htm", "text/html"},
      {"html", "text/html"}, {"jpg", "image/jpeg"},     {"jpeg", "image/jpeg"}, {"jpe", "image/jpeg"},
      {"gif", "image/gif"},
  };
  const auto name = path.substr(path.rfind('/') + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const auto ext = LowerText(name.substr(dot + 1));
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return std::nullopt;
}

std::optional<std::string> TDmdWebModuleMain::StaticFile(std::string_view path) const {
  if (FRoot.empty() || path.size() < 2 || path.front() != '/' || !MimeTypeOf(path)) return std::nullopt;
  // Every segment a plain name: no "", ".", "..", backslash or NUL.
  for (std::size_t pos = 1; pos <= path.size();) {
    auto end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    const auto segment = path.substr(pos, end - pos);
    if (segment.empty() || segment == "." || segment == ".." ||
        segment.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos) {
      return std::nullopt;
    }
    pos = end + 1;
  }
  // Resolved with every symbolic link followed, the file must still lie under
  // the root and outside its templates folder.
  const auto resolved = RealPath(FRoot + std::string(path));
  if (!resolved || resolved->size() <= FRoot.size() + 1 || resolved->compare(0, FRoot.size(), FRoot) != 0 ||
      (*resolved)[FRoot.size()] != '/') {
    return std::nullopt;
  }
  const auto relative = LowerText(std::string_view(*resolved).substr(FRoot.size() + 1));
  if (relative.starts_with("templates/")) return std::nullopt;
  struct stat st {};
  if (::stat(resolved->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return resolved;
}

std::string TDmdWebModuleMain::DefaultPage() {
  return "<html><head><title>" + std::string(TOrvMakerInfo::kCompany) +
         "</title></head><body>Version: 1.0</body></html>";
}

TWebResponse TDmdWebModuleMain::Rest(const TWebRequest& request, const TBodyReader& readBody) const {
  if (!FContainer) return Json(503, remote::ErrorBody("Servidor parado"));
  auto& server = FContainer->Server();
  remote::RestRequest rest{request.method, request.target, request.authorization, request.pragma, {}};
  auto admitted = remote::AdmitRest(server, kRestContext, rest);
  if (!admitted.session) return FromReply(std::move(admitted.refusal));
  // A session the request opened ends with the request unless its call
  // succeeded: a failed call leaves nothing behind.
  const bool opened = remote::SessionIdOf(request.pragma).empty();
  const auto endOpened = [&] {
    if (opened) server.CloseSession(*admitted.session);
  };
  std::string body;
  if (request.method != "GET") {
    auto read = readBody ? readBody() : std::optional<std::string>();
    if (!read) {
      endOpened();
      server.ReportError("Requisição grande demais");
      return Json(413, remote::ErrorBody("Requisição grande demais"));
    }
    body = std::move(*read);
  }
  rest.body = body;
  auto reply = remote::HandleRest(server, kRestContext, rest, admitted.session);
  if (reply.status != 200 && opened) {
    endOpened();
    reply.sessionId.clear();
  }
  return FromReply(std::move(reply));
}

TWebResponse TDmdWebModuleMain::Dispatch(const TWebRequest& request, const TBodyReader& readBody) const {
  TWebResponse response;
  try {
    if (request.path.starts_with("/orv")) {
      response = Rest(request, readBody);
    } else if (auto file = StaticFile(request.path)) {
      response.contentType = *MimeTypeOf(request.path);
      response.file = std::move(*file);
    } else {
      response.contentType = "text/html";
      response.content = DefaultPage();
    }
  } catch (const std::exception& e) {
    response = Json(500, remote::ErrorBody(e.what()));
  } catch (...) {
    response = Json(500, remote::ErrorBody("Erro interno"));
  }
  response.headers.emplace_back("access-control-allow-origin", "*");
  return response;
}

std::string HandlerNameOf(std::string_view moduleFile) {
  auto name = moduleFile.substr(moduleFile.rfind('/') + 1);
  if (const auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return LowerText(name) + "-handler";
}

}  // namespace orv
