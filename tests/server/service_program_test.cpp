// The service program run as a process: a command line it does not take ends
// it at once, before it makes anything in its folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_database.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

TEST(ServiceProgram, AnUnknownArgumentPrintsTheUsageAndTouchesNothing) {
  const std::vector<std::vector<std::string>> lines = {
      {"--help"}, {"-install", "Loja2", "Servidor Loja 2", "extra"}};
  for (const auto& line : lines) {
    test::TempDir folder("orvargs");
    const fs::path program = folder.file("OrvAdmServerService");
    fs::copy_file(ORV_SERVICE_PROGRAM, program);
    std::vector<std::string> args{program.string()};
    args.insert(args.end(), line.begin(), line.end());
    const fs::path output = fs::path(folder.path()).parent_path() / (fs::path(folder.path()).filename().string() + ".out");
    const int pid = test::SpawnProcess(args, test::CurrentEnvironment(), output, false);
    const int status = test::WaitForExit(pid, std::chrono::seconds(30));
    if (status < 0) test::StopProcess(pid, std::chrono::seconds(1));
    const std::string said = test::ReadTextFile(output);
    fs::remove(output);
    EXPECT_EQ(status, 2) << line.front() << "\n" << said;
    EXPECT_NE(said.find("usage: OrvAdmServerService [/name <Name> [<DisplayName>]]"), std::string::npos) << said;
    // only the program: no INI file, key, ConfigDB, Logs or log
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"OrvAdmServerService"}) << line.front();
  }
}

}  // namespace
}  // namespace orv
