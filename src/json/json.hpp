#pragma once
// The JSON module's front door: decode an answer body into a record, read a
// record from a parsed value, parse a value tree, write results and bodies.

#include <optional>
#include <string>
#include <string_view>

#include "json/error.hpp"
#include "json/reader.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "json/value_source.hpp"
#include "json/writer.hpp"
#include "util/result.hpp"

namespace kz::json {

// Reads the whole text as one T; only white space may follow the value.
// Messages end with " at line L column C", but that of a reading past its
// budget (too_large set), which has no position.
template <class T, class C = Codec<T>>
Result<T, Error> decode(std::string_view text, std::size_t budget = kReadBudget) {
  try {
    StreamSource src(text, budget);
    T out{};
    C::read(src, out);
    src.finish();
    return out;
  } catch (ReadError& e) {
    return err(Error{std::move(e.message), e.too_large});
  }
}

// Reads T from an already parsed value; messages carry no position.
template <class T, class C = Codec<T>>
Result<T, Error> from_value(const Value& v, std::size_t budget = kReadBudget) {
  try {
    ValueSource src(v, budget);
    T out{};
    C::read(src, out);
    return out;
  } catch (ReadError& e) {
    return err(Error{std::move(e.message), e.too_large});
  }
}

// Parses one JSON text into a value tree (strict syntax, positions in messages).
Result<Value, Error> parse(std::string_view text);

// A result for the front end: every key, absent values as null.
template <class T, class C = Codec<T>>
std::string to_json(const T& v) {
  std::string out;
  Writer w{out, false};
  C::write(w, v);
  return out;
}
inline std::string to_json(const Value& v) { return to_text(v); }

// The same within `limit` bytes: nothing when the text would be longer, and
// writing stops there. `reserve` sizes the text once (kept within the limit).
template <class T, class C = Codec<T>>
std::optional<std::string> to_json_within(const T& v, std::size_t limit, std::size_t reserve = 0) {
  std::string out;
  out.reserve(reserve < limit ? reserve : limit);
  Writer w{out, false, limit};
  try {
    C::write(w, v);
  } catch (WriteLimit&) {
    return std::nullopt;
  }
  return out;
}

// A request body: present keys only ("{}" when none is present).
template <class T, class C = Codec<T>>
std::string to_body(const T& v) {
  std::string out;
  Writer w{out, true};
  C::write(w, v);
  return out;
}

}  // namespace kz::json
