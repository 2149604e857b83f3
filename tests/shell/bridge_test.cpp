// The answer envelope, the event script and the listener registry.
#include "shell/bridge.hpp"

#include <gtest/gtest.h>

#include "json/json.hpp"

namespace kz::shell {
namespace {

TEST(Bridge, ReplyEnvelopeCarriesJsonOrText) {
  struct Case {
    commands::Outcome outcome;
    const char* envelope;
  } cases[] = {
      {commands::Outcome::success("null"), R"({"ok":null})"},
      {commands::Outcome::success(R"({"signedIn":true})"), R"({"ok":{"signedIn":true}})"},
      {commands::Outcome::success(R"("tok")"), R"({"ok":"tok"})"},
      {commands::Outcome::failure("Command get_me  not found"), R"({"err":"Command get_me  not found"})"},
      {commands::Outcome::failure("line\n\"quoted\" \\ \u2013"), "{\"err\":\"line\\n\\\"quoted\\\" \\\\ \u2013\"}"},
      // The web view takes UTF-8 only: a stray byte, a cut sequence or an
      // encoded surrogate would lose the whole answer, so each becomes U+FFFD.
      {commands::Outcome::failure("caf\xC3 \xFF|\xED\xA0\x80"), "{\"err\":\"caf\uFFFD \uFFFD|\uFFFD\uFFFD\uFFFD\"}"},
      {commands::Outcome::success("[\"\xE2\x82\"]"), "{\"ok\":[\"\uFFFD\"]}"},
  };
  for (const auto& c : cases) {
    std::string env = reply_envelope(c.outcome);
    EXPECT_EQ(env, c.envelope);
    auto parsed = json::parse(env);
    ASSERT_TRUE(parsed) << env;
  }
}

TEST(Bridge, EventScriptNeverRunsThePayload) {
  // The payload goes in as a JSON string literal that the page parses, so
  // nothing in it can become script.
  std::string js = page_event_script("deep-link://new-url", R"(["x"]);alert(1);//")");
  EXPECT_EQ(js,
            "window.__kestrovane&&window.__kestrovane.__deliver(\"deep-link://new-url\","
            "JSON.parse(\"[\\\"x\\\"]);alert(1);//\\\"\"))");
}

TEST(EventHub, PageAndNativeListeners) {
  EventHub hub;
  std::vector<std::string> got;
  hub.listen_native("deep-link://new-url", [&](const std::string& p) { got.push_back("a" + p); });
  hub.listen_native("deep-link://new-url", [&](const std::string& p) { got.push_back("b" + p); });
  hub.listen_native("other", [&](const std::string& p) { got.push_back("c" + p); });
  hub.deliver_native("deep-link://new-url", "[]");
  EXPECT_EQ(got, (std::vector<std::string>{"a[]", "b[]"}));

  EXPECT_FALSE(hub.page_listens("check-for-updates"));
  hub.listen_page("check-for-updates", 1);
  hub.listen_page("check-for-updates", 2);
  hub.unlisten_page("check-for-updates", 1);
  EXPECT_TRUE(hub.page_listens("check-for-updates"));
  hub.unlisten_page("check-for-updates", 7);  // unknown ids are ignored
  hub.unlisten_page("check-for-updates", 2);
  EXPECT_FALSE(hub.page_listens("check-for-updates"));
  hub.listen_page("check-for-updates", 3);
  hub.clear_page();
  EXPECT_FALSE(hub.page_listens("check-for-updates"));
}

// A deep link may carry the session token: the page is never told of it,
// even when it listens, while native listeners still get it.
TEST(EventHub, DeepLinksReachNativeListenersOnly) {
  EventHub hub;
  std::vector<std::string> got;
  hub.listen_native(std::string(kDeepLinkEvent), [&](const std::string& p) { got.push_back(p); });
  hub.listen_page(std::string(kDeepLinkEvent), 1);
  hub.listen_page("check-for-updates", 2);
  EXPECT_FALSE(hub.page_listens(kDeepLinkEvent));
  EXPECT_TRUE(hub.page_listens("check-for-updates"));
  hub.deliver_native(kDeepLinkEvent, R"(["kestrovaneinbox://callback?sessionToken=t"])");
  EXPECT_EQ(got, (std::vector<std::string>{R"(["kestrovaneinbox://callback?sessionToken=t"])"}));
  EXPECT_TRUE(EventHub::native_only("deep-link://new-url"));
  EXPECT_FALSE(EventHub::native_only("check-for-updates"));
}

}  // namespace
}  // namespace kz::shell
