// The URL texts: path segments, form encoding and decoding, the WHATWG parser.

#include "net/url.hpp"

#include <gtest/gtest.h>

using namespace kz::net;

// Letters, digits and "-._~" are kept; every other byte becomes %XX in uppercase hex, including
// "/" so that one segment cannot add a path level. A lone "." is kept as is.
TEST(Url, PathSegment) {
  struct {
    std::string in, out;
  } cases[] = {
      {"abcXYZ019", "abcXYZ019"},
      {"-._~", "-._~"},
      {"a/b", "a%2Fb"},
      {"a?b#c", "a%3Fb%23c"},
      {"a b", "a%20b"},
      {"%", "%25"},
      {"+", "%2B"},
      {"é", "%C3%A9"},
      {"", ""},
      {std::string("\0\xff", 2), "%00%FF"},
      {".", "."},
  };
  for (auto& c : cases) EXPECT_EQ(encode_path_segment(c.in), c.out) << c.in;
}

TEST(Url, FormEncode) {
  struct {
    std::string in, out;
  } cases[] = {
      {"a b&c", "a+b%26c"},     {"*-._", "*-._"}, {"~", "%7E"},     {"é", "%C3%A9"},
      {"=+/?", "%3D%2B%2F%3F"}, {"", ""},         {"Az09", "Az09"},
  };
  for (auto& c : cases) EXPECT_EQ(form_encode(c.in), c.out) << c.in;
  EXPECT_EQ(form_encode_pairs({{"query", "a b&c"}, {"limit", "20"}}), "query=a+b%26c&limit=20");
  // Pairs come out in the order given, not sorted.
  EXPECT_EQ(form_encode_pairs({{"limit", "20"}, {"query", "a b&c"}}), "limit=20&query=a+b%26c");
  EXPECT_EQ(form_encode_pairs({{"k", ""}}), "k=");
  EXPECT_EQ(form_encode_pairs({}), "");
}

TEST(Url, FormDecode) {
  using P = std::vector<QueryPair>;
  EXPECT_EQ(form_decode("a=1&b=2"), (P{{"a", "1"}, {"b", "2"}}));
  // Empty pieces between "&" are dropped rather than giving empty keys.
  EXPECT_EQ(form_decode("&&a=1&&"), (P{{"a", "1"}}));
  EXPECT_EQ(form_decode("a"), (P{{"a", ""}}));
  // Only the first "=" splits a key from its value.
  EXPECT_EQ(form_decode("a=b=c"), (P{{"a", "b=c"}}));
  EXPECT_EQ(form_decode("x=%2B+y"), (P{{"x", "+ y"}}));
  EXPECT_EQ(form_decode("e="), (P{{"e", ""}}));
  // Broken escapes stay literal instead of failing the whole decode.
  EXPECT_EQ(form_decode("k=%zz%4"), (P{{"k", "%zz%4"}}));
  // Decoded bytes that are not valid UTF-8 become U+FFFD, so "%FF" and the cut three-byte "%E2%82"
  // each give one replacement.
  EXPECT_EQ(form_decode("k=%FF"), (P{{"k", "\xEF\xBF\xBD"}}));
  EXPECT_EQ(form_decode("k=%C3%A9"), (P{{"k", "é"}}));
  EXPECT_EQ(form_decode("k=%E2%82"), (P{{"k", "\xEF\xBF\xBD"}}));
  EXPECT_EQ(form_decode(""), P{});
}

TEST(Url, Utf8Lossy) {
  // Each invalid sequence becomes one U+FFFD: its longest valid beginning, or one byte.
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "abc"},
      {"plain \u00e9\u20ac\U0001F600", "plain \u00e9\u20ac\U0001F600"},
      {"\xff", "\uFFFD"},
      {"\xe2\x82", "\uFFFD"},  // a cut sequence
      {"\xe2\x82x", "\uFFFDx"},
      {"\xF0\x9F\x98", "\uFFFD"},
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // a surrogate: no valid beginning longer than one byte
      {"\xC0\x80", "\uFFFD\uFFFD"},
      {"\xc0\xaf", "\uFFFD\uFFFD"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(utf8_lossy(in), out) << testing::PrintToString(in);
  EXPECT_TRUE(valid_utf8("\xF0\x9F\x98\x80"));
  // F5 cannot start a UTF-8 sequence, since it would encode a value above U+10FFFF.
  EXPECT_FALSE(valid_utf8("\xF5\x80\x80\x80"));
}

TEST(Url, ParsesAbsoluteUrls) {
  struct {
    std::string in;
    bool ok;
    std::string scheme, host;
    std::optional<std::string> query;
  } cases[] = {
      {"kestrovaneinbox://callback?sessionToken=abc", true, "kestrovaneinbox", "callback", "sessionToken=abc"},
      {"KestrovaneInbox://callback", true, "kestrovaneinbox", "callback", std::nullopt},
      {"kestrovaneinbox:callback?x#y", true, "kestrovaneinbox", "", "x"},
      {"kestrovaneinbox:", true, "kestrovaneinbox", "", std::nullopt},
      {"kestrovaneinbox://", true, "kestrovaneinbox", "", std::nullopt},
      {"kestrovaneinbox:///p?q", true, "kestrovaneinbox", "", "q"},
      {"  https://Example.COM/a?b#c  ", true, "https", "example.com", "b"},
      {"https://ex\tample.com/", true, "https", "example.com", std::nullopt},
      {"http://127.0.0.1:8080/", true, "http", "127.0.0.1", std::nullopt},
      {"http://0x7f.1/", true, "http", "127.0.0.1", std::nullopt},
      {"http://[::1]:3000/x", true, "http", "[::1]", std::nullopt},
      {"http://[0:0:0:0:0:0:0:1]/", true, "http", "[::1]", std::nullopt},
      {"https:example.com", true, "https", "example.com", std::nullopt},
      {"https://user:pw@host/", true, "https", "host", std::nullopt},
      {"mailto:a@b", true, "mailto", "", std::nullopt},
      {"file:///tmp/x", true, "file", "", std::nullopt},
      // failures
      {"", false, "", "", std::nullopt},
      {"callback?x=1", false, "", "", std::nullopt},
      {"/relative", false, "", "", std::nullopt},
      {"1abc:x", false, "", "", std::nullopt},
      {"https://", false, "", "", std::nullopt},
      {"https://exa mple.com/", false, "", "", std::nullopt},
      {"http://host:99999/", false, "", "", std::nullopt},
      {"http://host:12a/", false, "", "", std::nullopt},
      {"http://[::1/", false, "", "", std::nullopt},
      {"http://[1:2:3]/", false, "", "", std::nullopt},
      {"http://1.2.3.256/", false, "", "", std::nullopt},
      {"http://user@/", false, "", "", std::nullopt},
      {"kestrovaneinbox://a b/", false, "", "", std::nullopt},
      {"kestrovaneinbox://a<b/", false, "", "", std::nullopt},
      {"http://a%25b/", false, "", "", std::nullopt},
  };
  for (auto& c : cases) {
    auto u = parse_url(c.in);
    ASSERT_EQ(u.has_value(), c.ok) << c.in;
    if (!u) continue;
    EXPECT_EQ(u->scheme, c.scheme) << c.in;
    EXPECT_EQ(u->host.value_or(""), c.host) << c.in;
    EXPECT_EQ(u->query, c.query) << c.in;
  }
}

// https is accepted for any host, but http only for localhost, 127.x.x.x and [::1].
// "127.0.0.1.evil.com" is a domain name and not loopback, and other schemes are always refused.
TEST(Url, SecureOrLoopback) {
  struct {
    std::string in;
    bool ok;
  } cases[] = {
      {"https://accounts.example.com/start", true},
      {"http://127.0.0.1:5000/x", true},
      {"http://localhost/x", true},
      {"http://[::1]:1/", true},
      {"http://127.1.2.3/", true},
      {"http://example.com/", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"kestrovaneinbox://x", false},
      {"http://127.0.0.1.evil.com/", false},
      {"ftp://example.com/", false},
  };
  for (auto& c : cases) {
    auto u = parse_url(c.in);
    // A URL that fails to parse counts as not acceptable.
    EXPECT_EQ(u && is_secure_or_loopback(*u), c.ok) << c.in;
  }
}
