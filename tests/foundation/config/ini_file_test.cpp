/*
 * Checks that TIniFile rewrites a file without changing its mode or owner, and that it refuses
 * names and values it could not read back. The tests call WriteString and then UpdateFile, which
 * puts the change on disk, and afterwards compare the raw bytes or open the file with a second
 * TIniFile.
 */
#include "ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "test_database.h"

namespace orv {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(IniFile, RewritingKeepsTheModeAndOwnerOfTheFile) {
  test::TempDir dir;
  const std::string path = dir.file("cfg.ini");
  // as root the file can be given to someone else, as the service's user would find it
  const bool root = ::geteuid() == 0;
  // Only root may give a file away. Run as anyone else, the file keeps the owner it was created
  // with, and the owner checks below prove less.
  const uid_t owner = root ? 65534 : ::geteuid();
  const gid_t group = root ? 65534 : ::getegid();
  for (const mode_t mode : {0600, 0640, 0604, 0660}) {
    std::ofstream(path, std::ios::binary) << "[Banco_Dados]\r\nSenha=segredo\r\n";
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
    TIniFile ini(path);
    ini.WriteString("OrvaneADM", "RegistraLog", "0");
    ini.UpdateFile();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // st_mode also holds the file type, so the mask keeps just the permission and special bits.
    EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(readFile(path), "[Banco_Dados]\r\nSenha=segredo\r\n[OrvaneADM]\r\nRegistraLog=0\r\n");
  }
  // nothing is left beside it
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(IniFile, ANewFileGetsTheUsualMode) {
  test::TempDir dir;
  const std::string path = dir.file("new.ini");
  TIniFile ini(path);
  ini.WriteString("A", "B", "1");
  ini.UpdateFile();
  // The umask can be read only by setting it, so it is set to 0 and put back at once. With a mask
  // of 022 the expected mode is 0666 & ~022 = 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// A line is split at its first equals sign, so key "K=1" with value "v" would come back as key "K"
// with value "1=v". Such names must throw before anything is stored.
TEST(IniFile, RefusesWhatItCouldNotStoreOrReadBack) {
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } refused[] = {
      {"S", "K", "a\r\n[Banco_Dados]\r\nSenha=x"},  // would plant a section and a key
      {"S", "K", "a\nb"},
      {"S", "K", "a\rb"},
      {"S", "K=1", "v"},
      {"S", "[K]", "v"},
      {"S", "[K", "v"},
      {"S", "", "v"},
      {"S", " K", "v"},
      {"S", "K ", "v"},
      {"S", "K\nL", "v"},
      {"S]", "K", "v"},
      {"A]B", "K", "v"},
      {"S\r\n", "K", "v"},
      {"", "K", "v"},
      {" S", "K", "v"},
  };
  test::TempDir dir;
  const std::string path = dir.file("cfg.ini");
  std::ofstream(path, std::ios::binary) << "[S]\r\nK=old\r\n";
  TIniFile ini(path);
  for (const auto& c : refused) {
    EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), std::invalid_argument)
        << c.section << " / " << c.key << " / " << c.value;
  }
  // A refused write leaves nothing pending, so updating now still gives the old content.
  ini.UpdateFile();
  EXPECT_EQ(readFile(path), "[S]\r\nK=old\r\n");

  // what it can hold is read back as written
  const struct {
    const char* key;
    const char* value;
  } kept[] = {{"K", " a=b [c] ; d "}, {"K]", "x"}, {"L[1]", "[y]"}, {"M", ""}};
  // Only a leading bracket is refused in a key, so "K]" and "L[1]" pass. Everything after the
  // first equals sign is the value, with its blanks, semicolons and further equals signs. Reading
  // through a new TIniFile proves that the value came from disk.
  for (const auto& c : kept) {
    ini.WriteString("S", c.key, c.value);
    ini.UpdateFile();
    EXPECT_EQ(TIniFile(path).Read("S", c.key), c.value) << c.key;
  }
}

}  // namespace
}  // namespace orv
