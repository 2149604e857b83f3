// The contact record and the two answers that carry contacts.
#include "ghl/services/contacts/contact.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "read_cases.hpp"

namespace kz::ghl {
namespace {

using testing::check_all;
using testing::decoded;

// The 32 keys in the written order, each with a value of its kind.
const std::vector<std::pair<std::string, std::string>> kFullContact = {
    {"id", R"("c1")"},
    {"locationId", R"("L1")"},
    {"firstName", R"("Ann")"},
    {"lastName", R"("Lee")"},
    {"name", R"("Ann Lee")"},
    {"email", R"("ann@example.com")"},
    {"phone", R"("+15550100")"},
    {"companyName", R"("Acme")"},
    {"website", R"("https://acme.example")"},
    {"source", R"("form")"},
    {"dateOfBirth", R"("1990-01-02")"},
    {"address1", R"("1 Main St")"},
    {"city", R"("Springfield")"},
    {"state", R"("IL")"},
    {"country", R"("US")"},
    {"postalCode", R"("62701")"},
    {"timezone", R"("America/Chicago")"},
    {"dnd", "false"},
    {"dndSettings",
     R"({"call":null,"email":{"status":"active","message":null,"code":"c1"},"sms":null,"whatsApp":null,"gmb":null,"fb":null})"},
    {"tags", R"(["vip","vip",""])"},
    {"customFields", R"([{"id":"f1","value":42.0},{"id":"f2","value":{"a":1,"b":[2.5]}}])"},
    {"assignedTo", R"("u1")"},
    {"followers", R"([])"},
    {"additionalEmails", R"([{"id":"e1","value":"a2@example.com"}])"},
    {"additionalPhones", R"([{"id":null,"value":"+15550101","fieldKey":"work"}])"},
    {"businessId", R"("b1")"},
    {"dateAdded", R"("2024-05-01T10:00:00.000Z")"},
    {"dateUpdated", R"("not a date")"},
    {"lastActivity", R"("")"},
    {"type", R"("lead")"},
    {"attributionSource",
     R"({"url":"https://x.example/p","campaign":null,"campaignId":null,"utmSource":"ads","utmMedium":null,"utmContent":null,"referrer":null,"medium":"web"})"},
    {"lastAttributionSource",
     R"({"url":null,"campaign":"spring","campaignId":"k9","utmSource":null,"utmMedium":null,"utmContent":null,"referrer":"r","medium":null})"},
};

// Checks how GhlContact and the two answers that carry contacts are read and written back.
// decoded<T> gives the written form of what it read, or "error: " followed by the message, and
// check_all runs tables of reader, input and expected text. kFullContact holds all 32 keys with
// values: object_of writes them forward or backward, and array_of writes them by position. kOnlyId
// is the written form with only id set, and with_only_id and without_id patch it into expected
// texts. The cases cover key order, array forms, unknown and duplicate keys, wrong kinds, and the
// lenient forms of ids, additional addresses and custom fields.
std::string object_of(bool reversed) {
  std::string s = "{";
  // Adds a comma before every pair but the first; s.size() > 1 is true once anything follows the
  // opening brace.
  auto add = [&](const auto& kv) {
    if (s.size() > 1) s += ',';
    s += '"' + kv.first + "\":" + kv.second;
  };
  // The reversed object puts lastAttributionSource first and id last, so matching results prove
  // that keys are taken in any order.
  if (reversed) {
    for (auto it = kFullContact.rbegin(); it != kFullContact.rend(); ++it) add(*it);
  } else {
    for (const auto& kv : kFullContact) add(kv);
  }
  return s + "}";
}

// Writes the first n values by position, the array form of the record. Past the 32 known values it
// pads with null, so array_of(33) has one surplus element.
std::string array_of(std::size_t n) {
  std::string s = "[";
  for (std::size_t i = 0; i < n; ++i) {
    if (i) s += ',';
    s += i < kFullContact.size() ? kFullContact[i].second : "null";
  }
  return s + "]";
}

// id "c1" and every other key null: the written form after reading {"id":"c1"}.
constexpr const char* kOnlyId =
    R"({"id":"c1","locationId":null,"firstName":null,"lastName":null,"name":null,"email":null,"phone":null,)"
    R"("companyName":null,"website":null,"source":null,"dateOfBirth":null,"address1":null,"city":null,"state":null,)"
    R"("country":null,"postalCode":null,"timezone":null,"dnd":null,"dndSettings":null,"tags":null,)"
    R"("customFields":null,"assignedTo":null,"followers":null,"additionalEmails":null,"additionalPhones":null,)"
    R"("businessId":null,"dateAdded":null,"dateUpdated":null,"lastActivity":null,"type":null,)"
    R"("attributionSource":null,"lastAttributionSource":null})";

// Puts written in place of the key's null. The key must be in kOnlyId, or find returns npos and
// replace throws std::out_of_range.
std::string with_only_id(std::string_view key, std::string_view written) {
  std::string s = kOnlyId;
  // The quotes around the key keep "name" from matching inside "firstName", whose key has no quote
  // before the n.
  std::string from = "\"" + std::string(key) + "\":null";
  s.replace(s.find(from), from.size(), "\"" + std::string(key) + "\":" + std::string(written));
  return s;
}

// The written contact without an id and with the given keys set.
std::string without_id(std::initializer_list<std::pair<std::string_view, std::string_view>> set = {}) {
  // Offset 6 skips {"id": and the 4 characters replaced are "c1" with its quotes, so the id
  // becomes null.
  std::string s = std::string(kOnlyId).replace(6, 4, "null");
  for (const auto& [key, written] : set) {
    std::string from = "\"" + std::string(key) + "\":null";
    s.replace(s.find(from), from.size(), "\"" + std::string(key) + "\":" + std::string(written));
  }
  return s;
}

TEST(Contact, EveryFieldIsWrittenBackInDeclarationOrder) {
  const std::string expected = object_of(false);
  EXPECT_EQ(decoded<GhlContact>(object_of(false)), expected);
  // Whatever order the answer had, and in the array form too.
  EXPECT_EQ(decoded<GhlContact>(object_of(true)), expected);
  // array_of(32) fills every position and gives the same written text as the object form.
  EXPECT_EQ(decoded<GhlContact>(array_of(32)), expected);
  // Each key absent from the input is written as null.
  EXPECT_EQ(decoded<GhlContact>(R"({"id":"c1"})"), kOnlyId);
}

TEST(Contact, ArrayFormOfTheWrongLength) {
  // 31 values are one short. With 33, all 32 are read and the surplus element is reported as
  // trailing characters.
  EXPECT_EQ(decoded<GhlContact>(array_of(31)), "error: invalid length 31, expected struct GhlContact with 32 elements");
  EXPECT_EQ(decoded<GhlContact>(array_of(33)), "error: trailing characters");
  // An empty array fails on its length before any field is read.
  EXPECT_EQ(decoded<GhlContact>("[]"), "error: invalid length 0, expected struct GhlContact with 32 elements");
}

TEST(Contact, ReadingCases) {
  // Keys match exactly, so Name, ID and firstname are unknown and dropped. A missing or null id is
  // allowed and written as null, but the first failure in reading order is reported before the
  // missing id. additionalEmails accepts bare strings, objects and [id, value] pairs, drops null,
  // number and boolean entries, and keeps an empty string. Custom fields without an id are left
  // out. Skipped values are still parsed, so bad syntax inside them fails.
  check_all({
      {decoded<GhlContact>, R"({"id":"c1","name":null,"dnd":null,"tags":null})", kOnlyId},
      {decoded<GhlContact>, R"({"id":""})", std::string(kOnlyId).replace(6, 4, "\"\"")},
      // Unknown keys, also twice and also the record's keys in another case, are dropped.
      {decoded<GhlContact>, R"({"x":1,"x":[{"deep":[null]}],"id":"c1","Name":"n","ID":"q","firstname":"f"})", kOnlyId},
      // An escaped key is the key it decodes to.
      {decoded<GhlContact>, R"({"\u0069d":"c1","n\u0061me":"Ann"})", with_only_id("name", R"("Ann")")},
      {decoded<GhlContact>, R"({"id":"c1","dnd":true})", with_only_id("dnd", "true")},
      {decoded<GhlContact>, R"({"id":"c1","tags":[]})", with_only_id("tags", "[]")},
      {decoded<GhlContact>, R"({"id":"c1","dateAdded":"yesterday"})", with_only_id("dateAdded", R"("yesterday")")},
      {decoded<GhlContact>, R"({"id":"c1","customFields":[]})", with_only_id("customFields", "[]")},
      // The id may be missing or null; it is written as null.
      {decoded<GhlContact>, R"({})", without_id()},
      {decoded<GhlContact>, R"({"id":null})", without_id()},
      {decoded<GhlContact>, R"({"name":"Ann","email":"a@b"})",
       without_id({{"name", R"("Ann")"}, {"email", R"("a@b")"}})},
      // Failures.
      {decoded<GhlContact>, R"({"id":17})", "error: invalid type: integer `17`, expected a string"},
      {decoded<GhlContact>, R"({"id":["c1"]})", "error: invalid type: sequence, expected a string"},
      {decoded<GhlContact>, R"({"id":"c1","name":null,"name":"b"})", "error: duplicate field `name`"},
      {decoded<GhlContact>, R"({"id":"a","id":"a"})", "error: duplicate field `id`"},
      // The first failure in reading order is reported, before the missing id.
      {decoded<GhlContact>, R"({"dnd":1})", "error: invalid type: integer `1`, expected a boolean"},
      {decoded<GhlContact>, R"({"id":"c1","dnd":0})", "error: invalid type: integer `0`, expected a boolean"},
      {decoded<GhlContact>, R"({"id":"c1","dnd":"true"})", "error: invalid type: string \"true\", expected a boolean"},
      {decoded<GhlContact>, R"({"id":"c1","dateAdded":1714557600000})",
       "error: invalid type: integer `1714557600000`, expected a string"},
      {decoded<GhlContact>, R"({"id":"c1","dateOfBirth":19900102.5})",
       "error: invalid type: floating point `19900102.5`, expected a string"},
      {decoded<GhlContact>, R"({"id":"c1","tags":"vip"})", "error: invalid type: string \"vip\", expected a sequence"},
      {decoded<GhlContact>, R"({"id":"c1","tags":["a",null]})", "error: invalid type: null, expected a string"},
      {decoded<GhlContact>, R"({"id":"c1","followers":{}})", "error: invalid type: map, expected a sequence"},
      {decoded<GhlContact>, R"({"id":"c1","customFields":["f1"]})",
       "error: invalid type: string \"f1\", expected struct GhlCustomFieldValue"},
      {decoded<GhlContact>, R"({"id":"c1","customFields":[5]})",
       "error: invalid type: integer `5`, expected struct GhlCustomFieldValue"},
      {decoded<GhlContact>, R"({"id":"c1","customFields":[null]})",
       "error: invalid type: null, expected struct GhlCustomFieldValue"},
      {decoded<GhlContact>, R"({"id":"c1","customFields":{"id":"f1"}})",
       "error: invalid type: map, expected a sequence"},
      // Further addresses and numbers as bare texts, as the CRM documents them; other kinds are left out.
      {decoded<GhlContact>, R"({"id":"c1","additionalEmails":["a@b",{"id":"e1","value":"c@d"},["e2","e@f"]]})",
       with_only_id("additionalEmails",
                    R"([{"id":null,"value":"a@b"},{"id":"e1","value":"c@d"},{"id":"e2","value":"e@f"}])")},
      {decoded<GhlContact>, R"({"id":"c1","additionalEmails":[null,1,true,""]})",
       with_only_id("additionalEmails", R"([{"id":null,"value":""}])")},
      {decoded<GhlContact>, R"({"id":"c1","additionalPhones":["123456789",false]})",
       with_only_id("additionalPhones", R"([{"id":null,"value":"123456789","fieldKey":null}])")},
      {decoded<GhlContact>, R"({"id":"c1","additionalEmails":"a@b"})",
       "error: invalid type: string \"a@b\", expected a sequence"},
      {decoded<GhlContact>, R"({"id":"c1","additionalEmails":[{"value":2}]})",
       "error: invalid type: integer `2`, expected a string"},
      // A custom field value without an id is left out; one of another kind still fails.
      {decoded<GhlContact>, R"({"id":"c1","customFields":[{"value":"x"},{"id":null},{"id":"f1","value":"y"}]})",
       with_only_id("customFields", R"([{"id":"f1","value":"y"}])")},
      {decoded<GhlContact>, R"({"id":"c1","customFields":[{"id":3}]})",
       "error: invalid type: integer `3`, expected a string"},
      {decoded<GhlContact>, R"({"id":"c1","additionalPhones":[{"value":1}]})",
       "error: invalid type: integer `1`, expected a string"},
      {decoded<GhlContact>, R"({"id":"c1","dndSettings":[]})",
       "error: invalid length 0, expected struct GhlDndSettings with 6 elements"},
      {decoded<GhlContact>, R"({"id":"c1","lastAttributionSource":"ads"})",
       "error: invalid type: string \"ads\", expected struct GhlAttributionSource"},
      // A skipped member must still be well-formed.
      {decoded<GhlContact>, R"({"id":"c1","x":[1,]})", "error: trailing comma"},
      {decoded<GhlContact>, R"({"id":"c1","x":tru})", "error: expected ident"},
      {decoded<GhlContact>, R"({"id":"c1" "name":"x"})", "error: expected `,` or `}`"},
      {decoded<GhlContact>, R"({"id" "c1"})", "error: expected `:`"},
      {decoded<GhlContact>, R"({"id":"c1")", "error: EOF while parsing an object"},
      {decoded<GhlContact>, R"("c1")", "error: invalid type: string \"c1\", expected struct GhlContact"},
      {decoded<GhlContact>, R"(   )", "error: EOF while parsing a value"},
  });
}

TEST(ContactResponse, ReadingCases) {
  using R = GhlContactResponse;
  // The expected written text opens with the contact that has only id set.
  const std::string contact = std::string(R"({"contact":)") + kOnlyId;
  // Here a contact without an id is kept as the answer's contact, unlike in the list answer below.
  // The array form has two elements: contact and matchingField.
  check_all({
      {decoded<R>, "{}", R"({"contact":null,"matchingField":null})"},
      {decoded<R>, R"({"contact":null})", R"({"contact":null,"matchingField":null})"},
      {decoded<R>, R"({"matchingField":"email","traceId":{"a":[1,{"b":null}]},"contact":{"id":"c1","zz":1}})",
       contact + R"(,"matchingField":"email"})"},
      {decoded<R>, R"([{"id":"c1"},"email"])", contact + R"(,"matchingField":"email"})"},
      {decoded<R>, R"([null,null])", R"({"contact":null,"matchingField":null})"},
      {decoded<R>, R"([null])", "error: invalid length 1, expected struct GhlContactResponse with 2 elements"},
      {decoded<R>, R"([null,null,null])", "error: trailing characters"},
      {decoded<R>, R"({"contact":null,"contact":{"id":"c1"}})", "error: duplicate field `contact`"},
      {decoded<R>, R"({"matchingField":5})", "error: invalid type: integer `5`, expected a string"},
      // A contact without an id (missing or null) is still the contact; an id of another kind fails.
      {decoded<R>, R"({"contact":{"name":"x"}})",
       R"({"contact":)" + without_id({{"name", R"("x")"}}) + R"(,"matchingField":null})"},
      {decoded<R>, R"({"contact":{"id":null,"name":"x"},"matchingField":"email"})",
       R"({"contact":)" + without_id({{"name", R"("x")"}}) + R"(,"matchingField":"email"})"},
      {decoded<R>, R"({"contact":{"id":5,"name":"x"}})", "error: invalid type: integer `5`, expected a string"},
      {decoded<R>, R"({"contact":{"name":"x","email":5}})", "error: invalid type: integer `5`, expected a string"},
      {decoded<R>, R"({"contact":[]})", "error: invalid length 0, expected struct GhlContact with 32 elements"},
      {decoded<R>, "", "error: EOF while parsing a value"},
      {decoded<R>, "null", "error: invalid type: null, expected struct GhlContactResponse"},
      {decoded<R>, "<html>", "error: expected value"},
      {decoded<R>, "{} {}", "error: trailing characters"},
  });
}

TEST(ContactsResponse, ReadingCases) {
  using R = GhlContactsResponse;
  // The openings of the expected texts for a list of one and of two contacts that have only id
  // set.
  const std::string one = std::string(R"({"contacts":[)") + kOnlyId + "]";
  const std::string two = std::string(R"({"contacts":[)") + kOnlyId + "," + kOnlyId + "]";
  // In the list answer, a missing or null contacts becomes empty and contacts without an id are
  // dropped, yet a field of the wrong kind in such a contact still fails. The array form has four
  // elements: contacts, meta, total and count.
  check_all({
      {decoded<R>, R"({"contacts":[]})", R"({"contacts":[],"meta":null,"total":null,"count":null})"},
      {decoded<R>, R"({"count":2,"traceId":"t","total":-1,"meta":null,"contacts":[{"id":"c1"},{"id":"c1"}]})",
       two + R"(,"meta":null,"total":-1,"count":2})"},
      {decoded<R>, R"({"meta":{"total":1,"nextPage":"p2"},"contacts":[{"id":"c1"}]})",
       one +
           R"(,"meta":{"total":1,"currentPage":null,"nextPage":"p2","prevPage":null,"startAfterId":null,"startAfter":null},"total":null,"count":null})"},
      {decoded<R>, R"([[{"id":"c1"}],null,1,null])", one + R"(,"meta":null,"total":1,"count":null})"},
      {decoded<R>, R"([[],null,1])", "error: invalid length 3, expected struct GhlContactsResponse with 4 elements"},
      {decoded<R>, R"([[],null,1,2,3])", "error: trailing characters"},
      // A missing list is an empty one; a contact without an id is left out.
      {decoded<R>, R"({"total":3})", R"({"contacts":[],"meta":null,"total":3,"count":null})"},
      {decoded<R>, R"({"contacts":null})", R"({"contacts":[],"meta":null,"total":null,"count":null})"},
      {decoded<R>, R"({"contacts":{}})", "error: invalid type: map, expected a sequence"},
      {decoded<R>, R"({"contacts":[],"contacts":[]})", "error: duplicate field `contacts`"},
      {decoded<R>, R"({"contacts":[{"name":"c"},{"id":"c1"},{"id":null}]})",
       one + R"(,"meta":null,"total":null,"count":null})"},
      // A user-visible field of the wrong kind still fails, id or none.
      {decoded<R>, R"({"contacts":[{"id":null,"firstName":5}]})",
       "error: invalid type: integer `5`, expected a string"},
      {decoded<R>, R"({"contacts":[{"id":5}]})", "error: invalid type: integer `5`, expected a string"},
      {decoded<R>, R"({"contacts":[{"id":"a","email":false}]})",
       "error: invalid type: boolean `false`, expected a string"},
      {decoded<R>, R"({"contacts":[],"total":1.0})", "error: invalid type: floating point `1.0`, expected i64"},
      {decoded<R>, R"({"contacts":[],"count":"2"})", "error: invalid type: string \"2\", expected i64"},
      {decoded<R>, R"({"contacts":[],"meta":{"nextPage":2}})", "error: invalid type: integer `2`, expected a string"},
      {decoded<R>, R"({"contacts":[],"meta":[]})", "error: invalid length 0, expected struct GhlMeta with 6 elements"},
      {decoded<R>, R"("none")", "error: invalid type: string \"none\", expected struct GhlContactsResponse"},
  });
}

}  // namespace
}  // namespace kz::ghl
