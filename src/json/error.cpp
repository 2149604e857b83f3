/*
 * Builds the JSON reader's failure texts: descriptions of a found value, the invalid type, value
 * and length messages, the missing and duplicate field messages, and the budget text. A string is
 * shown as the part echo_prefix gives back, quoted and escaped. Numbers are written through the
 * writer's own number form.
 */
#include "json/error.hpp"

#include "json/writer.hpp"
#include "util/text.hpp"

namespace kz::json {

std::string read_budget_text(std::size_t budget) {
  // size_text renders the byte count, so the default kReadBudget yields the 256 MiB sentence.
  return "the answer is too large: reading it would take more than " + size_text(budget);
}

std::string describe_number(const Number& n) {
  // The label follows the number's own kind: an integral value reads as integer `5`, a fractional
  // one as floating point `1.5`.
  std::string s = n.is_integer() ? "integer `" : "floating point `";
  write_number(s, n);
  s += '`';
  return s;
}

std::string describe_string(std::string_view text) {
  std::string s = "string \"";
  for (char c : echo_prefix(text)) {
    switch (c) {
      case '"': s += "\\\""; break;
      case '\\': s += "\\\\"; break;
      case '\n': s += "\\n"; break;
      case '\r': s += "\\r"; break;
      case '\t': s += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static constexpr char hex[] = "0123456789abcdef";
          s += "\\u{";
          if (c >= 0x10) s += hex[c >> 4];
          s += hex[c & 0xF];
          s += '}';
        } else {
          s += c;
        }
    }
  }
  s += '"';
  return s;
}

std::string describe_found(const Value& v) {
  switch (v.kind()) {
    case Kind::Null: return "null";
    case Kind::Bool: return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::Number: return describe_number(v.as_number());
    case Kind::String: return describe_string(v.as_string());
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  // Reached only if kind() yields a value outside the listed kinds; it then reads as null.
  return "null";
}

std::string invalid_type_text(std::string_view found, std::string_view expected) {
  std::string s = "invalid type: ";
  s += found;
  s += ", expected ";
  s += expected;
  return s;
}

std::string invalid_value_text(std::string_view found, std::string_view expected) {
  std::string s = "invalid value: ";
  s += found;
  s += ", expected ";
  s += expected;
  return s;
}

std::string invalid_length_text(std::size_t n, std::string_view expected) {
  std::string s = "invalid length ";
  s += std::to_string(n);
  s += ", expected ";
  s += expected;
  return s;
}

std::string missing_field_text(std::string_view key) {
  std::string s = "missing field `";
  s += key;
  s += '`';
  return s;
}

std::string duplicate_field_text(std::string_view key) {
  std::string s = "duplicate field `";
  s += key;
  s += '`';
  return s;
}

}  // namespace kz::json
