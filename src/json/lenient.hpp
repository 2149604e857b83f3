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

}  // namespace kz::json
