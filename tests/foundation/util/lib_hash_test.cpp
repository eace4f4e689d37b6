/*
 * Checks TOrvLibHash against fixed digests and encodings. The SHA-256 and HMAC calls return hex
 * text, while Md5 returns raw bytes, which the tests pass on to HexLower or Base64.
 */
#include "lib_hash.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "plain_text.h"

namespace orv {
namespace {

TEST(LibHash, Sha256AndHmacSha256AsLowerCaseHex) {
  EXPECT_EQ(TOrvLibHash::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(TOrvLibHash::Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // RFC 4231, test case 2.
  EXPECT_EQ(TOrvLibHash::HmacSha256Hex("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(LibHash, SecretEqualsComparesWholeTexts) {
  EXPECT_TRUE(TOrvLibHash::SecretEquals("abc", "abc"));
  EXPECT_TRUE(TOrvLibHash::SecretEquals("", ""));
  EXPECT_FALSE(TOrvLibHash::SecretEquals("abc", "abd"));
  // The first text is a prefix of the second, so a comparison ending at the shorter length would
  // wrongly match.
  EXPECT_FALSE(TOrvLibHash::SecretEquals("abc", "abcd"));
  EXPECT_FALSE(TOrvLibHash::SecretEquals("ABC", "abc"));
}

TEST(LibHash, Md5BytesAndBase64WithPadding) {
  EXPECT_EQ(text::HexLower(TOrvLibHash::Md5("abc")), "900150983cd24fb0d6963f7d28e17f72");
  // Sixteen bytes are five groups of three plus one byte, hence 24 characters ending in "==".
  EXPECT_EQ(TOrvLibHash::Base64(TOrvLibHash::Md5("abc")), "kAFQmDzST7DWlj99KOF/cg==");
  for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}})
    EXPECT_EQ(TOrvLibHash::Base64(in), out) << in;
}

}  // namespace
}  // namespace orv
