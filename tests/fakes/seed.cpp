/*
 * Reads a seed JSON file into a Seed. The "account" block fills the fake account server's config.
 * Each "crm" entry becomes a SeedRoute whose answer is either a file beside the seed, taken as raw
 * bytes, or the entry's "answer" JSON with its time markers resolved against a given moment. The
 * markers are replaced by a recursive walk before the answer is written back to text, so the
 * stored answer is plain JSON. Reading stops at the first problem, with a message that names the
 * seed file.
 */
#include "fakes/seed.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "json/json.hpp"
#include "net/url.hpp"

namespace kz::fakes {

namespace {

// Returns null for arrays and scalars as well as for a missing key, so callers can chain lookups
// on any value without first checking its type.
const json::Value* member(const json::Value& v, std::string_view key) { return v.is_object() ? v.find(key) : nullptr; }

// A key that holds a non-string counts as missing, so the caller's default applies to a wrongly
// typed field as well.
std::optional<std::string> text(const json::Value& v, std::string_view key) {
  const json::Value* m = member(v, key);
  if (!m || !m->is_string()) return std::nullopt;
  return m->as_string();
}

using Clock = std::chrono::system_clock;

// "-90m", "+2d", "0s": a sign (optional for zero), digits, a unit.
std::optional<std::chrono::milliseconds> offset_of(std::string_view text) {
  // At least one digit and a unit are needed. "+s" passes this size check but still fails below,
  // because the digit loop then sees no digits.
  if (text.size() < 2) return std::nullopt;
  int sign = 1;
  std::size_t i = 0;
  if (text[0] == '-' || text[0] == '+') {
    sign = text[0] == '-' ? -1 : 1;
    i = 1;
  }
  std::int64_t n = 0;
  std::size_t digits = 0;
  // The loop stops before the last character, which is read as the unit. For "-90m": sign -1,
  // digits 9 and 0 give n = 90, unit 60,000, result -5,400,000 ms.
  for (; i + 1 < text.size(); ++i, ++digits) {
    // Once n passes a billion the next digit is refused. That keeps n below about 1e10, so even n
    // times the day unit (about 8.6e17) fits in an int64.
    if (text[i] < '0' || text[i] > '9' || n > 1'000'000'000) return std::nullopt;
    n = n * 10 + (text[i] - '0');
  }
  if (digits == 0) return std::nullopt;
  std::int64_t unit = 0;
  switch (text.back()) {
    case 's': unit = 1000; break;
    case 'm': unit = 60'000; break;
    case 'h': unit = 3'600'000; break;
    case 'd': unit = 86'400'000; break;
    default: return std::nullopt;
  }
  return std::chrono::milliseconds(sign * n * unit);
}

// Replaces every time marker in the tree; the first bad one is the error.
void resolve_times(json::Value& v, Clock::time_point now, std::string& error) {
  if (v.is_array()) {
    for (json::Value& item : v.as_array()) resolve_times(item, now, error);
    return;
  }
  if (!v.is_object()) return;
  json::Object& members = v.as_object();
  // A marker is an object whose only member is "$time" or "$isoTime". An object with other members
  // beside such a key is walked as ordinary data.
  if (members.size() == 1 && (members[0].first == "$time" || members[0].first == "$isoTime")) {
    const bool iso = members[0].first == "$isoTime";
    const json::Value& offset_text = members[0].second;
    auto offset = offset_text.is_string() ? offset_of(offset_text.as_string()) : std::nullopt;
    // The bad marker is left in place and only the first error is kept, but the walk still goes on
    // through the rest of the tree.
    if (!offset) {
      if (error.empty()) error = "bad time offset " + json::to_text(offset_text) + " (like \"-5m\" or \"+2d\")";
      return;
    }
    const auto at = now + *offset;
    if (iso) {
      // "$isoTime" becomes text and "$time" becomes an integer count of milliseconds since the
      // epoch. For example, "+2d" adds 172,800,000 ms to now.
      v = json::Value(rfc3339_ms(at));
    } else {
      v = json::Value(static_cast<std::int64_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count()));
    }
    return;
  }
  for (auto& member : members) resolve_times(member.second, now, error);
}

}  // namespace

std::string rfc3339_ms(Clock::time_point t) {
  using namespace std::chrono;
  // Both steps use floor, not truncation, so a time before the epoch still splits into a day and a
  // non-negative time within that day for hh_mm_ss.
  const auto ms = floor<milliseconds>(t);
  const auto day = floor<days>(ms);
  const year_month_day ymd{day};
  const hh_mm_ss hms{ms - day};
  // The output for a four-digit year is 24 characters, which fits in 32 bytes with the terminator.
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()), static_cast<int>(hms.subseconds().count()));
  return out;
}

std::optional<Seed> read_seed(const std::string& path, std::string& error, Clock::time_point now) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  // The whole file is read into memory and parsed at once. A parse error's message is prefixed
  // with the path.
  auto parsed = json::parse(ss.str());
  if (!parsed) {
    error = path + ": " + parsed.error().message;
    return std::nullopt;
  }
  const json::Value& root = parsed.value();
  Seed seed;
  // Without "account" the Seed keeps AccountConfig's defaults. Each field is overwritten only when
  // present as a string, except user_email, which becomes nullopt when missing.
  if (const json::Value* acc = member(root, "account")) {
    if (auto c = text(*acc, "code")) seed.account.code = *c;
    if (auto t = text(*acc, "sessionToken")) seed.account.session_token = *t;
    if (const json::Value* user = member(*acc, "user")) {
      if (auto n = text(*user, "name")) seed.account.user_name = *n;
      seed.account.user_email = text(*user, "email");
    }
    if (const json::Value* locs = member(*acc, "locations"); locs && locs->is_array()) {
      // A "locations" array replaces the defaults entirely, even when empty. An entry without an
      // id or name gets empty strings.
      seed.account.locations.clear();
      for (const json::Value& l : locs->as_array())
        seed.account.locations.push_back({text(l, "locationId").value_or(""), text(l, "locationName").value_or("")});
    }
  }
  if (const json::Value* routes = member(root, "crm"); routes && routes->is_array()) {
    for (const json::Value& r : routes->as_array()) {
      SeedRoute route;
      // Defaults are GET and "/". Only string query values are kept; values of any other type are
      // dropped without an error.
      route.method = text(r, "method").value_or("GET");
      route.path = text(r, "path").value_or("/");
      if (const json::Value* q = member(r, "query"); q && q->is_object())
        for (const auto& [k, v] : q->as_object())
          if (v.is_string()) route.query.emplace_back(k, v.as_string());
      route.body_contains = text(r, "bodyContains");
      if (const json::Value* s = member(r, "status"); s && s->is_number())
        route.status = static_cast<int>(s->as_number().as_i64());
      if (auto file = text(r, "file")) {
        // The answer is a file beside the seed, sent as it is (a recording, say).
        std::ifstream body(std::filesystem::path(path).parent_path() / *file, std::ios::binary);
        // The file is resolved against the seed's own folder. A file that cannot be opened fails
        // the whole seed.
        if (!body) {
          error = path + ": cannot read " + *file;
          return std::nullopt;
        }
        route.answer.assign(std::istreambuf_iterator<char>(body), std::istreambuf_iterator<char>());
        // File answers skip time resolution and are sent byte for byte, as octet-stream unless
        // "contentType" says otherwise.
        route.content_type = text(r, "contentType").value_or("application/octet-stream");
        seed.crm.push_back(std::move(route));
        continue;
      }
      // A route with neither "file" nor "answer" answers "{}".
      json::Value answer = member(r, "answer") ? *member(r, "answer") : json::Value::object({});
      std::string bad;
      resolve_times(answer, now, bad);
      if (!bad.empty()) {
        // The message names the route's method and path, so the failing entry can be found among
        // many.
        error = path + ": " + route.method + " " + route.path + ": " + bad;
        return std::nullopt;
      }
      route.answer = json::to_text(answer);
      seed.crm.push_back(std::move(route));
    }
  }
  return seed;
}

}  // namespace kz::fakes
