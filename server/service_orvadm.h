#pragma once
// The service shell of OrvAdmServerService: its name and display name from the
// command line (one program file can run as several services), the start and
// stop steps that switch the remote-method server and the synchronisation
// timers and record themselves in "LogOrvAdm.txt", the control requests
// (stop, pause, continue) and the install and uninstall of a systemd unit.
#include <functional>
#include <string>
#include <vector>

namespace orv {

class TTimer;

// The remote-method server as the service steps see it.
class IServiceServer {
 public:
  virtual ~IServiceServer() = default;
  virtual void Start() = 0;  // nothing when already running
  virtual void Stop() = 0;   // nothing when not running
};

// What the start and stop steps switch; a timer whose pass is not built is null.
struct TServiceParts {
  IServiceServer* DSServer = nullptr;
  TTimer* TmrSincrUMovMe = nullptr;
  TTimer* TmrMagento = nullptr;
  TTimer* TmrIntegration = nullptr;
};

inline constexpr const char* kDefaultServiceName = "ServiceOrvAdm";
inline constexpr const char* kDefaultDisplayName = "Orvane Administrativo Server";

// The command line's switches: "-" or "/" then the word, any case, anywhere.
struct TServiceCommandLine {
  std::vector<std::string> args;  // argv[0] first
  bool HasSwitch(const std::string& word) const;
  // The n-th argument (1 is the first after the program), or empty.
  std::string Arg(std::size_t n) const;
  // Why the line is not one of the usage's forms: an argument beginning with
  // "-" or "/" that is no switch of INSTALL, UNINSTALL, SILENT or NAME, a value
  // outside the second and third places, "/name" anywhere but first or
  // without the name after it, or install and uninstall together.
  // Empty for a line the program takes.
  std::string Problem() const;
};

// The forms of the command line, for an error.
inline constexpr const char* kServiceUsage =
    "usage: OrvAdmServerService [/name <Name> [<DisplayName>]]\n"
    "       OrvAdmServerService -install <Name> <DisplayName> [-silent]\n"
    "       OrvAdmServerService -uninstall <Name> [-silent]\n";

class TServiceOrvAdm {
 public:
  // `folder` is the program's folder (ending with "/"): the log lives there.
  // The name and display name are read from the command line at once; a bad
  // name is refused (kept default) and the error given to `onError`.
  TServiceOrvAdm(TServiceCommandLine commandLine, std::string folder, TServiceParts parts,
                 std::function<void(const std::string&)> onError = {});

  const std::string& Name() const { return FName; }
  const std::string& DisplayName() const { return FDisplayName; }

  // Second argument: the name, when not empty and without "-" (a switch);
  // third argument: the display name when not empty. A name that is not an
  // identifier throws "''<name>'' is not a valid component name".
  void SetServiceNameFromParams();

  // Starts the server, switches the timers from the configuration and appends
  // the seven lines; the lines of the steps done are saved also when a step
  // throws (the error then goes on to the caller).
  void StartServices();
  // Stops the server and switches the three timers off; writes nothing.
  void StopServices();

  // Control requests.
  void Stop();      // StopServices twice (request, then the stop event)
  void Pause();     // StopServices twice
  void Continue();  // StartServices twice (the continue event, then the request)

  // Writes "<unitFolder>/<Name>.service" and returns the text for the user
  // ("Service installed successfully", or the failure text); throws nothing.
  // `programPath` is the full path of the program.
  struct Outcome {
    bool ok;
    std::string message;
  };
  Outcome Install(const std::string& unitFolder, const std::string& programPath);
  // Removes the unit of the name on the command line; a name refused there
  // removes nothing.
  Outcome Uninstall(const std::string& unitFolder);

  std::string LogFile() const;

 private:
  TServiceCommandLine FCommandLine;
  std::string FFolder;
  TServiceParts FParts;
  std::string FName = kDefaultServiceName;
  std::string FDisplayName = kDefaultDisplayName;
};

// The systemd unit of a service, written as systemd reads it ("%" doubled,
// the program's path quoted, its folder not). Throws std::invalid_argument
// for what a unit cannot carry: a program path that is not absolute or holds a
// quote, a backslash or a control character (systemd runs no such program), a
// folder ending with a blank, a display name of more than one line.
std::string ServiceUnitText(const std::string& name, const std::string& displayName, const std::string& programPath);

}  // namespace orv
