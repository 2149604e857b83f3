#pragma once
// Standard base64 (the "+/" alphabet with "=" padding). The decoder is
// strict: canonical padding, zero unused bits, no other characters. Its
// messages reach the user unchanged.

#include <string>
#include <string_view>

#include "util/result.hpp"

namespace kz::net {

// Padded, without line breaks.
std::string base64_encode(std::string_view bytes);
// The same, appended to `out`.
void base64_encode_into(std::string_view bytes, std::string& out);

// Appends the decoded bytes to `out`; after a failure `out` may hold part of
// them. Errors:
//   "Invalid symbol {byte}, offset {index}."       a byte outside the alphabet, or a
//                                                   "=" where no padding may stand
//   "Invalid input length: {length}"               a final group of one symbol
//   "Invalid padding"                               padding missing or short
//   "Invalid last symbol {byte}, offset {index}."   non-zero unused bits
// {byte} is decimal, {index} zero-based within the text.
Result<Unit, std::string> base64_decode_into(std::string_view text, std::string& out);
Result<std::string, std::string> base64_decode(std::string_view text);

}  // namespace kz::net
