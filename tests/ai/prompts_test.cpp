// Prompt texts, the time line, the placeholder test and the error texts.
#include "ai/prompts.hpp"

#include <gtest/gtest.h>

#include "ai/error.hpp"

namespace kz::ai {
namespace {

using namespace std::chrono;

// A fixed instant shared by the prompt tests, so each expected text can spell out its timestamp
// line. Its seconds and milliseconds are nonzero to show that they drop out of the formatted line.
const system_clock::time_point kMonday = sys_days{2026y / December / 14} + 17h + 28min + 41s + 900ms;

TEST(Prompts, FixedTextsHaveTheirExactSizes) {
  // Byte counts guard the em dashes, quotes and line feeds of the texts.
  EXPECT_EQ(kDraftInstructions.size(), 961u);
  EXPECT_EQ(kSummaryInstructions.size(), 319u);
  EXPECT_EQ(kDraftCorrection.size(), 284u);
  // Seven line feeds, together with the final '.' checked next, mean eight lines with no trailing
  // line feed. A paragraph that is added or joined shows up here even if the byte count happens to
  // match.
  EXPECT_EQ(std::count(kDraftInstructions.begin(), kDraftInstructions.end(), '\n'), 7);
  EXPECT_EQ(kDraftInstructions.back(), '.');
  // The search text uses straight double quotes and a straight apostrophe, so a switch to
  // typographic quotes in the instructions fails here.
  EXPECT_NE(kDraftInstructions.find("(e.g. \"it was sent this morning\") that weren't"), std::string_view::npos);
}

TEST(Prompts, TimestampLine) {
  // Minutes are cut, not rounded: 09:05:59.999 still prints 09:05. Midnight prints 00:00 with
  // leading zeros, and hours run on a 24-hour clock, as 17:28 and 23:59 show. The weekday is
  // worked out from the date, including a leap day.
  const std::pair<system_clock::time_point, const char*> cases[] = {
      {sys_days{2027y / March / 1} + 9h + 5min + 59s + 999ms, "Current date/time: Monday, March 1, 2027, 09:05 UTC"},
      {kMonday, "Current date/time: Monday, December 14, 2026, 17:28 UTC"},
      {sys_days{2028y / February / 29}, "Current date/time: Tuesday, February 29, 2028, 00:00 UTC"},
      {sys_days{2026y / January / 31} + 23h + 59min, "Current date/time: Saturday, January 31, 2026, 23:59 UTC"},
      {sys_days{2026y / July / 12} + 12h, "Current date/time: Sunday, July 12, 2026, 12:00 UTC"},
  };
  for (const auto& [t, text] : cases) EXPECT_EQ(format_timestamp(t), text);
}

TEST(Prompts, DraftPromptWithoutMemory) {
  // With no memory, the user message starts directly with the timestamp line. It is followed by
  // the channel line, a blank line, the heading and the history as "role: content".
  auto p = build_draft_prompt("Email", {ChatMessage::user("Hi")}, std::nullopt, kMonday);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0], ChatMessage::system(std::string(kDraftInstructions)));
  EXPECT_EQ(p[1], ChatMessage::user("Current date/time: Monday, December 14, 2026, 17:28 UTC\n"
                                    "Channel: Email\n"
                                    "\n"
                                    "Conversation so far:\n"
                                    "user: Hi"));
}

TEST(Prompts, SummaryPromptWithMemoryAndRolesAsReceived) {
  // Roles are copied as received, including one that is neither user nor assistant, and contents
  // are not trimmed. An inner line feed stays inside its own entry.
  std::vector<ChatMessage> thread = {{"user", "Can we meet?\nTuesday works"}, {"assistant", ""}, {"customer", " x "}};
  // The memory is trimmed of Unicode white space at both ends (a line feed, spaces, a no-break
  // space and an ideographic space). It is then placed first under its own heading, followed by a
  // blank line.
  auto p = build_summary_prompt(thread, "\n  Prefers calls \u00a0\u3000\n", kMonday);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0], ChatMessage::system(std::string(kSummaryInstructions)));
  EXPECT_EQ(p[1].role, "user");
  // Unlike the draft prompt, no blank line separates the timestamp from the conversation heading.
  // An empty message still yields "assistant: " with its space. Entries are joined by single line
  // feeds, with none after the last.
  EXPECT_EQ(p[1].content,
            "What you know about this contact:\n"
            "Prefers calls\n"
            "\n"
            "Current date/time: Monday, December 14, 2026, 17:28 UTC\n"
            "Conversation to summarize:\n"
            "user: Can we meet?\nTuesday works\n"
            "assistant: \n"
            "customer:  x ");
}

TEST(Prompts, MemoryOfOnlyWhiteSpaceAddsNothing) {
  // An absent memory, an empty one, and ones of only ASCII or only Unicode white space (line
  // separator, no-break space, em space, next line) all drop the whole memory section, heading and
  // blank line included.
  const std::optional<std::string> memories[] = {std::nullopt, "", " \n\t\r\v\f", "\u2028\u00a0\u2003\u0085"};
  for (const auto& m : memories) {
    // With an empty history, the heading is still written and ends in its line feed, with nothing
    // after it.
    EXPECT_EQ(build_draft_prompt("SMS", {}, m, kMonday)[1].content,
              "Current date/time: Monday, December 14, 2026, 17:28 UTC\nChannel: SMS\n\nConversation so far:\n");
    EXPECT_EQ(build_summary_prompt({}, m, kMonday)[1].content,
              "Current date/time: Monday, December 14, 2026, 17:28 UTC\nConversation to summarize:\n");
  }
}

TEST(Prompts, TrimKeepsInnerSpaceAndNonSpaceCharacters) {
  // Trimming works on whole UTF-8 sequences. It must find a three-byte space next to a two-byte
  // letter without cutting into the letter. A zero-width space counts as content, so the space
  // after it is inner space and stays.
  const std::pair<const char*, const char*> cases[] = {
      {"  a b  ", "a b"},         {"\u00e9\u3000", "\u00e9"},  // a two-byte letter before a three-byte space
      {"\u3000\u00e9", "\u00e9"}, {"\u200b x", "\u200b x"},    // a zero-width space is not white space
      {"x\u2029", "x"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trim_unicode_space(in), out) << in;
}

TEST(Prompts, Placeholder) {
  // The cases show the check needs both a '[' and a ']' but not their order or anything between
  // them. A lone bracket and other bracket kinds do not count.
  const std::pair<const char*, bool> cases[] = {
      {"See you on [Date].", true},
      {"a ] then [ b", true},
      {"[", false},
      {"]", false},
      {"{Date} <Date> TBD", false},
      {"", false},
      {"[]", true},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(contains_placeholder(text), expected) << text;
}

TEST(AiErrors, DisplayTexts) {
  // The HTTP kind prints "no body" both for an absent body and for an empty one. A 5000-byte body
  // comes through whole, not shortened. The invalid-request kind shows its message with no prefix.
  const std::pair<AiError, std::string> cases[] = {
      {AiError::no_provider_detected(), "No local AI provider detected. Start LM Studio or Ollama and try again."},
      {AiError::no_model_loaded(),
       "No model loaded. Load a model in LM Studio (or `ollama pull gemma4:e4b`) to use AI features."},
      {AiError::http(503, std::nullopt), "HTTP 503: no body"},
      {AiError::http(503, ""), "HTTP 503: no body"},
      {AiError::http(404, R"({"error":"model not found"})"), R"(HTTP 404: {"error":"model not found"})"},
      {AiError::http(500, std::string(5000, 'x')), "HTTP 500: " + std::string(5000, 'x')},
      {AiError::decoding("error decoding response body"), "Decoding failure: error decoding response body"},
      {AiError::network("Connection reset"), "Network error: Connection reset"},
      {AiError::store("disk I/O error"), "Local database error: disk I/O error"},
      {AiError::draft_validation_failed(),
       "Couldn't produce a clean draft \u2014 it kept including a placeholder like [Date] instead of a real answer. "
       "Try again, or write this reply yourself."},
      {AiError::model_mismatch("gemma4:e4b", "llama3"),
       "'gemma4:e4b' isn't loaded \u2014 the response came from 'llama3' instead. Load 'gemma4:e4b' in your AI "
       "provider, or pick a different model in Settings."},
      {AiError::invalid_request("unknown provider setting: Ollama"), "unknown provider setting: Ollama"},
  };
  // Both text functions are held to the same text for every kind, so they cannot drift apart.
  for (const auto& [e, text] : cases) {
    EXPECT_EQ(ai_error_text(e), text);
    EXPECT_EQ(display_text(e), text);
  }
}

TEST(AiErrors, DebugFormNamesTheKindAndItsFields) {
  // The debug form gives the kind's name and its named fields. An absent body prints as None, a
  // present one as Some with the text quoted, and a kind without fields as its bare name.
  EXPECT_EQ(ai_error_debug(AiError::http(503, std::nullopt)), "HttpError { status_code: 503, body: None }");
  EXPECT_EQ(ai_error_debug(AiError::http(400, "b")), "HttpError { status_code: 400, body: Some(\"b\") }");
  EXPECT_EQ(ai_error_debug(AiError::model_mismatch("a", "b")), "ModelMismatch { requested: \"a\", actual: \"b\" }");
  EXPECT_EQ(ai_error_debug(AiError::store("x")), "StoreFailure(\"x\")");
  EXPECT_EQ(ai_error_debug(AiError::no_model_loaded()), "NoModelLoaded");
}

}  // namespace
}  // namespace kz::ai
