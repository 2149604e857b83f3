#pragma once
// Compact JSON writing. Number conversion is locale-independent
// (std::to_chars), since the GUI toolkit sets the process locale.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "json/value.hpp"

namespace kz::json {

// Thrown by a Writer whose text would pass its limit; caught at the module's
// edge (json.hpp), so nothing outside src/json sees it.
struct WriteLimit {};

// The destination of a record writer. Results for the front end carry every
// key (absent values as null); request bodies carry only present keys.
// Writing stops once `out` would pass `limit` bytes, so an answer that would
// make a huge text is refused before that text exists.
struct Writer {
  std::string& out;
  bool present_only = false;
  std::size_t limit = std::numeric_limits<std::size_t>::max();

  // Before appending about n bytes.
  void room(std::size_t n) const {
    if (out.size() > limit || n > limit - out.size()) throw WriteLimit{};
  }
  // After appending: the small pieces between checks stay within a few bytes.
  void check() const {
    if (out.size() > limit) throw WriteLimit{};
  }
};

void write_string(std::string& out, std::string_view s);
void write_i64(std::string& out, std::int64_t v);
void write_u64(std::string& out, std::uint64_t v);
// Shortest text that reads back the same value; plain notation for
// 1e-5 <= |x| < 1e16 (".0" on integral values), exponent form outside
// ("1e16", "1.5e-7"); non-finite values as null.
void write_f64(std::string& out, double v);
void write_number(std::string& out, const Number& n);
// Objects are written in their (sorted) member order.
void write_value(std::string& out, const Value& v);
// The same within the writer's limit.
void write_value(Writer& w, const Value& v);
std::string to_text(const Value& v);

}  // namespace kz::json
