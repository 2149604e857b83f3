/*
 * Turns JSON values that arrive in more than one form into integers, texts, flags, text lists and
 * millisecond timestamps, giving nothing instead of failing. Each field reader looks a key up in
 * an object and passes the value to the matching lenient reader. A timestamp text is tried as an
 * integer first. Otherwise it is split into date and time fields, range-checked and converted
 * through days_from_civil, whose arithmetic wraps instead of trapping.
 */
#include "json/lenient.hpp"

#include "json/json.hpp"
#include "json/writer.hpp"
#include "util/text.hpp"

namespace kz::json {

std::optional<std::int64_t> parse_integer_text(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // A bare sign or an empty text is no integer.
  if (s.empty()) return std::nullopt;
  std::uint64_t mag = 0;
  // A negative magnitude may reach 2^63, so INT64_MIN is accepted; a positive one stops at
  // INT64_MAX.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(INT64_MAX);
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    auto d = static_cast<std::uint64_t>(c - '0');
    // Rejects before multiplying, since mag * 10 + d passes limit exactly when mag exceeds (limit
    // - d) / 10. For "9223372036854775808" this rejects the last digit when positive and takes it
    // when negative.
    if (mag > (limit - d) / 10) return std::nullopt;
    mag = mag * 10 + d;
  }
  return negative ? static_cast<std::int64_t>(0 - mag) : static_cast<std::int64_t>(mag);
}

std::optional<double> parse_number_text(std::string_view s) {
  // Exactly one JSON number, read as the reader reads numbers; the reader
  // would also take white space around it, which a numeric text may not have.
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  if (s.empty() || space(s.front()) || space(s.back())) return std::nullopt;
  auto value = parse(s);
  // A text such as "[1]" parses but is no number, so the kind is checked too.
  if (!value.ok() || !value->is_number()) return std::nullopt;
  return value->as_number().as_f64();
}

std::optional<std::int64_t> lenient_i64(const Value& v) {
  if (v.is_number()) {
    const Number& n = v.as_number();
    if (n.fits_i64()) return n.as_i64();
    return std::nullopt;
  }
  // Strings follow the strict integer rule: "42" and "-7" pass, while " 42" and "4.0" give
  // nothing.
  if (v.is_string()) return parse_integer_text(v.as_string());
  return std::nullopt;
}

std::optional<std::string> lenient_text(const Value& v) {
  switch (v.kind()) {
    case Kind::String: return v.as_string();
    case Kind::Bool: return std::string(v.as_bool() ? "true" : "false");
    case Kind::Number: {
      std::string s;
      write_number(s, v.as_number());
      return s;
    }
    default: return std::nullopt;
  }
}

std::optional<bool> lenient_bool(const Value& v) {
  if (v.is_bool()) return v.as_bool();
  // Any nonzero integer is true, so 2 counts as true; strings, even "true", give nothing.
  if (v.is_number() && v.as_number().fits_i64()) return v.as_number().as_i64() != 0;
  return std::nullopt;
}

std::optional<std::vector<std::string>> lenient_text_list(const Value& v) {
  if (!v.is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(v.as_array().size());
  for (const Value& e : v.as_array()) {
    // One non-string element rejects the whole list rather than being dropped.
    if (!e.is_string()) return std::nullopt;
    out.push_back(e.as_string());
  }
  return out;
}

namespace {
// Two's-complement wrapping: the arithmetic is done on unsigned values, where
// overflow is defined, and read back as signed.
std::int64_t wrap(std::uint64_t v) { return static_cast<std::int64_t>(v); }
std::uint64_t bits(std::int64_t v) { return static_cast<std::uint64_t>(v); }
std::int64_t add(std::int64_t a, std::int64_t b) { return wrap(bits(a) + bits(b)); }
std::int64_t sub(std::int64_t a, std::int64_t b) { return wrap(bits(a) - bits(b)); }
std::int64_t mul(std::int64_t a, std::int64_t b) { return wrap(bits(a) * bits(b)); }
}  // namespace

// Any year, month and day give a number: a hostile text wraps, never traps.
// The divisions stay signed (truncating); none of them can overflow.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
  // Years count from March, so January and February belong to the year before.
  std::int64_t y = month < 3 ? sub(year, 1) : year;
  // Rounds down for negative years: -1 gives (-1 - 399) / 400 = -1, so yoe stays within 0 to 399.
  std::int64_t era = (y >= 0 ? y : sub(y, 399)) / 400;
  std::int64_t yoe = sub(y, mul(era, 400));
  // Days from March 1 to the first of the month: March gives 2 / 5 = 0, April 155 / 5 = 31,
  // February 1685 / 5 = 337.
  std::int64_t month_days = add(mul(add(month, 9) % 12, 153), 2) / 5;
  // Days to the March 1 that begins year y: 365 a year plus the leap days.
  std::int64_t days = add(add(mul(era, 146097), mul(yoe, 365)), sub(yoe / 4, yoe / 100));
  // The offset makes 1970-01-01 give 0: y 1969, era 4, yoe 369, days 719162, month_days 306, plus
  // day 1 gives 719469.
  return sub(add(add(days, month_days), day), 719469);
}

namespace {
bool leap_year(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::int64_t days_in_month(std::int64_t year, std::int64_t month) {
  constexpr std::int64_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap_year(year) ? 29 : kDays[month - 1];
}

// A date of years 1 to 9999 whose fields name a real day and time of day; a
// second of 60 (a leap second) is let through and counts as the next minute.
bool in_range(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hours, std::int64_t minutes,
              std::int64_t seconds) {
  // The month is checked before the day because days_in_month indexes its table by month - 1.
  if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
  if (day < 1 || day > days_in_month(year, month)) return false;
  return hours >= 0 && hours <= 23 && minutes >= 0 && minutes <= 59 && seconds >= 0 && seconds <= 60;
}

std::optional<std::int64_t> parse_date_time(std::string_view text) {
  auto t = text.find('T');
  if (t == std::string_view::npos) return std::nullopt;
  std::string_view date = text.substr(0, t);
  std::string_view time = text.substr(t + 1);

  auto dparts = split(date, '-');
  if (dparts.size() < 3) return std::nullopt;
  auto year = parse_integer_text(dparts[0]);
  auto month = parse_integer_text(dparts[1]);
  auto day = parse_integer_text(dparts[2]);
  if (!year || !month || !day) return std::nullopt;

  while (!time.empty() && time.back() == 'Z') time.remove_suffix(1);
  auto offset = time.find_first_of("+-");
  if (offset != std::string_view::npos) time = time.substr(0, offset);

  auto tparts = split(time, ':');
  // Seconds may be left out: "T10:30" counts as 10:30:00.
  if (tparts.size() < 2) return std::nullopt;
  auto hours = parse_integer_text(tparts[0]);
  auto minutes = parse_integer_text(tparts[1]);
  if (!hours || !minutes) return std::nullopt;
  std::string_view sec_field = tparts.size() >= 3 ? tparts[2] : std::string_view("0");

  std::string_view sec_text = sec_field;
  std::int64_t millis = 0;
  auto dot = sec_field.find('.');
  if (dot != std::string_view::npos) {
    sec_text = sec_field.substr(0, dot);
    std::string frac(sec_field.substr(dot + 1));
    // The fraction is padded or cut to three digits: ".5" gives 500 ms and ".123456" gives 123.
    if (frac.size() < 3) frac.append(3 - frac.size(), '0');
    auto ms = parse_integer_text(std::string_view(frac).substr(0, 3));
    if (!ms) return std::nullopt;
    millis = *ms;
  }
  auto seconds = parse_integer_text(sec_text);
  if (!seconds) return std::nullopt;
  // For example "1970-01-02T00:00:01.5Z" gives 86400000 + 1000 + 500 = 86401500.
  if (!in_range(*year, *month, *day, *hours, *minutes, *seconds)) return std::nullopt;

  // Within those ranges the total stays far inside 64 bits.
  return days_from_civil(*year, *month, *day) * 86400000 + *hours * 3600000 + *minutes * 60000 + *seconds * 1000 +
         millis;
}
}  // namespace

std::optional<std::int64_t> lenient_timestamp_ms(const Value& v) {
  if (v.is_number()) {
    const Number& n = v.as_number();
    if (n.fits_i64()) return n.as_i64();
    return std::nullopt;
  }
  if (!v.is_string()) return std::nullopt;
  return timestamp_from_text(v.as_string());
}

std::optional<std::int64_t> timestamp_from_text(std::string_view text) {
  // An integer text is taken as milliseconds; only other text is read as a date-time.
  if (auto i = parse_integer_text(text)) return i;
  return parse_date_time(text);
}

std::optional<std::int64_t> json_field_i64(const Value& object, std::string_view key) {
  // A missing key and a value of the wrong form both give nothing.
  const Value* v = object.find(key);
  return v ? lenient_i64(*v) : std::nullopt;
}
std::optional<std::string> json_field_text(const Value& object, std::string_view key) {
  const Value* v = object.find(key);
  return v ? lenient_text(*v) : std::nullopt;
}
std::optional<std::int64_t> json_field_timestamp_ms(const Value& object, std::string_view key) {
  const Value* v = object.find(key);
  return v ? lenient_timestamp_ms(*v) : std::nullopt;
}
std::optional<bool> json_field_bool(const Value& object, std::string_view key) {
  const Value* v = object.find(key);
  return v ? lenient_bool(*v) : std::nullopt;
}
std::optional<std::vector<std::string>> json_field_text_list(const Value& object, std::string_view key) {
  const Value* v = object.find(key);
  return v ? lenient_text_list(*v) : std::nullopt;
}

}  // namespace kz::json
