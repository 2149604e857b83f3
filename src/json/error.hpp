#pragma once
// Reader failures. Inside the reader a failure is thrown as ReadError and
// caught at the module's edge (decode / from_value), which hands back an
// Error value; nothing outside src/json sees the exception.

#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.hpp"

namespace kz::json {

struct Error {
  std::string message;
  bool operator==(const Error&) const = default;
};

struct ReadError {
  std::string message;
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
