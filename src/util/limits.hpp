#pragma once
// Bounds on sizes that more than one layer keeps. The one bound on the size
// of an answer: a peer's answer body and the result text handed to the page
// may each be this long.

#include <cstddef>
#include <string>

#include "util/text.hpp"

namespace kz {

inline constexpr std::size_t kMaxAnswerBytes = std::size_t{64} << 20;  // 64 MiB

// The longest identifier taken from the page or sent to a peer. The CRM's ids
// are a few dozen characters; a longer text is no id.
inline constexpr std::size_t kMaxIdBytes = 1024;

// The refusal of a result that would be longer than `limit`.
inline std::string result_too_large_text(std::size_t limit = kMaxAnswerBytes) {
  return "the answer is too large: its result would be larger than " + size_text(limit);
}

}  // namespace kz
