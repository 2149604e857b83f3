// Conversations: lenient field reading, the search and update answers, the
// update request and the delete answer.
#include <gtest/gtest.h>

#include "ghl/record_cases.hpp"
#include "ghl/services/conversations/conversation.hpp"

namespace kz::ghl {
namespace {

using testing::Case;

const std::string kEmpty =
    R"({"id":"a","locationId":null,"contactId":null,"type":null,"unreadCount":null,"lastMessageBody":null,)"
    R"("lastMessageType":null,"lastMessageDate":null,"lastMessageDirection":null,"lastOutboundMessageAction":null,)"
    R"("starred":null,"inbox":null,"assignedTo":null,"userId":null,"fullName":null,"contactName":null,"phone":null,)"
    R"("email":null,"dateUpdated":null,"dateAdded":null,"followers":null,"mentions":null,)"
    R"("isLastMessageInternalComment":null})";

// The empty conversation with one key's value replaced.
std::string with(const std::string& key, const std::string& value) {
  std::string s = kEmpty;
  // The key is matched with its quotes and its null value, so only a field still null in kEmpty
  // can be set; with("starred", "true") turns "starred":null into "starred":true.
  std::string from = "\"" + key + "\":null";
  auto at = s.find(from);
  // A key that is absent from kEmpty fails the test here, and the key is named in the message.
  EXPECT_NE(at, std::string::npos) << key;
  s.replace(at, from.size(), "\"" + key + "\":" + value);
  return s;
}

// Every case must decode, because in a conversation a value of the wrong shape becomes null
// instead of failing. dateAdded takes ISO text, a digit string or an integer, and it is written as
// epoch milliseconds: in "2024-01-15T10:30:00.5Z" the .5 second adds 500, giving 1705314600500.
// lastMessageDate takes the digit string but not the ISO text. A fractional number is refused
// wherever an integer is read. For booleans, 1 and -1 read as true and 0 as false. A list holding
// a null is dropped whole, and a number given for phone is written as text.
TEST(Conversation, FieldsAreReadLeniently) {
  // member is the JSON placed after the id with no leading comma, and it may hold two members. key
  // is the field whose null in kEmpty changes. written is the JSON expected in its place.
  struct FieldCase {
    const char* member;  // as sent, after "id"
    const char* key;
    const char* written;
  };
  const FieldCase cases[] = {
      {R"("dateAdded":"2024-01-15T10:30:00.5Z")", "dateAdded", "1705314600500"},
      {R"("dateAdded":"1705314600500")", "dateAdded", "1705314600500"},
      {R"("dateAdded":1705314600500)", "dateAdded", "1705314600500"},
      {R"("dateUpdated":"2024-01-15T10:30:00+05:30")", "dateUpdated", "1705314600000"},
      {R"("dateUpdated":1705314600500.0)", "dateUpdated", "null"},
      {R"("lastMessageDate":"2024-01-15T10:30:00Z")", "lastMessageDate", "null"},
      {R"("lastMessageDate":"1705314600500")", "lastMessageDate", "1705314600500"},
      {R"("starred":1)", "starred", "true"},
      {R"("starred":0)", "starred", "false"},
      {R"("starred":"true")", "starred", "null"},
      {R"("inbox":true)", "inbox", "true"},
      {R"("isLastMessageInternalComment":-1)", "isLastMessageInternalComment", "true"},
      {R"("unreadCount":"3")", "unreadCount", "3"},
      {R"("unreadCount":3.0)", "unreadCount", "null"},
      {R"("followers":["u1",null])", "followers", "null"},
      {R"("followers":[])", "followers", "[]"},
      {R"("mentions":["a","b"])", "mentions", R"(["a","b"])"},
      {R"("phone":15550100)", "phone", R"("15550100")"},
      {R"("email":null)", "email", "null"},
      {R"("fullName":{"first":"A"})", "fullName", "null"},
      {R"("contactName":"A","contactName":"B")", "contactName", R"("B")"},
      {R"("lastMessageBody":"line\n\"q\"\u0001")", "lastMessageBody", R"("line\n\"q\"\u0001")"},
  };
  for (const auto& c : cases) {
    // Since the member follows "id":"a", the written conversation matches kEmpty except for the
    // named key.
    std::string body = std::string(R"({"conversations":[{"id":"a",)") + c.member + "}]}";
    auto r = json::decode<GhlConversationsResponse>(body);
    ASSERT_TRUE(r.ok()) << body << ": " << r.error().message;
    // meta and total are written as null when the answer omits them, so every expected text ends
    // with both.
    EXPECT_EQ(json::to_json(*r), R"({"conversations":[)" + with(c.key, c.written) + R"(],"meta":null,"total":null})")
        << c.member;
  }
}

// The input gives the fields in reverse order, opens with an unknown key holding nested arrays and
// objects, and uses an empty id. The output shows one fixed writing order whatever the input
// order, drops the unknown key, and accepts an empty text as an id.
TEST(Conversation, EveryFieldIsWrittenInOrder) {
  const char* body = R"({"conversations":[{"zz":{"nested":[1,{"x":null}]},
      "isLastMessageInternalComment":false,"mentions":[],"followers":["f"],"dateAdded":2,"dateUpdated":1,
      "email":"e","phone":"p","contactName":"cn","fullName":"fn","userId":"u","assignedTo":"as","inbox":false,
      "starred":true,"lastOutboundMessageAction":"manual","lastMessageDirection":"inbound","lastMessageDate":5,
      "lastMessageType":"TYPE_SMS","lastMessageBody":"hi","unreadCount":4,"type":"TYPE_PHONE","contactId":"c",
      "locationId":"l","id":""}]})";
  auto r = json::decode<GhlConversationsResponse>(body);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(
      json::to_json(*r),
      R"({"conversations":[{"id":"","locationId":"l","contactId":"c","type":"TYPE_PHONE","unreadCount":4,)"
      R"("lastMessageBody":"hi","lastMessageType":"TYPE_SMS","lastMessageDate":5,"lastMessageDirection":"inbound",)"
      R"("lastOutboundMessageAction":"manual","starred":true,"inbox":false,"assignedTo":"as","userId":"u",)"
      R"("fullName":"fn","contactName":"cn","phone":"p","email":"e","dateUpdated":1,"dateAdded":2,)"
      R"("followers":["f"],"mentions":[],"isLastMessageInternalComment":false}],"meta":null,"total":null})");
}

// The answer's own members are strict, unlike a conversation's fields. total must be a JSON
// integer, and a repeated top-level or meta key fails. A conversation without a string id fails
// the whole answer at its closing brace. In the first bad case, the prefix and {"id":"a"}, take 29
// characters, so {"x":1} ends at column 36.
TEST(Conversation, SearchAnswers) {
  // The id is first 7 and then "a". The later id wins, so the read succeeds and type "x" is kept.
  const std::string two_later = R"({"conversations":[)" + with("type", R"("x")") + R"(],"meta":null,"total":null})";
  // Two conversations are read in order with total 2, and the unknown top-level key "other" leaves
  // no trace.
  const std::string two =
      R"({"conversations":[)" + with("type", R"("x")") + "," + kEmpty + R"(],"meta":null,"total":2})";
  // An answer may also be a three-element array of conversations, meta and total. [[],null,7]
  // reads as total 7, and any other length fails. A meta object is written with all six of its
  // fields, and unknown keys such as zz are dropped.
  const Case cases[] = {
      {R"({"conversations":[]})", R"({"conversations":[],"meta":null,"total":null})"},
      {R"({"conversations":[{"id":"a","type":"x"},{"id":"a"}],"total":2,"other":[1]})", two.c_str()},
      {R"({"conversations":[],"meta":{"total":3,"nextPage":"p","zz":1},"total":null})",
       R"({"conversations":[],"meta":{"total":3,"currentPage":null,"nextPage":"p","prevPage":null,)"
       R"("startAfterId":null,"startAfter":null},"total":null})"},
      // One bad conversation fails the whole answer, at the end of its value.
      {R"({"conversations":[{"id":"a"},{"x":1}]})", "missing field `id` at line 1 column 36"},
      {R"({"conversations":[{"id":7}]})", "missing field `id` at line 1 column 26"},
      {R"({"conversations":[{"id":null}]})", "missing field `id` at line 1 column 29"},
      // A repeated key keeps its later value, the id's included.
      {R"({"conversations":[{"id":"a","id":7}]})", "missing field `id` at line 1 column 35"},
      {R"({"conversations":[{"id":7,"type":"x","id":"a"}]})", two_later.c_str()},
      {R"({"conversations":["a"]})", "expected object at line 1 column 21"},
      {R"({"conversations":[5]})", "expected object at line 1 column 19"},
      {R"({"conversations":[null]})", "expected object at line 1 column 22"},
      {R"({"conversations":[[]]})", "expected object at line 1 column 20"},
      {R"({"total":1})", "missing field `conversations` at line 1 column 11"},
      {R"({"conversations":null})", "invalid type: null, expected a sequence at line 1 column 21"},
      {R"({"conversations":[],"total":12.0})", "invalid type: floating point `12.0`, expected i64 at line 1 column 32"},
      {R"({"conversations":[],"total":"12"})", "invalid type: string \"12\", expected i64 at line 1 column 32"},
      {R"({"conversations":[],"total":12})", R"({"conversations":[],"meta":null,"total":12})"},
      {R"({"conversations":[],"conversations":[]})", "duplicate field `conversations` at line 1 column 36"},
      {R"({"conversations":[],"meta":null,"meta":null})", "duplicate field `meta` at line 1 column 39"},
      {R"({"conversations":[],"meta":{"total":"3"}})", "invalid type: string \"3\", expected i64 at line 1 column 39"},
      {R"({"conversations":[],"meta":{"total":1,"total":2}})", "duplicate field `total` at line 1 column 46"},
      {R"("x")", "invalid type: string \"x\", expected struct GhlConversationsResponse at line 1 column 3"},
      {R"(null)", "invalid type: null, expected struct GhlConversationsResponse at line 1 column 4"},
      {R"([[],null,7])", R"({"conversations":[],"meta":null,"total":7})"},
      {R"([[]])", "invalid length 1, expected struct GhlConversationsResponse with 3 elements at line 1 column 4"},
      {R"([])", "invalid length 0, expected struct GhlConversationsResponse with 3 elements at line 1 column 2"},
      {R"({"conversations":[{"id":"a"])", "expected `,` or `}` at line 1 column 28"},
  };
  // The second string of each case is either the expected written form or the expected error text
  // with its position.
  testing::expect_answers<GhlConversationsResponse>(cases);
}

// The returned conversation is read as leniently as in a search answer. One whose id is missing or
// not a string becomes null instead of failing. The answer's own id must be a string and may not
// repeat, and unknown keys such as success are skipped.
TEST(Conversation, UpdateAnswers) {
  // The conversation sets starred with 1, which reads as true.
  const std::string full = R"({"conversation":)" + with("starred", "true") + R"(,"id":"a"})";
  const Case cases[] = {
      {R"({"id":"c1"})", R"({"conversation":null,"id":"c1"})"},
      {R"({})", R"({"conversation":null,"id":null})"},
      {R"({"conversation":{"id":"a","starred":1},"id":"a"})", full.c_str()},
      {R"({"conversation":null})", R"({"conversation":null,"id":null})"},
      {R"({"conversation":"a"})", "expected object at line 1 column 19"},
      // The CRM has made the change: a conversation without an id is none, not a failure.
      {R"({"conversation":{}})", R"({"conversation":null,"id":null})"},
      {R"({"success":true,"conversation":{"id":5,"starred":true},"id":"c1"})", R"({"conversation":null,"id":"c1"})"},
      {R"({"id":5})", "invalid type: integer `5`, expected a string at line 1 column 7"},
      {R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 15"},
      {R"(5)", "invalid type: integer `5`, expected struct GhlConversationResponse at line 1 column 1"},
  };
  testing::expect_answers<GhlConversationResponse>(cases);
}

// Request errors carry no position. Null and absent fields are both left out. The rest are written
// in the order locationId, contactId, userId, assignedTo, starred, unreadCount, and an empty
// userId is still written. Keys match by exact case, so Starred is ignored. 9223372036854775808 is
// one past the largest i64 and fails. The six-element array form uses the same order, so
// [null,null,null,null,true,-2] sets starred and unreadCount.
TEST(Conversation, UpdateRequests) {
  const Case cases[] = {
      {R"({"starred":true})", R"({"starred":true})"},
      {R"({"unreadCount":0,"starred":false})", R"({"starred":false,"unreadCount":0})"},
      {R"({"locationId":null,"contactId":null,"userId":null,"assignedTo":null,"starred":null,"unreadCount":null})",
       "{}"},
      {R"({})", "{}"},
      {R"({"assignedTo":"u","userId":"","contactId":"c","locationId":"l","Starred":1})",
       R"({"locationId":"l","contactId":"c","userId":"","assignedTo":"u"})"},
      {R"({"starred":"true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"unreadCount":1.5})", "invalid type: floating point `1.5`, expected i64"},
      {R"({"unreadCount":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"userId":3})", "invalid type: integer `3`, expected a string"},
      {R"("x")", "invalid type: string \"x\", expected struct GhlUpdateConversationRequest"},
      {R"([null,null,null,null,true,-2])", R"({"starred":true,"unreadCount":-2})"},
  };
  testing::expect_arguments<GhlUpdateConversationRequest>(cases);
}

// The field is read under both succeeded and succeded. When both appear, succeeded wins unless it
// is null: false beside true gives false, while null beside true gives true. success must be a
// real boolean. The array form has three places, the first read as succeeded and the last as
// success. An empty body fails at column 0.
TEST(Conversation, DeleteAnswers) {
  const Case cases[] = {
      {R"({"succeeded":true})", R"({"succeeded":true,"success":null})"},
      {R"({"succeded":true})", R"({"succeeded":true,"success":null})"},
      {R"({"succeeded":false,"succeded":true})", R"({"succeeded":false,"success":null})"},
      {R"({"succeeded":null,"succeded":true})", R"({"succeeded":true,"success":null})"},
      {R"({"success":true,"other":{"a":[]}})", R"({"succeeded":null,"success":true})"},
      {R"({})", R"({"succeeded":null,"success":null})"},
      {R"({"success":1})", "invalid type: integer `1`, expected a boolean at line 1 column 12"},
      {R"({"success":"true"})", "invalid type: string \"true\", expected a boolean at line 1 column 17"},
      {R"({"succeeded":true,"succeeded":true})", "duplicate field `succeeded` at line 1 column 30"},
      {R"("ok")", "invalid type: string \"ok\", expected struct Raw at line 1 column 4"},
      {R"([true,null,false])", R"({"succeeded":true,"success":false})"},
      {R"([true])", "invalid length 1, expected struct Raw with 3 elements at line 1 column 6"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  testing::expect_answers<GhlDeleteConversationResponse>(cases);
}

}  // namespace
}  // namespace kz::ghl
