#pragma once
// Child programs the tests start and stop (a web server, a database server):
// a free loopback port for them, the start with its output in a file, and
// waits bounded by a time limit.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orv::test {

// A port no one has bound now, below the kernel's range for port-0 binds and
// outgoing connections. Another picker may still take it first: a program
// started on it that fails with PortTaken is started again on another one.
std::uint16_t FreeLoopbackPort();
// True when a server's log says the port it was to listen on is taken.
bool PortTaken(const std::string& log);
// How often a start is tried again on another port.
inline constexpr int kPortTries = 5;
// True when something accepts a connection on the loopback port.
bool AcceptsOnLoopback(std::uint16_t port);

// Starts args[0] with the arguments and the environment given (each
// "NAME=value"), its output and errors written to `output`; in a process group
// of its own when asked. Throws std::runtime_error when it cannot start.
int SpawnProcess(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                 const std::filesystem::path& output, bool ownGroup);
// The environment of this process.
std::vector<std::string> CurrentEnvironment();

// Waits for the process to end, at most `limit`; its exit status (128 when a
// signal ended it), or -1 when it still runs.
int WaitForExit(int pid, std::chrono::milliseconds limit);
// Asks the process to end (SIGTERM); after `grace` kills its process group.
void StopProcess(int pid, std::chrono::milliseconds grace);

// The whole file; empty when it cannot be read.
std::string ReadTextFile(const std::filesystem::path& file);

}  // namespace orv::test
