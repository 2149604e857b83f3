#pragma once
// The fixed instructions and the prompt builders for drafts and summaries.
// Plain functions: the caller takes the time once and passes it in.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/types.hpp"

namespace kz::ai {

extern const std::string_view kDraftInstructions;
extern const std::string_view kSummaryInstructions;
// The user turn that follows a draft carrying a bracketed placeholder.
extern const std::string_view kDraftCorrection;

// "Current date/time: Monday, March 1, 2027, 09:05 UTC"
std::string format_timestamp(std::chrono::system_clock::time_point now);
// "Title:\n" then "role: content" per message, joined by line feeds.
std::string format_transcript(std::string_view title, const std::vector<ChatMessage>& messages);

std::vector<ChatMessage> build_draft_prompt(std::string_view channel, const std::vector<ChatMessage>& messages,
                                            const std::optional<std::string>& memory,
                                            std::chrono::system_clock::time_point now);
std::vector<ChatMessage> build_summary_prompt(const std::vector<ChatMessage>& messages,
                                              const std::optional<std::string>& memory,
                                              std::chrono::system_clock::time_point now);

// True when the text holds a "[" and a "]" anywhere, in either order.
bool contains_placeholder(std::string_view text);

// Removes Unicode white space from both ends of a UTF-8 text.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace kz::ai
