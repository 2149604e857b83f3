#pragma once
// The sender phone numbers of a location.

#include <string>

#include "ghl/client_factory.hpp"
#include "util/result.hpp"

namespace kz::ghl {

Result<std::string, GhlError> get_phone_numbers(GhlClientFactory& factory, const std::string& location_id);

}  // namespace kz::ghl
