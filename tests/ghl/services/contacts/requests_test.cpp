// The search and note requests: read from a parsed argument value (keys
// visited in sorted order, messages without a position), written as bodies.
#include "ghl/services/contacts/requests.hpp"

#include <gtest/gtest.h>

#include "read_cases.hpp"

namespace kz::ghl {
namespace {

using testing::argument;
using testing::check_all;

// Each row parses the text to a value, reads it with json::from_value and writes it with
// json::to_body. Unlike the answer records, the body leaves out every null or absent field, yet
// keeps an empty filters list, an empty query, zero and negative numbers. Output order is fixed
// regardless of input order; filters come out as field, operator, value, and a sort entry may be
// an object or a two-element [field, direction] array. In the array form the fourth position is
// pageLimit.
TEST(SearchRequest, BodiesCarryThePresentFieldsInDeclarationOrder) {
  using S = GhlContactSearchRequest;
  // Unknown keys such as other, and x inside a sort entry, are dropped from the body.
  check_all({
      {argument<S>, R"({"locationId":"L1","query":"ann","pageLimit":20})",
       R"({"locationId":"L1","query":"ann","pageLimit":20})"},
      {argument<S>, R"({"pageLimit":20,"query":"ann","locationId":"L1"})",
       R"({"locationId":"L1","query":"ann","pageLimit":20})"},
      {argument<S>, R"({"query":null,"pageLimit":20,"other":1})", R"({"pageLimit":20})"},
      {argument<S>, R"({})", "{}"},
      {argument<S>, R"({"filters":[]})", R"({"filters":[]})"},
      {argument<S>, R"({"filters":null,"sort":null,"page":null})", "{}"},
      {argument<S>, R"({"pageLimit":-1,"page":0,"query":""})", R"({"query":"","page":0,"pageLimit":-1})"},
      {argument<S>,
       R"({"sort":[{"direction":"asc","field":"name","x":1},["dateAdded","desc"]],"filters":[{"value":"v \"q\"","operator":"eq","field":"tags"}],"locationId":"L2"})",
       R"({"locationId":"L2","filters":[{"field":"tags","operator":"eq","value":"v \"q\""}],"sort":[{"field":"name","direction":"asc"},{"field":"dateAdded","direction":"desc"}]})"},
      {argument<S>, R"({"page":9223372036854775807,"pageLimit":-9223372036854775808})",
       R"({"page":9223372036854775807,"pageLimit":-9223372036854775808})"},
      {argument<S>, R"(["L1","ann",null,20,null,null])", R"({"locationId":"L1","query":"ann","pageLimit":20})"},
  });
}

// Number fields refuse floats even when whole, so 2e1 is reported as 20.0, and 2^63 is one past
// the i64 maximum. Filters need all three fields and sorts both, each a string. With keys taken in
// sorted order, filters comes before pageLimit and sort, so its integer 2 is reported; page before
// query gives the string x. Over-long arrays read here fail as expected fewer elements in array,
// not as trailing characters as in the decode path.
TEST(SearchRequest, ArgumentReasons) {
  using S = GhlContactSearchRequest;
  check_all({
      {argument<S>, R"({"pageLimit":20.0})", "error: invalid type: floating point `20.0`, expected i64"},
      {argument<S>, R"({"pageLimit":2e1})", "error: invalid type: floating point `20.0`, expected i64"},
      {argument<S>, R"({"pageLimit":"20"})", "error: invalid type: string \"20\", expected i64"},
      {argument<S>, R"({"page":9223372036854775808})",
       "error: invalid value: integer `9223372036854775808`, expected i64"},
      {argument<S>, R"({"query":7})", "error: invalid type: integer `7`, expected a string"},
      {argument<S>, R"({"filters":{}})", "error: invalid type: map, expected a sequence"},
      {argument<S>, R"({"filters":[{"field":"f","operator":"eq"}]})", "error: missing field `value`"},
      {argument<S>, R"({"filters":[{}]})", "error: missing field `field`"},
      {argument<S>, R"({"filters":[{"field":"f","operator":"eq","value":5}]})",
       "error: invalid type: integer `5`, expected a string"},
      {argument<S>, R"({"filters":[null]})", "error: invalid type: null, expected struct GhlContactFilter"},
      {argument<S>, R"({"filters":[["f","eq"]]})",
       "error: invalid length 2, expected struct GhlContactFilter with 3 elements"},
      {argument<S>, R"({"sort":[{"field":"f"}]})", "error: missing field `direction`"},
      {argument<S>, R"({"sort":["name"]})", "error: invalid type: string \"name\", expected struct GhlContactSort"},
      {argument<S>, R"({"sort":[["name","asc","x"]]})", "error: invalid length 3, expected fewer elements in array"},
      // Keys are visited in sorted order, so the smallest wrong key is reported.
      {argument<S>, R"({"query":5,"page":"x"})", "error: invalid type: string \"x\", expected i64"},
      {argument<S>, R"({"sort":1,"filters":2,"pageLimit":3.5})",
       "error: invalid type: integer `2`, expected a sequence"},
      {argument<S>, R"(["L1","ann",null,20,null])",
       "error: invalid length 5, expected struct GhlContactSearchRequest with 6 elements"},
      {argument<S>, R"(["L1","ann",null,20,null,null,null])",
       "error: invalid length 7, expected fewer elements in array"},
      {argument<S>, R"("ann")", "error: invalid type: string \"ann\", expected struct GhlContactSearchRequest"},
      {argument<S>, R"(null)", "error: invalid type: null, expected struct GhlContactSearchRequest"},
  });
}

// The body field is required and must be a string, though an empty one is accepted; userId, title
// and color are optional and left out when null, while unknown keys such as pinned and id are
// dropped. The array form takes four positions in the written order body, userId, title, color.
// Sorted key order makes color, not userId, the reported field.
TEST(NoteRequest, BodiesAndReasons) {
  using N = GhlCreateNoteRequest;
  check_all({
      {argument<N>, R"({"body":""})", R"({"body":""})"},
      {argument<N>, R"({"body":"x","pinned":true,"id":"n1"})", R"({"body":"x"})"},
      {argument<N>, R"({"color":"c","title":"t","userId":"u","body":"b"})",
       R"({"body":"b","userId":"u","title":"t","color":"c"})"},
      {argument<N>, R"({"body":"b","userId":null,"title":null})", R"({"body":"b"})"},
      {argument<N>, R"(["b",null,"t",null])", R"({"body":"b","title":"t"})"},
      {argument<N>, R"({})", "error: missing field `body`"},
      {argument<N>, R"({"title":"t"})", "error: missing field `body`"},
      {argument<N>, R"({"body":null})", "error: invalid type: null, expected a string"},
      {argument<N>, R"({"body":"b","color":1,"userId":2})", "error: invalid type: integer `1`, expected a string"},
      {argument<N>, R"(["b"])", "error: invalid length 1, expected struct GhlCreateNoteRequest with 4 elements"},
      {argument<N>, R"(["b",null,null,null,null])", "error: invalid length 5, expected fewer elements in array"},
      {argument<N>, R"("hello")", "error: invalid type: string \"hello\", expected struct GhlCreateNoteRequest"},
      {argument<N>, R"(3)", "error: invalid type: integer `3`, expected struct GhlCreateNoteRequest"},
  });
}

}  // namespace
}  // namespace kz::ghl
