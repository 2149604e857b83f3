#pragma once
// The JSON module's front door: decode an answer body into a record, read a
// record from a parsed value, parse a value tree, write results and bodies.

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
// Messages end with " at line L column C".
template <class T, class C = Codec<T>>
Result<T, Error> decode(std::string_view text) {
  try {
    StreamSource src(text);
    T out{};
    C::read(src, out);
    src.finish();
    return out;
  } catch (ReadError& e) {
    return err(Error{std::move(e.message)});
  }
}

// Reads T from an already parsed value; messages carry no position.
template <class T, class C = Codec<T>>
Result<T, Error> from_value(const Value& v) {
  try {
    ValueSource src(v);
    T out{};
    C::read(src, out);
    return out;
  } catch (ReadError& e) {
    return err(Error{std::move(e.message)});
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

// A request body: present keys only ("{}" when none is present).
template <class T, class C = Codec<T>>
std::string to_body(const T& v) {
  std::string out;
  Writer w{out, true};
  C::write(w, v);
  return out;
}

}  // namespace kz::json
