/*
 * Checks the lenient readers, which read a JSON field of a convertible kind into an optional value
 * and give absent when no conversion applies. They cover 64-bit integers, texts, booleans, text
 * lists and millisecond timestamps. Each table wraps a value text under key "k" with obj, reads it
 * with a json_field_ reader and compares show's rendering. Further tests require the StreamSource
 * readers to agree with the Value readers, and pin days_from_civil, including how it wraps on
 * out-of-range parts.
 */
#include "json/lenient.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "json/json.hpp"

namespace kz::json {
namespace {

// Parses {"k":<value_text>}. A parse failure is reported with the value text and yields a
// default-constructed Value, so the row still runs instead of dereferencing a failed result.
Value obj(const char* value_text) {
  auto r = parse(std::string("{\"k\":") + value_text + "}");
  EXPECT_TRUE(r.ok()) << value_text;
  return r.ok() ? *r : Value();
}

// Turns an optional into the tables' text. A list shows each element followed by ';' inside
// brackets, so ["a","b"] gives [a;b;] and an empty list gives [].
template <class T>
std::string show(const std::optional<T>& v) {
  if (!v) return "absent";
  if constexpr (std::is_same_v<T, std::string>) return "\"" + *v + "\"";
  else if constexpr (std::is_same_v<T, bool>) return *v ? "true" : "false";
  else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    std::string s = "[";
    for (auto& e : *v) s += e + ";";
    return s + "]";
  } else return std::to_string(*v);
}

struct Case {
  const char* value;
  const char* expect;
};

TEST(Lenient, I64) {
  // Decimal texts may carry a sign and leading zeros. Whitespace, any fraction (even the number
  // 7.0) and anything outside int64 read as absent. 2^63 is refused both as a number and as a
  // text.
  const Case cases[] = {{"\"7\"", "7"},
                        {"\"+7\"", "7"},
                        {"\"-0\"", "0"},
                        {"\" 7\"", "absent"},
                        {"\"7.0\"", "absent"},
                        {"7.0", "absent"},
                        {"9223372036854775807", "9223372036854775807"},
                        {"9223372036854775808", "absent"},
                        {"\"9223372036854775808\"", "absent"},
                        {"\"-9223372036854775808\"", "-9223372036854775808"},
                        {"true", "absent"},
                        {"\"\"", "absent"},
                        {"\"-\"", "absent"},
                        {"\"007\"", "7"}};
  for (const auto& c : cases) EXPECT_EQ(show(json_field_i64(obj(c.value), "k")), c.expect) << c.value;
  // A missing key is absent too.
  EXPECT_EQ(show(json_field_i64(obj("1"), "missing")), "absent");
}

TEST(Lenient, Text) {
  // Numbers come back as written, so 3.0 keeps its fraction. Null, arrays and objects are absent,
  // while an empty string is a present empty text.
  const Case cases[] = {{"2", "\"2\""},     {"-2", "\"-2\""},     {"2.5", "\"2.5\""},     {"3.0", "\"3.0\""},
                        {"0.0", "\"0.0\""}, {"true", "\"true\""}, {"false", "\"false\""}, {"null", "absent"},
                        {"[]", "absent"},   {"{}", "absent"},     {"\"\"", "\"\""}};
  for (const auto& c : cases) EXPECT_EQ(show(json_field_text(obj(c.value), "k")), c.expect) << c.value;
}

TEST(Lenient, Bool) {
  // Nonzero integers are true and zero is false. Texts, fractions and 18446744073709551615 are
  // absent.
  const Case cases[] = {{"1", "true"},          {"0", "false"},      {"-1", "true"},
                        {"\"true\"", "absent"}, {"\"1\"", "absent"}, {"1.0", "absent"},
                        {"null", "absent"},     {"true", "true"},    {"18446744073709551615", "absent"}};
  for (const auto& c : cases) EXPECT_EQ(show(json_field_bool(obj(c.value), "k")), c.expect) << c.value;
}

TEST(Lenient, TextList) {
  // One non-string element makes the whole list absent, and a lone string is not wrapped into a
  // list.
  const Case cases[] = {
      {"[]", "[]"},        {"[\"a\",\"b\"]", "[a;b;]"}, {"[\"a\",null]", "absent"}, {"[\"a\",1]", "absent"},
      {"\"a\"", "absent"}, {"null", "absent"}};
  for (const auto& c : cases) EXPECT_EQ(show(json_field_text_list(obj(c.value), "k")), c.expect) << c.value;
}

TEST(Lenient, TimestampMs) {
  // For the first row, days_from_civil(2024,1,15) is 19737; 19737*86400 plus 37800 s for 10:30
  // gives 1705314600 s, and .5 adds 500 ms. Offsets give the same result as Z, and fractions are
  // cut to milliseconds. A quoted digit string, even 20240115, counts as milliseconds, and
  // 23:59:60 lands on the next midnight.
  const Case cases[] = {
      {"\"2024-01-15T10:30:00.5Z\"", "1705314600500"},
      {"\"2024-01-15T10:30:00+05:30\"", "1705314600000"},
      {"\"2024-01-15T10:30:00-05:00\"", "1705314600000"},
      {"\"2024-01-15T10:30\"", "1705314600000"},
      {"\"2024-01-15T10:30:00.123456Z\"", "1705314600123"},
      {"\"2024-01-15T10:30:00.05Z\"", "1705314600050"},
      {"\"2024-01-15T10:30:00.Z\"", "1705314600000"},
      {"\"1705314600500\"", "1705314600500"},
      {"\"20240115\"", "20240115"},
      {"\"2024-01-15\"", "absent"},
      {"\"2024-01-15 10:30:00\"", "absent"},
      {"\"2024-01-15T10\"", "absent"},
      {"\"2024-01-15T10:30:00.5x\"", "absent"},
      {"\"2024-01-15t10:30:00\"", "absent"},
      {"1705314600500", "1705314600500"},
      {"1705314600500.0", "absent"},
      {"true", "absent"},
      // Years 1 to 9999, and fields that name a real day and time of day.
      {"\"0001-01-01T00:00:00Z\"", "-62135596800000"},
      {"\"9999-12-31T23:59:59.999Z\"", "253402300799999"},
      {"\"2024-02-29T00:00:00Z\"", "1709164800000"},
      {"\"2016-12-31T23:59:60Z\"", "1483228800000"},  // a leap second
      {"\"0000-12-31T00:00:00Z\"", "absent"},
      {"\"10000-01-01T00:00:00Z\"", "absent"},
      {"\"9223372036854775807-01-01T00:00:00Z\"", "absent"},
      {"\"2023-13-15T10:30:00Z\"", "absent"},
      {"\"2023-00-15T10:30:00Z\"", "absent"},
      {"\"2024-01-32T10:30:00Z\"", "absent"},
      {"\"2024-01-00T10:30:00Z\"", "absent"},
      {"\"2023-02-29T10:30:00Z\"", "absent"},
      {"\"2100-02-29T10:30:00Z\"", "absent"},
      {"\"2024-04-31T10:30:00Z\"", "absent"},
      {"\"2024-01-15T24:00:00Z\"", "absent"},
      {"\"2024-01-15T10:60:00Z\"", "absent"},
      {"\"2024-01-15T10:30:61Z\"", "absent"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(json_field_timestamp_ms(obj(c.value), "k")), c.expect) << c.value;
}

// Reading straight from the text gives what reading the parsed value gives,
// and consumes the whole value whatever its kind.
TEST(Lenient, StreamReadersAgreeWithTheValueReaders) {
  const char* values[] = {"7",
                          "-7",
                          "\"+7\"",
                          "7.0",
                          "18446744073709551615",
                          "\"x\"",
                          "\"\"",
                          "true",
                          "false",
                          "null",
                          "[]",
                          "[\"a\",\"b\"]",
                          "[\"a\",null]",
                          "[1,[2,{\"z\":3}]]",
                          "{\"k\":[1]}",
                          "\"2024-01-15T10:30:00.5Z\"",
                          "\"1705314600500\"",
                          "1705314600500",
                          "0",
                          "2.5"};
  for (const char* text : values) {
    Value v = *parse(text);
    // Uses a fresh source per reader and calls finish before handing back the result, so each
    // reader must leave the source at the value's end.
    auto stream = [&](auto reader) {
      StreamSource src(text);
      auto r = reader(src);
      src.finish();
      return r;
    };
    EXPECT_EQ(stream([](auto& s) { return read_lenient_i64(s); }), lenient_i64(v)) << text;
    EXPECT_EQ(stream([](auto& s) { return read_lenient_text(s); }), lenient_text(v)) << text;
    EXPECT_EQ(stream([](auto& s) { return read_lenient_bool(s); }), lenient_bool(v)) << text;
    EXPECT_EQ(stream([](auto& s) { return read_lenient_timestamp_ms(s); }), lenient_timestamp_ms(v)) << text;
    EXPECT_EQ(stream([](auto& s) { return read_lenient_text_list(s); }), lenient_text_list(v)) << text;
    // The text-list reader must also agree when run over a ValueSource.
    ValueSource vs(v);
    EXPECT_EQ(read_lenient_text_list(vs), lenient_text_list(v)) << text;
  }
  // Leniency covers only the value's kind: the malformed literal tru still throws.
  StreamSource bad("[\"a\",tru]");
  EXPECT_THROW(read_lenient_text_list(bad), ReadError) << "a syntax error still fails";
}

// 2024-02-29 lies 45 days after 2024-01-15: 16 days to the end of January, plus 29.
TEST(Lenient, DaysFromCivil) {
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
  EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
  EXPECT_EQ(days_from_civil(2024, 1, 15), 19737);
  EXPECT_EQ(days_from_civil(2024, 2, 29), 19782);
}

// Out-of-range parts wrap in two's complement; the sanitizer build checks
// that nothing on the way overflows a signed integer. A date text with such
// parts reads as absent.
TEST(Lenient, DaysFromCivilWrapsAtTheEdges) {
  // The exact wrapped counts pin the order of the formula's arithmetic.
  constexpr std::int64_t kMax = INT64_MAX, kMin = INT64_MIN;
  struct {
    std::int64_t year, month, day, days;
  } cases[] = {
      {kMax, 1, 1, -6986704317918212568},
      {kMin, 1, 1, -6986704317918212203},
      {kMin, 3, 1, -6986704317918212144},
      {2024, kMax, 1, 19783},
      {2024, kMin, 1, 19081},
      {2024, 1, kMax, -9223372036854756087},
      {kMax, kMax, kMax, 2236667718936563297},
      {kMin, kMin, kMin, 2236667718936562962},
  };
  for (const auto& c : cases)
    EXPECT_EQ(days_from_civil(c.year, c.month, c.day), c.days) << c.year << "-" << c.month << "-" << c.day;

  // Parts far out of range make the text absent, never a wrapped date.
  const Case texts[] = {
      {"\"9223372036854775807-01-01T00:00\"", "absent"},
      {"\"2024-9223372036854775807-01T00:00\"", "absent"},
      {"\"2024-01-9223372036854775807T00:00\"", "absent"},
      {"\"9223372036854775807-9223372036854775807-9223372036854775807T00:00\"", "absent"},
      {"\"2024-01-15T9223372036854775807:9223372036854775807:9223372036854775807\"", "absent"},
      {"\"2024-01-15T00:00:9223372036854775807.999\"", "absent"},
  };
  for (const auto& c : texts) EXPECT_EQ(show(json_field_timestamp_ms(obj(c.value), "k")), c.expect) << c.value;
}

}  // namespace
}  // namespace kz::json
