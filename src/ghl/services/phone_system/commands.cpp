/*
 * Asks the CRM for one location's phone numbers and rewraps the list chosen from either answer
 * shape into the result record the front end reads.
 */
#include "ghl/services/phone_system/commands.hpp"

#include "ghl/services/command.hpp"
#include "ghl/services/phone_system/phone_numbers.hpp"

namespace kz::ghl {

Result<std::string, GhlError> get_phone_numbers(GhlClientFactory& factory, const std::string& location_id) {
  return run_crm_command<GhlPhoneNumbersResponse>(
      factory, location_id,
      [&] { return crm_request(net::Method::Get, "/phone-system/numbers/location/{}", {location_id}); },
      [](GhlPhoneNumbersResponse&& r) { return GhlPhoneNumbersResult{std::move(r.numbers)}; });
}

}  // namespace kz::ghl
