// Phone numbers: the two answer shapes and the choosing rule.
#include <gtest/gtest.h>

#include "ghl/record_cases.hpp"
#include "ghl/services/phone_system/phone_numbers.hpp"

namespace kz::ghl {
namespace {

// Returns the reader's message on failure, or on success the written result. That lets one
// expected-string column hold both. The chosen list is moved into GhlPhoneNumbersResult, which is
// written under "phoneNumbers".
std::string result_of(const char* body) {
  auto r = json::decode<GhlPhoneNumbersResponse>(body);
  if (!r.ok()) return r.error().message;
  return json::to_json(GhlPhoneNumbersResult{std::move(r->numbers)});
}

// The written form of a number that has only a sid. The %s is replaced by only_sid.
constexpr const char* kOnlySid =
    R"({"sid":"%s","phoneNumber":null,"friendlyName":null,"locationId":null,"subAccountSid":null,)"
    R"("capabilities":null,"type":null,"availabilityStatus":null})";

std::string only_sid(const std::string& sid) {
  std::string s = kOnlySid;
  // Replaces the first "%s" (two characters) with the sid. For example, only_sid("a") gives
  // {"sid":"a","phoneNumber":null,...} with every other field null.
  s.replace(s.find("%s"), 2, sid);
  return s;
}

// The choosing rule, as the cases expect: a top-level "numbers" that is present and not null wins,
// even when empty. When it is null or absent, data.numbers is used. The array form [numbers, data]
// reads the same way. Answers with neither list fail with "missing field `data`".
TEST(PhoneNumbers, ChoosingAndReading) {
  // a and b are the expected written records for sids "a" and "b", reused in the expected results
  // below.
  const std::string a = only_sid("a"), b = only_sid("b");
  struct {
    const char* body;
    std::string expect;
  } cases[] = {
      {R"({"numbers":[]})", R"({"phoneNumbers":[]})"},
      {R"({"numbers":[],"data":{"numbers":[{"sid":"b"}]}})", R"({"phoneNumbers":[]})"},
      {R"({"numbers":null,"data":{"numbers":[{"sid":"a"},{"sid":"b"}]}})", "{\"phoneNumbers\":[" + a + "," + b + "]}"},
      {R"({"data":{"numbers":[{"sid":"b"}]}})", "{\"phoneNumbers\":[" + b + "]}"},
      {R"({"data":{"numbers":[{"sid":"b"}]},"numbers":[{"sid":"a"}]})", "{\"phoneNumbers\":[" + a + "]}"},
      {R"({"numbers":[{"sid":"a","x":{"y":[]}}],"data":{"numbers":[],"meta":1}})", "{\"phoneNumbers\":[" + a + "]}"},
      {R"({"numbers":[{"sid":"a","phoneNumber":"+1555","friendlyName":"Main","locationId":"l","subAccountSid":"s",)"
       R"("capabilities":{"voice":true,"sms":false},"type":"local","availabilityStatus":"active"}]})",
       R"({"phoneNumbers":[{"sid":"a","phoneNumber":"+1555","friendlyName":"Main","locationId":"l",)"
       R"("subAccountSid":"s","capabilities":{"voice":true,"sms":false,"mms":null},"type":"local",)"
       R"("availabilityStatus":"active"}]})"},
      {R"({"numbers":[{"sid":"a","capabilities":{}}]})",
       R"({"phoneNumbers":[{"sid":"a","phoneNumber":null,"friendlyName":null,"locationId":null,"subAccountSid":null,)"
       R"("capabilities":{"voice":null,"sms":null,"mms":null},"type":null,"availabilityStatus":null}]})"},
      {R"([[["a",null,null,null,null,[true,true,false],null,null]],null])",
       R"({"phoneNumbers":[{"sid":"a","phoneNumber":null,"friendlyName":null,"locationId":null,"subAccountSid":null,)"
       R"("capabilities":{"voice":true,"sms":true,"mms":false},"type":null,"availabilityStatus":null}]})"},
      // The "data" member is read in full even when the top list is used.
      {R"({"numbers":[{"sid":"a"}],"data":{}})", "missing field `numbers` at line 1 column 34"},
      {R"({"numbers":[],"data":{"numbers":null}})", "invalid type: null, expected a sequence at line 1 column 36"},
      // Neither list: judged after the value, so without a place.
      {R"({})", "missing field `data`"},
      {R"({"data":null,"numbers":null})", "missing field `data`"},
      // The API version the app speaks makes `sid` optional.
      {R"({"numbers":[{"phoneNumber":"+1"}]})",
       R"({"phoneNumbers":[{"sid":null,"phoneNumber":"+1","friendlyName":null,"locationId":null,"subAccountSid":null,)"
       R"("capabilities":null,"type":null,"availabilityStatus":null}]})"},
      {R"({"numbers":[{"sid":null}]})",
       R"({"phoneNumbers":[{"sid":null,"phoneNumber":null,"friendlyName":null,"locationId":null,"subAccountSid":null,)"
       R"("capabilities":null,"type":null,"availabilityStatus":null}]})"},
      {R"({"numbers":[{"sid":5}]})", "invalid type: integer `5`, expected a string at line 1 column 20"},
      {R"({"numbers":[{"sid":"a","capabilities":{"sms":1}}]})",
       "invalid type: integer `1`, expected a boolean at line 1 column 46"},
      {R"({"numbers":[{"sid":"a"},null]})", "invalid type: null, expected struct GhlPhoneNumber at line 1 column 28"},
      {R"({"numbers":[{"sid":"a","sid":"b"}]})", "duplicate field `sid` at line 1 column 29"},
      {R"({"numbers":[],"numbers":[]})", "duplicate field `numbers` at line 1 column 24"},
      {R"({"data":[]})", "invalid length 0, expected struct DataPayload with 1 element at line 1 column 10"},
      {R"({"numbers":[["a"]]})",
       "invalid length 1, expected struct GhlPhoneNumber with 8 elements at line 1 column 17"},
      {R"({"numbers":[{"sid":"a","capabilities":[true]}]})",
       "invalid length 1, expected struct GhlPhoneCapabilities with 3 elements at line 1 column 44"},
      {R"([[]])", "invalid length 1, expected struct Raw with 2 elements at line 1 column 4"},
      {R"("n")", "invalid type: string \"n\", expected struct Raw at line 1 column 3"},
      {R"({"numbers":[]} {})", "trailing characters at line 1 column 16"},
  };
  // Messages carry their line and column, so each expected failure text pins where in the body the
  // reader stopped.
  for (const auto& c : cases) EXPECT_EQ(result_of(c.body), c.expect) << c.body;
}

}  // namespace
}  // namespace kz::ghl
