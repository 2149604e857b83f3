#pragma once
// The contact-side CRM commands. Each gives its JSON result as text, or the
// GhlError that stopped it; all run the one command sequence.

#include <string>

#include "ghl/client_factory.hpp"
#include "ghl/core/error.hpp"
#include "ghl/services/contacts/requests.hpp"
#include "util/result.hpp"

namespace kz::ghl {

Result<std::string, GhlError> get_contact(GhlClientFactory& factory, const std::string& location_id,
                                          const std::string& contact_id);
Result<std::string, GhlError> get_notes(GhlClientFactory& factory, const std::string& location_id,
                                        const std::string& contact_id);
Result<std::string, GhlError> get_tasks(GhlClientFactory& factory, const std::string& location_id,
                                        const std::string& contact_id);
Result<std::string, GhlError> get_appointments(GhlClientFactory& factory, const std::string& location_id,
                                               const std::string& contact_id);
// The request goes out as the page gave it; its own locationId is not
// compared with the location whose token carries the call.
Result<std::string, GhlError> search_contacts(GhlClientFactory& factory, const std::string& location_id,
                                              const GhlContactSearchRequest& request);
Result<std::string, GhlError> create_note(GhlClientFactory& factory, const std::string& location_id,
                                          const std::string& contact_id, const GhlCreateNoteRequest& request);

}  // namespace kz::ghl
