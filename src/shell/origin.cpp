/*
 * Builds addresses under the app's own origin and recognizes them by plain string comparison, with
 * no URL parser.
 */
#include "shell/origin.hpp"

namespace kz::shell {

namespace {
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string app_url(std::string_view page) {
  std::string s(kAppScheme);
  s += "://";
  s += kAppHost;
  s += '/';
  while (!page.empty() && page.front() == '/') page.remove_prefix(1);
  s += page;
  return s;
}

bool is_app_url(std::string_view url) {
  std::string prefix(kAppScheme);
  prefix += "://";
  prefix += kAppHost;
  if (!url.starts_with(prefix)) return false;
  std::string_view rest = url.substr(prefix.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string_view app_url_path(std::string_view url) {
  std::size_t start = url.find("://");
  if (start == std::string_view::npos) return {};
  std::string_view rest = url.substr(start + 3);
  std::size_t slash = rest.find_first_of("/?#");
  if (slash == std::string_view::npos || rest[slash] != '/') return {};
  rest = rest.substr(slash);
  return rest.substr(0, rest.find_first_of("?#"));
}

bool has_scheme(std::string_view url, std::string_view scheme) {
  // The colon must follow the scheme directly, and the URL must be longer than the scheme.
  // "mailto" alone is refused, while "MAILTO:x" matches "mailto".
  if (url.size() <= scheme.size() || url[scheme.size()] != ':') return false;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (lower(url[i]) != lower(scheme[i])) return false;
  return true;
}

}  // namespace kz::shell
