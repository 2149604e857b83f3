/*
 * Turns numbers, strings and whole value trees into JSON text appended to a string. write_string
 * copies runs of plain bytes and escapes quote, backslash and control bytes. write_f64 rebuilds
 * the shortest round-trip digits into plain or exponent form. write_value walks a Value
 * recursively, calling the Writer's room before strings and its check after every value.
 */
#include "json/writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace kz::json {

namespace {
constexpr char kHex[] = "0123456789abcdef";

// 0: write as is; 1: needs a short escape or \u00xx.
constexpr std::array<std::uint8_t, 256> make_escape_class() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 1;
  t['"'] = 1;
  t['\\'] = 1;
  return t;
}
constexpr auto kEscape = make_escape_class();
}  // namespace

void write_string(std::string& out, std::string_view s) {
  out += '"';
  const char* p = s.data();
  const char* end = p + s.size();
  const char* run = p;
  while (p != end) {
    auto c = static_cast<unsigned char>(*p);
    if (kEscape[c] == 0) {
      ++p;
      continue;
    }
    // Flush the pending run of plain bytes before writing the escape; the run restarts after the
    // escaped byte.
    out.append(run, p);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    run = ++p;
  }
  out.append(run, p);
  out += '"';
}

void write_i64(std::string& out, std::int64_t v) {
  // 24 bytes hold the longest results: 20 characters for INT64_MIN or UINT64_MAX.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void write_u64(std::string& out, std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void write_f64(std::string& out, double v) {
  // NaN and infinities have no JSON text, so they become null.
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  // Zero keeps its sign and a fraction part, giving 0.0 or -0.0.
  if (v == 0) {
    out += std::signbit(v) ? "-0.0" : "0.0";
    return;
  }
  // Shortest round-trip digits in scientific form: d[.ddd]e[+-]XX
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  auto epos = sci.find('e');
  std::string digits;
  digits += sci[0];
  // The mantissa digits without the point, e.g. 1.2345e+02 gives digits 12345 and exp 2.
  if (sci[1] == '.') digits.append(sci.substr(2, epos - 2));
  int exp = 0;
  // Skip a leading plus sign, which from_chars does not accept; a minus sign is parsed.
  std::from_chars(sci.data() + epos + (sci[epos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);
  // exp: the power of ten of the first digit.
  if (negative) out += '-';
  int n = static_cast<int>(digits.size());
  // Exponents from -5 to 15 are written without e. Examples: exp 2 with 12345 gives 123.45; 1e3
  // gives 1000.0; exp -3 with 123 gives 0.00123.
  if (exp >= -5 && exp < 16) {
    if (exp < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exp - 1), '0');
      out += digits;
    } else if (exp + 1 >= n) {
      out += digits;
      out.append(static_cast<std::size_t>(exp + 1 - n), '0');
      out += ".0";
    } else {
      out.append(digits, 0, static_cast<std::size_t>(exp + 1));
      out += '.';
      out.append(digits, static_cast<std::size_t>(exp + 1));
    }
    return;
  }
  // Otherwise the form is d.ddd followed by e and the exponent, e.g. 1.5e20 or 1e-7.
  out += digits[0];
  if (n > 1) {
    out += '.';
    out.append(digits, 1);
  }
  out += 'e';
  write_i64(out, exp);
}

void write_number(std::string& out, const Number& n) {
  switch (n.form) {
    case Number::Form::U64: write_u64(out, n.u); break;
    case Number::Form::I64: write_i64(out, n.i); break;
    case Number::Form::F64: write_f64(out, n.f); break;
  }
}

void write_value(Writer& w, const Value& v) {
  std::string& out = w.out;
  switch (v.kind()) {
    case Kind::Null: out += "null"; break;
    case Kind::Bool: out += v.as_bool() ? "true" : "false"; break;
    case Kind::Number: write_number(out, v.as_number()); break;
    case Kind::String:
      w.room(v.as_string().size() + 2);
      write_string(out, v.as_string());
      break;
    case Kind::Array: {
      out += '[';
      bool first = true;
      for (const auto& e : v.as_array()) {
        if (!first) out += ',';
        first = false;
        write_value(w, e);
      }
      out += ']';
      break;
    }
    case Kind::Object: {
      out += '{';
      bool first = true;
      for (const auto& [k, e] : v.as_object()) {
        if (!first) out += ',';
        first = false;
        w.room(k.size() + 3);
        write_string(out, k);
        out += ':';
        write_value(w, e);
      }
      out += '}';
      break;
    }
  }
  // Through the recursion, check runs once after each nested value and again after its container.
  w.check();
}

void write_value(std::string& out, const Value& v) {
  Writer w{out};
  write_value(w, v);
}

std::string to_text(const Value& v) {
  std::string out;
  write_value(out, v);
  return out;
}

}  // namespace kz::json
