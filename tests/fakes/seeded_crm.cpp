// The fake CRM over a seed: every seeded answer, and on top of them what the
// CRM does with the data it holds. A search narrows its seeded list by the
// search text; a sent message is kept and joins its thread, its
// conversation's last message and, for an e-mail, the e-mail store.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fakes/seed.hpp"
#include "json/json.hpp"
#include "net/url.hpp"

namespace kz::fakes {

namespace {

using Clock = std::chrono::system_clock;
using Pairs = std::vector<net::QueryPair>;

// Body of the 404 for requests that neither a seeded route nor an earlier send can answer.
const char* const kNotInDemo = R"({"message":"Not found in the demo data"})";

// ---- reading and writing parsed values --------------------------------------

std::string text_of(const json::Value& v, std::string_view key) {
  // Missing or non-string values come back as an empty string, so callers test for absence by
  // comparing with "".
  const json::Value* m = v.find(key);
  return m && m->is_string() ? m->as_string() : std::string();
}

// A linear scan that hands back a pointer into the object's own member list. The pointer is meant
// for reading or assigning in place, before that object is changed again.
json::Value* member(json::Value& v, std::string_view key) {
  if (!v.is_object()) return nullptr;
  for (auto& [k, value] : v.as_object())
    if (k == key) return &value;
  return nullptr;
}

// Because the list is normalized after appending, put overwrites a key that is already present
// instead of leaving a duplicate.
void put(json::Value& object, std::string key, json::Value value) {
  json::Object& members = object.as_object();
  members.emplace_back(std::move(key), std::move(value));
  json::normalize_object(members);  // the later of two equal keys wins
}

// When the query repeats a key, the first pair wins.
std::optional<std::string> query_value(const Pairs& pairs, std::string_view key) {
  for (const auto& [k, v] : pairs)
    if (k == key) return v;
  return std::nullopt;
}

// At most nine digits, so stoll cannot overflow. Empty, signed or non-numeric text counts as no
// limit: "-1" gives nullopt, not a negative limit.
std::optional<std::int64_t> whole_number(const std::string& text) {
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::stoll(text);
}

// ---- the search text ----------------------------------------------------------

std::string folded(std::string_view s) {
  // Folds ASCII letters only; other bytes pass through unchanged. Callers fold both the record's
  // texts and the needle.
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// An all-blank search text becomes empty, which mentions treats as matching every record.
std::string trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1));
}

// Whether the search text (case-insensitive, as part of a word or across
// words) is in one of the record's texts. An empty text matches everything.
using Keys = std::vector<std::string_view>;

// Each listed key gives one text, plus the joined first and last name. For firstName "Ana" and
// lastName "Ruiz", the joined "ana ruiz" matches the needle "a r", which neither part holds alone.
bool mentions(const json::Value& record, const Keys& keys, const std::string& needle) {
  if (needle.empty()) return true;
  std::vector<std::string> texts;
  for (auto key : keys) texts.push_back(text_of(record, key));
  // A name kept in parts is also searched whole.
  texts.push_back(text_of(record, "firstName") + " " + text_of(record, "lastName"));
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return folded(t).find(needle) != std::string::npos; });
}

// What the search of each list covers: the contact's names, e-mail and phone.
const Keys kConversationSearch = {"fullName", "contactName", "companyName", "email", "phone"};
// Contacts carry a single "name", while conversations carry both "fullName" and "contactName".
const Keys kContactSearch = {"name", "companyName", "email", "phone"};

// Keeps the matching records of a list, then at most `limit` of them; sets
// the answer's `total`, when it has one, to the number that matched.
void narrow(json::Value& answer, std::string_view list_key, const Keys& keys, const std::string& needle,
            std::optional<std::int64_t> limit) {
  // If the list is missing or not an array, the answer is left untouched, including its total.
  json::Value* list = member(answer, list_key);
  if (!list || !list->is_array()) return;
  json::Array& items = list->as_array();
  std::erase_if(items, [&](const json::Value& item) { return !mentions(item, keys, needle); });
  const auto matched = static_cast<std::int64_t>(items.size());
  // A limit of zero or below empties the list. Example: 5 records match and the limit is 2, so two
  // are kept while total stays 5.
  if (limit && matched > *limit) items.resize(static_cast<std::size_t>(std::max<std::int64_t>(*limit, 0)));
  if (json::Value* total = member(answer, "total")) *total = matched;
}

// ---- messages the user sent -------------------------------------------------

struct Sent {
  // Taken from the bearer token, not from the request body. Searches and conversation lookups
  // compare against it.
  std::string location;
  std::string conversation_id;
  // Points into kChannels, which is static, so the view stays valid for the life of the record.
  std::string_view conversation_type;  // of a conversation the send opens
  json::Value message;                 // as the thread lists it
  // Milliseconds since the epoch, used for the conversation's lastMessageDate, dateUpdated and
  // dateAdded.
  std::int64_t at_ms = 0;
  // Stays null for every channel except Email, and unseeded() skips null records when looking up
  // an e-mail id.
  json::Value email;  // the e-mail store's record, for an e-mail
};

// The thread's message kinds by the send's channel; the numeric type follows the seed's.
struct Channel {
  std::string_view send_type;
  std::string_view message_type;
  std::string_view conversation_type;
  int type;
};
// A send's "type" is matched exactly, case included, against send_type.
constexpr Channel kChannels[] = {
    {"SMS", "TYPE_SMS", "TYPE_PHONE", 1},
    {"Email", "TYPE_EMAIL", "TYPE_EMAIL", 3},
    {"RCS", "TYPE_RCS", "TYPE_PHONE", 1},
    {"WhatsApp", "TYPE_WHATSAPP", "TYPE_PHONE", 1},
    {"IG", "TYPE_INSTAGRAM", "TYPE_PHONE", 1},
    {"FB", "TYPE_FACEBOOK", "TYPE_FB_MESSENGER", 1},
    {"Live_Chat", "TYPE_LIVE_CHAT", "TYPE_PHONE", 1},
    {"Custom", "TYPE_CUSTOM_SMS", "TYPE_PHONE", 1},
    {"TIKTOK", "TYPE_TIKTOK", "TYPE_PHONE", 1},
};

const Channel* channel_of(std::string_view type) {
  for (const auto& c : kChannels)
    if (c.send_type == type) return &c;
  return nullptr;
}

// The body carries statusCode and message, so tests can read why a send was refused.
Reply bad_request(std::string message) {
  json::Value body = json::Value::object({});
  put(body, "statusCode", 400);
  put(body, "message", std::move(message));
  return Reply::json(json::to_text(body), 400);
}

// One instance is shared by every registered handler. routes_ never changes after construction,
// while the sent messages and the send counter change under mu_.
class SeededCrm {
 public:
  explicit SeededCrm(std::vector<SeedRoute> routes) : routes_(std::move(routes)) {}

  Reply answer(const RecordedRequest& req) {
    auto auth = req.header("Authorization").value_or("");
    // Only the prefix is checked here. A request without it gets 401 whatever its path, before any
    // route is looked at.
    if (auth.rfind("Bearer crm-", 0) != 0) return Reply::json(R"({"message":"Invalid JWT"})", 401);
    const Pairs pairs = net::form_decode(req.query);
    const SeedRoute* route = seeded(req.method, req.path, pairs, req.body);
    // A send that matches a seeded route gets that seeded answer unchanged and is not recorded, so
    // later searches and threads do not show it.
    const bool send = req.method == "POST" && req.path == "/conversations/messages";
    if (!route) {
      if (send) return this->send(req, location_of(auth));
      return unseeded(req);
    }
    Reply reply = Reply::json(route->answer, route->status);
    reply.content_type = route->content_type;
    // Only successful JSON answers are reworked. Error statuses, file answers and seeded send
    // answers go out exactly as seeded.
    if (route->status / 100 != 2 || route->content_type != "application/json" || send) return reply;
    auto parsed = json::parse(route->answer);
    // A seeded answer that is not valid JSON is sent as it is.
    if (!parsed) return reply;
    json::Value body = std::move(parsed).value();
    if (req.method == "GET" && req.path == "/conversations/search") {
      conversations(body, query_value(pairs, "locationId").value_or(""), pairs);
    } else if (req.method == "GET" && FakeServer::matches("/conversations/{}/messages", req.path)) {
      // Only the newest page, the one without lastMessageId, gets the sent messages, so paging
      // back never repeats them.
      if (!query_value(pairs, "lastMessageId")) thread(body, req.segment(1));
    } else if (req.method == "POST" && req.path == "/contacts/search") {
      contacts(body, req.body);
    } else {
      return reply;
    }
    reply.body = json::to_text(body);
    return reply;
  }

 private:
  // The first seeded route that answers the request.
  const SeedRoute* seeded(std::string_view method, std::string_view path, const Pairs& pairs,
                          std::string_view body) const {
    // Routes are tried in seed order, so an earlier, broader route hides a later, narrower one.
    for (const auto& r : routes_) {
      if (r.method != method || !FakeServer::matches(r.path, path)) continue;
      // Each required pair must appear exactly among the request's pairs. Extra pairs in the
      // request do not prevent a match.
      bool ok = std::all_of(r.query.begin(), r.query.end(), [&](const auto& want) {
        return std::find(pairs.begin(), pairs.end(), want) != pairs.end();
      });
      // A plain substring test on the raw body text.
      if (r.body_contains) ok = ok && body.find(*r.body_contains) != std::string_view::npos;
      if (ok) return &r;
    }
    return nullptr;
  }

  // Gives an empty Value when no route matches, when the status is not 2xx or when the answer does
  // not parse, so callers simply find nothing in it.
  json::Value seeded_json(std::string_view method, std::string_view path, const Pairs& pairs = {},
                          std::string_view body = {}) const {
    const SeedRoute* r = seeded(method, path, pairs, body);
    if (!r || r->status / 100 != 2) return {};
    auto parsed = json::parse(r->answer);
    return parsed ? std::move(parsed).value() : json::Value();
  }

  // "Bearer crm-<locationId>-<n>"
  static std::string location_of(const std::string& auth) {
    // "Bearer crm-loc-1-3" leaves "loc-1-3", and cutting at the last dash gives "loc-1", so a
    // location id may itself contain dashes. answer() has already checked the prefix.
    std::string token = auth.substr(std::string_view("Bearer crm-").size());
    const auto dash = token.rfind('-');
    return dash == std::string::npos ? token : token.substr(0, dash);
  }

  void conversations(json::Value& body, const std::string& location, const Pairs& pairs) {
    json::Value* list = member(body, "conversations");
    if (!list || !list->is_array()) return;
    {
      // Each conversation written to comes first, the newest first, with its last message.
      std::lock_guard lock(mu_);
      json::Array& items = list->as_array();
      // sent_ runs oldest first and each conversation is moved to the front, so the latest send
      // ends first. A conversation written to twice is moved each time, and its last-message
      // fields come from the latest send.
      for (const Sent& s : sent_) {
        if (s.location != location) continue;
        auto it = std::find_if(items.begin(), items.end(),
                               [&](const json::Value& c) { return text_of(c, "id") == s.conversation_id; });
        // A conversation the seeded list does not hold is built from the send, for example one
        // that an earlier send opened.
        json::Value conversation = it != items.end() ? std::move(*it) : created_for(s);
        if (it != items.end()) items.erase(it);
        put(conversation, "lastMessageBody", text_of(s.message, "body"));
        put(conversation, "lastMessageType", text_of(s.message, "messageType"));
        put(conversation, "lastMessageDate", s.at_ms);
        put(conversation, "lastMessageDirection", "outbound");
        put(conversation, "lastOutboundMessageAction", "manual");
        put(conversation, "dateUpdated", s.at_ms);
        items.insert(items.begin(), std::move(conversation));
      }
    }
    // Narrowing comes after the insertions, so conversations from sends are filtered, counted in
    // total and cut by the limit like seeded ones.
    narrow(body, "conversations", kConversationSearch, folded(trimmed(query_value(pairs, "query").value_or(""))),
           whole_number(query_value(pairs, "limit").value_or("")));
  }

  // A conversation the CRM opened for a first message to a contact.
  json::Value created_for(const Sent& s) const {
    json::Value c = json::Value::object({});
    // The name and contact details come from the seeded GET /contacts/{id} answer. Without one,
    // the names are empty and email, phone and companyName are left out.
    const json::Value seeded =
        seeded_json("GET", "/contacts/" + net::encode_path_segment(text_of(s.message, "contactId")));
    const json::Value* contact = seeded.find("contact");
    const json::Value person = contact && contact->is_object() ? *contact : json::Value::object({});
    const std::string name = text_of(person, "name");
    put(c, "id", s.conversation_id);
    put(c, "locationId", s.location);
    put(c, "contactId", text_of(s.message, "contactId"));
    put(c, "type", std::string(s.conversation_type));
    put(c, "unreadCount", 0);
    put(c, "starred", false);
    put(c, "inbox", true);
    put(c, "fullName", name);
    put(c, "contactName", name);
    for (const char* key : {"email", "phone", "companyName"})
      if (const json::Value* v = person.find(key)) put(c, key, *v);
    put(c, "dateAdded", s.at_ms);
    put(c, "followers", json::Array{});
    put(c, "mentions", json::Array{});
    return c;
  }

  // The newest page of a thread starts with the messages sent since, newest first.
  void thread(json::Value& body, const std::string& conversation_id) {
    json::Value* page = member(body, "messages");
    // Accepts both shapes: a page object holding "messages", or "messages" as the array itself.
    json::Value* list = page && page->is_object() ? member(*page, "messages") : page;
    if (!list || !list->is_array()) return;
    std::lock_guard lock(mu_);
    json::Array& items = list->as_array();
    // Inserting each oldest-first record at the front leaves the newest send first.
    for (const Sent& s : sent_)
      if (s.conversation_id == conversation_id) items.insert(items.begin(), s.message);
  }

  static void contacts(json::Value& body, const std::string& request) {
    auto parsed = json::parse(request);
    const json::Value asked = parsed ? std::move(parsed).value() : json::Value();
    std::optional<std::int64_t> limit;
    // pageLimit must be a number that fits an int64; otherwise no limit applies.
    if (const json::Value* n = asked.find("pageLimit"); n && n->is_number() && n->as_number().fits_i64())
      limit = n->as_number().as_i64();
    narrow(body, "contacts", kContactSearch, folded(trimmed(text_of(asked, "query"))), limit);
  }

  // Routes no seed names: a created conversation's thread and a sent e-mail.
  Reply unseeded(const RecordedRequest& req) {
    // Builds a single page, newest first, for a conversation that has no seeded thread. Its
    // lastMessageId is the oldest message, and nextPage is false.
    if (req.method == "GET" && FakeServer::matches("/conversations/{}/messages", req.path)) {
      const std::string id = req.segment(1);
      std::lock_guard lock(mu_);
      json::Array messages;
      for (const Sent& s : sent_)
        if (s.conversation_id == id) messages.insert(messages.begin(), s.message);
      // A conversation with no sends falls through to the 404.
      if (!messages.empty()) {
        json::Value page = json::Value::object({});
        put(page, "lastMessageId", text_of(messages.back(), "id"));
        put(page, "nextPage", false);
        put(page, "messages", std::move(messages));
        json::Value body = json::Value::object({});
        put(body, "messages", std::move(page));
        return Reply::json(json::to_text(body));
      }
    }
    if (req.method == "GET" && FakeServer::matches("/conversations/messages/email/{}", req.path)) {
      // Segment 3 is the id in /conversations/messages/email/{}.
      const std::string id = req.segment(3);
      std::lock_guard lock(mu_);
      for (const Sent& s : sent_)
        if (!s.email.is_null() && text_of(s.email, "id") == id) return Reply::json(json::to_text(s.email));
    }
    return Reply::json(kNotInDemo, 404);
  }

  // The body, type and contactId are checked before any state changes, so a refused send takes no
  // number.
  Reply send(const RecordedRequest& req, const std::string& location) {
    auto parsed = json::parse(req.body);
    if (!parsed || !parsed->is_object()) return bad_request("The body is not a JSON object");
    const json::Value& asked = parsed.value();
    const Channel* channel = channel_of(text_of(asked, "type"));
    if (!channel)
      return bad_request("type must be one of SMS, RCS, Email, WhatsApp, IG, FB, Custom, Live_Chat, TIKTOK");
    const std::string contact_id = text_of(asked, "contactId");
    if (contact_id.empty()) return bad_request("contactId should not be empty");

    // Taken once, so at_ms and the text dates of the message and e-mail agree.
    const auto now = Clock::now();
    std::lock_guard lock(mu_);
    // n numbers the message, any new conversation and the e-mail: the third send gives msg-sent-3,
    // conv-sent-3 and em-sent-3.
    const int n = ++sends_;
    Sent s;
    s.location = location;
    s.conversation_type = channel->conversation_type;
    s.at_ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    s.conversation_id = text_of(asked, "conversationId");
    // A conversationId in the body wins. After that comes the contact's seeded or previously
    // opened conversation, and last a new conv-sent-n.
    if (s.conversation_id.empty()) s.conversation_id = conversation_of(location, contact_id);
    if (s.conversation_id.empty()) s.conversation_id = "conv-sent-" + std::to_string(n);

    const std::string id = "msg-sent-" + std::to_string(n), when = rfc3339_ms(now);
    json::Value m = json::Value::object({});
    put(m, "id", id);
    put(m, "conversationId", s.conversation_id);
    put(m, "locationId", location);
    put(m, "contactId", contact_id);
    put(m, "type", channel->type);
    put(m, "messageType", std::string(channel->message_type));
    put(m, "body", text_of(asked, "message"));
    put(m, "direction", "outbound");
    put(m, "status", "delivered");
    put(m, "dateAdded", when);
    put(m, "dateUpdated", when);
    const json::Value* attachments = asked.find("attachments");
    // Attachments are copied only when they are an array; anything else becomes an empty array.
    put(m, "attachments", attachments && attachments->is_array() ? *attachments : json::Value(json::Array{}));
    put(m, "source", "app");
    put(m, "contentType", "text/plain");

    json::Value answer = json::Value::object({});
    put(answer, "conversationId", s.conversation_id);
    put(answer, "messageId", id);
    put(answer, "status", "delivered");
    if (channel->send_type == "Email") {
      const std::string email_id = "em-sent-" + std::to_string(n);
      put(m, "subject", text_of(asked, "subject"));
      put(m, "emailMessageId", email_id);
      const std::string html = text_of(asked, "html");
      s.email = json::Value::object({});
      put(s.email, "id", email_id);
      // HTML is preferred to the plain message, and contentType follows whichever body was used.
      put(s.email, "body", html.empty() ? text_of(asked, "message") : html);
      put(s.email, "contentType", html.empty() ? "text/plain" : "text/html");
      put(s.email, "subject", text_of(asked, "subject"));
      put(s.email, "direction", "outbound");
      put(s.email, "status", "delivered");
      put(s.email, "dateAdded", when);
      if (auto from = text_of(asked, "emailFrom"); !from.empty()) put(s.email, "from", from);
      if (auto to = text_of(asked, "emailTo"); !to.empty()) put(s.email, "to", json::Array{json::Value(to)});
      put(answer, "emailMessageId", email_id);
    }
    s.message = std::move(m);
    sent_.push_back(std::move(s));
    return Reply::json(json::to_text(answer));
  }

  // The contact's conversation in the location: a seeded one, else one opened by an earlier send.
  std::string conversation_of(const std::string& location, const std::string& contact_id) const {
    // Runs while send() holds mu_. seeded_json takes no lock, and the seeded search is matched
    // with only locationId in the query.
    const json::Value listed = seeded_json("GET", "/conversations/search", {{"locationId", location}});
    if (const json::Value* list = listed.find("conversations"); list && list->is_array()) {
      for (const json::Value& c : list->as_array())
        if (text_of(c, "contactId") == contact_id) return text_of(c, "id");
    }
    // Only sends from the same location count.
    for (const Sent& s : sent_)
      if (s.location == location && text_of(s.message, "contactId") == contact_id) return s.conversation_id;
    return {};
  }

  const std::vector<SeedRoute> routes_;
  // Guards sent_ and sends_. routes_ is const and read without the lock.
  std::mutex mu_;
  std::vector<Sent> sent_;  // in the order sent
  int sends_ = 0;
};

}  // namespace

void install_crm_routes(FakeServer& crm, const std::vector<SeedRoute>& routes) {
  // Each of the four methods is registered with the pattern "*" and the same handler, which does
  // its own matching against the seeded routes. The shared pointer keeps the recorded sends alive
  // for as long as the server holds the handlers.
  auto seeded = std::make_shared<SeededCrm>(routes);
  for (const char* method : {"GET", "POST", "PUT", "DELETE"})
    crm.on(method, "*", [seeded](const RecordedRequest& req) { return seeded->answer(req); });
}

}  // namespace kz::fakes
