#pragma once
// The app's own origin: the custom scheme under which the window is served
// the embedded front end. Pages anywhere else are remote.

#include <string>
#include <string_view>

namespace kz::shell {

inline constexpr std::string_view kAppScheme = "kestrovane";
inline constexpr std::string_view kAppHost = "localhost";

// "kestrovane://localhost/" followed by the page path.
std::string app_url(std::string_view page);

// True when the address is under the app's origin: exactly the scheme, then
// "//", then exactly the host (no user, no port), then the end, "/", "?" or "#".
bool is_app_url(std::string_view url);

// The path part of an app URL (from the first "/" after the host up to "?" or
// "#"); empty when there is none.
std::string_view app_url_path(std::string_view url);

// True for links of one of the schemes (compared without case, as URL
// parsers lower-case the scheme).
bool has_scheme(std::string_view url, std::string_view scheme);

}  // namespace kz::shell
