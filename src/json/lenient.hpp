#pragma once
// Field readers for the CRM records whose fields arrive in more than one form
// (numbers as text, dates as text or numbers, flags as 0/1). Each reader takes
// a parsed object and a key, never fails, and yields a value or nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "json/writer.hpp"

namespace kz::json {

// Optional sign then one or more ASCII digits, within the signed 64-bit range.
std::optional<std::int64_t> parse_integer_text(std::string_view s);

std::optional<std::int64_t> json_field_i64(const Value& object, std::string_view key);
std::optional<std::string> json_field_text(const Value& object, std::string_view key);
std::optional<std::int64_t> json_field_timestamp_ms(const Value& object, std::string_view key);
std::optional<bool> json_field_bool(const Value& object, std::string_view key);
std::optional<std::vector<std::string>> json_field_text_list(const Value& object, std::string_view key);

// Day number of a civil date, 0 for 1970-01-01.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day);

// The value readers behind the field readers, for a value already looked up.
std::optional<std::int64_t> lenient_i64(const Value& v);
std::optional<std::string> lenient_text(const Value& v);
std::optional<std::int64_t> lenient_timestamp_ms(const Value& v);
std::optional<bool> lenient_bool(const Value& v);
std::optional<std::vector<std::string>> lenient_text_list(const Value& v);

// A text that is exactly a JSON number ("34", "-0.5", "1e3"): its value as a
// 64-bit float; any other text, or a value beyond the float range, gives nothing.
std::optional<double> parse_number_text(std::string_view s);

// A date-time or integer text as the timestamp reader takes it. A date-time
// outside years 1 to 9999, or with a field out of its range, gives nothing.
std::optional<std::int64_t> timestamp_from_text(std::string_view text);

// The same readers taking the value at a source's cursor (a text being read,
// or a parsed value), so a record need not be parsed into a tree first. The
// value is consumed whatever its kind; only a syntax error fails.
template <class Src>
std::optional<std::string> read_lenient_text(Src& src) {
  switch (src.peek()) {
    case Kind::String: return src.take_string();
    case Kind::Bool: return std::string(src.take_bool() ? "true" : "false");
    case Kind::Number: {
      std::string s;
      write_number(s, src.take_number());
      return s;
    }
    default: src.skip(); return std::nullopt;
  }
}

template <class Src>
std::optional<std::int64_t> read_lenient_i64(Src& src) {
  switch (src.peek()) {
    case Kind::Number: {
      Number n = src.take_number();
      if (n.fits_i64()) return n.as_i64();
      return std::nullopt;
    }
    case Kind::String: return parse_integer_text(src.take_string());
    default: src.skip(); return std::nullopt;
  }
}

template <class Src>
std::optional<std::int64_t> read_lenient_timestamp_ms(Src& src) {
  if (src.peek() == Kind::String) return timestamp_from_text(src.take_string());
  return read_lenient_i64(src);
}

// A number, or a text holding one; anything else gives nothing.
template <class Src>
std::optional<double> read_lenient_f64(Src& src) {
  switch (src.peek()) {
    case Kind::Number: return src.take_number().as_f64();
    case Kind::String: return parse_number_text(src.take_string());
    default: src.skip(); return std::nullopt;
  }
}

template <class Src>
std::optional<bool> read_lenient_bool(Src& src) {
  switch (src.peek()) {
    case Kind::Bool: return src.take_bool();
    case Kind::Number: {
      Number n = src.take_number();
      if (n.fits_i64()) return n.as_i64() != 0;
      return std::nullopt;
    }
    default: src.skip(); return std::nullopt;
  }
}

template <class Src>
std::optional<std::vector<std::string>> read_lenient_text_list(Src& src) {
  if (src.peek() != Kind::Array) {
    src.skip();
    return std::nullopt;
  }
  std::vector<std::string> out;
  bool all_text = true;
  src.enter_array();
  while (src.next_element()) {
    if (all_text && src.peek() == Kind::String) {
      src.charge(2 * sizeof(std::string));  // as a growing vector holds it
      out.push_back(src.take_string());
    } else {
      all_text = false;
      src.skip();
    }
  }
  if (!all_text) return std::nullopt;
  return out;
}

}  // namespace kz::json
