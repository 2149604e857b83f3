#pragma once
// The strict streaming reader over a JSON text (RFC 8259, one value, white
// space = space, tab, LF, CR). Records are read straight from it by their
// descriptions (record.hpp) without building a value tree.
//
// Every failure message gets " at line L column C": L is 1-based; C is the
// number of bytes of that line that the reader had taken when it stopped,
// the offending byte included (so a fault in the first byte of a line is
// column 1, and a fault before any byte of a line, such as empty input, is
// column 0). Scalars of the wrong kind are taken whole before the fault is
// reported; for an array or object of the wrong kind only its bracket is.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "json/error.hpp"
#include "json/value.hpp"

namespace kz::json {

inline constexpr int kMaxDepth = 128;

namespace detail {
// Byte classes inside a string: 0 plain, 1 quote, 2 backslash, 3 control, 4 non-ASCII.
constexpr std::array<std::uint8_t, 256> make_string_class() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 3;
  t['"'] = 1;
  t['\\'] = 2;
  for (int c = 0x80; c < 0x100; ++c) t[c] = 4;
  return t;
}
inline constexpr std::array<std::uint8_t, 256> kStringClass = make_string_class();

// The first byte from p on that is not plain in a string (class 0). Eight
// bytes are tested at once with the usual word tricks: a byte equal to a
// quote or a backslash, below 0x20 or with its high bit set stops the word,
// and the bytes of that word are then looked at one by one.
inline const char* skip_plain(const char* p, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  while (end - p >= 8) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    const std::uint64_t quote = x ^ (kOnes * '"');
    const std::uint64_t backslash = x ^ (kOnes * '\\');
    const std::uint64_t stop =
        ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | ((x - kOnes * 0x20) & ~x) | x;
    if (stop & kHighs) break;
    p += 8;
  }
  while (p != end && kStringClass[static_cast<unsigned char>(*p)] == 0) ++p;
  return p;
}
}  // namespace detail

class StreamSource {
 public:
  explicit StreamSource(std::string_view text, std::size_t budget = kReadBudget)
      : p_(text.data()), begin_(text.data()), end_(text.data() + text.size()), budget_(budget) {}

  // Before a list, map or value tree adds an element of `bytes` (ReadBudget).
  void charge(std::size_t bytes) { budget_.charge(bytes); }

  // Kind of the value at the cursor (white space skipped). Fails on the end
  // of the text or on a byte that starts no value.
  Kind peek() {
    skip_ws();
    if (p_ == end_) fail_eof_value();
    if (auto kind = kind_at(*p_)) return *kind;
    ++p_;
    fail("expected value");
  }

  // The kind of the first element of the array at the cursor, taking
  // nothing; nothing for an empty array (or a byte that starts no value).
  std::optional<Kind> peek_first_element() {
    skip_ws();
    const char* q = p_ + 1;
    while (q != end_ && (*q == ' ' || *q == '\n' || *q == '\r' || *q == '\t')) ++q;
    if (q == end_) return std::nullopt;
    return kind_at(*q);
  }

  // The kind of value a byte starts, or nothing when it starts none.
  static std::optional<Kind> kind_at(char c) {
    switch (c) {
      case 'n': return Kind::Null;
      case 't':
      case 'f': return Kind::Bool;
      case '"': return Kind::String;
      case '[': return Kind::Array;
      case '{': return Kind::Object;
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9': return Kind::Number;
      default: return std::nullopt;
    }
  }

  void take_null() { expect_ident("null", 4); }
  bool take_bool() {
    if (*p_ == 't') {
      expect_ident("true", 4);
      return true;
    }
    expect_ident("false", 5);
    return false;
  }
  Number take_number();

  void take_string(std::string& out) {
    ++p_;  // opening quote
    out.clear();
    const char* run = p_;
    for (;;) {
      p_ = detail::skip_plain(p_, end_);
      if (p_ == end_) fail("EOF while parsing a string");
      switch (detail::kStringClass[static_cast<unsigned char>(*p_)]) {
        case 1:
          out.append(run, p_);
          ++p_;
          return;
        case 2:
          out.append(run, p_);
          take_escape(out);
          run = p_;
          break;
        case 3: ++p_; fail("control character (\\u0000-\\u001F) found while parsing a string");
        default: take_utf8(); break;
      }
    }
  }
  std::string take_string() {
    std::string s;
    take_string(s);
    return s;
  }

  void enter_array() {
    ++p_;
    enter();
    first_ = true;
  }
  // True when another element follows; consumes the separating comma.
  bool next_element() {
    skip_ws();
    if (p_ == end_) fail("EOF while parsing a list");
    if (first_) {
      first_ = false;
      if (*p_ == ']') {
        ++p_;
        leave();
        return false;
      }
      return true;
    }
    if (*p_ == ']') {
      ++p_;
      leave();
      return false;
    }
    if (*p_ != ',') {
      ++p_;
      fail("expected `,` or `]`");
    }
    ++p_;
    skip_ws();
    if (p_ == end_) fail_eof_value();
    if (*p_ == ']') {
      ++p_;
      fail("trailing comma");
    }
    return true;
  }
  // After the last field of a record read in array form: the array must close.
  void end_record_array(std::size_t fields);

  void enter_object() {
    ++p_;
    enter();
    first_ = true;
  }
  // Reads the next key and its colon. The view stays valid until the next call.
  bool next_key(std::string_view& key) {
    skip_ws();
    if (p_ == end_) fail("EOF while parsing an object");
    if (first_) {
      first_ = false;
      if (*p_ == '}') {
        ++p_;
        leave();
        return false;
      }
    } else {
      if (*p_ == '}') {
        ++p_;
        leave();
        return false;
      }
      if (*p_ != ',') {
        ++p_;
        fail("expected `,` or `}`");
      }
      ++p_;
      skip_ws();
      if (p_ == end_) fail("EOF while parsing a value");
      if (*p_ == '}') {
        ++p_;
        fail("trailing comma");
      }
    }
    if (*p_ != '"') {
      ++p_;
      fail("key must be a string");
    }
    key = take_key();
    skip_ws();
    if (p_ == end_) fail("EOF while parsing an object");
    if (*p_ != ':') {
      ++p_;
      fail("expected `:`");
    }
    ++p_;
    return true;
  }

  // Validates and skips the value at the cursor. Skipped strings are checked
  // for their escapes but not for UTF-8 unless check_skipped_text is on.
  void skip();
  // Turns the UTF-8 check of skipped strings on or off; gives the old setting.
  bool check_skipped_text(bool on) {
    std::swap(check_skipped_text_, on);
    return on;
  }
  Value take_value();
  // Only white space may follow the value.
  void finish() {
    skip_ws();
    if (p_ != end_) {
      ++p_;
      fail("trailing characters");
    }
  }

  [[noreturn]] void fail(std::string_view message) const;
  // "invalid type: {what is at the cursor}, expected {expected}"
  [[noreturn]] void invalid_type(std::string_view expected);
  [[noreturn]] void fail_eof_value() const { fail("EOF while parsing a value"); }

  std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }

 private:
  void skip_ws() {
    // No byte above the space is white space: compact text stops here.
    if (p_ != end_ && static_cast<unsigned char>(*p_) > ' ') return;
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  void enter() {
    if (++depth_ > kMaxDepth) fail("recursion limit exceeded");
  }
  void leave() { --depth_; }
  void expect_ident(const char* word, std::size_t n) {
    if (static_cast<std::size_t>(end_ - p_) >= n && std::memcmp(p_, word, n) == 0) {
      p_ += n;
      return;
    }
    expect_ident_slow(word, n);
  }
  [[noreturn]] void expect_ident_slow(const char* word, std::size_t n);
  std::string_view take_key() {
    const char* start = ++p_;
    p_ = detail::skip_plain(p_, end_);
    if (p_ != end_ && *p_ == '"') {
      std::string_view k(start, static_cast<std::size_t>(p_ - start));
      ++p_;
      return k;
    }
    p_ = start - 1;
    take_string(scratch_);
    return scratch_;
  }
  void take_escape(std::string& out);
  void take_utf8();
  void skip_string();
  void skip_number();

  const char* p_;
  const char* begin_;
  const char* end_;
  int depth_ = 0;
  bool first_ = false;
  bool check_skipped_text_ = false;
  std::string scratch_;
  ReadBudget budget_;
};

}  // namespace kz::json
