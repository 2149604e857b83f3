#pragma once
// Semantic versions (MAJOR.MINOR.PATCH[-PRE][+BUILD]) and their precedence:
// the updater offers only a release that orders strictly after the running one.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kz::config {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated identifiers after "-"
  std::string build;             // after "+"; ignored in comparisons

  // Strict: no leading "v", no leading zeros in numbers, no empty identifiers.
  static std::optional<SemVer> parse(std::string_view text);
  std::string text() const;

  // Precedence; build metadata takes no part.
  std::strong_ordering operator<=>(const SemVer& o) const;
  bool operator==(const SemVer& o) const { return (*this <=> o) == 0; }
};

}  // namespace kz::config
