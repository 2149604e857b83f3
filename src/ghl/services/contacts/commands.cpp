/*
 * Each contact command fills in run_crm_command with a method, a path pattern and the answer
 * record that decodes the CRM's reply. The four reads share read_for_contact, which sends a GET
 * with the contact id in the pattern's single "{}". Search and note creation send a POST whose
 * JSON body is written from the page's request record. The answer record chosen for each command
 * decides which fields of the CRM answer reach the result.
 */
#include "ghl/services/contacts/commands.hpp"

#include "ghl/services/command.hpp"
#include "ghl/services/contacts/activity.hpp"
#include "ghl/services/contacts/contact.hpp"

namespace kz::ghl {

using net::Method;

namespace {

// The lambda captures pattern and contact_id by reference. It is only called inside
// run_crm_command, before this function returns, so the references stay valid.
template <class Answer>
Result<std::string, GhlError> read_for_contact(GhlClientFactory& factory, const std::string& location_id,
                                               std::string_view pattern, const std::string& contact_id) {
  return run_crm_command<Answer>(factory, location_id, [&] { return crm_request(Method::Get, pattern, {contact_id}); });
}

}  // namespace

Result<std::string, GhlError> get_contact(GhlClientFactory& factory, const std::string& location_id,
                                          const std::string& contact_id) {
  return read_for_contact<GhlContactResponse>(factory, location_id, "/contacts/{}", contact_id);
}

Result<std::string, GhlError> get_notes(GhlClientFactory& factory, const std::string& location_id,
                                        const std::string& contact_id) {
  return read_for_contact<GhlContactNotesResponse>(factory, location_id, "/contacts/{}/notes", contact_id);
}

Result<std::string, GhlError> get_tasks(GhlClientFactory& factory, const std::string& location_id,
                                        const std::string& contact_id) {
  return read_for_contact<GhlContactTasksResponse>(factory, location_id, "/contacts/{}/tasks", contact_id);
}

Result<std::string, GhlError> get_appointments(GhlClientFactory& factory, const std::string& location_id,
                                               const std::string& contact_id) {
  return read_for_contact<GhlContactAppointmentsResponse>(factory, location_id, "/contacts/{}/appointments",
                                                          contact_id);
}

Result<std::string, GhlError> search_contacts(GhlClientFactory& factory, const std::string& location_id,
                                              const GhlContactSearchRequest& request) {
  // The path has no "{}" and the id list is empty, so the pattern is used as the path itself and
  // only the body varies.
  return run_crm_command<GhlContactsResponse>(
      factory, location_id, [&] { return crm_request(Method::Post, "/contacts/search", {}, request); });
}

Result<std::string, GhlError> create_note(GhlClientFactory& factory, const std::string& location_id,
                                          const std::string& contact_id, const GhlCreateNoteRequest& request) {
  // Decoded as GhlContactNoteResponse rather than as a bare note, so a creation the CRM accepted
  // still yields a result even when the note in its answer is unusable.
  return run_crm_command<GhlContactNoteResponse>(
      factory, location_id, [&] { return crm_request(Method::Post, "/contacts/{}/notes", {contact_id}, request); });
}

}  // namespace kz::ghl
