#pragma once
// Small text helpers shared by protocol code (header names, host names).

#include <string>
#include <string_view>
#include <vector>

namespace kz {

// Case-insensitive for ASCII letters only, as protocol names are compared.
constexpr bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// How much of an outside text an error message repeats.
inline constexpr std::size_t kEchoLimit = 100;
// How much of a peer's error body an error message repeats: room for any
// message a server writes for people, not for a page of HTML or a dump.
inline constexpr std::size_t kPeerTextLimit = 1000;

// An outside text as an error message repeats it: whole when short, else its
// first `limit` bytes or fewer (never splitting a UTF-8 sequence) and "…",
// so a huge input never becomes a huge message.
inline std::string echo_prefix(std::string_view s, std::size_t limit = kEchoLimit) {
  if (s.size() <= limit) return std::string(s);
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  std::string out(s.substr(0, end));
  out += "\u2026";
  return out;
}

// "64 MiB", "1000 bytes": for texts about a size limit.
inline std::string size_text(std::size_t bytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// The pieces between every `sep`, empty ones included ("a..b" gives 3).
inline std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

}  // namespace kz
