// The conversation-side commands through the dispatcher against the fake
// CRM: the exact request the CRM receives and the exact result text, and
// every way a call can fail.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>

#include "ghl/core/client.hpp"
#include "ghl/crm_rig.hpp"
#include "net/base64.hpp"
#include "net/multipart.hpp"
#include "util/limits.hpp"

namespace kz::ghl {
namespace {

using fakes::Reply;
using testing::CrmRig;
using testing::sent_headers;

// The exact Authorization line each CRM request must carry. Header lists are compared literally,
// so a request sent with any other token fails the header check.
const std::string kBearer = "Authorization: Bearer " + fakes::FakeAccountServer::crm_token("loc-1", 1);

// Headers for requests without a body: GET and also DELETE (see delete_conversation). They are
// compared as a vector, so both their order and their count matter.
std::vector<std::string> get_headers() { return {kBearer, "Version: v3", "Accept: application/json"}; }
// Headers for POST and PUT with a JSON body. They are the GET set followed by the Content-Type
// line, in that order.
std::vector<std::string> json_headers() {
  return {kBearer, "Version: v3", "Accept: application/json", "Content-Type: application/json"};
}

// Closes a message record after its present keys. Every key the CRM left out is written as null,
// in one fixed order. Moving a key in the record's output therefore breaks each expectation built
// from this string. The closing brace ends the message object.
const std::string kMessageNulls =
    R"("type":null,"body":null,"direction":null,"status":null,"dateAdded":null,"dateUpdated":null,"userId":null,)"
    R"("attachments":null,"messageType":null,"source":null,"contentType":null,"meta":null,"subject":null,)"
    R"("html":null,"emailMessageId":null,"from":null,"to":null,"locationId":null,"contactId":null})";

// Tail of a conversation record after its id and locationId. It shows what the search case
// coerces: unreadCount "2" becomes 2, starred 1 becomes true, and "2024-01-15T10:30:00.5Z" becomes
// 1705314600500 (seconds 1705314600 plus 500 ms). The update case sends that millisecond number
// directly.
const std::string kConversationTail =
    R"("contactId":null,"type":null,"unreadCount":2,"lastMessageBody":null,"lastMessageType":null,)"
    R"("lastMessageDate":null,"lastMessageDirection":null,"lastOutboundMessageAction":null,"starred":true,)"
    R"("inbox":null,"assignedTo":null,"userId":null,"fullName":null,"contactName":null,"phone":null,"email":null,)"
    R"("dateUpdated":null,"dateAdded":1705314600500,"followers":null,"mentions":null,)"
    R"("isLastMessageInternalComment":null})";

// One command run: what to send, how the fake CRM answers, and what it must have received and
// returned.
struct CommandCase {
  std::string name;
  std::string args;
  std::string method;
  std::string route;  // the fake CRM's route (raw path)
  Reply reply;
  std::string target;  // path and query as received
  // Compared in order against sent_headers of the received request.
  std::vector<std::string> headers;
  // Received body; empty for the bodyless GET and DELETE cases.
  std::string body;
  // Exact result text, including every null the command writes for absent keys.
  std::string result;
};

// Query values are form-encoded: "Ann & Bo" becomes "Ann+%26+Bo". Path ids are percent-encoded:
// "a/b?c#d% e" becomes "a%2Fb%3Fc%23d%25%20e", with a space as %20 rather than +. Empty strings
// are still sent ("query=", "lastMessageId="), a null limit is left out, and 0 and -5 are passed
// as given.
std::vector<CommandCase> command_cases() {
  // send_message drops unknown and null request keys and writes type, message, attachments in that
  // order. update_conversation writes starred before unreadCount, and a null starred leaves "{}".
  // delete_conversation reads the CRM's "succeded" into "succeeded". Transcription numbers come
  // back as floats (3 to 3.0), and the phone-number answer is unwrapped from data.numbers into
  // phoneNumbers.
  return {
      {"search_conversations", R"({"locationId":"loc-1"})", "GET", "/conversations/search",
       Reply::json(R"({"conversations":[]})"), "/conversations/search?locationId=loc-1", get_headers(), "",
       R"({"conversations":[],"meta":null,"total":null})"},
      {"search_conversations", R"({"locationId":"loc-1","query":"Ann & Bo","limit":50})", "GET",
       "/conversations/search",
       Reply::json(R"({"conversations":[{"id":"c1","locationId":"loc-1","unreadCount":"2","starred":1,)"
                   R"("dateAdded":"2024-01-15T10:30:00.5Z","extra":{"x":[1]}}],"meta":{"total":1},"total":1})"),
       "/conversations/search?locationId=loc-1&query=Ann+%26+Bo&limit=50", get_headers(), "",
       R"({"conversations":[{"id":"c1","locationId":"loc-1",)" + kConversationTail +
           R"(],"meta":{"total":1,"currentPage":null,"nextPage":null,"prevPage":null,"startAfterId":null,)"
           R"("startAfter":null},"total":1})"},
      {"search_conversations", R"({"locationId":"loc-1","query":"","status":"unread","limit":-5})", "GET",
       "/conversations/search", Reply::json(R"({"conversations":[]})"),
       "/conversations/search?locationId=loc-1&query=&status=unread&limit=-5", get_headers(), "",
       R"({"conversations":[],"meta":null,"total":null})"},
      {"get_messages", R"({"locationId":"loc-1","conversationId":"c1"})", "GET", "/conversations/c1/messages",
       Reply::json(R"({"messages":{"messages":[{"id":"m1","conversationId":"c1"}],"nextPage":false},"x":1})"),
       "/conversations/c1/messages", get_headers(), "",
       R"({"messages":{"lastMessageId":null,"nextPage":false,"messages":[{"id":"m1","conversationId":"c1",)" +
           kMessageNulls + "]}}"},
      {"get_messages", R"({"locationId":"loc-1","conversationId":"a/b?c#d% e","lastMessageId":"x y&z","limit":0})",
       "GET", "/conversations/{}/messages", Reply::json(R"({"messages":{"messages":[]}})"),
       "/conversations/a%2Fb%3Fc%23d%25%20e/messages?lastMessageId=x+y%26z&limit=0", get_headers(), "",
       R"({"messages":{"lastMessageId":null,"nextPage":null,"messages":[]}})"},
      {"get_messages", R"({"locationId":"loc-1","conversationId":"c1","lastMessageId":"","limit":null})", "GET",
       "/conversations/c1/messages", Reply::json(R"({"messages":{"messages":[]}})"),
       "/conversations/c1/messages?lastMessageId=", get_headers(), "",
       R"({"messages":{"lastMessageId":null,"nextPage":null,"messages":[]}})"},
      {"send_message",
       R"({"locationId":"loc-1","request":{"message":"hi \"you\"","type":"SMS","extra":1,"fromNumber":null,"attachments":[]}})",
       "POST", "/conversations/messages", Reply::json(R"({"messageId":"m9","conversationId":"c1"})"),
       "/conversations/messages", json_headers(), R"({"type":"SMS","message":"hi \"you\"","attachments":[]})",
       R"({"message":null,"messageId":"m9"})"},
      {"send_message", R"({"locationId":"loc-1","request":{}})", "POST", "/conversations/messages",
       Reply::json(R"({"message":{"id":"m9","conversationId":"c2"}})"), "/conversations/messages", json_headers(), "{}",
       R"({"message":{"id":"m9","conversationId":"c2",)" + kMessageNulls + R"(,"messageId":null})"},
      {"update_conversation",
       R"({"locationId":"loc-1","conversationId":"c1","request":{"unreadCount":0,"starred":true}})", "PUT",
       "/conversations/c1",
       Reply::json(R"({"conversation":{"id":"c1","locationId":"loc-1","starred":true,)"
                   R"("unreadCount":2,"dateAdded":1705314600500},"id":"c1"})"),
       "/conversations/c1", json_headers(), R"({"starred":true,"unreadCount":0})",
       R"({"conversation":{"id":"c1","locationId":"loc-1",)" + kConversationTail + R"(,"id":"c1"})"},
      {"update_conversation", R"({"locationId":"loc-1","conversationId":"c1","request":{"starred":null}})", "PUT",
       "/conversations/c1", Reply::json("{}"), "/conversations/c1", json_headers(), "{}",
       R"({"conversation":null,"id":null})"},
      {"delete_conversation", R"({"locationId":"loc-1","conversationId":"c1"})", "DELETE", "/conversations/c1",
       Reply::json(R"({"succeded":true,"traceId":"t"})"), "/conversations/c1", get_headers(), "",
       R"({"succeeded":true,"success":null})"},
      {"get_email_message", R"({"locationId":"loc-1","emailMessageId":"e 1/2"})", "GET",
       "/conversations/messages/email/{}",
       Reply::json(R"({"id":"e1","subject":"Hi","to":["a@b.c"],"cc":[],"body":"<p>x</p>","contentType":"text/html"})"),
       "/conversations/messages/email/e%201%2F2", get_headers(), "",
       R"({"id":"e1","altId":null,"threadId":null,"locationId":null,"contactId":null,"conversationId":null,)"
       R"("dateAdded":null,"subject":"Hi","body":"<p>x</p>","direction":null,"status":null,"contentType":"text/html",)"
       R"("attachments":null,"provider":null,"from":null,"to":["a@b.c"],"cc":[],"bcc":null,"replyToMessageId":null,)"
       R"("source":null,"conversationProviderId":null})"},
      {"get_participants", R"({"locationId":"loc-1","conversationId":"c1"})", "GET", "/conversations/c1/participants",
       Reply::json(R"({"participants":[{"name":"Ann","role":"x"}]})"), "/conversations/c1/participants", get_headers(),
       "", R"({"participants":[{"userId":null,"name":"Ann","email":null,"phone":null,"type":null}]})"},
      {"get_participants", R"({"locationId":"loc-1","conversationId":"c1"})", "GET", "/conversations/c1/participants",
       Reply::json("{}"), "/conversations/c1/participants", get_headers(), "", R"({"participants":null})"},
      {"download_recording", R"({"locationId":"loc-1","messageId":"m1"})", "GET",
       "/conversations/messages/m1/locations/loc-1/recording",
       [] {
         // The explicit length 4 keeps the leading NUL byte and what follows it. The bytes are
         // returned as base64 inside a JSON string: (4 + 2) / 3 * 4 = 8 characters plus two
         // quotes. The empty and JSON-looking recordings below are encoded the same way, without
         // being parsed.
         Reply r = Reply::json(std::string("\x00\x01\xff\xfe", 4));
         // A non-JSON content type; the recording is handed on all the same.
         r.content_type = "audio/x-wav";
         return r;
       }(),
       "/conversations/messages/m1/locations/loc-1/recording", get_headers(), "", R"("AAH//g==")"},
      {"download_recording", R"({"locationId":"loc-1","messageId":"m1"})", "GET",
       "/conversations/messages/m1/locations/loc-1/recording", Reply::json(""),
       "/conversations/messages/m1/locations/loc-1/recording", get_headers(), "", R"("")"},
      {"download_recording", R"({"locationId":"loc-1","messageId":"m1"})", "GET",
       "/conversations/messages/m1/locations/loc-1/recording", Reply::json(R"({"a":1})"),
       "/conversations/messages/m1/locations/loc-1/recording", get_headers(), "", R"("eyJhIjoxfQ==")"},
      {"get_transcription", R"({"locationId":"loc-1","messageId":"m1"})", "GET",
       "/conversations/locations/loc-1/messages/m1/transcription",
       Reply::json(R"( [{"sentenceIndex":3,"startTime":1.25,"transcript":"Hello","confidence":1}] )"),
       "/conversations/locations/loc-1/messages/m1/transcription", get_headers(), "",
       R"([{"mediaChannel":null,"sentenceIndex":3.0,"startTime":1.25,"endTime":null,"transcript":"Hello","confidence":1.0}])"},
      {"get_phone_numbers", R"({"locationId":"loc-1"})", "GET", "/phone-system/numbers/location/loc-1",
       Reply::json(R"({"data":{"numbers":[{"sid":"s1","phoneNumber":"+1555","capabilities":{"sms":true}}]}})"),
       "/phone-system/numbers/location/loc-1", get_headers(), "",
       R"({"phoneNumbers":[{"sid":"s1","phoneNumber":"+1555","friendlyName":null,"locationId":null,)"
       R"("subAccountSid":null,"capabilities":{"voice":null,"sms":true,"mms":null},"type":null,)"
       R"("availabilityStatus":null}]})"},
  };
}

// Each case gets a fresh rig, so the request log and the token count start empty. One command run
// must cause exactly one CRM request and exactly one token request.
TEST(ConversationCommands, ExactRequestsAndResults) {
  for (const auto& c : command_cases()) {
    // Names repeat across rows, so the args are traced too.
    SCOPED_TRACE(c.name + " " + c.args);
    CrmRig rig;
    rig.crm.on(c.method, c.route, c.reply);
    auto out = rig.run(c.name, c.args);
    // On failure, out.text holds the error text, which is printed alongside.
    EXPECT_TRUE(out.ok) << out.text;
    EXPECT_EQ(out.text, c.result);
    auto got = rig.crm.requests();
    // ASSERT stops the case before got[0] is read from an empty log.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, c.method);
    EXPECT_EQ(got[0].target, c.target);
    EXPECT_EQ(sent_headers(got[0]), c.headers);
    EXPECT_EQ(got[0].body, c.body);
    // The token for loc-1 is fetched once for the run.
    EXPECT_EQ(rig.account.token_requests("loc-1"), 1u);
  }
}

// Files may be given as objects or as positional arrays [fileName, mimeType, dataBase64]. Each is
// decoded from base64 and written raw into a multipart body, after the three form fields.
TEST(ConversationCommands, UploadSendsTheMultipartBody) {
  CrmRig rig;
  rig.crm.on("POST", "/conversations/messages/upload",
             Reply::json(R"({"uploadedFiles":{"a.png":"https://cdn/a.png"},"traceId":"t"})"));
  // An empty contactId is still sent, as an empty field.
  auto out = rig.run("upload_file_attachments",
                     R"({"locationId":"loc-1","conversationId":"c1","contactId":"","files":[)"
                     R"({"fileName":"a.png","mimeType":"image/png","dataBase64":"iVBORw0KGgo=","size":8},)"
                     R"(["say \"hi\".txt","","QQ=="]]})");
  EXPECT_TRUE(out.ok) << out.text;
  // Only the uploadedFiles map is returned; traceId is dropped.
  EXPECT_EQ(out.text, R"({"a.png":"https://cdn/a.png"})");
  auto got = rig.crm.requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[0].target, "/conversations/messages/upload");
  // A missing header yields "", which then fails the regex match instead of throwing.
  auto type = got[0].header("Content-Type").value_or("");
  std::smatch m;
  // The boundary varies, so it is captured here and used to rebuild the expected body. regex_match
  // requires the whole header to match.
  ASSERT_TRUE(std::regex_match(type, m, std::regex("multipart/form-data; boundary=(Boundary-[0-9a-f]+)"))) << type;
  const std::string b = m[1];
  // The Content-Type compared here carries the same boundary.
  EXPECT_EQ(sent_headers(got[0]),
            (std::vector<std::string>{kBearer, "Version: v3", "Accept: application/json", "Content-Type: " + type}));
  // Parts appear in a fixed order: conversationId, contactId, locationId, then the files in the
  // order given. The PNG data arrives as its eight decoded bytes. Quotes in a filename become %22,
  // and an empty mimeType leaves "Content-Type: " with nothing after it. The last boundary ends
  // with "--".
  EXPECT_EQ(got[0].body, "--" + b + "\r\nContent-Disposition: form-data; name=\"conversationId\"\r\n\r\nc1\r\n" + "--" +
                             b + "\r\nContent-Disposition: form-data; name=\"contactId\"\r\n\r\n\r\n" + "--" + b +
                             "\r\nContent-Disposition: form-data; name=\"locationId\"\r\n\r\nloc-1\r\n" + "--" + b +
                             "\r\nContent-Disposition: form-data; name=\"fileAttachment\"; filename=\"a.png\"\r\n"
                             "Content-Type: image/png\r\n\r\n\x89PNG\r\n\x1a\n\r\n" +
                             "--" + b +
                             "\r\nContent-Disposition: form-data; name=\"fileAttachment\"; "
                             "filename=\"say %22hi%22.txt\"\r\nContent-Type: \r\n\r\nA\r\n" +
                             "--" + b + "--\r\n");
}

// With an empty file list the request still goes out, carrying only the three form fields.
TEST(ConversationCommands, UploadWithoutFilesStillSends) {
  CrmRig rig;
  rig.crm.on("POST", "/conversations/messages/upload", Reply::json(R"({"uploadedFiles":{}})"));
  auto out =
      rig.run("upload_file_attachments", R"({"locationId":"loc-1","conversationId":"","contactId":"k","files":[]})");
  // An empty uploadedFiles map becomes the text "{}".
  EXPECT_EQ(out, commands::Outcome::success("{}"));
  auto got = rig.crm.requests();
  ASSERT_EQ(got.size(), 1u);
  // "multipart/form-data; boundary=" is 30 characters long, so what remains is the boundary.
  std::string b = got[0].header("Content-Type").value_or("").substr(30);
  // An empty conversationId is still sent as an empty part.
  EXPECT_EQ(got[0].body, "--" + b + "\r\nContent-Disposition: form-data; name=\"conversationId\"\r\n\r\n\r\n" + "--" +
                             b + "\r\nContent-Disposition: form-data; name=\"contactId\"\r\n\r\nk\r\n" + "--" + b +
                             "\r\nContent-Disposition: form-data; name=\"locationId\"\r\n\r\nloc-1\r\n" + "--" + b +
                             "--\r\n");
}

// Failures before the CRM is asked: nothing reaches it.
TEST(ConversationCommands, FailuresBeforeAnyCrmRequest) {
  // Refused, while kMaxIdBytes itself is accepted at the end of this test.
  const std::string over(kMaxIdBytes + 1, 'i');  // one byte past the longest id
  // 2 << 20 is 2,097,152 bytes, far past any id bound.
  const std::string huge(2 << 20, 'i');          // 2 MB
  // One byte past the 4096-byte bound on a search query.
  const std::string long_query(4097, 'q');
  // Each case holds a command, its args and the exact failure text. Argument errors name the key
  // and the command, while base64 and media-type errors are passed on bare.
  struct {
    const char* name;
    std::string args;
    std::string text;
  } cases[] = {
      {"get_participants", R"({"conversationId":"c1"})",
       "invalid args `locationId` for command `get_participants`: command get_participants missing required key "
       "locationId"},
      {"get_participants", R"({"locationId":null,"conversationId":"c1"})",
       "invalid args `locationId` for command `get_participants`: invalid type: null, expected a string"},
      {"get_messages", R"({"locationId":"loc-1","conversationId":5,"limit":2.5})",
       "invalid args `conversationId` for command `get_messages`: invalid type: integer `5`, expected a string"},
      {"get_messages", R"({"locationId":"loc-1","conversationId":"c","limit":2.5})",
       "invalid args `limit` for command `get_messages`: invalid type: floating point `2.5`, expected i64"},
      {"search_conversations", R"({"locationId":"loc-1","limit":9223372036854775808})",
       "invalid args `limit` for command `search_conversations`: invalid value: integer `9223372036854775808`, "
       "expected i64"},
      {"search_conversations", R"({"locationId":"loc-1","query":7})",
       "invalid args `query` for command `search_conversations`: invalid type: integer `7`, expected a string"},
      {"send_message", R"({"locationId":"loc-1","request":"hi"})",
       "invalid args `request` for command `send_message`: invalid type: string \"hi\", expected struct "
       "GhlSendMessageRequest"},
      {"send_message", R"({"locationId":"loc-1","request":{"attachments":"a"}})",
       "invalid args `request` for command `send_message`: invalid type: string \"a\", expected a sequence"},
      {"send_message", R"({"locationId":"loc-1","request":{"scheduledTimestamp":1.5}})",
       "invalid args `request` for command `send_message`: invalid type: floating point `1.5`, expected i64"},
      {"send_message", R"({"locationId":"loc-1"})",
       "invalid args `request` for command `send_message`: command send_message missing required key request"},
      {"update_conversation", R"({"locationId":"loc-1","conversationId":"c1","request":{"starred":"yes"}})",
       "invalid args `request` for command `update_conversation`: invalid type: string \"yes\", expected a boolean"},
      {"upload_file_attachments", R"({"locationId":"loc-1","conversationId":"c","contactId":"k","files":[{}]})",
       "invalid args `files` for command `upload_file_attachments`: missing field `fileName`"},
      {"upload_file_attachments", R"({"locationId":"loc-1","conversationId":"c","contactId":"k","files":null})",
       "invalid args `files` for command `upload_file_attachments`: invalid type: null, expected a sequence"},
      // Every file is decoded before a token is asked for.
      {"upload_file_attachments",
       R"({"locationId":"loc-1","conversationId":"c","contactId":"k","files":[)"
       R"({"fileName":"a","mimeType":"t","dataBase64":"QQ=="},{"fileName":"b","mimeType":"t","dataBase64":"QUJD\n"}]})",
       "Invalid symbol 10, offset 4."},
      {"upload_file_attachments",
       R"({"locationId":"loc-1","conversationId":"c","contactId":"k","files":[{"fileName":"a","mimeType":"t","dataBase64":"QQ"}]})",
       "Invalid padding"},
      {"upload_file_attachments",
       R"({"locationId":"loc-1","conversationId":"c","contactId":"k","files":[{"fileName":"a","mimeType":"t","dataBase64":"aGk=\n"}]})",
       "Invalid symbol 10, offset 4."},
      {"upload_file_attachments",
       R"({"locationId":"loc-1","conversationId":"c","contactId":"k","files":[)"
       R"({"fileName":"a","mimeType":"text/plain\r\nX-Injected: 1","dataBase64":""}]})",
       std::string(net::kBadMediaTypeText)},
      // So is every identifier of a path: "." and ".." would leave their
      // segment, an empty one would leave an empty segment.
      {"get_email_message", R"({"locationId":"loc-1","emailMessageId":".."})", refused_identifier_text("..")},
      {"get_email_message", R"({"locationId":"loc-1","emailMessageId":""})", refused_identifier_text("")},
      {"get_participants", R"({"locationId":"loc-1","conversationId":""})", refused_identifier_text("")},
      {"get_messages", R"({"locationId":"loc-1","conversationId":"."})", refused_identifier_text(".")},
      {"update_conversation", R"({"locationId":"loc-1","conversationId":"..","request":{}})",
       refused_identifier_text("..")},
      {"delete_conversation", R"({"locationId":"loc-1","conversationId":""})", refused_identifier_text("")},
      {"download_recording", R"({"locationId":"loc-1","messageId":"."})", refused_identifier_text(".")},
      {"get_transcription", R"({"locationId":"loc-1","messageId":""})", refused_identifier_text("")},
      // The location's own id goes into the token's path and the CRM's.
      {"get_phone_numbers", R"({"locationId":".."})", refused_identifier_text("..")},
      {"search_conversations", R"({"locationId":""})", refused_identifier_text("")},
      {"send_message", R"({"locationId":".","request":{}})", refused_identifier_text(".")},
      // An id too long to be one is refused as any other, wherever it goes:
      // a path, the token's path, a query, a form field.
      {"get_messages", R"({"locationId":"loc-1","conversationId":")" + huge + R"("})", refused_identifier_text(huge)},
      {"get_email_message", R"({"locationId":"loc-1","emailMessageId":")" + over + R"("})",
       refused_identifier_text(over)},
      {"search_conversations", R"({"locationId":")" + huge + R"("})", refused_identifier_text(huge)},
      {"get_messages", R"({"locationId":"loc-1","conversationId":"c","lastMessageId":")" + huge + R"("})",
       refused_identifier_text(huge)},
      {"upload_file_attachments",
       R"({"locationId":"loc-1","conversationId":")" + over + R"(","contactId":"k","files":[]})",
       refused_identifier_text(over)},
      {"upload_file_attachments",
       R"({"locationId":"loc-1","conversationId":"c","contactId":")" + huge + R"(","files":[]})",
       refused_identifier_text(huge)},
      {"search_conversations", R"({"locationId":"loc-1","query":")" + long_query + R"("})",
       "invalid args `query` for command `search_conversations`: a text of at most 4096 bytes is expected, got 4097 "
       "bytes"},
  };
  // A fresh rig per case keeps the request logs of different cases apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.substr(0, 120));
    CrmRig rig;
    // Catch-all answers, so a request that slipped through would still succeed and be counted
    // rather than fail for lack of a route.
    rig.crm.on("GET", "*", Reply::json("{}"));
    rig.crm.on("POST", "*", Reply::json("{}"));
    auto out = rig.run(c.name, c.args);
    EXPECT_EQ(out, commands::Outcome::failure(c.text));
    // For the 2,097,152-byte ids, exact text equality alone would not show that the text was
    // shortened; this bound does.
    EXPECT_LT(out.text.size(), 300u);  // a refused text is repeated only in part
    // Validation happens before any token is fetched, so neither server sees a request.
    EXPECT_EQ(rig.crm.requests().size(), 0u);
    EXPECT_EQ(rig.account.requests().size(), 0u);
  }
  // The longest id is still one.
  CrmRig rig;
  rig.crm.on("GET", "*", Reply::json(R"({"messages":[]})"));
  const std::string longest(kMaxIdBytes, 'i');
  // An id of exactly kMaxIdBytes passes both as a path segment and as a query value.
  EXPECT_TRUE(rig.run("get_messages", R"({"locationId":"loc-1","conversationId":")" + longest +
                                          R"(","lastMessageId":")" + longest + R"("})")
                  .ok);
  // Segment 1 of /conversations/<id>/messages is the id, and it is sent at full length.
  EXPECT_EQ(rig.crm.requests().at(0).segment(1), longest);
}

TEST(ConversationCommands, TokenRefusedByTheAccountServer) {
  CrmRig rig;
  // Replaces the account server's token route with a 403 for any location.
  rig.account.on("GET", "/api/locations/{}/token", Reply::json(R"({"message":"no"})", 403));
  // The failure takes the account server's status, and the CRM is never asked.
  auto out = rig.run("get_phone_numbers", R"({"locationId":"loc-1"})");
  EXPECT_EQ(out, commands::Outcome::failure("HTTP 403: no body"));
  EXPECT_EQ(rig.crm.requests().size(), 0u);
}

// Fixed texts for 401, 403, 404 and 429 whatever their body. A 422 uses its message string, or
// joins an array of them with spaces. Other statuses give "HTTP n: " plus the body, "no body" when
// the body is not UTF-8, and nothing after the colon when it is empty. A non-string message falls
// back to the raw body.
TEST(ConversationCommands, StatusesBecomeTheirTexts) {
  // A CRM reply and the exact failure text it must produce.
  struct {
    Reply reply;
    const char* text;
  } cases[] = {
      {Reply::json(R"({"message":"bad"})", 401), "Unauthorized – check your GHL API token."},
      {Reply::status_only(403), "Forbidden – token lacks required scope."},
      {Reply::json("{}", 404), "Resource not found."},
      {Reply::json(R"({"message":["a","b"]})", 422), "a b"},
      {Reply::json(R"({"message":"Invalid phone"})", 422), "Invalid phone"},
      // An error body that is not UTF-8 has no text; an empty one has the empty text.
      {Reply::json("\xff", 422), "Unprocessable entity."},
      {Reply::status_only(422), ""},
      {Reply::json("", 429), "Rate limit exceeded – retry after a moment."},
      {Reply::json("boom", 500), "HTTP 500: boom"},
      {Reply::json("\xfe\xff", 503), "HTTP 503: no body"},
      {Reply::status_only(503), "HTTP 503: "},
      {Reply::json("{\"message\":5}", 400), "HTTP 400: {\"message\":5}"},
  };
  // Every command maps statuses alike, the one that decodes nothing included.
  const char* commands[][2] = {
      {"search_conversations", R"({"locationId":"loc-1"})"},
      {"get_messages", R"({"locationId":"loc-1","conversationId":"c"})"},
      {"send_message", R"({"locationId":"loc-1","request":{}})"},
      {"update_conversation", R"({"locationId":"loc-1","conversationId":"c","request":{}})"},
      {"delete_conversation", R"({"locationId":"loc-1","conversationId":"c"})"},
      {"upload_file_attachments", R"({"locationId":"loc-1","conversationId":"c","contactId":"k","files":[]})"},
      {"get_email_message", R"({"locationId":"loc-1","emailMessageId":"e"})"},
      {"get_participants", R"({"locationId":"loc-1","conversationId":"c"})"},
      {"download_recording", R"({"locationId":"loc-1","messageId":"m"})"},
      {"get_transcription", R"({"locationId":"loc-1","messageId":"m"})"},
      {"get_phone_numbers", R"({"locationId":"loc-1"})"},
  };
  // One rig serves every case, so its one token is reused across all the rejected calls.
  CrmRig rig;
  for (const auto& c : cases) {
    // The catch-all is re-registered on all four methods per case. The differing texts rely on the
    // newest reply being the one served.
    for (const char* method : {"GET", "POST", "PUT", "DELETE"}) rig.crm.on(method, "*", c.reply);
    for (const auto& cmd : commands) {
      SCOPED_TRACE(std::string(cmd[0]) + " " + c.text);
      // download_recording is included: it decodes nothing, yet it maps error statuses the same
      // way.
      EXPECT_EQ(rig.run(cmd[0], cmd[1]), commands::Outcome::failure(c.text));
    }
  }
  // A rejected token is neither dropped nor renewed.
  EXPECT_EQ(rig.account.token_requests(), 1u);
  // 12 replies times 11 commands gives 132 CRM requests: one per run, with no retry.
  EXPECT_EQ(rig.crm.requests().size(), std::size(cases) * std::size(commands));
}

// An answer that does not fit its record fails as "Decoding failure: " plus the parser's message
// and position. Empty answers, duplicate keys, wrong types and wrong array lengths all fail this
// way. download_recording is absent because it decodes nothing.
TEST(ConversationCommands, AnswersThatDoNotDecode) {
  // A command, its args, the CRM's answer, and the exact failure text.
  struct {
    const char* name;
    const char* args;
    const char* answer;
    const char* text;
  } cases[] = {
      {"search_conversations", R"({"locationId":"loc-1"})", "",
       "Decoding failure: EOF while parsing a value at line 1 column 0"},
      {"search_conversations", R"({"locationId":"loc-1"})", R"({"conversations":[{"id":"a"},{"id":1}]})",
       "Decoding failure: missing field `id` at line 1 column 37"},
      {"get_messages", R"({"locationId":"loc-1","conversationId":"c"})", "  ",
       "Decoding failure: EOF while parsing a value at line 1 column 2"},
      {"get_messages", R"({"locationId":"loc-1","conversationId":"c"})",
       R"({"messages":{"messages":[]},"messages":{"messages":[]}})",
       "Decoding failure: duplicate field `messages` at line 1 column 39"},
      {"get_messages", R"({"locationId":"loc-1","conversationId":"c"})",
       "{\"messages\":{\"messages\":[{\"id\":\"a\"},\n{\"id\":\"b\",\"attachments\":[\"x\",{}]}]}}",
       "Decoding failure: invalid type: map, expected a string at line 2 column 30"},
      {"get_messages", R"({"locationId":"loc-1","conversationId":"c"})", R"({})",
       "Decoding failure: missing field `messages` at line 1 column 2"},
      {"send_message", R"({"locationId":"loc-1","request":{}})", R"({"message":"sent"})",
       "Decoding failure: invalid type: string \"sent\", expected struct GhlMessage at line 1 column 17"},
      {"send_message", R"({"locationId":"loc-1","request":{}})", "",
       "Decoding failure: EOF while parsing a value at line 1 column 0"},
      {"update_conversation", R"({"locationId":"loc-1","conversationId":"c","request":{}})", R"({"conversation":[]})",
       "Decoding failure: expected object at line 1 column 18"},
      {"update_conversation", R"({"locationId":"loc-1","conversationId":"c","request":{}})", "",
       "Decoding failure: EOF while parsing a value at line 1 column 0"},
      {"delete_conversation", R"({"locationId":"loc-1","conversationId":"c"})", "",
       "Decoding failure: EOF while parsing a value at line 1 column 0"},
      {"delete_conversation", R"({"locationId":"loc-1","conversationId":"c"})", R"({"success":"true"})",
       "Decoding failure: invalid type: string \"true\", expected a boolean at line 1 column 17"},
      {"delete_conversation", R"({"locationId":"loc-1","conversationId":"c"})",
       R"({"succeeded":true,"succeeded":true})", "Decoding failure: duplicate field `succeeded` at line 1 column 30"},
      {"upload_file_attachments", R"({"locationId":"loc-1","conversationId":"c","contactId":"k","files":[]})",
       R"({"url":"x"})", "Decoding failure: missing field `uploadedFiles` at line 1 column 11"},
      {"upload_file_attachments", R"({"locationId":"loc-1","conversationId":"c","contactId":"k","files":[]})",
       R"({"uploadedFiles":{"a":"x","b":2}})",
       "Decoding failure: invalid type: integer `2`, expected a string at line 1 column 31"},
      {"upload_file_attachments", R"({"locationId":"loc-1","conversationId":"c","contactId":"k","files":[]})", "",
       "Decoding failure: EOF while parsing a value at line 1 column 0"},
      {"get_email_message", R"({"locationId":"loc-1","emailMessageId":"e"})", R"({"to":"a@b"})",
       "Decoding failure: invalid type: string \"a@b\", expected a sequence at line 1 column 11"},
      {"get_email_message", R"({"locationId":"loc-1","emailMessageId":"e"})", "",
       "Decoding failure: EOF while parsing a value at line 1 column 0"},
      {"get_participants", R"({"locationId":"loc-1","conversationId":"c"})", R"({"participants":[{},null]})",
       "Decoding failure: invalid type: null, expected struct GhlConversationParticipant at line 1 column 24"},
      {"get_participants", R"({"locationId":"loc-1","conversationId":"c"})", "",
       "Decoding failure: EOF while parsing a value at line 1 column 0"},
      {"get_transcription", R"({"locationId":"loc-1","messageId":"m"})", R"({"transcript":["a"]})",
       "Decoding failure: invalid type: sequence, expected a string at line 1 column 15"},
      {"get_transcription", R"({"locationId":"loc-1","messageId":"m"})", R"([[1,2,3]])",
       "Decoding failure: invalid length 3, expected struct GhlTranscriptSentence with 6 elements at line 1 column 8"},
      {"get_transcription", R"({"locationId":"loc-1","messageId":"m"})", "",
       "Decoding failure: EOF while parsing a value at line 1 column 0"},
      {"get_phone_numbers", R"({"locationId":"loc-1"})", R"({"numbers":[{"sid":"a"}],"data":{}})",
       "Decoding failure: missing field `numbers` at line 1 column 34"},
      {"get_phone_numbers", R"({"locationId":"loc-1"})", R"({"data":null})", "Decoding failure: missing field `data`"},
      {"get_phone_numbers", R"({"locationId":"loc-1"})", "",
       "Decoding failure: EOF while parsing a value at line 1 column 0"},
  };
  // The rig is shared; only the reply changes from case to case.
  CrmRig rig;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.answer);
    // The same answer on every method covers the POST, PUT and DELETE commands as well.
    for (const char* method : {"GET", "POST", "PUT", "DELETE"}) rig.crm.on(method, "*", Reply::json(c.answer));
    EXPECT_EQ(rig.run(c.name, c.args), commands::Outcome::failure(c.text));
  }
}

// A record may also come as a JSON array of its fields in order, with missing or null fields
// written as null.
TEST(ConversationCommands, ArrayFormsAreAnswersToo) {
  CrmRig rig;
  // The numbers list comes first in the array; the trailing null fills the rest of the record.
  rig.crm.on("GET", "*", Reply::json(R"([[{"sid":"s"}],null])"));
  EXPECT_EQ(rig.run("get_phone_numbers", R"({"locationId":"loc-1"})").text,
            R"({"phoneNumbers":[{"sid":"s","phoneNumber":null,"friendlyName":null,"locationId":null,)"
            R"("subAccountSid":null,"capabilities":null,"type":null,"availabilityStatus":null}]})");
  // The inner array maps to lastMessageId, nextPage and messages in that order, giving null, true
  // and [].
  rig.crm.on("GET", "*", Reply::json(R"([[null,true,[]]])"));
  EXPECT_EQ(rig.run("get_messages", R"({"locationId":"loc-1","conversationId":"c"})").text,
            R"({"messages":{"lastMessageId":null,"nextPage":true,"messages":[]}})");
}

// Results are not cached between calls, while the token is.
TEST(ConversationCommands, EveryCallAsksTheCrm) {
  CrmRig rig;
  rig.crm.on("GET", "/conversations/search", Reply::json(R"({"conversations":[]})"));
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(rig.run("search_conversations", R"({"locationId":"loc-1"})").ok);
  }
  // Two runs, two CRM requests.
  EXPECT_EQ(rig.crm.count("GET", "/conversations/search"), 2u);
  // The second run reuses the first run's token.
  EXPECT_EQ(rig.account.token_requests(), 1u);
}

// Built by hand instead of with the rig, so that the CRM URL can point at a server that has been
// stopped.
TEST(ConversationCommands, UnreachableCrm) {
  fakes::FakeAccountServer account;
  // Tokens still come from a running fake account server.
  auto store = std::make_shared<TokenStore>(account.base_url(), "fake-session-token");
  fakes::FakeServer gone;
  std::string url = gone.base_url();
  // The URL is kept, but nothing answers at it any longer.
  gone.stop();
  runtime::StateRegistry state;
  // The factory is registered in the state the dispatcher reads it from.
  state.manage(std::make_shared<GhlClientFactory>(
      store, CrmSettings{url, {}, std::chrono::seconds(5), std::chrono::seconds(5)}));
  // A call made of the command name, its parsed args and a default reply.
  commands::Call call{"get_participants", *json::parse(R"({"locationId":"loc-1","conversationId":"c"})"),
                      commands::Reply()};
  auto out = commands::Dispatcher::run(*commands::find_command("get_participants"), call, state, nullptr);
  EXPECT_FALSE(out.ok);
  // Only the prefix is checked; the rest of the text depends on how the connection failed.
  EXPECT_EQ(out.text.rfind("Network error: ", 0), 0u) << out.text;
}

}  // namespace
}  // namespace kz::ghl
