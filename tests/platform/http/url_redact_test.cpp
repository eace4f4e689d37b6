/*
 * Pins the exact text that the URL encoders and the masking functions produce, and the parts that
 * ParseUrl returns. Most tests walk a table of input and expected output and compare whole
 * strings, so one wrong escape or one star too many fails its row. Redact and RedactHeaders
 * recognise credentials by the name in front of them, while a Redactor also hides the values it
 * was given, wherever they stand in the text.
 */
#include <gtest/gtest.h>

#include "redact.h"
#include "url.h"

namespace orv::http {
namespace {

// A space becomes "+", so a literal "+" has to become %2B or the two could not be told apart when
// decoded. Text outside ASCII is escaped byte by byte from its UTF-8 form: "ã" gives %C3%A3.
TEST(Url, QueryValuesInFormEncoding) {
  struct Case {
    const char* in;
    const char* out;
  } const cases[] = {
      {"", ""},
      {"abc XYZ 09", "abc+XYZ+09"},
      {"a+b", "a%2Bb"},
      {"100%", "100%25"},
      {"!#$&'()*,/:;<=>?@[\\]^`{|}~\"", "%21%23%24%26%27%28%29*%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D%7E%22"},
      {"-._*", "-._*"},
      {"São Paulo", "S%C3%A3o+Paulo"},
      {"a\tb\nc", "a%09b%0Ac"},
  };
  // The input is streamed into the message because EXPECT_EQ lets the loop go on, and the failing
  // row must be recognisable.
  for (const auto& c : cases) EXPECT_EQ(EncodeQueryValue(c.in), c.out) << c.in;
}

TEST(Url, PathSegmentsCannotLeaveTheirPlace) {
  EXPECT_EQ(EncodePathSegment("SKU-01_a.b~"), "SKU-01_a.b~");
  // Dots stay as they are, but "/", "?" and "#" are escaped, so the text remains one segment. A
  // space here is %20, not the "+" of query values.
  EXPECT_EQ(EncodePathSegment("../admin?x=1#f"), "..%2Fadmin%3Fx%3D1%23f");
  EXPECT_EQ(EncodePathSegment("pedido 12"), "pedido%2012");
  EXPECT_EQ(EncodePathSegment("Ação"), "A%C3%A7%C3%A3o");
  // The base already ends in a slash and the result has no double one. Query pairs keep the order
  // in which they were given.
  EXPECT_EQ(BuildUrl("https://api.shop.example/v1/", {"orders", "12/../../x"}, {{"status", "a&b=c"}, {"page", "1"}}),
            "https://api.shop.example/v1/orders/12%2F..%2F..%2Fx?status=a%26b%3Dc&page=1");
  // The URL already has a query, so the new pair is joined with "&" and the existing "a=1" is left
  // untouched.
  EXPECT_EQ(AppendQuery("https://h/x?a=1", {{"q", "ç ç"}}), "https://h/x?a=1&q=%C3%A7+%C3%A7");
}

TEST(Url, Parts) {
  // The scheme is lowered, while the host keeps its letter case.
  const auto p = ParseUrl("HTTPS://Shop.Example:8443/a?b");
  EXPECT_EQ(p.Scheme, "https");
  EXPECT_EQ(p.Host, "Shop.Example");
  EXPECT_EQ(p.Port, 8443);
  EXPECT_EQ(ParseUrl("http://[::1]/").Host, "::1");
  EXPECT_THROW(ParseUrl("/relative"), std::invalid_argument);
}

// A name must match as a whole, in any letter case: "Token" is masked, "tokens" and "my_token" are
// not. The mask is eight stars whatever the value's length, and an empty value stays empty. An
// escaped quote does not end a JSON value.
TEST(Redact, HidesCredentialValuesInEveryForm) {
  struct Case {
    const char* in;
    const char* out;
  } const cases[] = {
      {"/orders?access_token=abc123&page=2", "/orders?access_token=********&page=2"},
      {"https://h/x?Token=t0k#frag", "https://h/x?Token=********#frag"},
      {"grant_type=refresh_token&refresh_token=r1&consumer_key=ck&consumer_secret=cs",
       "grant_type=refresh_token&refresh_token=********&consumer_key=********&consumer_secret=********"},
      {R"({"access_token": "a\"b", "expires_in": 3600, "apikey":12345})",
       R"({"access_token": "********", "expires_in": 3600, "apikey":********})"},
      {"Authorization: Basic Y2s6Y3M=\r\nAccept: */*", "Authorization: ********\r\nAccept: */*"},
      {"x-api-key: k1\npassword=p&senha=s", "x-api-key: ********\npassword=********&senha=********"},
      {"token_type=bearer&tokens=2&my_token=3", "token_type=bearer&tokens=2&my_token=3"},
      {"no secrets here: João", "no secrets here: João"},
      {"client_secret=", "client_secret="},
      // the database's own note says whether a password was used, not which
      {"Access denied for user 'loja'@'10.0.0.5' (using password: YES)",
       "Access denied for user 'loja'@'10.0.0.5' (using password: YES)"},
      {"Access denied (using password: NO)", "Access denied (using password: NO)"},
      {"(using password: hunter2)", "(using password: ********"},
      {"password: YES", "password: ********"},
      // a name=value pair inside a JSON string (a platform's error message)
      {R"({"message":"access_token=s3cr3t expired"})", R"({"message":"access_token=******** expired"})"},
      {R"({"token_type":"token","x":1})", R"({"token_type":"token","x":1})"},
  };
  for (const auto& c : cases) EXPECT_EQ(Redact(c.in), c.out) << c.in;
}

TEST(Redact, HeaderSets) {
  // The cookie is not hidden whole: its value is searched for name=value pairs, so "token" is
  // masked up to the ";" and "other=1" stays.
  const Headers fields = {{"Authorization", "Bearer xyz"}, {"Content-Type", "application/json"},
                          {"X-Api-Key", "k"}, {"Cookie", "token=abc; other=1"}};
  EXPECT_EQ(RedactHeaders(fields),
            "Authorization: ********\nContent-Type: application/json\nX-Api-Key: ********\n"
            "Cookie: token=********; other=1\n");
}

// A setting's own credentials, wherever a platform repeated them: as given,
// percent-encoded, JSON-escaped; one holding another hidden whole; a value
// too short to be a credential left alone.
TEST(Redactor, HidesTheSettingsOwnCredentialsInEveryForm) {
  // "RT-abc" is also the start of the first value, so the longer one must win: masking the short
  // one first would leave "/12+x" readable.
  Redactor redact{"RT-abc/12+x", "code-app-9", "RT-abc", "abc", " ", ""};
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Consumer key ou code invalido: code-app-9", "Consumer key ou code invalido: ********"},
      {"refresh RT-abc/12+x refused", "refresh ******** refused"},
      {"/auth?refresh=RT-abc%2F12%2Bx", "/auth?refresh=********"},
      {"/auth/RT-abc%2F12%2Bx/x", "/auth/********/x"},
      {R"({"msg":"RT-abc\/12+x"})", R"({"msg":"********"})"},
      {"old RT-abc and abc", "old ******** and abc"},
      {"token=zzz code-app-9code-app-9", "token=******** ****************"},
  };
  // The last row mixes both ways of masking: "zzz" goes because of its name, and the repeated
  // value gives two masks side by side, sixteen stars.
  for (const auto& c : cases) EXPECT_EQ(redact(c.in), c.out) << c.in;
  Redactor later;
  EXPECT_EQ(later("code-app-9"), "code-app-9");
  // A value added later counts from the next call on.
  later.Add("code-app-9");
  EXPECT_EQ(later("code-app-9"), "********");
}

}  // namespace
}  // namespace orv::http
