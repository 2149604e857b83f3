// The deep-link payload: which link, which query values.

#include "app/deep_link.hpp"

#include <gtest/gtest.h>

using kz::app::parse_deep_link_payload;
using kz::app::SignInCallback;

// Each payload is a JSON text that must be an array of URL strings. Of these, the first URL with
// the app's scheme is used, and that scheme matches in any case and with or without the slashes. A
// repeated key keeps its last value. Key names match case for case. A key with no '=' gives an
// empty value. Percent escapes and '+' are decoded, and the fragment is not searched.
TEST(DeepLink, Payloads) {
  using O = std::optional<std::string>;
  // A callback with both fields empty still means a recognised link, unlike nullopt.
  struct {
    std::string payload;
    // nullopt means the payload is dropped. This covers an empty array, a non-array, text after
    // the array, no URL with the scheme, a non-string element and any element that does not parse
    // as a URL.
    std::optional<SignInCallback> out;
  } cases[] = {
      {R"(["kestrovaneinbox://callback?sessionToken=abc"])", SignInCallback{O("abc"), O()}},
      {R"(["kestrovaneinbox://callback?error=denied"])", SignInCallback{O(), O("denied")}},
      {R"(["kestrovaneinbox://callback?sessionToken=a&sessionToken=b"])", SignInCallback{O("b"), O()}},
      {R"(["kestrovaneinbox://c?sessionToken=%2B+x%20y"])", SignInCallback{O("+ x y"), O()}},
      {R"(["kestrovaneinbox://c?SessionToken=a&ERROR=b"])", SignInCallback{O(), O()}},
      {R"(["kestrovaneinbox://c?error="])", SignInCallback{O(), O("")}},
      {R"(["kestrovaneinbox://c?error"])", SignInCallback{O(), O("")}},
      {R"(["kestrovaneinbox://callback"])", SignInCallback{O(), O()}},
      {R"(["kestrovaneinbox://callback#sessionToken=x"])", SignInCallback{O(), O()}},
      {R"(["kestrovaneinbox://c?sessionToken=t#frag"])", SignInCallback{O("t"), O()}},
      {R"(["kestrovaneinbox://c?sessionToken=%FF"])", SignInCallback{O("\xEF\xBF\xBD"), O()}},
      {R"(["kestrovaneinbox:callback?sessionToken=t"])", SignInCallback{O("t"), O()}},
      {R"(["KestrovaneInbox://callback?sessionToken=up"])", SignInCallback{O("up"), O()}},
      {R"(["kestrovaneinbox://a?sessionToken=1","kestrovaneinbox://b?sessionToken=2"])", SignInCallback{O("1"), O()}},
      {R"(["https://example.com/?sessionToken=no","kestrovaneinbox://b?sessionToken=yes"])",
       SignInCallback{O("yes"), O()}},
      {" \n [\"kestrovaneinbox://c?&&sessionToken=t&&\"] \t", SignInCallback{O("t"), O()}},
      {R"(["kestrovaneinbox://c?x=1&error=e&sessionToken=t"])", SignInCallback{O("t"), O("e")}},
      // dropped
      {R"([])", std::nullopt},
      {R"(["https://example.com/?sessionToken=x"])", std::nullopt},
      {R"(["kestrovaneinboxx://c?sessionToken=x"])", std::nullopt},
      {R"("kestrovaneinbox://c?sessionToken=x")", std::nullopt},
      {R"({"url":"kestrovaneinbox://c"})", std::nullopt},
      {R"(["kestrovaneinbox://c?sessionToken=x", 1])", std::nullopt},
      {R"(["kestrovaneinbox://c?sessionToken=x", "not a url"])", std::nullopt},
      {R"(["kestrovaneinbox://c?sessionToken=x"] x)", std::nullopt},
      {R"(["kestrovaneinbox://c?sessionToken=x"],)", std::nullopt},
      {R"(["kestrovaneinbox://a b?sessionToken=x"])", std::nullopt},
      {R"(["https://?x"])", std::nullopt},
      {"", std::nullopt},
      {"not json", std::nullopt},
  };
  // The payload is streamed on failure so the failing case is named.
  for (auto& c : cases) EXPECT_EQ(parse_deep_link_payload(c.payload), c.out) << c.payload;
}
