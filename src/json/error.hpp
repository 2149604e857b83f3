#pragma once
// Reader failures. Inside the reader a failure is thrown as ReadError and
// caught at the module's edge (decode / from_value), which hands back an
// Error value; nothing outside src/json sees the exception.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.hpp"

namespace kz::json {

struct Error {
  std::string message;
  bool too_large = false;  // the reading ran out of its budget (below)
  bool operator==(const Error&) const = default;
};

struct ReadError {
  std::string message;
  bool too_large = false;
};

// What the lists, maps and value trees read from one text may hold. A few
// bytes of text can become a large record (`{"id":"m"}` is a message of over
// a kilobyte), so the bytes of an answer alone do not bound its memory; the
// readers charge every element they add. No real answer comes near it.
inline constexpr std::size_t kReadBudget = std::size_t{256} << 20;  // 256 MiB

// "the answer is too large: reading it would take more than 256 MiB"
std::string read_budget_text(std::size_t budget);

class ReadBudget {
 public:
  explicit ReadBudget(std::size_t budget = kReadBudget) : budget_(budget), left_(budget) {}
  // Before an element of `bytes` is added; fails the reading when none are left.
  void charge(std::size_t bytes) {
    if (bytes > left_) throw ReadError{read_budget_text(budget_), true};
    left_ -= bytes;
  }

 private:
  std::size_t budget_;
  std::size_t left_;
};

// What was found, as the reader's messages name it:
// null, boolean `true`, integer `5`, floating point `1.5`, string "abc", sequence, map.
std::string describe_found(const Value& v);
std::string describe_number(const Number& n);
std::string describe_string(std::string_view s);

// "invalid type: {found}, expected {expected}"
std::string invalid_type_text(std::string_view found, std::string_view expected);
// "invalid value: {found}, expected {expected}"
std::string invalid_value_text(std::string_view found, std::string_view expected);
// "invalid length {n}, expected {expected}"
std::string invalid_length_text(std::size_t n, std::string_view expected);
std::string missing_field_text(std::string_view key);
std::string duplicate_field_text(std::string_view key);

}  // namespace kz::json
