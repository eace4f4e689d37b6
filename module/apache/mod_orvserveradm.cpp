// The Apache HTTP Server 2.4 binding of the module: the module record
// `orvserveradm_module`, the request handler and the child initialisation.
//
// The remote-method server runs a thread, so it is made in each child process
// (child_init) and never in the parent before the fork; the request threads
// of a threaded MPM share it, read-only from here. It is stopped when the
// child's pool is cleared, after the request threads have ended.
#include <dlfcn.h>

#include <httpd.h>
#include <http_config.h>
#include <http_core.h>
#include <http_log.h>
#include <http_protocol.h>
#include <http_request.h>
#include <apr_file_io.h>
#include <apr_strings.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app_paths.h"
#include "lib_directories.h"
#include "srv_container_main.h"
#include "web_module_main.h"

extern "C" module AP_MODULE_DECLARE_DATA orvserveradm_module;
APLOG_USE_MODULE(orvserveradm);

namespace {

using namespace orv;

std::string g_handlerName;
std::unique_ptr<TDmdServerContainerMain> g_container;
std::unique_ptr<TDmdWebModuleMain> g_webModule;

std::string_view HeaderIn(request_rec* r, const char* name) {
  const char* value = apr_table_get(r->headers_in, name);
  return value ? std::string_view(value) : std::string_view();
}

std::optional<std::string> ReadBody(request_rec* r) {
  if (ap_setup_client_block(r, REQUEST_CHUNKED_DECHUNK) != OK) return std::nullopt;
  std::string body;
  if (ap_should_client_block(r)) {
    char buffer[16384];
    long n = 0;
    while ((n = ap_get_client_block(r, buffer, sizeof buffer)) > 0) {
      if (body.size() + static_cast<std::size_t>(n) > TDmdWebModuleMain::kMaxBody) return std::nullopt;
      body.append(buffer, static_cast<std::size_t>(n));
    }
    if (n < 0) return std::nullopt;
  }
  return body;
}

int SendFile(request_rec* r, const std::string& path) {
  apr_file_t* file = nullptr;
  apr_finfo_t info;
  if (apr_file_open(&file, path.c_str(), APR_FOPEN_READ | APR_FOPEN_BINARY, APR_OS_DEFAULT, r->pool) != APR_SUCCESS ||
      apr_file_info_get(&info, APR_FINFO_SIZE, file) != APR_SUCCESS) {
    return HTTP_NOT_FOUND;
  }
  ap_set_content_length(r, info.size);
  if (r->header_only) return OK;
  apr_size_t sent = 0;
  ap_send_fd(file, r, 0, static_cast<apr_size_t>(info.size), &sent);
  return OK;
}

int Handle(request_rec* r) {
  TWebRequest request;
  request.method = r->method;
  request.path = r->uri ? r->uri : "";
  request.target = r->unparsed_uri ? r->unparsed_uri : "";
  request.authorization = HeaderIn(r, "Authorization");
  request.pragma = HeaderIn(r, "Pragma");

  static const TDmdWebModuleMain fallback(nullptr, "");
  const auto& web = g_webModule ? *g_webModule : fallback;
  auto response = web.Dispatch(request, [r] { return ReadBody(r); });

  // err_headers_out: kept also when the web server answers an error itself.
  for (const auto& [name, value] : response.headers) {
    apr_table_set(r->err_headers_out, name.c_str(), value.c_str());
  }
  r->status = static_cast<int>(response.status);
  ap_set_content_type(r, apr_pstrdup(r->pool, response.contentType.c_str()));
  if (!response.file.empty()) return SendFile(r, response.file);
  ap_set_content_length(r, static_cast<apr_off_t>(response.content.size()));
  if (!r->header_only) ap_rwrite(response.content.data(), static_cast<int>(response.content.size()), r);
  return OK;
}

int Handler(request_rec* r) {
  if (!r->handler || g_handlerName != r->handler) return DECLINED;
  try {
    return Handle(r);
  } catch (const std::exception& e) {
    ap_log_rerror(APLOG_MARK, APLOG_ERR, 0, r, "%s", e.what());
  } catch (...) {
    ap_log_rerror(APLOG_MARK, APLOG_ERR, 0, r, "unknown failure");
  }
  return HTTP_INTERNAL_SERVER_ERROR;
}

apr_status_t ChildExit(void*) {
  try {
    g_webModule.reset();
    g_container.reset();
  } catch (...) {
  }
  return APR_SUCCESS;
}

void ChildInit(apr_pool_t* pchild, server_rec* s) {
  try {
    TORVLibDirectories::Init();
    TServerContainerOptions options;
    options.errorSink = [s](std::string_view line) {
      ap_log_error(APLOG_MARK, APLOG_WARNING, 0, s, "%.*s", static_cast<int>(line.size()), line.data());
    };
    g_container = std::make_unique<TDmdServerContainerMain>(std::move(options));
    g_container->Start();
  } catch (const std::exception& e) {
    ap_log_error(APLOG_MARK, APLOG_ERR, 0, s, "remote-method server not started: %s", e.what());
    g_container.reset();
  }
  try {
    g_webModule = std::make_unique<TDmdWebModuleMain>(g_container.get(), AppFolder());
  } catch (const std::exception& e) {
    ap_log_error(APLOG_MARK, APLOG_ERR, 0, s, "web module not made: %s", e.what());
  }
  apr_pool_cleanup_register(pchild, nullptr, ChildExit, apr_pool_cleanup_null);
}

void RegisterHooks(apr_pool_t*) {
  Dl_info info{};
  const char* file = dladdr(static_cast<void*>(&orvserveradm_module), &info) && info.dli_fname ? info.dli_fname
                                                                                                 : "mod_orvserveradm.so";
  g_handlerName = HandlerNameOf(file);
  ap_hook_handler(Handler, nullptr, nullptr, APR_HOOK_MIDDLE);
  ap_hook_child_init(ChildInit, nullptr, nullptr, APR_HOOK_MIDDLE);
}

}  // namespace

extern "C" {
module AP_MODULE_DECLARE_DATA orvserveradm_module = {
    STANDARD20_MODULE_STUFF, nullptr, nullptr, nullptr, nullptr, nullptr, RegisterHooks, AP_MODULE_FLAG_NONE,
};
}
