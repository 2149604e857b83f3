/*
 * Builds the two-message chat prompts for reply drafts and conversation summaries: a fixed system
 * instruction, then one user turn. Each user turn is put together in a fixed order: an optional
 * contact-memory section, a date line from the caller's time point, then a titled transcript of
 * the messages. Memory is trimmed of Unicode white space with a small UTF-8 decoder, so a memory
 * made only of spaces or line breaks adds no section. contains_placeholder gives callers a rough
 * check for bracketed text in a model's answer, to pair with kDraftCorrection.
 */
#include "ai/prompts.hpp"

#include <cstdio>

namespace kz::ai {

// Sent as the system turn of every draft prompt; its ban on bracketed text is what
// contains_placeholder later checks for.
const std::string_view kDraftInstructions =
    "You are an assistant drafting a reply on behalf of a GoHighLevel agency user, for their client to receive over "
    "the given channel. Write a concise, professional draft reply.\n"
    "\n"
    "Ground rules:\n"
    "- Only state facts that are explicitly present in the conversation below or in the contact notes, if given. "
    "Never invent or assume dates, times, confirmations, or actions (e.g. \"it was sent this morning\") that weren't "
    "actually stated.\n"
    "- If the reply needs a specific fact you were not given (a date, a number, a name, a link, etc.), do NOT guess "
    "it and do NOT insert a placeholder for it. Instead, either ask the client a short clarifying question, or write "
    "a reply that honestly says you'll follow up with that detail.\n"
    "- Never write bracketed placeholder text like [Client Name], [Date], [Link], or similar \u2014 every message "
    "you produce must be complete and ready to send exactly as written.\n"
    "\n"
    "Output only the reply text \u2014 no preamble, no explanation, no quotation marks.";

const std::string_view kSummaryInstructions =
    "You summarize a conversation thread between an agency and their client. Write a brief, factual summary of "
    "what's been discussed and any open items. Only summarize what was actually said \u2014 don't add assumptions, "
    "unstated conclusions, or details not present in the conversation. Output only the summary \u2014 no preamble.";

const std::string_view kDraftCorrection =
    "That reply included a bracketed placeholder, which is not allowed \u2014 it would go out to the client exactly "
    "like that. Rewrite the reply so it does not depend on whatever detail was missing: acknowledge the question and "
    "say you'll confirm that detail shortly. Do not use any brackets.";

namespace {

constexpr const char* kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// Code points counted as white space when trimming; any other code point stops the trim at that
// point.
bool is_unicode_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// Length of the UTF-8 sequence that starts with b (1 for stray bytes).
std::size_t sequence_length(unsigned char b) {
  if (b >= 0xF0) return 4;
  if (b >= 0xE0) return 3;
  if (b >= 0xC0) return 2;
  return 1;
}

// Decodes len bytes at i without checking that they are continuation bytes; callers make sure all
// len bytes lie inside s. Example: 0xC2 0xA0 with len 2 keeps 0xC2 & (0xFF >> 3) = 0x02, then
// (0x02 << 6) | (0xA0 & 0x3F) = 0x80 | 0x20 = 0xA0.
std::uint32_t decode_at(std::string_view s, std::size_t i, std::size_t len) {
  auto b0 = static_cast<unsigned char>(s[i]);
  if (len == 1) return b0;
  std::uint32_t cp = b0 & (0xFF >> (len + 1));
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

// Adds the block only when a memory exists and is not all white space, and ends it with a blank
// line so the date line starts a new paragraph.
void append_memory_section(std::string& out, const std::optional<std::string>& memory) {
  if (!memory) return;
  std::string_view trimmed = trim_unicode_space(*memory);
  if (trimmed.empty()) return;
  out += "What you know about this contact:\n";
  out += trimmed;
  out += "\n\n";
}

}  // namespace

std::string_view trim_unicode_space(std::string_view s) {
  std::size_t begin = 0;
  // Walks forward one whole sequence at a time; a sequence cut off by the end of the text stops
  // the walk.
  while (begin < s.size()) {
    std::size_t len = sequence_length(static_cast<unsigned char>(s[begin]));
    if (begin + len > s.size() || !is_unicode_space(decode_at(s, begin, len))) break;
    begin += len;
  }
  std::size_t end = s.size();
  while (end > begin) {
    // Step back to the first byte of the last sequence.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    // The step back passes over at most three continuation bytes and never goes below begin. If
    // the lead byte's own length differs from the bytes counted, because of a stray continuation
    // run or a cut sequence, the trim stops and those bytes stay. Example: "a\xC2\xA0" steps back
    // from 3 to 1, gets len 2, decodes 0xA0 and trims, then stops at "a".
    std::size_t len = end - start;
    if (sequence_length(static_cast<unsigned char>(s[start])) != len || !is_unicode_space(decode_at(s, start, len)))
      break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

// Splits the time point into its calendar day and the minutes since midnight; flooring drops the
// seconds rather than rounding them, so 09:05:59 prints as 09:05.
std::string format_timestamp(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  auto day = floor<days>(now);
  year_month_day ymd{day};
  weekday wd{day};
  hh_mm_ss<minutes> hm{floor<minutes>(now - day)};
  char buf[128];
  // c_encoding counts Sunday as 0, which matches the order of kWeekdays; months run from 1 to 12,
  // hence the minus one.
  int n = std::snprintf(buf, sizeof buf, "Current date/time: %s, %s %u, %04d, %02d:%02d UTC",
                        kWeekdays[wd.c_encoding()], kMonths[static_cast<unsigned>(ymd.month()) - 1],
                        static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()),
                        static_cast<int>(hm.hours().count()), static_cast<int>(hm.minutes().count()));
  // n is the number of characters written, not counting the terminator.
  return std::string(buf, static_cast<std::size_t>(n));
}

// Lines are joined, not terminated, so the transcript has no trailing line feed; an empty list
// gives only the title line with its line feed.
std::string format_transcript(std::string_view title, const std::vector<ChatMessage>& messages) {
  std::string out(title);
  out += ":\n";
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (i) out += '\n';
    out += messages[i].role;
    out += ": ";
    out += messages[i].content;
  }
  return out;
}

// Memory comes first when present, then the date line, the channel line and a blank line before
// the transcript.
std::vector<ChatMessage> build_draft_prompt(std::string_view channel, const std::vector<ChatMessage>& messages,
                                            const std::optional<std::string>& memory,
                                            std::chrono::system_clock::time_point now) {
  std::string user;
  append_memory_section(user, memory);
  user += format_timestamp(now);
  user += "\nChannel: ";
  user += channel;
  user += "\n\n";
  user += format_transcript("Conversation so far", messages);
  // Instructions go in the system turn; everything specific to this conversation goes in the
  // single user turn.
  return {ChatMessage::system(std::string(kDraftInstructions)), ChatMessage::user(std::move(user))};
}

// Same layout as the draft prompt without the channel line, so the transcript title follows the
// date line directly.
std::vector<ChatMessage> build_summary_prompt(const std::vector<ChatMessage>& messages,
                                              const std::optional<std::string>& memory,
                                              std::chrono::system_clock::time_point now) {
  std::string user;
  append_memory_section(user, memory);
  user += format_timestamp(now);
  user += '\n';
  user += format_transcript("Conversation to summarize", messages);
  return {ChatMessage::system(std::string(kSummaryInstructions)), ChatMessage::user(std::move(user))};
}

// Checks only that both bracket characters occur somewhere, so "a] then [b" also counts as a
// placeholder.
bool contains_placeholder(std::string_view text) {
  return text.find('[') != std::string_view::npos && text.find(']') != std::string_view::npos;
}

}  // namespace kz::ai
