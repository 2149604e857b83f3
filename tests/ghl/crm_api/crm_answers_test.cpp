// The CRM's own published answers (published/, copied from its API files):
// every example body of a 2xx answer, read by the reader of the command that
// receives it, gives a result; and the documented shapes that used to fail a
// whole screen give, through the commands on the fake CRM, exactly these results.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ghl/crm_rig.hpp"
#include "ghl/services/contacts/activity.hpp"
#include "ghl/services/contacts/contact.hpp"
#include "ghl/services/conversations/attachments.hpp"
#include "ghl/services/conversations/conversation.hpp"
#include "ghl/services/conversations/email.hpp"
#include "ghl/services/conversations/message.hpp"
#include "ghl/services/conversations/participants.hpp"
#include "ghl/services/phone_system/phone_numbers.hpp"
#include "json/json.hpp"

namespace kz::ghl {
namespace {

using commands::Outcome;
using fakes::Reply;
using testing::CrmRig;

// Reads the whole file from the directory named by KZ_CRM_ANSWERS_DIR and parses it. An unreadable
// or unparsable file is reported as a non-fatal expectation, and a default json::Value is returned
// so the calling test goes on and reports the file's later checks too.
json::Value published(const std::string& file) {
  std::ifstream in(std::string(KZ_CRM_ANSWERS_DIR) + "/" + file, std::ios::binary);
  EXPECT_TRUE(in) << file;
  std::stringstream text;
  // rdbuf() copies the file's full contents in one step; binary mode keeps the bytes as they are
  // stored.
  text << in.rdbuf();
  auto v = json::parse(text.str());
  EXPECT_TRUE(v.ok()) << file;
  return v.ok() ? *v : json::Value();
}

// Walks the path key by key through nested objects. At the first absent key it returns a reference
// to one shared default Value, so callers always get a usable reference. An empty path returns v
// itself. A found result refers into v, so v must outlive it.
const json::Value& at(const json::Value& v, std::initializer_list<std::string_view> path) {
  // Function-local static: the "missing" reference stays valid after the call returns.
  static const json::Value missing;
  const json::Value* cur = &v;
  for (auto key : path) {
    cur = cur->find(key);
    if (!cur) return missing;
  }
  return *cur;
}

// One example body to try. where labels it in failure output, for instance " 200
// exampleFromFieldExamples", and text is the body serialized back to JSON.
struct Body {
  std::string where;
  std::string text;
};

// The example bodies of one documented answer: the one built from the field
// examples and each whole-body example.
void answer_bodies(const std::string& where, const json::Value& answer, std::vector<Body>& out) {
  // The body built from field examples is taken only when present and not null.
  if (const auto* e = answer.find("exampleFromFieldExamples"); e && !e->is_null())
    out.push_back({where + " exampleFromFieldExamples", json::to_json(*e)});
  // documentedExamples must be an object of named examples. Each one adds its "value" member, and
  // an example without "value" is skipped.
  if (const auto* d = answer.find("documentedExamples"); d && d->is_object()) {
    for (const auto& [name, example] : d->as_object()) {
      if (const auto* v = example.find("value"))
        out.push_back({where + " documentedExamples " + name, json::to_json(*v)});
    }
  }
}

// Every example body of a 2xx answer in a published file: the v2 and v3
// answers, and an answer documented at an earlier version of the files.
std::vector<Body> example_bodies(const json::Value& doc) {
  std::vector<Body> out;
  // An empty version selects the top-level "responses" (v2), and "v3" selects doc.v3.responses. A
  // document without either is skipped by the is_object check.
  for (const char* version : {"", "v3"}) {
    const json::Value& responses = *version ? at(doc, {version, "responses"}) : at(doc, {"responses"});
    if (!responses.is_object()) continue;
    for (const auto& [status, answer] : responses.as_object()) {
      // Only status keys beginning with "2" are read, such as "200" or "201", so error answers
      // never count. The label for a top-level 200 comes out as " 200", with a leading space.
      if (status.starts_with("2")) answer_bodies(std::string(version) + " " + status, answer, out);
    }
  }
  // An earlier documented answer has no status key, so all of its bodies are read under the label
  // "earlier".
  if (const auto* earlier = doc.find("previousDocumentedResponse")) answer_bodies("earlier", *earlier, out);
  return out;
}

// Gives every answer type the same function type, taking a body and returning nullopt when it
// reads or the reader's message when it does not. That lets one table mix readers for different
// answer types.
template <class Answer>
std::optional<std::string> failure_of(std::string_view body) {
  auto r = json::decode<Answer>(body);
  if (r.ok()) return std::nullopt;
  return r.error().message;
}

TEST(CrmAnswers, EveryPublishedExampleReads) {
  struct {
    const char* file;
    std::optional<std::string> (*read)(std::string_view);
  } const endpoints[] = {
      {"contacts-search.POST.json", failure_of<GhlContactsResponse>},
      {"contact-get.GET.json", failure_of<GhlContactResponse>},
      {"contact-notes.GET.json", failure_of<GhlContactNotesResponse>},
      {"contact-notes.POST.json", failure_of<GhlContactNoteResponse>},
      {"contact-tasks.GET.json", failure_of<GhlContactTasksResponse>},
      {"contact-appointments.GET.json", failure_of<GhlContactAppointmentsResponse>},
      {"phone-numbers-location.GET.json", failure_of<GhlPhoneNumbersResponse>},
      {"message-transcription.GET.json", failure_of<GhlTranscript>},
      {"conversation-messages.GET.json", failure_of<GhlMessagesResponse>},
      {"conversation-update.PUT.json", failure_of<GhlConversationResponse>},
      // The app's other CRM answers that carry example bodies.
      {"conversations-search.GET.json", failure_of<GhlConversationsResponse>},
      {"conversation-delete.DELETE.json", failure_of<GhlDeleteConversationResponse>},
      {"conversations-messages-email.GET.json", failure_of<GhlEmailMessage>},
      {"conversations-messages-upload.POST.json", failure_of<GhlUploadFilesResponse>},
      {"conversations-messages.POST.json", failure_of<GhlMessageResponse>},
  };
  // Counts bodies across all files. The table has 15 files, so the final check expects 15 + 4 = 19
  // bodies in all.
  std::size_t read = 0;
  for (const auto& e : endpoints) {
    auto bodies = example_bodies(published(e.file));
    // A file that yields no bodies would otherwise pass silently, so each file must give at least
    // one.
    EXPECT_FALSE(bodies.empty()) << e.file;
    for (const auto& b : bodies) {
      // Comparing with nullopt prints the reader's message on a mismatch, together with the file,
      // the body's label and the body itself.
      EXPECT_EQ(e.read(b.text), std::nullopt) << e.file << " (" << b.where << "): " << b.text;
      ++read;
    }
  }
  // One body per file (the search's only at an earlier version of the files),
  // and the phone list's two whole bodies, its v3 answer and the contact's v3.
  EXPECT_EQ(read, std::size(endpoints) + 4);
}

// What clients of the live CRM report where it differs from the files.
TEST(CrmAnswers, LiveShapesRead) {
  const json::Value live = published("live-shape-observations.json");

  // The thread's page nested under "messages" (the observation's
  // messagesAnswer) reads as the documented flat page.
  const json::Value page =
      at(published("conversation-messages.GET.json"), {"responses", "200", "exampleFromFieldExamples"});
  // The documented flat page is read as it stands.
  auto flat = json::decode<GhlMessagesResponse>(json::to_json(page));
  // The same page is wrapped under "messages" beside a traceId. It must read to an equal value, so
  // both shapes reach the screen alike.
  auto nested = json::decode<GhlMessagesResponse>(R"({"messages":)" + json::to_json(page) + R"(,"traceId":"t"})");
  ASSERT_TRUE(flat.ok()) << flat.error().message;
  ASSERT_TRUE(nested.ok()) << nested.error().message;
  EXPECT_EQ(*flat, *nested);
  // The result's messages member holds the page, whose own messages list must hold the example's
  // single message.
  ASSERT_EQ(flat->messages.messages.size(), 1u);

  // A search item with every observed key in its observed kind.
  const json::Value& keys = at(live, {"conversationSearchItem", "observedKeys"});
  // observedKeys maps each key seen live to a text naming its kind, and each kind must be a string
  // (as_string below).
  ASSERT_TRUE(keys.is_object());
  std::string item = "{";
  for (const auto& [key, kind] : keys.as_object()) {
    const std::string& k = kind.as_string();
    // The order of the tests matters. "string or null" is checked before "string", so nullable
    // keys get null. "array of string" and "array of number" are checked before plain "array". A
    // string key gets its own name as its value, so "id" reads as "id". Any unlisted kind falls
    // back to true.
    std::string value = k.starts_with("number")            ? "1705314600500"
                        : k.starts_with("string or null")  ? "null"
                        : k.starts_with("string")          ? "\"" + key + "\""
                        : k.starts_with("boolean")         ? "true"
                        : k.starts_with("array of string") ? R"(["u1"])"
                        : k.starts_with("array of number") ? "[1,2]"
                        : k.starts_with("array")           ? "[]"
                                                           : "true";
    // item starts as "{" (size 1), so a comma goes in only before the second and later members.
    if (item.size() > 1) item += ',';
    item += "\"" + key + "\":" + value;
  }
  item += "}";
  // The built item becomes the only conversation of a search answer with total 1.
  auto search =
      json::decode<GhlConversationsResponse>(R"({"conversations":[)" + item + R"(],"total":1,"traceId":"t"})");
  ASSERT_TRUE(search.ok()) << search.error().message << "\n" << item;
  ASSERT_EQ(search->conversations.size(), 1u);
  const GhlConversation& c = search->conversations.front();
  // These checks hold only if the observations list id as a string, lastMessageDate and dateAdded
  // as numbers, inbox as a boolean and followers as an array of strings.
  EXPECT_EQ(c.id, "id");
  EXPECT_EQ(c.last_message_date, 1705314600500);
  EXPECT_EQ(c.date_added, 1705314600500);
  EXPECT_EQ(c.inbox, true);
  EXPECT_EQ(c.followers, std::vector<std::string>{"u1"});
}

// ---- the shapes that failed whole screens, through the commands -------------

std::string example(const std::string& file, std::initializer_list<std::string_view> path) {
  // published() returns a temporary that lives until the end of this full expression, so the
  // reference from at() is still valid while to_json serializes it.
  return json::to_json(at(published(file), path));
}

// One command run. what labels the trace, name picks the command, args is its argument JSON,
// answer is the body the fake CRM returns, and result is the exact success text expected.
struct CommandCase {
  const char* what;
  const char* name;
  const char* args;
  std::string answer;
  std::string result;
};

std::vector<CommandCase> documented_cases() {
  return {
      {"a searched contact's further e-mails and phones as texts", "search_contacts",
       R"({"locationId":"loc-1","request":{"query":"john"}})",
       example("contacts-search.POST.json", {"previousDocumentedResponse", "exampleFromFieldExamples"}),
       R"({"contacts":[{"id":"102goXVW3lIExEQPOnd3","locationId":"502goXVW3lIExEQPOnd3","firstName":"john",)"
       R"("lastName":"doe","name":null,"email":"john@example.com","phone":"+123456789","companyName":"XYZ Corp",)"
       R"("website":null,"source":"Website","dateOfBirth":"1990-01-01","address1":null,"city":"New York",)"
       R"("state":"California","country":"United States","postalCode":"12345","timezone":null,"dnd":false,)"
       R"("dndSettings":{"call":null,"email":null,"sms":null,"whatsApp":null,"gmb":null,"fb":null},)"
       R"("tags":["tag-1","tag-2"],"customFields":[{"id":"MgobCB14YMVKuE4Ka8p1","value":"name"}],)"
       R"("assignedTo":"182goXVW3lIExEQPOnd3","followers":["682goXVW3lIExEQPOnd3","582goXVW3lIExEQPOnd3"],)"
       R"("additionalEmails":[{"id":null,"value":"john@example.com"},{"id":null,"value":"jane@example.com"}],)"
       R"("additionalPhones":[{"id":null,"value":"123456789","fieldKey":null},)"
       R"({"id":null,"value":"987654321","fieldKey":null}],"businessId":"282goXVW3lIExEQPOnd3",)"
       R"("dateAdded":"2024-06-06T18:54:57.221Z","dateUpdated":"2024-06-06T18:54:57.221Z","lastActivity":null,)"
       R"("type":"lead","attributionSource":null,"lastAttributionSource":null}],"meta":null,"total":120,"count":null})"},
      {"a contact's further e-mails and phones as texts", "get_contact", R"({"locationId":"loc-1","contactId":"k1"})",
       R"({"contact":{"id":"k1","name":"Ann","additionalEmails":["ann@example.com"],"additionalPhones":["123456789"]}})",
       R"({"contact":{"id":"k1","locationId":null,"firstName":null,"lastName":null,"name":"Ann","email":null,)"
       R"("phone":null,"companyName":null,"website":null,"source":null,"dateOfBirth":null,"address1":null,)"
       R"("city":null,"state":null,"country":null,"postalCode":null,"timezone":null,"dnd":null,"dndSettings":null,)"
       R"("tags":null,"customFields":null,"assignedTo":null,"followers":null,)"
       R"("additionalEmails":[{"id":null,"value":"ann@example.com"}],)"
       R"("additionalPhones":[{"id":null,"value":"123456789","fieldKey":null}],"businessId":null,"dateAdded":null,)"
       R"("dateUpdated":null,"lastActivity":null,"type":null,"attributionSource":null,)"
       R"("lastAttributionSource":null},"matchingField":null})"},
      {"phone numbers without a sid (v3)", "get_phone_numbers", R"({"locationId":"loc-1"})",
       example("phone-numbers-location.GET.json", {"v3", "responses", "200", "exampleFromFieldExamples"}),
       R"({"phoneNumbers":[{"sid":null,"phoneNumber":"+17745678902","friendlyName":"Main line","locationId":null,)"
       R"("subAccountSid":null,"capabilities":null,"type":null,"availabilityStatus":null}]})"},
      {"the transcription as one sentence with numeric texts", "get_transcription",
       R"({"locationId":"loc-1","messageId":"m1"})",
       example("message-transcription.GET.json", {"responses", "200", "exampleFromFieldExamples"}),
       R"([{"mediaChannel":1.0,"sentenceIndex":1.0,"startTime":34.0,"endTime":45.0,)"
       R"("transcript":"This call may be recorded for quality assurance purposes.","confidence":0.5}])"},
      {"the flat messages page, the e-mail id from the meta", "get_messages",
       R"({"locationId":"loc-1","conversationId":"c1"})",
       example("conversation-messages.GET.json", {"responses", "200", "exampleFromFieldExamples"}),
       R"({"messages":{"lastMessageId":"p1mRSHeLDhAms5q0LMr4","nextPage":true,"messages":[{"id":"ve9EPM428h8vShlRW1KT",)"
       R"("conversationId":"ve9EPM428h8vShlRW1KT","type":1,"body":"Hi there","direction":"inbound",)"
       R"("status":"connected","dateAdded":"2024-03-27T18:13:49.000Z","dateUpdated":null,)"
       R"("userId":"ve9EPM428kjkvShlRW1KT","attachments":["<string>"],"messageType":"SMS","source":"workflow",)"
       R"("contentType":"text/plain","meta":{"email":{"messageIds":null,"subject":null,"from":null,"to":null,)"
       R"("cc":null,"bcc":null,"direction":null},"callDuration":120,"callStatus":"completed"},"subject":null,)"
       R"("html":null,"emailMessageId":"ve9EPM428kjkvShlRW1KT","from":null,"to":null,)"
       R"("locationId":"ve9EPM428h8vShlRW1KT","contactId":"ve9EPM428h8vShlRW1KT"}]}})"},
      {"notes without an id, and no list", "get_notes", R"({"locationId":"loc-1","contactId":"k1"})",
       R"({"notes":[{"body":"lorem ipsum"},{"id":"HGPcayliwcdoUFzvbTok","body":"lorem ipsum","pinned":false}]})",
       R"({"notes":[{"id":"HGPcayliwcdoUFzvbTok","body":"lorem ipsum","userId":null,"dateAdded":null,)"
       R"("contactId":null,"title":null,"color":null,"pinned":false}]})"},
      {"no notes list", "get_notes", R"({"locationId":"loc-1","contactId":"k1"})", R"({"traceId":"t"})",
       R"({"notes":[]})"},
      {"a task without a title, one without an id", "get_tasks", R"({"locationId":"loc-1","contactId":"k1"})",
       R"({"tasks":[{"id":"lJpzYrWdpkC2hX6t2yue","body":"testing","completed":true},{"title":"no id"}]})",
       R"({"tasks":[{"id":"lJpzYrWdpkC2hX6t2yue","title":null,"body":"testing","assignedTo":null,"dueDate":null,)"
       R"("completed":true,"contactId":null}]})"},
      {"an event without an id", "get_appointments", R"({"locationId":"loc-1","contactId":"k1"})",
       R"({"events":[{"title":"no id"},{"id":"YS3jaqqeehkR2Is80miy","title":"Test"}]})",
       R"({"appointments":null,"events":[{"id":"YS3jaqqeehkR2Is80miy","title":"Test","startTime":null,)"
       R"("endTime":null,"status":null,"calendarId":null,"locationId":null,"contactId":null,"assignedUserId":null}]})"},
      {"a contact without an id, and no list", "search_contacts", R"({"locationId":"loc-1","request":{"query":"x"}})",
       R"({"contacts":[{"firstName":"no id"}],"total":0})", R"({"contacts":[],"meta":null,"total":0,"count":null})"},
      {"the note created", "create_note", R"({"locationId":"loc-1","contactId":"k1","request":{"body":"b"}})",
       example("contact-notes.POST.json", {"responses", "201", "exampleFromFieldExamples"}),
       R"({"note":{"id":"HGPcayliwcdoUFzvbTok","body":"lorem ipsum","userId":"TUcmRxWrjqzJS8EjkxNK",)"
       R"("dateAdded":"2021-07-08T12:02:11.285Z","contactId":"TUcmRxWrjqzJS8EjkxNK","title":"Follow-up summary",)"
       R"("color":"#FFAA00","pinned":false}})"},
      {"a note created without an id", "create_note",
       R"({"locationId":"loc-1","contactId":"k1","request":{"body":"b"}})", R"({"note":{"body":"b"}})",
       R"({"note":null})"},
      {"the conversation updated", "update_conversation",
       R"({"locationId":"loc-1","conversationId":"c1","request":{"starred":true}})",
       example("conversation-update.PUT.json", {"responses", "200", "exampleFromFieldExamples"}),
       R"({"conversation":{"id":"tDtDnQdgm2LXpyiqYvZ6","locationId":"tDtDnQdgm2LXpyiqYvZ6",)"
       R"("contactId":"tDtDnQdgm2LXpyiqYvZ6","type":null,"unreadCount":1,)"
       R"("lastMessageBody":"Hello, this is the message body","lastMessageType":"TYPE_CALL",)"
       R"("lastMessageDate":1628008053263,"lastMessageDirection":null,"lastOutboundMessageAction":null,)"
       R"("starred":true,"inbox":true,"assignedTo":"tDtDnQdgm2LXpyiqYvZ6","userId":"tDtDnQdgm2LXpyiqYvZ6",)"
       R"("fullName":null,"contactName":null,"phone":null,"email":null,"dateUpdated":null,"dateAdded":null,)"
       R"("followers":null,"mentions":null,"isLastMessageInternalComment":null},"id":null})"},
      {"a conversation updated without an id", "update_conversation",
       R"({"locationId":"loc-1","conversationId":"c1","request":{"starred":true}})",
       R"({"success":true,"conversation":{"locationId":"loc-1","starred":true}})",
       R"({"conversation":null,"id":null})"},
  };
}

TEST(CrmAnswers, DocumentedShapesThatFailedWholeScreens) {
  // One rig serves every case. The per-case state is reset through clear_requests below.
  CrmRig rig;
  for (const auto& c : documented_cases()) {
    SCOPED_TRACE(c.what);
    // Clearing the recorded requests keeps the count check below to this case's requests alone.
    rig.crm.clear_requests();
    // The same reply is set for GET, POST and PUT on any path, so a case needs to know neither the
    // command's method nor its route.
    for (const char* method : {"GET", "POST", "PUT"}) rig.crm.on(method, "*", Reply::json(c.answer));
    // On a mismatch, the PrintTo in crm_rig.hpp shows both Outcomes as "ok: " or "failure: "
    // followed by their text.
    EXPECT_EQ(rig.run(c.name, c.args), Outcome::success(c.result));
    // One request each: a write the CRM accepted is not sent again.
    EXPECT_EQ(rig.crm.requests().size(), 1u);
  }
}

}  // namespace
}  // namespace kz::ghl
