// A request's body read into memory of its own: the same value as the
// ordinary reading, every part of it in that memory, and all of the memory
// unmapped once the last value made in it is gone.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include <optional>
#include <string>
#include <vector>

#include "remote_json.h"
#include "remote_value.h"
#include "request_memory.h"

namespace orv::remote {
namespace {

// Every value in the tree uses `storage`.
bool AllIn(const boost::json::value& v, const boost::json::storage_ptr& storage) {
  if (v.storage().get() != storage.get()) return false;
  if (const auto* a = v.if_array()) {
    for (const auto& e : *a)
      if (!AllIn(e, storage)) return false;
  }
  if (const auto* o = v.if_object()) {
    for (const auto& m : *o)
      if (!AllIn(m.value(), storage)) return false;
  }
  return true;
}

// Cut in pieces of 64 KiB, as the web server's adapter holds a body.
std::vector<std::string_view> Pieces(const std::string& text) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0; at < text.size(); at += 65536) out.push_back(std::string_view(text).substr(at, 65536));
  return out;
}

TEST(RequestMemoryTest, ABodyReadsAsTheOrdinaryReadingAndIsGivenBackWhole) {
  std::string large = R"({"texto":")";
  while (large.size() < 300'000) large += R"(ação \"citada\" \u00e9 )";
  large += R"(","lista":[)";
  for (int i = 0; i < 50'000; ++i) large += R"({"n":)" + std::to_string(i) + R"(,"d":0.1,"s":"x"},)";
  large += R"(null],"grande":18446744073709551615,"fundo":[[[[{"a":[true,false]}]]]]})";
  const std::size_t before = RequestMemoryMapped();
  for (const std::string& text : {std::string(R"({"a":[1,"dois",null]})"), large}) {
    SCOPED_TRACE(text.size());
    const auto pieces = Pieces(text);
    const auto plain = ReadJson(std::span<const std::string_view>(pieces));
    ASSERT_TRUE(plain);
    std::optional<boost::json::value> read;
    {
      auto storage = RequestStorage();
      read = ReadJson(std::span<const std::string_view>(pieces), nullptr, storage);
      ASSERT_TRUE(read);
      EXPECT_TRUE(AllIn(*read, storage));
    }
    EXPECT_EQ(*read, *plain);
    EXPECT_GT(RequestMemoryMapped(), before);
    // Taken over as an argument, as a call takes its body: still in that memory, never copied out.
    const auto storage = read->storage();
    const Value argument = FromJson(Kind::JsonObject, std::move(*read));
    EXPECT_TRUE(AllIn(std::get<boost::json::value>(argument), storage));
    read.reset();
    EXPECT_GT(RequestMemoryMapped(), before);
  }
  EXPECT_EQ(RequestMemoryMapped(), before);
}

TEST(RequestMemoryTest, ARefusedBodyLeavesNothingMapped) {
  const std::size_t before = RequestMemoryMapped();
  std::string repeated = R"({"a":")" + std::string(200'000, 'x') + R"(","a":1})";
  for (const std::string& text : {repeated, std::string("[1e999]"), std::string(R"({"a":[1,)")}) {
    const auto pieces = Pieces(text);
    std::string error;
    EXPECT_FALSE(ReadJson(std::span<const std::string_view>(pieces), &error, RequestStorage()));
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(RequestMemoryMapped(), before);
}

}  // namespace
}  // namespace orv::remote
