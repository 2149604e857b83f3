/*
 * Parses, prints and orders semantic versions. parse peels off the build metadata after the first
 * "+", then the pre-release part after the first "-" of what is left, and last demands exactly
 * three dot-separated numbers. Because "+" is cut first, a "-" inside the build metadata stays
 * part of it. operator<=> compares the three numbers, then the pre-release identifiers; build
 * metadata never takes part.
 */
#include "config/semver.hpp"

#include <charconv>

#include "util/text.hpp"

namespace kz::config {

namespace {

// The empty string is not a number, so an empty pre-release identifier is never taken as numeric.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool identifier_chars(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Accepts "0" but refuses "01"; a value past the uint64 range makes from_chars fail, so it is
// refused rather than wrapped.
std::optional<std::uint64_t> number(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
  SemVer v;
  // Build identifiers are checked only for their characters, so leading zeros such as "+001" are
  // accepted here, unlike in the pre-release part.
  if (std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    std::string_view build = text.substr(plus + 1);
    for (std::string_view id : split(build, '.'))
      if (!identifier_chars(id)) return std::nullopt;
    v.build = std::string(build);
    text = text.substr(0, plus);
  }
  if (std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    for (std::string_view id : split(text.substr(dash + 1), '.')) {
      if (!identifier_chars(id)) return std::nullopt;
      // A numeric pre-release identifier with a leading zero ("1.0.0-alpha.01") is refused; "0"
      // alone passes.
      if (all_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
      v.pre.emplace_back(id);
    }
    text = text.substr(0, dash);
  }
  auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto ma = number(core[0]), mi = number(core[1]), pa = number(core[2]);
  if (!ma || !mi || !pa) return std::nullopt;
  v.major = *ma;
  v.minor = *mi;
  v.patch = *pa;
  return v;
}

std::string SemVer::text() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < pre.size(); ++i) s += (i == 0 ? "-" : ".") + pre[i];
  if (!build.empty()) s += "+" + build;
  return s;
}

std::strong_ordering SemVer::operator<=>(const SemVer& o) const {
  if (auto c = major <=> o.major; c != 0) return c;
  if (auto c = minor <=> o.minor; c != 0) return c;
  if (auto c = patch <=> o.patch; c != 0) return c;
  // A release orders after its pre-releases.
  if (pre.empty() || o.pre.empty()) return pre.empty() <=> o.pre.empty();
  for (std::size_t i = 0; i < pre.size() && i < o.pre.size(); ++i) {
    const std::string &a = pre[i], &b = o.pre[i];
    const bool an = all_digits(a), bn = all_digits(b);
    if (an && bn) {
      if (auto c = a.size() <=> b.size(); c != 0) return c;  // no leading zeros: longer is larger
      if (auto c = a.compare(b) <=> 0; c != 0) return c;
    } else if (an != bn) {
      // A numeric identifier orders before an alphanumeric one: "1" is below "alpha".
      return an ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = a.compare(b) <=> 0; c != 0) {
      return c;
    }
  }
  // Every shared identifier is equal, so the longer list wins: "alpha" orders before "alpha.1".
  return pre.size() <=> o.pre.size();
}

}  // namespace kz::config
