// Messages: strict fields, the lenient meta block, pages, send answers and
// the send request.
#include <gtest/gtest.h>

#include "ghl/record_cases.hpp"
#include "ghl/services/conversations/message.hpp"

namespace kz::ghl {
namespace {

using testing::Case;

// This is the written form of a message carrying only the id "m". All 21 fields appear in the
// writer's fixed order, null when unset, so each expected output is this text with values swapped
// in.
const std::string kEmptyMessage =
    R"({"id":"m","conversationId":null,"type":null,"body":null,"direction":null,"status":null,"dateAdded":null,)"
    R"("dateUpdated":null,"userId":null,"attachments":null,"messageType":null,"source":null,"contentType":null,)"
    R"("meta":null,"subject":null,"html":null,"emailMessageId":null,"from":null,"to":null,"locationId":null,)"
    R"("contactId":null})";

// This is the same substitution as in the conversation tests, applied to kEmptyMessage. The text
// "key":null is found and its null is replaced by the given JSON.
std::string with(const std::string& key, const std::string& value) {
  std::string s = kEmptyMessage;
  std::string from = "\"" + key + "\":null";
  auto at = s.find(from);
  EXPECT_NE(at, std::string::npos) << key;
  s.replace(at, from.size(), "\"" + key + "\":" + value);
  return s;
}

// The empty message with several keys set.
std::string with_all(std::initializer_list<std::pair<std::string, std::string>> values) {
  // Replacements run in the order given, on one growing string, and each takes the first
  // "key":null it finds. A key listed after meta whose null also appears inside the inserted meta
  // value, such as subject, would change the copy inside meta. A key listed twice fails its second
  // lookup.
  std::string s = kEmptyMessage;
  for (const auto& [key, value] : values) {
    std::string from = "\"" + key + "\":null";
    auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << key;
    s.replace(at, from.size(), "\"" + key + "\":" + value);
  }
  return s;
}

// A message read out of a send answer, and its written form.
void expect_messages(std::span<const Case> cases) {
  // Each input is read as the message of a send answer, so error columns also count the 11
  // characters of {"message":. For example, {"body":"b"} is 12 characters long, and its missing-id
  // error points at column 23, its closing brace. A successful read is compared with the expected
  // message followed by "messageId":null.
  for (const Case& c : cases) {
    std::string body = std::string(R"({"message":)") + c.input + "}";
    auto r = json::decode<GhlMessageResponse>(body);
    if (r.ok())
      EXPECT_EQ(json::to_json(*r), std::string(R"({"message":)") + c.expect + R"(,"messageId":null})") << c.input;
    else EXPECT_EQ(r.error().message, c.expect) << c.input;
  }
}

// A wrong type fails the read here instead of turning null. type must be a JSON integer within
// i64. dateAdded is text kept exactly as sent, with no date reading. attachments is a list of
// texts. id is required and may not be null. A repeated key fails even when its first value was
// null, while unknown keys, including Body with its capital B, are skipped.
TEST(Message, FieldsAreReadStrictly) {
  const std::string type3 = with("type", "3");
  const std::string date = with("dateAdded", R"("2024-01-15 10:30")");
  const std::string att = with("attachments", "[]");
  const std::string att2 = with("attachments", R"(["u1","u2"])");
  const Case cases[] = {
      {R"({"id":"m"})", kEmptyMessage.c_str()},
      {R"({"id":"m","type":3})", type3.c_str()},
      {R"({"id":"m","dateAdded":"2024-01-15 10:30"})", date.c_str()},
      {R"({"id":"m","attachments":[]})", att.c_str()},
      {R"({"id":"m","attachments":null})", kEmptyMessage.c_str()},
      {R"({"id":"m","attachments":["u1","u2"]})", att2.c_str()},
      {R"({"id":"m","x":{"deep":[{"a":[1,2]},null]},"Body":"b"})", kEmptyMessage.c_str()},
      {R"({"body":"b"})", "missing field `id` at line 1 column 23"},
      {R"({"id":null})", "invalid type: null, expected a string at line 1 column 21"},
      {R"({"id":5})", "invalid type: integer `5`, expected a string at line 1 column 18"},
      {R"({"id":"m","type":"3"})", "invalid type: string \"3\", expected i64 at line 1 column 31"},
      {R"({"id":"m","type":3.0})", "invalid type: floating point `3.0`, expected i64 at line 1 column 31"},
      {R"({"id":"m","type":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 47"},
      {R"({"id":"m","dateAdded":1705314600500})",
       "invalid type: integer `1705314600500`, expected a string at line 1 column 46"},
      {R"({"id":"m","attachments":[1]})", "invalid type: integer `1`, expected a string at line 1 column 37"},
      {R"({"id":"m","attachments":"u"})", "invalid type: string \"u\", expected a sequence at line 1 column 38"},
      {R"({"id":"m","body":"a","body":"b"})", "duplicate field `body` at line 1 column 39"},
      {R"({"id":"m","body":null,"body":"b"})", "duplicate field `body` at line 1 column 40"},
      {R"({"id":"m","meta":{},"meta":{}})", "duplicate field `meta` at line 1 column 38"},
      {R"("m")", "invalid type: string \"m\", expected struct GhlMessage at line 1 column 14"},
  };
  expect_messages(cases);
}

// Only the meta block is lenient. callDuration takes a digit string ("42" gives 42) and turns a
// fractional number into null. callStatus takes numbers and booleans and writes them as text (200
// gives "200"). meta itself must still be an object or null, and it is always written with email,
// callDuration and callStatus. An email block lacking bcc writes it as null, and the block's
// unknown keys are dropped.
TEST(Message, MetaIsReadLeniently) {
  const std::string empty = with("meta", R"({"email":null,"callDuration":null,"callStatus":null})");
  const std::string call = with("meta", R"({"email":null,"callDuration":42,"callStatus":"200"})");
  const std::string call2 = with("meta", R"({"email":null,"callDuration":null,"callStatus":"true"})");
  // The message without an e-mail id of its own takes the block's first one.
  std::string mail = with(
      "meta", R"({"email":{"messageIds":["i"],"subject":"s","from":"f","to":["t"],"cc":[],"bcc":null,"direction":"d"},)"
              R"("callDuration":null,"callStatus":null})");
  // 21 is the length of "emailMessageId":null. The expected id is "i", the first of the block's
  // messageIds, because the input gives the message no id of its own.
  mail.replace(mail.find(R"("emailMessageId":null)"), 21, R"("emailMessageId":"i")");
  // This is the expected form for the repeated-key case: subject "second" and the later
  // callDuration "7", read as 7.
  const std::string mail2 = with(
      "meta",
      R"({"email":{"messageIds":null,"subject":"second","from":null,"to":null,"cc":null,"bcc":null,"direction":null},)"
      R"("callDuration":7,"callStatus":null})");
  const Case cases[] = {
      {R"({"id":"m","meta":null})", kEmptyMessage.c_str()},
      {R"({"id":"m","meta":{}})", empty.c_str()},
      {R"({"id":"m","meta":{"callDuration":"42","callStatus":200}})", call.c_str()},
      {R"({"id":"m","meta":{"callDuration":4.5,"callStatus":true}})", call2.c_str()},
      // An e-mail block that does not read is dropped; the message still reads.
      {R"({"id":"m","meta":{"email":"x"}})", empty.c_str()},
      {R"({"id":"m","meta":{"email":{"to":"t"}}})", empty.c_str()},
      {R"({"id":"m","meta":{"email":null}})", empty.c_str()},
      {R"({"id":"m","meta":{"email":[1,2,3,4,5,6,7]}})", empty.c_str()},
      {R"({"id":"m","meta":{"email":{"messageIds":["i"],"subject":"s","from":"f","to":["t"],"cc":[],"direction":"d","x":{}}}})",
       mail.c_str()},
      // Inside the meta a repeated key keeps its later value.
      {R"({"id":"m","meta":{"callDuration":1,"email":{"subject":"first","subject":"second"},"callDuration":"7"}})",
       mail2.c_str()},
      {R"({"id":"m","meta":"x"})", "expected object at line 1 column 31"},
      {R"({"id":"m","meta":5})", "expected object at line 1 column 29"},
      {R"({"id":"m","meta":[]})", "expected object at line 1 column 30"},
      {R"({"id":"m","meta":{"a":tru}})", "expected ident at line 1 column 37"},
      // A meta object is checked whole, the text of keys it does not use included;
      // a meta of another kind, and text outside the meta, only for their syntax.
      {"{\"id\":\"m\",\"meta\":{\"x\":\"\xff\"}}", "invalid unicode code point at line 1 column 35"},
      {"{\"id\":\"m\",\"meta\":{\"callStatus\":[\"\xff\"]}}", "invalid unicode code point at line 1 column 45"},
      {"{\"id\":\"m\",\"meta\":\"\xff\"}", "expected object at line 1 column 31"},
      {"{\"id\":\"m\",\"x\":\"\xff\",\"meta\":{}}", empty.c_str()},
  };
  expect_messages(cases);
}

// emailMessageId comes from the message's own key when present. Otherwise it comes from the first
// messageIds entry in meta.email, or in meta.email.email. The ids are read apart from the block: a
// block that fails is written as null yet still supplies its ids. An empty list, an empty text or
// a list holding a non-text leaves the id null, with the block kept.
TEST(Message, EmailIdFromTheMeta) {
  const std::string empty_mail =
      R"({"email":{"messageIds":null,"subject":null,"from":null,"to":null,"cc":null,"bcc":null,"direction":null},)"
      R"("callDuration":null,"callStatus":null})";
  const std::string ids = R"({"email":{"messageIds":["e1","e2"],"subject":null,"from":null,"to":null,"cc":null,)"
                          R"("bcc":null,"direction":null},"callDuration":null,"callStatus":null})";
  const std::string no_mail = R"({"email":null,"callDuration":null,"callStatus":null})";
  // The outer email object has none of its known keys, so it is written with all fields null,
  // while its nested ids still give e1.
  const std::string nested = with_all({{"meta", empty_mail}, {"emailMessageId", R"("e1")"}});
  const std::string listed = with_all({{"meta", ids}, {"emailMessageId", R"("e1")"}});
  const std::string own = with_all({{"meta", ids}, {"emailMessageId", R"("own")"}});
  // The block is null because "to" is not a list, yet e1 is still taken from its ids.
  const std::string unread_block = with_all({{"meta", no_mail}, {"emailMessageId", R"("e1")"}});
  const std::string none = with("meta", empty_mail);
  const std::string none_listed = with("meta", R"({"email":{"messageIds":[],"subject":null,"from":null,"to":null,)"
                                               R"("cc":null,"bcc":null,"direction":null},"callDuration":null,)"
                                               R"("callStatus":null})");
  // callDuration 120 is kept, and e1 comes from the doubly nested ids. The outer email object has
  // no known keys, so all of them are written as null.
  const std::string documented =
      with_all({{"meta", R"({"email":{"messageIds":null,"subject":null,"from":null,"to":null,"cc":null,"bcc":null,)"
                         R"("direction":null},"callDuration":120,"callStatus":null})"},
                {"emailMessageId", R"("e1")"}});
  // When two email keys appear, only the later block counts, both for the block and for the id.
  // later gives e2, unnamed keeps the later subject with no id, and dropped has both null.
  const std::string dropped = with("meta", no_mail);
  const std::string later = with_all({{"meta", empty_mail}, {"emailMessageId", R"("e2")"}});
  const std::string unnamed =
      with("meta", R"({"email":{"messageIds":null,"subject":"s","from":null,"to":null,"cc":null,"bcc":null,)"
                   R"("direction":null},"callDuration":null,"callStatus":null})");
  const Case cases[] = {
      // The documented example nests the block once more.
      {R"({"id":"m","meta":{"callDuration":120,"email":{"email":{"messageIds":["e1","e2"]}}}})", documented.c_str()},
      {R"({"id":"m","meta":{"email":{"email":{"messageIds":["e1"]},"x":1}}})", nested.c_str()},
      {R"({"id":"m","meta":{"email":{"messageIds":["e1","e2"]}}})", listed.c_str()},
      // The message's own id wins.
      {R"({"id":"m","emailMessageId":"own","meta":{"email":{"messageIds":["e1","e2"]}}})", own.c_str()},
      // A block that does not read is dropped, but its ids still name the e-mail.
      {R"({"id":"m","meta":{"email":{"messageIds":["e1"],"to":"x"}}})", unread_block.c_str()},
      {R"({"id":"m","meta":{"email":{"messageIds":[]}}})", none_listed.c_str()},
      {R"({"id":"m","meta":{"email":{"email":{"messageIds":[""]}}}})", none.c_str()},
      {R"({"id":"m","meta":{"email":{"email":{"messageIds":["e1",2]}}}})", none.c_str()},
      // The later of two blocks names the e-mail, or leaves it unnamed.
      {R"({"id":"m","meta":{"email":{"messageIds":["e1"]},"email":{"email":{"messageIds":["e2"]}}}})", later.c_str()},
      {R"({"id":"m","meta":{"email":{"messageIds":["e1"]},"email":{"subject":"s"}}})", unnamed.c_str()},
      {R"({"id":"m","meta":{"email":{"messageIds":["e1"]},"email":null}})", dropped.c_str()},
  };
  expect_messages(cases);
}

// A message may also arrive as an array of exactly 21 values in the written order. An object given
// there for meta still reads leniently and gains its null keys. Columns include the 11-character
// prefix: the 20-value array is 100 characters long, so its length error sits at column 111, its
// closing bracket.
TEST(Message, ArrayForm) {
  const std::string full =
      R"({"id":"m","conversationId":"c","type":1,"body":"b","direction":"d","status":"s","dateAdded":"da",)"
      R"("dateUpdated":"du","userId":"u","attachments":["a"],"messageType":"mt","source":"so","contentType":"ct",)"
      R"("meta":{"email":null,"callDuration":null,"callStatus":"x"},"subject":"su","html":"h","emailMessageId":"e",)"
      R"("from":"f","to":"t","locationId":"l","contactId":"co"})";
  // values has no closing bracket, so the whole and trailing-comma inputs can both be built from
  // it.
  const std::string values =
      R"(["m","c",1,"b","d","s","da","du","u",["a"],"mt","so","ct",{"callStatus":"x"},"su","h","e","f","t","l","co")";
  const std::string twenty =
      R"(["m",null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null])";
  const std::string twenty_two =
      R"(["m",null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null])";
  const std::string whole = values + "]";
  const std::string comma = values + ",]";
  const Case cases[] = {
      {whole.c_str(), full.c_str()},
      {twenty.c_str(), "invalid length 20, expected struct GhlMessage with 21 elements at line 1 column 111"},
      {twenty_two.c_str(), "trailing characters at line 1 column 117"},
      {comma.c_str(), "trailing comma at line 1 column 119"},
  };
  expect_messages(cases);
}

// An answer comes in two shapes and is always written nested. In the nested shape, messages holds
// a page object or a page array of lastMessageId, nextPage and messages, and top-level page keys
// are skipped unchecked. In the flat shape, messages holds the message list and the answer's own
// lastMessageId and nextPage form the page. Those keys are then checked, so a text nextPage or a
// repeated key fails. traceId and other unknown keys are ignored.
TEST(Message, Pages) {
  // This page has one bare message, lastMessageId "m" and nextPage true. one_bare holds the same
  // message with both page fields null.
  const std::string one = R"({"messages":{"lastMessageId":"m","nextPage":true,"messages":[)" + kEmptyMessage + "]}}";
  const std::string one_bare =
      R"({"messages":{"lastMessageId":null,"nextPage":null,"messages":[)" + kEmptyMessage + "]}}";
  const Case cases[] = {
      {R"({"messages":{"messages":[]}})", R"({"messages":{"lastMessageId":null,"nextPage":null,"messages":[]}})"},
      {R"({"traceId":"t","messages":{"messages":[{"id":"m"}],"nextPage":true,"lastMessageId":"m","x":1}})",
       one.c_str()},
      {R"({"messages":{"nextPage":null,"messages":[]}})",
       R"({"messages":{"lastMessageId":null,"nextPage":null,"messages":[]}})"},
      {R"({"messages":{}})", "missing field `messages` at line 1 column 14"},
      {R"({})", "missing field `messages` at line 1 column 2"},
      {R"({"messages":{"messages":[],"nextPage":"true"}})",
       "invalid type: string \"true\", expected a boolean at line 1 column 44"},
      {R"({"messages":{"messages":[],"nextPage":1}})",
       "invalid type: integer `1`, expected a boolean at line 1 column 39"},
      {R"({"messages":{"messages":[{"id":"a"},{"body":"b"}]}})", "missing field `id` at line 1 column 48"},
      {R"({"messages":{"messages":[null]}})", "invalid type: null, expected struct GhlMessage at line 1 column 29"},
      {R"({"messages":{"messages":null}})", "invalid type: null, expected a sequence at line 1 column 28"},
      {R"({"messages":null})", "invalid type: null, expected struct GhlMessagesPage at line 1 column 16"},
      {R"({"messages":{"messages":[]},"messages":{"messages":[]}})", "duplicate field `messages` at line 1 column 39"},
      {R"({"messages":{"messages":[],"messages":[]}})", "duplicate field `messages` at line 1 column 38"},
      {R"([[null,false,[]]])", R"({"messages":{"lastMessageId":null,"nextPage":false,"messages":[]}})"},
      {R"([])", "invalid length 0, expected struct GhlMessagesResponse with 1 element at line 1 column 2"},
      {R"([[null]])", "invalid length 1, expected struct GhlMessagesPage with 3 elements at line 1 column 7"},
      // Beside a nested page the page's keys at the top are skipped, whatever they hold.
      {R"({"nextPage":"yes","lastMessageId":1,"messages":{"messages":[]},"nextPage":2})",
       R"({"messages":{"lastMessageId":null,"nextPage":null,"messages":[]}})"},
      // A nested page in array form reads as before.
      {R"({"messages":[null,true,[]]})", R"({"messages":{"lastMessageId":null,"nextPage":true,"messages":[]}})"},
      // The documented flat page: the answer itself is the page.
      {R"({"lastMessageId":"m","nextPage":true,"messages":[{"id":"m"}],"traceId":"t"})", one.c_str()},
      {R"({"messages":[{"id":"m"}],"x":{"y":[]},"nextPage":true,"lastMessageId":"m"})", one.c_str()},
      {R"({"messages":[]})", R"({"messages":{"lastMessageId":null,"nextPage":null,"messages":[]}})"},
      {R"({"messages":[],"nextPage":false,"lastMessageId":null})",
       R"({"messages":{"lastMessageId":null,"nextPage":false,"messages":[]}})"},
      {R"({"messages":[["m",null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null]]})",
       one_bare.c_str()},
      {R"({"nextPage":"yes","messages":[]})", "invalid type: string \"yes\", expected a boolean at line 1 column 32"},
      {R"({"lastMessageId":"a","messages":[],"lastMessageId":"b"})",
       "duplicate field `lastMessageId` at line 1 column 55"},
      {R"({"messages":[{"id":"a"},{"body":"b"}]})", "missing field `id` at line 1 column 36"},
      {R"({"messages":[{"id":"a"}],"messages":[]})", "duplicate field `messages` at line 1 column 36"},
  };
  testing::expect_answers<GhlMessagesResponse>(cases);
}

// Both members of a send answer are optional and nullable, and the unknown msg key is skipped.
// message must be an object, and the array form needs exactly two values.
TEST(Message, SendAnswers) {
  const std::string sent = R"({"message":)" + with("conversationId", R"("c")") + R"(,"messageId":"m"})";
  const Case cases[] = {
      {R"({})", R"({"message":null,"messageId":null})"},
      {R"({"message":{"id":"m","conversationId":"c"},"messageId":"m","msg":"ok"})", sent.c_str()},
      {R"({"message":null,"messageId":null})", R"({"message":null,"messageId":null})"},
      {R"({"message":"sent"})", "invalid type: string \"sent\", expected struct GhlMessage at line 1 column 17"},
      {R"({"messageId":"a","messageId":"b"})", "duplicate field `messageId` at line 1 column 29"},
      {R"({"messageId":1})", "invalid type: integer `1`, expected a string at line 1 column 14"},
      {R"([null])", "invalid length 1, expected struct GhlMessageResponse with 2 elements at line 1 column 6"},
  };
  testing::expect_answers<GhlMessageResponse>(cases);
}

TEST(Message, SendRequests) {
  const Case cases[] = {
      {R"({})", "{}"},
      {R"({"type":"SMS","message":"hi","fromNumber":null})", R"({"type":"SMS","message":"hi"})"},
      {R"({"toNumber":"+1555","type":"SMS"})", R"({"type":"SMS","toNumber":"+1555"})"},
      {R"({"message":"m","type":"Email","extra":{"a":1}})", R"({"type":"Email","message":"m"})"},
      {R"({"emailCc":[]})", R"({"emailCc":[]})"},
      {R"({"subject":""})", R"({"subject":""})"},
      {R"({"TYPE":"SMS","other":[1,{}]})", "{}"},
      {R"({"scheduledTimestamp":-5})", R"({"scheduledTimestamp":-5})"},
      {R"({"toNumber":"t","fromNumber":"f","replyMessageId":"r","threadId":"th","appointmentId":"ap","userId":"u",)"
       R"("scheduledTimestamp":9223372036854775807,"attachments":["x"],"emailBcc":["b"],"emailCc":["c"],)"
       R"("emailFrom":"ef","emailTo":"et","html":"<p>","subject":"s","conversationId":"cv","contactId":"ct",)"
       R"("message":"m","type":"Email"})",
       R"({"type":"Email","message":"m","contactId":"ct","conversationId":"cv","subject":"s","html":"<p>",)"
       R"("emailTo":"et","emailFrom":"ef","emailCc":["c"],"emailBcc":["b"],"attachments":["x"],)"
       R"("scheduledTimestamp":9223372036854775807,"userId":"u","appointmentId":"ap","threadId":"th",)"
       R"("replyMessageId":"r","fromNumber":"f","toNumber":"t"})"},
      {R"({"message":"q\" b\\ \b\t\n\f\r\u0001\u001f\u007f é €"})",
       "{\"message\":\"q\\\" b\\\\ \\b\\t\\n\\f\\r\\u0001\\u001f\x7f é €\"}"},
      {R"({"emailCc":"a@b"})", "invalid type: string \"a@b\", expected a sequence"},
      {R"({"emailBcc":["a",null]})", "invalid type: null, expected a string"},
      {R"({"contactId":5})", "invalid type: integer `5`, expected a string"},
      {R"({"scheduledTimestamp":1.5})", "invalid type: floating point `1.5`, expected i64"},
      {R"({"scheduledTimestamp":5.0})", "invalid type: floating point `5.0`, expected i64"},
      {R"({"scheduledTimestamp":1e3})", "invalid type: floating point `1000.0`, expected i64"},
      {R"({"scheduledTimestamp":"5"})", "invalid type: string \"5\", expected i64"},
      {R"({"scheduledTimestamp":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
      {R"(["SMS","m",null,null,null,null,null,null,null,null,null,null,null,null,null,null,null])",
       "invalid length 17, expected struct GhlSendMessageRequest with 18 elements"},
      {R"([null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null])", "{}"},
      {R"(["SMS",null,null,null,null,null,null,null,null,null,null,-1,null,null,null,null,null,"to"])",
       R"({"type":"SMS","scheduledTimestamp":-1,"toNumber":"to"})"},
      {R"([null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null])",
       "invalid length 19, expected fewer elements in array"},
      {R"("hello")", "invalid type: string \"hello\", expected struct GhlSendMessageRequest"},
      {R"(null)", "invalid type: null, expected struct GhlSendMessageRequest"},
  };
  testing::expect_arguments<GhlSendMessageRequest>(cases);
}

// The request is read through a parsed value, written with to_body and decoded again. The two
// reads must compare equal, so the body keeps every field from_value kept, with the unknown zz
// gone.
TEST(Message, SendRequestRoundTrips) {
  auto v = json::parse(R"({"type":"SMS","emailCc":[],"attachments":["a","b"],"scheduledTimestamp":0,"zz":1})");
  ASSERT_TRUE(v.ok());
  auto r = json::from_value<GhlSendMessageRequest>(*v);
  ASSERT_TRUE(r.ok());
  auto again = json::decode<GhlSendMessageRequest>(json::to_body(*r));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *r);
  // An empty emailCc must come back as an empty list and an absent emailBcc as empty, because
  // writing leaves out only missing fields.
  EXPECT_EQ(again->email_cc, std::vector<std::string>{});
  EXPECT_FALSE(again->email_bcc.has_value());
}

}  // namespace
}  // namespace kz::ghl
