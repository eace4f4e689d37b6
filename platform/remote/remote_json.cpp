#include "remote_json.h"

#include <boost/container/pmr/polymorphic_allocator.hpp>
#include <boost/json/basic_parser_impl.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace orv::remote {
namespace {

using boost::json::error_code;
using boost::json::string_view;

// Builds the value from the library's parse events; see the header for what
// it adds. A refusal returns false with a reason of its own. Every value,
// and the scratch of texts cut in pieces and of open containers, is made in
// the storage given.
class Builder {
 public:
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  explicit Builder(boost::json::storage_ptr storage)
      : sp_(std::move(storage)),
        open_(Allocator<Level>(sp_.get())),
        key_(sp_.get()),
        text_(sp_.get()),
        root_(sp_) {}

  boost::json::value TakeResult() { return std::move(root_); }
  const char* Refusal() const { return refusal_; }

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }
  bool on_object_begin(error_code&) { return Open(boost::json::object(sp_)); }
  bool on_object_end(std::size_t, error_code& ec) { return Close(ec); }
  bool on_array_begin(error_code&) { return Open(boost::json::array(sp_)); }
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
    if (text_.empty()) return Put(boost::json::string(s, sp_), ec);
    text_.append(s.data(), s.size());
    boost::json::string whole(string_view(text_.data(), text_.size()), sp_);
    text_.clear();
    return Put(std::move(whole), ec);
  }
  bool on_number_part(string_view s, error_code&) {
    text_.append(s.data(), s.size());
    return true;
  }
  bool on_int64(std::int64_t n, string_view, error_code& ec) {
    text_.clear();
    return Put(boost::json::value(n, sp_), ec);
  }
  bool on_uint64(std::uint64_t n, string_view, error_code& ec) {
    text_.clear();
    return Put(boost::json::value(n, sp_), ec);
  }
  bool on_double(double fast, string_view s, error_code& ec) {
    text_.append(s.data(), s.size());
    double d = 0;
    const auto [ptr, rc] = std::from_chars(text_.data(), text_.data() + text_.size(), d);
    const bool whole = ptr == text_.data() + text_.size();
    text_.clear();
    if (rc == std::errc::result_out_of_range && std::isfinite(fast) && std::fabs(fast) < 1) {
      d = fast;  // below the smallest double: zero, as the library reads it
    } else if (rc != std::errc() || !whole || !std::isfinite(d)) {
      return Refuse("número fora do alcance", ec);
    }
    return Put(boost::json::value(d, sp_), ec);
  }
  bool on_bool(bool b, error_code& ec) { return Put(boost::json::value(b, sp_), ec); }
  bool on_null(error_code& ec) { return Put(boost::json::value(nullptr, sp_), ec); }
  bool on_comment_part(string_view, error_code&) { return true; }
  bool on_comment(string_view, error_code&) { return true; }

 private:
  template <class T>
  using Allocator = boost::container::pmr::polymorphic_allocator<T>;
  using Text = std::basic_string<char, std::char_traits<char>, Allocator<char>>;

  struct Level {
    boost::json::value container;
    Text key;  // its name in the enclosing object
  };

  bool Refuse(const char* why, error_code& ec) {
    refusal_ = why;
    ec = boost::json::error::syntax;
    return false;
  }

  bool Open(boost::json::value container) {
    open_.push_back(Level{std::move(container), std::exchange(key_, Text(sp_.get()))});
    return true;
  }

  bool Put(boost::json::value v, error_code& ec) {
    if (open_.empty()) {
      root_ = std::move(v);
    } else if (auto* a = open_.back().container.if_array()) {
      a->push_back(std::move(v));
    } else {
      auto& o = open_.back().container.get_object();
      const bool added = o.emplace(string_view(key_.data(), key_.size()), std::move(v)).second;
      key_.clear();
      if (!added) return Refuse("membro repetido", ec);
    }
    return true;
  }

  bool Close(error_code& ec) {
    Level done = std::move(open_.back());
    open_.pop_back();
    key_ = std::move(done.key);
    return Put(std::move(done.container), ec);
  }

  boost::json::storage_ptr sp_;
  std::vector<Level, Allocator<Level>> open_;
  Text key_;
  Text text_;
  boost::json::value root_;
  const char* refusal_ = nullptr;
};

// The bytes of a UTF-8 character cut at the end of a piece, completed from
// the next pieces.
class Utf8Carry {
 public:
  // Where the character left incomplete at the end of `piece` begins; its
  // size when the piece ends on a whole character (or on bytes that are no
  // character, which the parser refuses where they stand).
  static std::size_t CutAt(std::string_view piece) {
    for (std::size_t back = 1; back <= 3 && back <= piece.size(); ++back) {
      const auto c = static_cast<unsigned char>(piece[piece.size() - back]);
      if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
      return Length(c) > back ? piece.size() - back : piece.size();
    }
    return piece.size();
  }

  void Start(std::string_view bytes) {
    size_ = bytes.size();
    std::memcpy(bytes_, bytes.data(), size_);
    length_ = size_ > 0 ? Length(static_cast<unsigned char>(bytes_[0])) : 0;
  }
  // Takes what the character lacks from the start of `piece`; how many bytes it took.
  std::size_t Fill(std::string_view piece) {
    const std::size_t n = std::min(length_ - size_, piece.size());
    std::memcpy(bytes_ + size_, piece.data(), n);
    size_ += n;
    return n;
  }
  bool Empty() const { return size_ == 0; }
  bool Whole() const { return size_ == length_; }
  std::string_view Bytes() const { return {bytes_, size_}; }
  void Clear() { size_ = length_ = 0; }

 private:
  // The bytes of a character by its first byte.
  static std::size_t Length(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
  }

  char bytes_[4] = {};
  std::size_t size_ = 0;
  std::size_t length_ = 0;
};

}  // namespace

std::optional<boost::json::value> ReadJson(std::string_view text, std::string* error,
                                           boost::json::storage_ptr storage) {
  return ReadJson(std::span<const std::string_view>(&text, 1), error, std::move(storage));
}

std::optional<boost::json::value> ReadJson(std::span<const std::string_view> pieces, std::string* error,
                                           boost::json::storage_ptr storage) {
  boost::json::basic_parser<Builder> parser(boost::json::parse_options{}, std::move(storage));
  error_code ec;
  const auto write = [&](std::string_view chunk, bool more) {
    if (ec) return;
    const std::size_t used = parser.write_some(more, chunk.data(), chunk.size(), ec);
    if (!ec && used != chunk.size()) ec = boost::json::error::extra_data;
  };
  // The library (1.81) overflows its scratch of a string when a UTF-8
  // character is cut between two writes, so every write ends on a whole
  // character: the bytes of one cut at a piece's end go with the bytes that
  // complete it, in a write of their own.
  Utf8Carry carry;
  for (std::string_view piece : pieces) {
    if (!carry.Empty()) {
      piece.remove_prefix(carry.Fill(piece));
      if (!carry.Whole()) continue;
      write(carry.Bytes(), true);
      carry.Clear();
    }
    const std::size_t cut = Utf8Carry::CutAt(piece);
    write(piece.substr(0, cut), true);
    carry.Start(piece.substr(cut));
  }
  if (!carry.Empty()) write(carry.Bytes(), true);  // cut short: the parser refuses it
  write({}, false);
  if (ec) {
    if (error) *error = parser.handler().Refusal() ? parser.handler().Refusal() : ec.message();
    return std::nullopt;
  }
  return parser.handler().TakeResult();
}

}  // namespace orv::remote
