#include <gtest/gtest.h>

#include "codepage.h"

namespace orv::text {
namespace {

TEST(Codepage, Win1252BothWays) {
  const struct { const char* utf8; std::string bytes; } cases[] = {
      {"São Paulo", "S\xE3o Paulo"}, {"Ç€", "\xC7\x80"}, {"“x”", "\x93x\x94"}, {"plain", "plain"}};
  for (const auto& c : cases) {
    EXPECT_EQ(utf8ToWin1252(c.utf8), c.bytes) << c.utf8;
    EXPECT_EQ(win1252ToUtf8(c.bytes), c.utf8) << c.utf8;
  }
}

TEST(Codepage, EveryWin1252ByteGoesToUtf8AndBackUnchanged) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(utf8ToWin1252(win1252ToUtf8(all)), all);
  // the five bytes the code page leaves undefined travel as the C1 controls
  EXPECT_EQ(win1252ToUtf8("\x81\x8D\x8F\x90\x9D"), "\u0081\u008D\u008F\u0090\u009D");
  EXPECT_EQ(utf8ToWin1252("\u0081\u008D\u008F\u0090\u009D"), "\x81\x8D\x8F\x90\x9D");
  EXPECT_EQ(utf8ToWin1252("\u0080"), "?");  // a C1 control that 0x80 (the euro sign) does not stand for
}

TEST(Codepage, UnmappableAndInvalidBecomeQuestionMarks) {
  EXPECT_EQ(utf8ToWin1252("a日b"), "a?b");
  EXPECT_EQ(utf8ToWin1252("a\xFF" "b"), "a?b");
  EXPECT_EQ(utf8ToWin1252("😀"), "?");
  EXPECT_EQ(utf8ToLatin1("€é"), "?\xE9");
}

TEST(Codepage, LengthAndCutCountCharacters) {
  EXPECT_EQ(utf8Length("ação"), 4u);
  EXPECT_EQ(utf8Left("ação", 3), "açã");
  EXPECT_EQ(utf8Left("ab", 5), "ab");
}

}  // namespace
}  // namespace orv::text
