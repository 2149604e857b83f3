#pragma once
// The parsed JSON value tree: used for command arguments and for the few
// records whose fields are read out of an already parsed value.
// Objects keep their members sorted byte-wise by key with unique keys (a key
// given twice keeps its later value), so iteration order is the sorted order.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kz::json {

// A JSON number in the form the reader found it: a non-negative integer
// (u64), a negative integer (i64), or anything else as a 64-bit float.
struct Number {
  enum class Form : std::uint8_t { U64, I64, F64 };
  Form form = Form::U64;
  union {
    std::uint64_t u;
    std::int64_t i;
    double f;
  };
  Number() : u(0) {}
  static Number from_u64(std::uint64_t v) {
    Number n;
    n.form = Form::U64;
    n.u = v;
    return n;
  }
  static Number from_i64(std::int64_t v) {
    if (v >= 0) return from_u64(static_cast<std::uint64_t>(v));
    Number n;
    n.form = Form::I64;
    n.i = v;
    return n;
  }
  static Number from_f64(double v) {
    Number n;
    n.form = Form::F64;
    n.f = v;
    return n;
  }

  bool is_integer() const { return form != Form::F64; }
  // True for an integer within the signed 64-bit range.
  bool fits_i64() const {
    return form == Form::I64 || (form == Form::U64 && u <= static_cast<std::uint64_t>(INT64_MAX));
  }
  std::int64_t as_i64() const { return form == Form::I64 ? i : static_cast<std::int64_t>(u); }
  double as_f64() const {
    switch (form) {
      case Form::U64: return static_cast<double>(u);
      case Form::I64: return static_cast<double>(i);
      case Form::F64: return f;
    }
    return 0;
  }
  bool operator==(const Number& o) const;
};

class Value;
using Array = std::vector<Value>;
using Member = std::pair<std::string, Value>;
using Object = std::vector<Member>;  // sorted by key, keys unique

enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(Number n) : v_(n) {}
  Value(std::int64_t i) : v_(Number::from_i64(i)) {}
  Value(int i) : v_(Number::from_i64(i)) {}
  Value(std::uint64_t u) : v_(Number::from_u64(u)) {}
  Value(double d) : v_(Number::from_f64(d)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  // Sorts the members and keeps the later of two equal keys.
  static Value object(Object members);

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_number() const { return kind() == Kind::Number; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  bool as_bool() const { return std::get<bool>(v_); }
  const Number& as_number() const { return std::get<Number>(v_); }
  const std::string& as_string() const { return std::get<std::string>(v_); }
  const Array& as_array() const { return std::get<Array>(v_); }
  const Object& as_object() const { return std::get<Object>(v_); }
  Array& as_array() { return std::get<Array>(v_); }
  Object& as_object() { return std::get<Object>(v_); }

  // Member lookup by exact key; nullptr when this is not an object or the key is absent.
  const Value* find(std::string_view key) const;

  bool operator==(const Value& o) const { return v_ == o.v_; }

 private:
  struct ObjectTag {};
  Value(ObjectTag, Object o) : v_(std::move(o)) {}
  std::variant<std::monostate, bool, Number, std::string, Array, Object> v_;
};

// Sorts and de-duplicates (later wins) members collected in document order.
void normalize_object(Object& members);

}  // namespace kz::json
