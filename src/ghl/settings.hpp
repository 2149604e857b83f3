#pragma once
// The two base URLs: the account server's and the CRM's. Production values
// are https addresses set at build time (KZ_ACCOUNT_URL, KZ_CRM_URL); the
// environment variables KESTROVANE_ACCOUNT_URL and KESTROVANE_CRM_URL
// override them. An http address is accepted only for the loopback interface.

#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace kz::ghl {

struct Endpoints {
  std::string account_base_url;  // no trailing "/"
  std::string crm_base_url;      // no trailing "/"
};

// Checks one base URL: an absolute https URL, or http to a loopback host;
// no query, no fragment, no credentials. Gives it without trailing "/".
Result<std::string, std::string> check_base_url(std::string_view url);

// The build-time values, each overridden by its environment variable when
// that is set and not empty. The error names the variable and says why.
Result<Endpoints, std::string> endpoints_from_environment();

// The build-time values themselves.
std::string_view default_account_url();
std::string_view default_crm_url();

}  // namespace kz::ghl
