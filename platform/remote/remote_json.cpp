#include "remote_json.h"

#include <boost/json/basic_parser_impl.hpp>

#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

namespace orv::remote {
namespace {

using boost::json::error_code;
using boost::json::string_view;

// Builds the value from the library's parse events; see the header for what
// it adds. A refusal returns false with a reason of its own.
class Builder {
 public:
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  boost::json::value TakeResult() { return std::move(root_); }
  const char* Refusal() const { return refusal_; }

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }
  bool on_object_begin(error_code&) { return Open(boost::json::object()); }
  bool on_object_end(std::size_t, error_code& ec) { return Close(ec); }
  bool on_array_begin(error_code&) { return Open(boost::json::array()); }
  bool on_array_end(std::size_t, error_code& ec) { return Close(ec); }
  bool on_key_part(string_view s, std::size_t, error_code&) {
    key_.append(s.data(), s.size());
    return true;
  }
  bool on_key(string_view s, std::size_t, error_code&) {
    key_.append(s.data(), s.size());
    return true;
  }
  bool on_string_part(string_view s, std::size_t, error_code&) {
    text_.append(s.data(), s.size());
    return true;
  }
  bool on_string(string_view s, std::size_t, error_code& ec) {
    text_.append(s.data(), s.size());
    return Put(boost::json::string(std::exchange(text_, {})), ec);
  }
  bool on_number_part(string_view s, error_code&) {
    text_.append(s.data(), s.size());
    return true;
  }
  bool on_int64(std::int64_t n, string_view, error_code& ec) {
    text_.clear();
    return Put(n, ec);
  }
  bool on_uint64(std::uint64_t n, string_view, error_code& ec) {
    text_.clear();
    return Put(n, ec);
  }
  bool on_double(double fast, string_view s, error_code& ec) {
    text_.append(s.data(), s.size());
    const std::string number = std::exchange(text_, {});
    double d = 0;
    const auto [ptr, rc] = std::from_chars(number.data(), number.data() + number.size(), d);
    if (rc == std::errc::result_out_of_range && std::isfinite(fast) && std::fabs(fast) < 1) {
      d = fast;  // below the smallest double: zero, as the library reads it
    } else if (rc != std::errc() || ptr != number.data() + number.size() || !std::isfinite(d)) {
      return Refuse("número fora do alcance", ec);
    }
    return Put(d, ec);
  }
  bool on_bool(bool b, error_code& ec) { return Put(b, ec); }
  bool on_null(error_code& ec) { return Put(nullptr, ec); }
  bool on_comment_part(string_view, error_code&) { return true; }
  bool on_comment(string_view, error_code&) { return true; }

 private:
  struct Level {
    boost::json::value container;
    std::string key;  // its name in the enclosing object
  };

  bool Refuse(const char* why, error_code& ec) {
    refusal_ = why;
    ec = boost::json::error::syntax;
    return false;
  }

  bool Open(boost::json::value container) {
    open_.push_back(Level{std::move(container), std::exchange(key_, {})});
    return true;
  }

  bool Put(boost::json::value v, error_code& ec) {
    if (open_.empty()) {
      root_ = std::move(v);
    } else if (auto* a = open_.back().container.if_array()) {
      a->push_back(std::move(v));
    } else {
      auto& o = open_.back().container.get_object();
      if (!o.emplace(std::exchange(key_, {}), std::move(v)).second) return Refuse("membro repetido", ec);
    }
    return true;
  }

  bool Close(error_code& ec) {
    Level done = std::move(open_.back());
    open_.pop_back();
    key_ = std::move(done.key);
    return Put(std::move(done.container), ec);
  }

  std::vector<Level> open_;
  std::string key_;
  std::string text_;
  boost::json::value root_;
  const char* refusal_ = nullptr;
};

}  // namespace

std::optional<boost::json::value> ReadJson(std::string_view text, std::string* error) {
  return ReadJson(std::span<const std::string_view>(&text, 1), error);
}

std::optional<boost::json::value> ReadJson(std::span<const std::string_view> pieces, std::string* error) {
  boost::json::basic_parser<Builder> parser(boost::json::parse_options{});
  error_code ec;
  if (pieces.empty()) parser.write_some(false, "", 0, ec);
  for (std::size_t i = 0; i < pieces.size() && !ec; ++i) {
    const bool more = i + 1 < pieces.size();
    const std::size_t used = parser.write_some(more, pieces[i].data(), pieces[i].size(), ec);
    if (!ec && used != pieces[i].size()) ec = boost::json::error::extra_data;
  }
  if (ec) {
    if (error) *error = parser.handler().Refusal() ? parser.handler().Refusal() : ec.message();
    return std::nullopt;
  }
  return parser.handler().TakeResult();
}

}  // namespace orv::remote
