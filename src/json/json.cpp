/*
 * Parses one whole text into a value tree with the streaming reader, turning its thrown failure
 * into an error result, and builds the message for a name that matches none of a list of variants.
 */
#include "json/json.hpp"

#include "util/text.hpp"

namespace kz::json {

Result<Value, Error> parse(std::string_view text) {
  try {
    StreamSource src(text);
    Value v = src.take_value();
    src.finish();
    return v;
  } catch (ReadError& e) {
    return err(Error{std::move(e.message)});
  }
}

std::string unknown_variant_text(std::string_view found, const std::string_view* names, std::size_t n) {
  std::string s = "unknown variant `";
  s += echo_prefix(found);
  s += "`, expected ";
  if (n == 0) {
    s += "no variants";
  } else if (n == 1) {
    s += '`';
    s += names[0];
    s += '`';
  } else if (n == 2) {
    s += '`';
    s += names[0];
    s += "` or `";
    s += names[1];
    s += '`';
  } else {
    // For three names a, b, c this gives "one of `a`, `b`, `c`".
    s += "one of ";
    for (std::size_t i = 0; i < n; ++i) {
      if (i) s += ", ";
      s += '`';
      s += names[i];
      s += '`';
    }
  }
  return s;
}

}  // namespace kz::json
