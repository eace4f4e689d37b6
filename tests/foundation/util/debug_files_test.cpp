#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app_paths.h"
#include "debug_files.h"

namespace orv {
namespace {

class DebugFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("orvdebug" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    SetAppFolder(dir_.string() + "/");
  }
  void TearDown() override {
    SetDebugFiles(false);
    SetAppFolder("");
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

TEST_F(DebugFiles, WrittenOnlyWhenOnIntoLogsForTheOwnerAlone) {
  EXPECT_FALSE(SaveDebugFile("_Last.sql", "select 1"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Logs" / "_Last.sql"));

  SetDebugFiles(true);
  ASSERT_TRUE(SaveDebugFile("_Last.sql", "select 1 from RDB$DATABASE"));
  ASSERT_TRUE(SaveDebugFile("_Last.sql", "select 2"));
  const auto file = dir_ / "Logs" / "_Last.sql";
  std::stringstream text;
  text << std::ifstream(file).rdbuf();
  EXPECT_EQ(text.str(), "select 2");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_FALSE(SaveDebugFile("../escape.sql", "x"));
  EXPECT_FALSE(SaveDebugFile("", "x"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "escape.sql"));
}

}  // namespace
}  // namespace orv
