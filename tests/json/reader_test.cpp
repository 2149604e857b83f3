// Syntax and positions of the strict reader, and the value tree.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace kz::json {
namespace {

struct SyntaxCase {
  const char* text;
  const char* message;
};

TEST(Reader, SyntaxErrorsCarryTheirPosition) {
  const SyntaxCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"[1,2,]", "trailing comma at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{}\n\nx", "trailing characters at line 3 column 1"},
      {"[1,\n  @]", "expected value at line 2 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e3", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 5"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 7"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xc0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 4"},
      {"\t\r\n\x0c", "expected value at line 2 column 1"},
  };
  for (const auto& c : cases) {
    // An exact-size copy lets the sanitizers catch a read past the end.
    std::string_view text(c.text);
    auto buf = std::make_unique<char[]>(text.size());
    std::copy(text.begin(), text.end(), buf.get());
    auto r = parse(std::string_view(buf.get(), text.size()));
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().message, c.message) << c.text;
  }
}

TEST(Reader, NestingDeeperThan128Fails) {
  std::string ok(128, '[');
  ok += std::string(128, ']');
  EXPECT_TRUE(parse(ok).ok());
  std::string deep(129, '[');
  deep += std::string(129, ']');
  auto r = parse(deep);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "recursion limit exceeded at line 1 column 129");
  // Far deeper input must fail the same way instead of exhausting the stack.
  EXPECT_FALSE(parse(std::string(100000, '[')).ok());
  EXPECT_FALSE(parse(std::string(100000, '{')).ok());
}

TEST(Reader, NumbersKeepTheirForm) {
  struct Case {
    const char* text;
    Number::Form form;
    const char* written;
  };
  const Case cases[] = {
      {"0", Number::Form::U64, "0"},
      {"18446744073709551615", Number::Form::U64, "18446744073709551615"},
      {"18446744073709551616", Number::Form::F64, "1.8446744073709552e19"},
      {"-9223372036854775808", Number::Form::I64, "-9223372036854775808"},
      {"-9223372036854775809", Number::Form::F64, "-9.223372036854776e18"},
      {"-0", Number::Form::U64, "0"},
      {"-0.0", Number::Form::F64, "-0.0"},
      {"5.0", Number::Form::F64, "5.0"},
      {"5e0", Number::Form::F64, "5.0"},
      {"1E-2", Number::Form::F64, "0.01"},
      {"1e-400", Number::Form::F64, "0.0"},
  };
  for (const auto& c : cases) {
    auto r = parse(c.text);
    ASSERT_TRUE(r.ok()) << c.text;
    EXPECT_EQ(r->as_number().form, c.form) << c.text;
    EXPECT_EQ(to_json(*r), c.written) << c.text;
  }
}

TEST(Reader, StringsDecodeEscapesAndUtf8) {
  auto r = parse(R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00€")");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->as_string(), "a\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80\xe2\x82\xac");
}

// Strings are scanned several bytes at a time: every kind of byte that stops
// the scan, and the plain bytes beside those kinds, at every offset of a
// string long enough for a few words, as a value, as a key and skipped.
TEST(Reader, EveryByteOfAStringCountsWhereverItStands) {
  struct Piece {
    const char* raw;      // as written in the text
    const char* decoded;  // the string it gives, or nullptr when it fails
    const char* message;  // the failure, before its position
  };
  const Piece pieces[] = {
      {"\\\"", "\"", nullptr},
      {"\\\\", "\\", nullptr},
      {"\\n", "\n", nullptr},
      {"\\u00e9", "\xc3\xa9", nullptr},
      {"\xc3\xa9", "\xc3\xa9", nullptr},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", nullptr},
      {" ", " ", nullptr},
      {"!", "!", nullptr},
      {"#", "#", nullptr},
      {"[", "[", nullptr},
      {"]", "]", nullptr},
      {"\x7f", "\x7f", nullptr},
      {"\x01", nullptr, "control character (\\u0000-\\u001F) found while parsing a string"},
      {"\x1f", nullptr, "control character (\\u0000-\\u001F) found while parsing a string"},
      {"\xff", nullptr, "invalid unicode code point"},
  };
  for (const Piece& piece : pieces) {
    for (std::size_t before = 0; before <= 24; ++before) {
      const std::string head(before, 'a'), tail(9, 'b');
      const std::string raw = head + piece.raw + tail;
      const std::string what = "\"" + raw + "\"";
      // An exact-size copy lets the sanitizers catch a read past the end.
      auto exact = [](const std::string& text) { return std::vector<char>(text.begin(), text.end()); };
      auto value_text = exact(what);
      auto value = parse(std::string_view(value_text.data(), value_text.size()));
      auto key_text = exact("{" + what + ":1}");
      auto key = parse(std::string_view(key_text.data(), key_text.size()));
      auto skipped_text = exact("{\"id\":\"x\",\"u\":" + what + "}");
      if (piece.decoded) {
        const std::string expect = head + piece.decoded + tail;
        ASSERT_TRUE(value.ok()) << what << ": " << value.error().message;
        EXPECT_EQ(value->as_string(), expect) << what;
        ASSERT_TRUE(key.ok()) << what << ": " << key.error().message;
        ASSERT_EQ(key->as_object().size(), 1u);
        EXPECT_EQ(key->as_object()[0].first, expect) << what;
      } else {
        // The column counts the quote, the bytes before and the offending byte.
        const std::string at = " at line 1 column " + std::to_string(before + 2);
        ASSERT_FALSE(value.ok()) << what;
        EXPECT_EQ(value.error().message, piece.message + at) << what;
        ASSERT_FALSE(key.ok()) << what;
        EXPECT_EQ(key.error().message, piece.message + std::string(" at line 1 column ") + std::to_string(before + 3))
            << what;
      }
      // A skipped string is checked for UTF-8 only when that is asked for.
      for (bool checked : {false, true}) {
        StreamSource src(std::string_view(skipped_text.data(), skipped_text.size()));
        src.check_skipped_text(checked);
        const bool reads = piece.decoded || (!checked && std::string_view(piece.raw) == "\xff");
        if (reads) {
          EXPECT_NO_THROW({
            src.skip();
            src.finish();
          }) << what
             << " checked " << checked;
        } else {
          EXPECT_THROW(src.skip(), ReadError) << what << " checked " << checked;
        }
      }
    }
  }
}

TEST(Value, ObjectsAreSortedAndTheLaterKeyWins) {
  auto r = parse(R"({"b":1,"a":2,"b":3,"\u00e9":4,"Z":5})");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(to_json(*r), "{\"Z\":5,\"a\":2,\"b\":3,\"\xc3\xa9\":4}");
  ASSERT_NE(r->find("b"), nullptr);
  EXPECT_EQ(r->find("b")->as_number().as_i64(), 3);
  EXPECT_EQ(r->find("c"), nullptr);
}

// Short objects and long ones are ordered by different sorts; both keep the
// later of two equal keys.
TEST(Value, ObjectsOfEverySizeAreSortedAndTheLaterKeyWins) {
  for (int n = 0; n <= 40; ++n) {
    std::map<std::string, int> expect;
    std::string text = "{";
    for (int i = 0; i < n; ++i) {
      // Out of order, and repeated once there are more than 13 members.
      const std::string key = "k" + std::to_string((i * 7) % 13);
      if (i) text += ',';
      text += "\"" + key + "\":" + std::to_string(i);
      expect[key] = i;
    }
    text += '}';
    auto r = parse(text);
    ASSERT_TRUE(r.ok()) << text;
    const Object& members = r->as_object();
    ASSERT_EQ(members.size(), expect.size()) << text;
    std::size_t at = 0;
    for (const auto& [key, value] : expect) {
      EXPECT_EQ(members[at].first, key) << text;
      EXPECT_EQ(members[at].second.as_number().as_i64(), value) << text;
      ++at;
    }
  }
}

}  // namespace
}  // namespace kz::json
