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
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "auth/session.hpp"
#include "fakes/account_server.hpp"
#include "fakes/seed.hpp"
#include "ghl/client_factory.hpp"

using namespace kz;

namespace {

// Member order matters: seed is built first so account can be made from it, store takes the
// account's URL, st and factory take store, and factory reads crm's base_url(). Since crm is
// declared before factory, it is constructed before factory's initializer runs. Tests take it by
// value from started(), where the returned prvalue is elided, so it is never copied.
struct Demo {
  fakes::Seed seed;
  fakes::FakeAccountServer account;
  fakes::FakeServer crm;
  std::shared_ptr<ghl::TokenStore> store;
  auth::AuthState st;
  ghl::GhlClientFactory factory;

  // account is initialized from the member seed.account, not from s, because s has already been
  // moved into seed by then. CrmSettings gets the fake CRM's URL, an empty second field and two
  // durations.
  explicit Demo(fakes::Seed s)
      : seed(std::move(s)),
        account(seed.account),
        store(std::make_shared<ghl::TokenStore>(account.base_url())),
        st(store),
        factory(store, ghl::CrmSettings{crm.base_url(), {}, std::chrono::seconds(15), std::chrono::seconds(60)}) {
    // Routes are installed only after every member exists, so the fake CRM answers the seeded
    // routes before any test request reaches it.
    fakes::install_crm_routes(crm, seed.crm);
  }

  // On failure, fetch_json's error text is recorded as a nonfatal failure together with the path,
  // and a null Value is returned so the caller can go on checking. Each call builds a fresh client
  // for the location through the factory, which needs the sign-in to have happened first.
  json::Value get(const std::string& location, const std::string& path) {
    auto client = ghl::client_for_location(factory, location);
    EXPECT_TRUE(client.ok());
    auto r = ghl::fetch_json<json::Value>(client.value(), ghl::GhlRequest::create(net::Method::Get, path));
    EXPECT_TRUE(r.ok()) << path << ": " << (r.ok() ? "" : ghl::ghl_error_text(r.error()));
    return r.ok() ? r.value() : json::Value();
  }

  // The status and the parsed answer (null when it is not JSON).
  std::pair<int, json::Value> exchange(const std::string& location, ghl::GhlRequest request) {
    // send_ghl_request returns the status with the body, so a 400 answer comes back as data rather
    // than as an error. That lets tests check refused sends. A transport failure gives status 0
    // and null.
    auto client = ghl::client_for_location(factory, location);
    EXPECT_TRUE(client.ok());
    auto sent = ghl::send_ghl_request(client.value(), request);
    EXPECT_TRUE(sent.ok());
    if (!sent.ok()) return {0, json::Value()};
    auto parsed = json::parse(sent->body);
    return {sent->status, parsed.ok() ? parsed.value() : json::Value()};
  }

  // The body is sent exactly as given, with no check, which is how the test posts the non-JSON
  // text "not json".
  std::pair<int, json::Value> post(const std::string& location, const std::string& path, std::string body) {
    auto request = ghl::GhlRequest::create(net::Method::Post, path);
    request.body = std::move(body);
    return exchange(location, std::move(request));
  }

  // An empty query or limit leaves that parameter out of the request. The "" limit case therefore
  // exercises the fake's own default instead of sending limit= with nothing after it.
  json::Value conversations(const std::string& location, const std::string& query = "",
                            const std::string& limit = "50") {
    auto request = ghl::GhlRequest::from_path(net::Method::Get, "/conversations/search");
    request.add_query("locationId", location);
    if (!query.empty()) request.add_query("query", query);
    if (!limit.empty()) request.add_query("limit", limit);
    auto [status, answer] = exchange(location, std::move(request));
    EXPECT_EQ(status, 200);
    return answer;
  }
};

// Reads the seed with read_seed's default time argument. On failure the failure is recorded and an
// empty Seed is used, so Demo can still be built and the test fails at its first real check.
Demo started() {
  std::string error;
  auto seed = fakes::read_seed(KZ_DEMO_SEED, error);
  EXPECT_TRUE(seed) << error;
  return Demo(seed ? std::move(*seed) : fakes::Seed{});
}

// A missing key, a non-string value and an empty string all give "", so callers can't tell these
// cases apart.
std::string text_of(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  return m && m->is_string() ? m->as_string() : "";
}

// The static empty array gives a reference that stays valid when the key is absent or not an
// array. Otherwise the reference points into v, so v must outlive it; callers keep the answer in a
// named local for that reason.
const json::Array& array_of(const json::Value& v, std::string_view key) {
  static const json::Array none;
  const json::Value* m = v.find(key);
  return m && m->is_array() ? m->as_array() : none;
}

// The channel badges of the conversation list, tried in order; the first that matches wins.
const char* const kBadges[] = {"call",     "voicemail", "rcs",       "sms",    "email", "webchat|live_?chat",
                               "whatsapp", "facebook",  "instagram", "tiktok", "gmb",   "review",
                               "form",     "internal",  "activity"};

// Patterns are tried in kBadges order with a case-insensitive search, and the first hit is the
// badge. Order decides overlaps: "TYPE_VOICEMAIL" also contains "email", but "voicemail" at index
// 1 comes before "email" at index 4, so it gets 1. "TYPE_LIVE_CHAT" matches "live_?chat" at 5.
// Returns -1 when nothing matches. The regex is compiled on every call.
int badge_of(const std::string& type) {
  for (int i = 0; i < static_cast<int>(std::size(kBadges)); ++i)
    if (std::regex_search(type, std::regex(kBadges[i], std::regex::icase))) return i;
  return -1;
}

// An item without a string id adds "" rather than being skipped, so the list length always equals
// the item count.
std::vector<std::string> ids_of(const json::Value& answer, std::string_view list) {
  std::vector<std::string> ids;
  for (const json::Value& item : array_of(answer, list)) ids.push_back(text_of(item, "id"));
  return ids;
}

// A missing file leaves the text empty, which fails to parse. That is recorded with the file name,
// and null is returned, giving a Documented with no fields.
json::Value published(const std::string& file) {
  std::ifstream in(std::string(KZ_CRM_ANSWERS_DIR) + "/" + file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto v = json::parse(text.str());
  EXPECT_TRUE(v.ok()) << file;
  return v.ok() ? v.value() : json::Value();
}

// The documented fields of an answer: the `fields` list of a published
// response, each a path ("data.numbers[].sid"), a type, required or not.
struct Documented {
  // Keyed by the documented path. Because a map is sorted, "missing" problems come out in path
  // order.
  std::map<std::string, json::Value> fields;

  // A repeated field path keeps its last entry. A non-array list leaves fields empty, so every key
  // of an answer then counts as undocumented.
  explicit Documented(const json::Value& list) {
    if (list.is_array())
      for (const json::Value& f : list.as_array()) fields[text_of(f, "field")] = f;
  }

  // Where the answer departs from the documentation: a required field that
  // is missing, null or of another type, a value outside its enum, a key the
  // documentation does not name.
  std::vector<std::string> problems(const json::Value& answer) const {
    // A non-object top level is reported but still walked. A top-level array yields paths like
    // "[].transcript", which the old-transcript expectation depends on.
    std::vector<std::string> out;
    if (!answer.is_object()) out.push_back("the answer is not an object");
    walk(answer, "", out);
    return out;
  }

 private:
  // A missing or unrecognised type accepts any value, so only these five names are ever enforced.
  static bool of_type(const json::Value& v, const std::string& type) {
    if (type == "string") return v.is_string();
    if (type == "number") return v.is_number();
    if (type == "boolean") return v.is_bool();
    if (type == "object") return v.is_object();
    if (type == "array") return v.is_array();
    return true;
  }

  // Both "." and "[]." are tried, so "data" counts as having children for "data.numbers" as well
  // as "data[].x". Appending the separator keeps "data" from matching a field such as "database".
  bool has_children(const std::string& path) const {
    for (const auto& [p, f] : fields)
      if (p.starts_with(path + ".") || p.starts_with(path + "[].")) return true;
    return false;
  }

  // Within one object, all missing required fields are reported first, then each key in the order
  // as_object yields it (alphabetical in the tests' expectations). Every array item is walked with
  // the same "[]" path, so the problems of several items with the same fault repeat.
  void walk(const json::Value& v, const std::string& path, std::vector<std::string>& out) const {
    if (v.is_array()) {
      for (const json::Value& item : v.as_array()) walk(item, path + "[]", out);
      return;
    }
    if (!v.is_object()) return;
    const std::string prefix = path.empty() ? "" : path + ".";
    for (const auto& [p, f] : fields) {
      // Keeps only fields directly under this object. With prefix "data.", "data.numbers" stays,
      // while "data.numbers[].sid" is skipped because a '[' follows the prefix.
      if (!p.starts_with(prefix) || p.find_first_of(".[", prefix.size()) != std::string::npos) continue;
      const json::Value* required = f.find("required");
      // A field counts as required only when "required" is boolean true. A key that is present but
      // null is not "missing" here; the null check below handles it.
      if (required && required->is_bool() && required->as_bool() && !v.find(p.substr(prefix.size())))
        out.push_back("missing " + p);
    }
    for (const auto& [key, value] : v.as_object()) {
      const std::string p = prefix + key;
      auto it = fields.find(p);
      // An undocumented key is reported and not descended into, so its contents add no further
      // problems.
      if (it == fields.end()) {
        out.push_back("undocumented " + p);
        continue;
      }
      const json::Value& f = it->second;
      const json::Value* required = f.find("required");
      const bool needed = required && required->is_bool() && required->as_bool();
      // A null value fails only when the field is required, and it is then reported as "is not a
      // <type>". Otherwise the value's JSON type must match. Example: {"sid":1} against a string
      // field gives "data.numbers[].sid is not a string".
      if (value.is_null() ? needed : !of_type(value, text_of(f, "type")))
        out.push_back(p + " is not a " + text_of(f, "type"));
      // Compares whole JSON values against the enum list, skipping nulls. Example:
      // "status":"failed" with an enum that lacks it gives "status is outside its enum".
      if (const json::Value* e = f.find("enum");
          e && e->is_array() && !value.is_null() &&
          std::find(e->as_array().begin(), e->as_array().end(), value) == e->as_array().end())
        out.push_back(p + " is outside its enum");
      // Only descends when the documentation names nested paths, so an object field with no
      // documented children is accepted whatever it holds.
      if (has_children(p)) walk(value, p, out);
    }
  }
};

// Follows the keys one by one and stops at the first one that is absent. The found value must be a
// non-empty array; otherwise the failure is recorded and the resulting Documented has no fields.
Documented documented(const std::string& file, std::initializer_list<std::string_view> at) {
  const json::Value doc = published(file);
  const json::Value* v = &doc;
  for (auto key : at) {
    v = v->find(key);
    if (!v) break;
  }
  EXPECT_TRUE(v && v->is_array() && !v->as_array().empty()) << file;
  return Documented(v ? *v : json::Value());
}

// Counts the current run of characters that are neither space nor newline; tabs and other
// whitespace count as word characters. Returns as soon as a run passes n, so with n = 300 a
// 301-character link without spaces is enough.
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
  // The same now is used to resolve the seed's relative times and to check them below, so "recent"
  // can't drift between the two.
  auto seed = fakes::read_seed(KZ_DEMO_SEED, error, now);
  ASSERT_TRUE(seed) << error;
  ASSERT_GE(seed->account.locations.size(), 3u);
  Demo demo(std::move(*seed));

  // A wrong code must be refused before the seeded code is accepted; the later per-location
  // requests need that sign-in.
  EXPECT_FALSE(auth::verify_sign_in_code(demo.st, "anyone@example.com", "000000").ok());
  ASSERT_TRUE(auth::verify_sign_in_code(demo.st, "anyone@example.com", demo.seed.account.code).ok());
  auto locations = auth::list_locations(demo.st);
  ASSERT_TRUE(locations.ok());
  ASSERT_EQ(locations->size(), demo.seed.account.locations.size());
  ASSERT_TRUE(auth::get_me(demo.st).ok());

  const std::int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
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
    const json::Value* data = numbered.find("data");
    ASSERT_TRUE(data) << l;
    const json::Array& numbers = array_of(*data, "numbers");
    ASSERT_FALSE(numbers.empty()) << l;
    for (const json::Value& n : numbers) {
      EXPECT_FALSE(text_of(n, "sid").empty()) << l;
      // rfind(prefix, 0) == 0 is a starts-with test, so every seeded number must begin with +1555.
      EXPECT_EQ(text_of(n, "phoneNumber").rfind("+1555", 0), 0u) << l;
    }
    // The bool converts to 0 or 1, so this counts the locations that have two or more numbers.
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
      // The window is 31 × 86,400,000 = 2,678,400,000 ms before now, and dates above now fail the
      // previous check.
      EXPECT_GT(date->as_number().as_i64(), now_ms - 31LL * 86'400'000) << id;

      // These answers are thrown away; each fetch only has to succeed, which get checks.
      for (std::string path :
           {"/contacts/" + contact, "/contacts/" + contact + "/notes", "/contacts/" + contact + "/tasks",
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
          const json::Value transcript =
              demo.get(l, "/conversations/locations/" + l + "/messages/" + mid + "/transcription");
          voicemail_transcript = !text_of(transcript, "transcript").empty();
          // A recording the player can play.
          auto client = ghl::client_for_location(demo.factory, l);
          ASSERT_TRUE(client.ok());
          auto audio = ghl::send_ghl_request(
              client.value(), ghl::GhlRequest::create(net::Method::Get, "/conversations/messages/" + mid +
                                                                            "/locations/" + l + "/recording"));
          ASSERT_TRUE(audio.ok()) << mid;
          EXPECT_EQ(audio->status, 200);
          // WAV data starts with "RIFF". A body shorter than four bytes gives a shorter substring
          // and fails rather than throwing.
          EXPECT_EQ(audio->body.substr(0, 4), "RIFF") << mid;
        }
      }
    }
  }
  EXPECT_GE(conversations, 15u) << "enough to scroll";
  EXPECT_GE(numbered_twice, 1u) << "a location with two numbers";
  // -1 marks a type no pattern matched. It is removed before counting so that the count equals
  // std::size(kBadges) only when each of the 15 patterns was seen.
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
  // Noon UTC on 2026-03-01 is 1772366400000 ms; "-5m" subtracts 300,000 to give 1772366100000.
  // "-13h" lands on 2026-02-28 because 2026 is not a leap year. The refused markers lack a unit,
  // use an unknown unit "w", give a number instead of a string, or lack the amount.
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
  // Including the process id keeps parallel test processes from writing the same file.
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
    // The seed's answer is compared as compact text, so markers must be replaced in place and
    // other objects kept key for key.
    EXPECT_EQ(seed->crm.at(0).answer, std::string(R"({"list":[)") + c.answer + "]}") << c.marker;
  }
  std::filesystem::remove(path);
}

// The CRM's search covers the contact's names, e-mail address and phone
// number, in any case; the demo's narrows its seeded lists the same way.
TEST(DemoCrm, SearchesKeepWhatHoldsTheirText) {
  Demo demo = started();
  ASSERT_TRUE(auth::verify_sign_in_code(demo.st, "anyone@example.com", demo.seed.account.code).ok());
  using Ids = std::vector<std::string>;
  // Search matches text inside names, e-mail addresses and phone numbers. " MORENO " only matches
  // after trimming and case folding, and the phone prefix "+1555010100" matches all five harbour
  // conversations. A limit of "2" keeps the first two in list order.
  const Ids harbour = {"conv-ana", "conv-ben", "conv-chloe", "conv-marco", "conv-quinn"};
  struct {
    const char* location;
    const char* query;
    const char* limit;
    Ids ids;
  } conversations[] = {
      {"loc-harbour", "an", "50", {"conv-ana"}},
      {"loc-north", "an", "50", {"conv-dev"}},
      {"loc-summit", "An", "50", {"conv-jade"}},
      {"loc-harbour", " MORENO ", "50", {"conv-ana"}},
      {"loc-harbour", "zzz", "50", {}},
      {"loc-harbour", "+1555010100", "50", harbour},
      {"loc-lakeview", "example.com", "50", {"conv-gus", "conv-hana", "conv-omar"}},
      {"loc-harbour", "", "50", harbour},
      {"loc-harbour", "", "2", {"conv-ana", "conv-ben"}},
      {"loc-harbour", "", "", harbour},
  };
  for (const auto& c : conversations) {
    SCOPED_TRACE(std::string(c.location) + " \"" + c.query + "\" limit " + c.limit);
    const json::Value answer = demo.conversations(c.location, c.query, c.limit);
    EXPECT_EQ(ids_of(answer, "conversations"), c.ids);
  }
  // The total counts every match, past the limit too.
  const json::Value first_two = demo.conversations("loc-harbour", "", "2");
  const json::Value* total = first_two.find("total");
  ASSERT_TRUE(total && total->is_number());
  EXPECT_EQ(total->as_number().as_i64(), 5);

  struct {
    const char* location;
    const char* request;
    Ids ids;
    std::int64_t total;
  } contacts[] = {
      {"loc-harbour", R"({"locationId":"loc-harbour","query":"an","pageLimit":20})", {"c-ana"}, 1},
      {"loc-harbour", R"({"locationId":"loc-harbour","query":"rosa d","pageLimit":20})", {"c-rosa"}, 1},
      {"loc-harbour", R"({"locationId":"loc-harbour","query":"ROSSI","pageLimit":20})", {"c-marco"}, 1},
      {"loc-harbour", R"({"locationId":"loc-harbour","query":"zzz","pageLimit":20})", {}, 0},
      {"loc-harbour", R"({"locationId":"loc-harbour","query":"example.com","pageLimit":2})", {"c-ana", "c-ben"}, 5},
      {"loc-lakeview", R"({"locationId":"loc-lakeview","query":"ivan petrov","pageLimit":20})", {"c-ivan"}, 1},
  };
  for (const auto& c : contacts) {
    SCOPED_TRACE(c.request);
    auto [status, answer] = demo.post(c.location, "/contacts/search", c.request);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(ids_of(answer, "contacts"), c.ids);
    const json::Value* n = answer.find("total");
    ASSERT_TRUE(n && n->is_number());
    EXPECT_EQ(n->as_number().as_i64(), c.total);
  }
}

// The answers the app reads for its numbers, a transcript and a send are in
// the shapes the CRM publishes; the old shapes were not.
TEST(DemoCrm, AnswersInThePublishedShapes) {
  Demo demo = started();
  ASSERT_TRUE(auth::verify_sign_in_code(demo.st, "anyone@example.com", demo.seed.account.code).ok());
  // The field lists sit at different depths in the published files; the numbers answer's list is
  // under "v3".
  const Documented numbers = documented("phone-numbers-location.GET.json", {"v3", "responses", "200", "fields"});
  const Documented transcript = documented("message-transcription.GET.json", {"responses", "200", "fields"});
  const Documented send = documented("conversations-messages.POST.json", {"responses", "200", "fields"});
  using Problems = std::vector<std::string>;

  for (const auto& loc : demo.seed.account.locations) {
    SCOPED_TRACE(loc.id);
    EXPECT_EQ(numbers.problems(demo.get(loc.id, "/phone-system/numbers/location/" + loc.id)), Problems{});
  }
  EXPECT_EQ(transcript.problems(
                demo.get("loc-harbour", "/conversations/locations/loc-harbour/messages/msg-chloe-vm/transcription")),
            Problems{});
  for (const char* body : {R"({"type":"SMS","message":"On my way","conversationId":"conv-ana","contactId":"c-ana"})",
                           R"({"type":"Email","message":"Hi","html":"<p>Hi</p>","subject":"S","contactId":"c-ben"})"}) {
    SCOPED_TRACE(body);
    auto [status, answer] = demo.post("loc-harbour", "/conversations/messages", body);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(send.problems(answer), Problems{});
  }

  // What the demo used to answer, each refused by the same check.
  auto old = [](const char* text) { return json::parse(text).value(); };
  // messageId is documented, so it passes; conversationId and status are required but absent, and
  // "message" is a key the send answer does not document.
  EXPECT_EQ(send.problems(old(R"({"messageId":"msg-sent","message":null})")),
            (Problems{"missing conversationId", "missing status", "undocumented message"}));
  EXPECT_EQ(
      transcript.problems(old(R"([{"sentenceIndex":0,"startTime":0,"endTime":1,"transcript":"x","confidence":1}])")),
      (Problems{"the answer is not an object", "undocumented [].confidence", "undocumented [].endTime",
                "undocumented [].sentenceIndex", "undocumented [].startTime", "undocumented [].transcript"}));
  EXPECT_EQ(
      numbers.problems(old(R"({"numbers":[{"phoneNumber":"+15550001000","locationId":"loc-1"}]})")),
      (Problems{"missing data", "missing message", "missing status", "missing statusCode", "undocumented numbers"}));
  // All four top-level keys are present, so only inner faults show. The number item lacks
  // phoneNumber and has a numeric sid, and "failed" is not in status's enum.
  EXPECT_EQ(
      numbers.problems(old(R"({"status":"failed","statusCode":200,"message":"OK","data":{"numbers":[{"sid":1}]}})")),
      (Problems{"missing data.numbers[].phoneNumber", "data.numbers[].sid is not a string",
                "status is outside its enum"}));
}

// A sent message heads its thread and becomes its conversation's last
// message, the conversation first in the list; a contact without a
// conversation gets one; an e-mail's body is there to open.
TEST(DemoCrm, ASentMessageJoinsItsThreadAndItsRow) {
  Demo demo = started();
  ASSERT_TRUE(auth::verify_sign_in_code(demo.st, "anyone@example.com", demo.seed.account.code).ok());
  // Captured before any send, so a conversation id returned later can be recognised as new.
  const std::vector<std::string> seeded = ids_of(demo.conversations("loc-harbour"), "conversations");
  struct {
    const char* body;
    const char* text;
    const char* conversation;  // null: a new one
    const char* type;
  } sends[] = {
      {R"({"type":"SMS","message":"On my way","conversationId":"conv-ana","contactId":"c-ana","fromNumber":"+15550001000"})",
       "On my way", "conv-ana", "TYPE_SMS"},
      {R"({"type":"Email","message":"Your x-ray","html":"<p>Your <b>x-ray</b></p>","subject":"X-ray","contactId":"c-ben"})",
       "Your x-ray", "conv-ben", "TYPE_EMAIL"},
      {R"({"type":"SMS","message":"Welcome, Rosa!","contactId":"c-rosa","toNumber":"+15550101006"})", "Welcome, Rosa!",
       nullptr, "TYPE_SMS"},
      // The second to the same contact goes to the conversation the first opened.
      {R"({"type":"SMS","message":"See you Friday","contactId":"c-rosa"})", "See you Friday", nullptr, "TYPE_SMS"},
  };
  std::string opened;
  for (const auto& c : sends) {
    SCOPED_TRACE(c.body);
    // Taken just before the send, so the row's lastMessageDate must be at or after this moment.
    const auto before =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    auto [status, answer] = demo.post("loc-harbour", "/conversations/messages", c.body);
    ASSERT_EQ(status, 200);
    const std::string conversation = text_of(answer, "conversationId"), message = text_of(answer, "messageId");
    if (c.conversation) {
      EXPECT_EQ(conversation, c.conversation);
    } else {
      // A new conversation must not reuse a seeded id, and the second send to c-rosa, which names
      // no conversation, must land in the one the first opened.
      EXPECT_EQ(std::count(seeded.begin(), seeded.end(), conversation), 0) << conversation;
      if (opened.empty()) opened = conversation;
      EXPECT_EQ(conversation, opened);
    }
    ASSERT_FALSE(message.empty());

    const json::Value page = demo.get("loc-harbour", "/conversations/" + conversation + "/messages");
    ASSERT_TRUE(page.find("messages"));
    const json::Array& thread = array_of(*page.find("messages"), "messages");
    ASSERT_FALSE(thread.empty());
    // The thread lists newest first, so the message just sent must be at index 0.
    EXPECT_EQ(text_of(thread[0], "id"), message);
    EXPECT_EQ(text_of(thread[0], "body"), c.text);
    EXPECT_EQ(text_of(thread[0], "direction"), "outbound");
    EXPECT_EQ(text_of(thread[0], "messageType"), c.type);

    const json::Value listed = demo.conversations("loc-harbour");
    const json::Array& rows = array_of(listed, "conversations");
    ASSERT_FALSE(rows.empty());
    // The conversation that just got a message must have moved to the top of the list.
    const json::Value& row = rows[0];
    EXPECT_EQ(text_of(row, "id"), conversation);
    EXPECT_EQ(text_of(row, "lastMessageBody"), c.text);
    EXPECT_EQ(text_of(row, "lastMessageType"), c.type);
    EXPECT_EQ(text_of(row, "lastMessageDirection"), "outbound");
    const json::Value* date = row.find("lastMessageDate");
    ASSERT_TRUE(date && date->is_number());
    EXPECT_GE(date->as_number().as_i64(), before);
    // The row is the one it was, or for a new conversation the contact's.
    EXPECT_EQ(text_of(row, "fullName"), c.conversation ? text_of(row, "contactName") : "Rosa Delgado");

    if (std::string(c.type) == "TYPE_EMAIL") {
      const json::Value email =
          demo.get("loc-harbour", "/conversations/messages/email/" + text_of(thread[0], "emailMessageId"));
      // The HTML part of the send, not the plain message, is what the e-mail lookup returns.
      EXPECT_EQ(text_of(email, "body"), "<p>Your <b>x-ray</b></p>");
      EXPECT_EQ(text_of(email, "contentType"), "text/html");
      EXPECT_EQ(text_of(answer, "emailMessageId"), text_of(thread[0], "emailMessageId"));
    }
  }
  // Every conversation is still listed once, the new one with them.
  std::vector<std::string> listed = ids_of(demo.conversations("loc-harbour"), "conversations");
  // Both sides are sorted so order doesn't matter; equality proves that each seeded conversation
  // appears once and exactly one new one was added.
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> expected = seeded;
  expected.push_back(opened);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
  // Another location's list is untouched.
  EXPECT_EQ(ids_of(demo.conversations("loc-north"), "conversations"),
            (std::vector<std::string>{"conv-dev", "conv-eva", "conv-farah", "conv-nia"}));

  // A send the CRM refuses is not kept.
  for (const char* body :
       {R"({"type":"SMS","message":"x"})", R"({"type":"Pigeon","message":"x","contactId":"c-ana"})", "not json"}) {
    SCOPED_TRACE(body);
    auto [status, answer] = demo.post("loc-harbour", "/conversations/messages", body);
    // A send without contactId, one with an unknown type and one with a non-JSON body must each be
    // refused with 400 and a message.
    EXPECT_EQ(status, 400);
    EXPECT_FALSE(text_of(answer, "message").empty());
  }
  const json::Value page = demo.get("loc-harbour", "/conversations/conv-ana/messages");
  ASSERT_TRUE(page.find("messages"));
  const json::Array& thread = array_of(*page.find("messages"), "messages");
  ASSERT_FALSE(thread.empty());
  // conv-ana's newest message is still the earlier "On my way", so the refused "Pigeon" send to
  // c-ana was not stored.
  EXPECT_EQ(text_of(thread[0], "body"), "On my way");
}
