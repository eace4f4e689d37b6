/*
 * Reads a service's identity from the command line, switches its server and timers, and writes or
 * removes its systemd unit. The name is read in the constructor, which reports a refused one and
 * carries on, and again by Install and Uninstall, where the refusal becomes the outcome. Starting
 * and stopping work on the parts handed in, which the class does not own and which may be null.
 * The unit text starts the program with "/name", so an installed service finds its own name
 * through the same parsing.
 */
#include "service_orvadm.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "dmd_conexao.h"
#include "event_loop.h"
#include "log_file.h"
#include "srv_container.h"
#include "text_utils.h"

namespace orv {
namespace {

// A letter or "_" first, then letters, digits or "_".
bool isComponentName(const std::string& name) {
  // Has to come first, since the next check reads name[0].
  if (name.empty()) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(name[0])) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

const char* boolText(bool value) { return value ? "True" : "False"; }

// Unit-file values: "%" starts a specifier, so it is doubled.
std::string unitValue(const std::string& text) {
  // For example, "/opt/50%" becomes "/opt/50%%", which systemd reads back as a single "%".
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

bool hasControl(const std::string& text) {
  // Read as unsigned: with a signed char the bytes of accented UTF-8 letters would be negative and
  // count as below 0x20.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

}  // namespace

bool TServiceCommandLine::HasSwitch(const std::string& word) const {
  // Starts at 1 because args[0] is the program, whose path may itself begin with "/".
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() > 1 && (a[0] == '-' || a[0] == '/') && SameText(a.substr(1), word)) return true;
  }
  return false;
}

std::string TServiceCommandLine::Arg(std::size_t n) const { return n < args.size() ? args[n] : std::string(); }

// Gives the first problem from left to right. "/name Foo Bar" passes, with values in places 2 and
// 3; a bare "Foo" in place 1 is an unexpected argument.
std::string TServiceCommandLine::Problem() const {
  const auto isSwitch = [](const std::string& a) { return !a.empty() && (a[0] == '-' || a[0] == '/'); };
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (isSwitch(a)) {
      const std::string word = a.substr(1);
      bool known = false;
      for (const char* w : {"INSTALL", "UNINSTALL", "SILENT", "NAME"}) known = known || SameText(word, w);
      if (!known) return "unknown argument: " + a;
      // "/name" opens the line and the service's name follows it.
      if (SameText(word, "NAME") && (i != 1 || Arg(2).empty() || isSwitch(Arg(2))))
        return i != 1 ? "unexpected argument: " + a : a + " needs the service's name";
    } else if (i != 2 && i != 3) {
      return "unexpected argument: " + a;
    }
  }
  // Checked after the loop, so an unknown or misplaced argument is reported before this conflict.
  if (HasSwitch("INSTALL") && HasSwitch("UNINSTALL")) return "install and uninstall exclude each other";
  return {};
}

TServiceOrvAdm::TServiceOrvAdm(TServiceCommandLine commandLine, std::string folder, TServiceParts parts,
                               std::function<void(const std::string&)> onError)
    : FCommandLine(std::move(commandLine)), FFolder(std::move(folder)), FParts(parts) {
  // LogFile joins the folder and the file name directly, so the slash has to be there.
  if (!FFolder.empty() && FFolder.back() != '/') FFolder += '/';
  try {
    SetServiceNameFromParams();
  } catch (const std::exception& e) {
    // The throw comes before either field is set, so both the name and the display name keep their
    // defaults.
    if (onError) onError(e.what());
  }
}

void TServiceOrvAdm::SetServiceNameFromParams() {
  const std::string name = FCommandLine.Arg(2);
  const std::string display = FCommandLine.Arg(3);
  // In "-uninstall -silent" the second argument is a switch, so the current name stays.
  if (!name.empty() && name.find('-') == std::string::npos) {
    if (!isComponentName(name)) throw std::invalid_argument("''" + name + "'' is not a valid component name");
    FName = name;
  }
  if (!display.empty()) FDisplayName = display;
}

void TServiceOrvAdm::StartServices() {
  // Collected as the steps succeed and written in one go, on success or failure.
  std::vector<std::string> lines;
  try {
    if (FParts.DSServer) FParts.DSServer->Start();
    lines.push_back("  DSServer.Start");
    const bool umovme = GetCfg().uMovMe.Habilitar;
    if (FParts.TmrSincrUMovMe) FParts.TmrSincrUMovMe->SetEnabled(umovme);
    // Added even when the timer is null or switched off: it marks the step as passed, and the
    // "Sync" lines below tell the configured state.
    lines.push_back("  DtmSincronizaDadosUMovMe");
    const bool magento = GetCfg().Magento.Habilitar;
    if (FParts.TmrMagento) FParts.TmrMagento->SetEnabled(magento);
    lines.push_back("  DtmSincronizaDadosMagento");
    // The REST integration pass and the Magento pass never both run.
    const bool integration = !GetCfg().Magento.Habilitar;
    if (FParts.TmrIntegration) FParts.TmrIntegration->SetEnabled(integration);
    lines.push_back("  DmdIntegrationOrvAdm.TmrIntegration.Enabled");
    lines.push_back(std::string("  Sync uMov.me: ") + boolText(umovme));
    lines.push_back(std::string("  Sync Magento: ") + boolText(magento));
    lines.push_back(std::string("  Sync Integração REST: ") + boolText(integration));
  } catch (...) {
    // If reading the Magento setting throws, for instance, the log still gets the server and
    // uMov.me lines.
    remote::AppendLogLines(LogFile(), lines);
    throw;
  }
  remote::AppendLogLines(LogFile(), lines);
}

std::string TServiceOrvAdm::LogFile() const { return FFolder + std::string(kLogOrvAdm); }

void TServiceOrvAdm::StopServices() {
  if (FParts.DSServer) FParts.DSServer->Stop();
  for (TTimer* t : {FParts.TmrSincrUMovMe, FParts.TmrMagento, FParts.TmrIntegration})
    if (t) t->SetEnabled(false);
}

void TServiceOrvAdm::Stop() {
  StopServices();
  // Changes nothing more: the server's Stop does nothing when it is not running, and the timers
  // are already off.
  StopServices();
}

void TServiceOrvAdm::Pause() {
  StopServices();
  StopServices();
}

void TServiceOrvAdm::Continue() {
  StartServices();
  // Each pass appends its own seven lines, so a resume that succeeds leaves fourteen in the log.
  StartServices();
}

std::string ServiceUnitText(const std::string& name, const std::string& displayName, const std::string& programPath) {
  // systemd runs no program whose path holds a quote, a backslash or a control
  // character, and reads WorkingDirectory= unquoted, with blanks at its end cut.
  if (programPath.empty() || programPath[0] != '/')
    throw std::invalid_argument("the program path is not absolute: " + programPath);
  if (hasControl(programPath) || programPath.find_first_of("\"'\\") != std::string::npos)
    throw std::invalid_argument("systemd does not run a program whose path holds a quote, a backslash or a "
                                "control character: " + programPath);
  // The path is absolute here, so the folder is never empty ("/prog" gives "/") and back() below
  // is valid.
  const std::string folder = std::filesystem::path(programPath).parent_path().string();
  if (folder.back() == ' ') throw std::invalid_argument("the program's folder ends with a blank: " + programPath);
  // The display name is only a comment: one line.
  if (hasControl(displayName)) throw std::invalid_argument("the display name holds a control character");
  // The name stands unquoted after "/name", so it has to be a single plain word.
  if (!isComponentName(name)) throw std::invalid_argument("''" + name + "'' is not a valid component name");
  // With "/opt/a%b/srv" and the name Foo, ExecStart reads "/opt/a%%b/srv" in quotes, then /name
  // Foo, and WorkingDirectory is /opt/a%%b.
  return "# " + displayName + "\n"
         "[Unit]\n"
         "Description=" + unitValue("Seviço de Integração Orvane Sistemas " + name) + "\n"
         "After=network.target\n"
         "\n"
         "[Service]\n"
         "Type=simple\n"
         "ExecStart=\"" + unitValue(programPath) + "\" /name " + name + "\n"
         "WorkingDirectory=" + unitValue(folder) + "\n"
         "KillSignal=SIGTERM\n"
         "Restart=on-failure\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

TServiceOrvAdm::Outcome TServiceOrvAdm::Install(const std::string& unitFolder, const std::string& programPath) {
  try {
    // Read again because the constructor only reports a bad name; here the throw turns into a
    // failed outcome.
    SetServiceNameFromParams();
    // Built before the file is opened: opening truncates, so a refused path or name leaves an
    // existing unit as it was.
    const std::string text = ServiceUnitText(FName, FDisplayName, programPath);
    const std::string file = unitFolder + "/" + FName + ".service";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error(file + ": " + std::strerror(errno));
    out << text;
    // Closing flushes the buffer, so the check after it also catches a write that fails late, as
    // on a full disk.
    out.close();
    if (!out) throw std::runtime_error(file + ": write failed");
    return {true, "Service installed successfully"};
  } catch (const std::exception& e) {
    return {false, "Service \"" + FDisplayName + "\" failed to install with error: \"" + e.what() + "\""};
  }
}

TServiceOrvAdm::Outcome TServiceOrvAdm::Uninstall(const std::string& unitFolder) {
  std::string why;
  try {
    // a name refused never falls back to removing the default service's unit
    SetServiceNameFromParams();
    const std::string file = unitFolder + "/" + FName + ".service";
    std::error_code ec;
    // remove gives false both for an error and for a file that is not there; ec tells the two
    // apart.
    if (std::filesystem::remove(file, ec)) return {true, "Service uninstalled successfully"};
    why = ec ? ec.message() : "the service is not installed";
  } catch (const std::exception& e) {
    why = e.what();
  }
  return {false, "Service \"" + FDisplayName + "\" failed to uninstall with error: \"" + why + "\""};
}

}  // namespace orv
