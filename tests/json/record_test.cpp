// Reading and writing records by their descriptions, in both sources.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "json/json.hpp"
#include "util/text.hpp"

namespace demo {

// Used by Outer both alone, through extra, and in a list, through items.
struct Inner {
  std::optional<std::int64_t> n;
  std::optional<std::vector<std::string>> tags;
};
// The record name appears in errors such as "expected struct Inner". The field order sets the
// array form, which therefore has two elements.
constexpr auto describe(kz::json::tag<Inner>) {
  using namespace kz::json;
  return record<Inner>("Inner", field("n", &Inner::n), field("tags", &Inner::tags));
}

// Only id is not optional, so a missing id fails. The optionals are written as null by to_json and
// left out by to_body.
struct Outer {
  std::string id;
  std::optional<std::string> name;
  std::optional<double> score;
  std::optional<bool> flag;
  std::vector<Inner> items;
  std::optional<Inner> extra;
};
// These six fields, in this order, give the written key order and the six positions of the array
// form.
constexpr auto describe(kz::json::tag<Outer>) {
  using namespace kz::json;
  return record<Outer>("Outer", field("id", &Outer::id), field("name", &Outer::name), field("score", &Outer::score),
                       field("flag", &Outer::flag), field("items", &Outer::items), field("extra", &Outer::extra));
}

// With one field, its array form needs exactly one element, and the error says "1 element" in the
// singular.
struct Single {
  kz::json::StringMap files;
};
constexpr auto describe(kz::json::tag<Single>) {
  using namespace kz::json;
  return record<Single>("Single", field("files", &Single::files));
}

enum class Provider { Ollama, LmStudio };
// Each enumerator reads and writes as its text only. Matching is exact, so LM-Studio fails, and
// the error lists both texts.
constexpr auto describe_enum(kz::json::tag<Provider>) {
  return kz::json::enumeration<Provider>("Provider", {{Provider::Ollama, "ollama"}, {Provider::LmStudio, "lm-studio"}});
}

}  // namespace demo

namespace kz::json {
namespace {

using demo::Inner;
using demo::Outer;

struct Case {
  const char* text;
  const char* expect;  // the written result, or the error message
};

// One expect column serves both outcomes: the written result when decoding succeeds, the error
// message when it fails.
void check_decode(const Case& c) {
  auto r = decode<Outer>(c.text);
  if (r.ok()) EXPECT_EQ(to_json(*r), c.expect) << c.text;
  else EXPECT_EQ(r.error().message, c.expect) << c.text;
}

TEST(Record, ReadsTheObjectFormFromAText) {
  // Unknown keys are skipped however deep they nest. An integer score reads as a double and is
  // written 3.0, and an empty item object gives null for both of its fields.
  const Case cases[] = {
      {R"({"id":"x","items":[]})", R"({"id":"x","name":null,"score":null,"flag":null,"items":[],"extra":null})"},
      {R"({"zzz":{"deep":[1,2,{"q":null}]},"items":[{"n":3,"tags":["a"]},{}],"id":"x","score":3,"flag":true})",
       R"({"id":"x","name":null,"score":3.0,"flag":true,"items":[{"n":3,"tags":["a"]},{"n":null,"tags":null}],"extra":null})"},
      {R"({"id":"x","items":[],"name":null,"extra":null})",
       R"({"id":"x","name":null,"score":null,"flag":null,"items":[],"extra":null})"},
      // Keys are matched exactly.
      {R"({"id":"x","items":[],"Name":"n"})",
       R"({"id":"x","name":null,"score":null,"flag":null,"items":[],"extra":null})"},
      // Keys of a known length or ending, longer than any, or empty are not fields;
      // an escaped key is matched by what it decodes to.
      {R"({"id":"x","items":[],"slag":1,"nome":2,"scope":3,"itemz":4,"extras":5,"":6,"i":7})",
       R"({"id":"x","name":null,"score":null,"flag":null,"items":[],"extra":null})"},
  };
  for (const auto& c : cases) check_decode(c);
}

TEST(Record, FailuresOfTheObjectForm) {
  // A missing field is reported at the object's closing brace; for {} that is column 2. An integer
  // too large for i64 is an invalid value, while any other wrong kind is an invalid type. Unlike a
  // parsed Value, the text form refuses a duplicate key.
  const Case cases[] = {
      {R"({"items":[]})", "missing field `id` at line 1 column 12"},
      {R"({})", "missing field `id` at line 1 column 2"},
      {R"({"id":"x","items":[],"name":null,"name":"b"})", "duplicate field `name` at line 1 column 40"},
      {R"({"id":"x","id":"y","items":[]})", "duplicate field `id` at line 1 column 15"},
      {R"({"id":5,"items":[]})", "invalid type: integer `5`, expected a string at line 1 column 7"},
      {R"({"id":null,"items":[]})", "invalid type: null, expected a string at line 1 column 10"},
      {R"({"id":"x","items":null})", "invalid type: null, expected a sequence at line 1 column 22"},
      {R"({"id":"x","items":[{"n":5.0}]})", "invalid type: floating point `5.0`, expected i64 at line 1 column 27"},
      {R"({"id":"x","items":[{"n":9223372036854775808}]})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 43"},
      {R"({"id":"x","items":[{"n":"5"}]})", "invalid type: string \"5\", expected i64 at line 1 column 27"},
      {R"({"id":"x","items":[{"tags":["a",null]}]})", "invalid type: null, expected a string at line 1 column 36"},
      {R"({"id":"x","items":[],"flag":1})", "invalid type: integer `1`, expected a boolean at line 1 column 29"},
      {R"({"id":"x","items":[],"extra":[]})",
       "invalid length 0, expected struct Inner with 2 elements at line 1 column 31"},
      {R"({"id":"x","items":[],"extra":"q"})", "invalid type: string \"q\", expected struct Inner at line 1 column 32"},
      {R"({"id":"x","items":{}})", "invalid type: map, expected a sequence at line 1 column 19"},
      {R"("just text")", "invalid type: string \"just text\", expected struct Outer at line 1 column 11"},
      {R"(null)", "invalid type: null, expected struct Outer at line 1 column 4"},
      {R"({"id":"x","items":[]} x)", "trailing characters at line 1 column 23"},
      {R"({"id":"x","items":[],"u":[1,}])", "expected value at line 1 column 29"},
  };
  for (const auto& c : cases) check_decode(c);
}

// The 150 q's are echoed as their first 100 plus an ellipsis. Column 152 still counts both quotes
// and all 150 bytes.
TEST(Record, ALongStringIsRepeatedOnlyAsItsBeginning) {
  const std::string text = "\"" + std::string(150, 'q') + "\"";
  const std::string expect =
      "invalid type: string \"" + std::string(100, 'q') + "\u2026\", expected struct Outer at line 1 column 152";
  check_decode(Case{text.c_str(), expect.c_str()});
}

TEST(Record, ReadsTheArrayForm) {
  // Fields are taken by position and exactly six are needed. Five fails on the length at the
  // closing bracket, while a seventh element counts as trailing characters.
  const Case cases[] = {
      {R"(["x","n",1.5,false,[[7,null]],null])",
       R"({"id":"x","name":"n","score":1.5,"flag":false,"items":[{"n":7,"tags":null}],"extra":null})"},
      {R"(["x",null,null,null,[]])", "invalid length 5, expected struct Outer with 6 elements at line 1 column 23"},
      {R"(["x",null,null,null,[],null,1])", "trailing characters at line 1 column 29"},
      {R"(["x",null,null,null,[],null,])", "trailing comma at line 1 column 29"},
      {R"([])", "invalid length 0, expected struct Outer with 6 elements at line 1 column 2"},
  };
  for (const auto& c : cases) check_decode(c);
}

TEST(Record, FromAParsedValueMessagesCarryNoPosition) {
  struct VCase {
    const char* text;
    const char* expect;
  };
  // Parsing has already kept the later of two equal keys and sorted them, so from_value sees no
  // duplicate. It meets "id" before "name", which is why id's error wins. Its messages carry no
  // position.
  const VCase cases[] = {
      // The later of two equal keys counts.
      {R"({"id":"a","id":"b","items":[]})",
       R"({"id":"b","name":null,"score":null,"flag":null,"items":[],"extra":null})"},
      // Keys are visited in sorted order: the smallest wrong key is reported.
      {R"({"name":1,"id":2,"items":[]})", "invalid type: integer `2`, expected a string"},
      {R"({"items":[]})", "missing field `id`"},
      {R"(["x",null,null,null,[],null,1])", "invalid length 7, expected fewer elements in array"},
      {R"(["x",null])", "invalid length 2, expected struct Outer with 6 elements"},
      {R"(7)", "invalid type: integer `7`, expected struct Outer"},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_TRUE(v.ok()) << c.text;
    auto r = from_value<Outer>(*v);
    if (r.ok()) EXPECT_EQ(to_json(*r), c.expect) << c.text;
    else EXPECT_EQ(r.error().message, c.expect) << c.text;
  }
}

TEST(Record, RequestBodiesCarryOnlyPresentKeys) {
  // to_body keeps id and items, even when items is empty. It drops absent optionals but writes a
  // present false, and an Inner with only n.
  Outer o;
  o.id = "x";
  EXPECT_EQ(to_body(o), R"({"id":"x","items":[]})");
  Inner empty;
  EXPECT_EQ(to_body(empty), "{}");
  o.extra = Inner{std::int64_t{4}, std::nullopt};
  o.flag = false;
  EXPECT_EQ(to_body(o), R"({"id":"x","flag":false,"items":[],"extra":{"n":4}})");
}

TEST(Record, MapsOfTexts) {
  // The repeated "a" keeps its later value, so two entries remain with "a" mapped to "3".
  auto r = decode<demo::Single>(R"({"files":{"a":"1","b":"2","a":"3"}})");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->files.size(), 2u);
  EXPECT_EQ(r->files.at("a"), "3");
  auto bad = decode<demo::Single>(R"({"files":{"a":1}})");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "invalid type: integer `1`, expected a string at line 1 column 15");
  auto single = decode<demo::Single>(R"([])");
  ASSERT_FALSE(single.ok());
  EXPECT_EQ(single.error().message, "invalid length 0, expected struct Single with 1 element at line 1 column 2");
}

TEST(Record, EnumsAreTheirTexts) {
  // A text that matches a listed enumerator reads back as that enumerator. The wrong case, or a
  // value that is not a text, fails with the messages below.
  auto ok = from_value<demo::Provider>(Value("lm-studio"));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, demo::Provider::LmStudio);
  EXPECT_EQ(to_json(demo::Provider::Ollama), "\"ollama\"");
  auto bad = from_value<demo::Provider>(Value("LM-Studio"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "unknown variant `LM-Studio`, expected `ollama` or `lm-studio`");
  auto kind = from_value<demo::Provider>(Value(std::int64_t{5}));
  ASSERT_FALSE(kind.ok());
  EXPECT_EQ(kind.error().message, "invalid type: integer `5`, expected enum Provider");
}

// A written text that would pass its limit is refused, whatever it is made
// of, and the writing stops there instead of building the rest.
TEST(Record, WritingStopsAtItsLimit) {
  // Four payloads of different shapes: 20000 records, one 50000-byte text, a 2000-entry map and a
  // parsed tree. Each is measured against its own full size.
  Outer many;
  many.id = "x";
  many.items.resize(20000, Inner{7, std::vector<std::string>{"a", "b"}});
  Outer long_text;
  long_text.id = std::string(50000, 'q');
  demo::Single map;
  for (int i = 0; i < 2000; ++i) map.files["key" + std::to_string(i)] = "value";
  std::string numbers;
  for (int i = 0; i < 20000; ++i) numbers += "1,";
  const Value tree =
      parse(R"({"a":[)" + numbers + R"("text",{"b":null}],"c":")" + std::string(30000, 'z') + R"("})").value();
  struct {
    const char* what;
    std::string full;
    std::function<std::optional<std::string>(std::size_t)> within;
    std::function<void(Writer&)> write;
  } cases[] = {
      {"many records", to_json(many), [&](std::size_t n) { return to_json_within(many, n); },
       [&](Writer& w) { Codec<Outer>::write(w, many); }},
      {"one long text", to_json(long_text), [&](std::size_t n) { return to_json_within(long_text, n); },
       [&](Writer& w) { Codec<Outer>::write(w, long_text); }},
      {"a map", to_json(map), [&](std::size_t n) { return to_json_within(map, n); },
       [&](Writer& w) { Codec<demo::Single>::write(w, map); }},
      {"a value tree", to_json(tree), [&](std::size_t n) { return to_json_within(tree, n); },
       [&](Writer& w) { Codec<Value>::write(w, tree); }},
  };
  // to_json_within returns the full text when the limit is at least its size, so size and size+1
  // both succeed. It returns nullopt for any smaller limit, including 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t size = c.full.size();
    EXPECT_EQ(c.within(size), c.full);
    EXPECT_EQ(c.within(size + 1), c.full);
    for (std::size_t limit : {std::size_t{0}, std::size_t{10}, size / 2, size - 1})
      EXPECT_EQ(c.within(limit), std::nullopt) << limit;
    // Refused early: what was written stays within a few bytes of the limit.
    std::string out;
    // Writing under a 1000-byte limit must throw WriteLimit with at most 16 bytes of overshoot.
    // That proves the limit is checked during writing, not after it.
    Writer w{out, false, 1000};
    EXPECT_THROW(c.write(w), WriteLimit);
    EXPECT_LE(out.size(), 1000u + 16);
  }
}

// Each element a list, map or value tree adds is charged to the reading's
// budget; an answer that would hold more fails as too large, one within reads
// as before. The element counts are the budget's exact edge.
TEST(Record, AReadingPastItsBudgetIsRefusedAsTooLarge) {
  // Each case charges a fixed cost per element against 65536 bytes. Vectors are charged twice the
  // element size and a deque once. A map is charged its value_type plus four pointers per entry.
  constexpr std::size_t kBudget = 64 << 10;
  auto repeated = [](const char* open, const char* element, std::size_t n, const char* close) {
    std::string s = open;
    for (std::size_t i = 0; i < n; ++i) {
      if (i) s += ',';
      s += element;
    }
    return s + close;
  };
  // Each case gives its per-element cost, a reader that returns the element count or the error,
  // and a text maker for n elements.
  struct {
    const char* what;
    std::size_t cost;  // of one element
    std::function<Result<std::size_t, Error>(const std::string&)> read;
    std::function<std::string(std::size_t)> text;
  } cases[] = {
      {"records in a vector", 2 * sizeof(Inner),
       [](const std::string& t) {
         auto r = decode<std::vector<Inner>>(t, kBudget);
         // Converts the decoded vector into its size, or passes the error on, so every case yields
         // the same result type.
         return r ? Result<std::size_t, Error>(r->size()) : Result<std::size_t, Error>(err(r.error()));
       },
       [&](std::size_t n) { return repeated("[", "{}", n, "]"); }},
      {"records in a deque", sizeof(Inner),
       [](const std::string& t) {
         auto r = decode<std::deque<Inner>, DequeOf<Inner>>(t, kBudget);
         return r ? Result<std::size_t, Error>(r->size()) : Result<std::size_t, Error>(err(r.error()));
       },
       [&](std::size_t n) { return repeated("[", "{}", n, "]"); }},
      {"texts", 2 * sizeof(std::string),
       [](const std::string& t) {
         auto r = decode<std::vector<std::string>>(t, kBudget);
         return r ? Result<std::size_t, Error>(r->size()) : Result<std::size_t, Error>(err(r.error()));
       },
       [&](std::size_t n) { return repeated("[", "\"\"", n, "]"); }},
      {"texts read from a parsed value", 2 * sizeof(std::string),
       [](const std::string& t) {
         auto r = from_value<std::vector<std::string>>(parse(t).value(), kBudget);
         return r ? Result<std::size_t, Error>(r->size()) : Result<std::size_t, Error>(err(r.error()));
       },
       [&](std::size_t n) { return repeated("[", "\"\"", n, "]"); }},
      {"a value tree", 2 * sizeof(Value),
       [](const std::string& t) {
         auto r = decode<Value>(t, kBudget);
         return r ? Result<std::size_t, Error>(r->as_array().size()) : Result<std::size_t, Error>(err(r.error()));
       },
       [&](std::size_t n) { return repeated("[", "0", n, "]"); }},
      {"a map of texts", sizeof(StringMap::value_type) + 4 * sizeof(void*),
       [](const std::string& t) {
         auto r = decode<StringMap>(t, kBudget);
         return r ? Result<std::size_t, Error>(r->size()) : Result<std::size_t, Error>(err(r.error()));
       },
       [&](std::size_t n) {
         std::string s = "{";
         for (std::size_t i = 0; i < n; ++i) s += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":\"\"";
         return s + "}";
       }},
  };
  // The message names the budget, 65536 bytes, as the limit that was passed.
  const Error too_large{"the answer is too large: reading it would take more than 65536 bytes", true};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // With a 32-byte std::string, the texts case costs 64 per element, so fits is 1024. That many
    // elements must read and one more must fail. A default decode, which reads 100000 texts below,
    // therefore has a larger budget.
    const std::size_t fits = kBudget / c.cost;
    auto within = c.read(c.text(fits));
    ASSERT_TRUE(within.ok()) << within.error().message;
    EXPECT_EQ(*within, fits);
    auto past = c.read(c.text(fits + 1));
    ASSERT_FALSE(past.ok());
    EXPECT_EQ(past.error(), too_large);
  }
  // An ordinary reading has the whole budget.
  EXPECT_TRUE(decode<std::vector<std::string>>(repeated("[", "\"\"", 100000, "]")).ok());
}

}  // namespace
}  // namespace kz::json

// Error texts repeat outside input only as a prefix, cut on a character
// boundary.
TEST(EchoPrefix, CutsLongTextsWithoutSplittingACharacter) {
  // A text longer than 100 bytes keeps at most its first 100 plus an ellipsis. A character that
  // would cross byte 100 is dropped whole, so a euro after 99 a's is left out, while after 97 a's
  // it fills bytes 97 to 99 exactly.
  const std::string euro = "\u20ac";  // three bytes
  struct {
    std::string in, out;
  } cases[] = {
      {std::string(100, 'a'), std::string(100, 'a')},
      {std::string(101, 'a'), std::string(100, 'a') + "\u2026"},
      // The character that would straddle byte 100 is left out whole.
      {std::string(99, 'a') + euro + "tail", std::string(99, 'a') + "\u2026"},
      {std::string(97, 'a') + euro + "tail", std::string(97, 'a') + euro + "\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(kz::echo_prefix(c.in), c.out) << c.in.size();
}
