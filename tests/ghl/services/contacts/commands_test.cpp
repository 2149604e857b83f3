// The contact-side commands through the dispatcher against the fake CRM: the
// exact request the CRM receives, the exact result text, and the failures.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "ghl/crm_rig.hpp"
#include "runtime/pool.hpp"

namespace kz::ghl {
namespace {

using commands::Outcome;
using fakes::Reply;
using testing::CrmRig;
using testing::sent_headers;

// Drives each contact command by name through the command dispatcher against a fake CRM and a fake
// account server held by CrmRig, then checks the request the CRM saw, the outcome text and how
// many location tokens were fetched. Table rows give the route to answer, the canned reply and the
// expected target, body and result. Further tables cover bad arguments, HTTP statuses, refused
// tokens, answers that do not decode and unusable ids, and one test runs four reads on a pool at
// once. kBearer is the authorization header expected on CRM requests, built from the token the
// fake account server gives for loc-1.
const std::string kBearer = "Authorization: Bearer " + fakes::FakeAccountServer::crm_token("loc-1", 1);
// ExactRequestsAndResults compares the whole header list against this vector, so both the count
// and the order of the headers matter.
const std::vector<std::string> kGetHeaders = {kBearer, "Version: v3", "Accept: application/json"};
// Requests with a body carry the three GET headers and then Content-Type; the table test picks
// this list for any method other than GET.
const std::vector<std::string> kJsonHeaders = {kBearer, "Version: v3", "Accept: application/json",
                                               "Content-Type: application/json"};

// A contact's written form with only the keys given set, in declaration order.
std::string contact(const std::string& id, const std::string& name = "null", const std::string& custom = "null") {
  // id, name and custom are pasted in as raw JSON text, so callers pass quoted strings such as
  // R"("c1")" or the bare word null; e.g. contact(R"("c1")", R"("Ann")") gives id "c1", name "Ann"
  // and the other 30 keys null.
  return R"({"id":)" + id + R"(,"locationId":null,"firstName":null,"lastName":null,"name":)" + name +
         R"(,"email":null,"phone":null,"companyName":null,"website":null,"source":null,"dateOfBirth":null,)"
         R"("address1":null,"city":null,"state":null,"country":null,"postalCode":null,"timezone":null,"dnd":null,)"
         R"("dndSettings":null,"tags":null,"customFields":)" +
         custom +
         R"(,"assignedTo":null,"followers":null,"additionalEmails":null,"additionalPhones":null,"businessId":null,)"
         R"("dateAdded":null,"dateUpdated":null,"lastActivity":null,"type":null,"attributionSource":null,)"
         R"("lastAttributionSource":null})";
}

// The written note that every create_note case expects. Its fields come from the canned answer,
// not from the sent body, so "Hello" stands even when "b" or "" was sent; keys absent from the
// answer come out null, and its extra key is dropped.
const std::string kNoteN9 =
    R"({"id":"n9","body":"Hello","userId":null,"dateAdded":null,"contactId":"c1","title":null,"color":null,"pinned":null})";

// One row of the table test: a command run with args, the method and route on which the fake CRM
// gives answer, and what the CRM must then receive and the dispatcher return.
struct CommandCase {
  std::string name;
  std::string args;
  std::string method;
  // A pattern for the fake CRM: "*" takes any path, and "{}" is used where the percent-encoded
  // contact id fills one segment.
  std::string route;
  std::string answer;
  std::string target;  // path and query as the CRM received them
  std::string body;    // the request body ("" when none)
  // The success text expected from the dispatcher: the answer rewritten in declaration order, with
  // missing fields written as null and unknown ones dropped.
  std::string result;
};

// Each answer shows a decoding rule that the result then proves: keys in any order, the array form
// of a record, extra keys dropped, and contact ids percent-encoded into the path, e.g. "c 1"
// becomes c%201 and "a/b?c#d% e" becomes a%2Fb%3Fc%23d%25%20e.
std::vector<CommandCase> command_cases() {
  // Carries a key that differs from name only in case and a nested unknown key; neither appears in
  // the result, so keys match case by case and unknown values are skipped whole.
  const std::string contact_c1 = R"({"id":"c1","name":"Ann","Name":"x","extra":{"x":[1,{"y":null}]}})";
  // In the search cases the body is rewritten in declaration order (locationId, query, pageLimit),
  // with null and unknown keys dropped, sort pairs written as field/direction objects and filter
  // keys reordered. In the answer, the integer value 7 comes back as 7.0, an object value's keys
  // come out sorted, and the top-level count is not taken from meta. In the create_note cases,
  // pinned is left out of the body that is sent.
  return {
      {"get_contact", R"({"locationId":"loc-1","contactId":"c1"})", "GET", "/contacts/c1",
       R"({"traceId":"t","contact":)" + contact_c1 + R"(,"matchingField":"email"})", "/contacts/c1", "",
       R"({"contact":)" + contact(R"("c1")", R"("Ann")") + R"(,"matchingField":"email"})"},
      {"get_contact", R"({"locationId":"loc-1","contactId":"c1"})", "GET", "/contacts/c1", "{}", "/contacts/c1", "",
       R"({"contact":null,"matchingField":null})"},
      // A contact without an id, or with a null one, is the contact asked for.
      {"get_contact", R"({"locationId":"loc-1","contactId":"c1"})", "GET", "/contacts/c1",
       R"({"contact":{"name":"Ann"}})", "/contacts/c1", "",
       R"({"contact":)" + contact("null", R"("Ann")") + R"(,"matchingField":null})"},
      {"get_contact", R"({"locationId":"loc-1","contactId":"c1"})", "GET", "/contacts/c1",
       R"({"contact":{"id":null,"name":"Ann"},"matchingField":"phone"})", "/contacts/c1", "",
       R"({"contact":)" + contact("null", R"("Ann")") + R"(,"matchingField":"phone"})"},
      {"get_contact", R"({"locationId":"loc-1","contactId":"c1"})", "GET", "*", R"([{"id":"c1"},null])", "/contacts/c1",
       "", R"({"contact":)" + contact(R"("c1")") + R"(,"matchingField":null})"},
      {"get_contact", R"({"locationId":"loc-1","contactId":"a/b?c#d% e"})", "GET", "/contacts/{}",
       R"({"contact":null})", "/contacts/a%2Fb%3Fc%23d%25%20e", "", R"({"contact":null,"matchingField":null})"},
      {"get_notes", R"({"locationId":"loc-1","contactId":"c1"})", "GET", "/contacts/c1/notes",
       R"({"notes":[{"id":"n1","body":"hi","pinned":true,"extra":[1]},{"id":"n2"}],"traceId":"t"})",
       "/contacts/c1/notes", "",
       R"({"notes":[{"id":"n1","body":"hi","userId":null,"dateAdded":null,"contactId":null,"title":null,)"
       R"("color":null,"pinned":true},{"id":"n2","body":null,"userId":null,"dateAdded":null,"contactId":null,)"
       R"("title":null,"color":null,"pinned":null}]})"},
      {"get_tasks", R"({"locationId":"loc-1","contactId":"c 1"})", "GET", "/contacts/c%201/tasks",
       R"({"tasks":[{"completed":true,"title":"Call","id":"t1","dueDate":"2024-06-01"}]})", "/contacts/c%201/tasks", "",
       R"({"tasks":[{"id":"t1","title":"Call","body":null,"assignedTo":null,"dueDate":"2024-06-01",)"
       R"("completed":true,"contactId":null}]})"},
      {"get_appointments", R"({"locationId":"loc-1","contactId":"c1"})", "GET", "/contacts/c1/appointments",
       R"({"events":[{"id":"a1","startTime":"2024-06-01T09:00:00Z","calendarId":"k"}]})", "/contacts/c1/appointments",
       "",
       R"({"appointments":null,"events":[{"id":"a1","title":null,"startTime":"2024-06-01T09:00:00Z",)"
       R"("endTime":null,"status":null,"calendarId":"k","locationId":null,"contactId":null,"assignedUserId":null}]})"},
      {"get_appointments", R"({"locationId":"loc-1","contactId":"c1"})", "GET", "/contacts/c1/appointments",
       R"({"appointments":[],"events":null})", "/contacts/c1/appointments", "", R"({"appointments":[],"events":null})"},
      // The search request goes out as the page gave it, in declaration order.
      {"search_contacts", R"({"locationId":"loc-1","request":{"pageLimit":20,"query":"ann","locationId":"loc-1"}})",
       "POST", "/contacts/search",
       R"({"contacts":[{"id":"c1","customFields":[{"id":"f1","value":7},{"id":"f2","value":{"b":1,"a":[2.0]}}]}],)"
       R"("total":1,"traceId":"x","meta":{"total":1,"count":1}})",
       "/contacts/search", R"({"locationId":"loc-1","query":"ann","pageLimit":20})",
       R"({"contacts":[)" +
           contact(R"("c1")", "null", R"([{"id":"f1","value":7.0},{"id":"f2","value":{"a":[2.0],"b":1}}])") +
           R"(],"meta":{"total":1,"currentPage":null,"nextPage":null,"prevPage":null,"startAfterId":null,)"
           R"("startAfter":null},"total":1,"count":null})"},
      // No locationId in the request, or another one: sent so, the token is the argument's location's.
      {"search_contacts", R"({"locationId":"loc-1","request":{"query":"a b","page":null,"x":1}})", "POST",
       "/contacts/search", R"({"contacts":[]})", "/contacts/search", R"({"query":"a b"})",
       R"({"contacts":[],"meta":null,"total":null,"count":null})"},
      {"search_contacts",
       R"({"locationId":"loc-1","request":{"locationId":"loc-2","sort":[["name","asc"]],)"
       R"("filters":[{"value":"vip","operator":"contains","field":"tags"}]}})",
       "POST", "/contacts/search", R"({"contacts":[],"total":-1,"count":0})", "/contacts/search",
       R"({"locationId":"loc-2","filters":[{"field":"tags","operator":"contains","value":"vip"}],)"
       R"("sort":[{"field":"name","direction":"asc"}]})",
       R"({"contacts":[],"meta":null,"total":-1,"count":0})"},
      {"search_contacts", R"({"locationId":"loc-1","request":{}})", "POST", "/contacts/search",
       R"([[],null,null,null])", "/contacts/search", "{}", R"({"contacts":[],"meta":null,"total":null,"count":null})"},
      {"create_note", R"({"locationId":"loc-1","contactId":"c1","request":{"pinned":true,"body":"Hello \"x\""}})",
       "POST", "/contacts/c1/notes", R"({"note":{"id":"n9","body":"Hello","contactId":"c1","extra":1}})",
       "/contacts/c1/notes", R"({"body":"Hello \"x\""})", R"({"note":)" + kNoteN9 + "}"},
      {"create_note",
       R"({"locationId":"loc-1","contactId":"c1","request":{"color":"#f00","title":"T","userId":"u","body":""}})",
       "POST", "/contacts/c1/notes", R"({"note":{"id":"n9","body":"Hello","contactId":"c1"}})", "/contacts/c1/notes",
       R"({"body":"","userId":"u","title":"T","color":"#f00"})", R"({"note":)" + kNoteN9 + "}"},
      {"create_note", R"({"locationId":"loc-1","contactId":"c1","request":{"body":"b"}})", "POST", "*",
       R"({"note":["n9","Hello",null,null,"c1",null,null,null]})", "/contacts/c1/notes", R"({"body":"b"})",
       R"({"note":)" + kNoteN9 + "}"},
      {"create_note", R"({"locationId":"loc-1","contactId":"x/y?z","request":{"body":"b"}})", "POST", "*",
       R"({"note":{"id":"n9","body":"Hello","contactId":"c1"}})", "/contacts/x%2Fy%3Fz/notes", R"({"body":"b"})",
       R"({"note":)" + kNoteN9 + "}"},
  };
}

// Each case gets a fresh rig, so the one-request and one-token counts start from zero. The token
// is fetched for loc-1, the argument's location, even in the search case whose request names
// loc-2.
TEST(ContactCommands, ExactRequestsAndResults) {
  for (const auto& c : command_cases()) {
    SCOPED_TRACE(c.name + " " + c.args);
    CrmRig rig;
    // Only this method and route get the canned answer, so a request sent to another path or with
    // another method would not get it.
    rig.crm.on(c.method, c.route, Reply::json(c.answer));
    EXPECT_EQ(rig.run(c.name, c.args), Outcome::success(c.result));
    auto got = rig.crm.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, c.method);
    EXPECT_EQ(got[0].target, c.target);
    EXPECT_EQ(sent_headers(got[0]), c.method == "GET" ? kGetHeaders : kJsonHeaders);
    // An empty string means that no body was sent, as every GET case expects.
    EXPECT_EQ(got[0].body, c.body);
    EXPECT_EQ(rig.account.token_requests("loc-1"), 1u);
  }
}

// Argument failures end the call before a token is fetched or anything is sent.
TEST(ContactCommands, ArgumentFailures) {
  // A case names the command, its raw argument text and the full failure text the dispatcher must
  // return.
  struct {
    const char* name;
    const char* args;
    std::string text;
  } cases[] = {
      {"get_contact", R"({"contactId":"c1"})",
       "invalid args `locationId` for command `get_contact`: command get_contact missing required key locationId"},
      {"get_contact", R"({"locationId":null,"contactId":"c1"})",
       "invalid args `locationId` for command `get_contact`: invalid type: null, expected a string"},
      {"get_notes", R"({"locationId":"loc-1","contactId":5})",
       "invalid args `contactId` for command `get_notes`: invalid type: integer `5`, expected a string"},
      {"get_tasks", R"({})",
       "invalid args `locationId` for command `get_tasks`: command get_tasks missing required key locationId"},
      {"get_appointments", R"({"locationId":"loc-1","contactId":null})",
       "invalid args `contactId` for command `get_appointments`: invalid type: null, expected a string"},
      {"search_contacts", R"({"locationId":"loc-1"})",
       "invalid args `request` for command `search_contacts`: command search_contacts missing required key request"},
      {"search_contacts", R"({"locationId":"loc-1","request":null})",
       "invalid args `request` for command `search_contacts`: invalid type: null, expected struct "
       "GhlContactSearchRequest"},
      // The parsed object is visited in sorted key order: the smallest wrong key is reported.
      {"search_contacts", R"({"locationId":"loc-1","request":{"query":5,"page":"x"}})",
       "invalid args `request` for command `search_contacts`: invalid type: string \"x\", expected i64"},
      {"search_contacts", R"({"locationId":"loc-1","request":{"pageLimit":20.0}})",
       "invalid args `request` for command `search_contacts`: invalid type: floating point `20.0`, expected i64"},
      {"search_contacts", R"({"locationId":"loc-1","request":{"pageLimit":9223372036854775808}})",
       "invalid args `request` for command `search_contacts`: invalid value: integer `9223372036854775808`, "
       "expected i64"},
      {"search_contacts", R"({"locationId":"loc-1","request":{"filters":[{"field":"f","operator":"eq"}]}})",
       "invalid args `request` for command `search_contacts`: missing field `value`"},
      {"search_contacts", R"({"locationId":"loc-1","request":["L1","ann",null,20,null]})",
       "invalid args `request` for command `search_contacts`: invalid length 5, expected struct "
       "GhlContactSearchRequest with 6 elements"},
      {"search_contacts", R"({"locationId":"loc-1","request":["L1","ann",null,20,null,null,null]})",
       "invalid args `request` for command `search_contacts`: invalid length 7, expected fewer elements in array"},
      {"search_contacts", R"({"locationId":7,"request":"bad"})",
       "invalid args `locationId` for command `search_contacts`: invalid type: integer `7`, expected a string"},
      {"create_note", R"({"locationId":"loc-1","contactId":"c1","request":{"title":"t"}})",
       "invalid args `request` for command `create_note`: missing field `body`"},
      {"create_note", R"({"locationId":"loc-1","contactId":"c1","request":{"body":null}})",
       "invalid args `request` for command `create_note`: invalid type: null, expected a string"},
      {"create_note", R"({"locationId":"loc-1","contactId":"c1","request":"hello"})",
       "invalid args `request` for command `create_note`: invalid type: string \"hello\", expected struct "
       "GhlCreateNoteRequest"},
      {"create_note", R"({"locationId":"loc-1","request":{}})",
       "invalid args `contactId` for command `create_note`: command create_note missing required key contactId"},
  };
  // The reported key shows the order in which arguments are read. locationId comes before request,
  // since a locationId of 7 wins over a bad request, and contactId comes before request, since
  // create_note with an empty request reports the missing contactId.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    CrmRig rig;
    // Both methods get a valid empty object, so a request that slipped past the argument checks
    // would succeed and be counted instead of failing for want of a route.
    rig.crm.on("GET", "*", Reply::json("{}"));
    rig.crm.on("POST", "*", Reply::json("{}"));
    EXPECT_EQ(rig.run(c.name, c.args), Outcome::failure(c.text));
    EXPECT_EQ(rig.crm.requests().size(), 0u);
    // Not even one token request, for any location: the argument checks come before the token
    // fetch.
    EXPECT_EQ(rig.account.token_requests(), 0u);
  }
}

// Builds the call by hand with a bytes payload instead of JSON and runs it at once through
// Dispatcher::run. The first key the command reads, locationId, is the one reported.
TEST(ContactCommands, BytesPayloadIsRefused) {
  CrmRig rig;
  commands::Call call{"get_contact", commands::Bytes{1, 2}, commands::Reply()};
  EXPECT_EQ(commands::Dispatcher::run(*commands::find_command("get_contact"), call, rig.state, nullptr),
            Outcome::failure("invalid args `locationId` for command `get_contact`: command get_contact expected a "
                             "value for key locationId but the IPC call used a bytes payload"));
  // The refusal comes before any token is asked for.
  EXPECT_EQ(rig.account.token_requests(), 0u);
}

// One well-formed call per contact command, in a fixed order that AnswersThatDoNotDecode indexes
// by position, from 0 for get_contact to 5 for create_note.
const char* const kEveryCommand[][2] = {
    {"get_contact", R"({"locationId":"loc-1","contactId":"c1"})"},
    {"get_notes", R"({"locationId":"loc-1","contactId":"c1"})"},
    {"get_tasks", R"({"locationId":"loc-1","contactId":"c1"})"},
    {"get_appointments", R"({"locationId":"loc-1","contactId":"c1"})"},
    {"search_contacts", R"({"locationId":"loc-1","request":{"query":"a"}})"},
    {"create_note", R"({"locationId":"loc-1","contactId":"c1","request":{"body":"b"}})"},
};

// Each status maps to a fixed text for every command. 401 and 404 ignore their bodies; 422 joins a
// message array with spaces and falls back to a fixed text; 500 and 502 give "HTTP <code>: "
// followed by the body, or "no body" when it is not UTF-8.
TEST(ContactCommands, StatusesBecomeTheirTexts) {
  struct {
    Reply reply;
    const char* text;
  } cases[] = {
      {Reply::json(R"({"message":"bad"})", 401), "Unauthorized – check your GHL API token."},
      {Reply::status_only(403), "Forbidden – token lacks required scope."},
      {Reply::json(R"({"contact":{"id":"c1"}})", 404), "Resource not found."},
      {Reply::json(R"({"message":["a","b"]})", 422), "a b"},
      // A body that is not UTF-8 gives no text.
      {Reply::json("\xff", 422), "Unprocessable entity."},
      {Reply::json("", 429), "Rate limit exceeded – retry after a moment."},
      {Reply::json("boom", 500), "HTTP 500: boom"},
      {Reply::json("\xfe\xff", 502), "HTTP 502: no body"},
  };
  // One rig serves all cases, so the on() calls in each case must replace the earlier reply for
  // the same route for the per-case texts to hold.
  CrmRig rig;
  for (const auto& c : cases) {
    rig.crm.on("GET", "*", c.reply);
    rig.crm.on("POST", "*", c.reply);
    for (const auto& cmd : kEveryCommand) {
      SCOPED_TRACE(std::string(cmd[0]) + " " + c.text);
      EXPECT_EQ(rig.run(cmd[0], cmd[1]), Outcome::failure(c.text));
    }
  }
  // One token served every call, the refused one included: no call renews it.
  EXPECT_EQ(rig.account.token_requests(), 1u);
  // 8 statuses times 6 commands gives 48 requests: every call reached the CRM, and none was cut
  // short by an earlier failure.
  EXPECT_EQ(rig.crm.requests().size(), std::size(cases) * std::size(kEveryCommand));
}

// A 403 from the account server ends each command with the generic status text, without its
// message body, and the CRM is never called.
TEST(ContactCommands, TokenRefusedByTheAccountServer) {
  CrmRig rig;
  // "{}" takes the location's place in the token path, so the refusal covers loc-1.
  rig.account.on("GET", "/api/locations/{}/token", Reply::json(R"({"message":"no"})", 403));
  for (const auto& cmd : kEveryCommand) {
    SCOPED_TRACE(cmd[0]);
    EXPECT_EQ(rig.run(cmd[0], cmd[1]), Outcome::failure("HTTP 403: no body"));
  }
  EXPECT_EQ(rig.crm.requests().size(), 0u);
}

TEST(ContactCommands, EmptyAnswersDoNotDecode) {
  CrmRig rig;
  rig.crm.on("GET", "*", Reply::json(""));
  rig.crm.on("POST", "*", Reply::json(""));
  for (const auto& cmd : kEveryCommand) {
    SCOPED_TRACE(cmd[0]);
    EXPECT_EQ(rig.run(cmd[0], cmd[1]),
              Outcome::failure("Decoding failure: EOF while parsing a value at line 1 column 0"));
  }
}

// Each row picks a command by its index in kEveryCommand, gives a 200 answer and expects the
// decoding failure with its line and column. Columns count from 1, e.g. "null" ends at column 4,
// where its type error is reported.
TEST(ContactCommands, AnswersThatDoNotDecode) {
  struct {
    int command;  // index into kEveryCommand
    const char* answer;
    const char* text;
  } cases[] = {
      {0, "null", "Decoding failure: invalid type: null, expected struct GhlContactResponse at line 1 column 4"},
      {0, R"({"contact":null,"contact":{"id":"c1"}})",
       "Decoding failure: duplicate field `contact` at line 1 column 26"},
      {0, R"({"matchingField":5})",
       "Decoding failure: invalid type: integer `5`, expected a string at line 1 column 18"},
      {0, R"({"contact":{"name":"Ann","id":7}})",
       "Decoding failure: invalid type: integer `7`, expected a string at line 1 column 31"},
      {0, R"([null])",
       "Decoding failure: invalid length 1, expected struct GhlContactResponse with 2 elements at line 1 column 6"},
      {0, "<html></html>", "Decoding failure: expected value at line 1 column 1"},
      {1, R"({"notes":[{"id":5}]})",
       "Decoding failure: invalid type: integer `5`, expected a string at line 1 column 17"},
      {1, R"({"notes":[{"id":"n1","dateAdded":1700000000000}]})",
       "Decoding failure: invalid type: integer `1700000000000`, expected a string at line 1 column 46"},
      {2, R"({"tasks":[{"id":"t1","title":"a"},{"id":"t2","title":2}]})",
       "Decoding failure: invalid type: integer `2`, expected a string at line 1 column 54"},
      {2, R"({"tasks":[{"id":"t1","title":"a","completed":"yes"}]})",
       "Decoding failure: invalid type: string \"yes\", expected a boolean at line 1 column 50"},
      {3, R"({"appointments":{}})", "Decoding failure: invalid type: map, expected a sequence at line 1 column 17"},
      {4, R"({"contacts":"none"})",
       "Decoding failure: invalid type: string \"none\", expected a sequence at line 1 column 18"},
      {4, R"({"contacts":[],"total":1.0})",
       "Decoding failure: invalid type: floating point `1.0`, expected i64 at line 1 column 26"},
      {4, R"({"contacts":[],"contacts":[]})", "Decoding failure: duplicate field `contacts` at line 1 column 26"},
      {4, R"({"contacts":[{"id":"a"},{"id":"b"},{"name":5}]})",
       "Decoding failure: invalid type: integer `5`, expected a string at line 1 column 44"},
      {4, R"({"contacts":[],"meta":{"nextPage":2}})",
       "Decoding failure: invalid type: integer `2`, expected a string at line 1 column 35"},
      {4, R"({"contacts":[{"id":"a","customFields":[{"id":"f","value":[1,]}]}]})",
       "Decoding failure: trailing comma at line 1 column 61"},
      {5, R"({"note":{"body":true}})",
       "Decoding failure: invalid type: boolean `true`, expected a string at line 1 column 20"},
      {5, R"({"note":[]})",
       "Decoding failure: invalid length 0, expected struct GhlContactNote with 8 elements at line 1 column 10"},
      {5, R"({"note":{"id":"n1"}} x)", "Decoding failure: trailing characters at line 1 column 22"},
  };
  // One rig is reused, and each case's on() calls replace the previous answer for both methods.
  CrmRig rig;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    rig.crm.on("GET", "*", Reply::json(c.answer));
    rig.crm.on("POST", "*", Reply::json(c.answer));
    EXPECT_EQ(rig.run(kEveryCommand[c.command][0], kEveryCommand[c.command][1]), Outcome::failure(c.text));
  }
}

// The contact panel's four reads run as tasks of their own, all at once.
TEST(ContactCommands, ThePanelsFourReadsRunTogether) {
  // Each read has its own route, so each request is told apart by its path and answers only its
  // own command.
  CrmRig rig;
  rig.crm.on("GET", "/contacts/c1", Reply::json(R"({"contact":{"id":"c1"}})"));
  rig.crm.on("GET", "/contacts/c1/notes", Reply::json(R"({"notes":[]})"));
  rig.crm.on("GET", "/contacts/c1/tasks", Reply::json(R"({"tasks":[]})"));
  rig.crm.on("GET", "/contacts/c1/appointments", Reply::json(R"({"events":[]})"));
  const std::pair<const char*, std::string> expected[] = {
      {"get_contact", R"({"contact":)" + contact(R"("c1")") + R"(,"matchingField":null})"},
      {"get_notes", R"({"notes":[]})"},
      {"get_tasks", R"({"tasks":[]})"},
      {"get_appointments", R"({"appointments":null,"events":[]})"},
  };
  // Four workers let all four dispatched calls run at the same time.
  runtime::Pool pool(4);
  commands::Dispatcher dispatcher(rig.state, nullptr, pool);
  std::vector<std::future<Outcome>> answers;
  for (const auto& e : expected) {
    // The promise is held by a shared_ptr so that the lambda capturing it stays copyable while its
    // future waits in answers.
    auto promise = std::make_shared<std::promise<Outcome>>();
    answers.push_back(promise->get_future());
    commands::Call call{e.first, *json::parse(R"({"locationId":"loc-1","contactId":"c1"})"),
                        commands::Reply([promise](Outcome o) { promise->set_value(std::move(o)); })};
    // If dispatch does not take the call, its future could never become ready, so the test stops
    // here.
    ASSERT_TRUE(dispatcher.dispatch(call));
  }
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // The 20-second bound keeps a lost reply from hanging the test. Answers are read in dispatch
    // order, whatever order they finished in.
    ASSERT_EQ(answers[i].wait_for(std::chrono::seconds(20)), std::future_status::ready) << expected[i].first;
    EXPECT_EQ(answers[i].get(), Outcome::success(expected[i].second)) << expected[i].first;
  }
  EXPECT_EQ(rig.crm.requests().size(), 4u);
  // No lock is held across the token fetch, so each first call may fetch its own.
  EXPECT_GE(rig.account.token_requests("loc-1"), 1u);
  // Four calls can fetch at most four tokens, one each.
  EXPECT_LE(rig.account.token_requests("loc-1"), 4u);
}

// An id that cannot stand as one path segment ends the call before the
// account server is asked for the location's token.
TEST(ContactCommands, UnusableIdsAreRefusedBeforeAnyRequest) {
  // A case gives the command, its arguments and the id that must be refused;
  // refused_identifier_text builds the expected failure from that id.
  struct {
    const char* name;
    const char* args;
    const char* id;
  } cases[] = {
      {"get_contact", R"({"locationId":"loc-1","contactId":".."})", ".."},
      {"get_contact", R"({"locationId":"loc-1","contactId":""})", ""},
      {"get_notes", R"({"locationId":"loc-1","contactId":""})", ""},
      {"get_tasks", R"({"locationId":"loc-1","contactId":"."})", "."},
      {"get_appointments", R"({"locationId":"loc-1","contactId":".."})", ".."},
      {"create_note", R"({"locationId":"loc-1","contactId":"","request":{"body":"b"}})", ""},
      {"create_note", R"({"locationId":"loc-1","contactId":".","request":{"body":"b"}})", "."},
      {"search_contacts", R"({"locationId":"","request":{}})", ""},
  };
  // Empty, "." and ".." contact ids are refused for each command that takes a contact id, and an
  // empty locationId is refused for search_contacts.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    CrmRig rig;
    rig.crm.on("GET", "*", Reply::json("{}"));
    rig.crm.on("POST", "*", Reply::json("{}"));
    EXPECT_EQ(rig.run(c.name, c.args), Outcome::failure(refused_identifier_text(c.id)));
    EXPECT_EQ(rig.crm.requests().size(), 0u);
    // The account server must get no requests of any kind, not just no token requests.
    EXPECT_EQ(rig.account.requests().size(), 0u);
  }
}

}  // namespace
}  // namespace kz::ghl
