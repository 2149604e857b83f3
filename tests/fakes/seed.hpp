#pragma once
// Seeded data for the fakes (the demo and end-to-end runs), read from a JSON
// file such as demo_seed.json: the fake account server's user and
// locations, and the fake CRM's answers, one per route.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "fakes/account_server.hpp"
#include "fakes/fake_server.hpp"

namespace kz::fakes {

struct SeedRoute {
  std::string method;
  std::string path;                                        // FakeServer pattern
  std::vector<std::pair<std::string, std::string>> query;  // pairs the query must hold
  std::optional<std::string> body_contains;
  int status = 200;
  std::string answer;  // JSON text, or the bytes of "file"
  std::string content_type = "application/json";
};

struct Seed {
  AccountConfig account;
  std::vector<SeedRoute> crm;
};

// nullopt and a message in `error` when the file cannot be read or is not a
// seed. Times in the answers are written relative to `now`, the moment the
// seed is read: {"$time": "-5m"} becomes milliseconds since the epoch and
// {"$isoTime": "+2d"} an RFC 3339 text in UTC with milliseconds; an offset is
// a sign, a whole number and one of the units s, m, h, d.
std::optional<Seed> read_seed(const std::string& path, std::string& error,
                              std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// An RFC 3339 text in UTC with milliseconds: "2026-03-01T10:30:00.000Z".
std::string rfc3339_ms(std::chrono::system_clock::time_point t);

// Installs the routes so that the first matching one answers, and acts on
// them as the CRM would (seeded_crm.cpp). Every CRM request must carry
// "Authorization: Bearer " and a token the fake account server handed out
// ("crm-<locationId>-<n>"), else it gets 401.
// - The conversation search and the contact search keep the seeded records
//   whose contact's names, e-mail address or phone number hold the search
//   text (case-insensitive, surrounding blanks ignored), at most `limit` or
//   `pageLimit` of them; a `total` becomes the number kept.
// - A send that no seeded route answers is kept: the answer is the
//   documented {conversationId, messageId, status} (and emailMessageId for
//   an e-mail); the message heads the newest page of its thread, its
//   conversation comes first in the search with it as the last message, and
//   an e-mail's body is served by its emailMessageId. A contact without a
//   conversation in the location gets a new one. A send without `type` or
//   `contactId` gets 400.
void install_crm_routes(FakeServer& crm, const std::vector<SeedRoute>& routes);

}  // namespace kz::fakes
