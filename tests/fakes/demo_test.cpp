// The demo's seeded fakes answer the whole road: sign-in with the code,
// locations, per-location tokens and the CRM answers of every seeded route.
// The seed shows the inbox at its best and at its hardest: recent dates,
// every channel's badge, a voicemail with its transcript, an HTML e-mail, an
// internal note, a long link, numbers to send from, and a list that scrolls.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "auth/session.hpp"
#include "fakes/account_server.hpp"
#include "fakes/seed.hpp"
#include "ghl/client_factory.hpp"

using namespace kz;

namespace {

struct Demo {
  fakes::Seed seed;
  fakes::FakeAccountServer account;
  fakes::FakeServer crm;
  std::shared_ptr<ghl::TokenStore> store;
  auth::AuthState st;
  ghl::GhlClientFactory factory;

  explicit Demo(fakes::Seed s)
      : seed(std::move(s)),
        account(seed.account),
        store(std::make_shared<ghl::TokenStore>(account.base_url())),
        st(store),
        factory(store, ghl::CrmSettings{crm.base_url(), {}, std::chrono::seconds(15), std::chrono::seconds(60)}) {
    fakes::install_crm_routes(crm, seed.crm);
  }

  json::Value get(const std::string& location, const std::string& path) {
    auto client = ghl::client_for_location(factory, location);
    EXPECT_TRUE(client.ok());
    auto r = ghl::fetch_json<json::Value>(client.value(), ghl::GhlRequest::create(net::Method::Get, path));
    EXPECT_TRUE(r.ok()) << path << ": " << (r.ok() ? "" : ghl::ghl_error_text(r.error()));
    return r.ok() ? r.value() : json::Value();
  }
};

std::string text_of(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  return m && m->is_string() ? m->as_string() : "";
}

const json::Array& array_of(const json::Value& v, std::string_view key) {
  static const json::Array none;
  const json::Value* m = v.find(key);
  return m && m->is_array() ? m->as_array() : none;
}

// The channel badges of the conversation list, tried in order; the first that matches wins.
const char* const kBadges[] = {"call",     "voicemail", "rcs", "sms",    "email",  "webchat|live_?chat", "whatsapp", "facebook",
                               "instagram", "tiktok",    "gmb", "review", "form",   "internal",           "activity"};

int badge_of(const std::string& type) {
  for (int i = 0; i < static_cast<int>(std::size(kBadges)); ++i)
    if (std::regex_search(type, std::regex(kBadges[i], std::regex::icase))) return i;
  return -1;
}

bool has_word_longer_than(const std::string& text, std::size_t n) {
  std::size_t run = 0;
  for (char c : text) {
    run = (c == ' ' || c == '\n') ? 0 : run + 1;
    if (run > n) return true;
  }
  return false;
}

}  // namespace

TEST(DemoSeed, ServesTheInboxAtItsHardest) {
  std::string error;
  const auto now = std::chrono::system_clock::now();
  auto seed = fakes::read_seed(KZ_DEMO_SEED, error, now);
  ASSERT_TRUE(seed) << error;
  ASSERT_GE(seed->account.locations.size(), 3u);
  Demo demo(std::move(*seed));

  EXPECT_FALSE(auth::verify_sign_in_code(demo.st, "anyone@example.com", "000000").ok());
  ASSERT_TRUE(auth::verify_sign_in_code(demo.st, "anyone@example.com", demo.seed.account.code).ok());
  auto locations = auth::list_locations(demo.st);
  ASSERT_TRUE(locations.ok());
  ASSERT_EQ(locations->size(), demo.seed.account.locations.size());
  ASSERT_TRUE(auth::get_me(demo.st).ok());

  const std::int64_t now_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::set<int> badges;
  std::size_t conversations = 0, numbered_twice = 0;
  bool voicemail_transcript = false, html_email = false, internal_note = false, long_link = false;

  for (const auto& loc : locations.value()) {
    const std::string& l = loc.location_id;
    auto client = ghl::client_for_location(demo.factory, l);
    ASSERT_TRUE(client.ok());
    auto search = ghl::GhlRequest::from_path(net::Method::Get, "/conversations/search");
    search.add_query("locationId", l).add_query("limit", "50");
    auto found = ghl::fetch_json<json::Value>(client.value(), search);
    ASSERT_TRUE(found.ok()) << ghl::ghl_error_text(found.error());
    const json::Value answer = found.value();
    const json::Array& convs = array_of(answer, "conversations");
    ASSERT_FALSE(convs.empty()) << l;

    // Numbers to send from, each with its sid.
    const json::Value numbered = demo.get(l, "/phone-system/numbers/location/" + l);
    const json::Array& numbers = array_of(numbered, "numbers");
    ASSERT_FALSE(numbers.empty()) << l;
    for (const json::Value& n : numbers) {
      EXPECT_FALSE(text_of(n, "sid").empty()) << l;
      EXPECT_EQ(text_of(n, "phoneNumber").rfind("+1555", 0), 0u) << l;
    }
    numbered_twice += numbers.size() >= 2;

    for (const json::Value& c : convs) {
      ++conversations;
      const std::string id = text_of(c, "id"), contact = text_of(c, "contactId");
      badges.insert(badge_of(text_of(c, "lastMessageType")));
      long_link = long_link || has_word_longer_than(text_of(c, "lastMessageBody"), 300);
      // Recent: within the last month, none in the future.
      const json::Value* date = c.find("lastMessageDate");
      ASSERT_TRUE(date && date->is_number()) << id;
      EXPECT_LE(date->as_number().as_i64(), now_ms) << id;
      EXPECT_GT(date->as_number().as_i64(), now_ms - 31LL * 86'400'000) << id;

      for (std::string path : {"/contacts/" + contact, "/contacts/" + contact + "/notes", "/contacts/" + contact + "/tasks",
                               "/contacts/" + contact + "/appointments", "/conversations/" + id + "/participants"})
        demo.get(l, path);
      const json::Value page = demo.get(l, "/conversations/" + id + "/messages");
      const json::Value* inner = page.find("messages");
      ASSERT_TRUE(inner) << id;
      for (const json::Value& m : array_of(*inner, "messages")) {
        const std::string type = text_of(m, "messageType"), mid = text_of(m, "id");
        badges.insert(badge_of(type));
        internal_note = internal_note || type.find("INTERNAL") != std::string::npos;
        long_link = long_link || has_word_longer_than(text_of(m, "body"), 300);
        if (!text_of(m, "emailMessageId").empty()) {
          const json::Value email = demo.get(l, "/conversations/messages/email/" + text_of(m, "emailMessageId"));
          html_email = html_email || text_of(email, "contentType").find("html") != std::string::npos;
        }
        if (type.find("VOICEMAIL") != std::string::npos) {
          const json::Value sentences = demo.get(l, "/conversations/locations/" + l + "/messages/" + mid + "/transcription");
          voicemail_transcript = sentences.is_array() && !sentences.as_array().empty() &&
                                 !text_of(sentences.as_array()[0], "transcript").empty();
          // A recording the player can play.
          auto client = ghl::client_for_location(demo.factory, l);
          ASSERT_TRUE(client.ok());
          auto audio = ghl::send_ghl_request(
              client.value(), ghl::GhlRequest::create(net::Method::Get, "/conversations/messages/" + mid + "/locations/" + l + "/recording"));
          ASSERT_TRUE(audio.ok()) << mid;
          EXPECT_EQ(audio->status, 200);
          EXPECT_EQ(audio->body.substr(0, 4), "RIFF") << mid;
        }
      }
    }
  }
  EXPECT_GE(conversations, 15u) << "enough to scroll";
  EXPECT_GE(numbered_twice, 1u) << "a location with two numbers";
  EXPECT_EQ(badges.count(-1), 0u) << "every type has a badge";
  badges.erase(-1);
  EXPECT_EQ(badges.size(), std::size(kBadges)) << "every channel's badge";
  EXPECT_TRUE(voicemail_transcript);
  EXPECT_TRUE(html_email);
  EXPECT_TRUE(internal_note);
  EXPECT_TRUE(long_link);

  // Without a CRM token the fake CRM refuses.
  ghl::GhlClient stranger("not-a-crm-token", "x", demo.factory.crm_settings());
  auto refused = ghl::fetch_json<json::Value>(stranger, ghl::GhlRequest::create(net::Method::Get, "/contacts/c-ana"));
  EXPECT_EQ(refused.error(), ghl::GhlError::unauthorized());
}

TEST(DemoSeed, TimesAreRelativeToTheStart) {
  const auto now = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours(12);
  struct Case {
    const char* marker;
    const char* answer;  // or null: the seed is refused
  } cases[] = {
      {R"({"$time":"-5m"})", "1772366100000"},
      {R"({"$time":"0s"})", "1772366400000"},
      {R"({"$isoTime":"-90m"})", R"("2026-03-01T10:30:00.000Z")"},
      {R"({"$isoTime":"+2d"})", R"("2026-03-03T12:00:00.000Z")"},
      // across the end of February
      {R"({"$isoTime":"-13h"})", R"("2026-02-28T23:00:00.000Z")"},
      // an object with more keys is data, not a marker
      {R"({"$time":"-5m","note":1})", R"({"$time":"-5m","note":1})"},
      {R"({"$time":"5"})", nullptr},
      {R"({"$time":"-5w"})", nullptr},
      {R"({"$time":-5})", nullptr},
      {R"({"$isoTime":"+m"})", nullptr},
  };
  const auto path = std::filesystem::temp_directory_path() / ("kz-seed-" + std::to_string(::getpid()) + ".json");
  for (const auto& c : cases) {
    {
      std::ofstream out(path);
      out << R"({"crm":[{"method":"GET","path":"/x","answer":{"list":[)" << c.marker << "]}}]}";
    }
    std::string error;
    auto seed = fakes::read_seed(path.string(), error, now);
    if (!c.answer) {
      EXPECT_FALSE(seed) << c.marker;
      EXPECT_NE(error.find("bad time offset"), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(seed) << c.marker << ": " << error;
    EXPECT_EQ(seed->crm.at(0).answer, std::string(R"({"list":[)") + c.answer + "]}") << c.marker;
  }
  std::filesystem::remove(path);
}
