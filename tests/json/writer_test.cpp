/*
 * Checks the JSON writer's number and string output against exact texts. Each float in the table
 * is written in its shortest form: "1000000000000000.0" for 1e15 but "1e16" for 1e16, and infinity
 * and NaN become null. Every finite result must parse back to the same double. Two further tests
 * check that a process locale with a decimal comma changes neither writing nor parsing, and which
 * bytes a string escapes.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "json/json.hpp"

namespace kz::json {
namespace {

TEST(Writer, FloatsInTheirShortestForm) {
  struct Case {
    double v;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {3.0, "3.0"},
      {1.5, "1.5"},
      {-2.25, "-2.25"},
      {0.1, "0.1"},
      {1e-5, "0.00001"},
      {1.5e-7, "1.5e-7"},
      {9.999e-6, "9.999e-6"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.2345678901234567e20, "1.2345678901234567e20"},
      {123456.789, "123456.789"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const auto& c : cases) {
    std::string out;
    write_f64(out, c.v);
    EXPECT_EQ(out, c.text);
    if (std::isfinite(c.v)) {
      // Every written float reads back to the same value.
      auto r = parse(out);
      ASSERT_TRUE(r.ok()) << out;
      // The comparison is exact, but -0.0 == 0.0 is true, so the sign of zero is checked only by
      // the text comparison above.
      EXPECT_EQ(r->as_number().as_f64(), c.v) << out;
    }
  }
}

TEST(Writer, NumbersIgnoreTheProcessLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  std::string saved = old ? old : "C";
  // If de_DE is not installed, C.UTF-8 is tried instead; the test still runs, only with less to
  // catch.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) std::setlocale(LC_ALL, "C.UTF-8");
  std::string out;
  write_f64(out, 1.5);
  auto r = parse("2.5");
  // The old locale is restored before the first ASSERT, because a failing ASSERT returns early and
  // would leave the changed locale in place for later tests.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(out, "1.5");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->as_number().as_f64(), 2.5);
}

TEST(Writer, StringEscapes) {
  std::string out;
  constexpr char text[] = "q\"b\\\b\f\n\r\t\x01\x1f\x7f/\xc3\xa9";
  write_string(out, std::string_view(text, sizeof text - 1));
  EXPECT_EQ(out, "\"q\\\"b\\\\\\b\\f\\n\\r\\t\\u0001\\u001f\x7f/\xc3\xa9\"");
}

}  // namespace
}  // namespace kz::json
