/*
 * Implements the longer routines of the strict streaming reader: positioned failures, identifier
 * and number scanning, string escapes, UTF-8 checks, skipping, tree building, wrong-type messages
 * and the close of a record read in array form. Each routine moves the cursor p_ through the text.
 * On most faults it steps past the offending byte and then throws a ReadError through fail.
 * Nesting depth rises in enter_array and enter_object and falls when next_element or next_key
 * meets the closing bracket.
 */
#include "json/reader.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "json/writer.hpp"

namespace kz::json {

void StreamSource::fail(std::string_view message) const {
  std::size_t line = 1;
  const char* line_start = begin_;
  for (const char* q = begin_; q < p_; ++q) {
    if (*q == '\n') {
      ++line;
      line_start = q + 1;
    }
  }
  std::string text(message);
  text += " at line ";
  text += std::to_string(line);
  text += " column ";
  text += std::to_string(static_cast<std::size_t>(p_ - line_start));
  throw ReadError{std::move(text)};
}

// Reached when the memcmp fast path failed. It walks the word to find where it differs: "nulx"
// fails past the x, and "nul" at the end fails as EOF.
void StreamSource::expect_ident_slow(const char* word, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (p_ == end_) fail_eof_value();
    if (*p_ != word[i]) {
      ++p_;
      fail("expected ident");
    }
    ++p_;
  }
  // Unreachable: the fast path matched.
  fail("expected ident");
}

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// Encodes a code point up to 0x10FFFF in one to four bytes; U+00E9 gives C3 A9.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
}  // namespace

// Called with the cursor on a minus or digit, as peek found it. The number is scanned once, and
// from_chars rereads the scanned text only when the result must be a double.
Number StreamSource::take_number() {
  const char* start = p_;
  bool negative = false;
  if (*p_ == '-') {
    negative = true;
    ++p_;
    if (p_ == end_) fail_eof_value();
  }
  if (!is_digit(*p_)) {
    ++p_;
    fail("invalid number");
  }
  std::uint64_t mag = 0;
  bool overflow = false;
  if (*p_ == '0') {
    ++p_;
    if (p_ != end_ && is_digit(*p_)) {
      ++p_;
      fail("invalid number");
    }
  } else {
    while (p_ != end_ && is_digit(*p_)) {
      unsigned d = static_cast<unsigned>(*p_ - '0');
      // Past 2^64 - 1 the magnitude stops growing and the number becomes a double, so
      // 18446744073709551616 is a float.
      if (mag > (std::numeric_limits<std::uint64_t>::max() - d) / 10) overflow = true;
      else mag = mag * 10 + d;
      ++p_;
    }
  }
  bool is_float = overflow;
  if (p_ != end_ && *p_ == '.') {
    ++p_;
    if (p_ == end_) fail_eof_value();
    if (!is_digit(*p_)) {
      ++p_;
      fail("invalid number");
    }
    while (p_ != end_ && is_digit(*p_)) ++p_;
    is_float = true;
  }
  bool negative_exponent = false;
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) {
      negative_exponent = *p_ == '-';
      ++p_;
    }
    if (p_ == end_) fail_eof_value();
    if (!is_digit(*p_)) {
      ++p_;
      fail("invalid number");
    }
    while (p_ != end_ && is_digit(*p_)) ++p_;
    is_float = true;
  }
  if (!is_float) {
    // Non-negative integers keep the full unsigned range; negative ones reach -2^63, and
    // "-9223372036854775809" falls through to a double.
    if (!negative) return Number::from_u64(mag);
    // "-0" is the integer 0.
    if (mag <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
      return Number::from_i64(static_cast<std::int64_t>(0 - mag));
    }
  }
  double value = 0;
  auto [ptr, ec] = std::from_chars(start, p_, value);
  // When from_chars reports the value out of range, a positive exponent fails, and a negative one,
  // as in 1e-400, gives a zero with the number's sign.
  if (ec == std::errc::result_out_of_range) {
    if (!negative_exponent) fail("number out of range");
    value = negative ? -0.0 : 0.0;
  } else if (ec != std::errc() || ptr != p_) {
    fail("invalid number");
  }
  return Number::from_f64(value);
}

// Entered on the backslash; appends the decoded character to out and leaves the cursor just after
// the escape.
void StreamSource::take_escape(std::string& out) {
  ++p_;  // backslash
  if (p_ == end_) fail("EOF while parsing a string");
  char c = *p_++;
  switch (c) {
    case '"': out += '"'; return;
    case '\\': out += '\\'; return;
    case '/': out += '/'; return;
    case 'b': out += '\b'; return;
    case 'f': out += '\f'; return;
    case 'n': out += '\n'; return;
    case 'r': out += '\r'; return;
    case 't': out += '\t'; return;
    case 'u': break;
    default: fail("invalid escape");
  }
  auto read_hex4 = [this]() -> std::uint32_t {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      if (p_ == end_) fail("EOF while parsing a string");
      int h = hex_value(*p_++);
      if (h < 0) fail("invalid escape");
      v = (v << 4) | static_cast<std::uint32_t>(h);
    }
    return v;
  };
  std::uint32_t cp = read_hex4();
  if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone leading surrogate in hex escape");
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
      if (p_ == end_ || (p_[0] == '\\' && end_ - p_ < 2)) fail("EOF while parsing a string");
      fail("unexpected end of hex escape");
    }
    p_ += 2;
    std::uint32_t low = read_hex4();
    if (low < 0xDC00 || low > 0xDFFF) fail("lone leading surrogate in hex escape");
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(out, cp);
}

// Checks one multi-byte UTF-8 sequence without copying it; take_string copies it later as part of
// its run. Continuation bytes, C0, C1 and F5 to FF start no sequence and fail at once.
void StreamSource::take_utf8() {
  auto b0 = static_cast<unsigned char>(*p_);
  int len;
  std::uint32_t min;
  std::uint32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    ++p_;
    fail("invalid unicode code point");
  }
  if (end_ - p_ < len) {
    p_ = end_;
    fail("EOF while parsing a string");
  }
  for (int i = 1; i < len; ++i) {
    auto b = static_cast<unsigned char>(p_[i]);
    if ((b & 0xC0) != 0x80) {
      p_ += i;
      fail("invalid unicode code point");
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  p_ += len;
  // Overlong forms, values past 0x10FFFF and surrogates are refused after decoding: E0 80 80
  // decodes to 0, below the 0x800 minimum.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) fail("invalid unicode code point");
}

// Walks a string without keeping it. Escapes are still decoded into scratch_ so bad ones fail, and
// non-ASCII bytes are checked only when check_skipped_text_ is on.
void StreamSource::skip_string() {
  ++p_;
  for (;;) {
    p_ = detail::skip_plain(p_, end_);
    if (p_ == end_) fail("EOF while parsing a string");
    switch (detail::kStringClass[static_cast<unsigned char>(*p_)]) {
      case 1: ++p_; return;
      case 2:
        scratch_.clear();
        take_escape(scratch_);
        break;
      case 3: ++p_; fail("control character (\\u0000-\\u001F) found while parsing a string");
      default:
        if (check_skipped_text_) take_utf8();
        else ++p_;
        break;
    }
  }
}

// Recurses through arrays and objects, so enter bounds the depth by kMaxDepth; object keys are
// read and dropped.
void StreamSource::skip() {
  switch (peek()) {
    case Kind::Null: take_null(); return;
    case Kind::Bool: take_bool(); return;
    case Kind::Number: take_number(); return;
    case Kind::String: skip_string(); return;
    case Kind::Array:
      enter_array();
      while (next_element()) skip();
      return;
    case Kind::Object: {
      enter_object();
      std::string_view key;
      while (next_key(key)) skip();
      return;
    }
  }
}

Value StreamSource::take_value() {
  switch (peek()) {
    case Kind::Null: take_null(); return Value();
    case Kind::Bool: return Value(take_bool());
    case Kind::Number: return Value(take_number());
    case Kind::String: return Value(take_string());
    case Kind::Array: {
      enter_array();
      Array items;
      while (next_element()) {
        charge(2 * sizeof(Value));  // a growing vector holds up to twice its elements
        items.push_back(take_value());
      }
      return Value(std::move(items));
    }
    case Kind::Object: {
      enter_object();
      Object members;
      std::string_view key;
      while (next_key(key)) {
        // The key is copied because the view from next_key lasts only until the next call.
        charge(2 * sizeof(Member));
        std::string k(key);
        members.emplace_back(std::move(k), take_value());
      }
      return Value::object(std::move(members));
    }
  }
  return Value();
}

// Scalars are taken whole to describe them, as "boolean `true`". An array or object is taken only
// past its bracket.
void StreamSource::invalid_type(std::string_view expected) {
  std::string found;
  switch (peek()) {
    case Kind::Null:
      take_null();
      found = "null";
      break;
    case Kind::Bool: found = take_bool() ? "boolean `true`" : "boolean `false`"; break;
    case Kind::Number: found = describe_number(take_number()); break;
    case Kind::String: found = describe_string(take_string()); break;
    case Kind::Array:
      ++p_;
      found = "sequence";
      break;
    case Kind::Object:
      ++p_;
      found = "map";
      break;
  }
  fail(invalid_type_text(found, expected));
}

// After the record's last field, ] closes it. A comma then ] is a trailing comma, and any other
// byte, an extra element included, is trailing characters, reported one byte past it.
void StreamSource::end_record_array(std::size_t) {
  skip_ws();
  if (p_ == end_) fail("EOF while parsing a list");
  if (*p_ == ']') {
    ++p_;
    leave();
    return;
  }
  if (*p_ == ',') {
    ++p_;
    skip_ws();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      fail("trailing comma");
    }
  }
  if (p_ != end_) ++p_;
  fail("trailing characters");
}

}  // namespace kz::json
