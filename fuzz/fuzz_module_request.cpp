// The Apache module's request mapping: whatever the method, path, target,
// headers and body, Dispatch answers without throwing, a REST answer is valid
// UTF-8 JSON, and a file it would send lies inside its root folder, outside
// "templates". The input is the method, path, target, Authorization, Pragma
// and body, separated by NUL bytes.
//
// The container is the module's, with its login and authorisation; only
// smAbout is bound: the other classes need their domains, and without a
// database no input gets past the login to call one.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "codepage.h"
#include "fuzz_check.h"
#include "server_container.h"
#include "srv_mtd_about.h"
#include "web_module_main.h"

namespace {

orv::TServerContainer* g_container = nullptr;
orv::TDmdWebModuleMain* g_module = nullptr;
std::string g_root;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvfuzz-module-XXXXXX";
  if (!mkdtemp(dir.data())) std::abort();
  char* real = ::realpath(dir.c_str(), nullptr);
  if (!real) std::abort();
  g_root = real;
  std::free(real);
  std::ofstream(g_root + "/index.html") << "<p>ok</p>";
  orv::TServerContainerOptions options;
  options.sweepInterval = std::chrono::milliseconds(0);
  g_container = new orv::TServerContainer(options, {orv::TOrvServerMethodClass::Of<orv::smAbout>()});
  g_container->Start();
  g_module = new orv::TDmdWebModuleMain(g_container, g_root);
  return 0;
}

// The path of an open descriptor, as the kernel names it.
std::string PathOf(int fd) {
  char buf[4096];
  const auto link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view parts[6];
  FuzzParts(FuzzText(data, size), parts);
  orv::TWebRequest request;
  request.method = parts[0];
  request.path = parts[1];
  request.query = parts[2];
  request.authorization = parts[3];
  request.pragma = parts[4];
  const std::string body(parts[5]);
  const auto response = g_module->Dispatch(request, [&] { return orv::TBodyRead{orv::TBodyRead::Outcome::Ok, body}; });
  if (response.file) {
    const std::string file = PathOf(response.file->Fd());
    FUZZ_CHECK(file.rfind(g_root + "/", 0) == 0, "a file outside the root is sent");
    FUZZ_CHECK(file.find("/templates/") == std::string::npos, "a template is sent");
  } else if (response.contentType.find("json") != std::string::npos) {
    FUZZ_CHECK(orv::text::isValidUtf8(response.content), "a REST answer is not UTF-8");
  }
  return 0;
}
