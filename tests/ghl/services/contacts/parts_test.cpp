// The records nested in a contact and the paging block: custom field values,
// channel and attribution records, GhlMeta.
#include <gtest/gtest.h>

#include "ghl/services/contacts/channels.hpp"
#include "ghl/services/contacts/custom_field.hpp"
#include "ghl/services/contacts/meta.hpp"
#include "read_cases.hpp"

namespace kz::ghl {
namespace {

using testing::check_all;
using testing::decoded;
using CF = GhlCustomFieldValue;

// Each row decodes a GhlCustomFieldValue from the first text and writes it back with
// json::to_json, so the expected text shows both what the reader keeps and how the writer spells
// it. An absent value and a boolean both come out as null, while top-level integers come back as
// floats: 9007199254740993 is 2^53 + 1, which a double cannot hold, so it rounds to
// 9007199254740992.0.
TEST(CustomField, ValuesOfEveryKindComeBackAsTheirKind) {
  // check_all reports each mismatching row with its input and carries on, so one broken kind does
  // not hide the rest.
  check_all({
      {decoded<CF>, R"({"id":"f1","value":"abc"})", R"({"id":"f1","value":"abc"})"},
      {decoded<CF>, R"({"id":"f1"})", R"({"id":"f1","value":null})"},
      {decoded<CF>, R"({"id":"f1","value":null})", R"({"id":"f1","value":null})"},
      // A boolean keeps no truth value.
      {decoded<CF>, R"({"id":"f1","value":true})", R"({"id":"f1","value":null})"},
      {decoded<CF>, R"({"id":"f1","value":false})", R"({"id":"f1","value":null})"},
      // A number at the top is a float, whatever form it came in.
      {decoded<CF>, R"({"id":"f1","value":42})", R"({"id":"f1","value":42.0})"},
      {decoded<CF>, R"({"id":"f1","value":-7})", R"({"id":"f1","value":-7.0})"},
      {decoded<CF>, R"({"id":"f1","value":0})", R"({"id":"f1","value":0.0})"},
      {decoded<CF>, R"({"id":"f1","value":2.5})", R"({"id":"f1","value":2.5})"},
      {decoded<CF>, R"({"id":"f1","value":1e2})", R"({"id":"f1","value":100.0})"},
      {decoded<CF>, R"({"id":"f1","value":9007199254740993})", R"({"id":"f1","value":9007199254740992.0})"},
      // Lists of texts, and every other array as parsed.
      {decoded<CF>, R"({"id":"f1","value":["a","b","a"]})", R"({"id":"f1","value":["a","b","a"]})"},
      {decoded<CF>, R"({"id":"f1","value":[]})", R"({"id":"f1","value":[]})"},
      {decoded<CF>, R"({"id":"f1","value":["a",1]})", R"({"id":"f1","value":["a",1]})"},
      {decoded<CF>, R"({"id":"f1","value":[true]})", R"({"id":"f1","value":[true]})"},
      {decoded<CF>, R"({"id":"f1","value":[["a"]]})", R"({"id":"f1","value":[["a"]]})"},
      {decoded<CF>, R"({"id":"f1","value":[null,"a"]})", R"({"id":"f1","value":[null,"a"]})"},
      // Nested numbers keep their integer or float form.
      {decoded<CF>, R"({"id":"f1","value":[1,-1,2.0,18446744073709551615,1.5e300]})",
       R"({"id":"f1","value":[1,-1,2.0,18446744073709551615,1.5e300]})"},
      // Objects come back sorted, a repeated key reduced to its later value, at every depth.
      {decoded<CF>, R"({"id":"f1","value":{"b":1,"a":2}})", R"({"id":"f1","value":{"a":2,"b":1}})"},
      {decoded<CF>, R"({"id":"f1","value":{"a":1,"a":2}})", R"({"id":"f1","value":{"a":2}})"},
      {decoded<CF>, R"({"id":"f1","value":{"z":[{"y":1.0,"x":-3}],"m":{"b":null,"a":"t"}}})",
       R"({"id":"f1","value":{"m":{"a":"t","b":null},"z":[{"x":-3,"y":1.0}]}})"},
      {decoded<CF>, R"({"id":"f1","value":["a",{"d":1,"c":2}]})", R"({"id":"f1","value":["a",{"c":2,"d":1}]})"},
      {decoded<CF>, R"({"id":"f1","value":"\u00e9\n\"q\""})", R"({"id":"f1","value":"é\n\"q\""})"},
  });
}

// Checks the kind() tag of the bare value type rather than the written text. An empty array counts
// as a text list, while an array holding any non-text element, null included, is a plain Array;
// booleans land in the Null kind, matching the null they are written as above.
TEST(CustomField, KindsFollowTheJsonKind) {
  using K = GhlCustomFieldData::Kind;
  // Each pair is raw value text and its expected kind; the texts are bare values, not id/value
  // records.
  const std::pair<const char*, K> cases[] = {
      {R"("t")", K::Text}, {R"(["t"])", K::TextList}, {"[]", K::TextList},      {"-1", K::Number},
      {"1.5", K::Number},  {"{}", K::Object},         {R"(["t",2])", K::Array}, {"[null]", K::Array},
      {"true", K::Null},   {"false", K::Null},        {"null", K::Null},
  };
  for (const auto& [text, kind] : cases) {
    auto r = json::decode<GhlCustomFieldData>(text);
    // ASSERT_TRUE returns from the whole test on the first case that fails to decode, so kind() is
    // only called on a decoded result; the streamed text names which case it was.
    ASSERT_TRUE(r.ok()) << text;
    EXPECT_EQ(r->kind(), kind) << text;
  }
  auto list = json::decode<GhlCustomFieldData>(R"(["x","y"])");
  ASSERT_TRUE(list.ok());
  // std::get throws if the value holds any other alternative, so this also proves a text list is
  // stored as a vector of strings with its order kept.
  EXPECT_EQ(std::get<std::vector<std::string>>(list->value), (std::vector<std::string>{"x", "y"}));
}

// Unknown keys are skipped whatever they hold, and the array form is positional with exactly two
// elements: a shorter array fails on its length and a longer one with trailing characters. Unlike
// keys inside an object value, which keep their later copy, a repeated record key is an error.
TEST(CustomField, ReadingFailures) {
  // decoded strips the position tail from each message, so these texts compare without it, and a
  // message lacking a position shows up as a mismatch through its added marker.
  check_all({
      {decoded<CF>, R"({"zz":[{"q":1}],"id":"f1","value":"v","extra":null})", R"({"id":"f1","value":"v"})"},
      {decoded<CF>, R"(["f1","abc"])", R"({"id":"f1","value":"abc"})"},
      {decoded<CF>, R"(["f1",null])", R"({"id":"f1","value":null})"},
      {decoded<CF>, R"(["f1"])", "error: invalid length 1, expected struct GhlCustomFieldValue with 2 elements"},
      {decoded<CF>, R"(["f1","abc",1])", "error: trailing characters"},
      {decoded<CF>, R"(["f1","abc",])", "error: trailing comma"},
      {decoded<CF>, R"({})", "error: missing field `id`"},
      {decoded<CF>, R"({"value":1})", "error: missing field `id`"},
      {decoded<CF>, R"({"id":5})", "error: invalid type: integer `5`, expected a string"},
      {decoded<CF>, R"({"id":null})", "error: invalid type: null, expected a string"},
      {decoded<CF>, R"({"id":"a","id":"b"})", "error: duplicate field `id`"},
      {decoded<CF>, R"({"id":"a","value":null,"value":1})", "error: duplicate field `value`"},
      {decoded<CF>, R"("f1")", "error: invalid type: string \"f1\", expected struct GhlCustomFieldValue"},
      {decoded<CF>, R"(null)", "error: invalid type: null, expected struct GhlCustomFieldValue"},
      {decoded<CF>, R"({"id":"a","value":[1,}])", "error: expected value"},
      {decoded<CF>, R"({"id":"a","value":{"k":1)", "error: EOF while parsing an object"},
      {decoded<CF>, R"({"id":"a","value":)", "error: EOF while parsing a value"},
  });
  // The position points into the value that the tree reader stopped in.
  auto r = json::decode<CF>("{\"id\":\"a\",\n \"value\":[1,2,x]}");
  // Called directly rather than through decoded, so the position stays in the message.
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "expected value at line 2 column 15");
}

// Written records list every key in a fixed order with null for absent ones, whatever order the
// input used, and unknown keys are dropped. Key matching is exact: the lowercase whatsapp key is
// ignored, leaving whatsApp null. The array form fills fields by that written order, so the sixth
// GhlDndSettings element is fb and its inner [null,null,"k"] sets code.
TEST(ChannelRecords, ReadAndWrittenWithEveryKey) {
  check_all({
      {decoded<GhlDndSettings>, R"({"sms":{"status":"x"}})",
       R"({"call":null,"email":null,"sms":{"status":"x","message":null,"code":null},"whatsApp":null,"gmb":null,"fb":null})"},
      {decoded<GhlDndSettings>, R"({"call":null,"whatsapp":{"status":"y"},"fb":{"code":"c","message":"m"}})",
       R"({"call":null,"email":null,"sms":null,"whatsApp":null,"gmb":null,"fb":{"status":null,"message":"m","code":"c"}})"},
      {decoded<GhlDndSettings>, R"([null,null,null,{},null,[null,null,"k"]])",
       R"({"call":null,"email":null,"sms":null,"whatsApp":{"status":null,"message":null,"code":null},"gmb":null,"fb":{"status":null,"message":null,"code":"k"}})"},
      {decoded<GhlAttributionSource>, "{}",
       R"({"url":null,"campaign":null,"campaignId":null,"utmSource":null,"utmMedium":null,"utmContent":null,"referrer":null,"medium":null})"},
      {decoded<GhlAttributionSource>,
       R"({"medium":"h","referrer":"g","utmContent":"f","utmMedium":"e","utmSource":"d","campaignId":"c","campaign":"b","url":"a","x":{}})",
       R"({"url":"a","campaign":"b","campaignId":"c","utmSource":"d","utmMedium":"e","utmContent":"f","referrer":"g","medium":"h"})"},
      {decoded<GhlAdditionalPhone>, R"({"value":"x"})", R"({"id":null,"value":"x","fieldKey":null})"},
      {decoded<GhlAdditionalPhone>, R"(["p1","x","k"])", R"({"id":"p1","value":"x","fieldKey":"k"})"},
      {decoded<GhlAdditionalEmail>, R"(["e1","x"])", R"({"id":"e1","value":"x"})"},
      {decoded<GhlDndChannel>, R"([null,null,null])", R"({"status":null,"message":null,"code":null})"},
  });
}

// Every text field accepts only a string or null, and a nested channel only an object or array.
// Duplicates fail at both record levels. Array forms report a short array by its length but a long
// one as trailing characters, as with custom fields. The last row shows that the value under an
// unknown key is still parsed, so a cut-off list there fails.
TEST(ChannelRecords, ReadingFailures) {
  check_all({
      {decoded<GhlDndChannel>, R"({"code":1})", "error: invalid type: integer `1`, expected a string"},
      {decoded<GhlAttributionSource>, R"({"url":true})", "error: invalid type: boolean `true`, expected a string"},
      {decoded<GhlAttributionSource>, R"({"url":["a"]})", "error: invalid type: sequence, expected a string"},
      {decoded<GhlAttributionSource>, R"({"url":{}})", "error: invalid type: map, expected a string"},
      {decoded<GhlDndSettings>, R"({"sms":null,"sms":{}})", "error: duplicate field `sms`"},
      {decoded<GhlDndSettings>, R"({"sms":"on"})", "error: invalid type: string \"on\", expected struct GhlDndChannel"},
      {decoded<GhlDndSettings>, R"({"sms":{"status":"a","status":"b"}})", "error: duplicate field `status`"},
      {decoded<GhlDndSettings>, R"([null,null,null,null,null])",
       "error: invalid length 5, expected struct GhlDndSettings with 6 elements"},
      {decoded<GhlDndSettings>, R"(5)", "error: invalid type: integer `5`, expected struct GhlDndSettings"},
      {decoded<GhlAttributionSource>, R"([])",
       "error: invalid length 0, expected struct GhlAttributionSource with 8 elements"},
      {decoded<GhlAttributionSource>, R"([null,null,null,null,null,null,null,null,null])",
       "error: trailing characters"},
      {decoded<GhlAdditionalEmail>, R"(["e1"])",
       "error: invalid length 1, expected struct GhlAdditionalEmail with 2 elements"},
      {decoded<GhlAdditionalEmail>, R"("a@b")",
       "error: invalid type: string \"a@b\", expected struct GhlAdditionalEmail"},
      {decoded<GhlAdditionalPhone>, R"(["p1","x"])",
       "error: invalid length 2, expected struct GhlAdditionalPhone with 3 elements"},
      {decoded<GhlAdditionalPhone>, R"(false)",
       "error: invalid type: boolean `false`, expected struct GhlAdditionalPhone"},
      {decoded<GhlDndChannel>, R"({"x":[1,2)", "error: EOF while parsing a list"},
  });
}

// GhlMeta is written with all six keys, null where absent. The array row shows which are numbers
// and which are texts: total, currentPage, prevPage and startAfter read as i64, nextPage and
// startAfterId as strings. Keys match case-sensitively, so Total and the unknown count and limit
// are skipped, and the full i64 range, negatives included, passes through unchanged.
TEST(Meta, ReadAndWrittenWithAllSixKeys) {
  check_all({
      {decoded<GhlMeta>, R"({"total": 5})",
       R"({"total":5,"currentPage":null,"nextPage":null,"prevPage":null,"startAfterId":null,"startAfter":null})"},
      {decoded<GhlMeta>, R"({})",
       R"({"total":null,"currentPage":null,"nextPage":null,"prevPage":null,"startAfterId":null,"startAfter":null})"},
      {decoded<GhlMeta>, R"({"nextPage":"2","count":1,"limit":[2],"Total":3,"startAfterId":"a\"b"})",
       R"({"total":null,"currentPage":null,"nextPage":"2","prevPage":null,"startAfterId":"a\"b","startAfter":null})"},
      {decoded<GhlMeta>, R"([10, 1, "abc", null, "x", 5])",
       R"({"total":10,"currentPage":1,"nextPage":"abc","prevPage":null,"startAfterId":"x","startAfter":5})"},
      {decoded<GhlMeta>, R"({"total":9223372036854775807,"startAfter":-9223372036854775808,"prevPage":-1})",
       R"({"total":9223372036854775807,"currentPage":null,"nextPage":null,"prevPage":-1,"startAfterId":null,"startAfter":-9223372036854775808})"},
  });
}

// Integer fields take only JSON integers within i64: 1.0 and 1e2 fail even though they are whole,
// and 9223372036854775808 is 2^63, one past the i64 maximum, so it fails as an invalid value
// rather than a wrong type. Text fields likewise refuse numbers.
TEST(Meta, ReadingFailures) {
  // Five elements fall short of six and fail on length; seven fail as trailing characters.
  check_all({
      {decoded<GhlMeta>, R"({"nextPage":2})", "error: invalid type: integer `2`, expected a string"},
      {decoded<GhlMeta>, R"({"currentPage":1.0})", "error: invalid type: floating point `1.0`, expected i64"},
      {decoded<GhlMeta>, R"({"currentPage":1e2})", "error: invalid type: floating point `100.0`, expected i64"},
      {decoded<GhlMeta>, R"({"currentPage":"1"})", "error: invalid type: string \"1\", expected i64"},
      {decoded<GhlMeta>, R"({"prevPage":true})", "error: invalid type: boolean `true`, expected i64"},
      {decoded<GhlMeta>, R"({"total":9223372036854775808})",
       "error: invalid value: integer `9223372036854775808`, expected i64"},
      {decoded<GhlMeta>, R"({"total": null, "total": 3})", "error: duplicate field `total`"},
      {decoded<GhlMeta>, R"([10, 1, "abc", null, "x"])",
       "error: invalid length 5, expected struct GhlMeta with 6 elements"},
      {decoded<GhlMeta>, R"([10, 1, "abc", null, "x", 5, 6])", "error: trailing characters"},
      {decoded<GhlMeta>, R"("page 2")", "error: invalid type: string \"page 2\", expected struct GhlMeta"},
      {decoded<GhlMeta>, R"(null)", "error: invalid type: null, expected struct GhlMeta"},
  });
}

}  // namespace
}  // namespace kz::ghl
