// The e-mail record, participants, transcripts and the attachment records.
#include <gtest/gtest.h>

#include <chrono>

#include "ghl/record_cases.hpp"
#include "ghl/services/conversations/attachments.hpp"
#include "ghl/services/conversations/email.hpp"
#include "ghl/services/conversations/participants.hpp"

namespace kz::ghl {
namespace {

using std::chrono::system_clock;
using testing::Case;

// The encoded tail that follows "id" whenever every other field is absent: the twenty remaining
// keys in declaration order, each null, then the closing brace. Tests append it after whatever id
// the decoder kept or made up, so the expected text never has to be rewritten for a changing id.
const std::string kEmailNulls =
    R"("altId":null,"threadId":null,"locationId":null,"contactId":null,"conversationId":null,"dateAdded":null,)"
    R"("subject":null,"body":null,"direction":null,"status":null,"contentType":null,"attachments":null,)"
    R"("provider":null,"from":null,"to":null,"cc":null,"bcc":null,"replyToMessageId":null,"source":null,)"
    R"("conversationProviderId":null})";

// made_up_email_id writes "missing-id-" followed by nanoseconds since the epoch in lowercase hex
// with no padding. For example, one second is 1,000,000,000 ns, which is 0x3b9aca00. The epoch
// itself and any instant before it both give "0", so earlier times clamp instead of wrapping.
TEST(EmailMessage, MadeUpIdFollowsTheClock) {
  EXPECT_EQ(made_up_email_id(system_clock::time_point{} + std::chrono::seconds(1)), "missing-id-3b9aca00");
  EXPECT_EQ(made_up_email_id(system_clock::time_point{}), "missing-id-0");
  EXPECT_EQ(made_up_email_id(system_clock::time_point{} - std::chrono::seconds(5)), "missing-id-0");
  // 31 ns prints as "1f", which shows the hex has no leading zeros. On the next line,
  // epoch_nanos_hex of 1705314600500 ms is that count times 1,000,000 written in hex.
  EXPECT_EQ(made_up_email_id(system_clock::time_point{} + std::chrono::nanoseconds(0x1f)), "missing-id-1f");
  // 2024-01-15T10:30:00.5Z
  EXPECT_EQ(epoch_nanos_hex(system_clock::time_point{} + std::chrono::milliseconds(1705314600500)), "17aa7e981116f500");
}

// Judging by the cases, each one pairs a response body with either the record re-encoded or the
// decoder's exact error text, including its line and column.
TEST(EmailMessage, AnswersWithAnId) {
  // An explicit empty id is kept as "" and is not replaced by a made-up one, unlike a missing or
  // null id in the next test.
  const std::string empty_id = R"({"id":"",)" + kEmailNulls;
  // Unknown keys are dropped, including "Subject", which differs only in case. An empty cc list
  // stays [] rather than becoming null. The array form is read by position and needs exactly 21
  // elements. With 20 elements the message is about length, while a 22nd element or a trailing
  // comma fails at the same column in different words. A repeated key fails even when there is no
  // id, and both a bare string and text after the object are refused.
  const Case cases[] = {
      {R"({"id":""})", empty_id.c_str()},
      {R"({"id":"e","cc":[],"Subject":"ignored"})",
       R"({"id":"e","altId":null,"threadId":null,"locationId":null,"contactId":null,"conversationId":null,)"
       R"("dateAdded":null,"subject":null,"body":null,"direction":null,"status":null,"contentType":null,)"
       R"("attachments":null,"provider":null,"from":null,"to":null,"cc":[],"bcc":null,"replyToMessageId":null,)"
       R"("source":null,"conversationProviderId":null})"},
      {R"(["e","a","t","l","c","cv","d","s","b","dir","st","text/html",["x"],"p","f",["to"],["cc"],[],"r","so","cp"])",
       R"({"id":"e","altId":"a","threadId":"t","locationId":"l","contactId":"c","conversationId":"cv","dateAdded":"d",)"
       R"("subject":"s","body":"b","direction":"dir","status":"st","contentType":"text/html","attachments":["x"],)"
       R"("provider":"p","from":"f","to":["to"],"cc":["cc"],"bcc":[],"replyToMessageId":"r","source":"so",)"
       R"("conversationProviderId":"cp"})"},
      {R"({"id":"e","to":"a@b"})", "invalid type: string \"a@b\", expected a sequence at line 1 column 20"},
      {R"({"id":"e","attachments":[{}]})", "invalid type: map, expected a string at line 1 column 26"},
      {R"({"id":"e","dateAdded":5})", "invalid type: integer `5`, expected a string at line 1 column 23"},
      {R"({"id":"e","cc":["a",null]})", "invalid type: null, expected a string at line 1 column 24"},
      {R"({"subject":"a","subject":"b"})", "duplicate field `subject` at line 1 column 25"},
      {R"({"id":7})", "invalid type: integer `7`, expected a string at line 1 column 7"},
      {R"([null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null])",
       "invalid length 20, expected struct Raw with 21 elements at line 1 column 101"},
      {R"(["e",null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null])",
       "trailing characters at line 1 column 106"},
      {R"(["e",null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,])",
       "trailing comma at line 1 column 106"},
      {R"("e")", "invalid type: string \"e\", expected struct Raw at line 1 column 3"},
      {R"({"id":"e"} x)", "trailing characters at line 1 column 12"},
  };
  // Runs the table above against GhlEmailMessage.
  testing::expect_answers<GhlEmailMessage>(cases);
}

// Four bodies carry no usable id: an empty object, a null id, an id only inside an "email" wrapper
// and an all-null array. The wrapper is an unknown key, so its inner id and subject are ignored
// rather than unwrapped. All four must still decode, with a generated id.
TEST(EmailMessage, AnswersWithoutAnIdGetOne) {
  const char* bodies[] = {
      R"({})",
      R"({"id":null})",
      R"({"email":{"id":"wrapped","subject":"s"}})",
      R"([null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null])",
  };
  for (const char* body : bodies) {
    // The generated id is stamped during the decode, so it must fall between the ids made just
    // before and just after it.
    auto before = made_up_email_id(system_clock::now());
    auto r = json::decode<GhlEmailMessage>(body);
    auto after = made_up_email_id(system_clock::now());
    ASSERT_TRUE(r.ok()) << body;
    // Same width (the clock is far from a hex carry) and in clock order.
    EXPECT_EQ(r->id.size(), before.size()) << body;
    // Comparing these strings stands in for comparing numbers. That only works because they share
    // a width and use the same lowercase hex digits.
    EXPECT_LE(before, r->id) << body;
    EXPECT_LE(r->id, after) << body;
    // Apart from the generated id, the re-encoding equals the all-null tail. This proves nothing
    // else from the body survives, including the wrapped subject.
    EXPECT_EQ(json::to_json(*r), R"({"id":")" + r->id + "\"," + kEmailNulls) << body;
  }
}

// A missing participants key and an explicit null both encode as null, while [] stays an empty
// list. Each participant may be an object or a five-element array read in the order userId, name,
// email, phone, type, and an unknown "role" is dropped. A null element inside the list is refused
// rather than skipped. The response itself accepts a one-element array form, so [] fails on
// length.
TEST(Participants, Answers) {
  const Case cases[] = {
      {R"({})", R"({"participants":null})"},
      {R"({"participants":null})", R"({"participants":null})"},
      {R"({"participants":[]})", R"({"participants":[]})"},
      {R"({"participants":[{"name":"Ann","role":"x"},["u","n","e","p","t"]]})",
       R"({"participants":[{"userId":null,"name":"Ann","email":null,"phone":null,"type":null},)"
       R"({"userId":"u","name":"n","email":"e","phone":"p","type":"t"}]})"},
      {R"({"participants":[{"email":5}]})", "invalid type: integer `5`, expected a string at line 1 column 27"},
      {R"({"participants":[{},null]})",
       "invalid type: null, expected struct GhlConversationParticipant at line 1 column 24"},
      {R"({"participants":[{"name":"a","name":"b"}]})", "duplicate field `name` at line 1 column 36"},
      {R"({"participants":[["u"]]})",
       "invalid length 1, expected struct GhlConversationParticipant with 5 elements at line 1 column 22"},
      {R"({"participants":{}})", "invalid type: map, expected a sequence at line 1 column 17"},
      {R"([])",
       "invalid length 0, expected struct GhlConversationParticipantsResponse with 1 element at line 1 column 2"},
      {R"("p")", "invalid type: string \"p\", expected struct GhlConversationParticipantsResponse at line 1 column 3"},
  };
  testing::expect_answers<GhlConversationParticipantsResponse>(cases);
}

// Every figure is held as a double. For example, 3 becomes 3.0 and an integer past 2^64 becomes
// 1.8446744073709552e19, while -0.0 keeps its sign. A literal 1e400 is an error, but a text that
// fails to read as a number leaves its field null. A lone object rather than a list decodes as a
// one-sentence transcript, while null, a string or empty input fails.
TEST(Transcript, Answers) {
  const Case cases[] = {
      {R"([])", R"([])"},
      {R"( [ {"sentenceIndex":3,"startTime":1.25,"transcript":"Hello","x":[]} ] )",
       R"([{"mediaChannel":null,"sentenceIndex":3.0,"startTime":1.25,"endTime":null,"transcript":"Hello","confidence":null}])"},
      {R"([{"confidence":1,"mediaChannel":-0.0,"endTime":18446744073709551616}])",
       R"([{"mediaChannel":-0.0,"sentenceIndex":null,"startTime":null,"endTime":1.8446744073709552e19,"transcript":null,"confidence":1.0}])"},
      {R"([[1,0,0.5,2e0,"t",0.98]])",
       R"([{"mediaChannel":1.0,"sentenceIndex":0.0,"startTime":0.5,"endTime":2.0,"transcript":"t","confidence":0.98}])"},
      {R"([[1,0,0.5]])", "invalid length 3, expected struct GhlTranscriptSentence with 6 elements at line 1 column 10"},
      // Figures as numeric texts read as numbers; any other kind leaves them empty.
      {R"([{"confidence":"1","startTime":"-0.5","endTime":"1e3","mediaChannel":"x","sentenceIndex":true}])",
       R"([{"mediaChannel":null,"sentenceIndex":null,"startTime":-0.5,"endTime":1000.0,"transcript":null,"confidence":1.0}])"},
      {R"([{"confidence":" 1","startTime":"1.","endTime":"01","mediaChannel":"1e999","sentenceIndex":[1]}])",
       R"([{"mediaChannel":null,"sentenceIndex":null,"startTime":null,"endTime":null,"transcript":null,"confidence":null}])"},
      {R"([{"confidence":{},"confidence":1}])", "duplicate field `confidence` at line 1 column 31"},
      {R"([{"startTime":1e400}])", "number out of range at line 1 column 19"},
      {R"([{"transcript":1}])", "invalid type: integer `1`, expected a string at line 1 column 16"},
      {R"([{},null])", "invalid type: null, expected struct GhlTranscriptSentence at line 1 column 8"},
      // One sentence object, as the CRM documents the answer, is a transcript of one.
      {R"({"sentenceIndex":"1","transcript":"Hi","x":[]})",
       R"([{"mediaChannel":null,"sentenceIndex":1.0,"startTime":null,"endTime":null,"transcript":"Hi","confidence":null}])"},
      {R"({})",
       R"([{"mediaChannel":null,"sentenceIndex":null,"startTime":null,"endTime":null,"transcript":null,"confidence":null}])"},
      {R"({"transcript":1})", "invalid type: integer `1`, expected a string at line 1 column 15"},
      {R"("t")", "invalid type: string \"t\", expected a sequence at line 1 column 3"},
      {R"(null)", "invalid type: null, expected a sequence at line 1 column 4"},
      {R"([] [])", "trailing characters at line 1 column 4"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  testing::expect_answers<GhlTranscript>(cases);
}

// check parses to a value first and then converts it with from_value. Errors therefore carry no
// line and column suffix, unlike the expect_answers tables. A success is flattened to
// name|type|data; for each file so the whole list compares as one string.
TEST(Attachments, FileInputs) {
  auto check = [](const char* input, const char* expect) {
    auto v = json::parse(input);
    ASSERT_TRUE(v.ok()) << input;
    auto r = json::from_value<std::vector<GhlFileAttachmentInput>>(*v);
    if (!r.ok()) {
      EXPECT_EQ(r.error().message, expect) << input;
      return;
    }
    std::string got;
    for (const auto& f : *r) got += f.file_name + "|" + f.mime_type + "|" + f.data_base64 + ";";
    EXPECT_EQ(got, expect) << input;
  };
  // The extra "size" key is ignored.
  check(R"([{"fileName":"a.txt","mimeType":"text/plain","dataBase64":"QQ==","size":1}])", "a.txt|text/plain|QQ==;");
  // Empty strings are accepted, and an object and a three-element array may be mixed in one list.
  check(R"([{"fileName":"","mimeType":"","dataBase64":""},["b.png","image/png","iVBO"]])", "||;b.png|image/png|iVBO;");
  check(R"([])", "");
  // All three fields are required. An empty value passes, but an absent key fails and a null value
  // fails as a wrong type.
  check(R"([{"fileName":"a","dataBase64":""}])", "missing field `mimeType`");
  check(R"([{}])", "missing field `fileName`");
  check(R"([{"fileName":"a","mimeType":"t","dataBase64":null}])", "invalid type: null, expected a string");
  // Keys match case-sensitively, so "FileName" counts as a missing fileName.
  check(R"([{"FileName":"a","mimeType":"t","dataBase64":""}])", "missing field `fileName`");
  // The array form needs exactly three elements. Too few and too many are reported in different
  // wording.
  check(R"([["a","t"]])", "invalid length 2, expected struct GhlFileAttachmentInput with 3 elements");
  check(R"([["a","t","d","e"]])", "invalid length 4, expected fewer elements in array");
  check(R"(["a"])", "invalid type: string \"a\", expected struct GhlFileAttachmentInput");
  check(R"({"fileName":"a"})", "invalid type: map, expected a sequence");
}

// uploadedFiles is a required map from string to string, and the other top-level keys such as
// traceId are dropped. A key repeated inside the map keeps its last value, yet a repeated
// top-level field is an error. A one-element array is read as the positional form.
TEST(Attachments, UploadAnswers) {
  const Case cases[] = {
      {R"({"uploadedFiles":{}})", R"({"uploadedFiles":{}})"},
      {R"({"traceId":"t","uploadedFiles":{"a.txt":"https://x/a"}})", R"({"uploadedFiles":{"a.txt":"https://x/a"}})"},
      {R"({"uploadedFiles":{"a":"1","a":"2"}})", R"({"uploadedFiles":{"a":"2"}})"},
      {R"([{"a":"1"}])", R"({"uploadedFiles":{"a":"1"}})"},
      {R"({"uploadedFiles":{"a":1}})", "invalid type: integer `1`, expected a string at line 1 column 23"},
      {R"({"uploadedFiles":null})", "invalid type: null, expected a map at line 1 column 21"},
      {R"({"uploadedFiles":["a"]})", "invalid type: sequence, expected a map at line 1 column 18"},
      {R"({"files":{}})", "missing field `uploadedFiles` at line 1 column 12"},
      {R"({"uploadedFiles":{},"uploadedFiles":{}})", "duplicate field `uploadedFiles` at line 1 column 36"},
      {R"([])", "invalid length 0, expected struct GhlUploadFilesResponse with 1 element at line 1 column 2"},
      {R"(true)", "invalid type: boolean `true`, expected struct GhlUploadFilesResponse at line 1 column 4"},
  };
  testing::expect_answers<GhlUploadFilesResponse>(cases);
}

}  // namespace
}  // namespace kz::ghl
