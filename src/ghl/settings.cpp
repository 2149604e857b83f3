/*
 * Resolves the account-server and CRM base URLs. Each comes from its environment variable when
 * that is set and not empty, otherwise from the build-time default, and every chosen text passes
 * check_base_url. A bad override is reported as an error naming the variable rather than replaced
 * by the default.
 */
#include "ghl/settings.hpp"

#include <cstdlib>

#include "net/url.hpp"

#ifndef KZ_ACCOUNT_URL
#define KZ_ACCOUNT_URL "https://accounts.kestrovane.app"
#endif
#ifndef KZ_CRM_URL
#define KZ_CRM_URL "https://services.leadconnectorhq.com"
#endif

namespace kz::ghl {

std::string_view default_account_url() { return KZ_ACCOUNT_URL; }
std::string_view default_crm_url() { return KZ_CRM_URL; }

Result<std::string, std::string> check_base_url(std::string_view text) {
  auto url = net::parse_url(text);
  if (!url) return err(std::string("not an absolute URL"));
  if (!net::is_secure_or_loopback(*url)) return err(std::string("not https (http is accepted only for loopback)"));
  if (url->query || url->fragment) return err(std::string("a base URL has no query or fragment"));
  if (!url->username.empty() || !url->password.empty()) return err(std::string("a base URL has no credentials"));
  // The checks ran on the untrimmed text. Trailing spaces, tabs and newlines are cut, then leading
  // spaces, then every trailing slash, so a text ending in "/api//" ends in "/api" and a path
  // beginning with "/" can be appended.
  std::string out(text);
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t' || out.back() == '\n')) out.pop_back();
  while (!out.empty() && out.front() == ' ') out.erase(out.begin());
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

namespace {
Result<std::string, std::string> pick(const char* var, std::string_view fallback) {
  const char* v = std::getenv(var);
  // A variable set to the empty string counts as unset, so the build-time value is checked
  // instead.
  std::string_view chosen = (v && *v) ? std::string_view(v) : fallback;
  auto r = check_base_url(chosen);
  if (!r) return err(std::string(var) + ": " + r.error());
  return r;
}
}  // namespace

Result<Endpoints, std::string> endpoints_from_environment() {
  // The account URL is resolved first; when it fails the CRM variable is never examined, so only
  // the first bad setting is reported.
  auto account = pick("KESTROVANE_ACCOUNT_URL", default_account_url());
  if (!account) return err(std::move(account).error());
  auto crm = pick("KESTROVANE_CRM_URL", default_crm_url());
  if (!crm) return err(std::move(crm).error());
  return Endpoints{std::move(account).value(), std::move(crm).value()};
}

}  // namespace kz::ghl
