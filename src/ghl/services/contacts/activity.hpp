#pragma once
// A contact's tasks, notes and appointments, and the answers that carry them.
// Every text is the CRM's own, passed through unchecked. The CRM documents
// every id and the lists themselves as optional: a listed record without an
// id is left out (the front end keys rows by id), a missing list is empty.

#include <optional>
#include <string>
#include <vector>

#include "ghl/services/contacts/fields.hpp"
#include "json/record.hpp"

namespace kz::ghl {

struct GhlContactTask {
  std::string id;
  OptText title;
  OptText body;
  OptText assigned_to;
  OptText due_date;
  std::optional<bool> completed;
  OptText contact_id;
  bool operator==(const GhlContactTask&) const = default;
};

constexpr auto describe(json::tag<GhlContactTask>) {
  using T = GhlContactTask;
  using json::field;
  return json::record<T>("GhlContactTask", field("id", &T::id), field("title", &T::title), field("body", &T::body),
                         field("assignedTo", &T::assigned_to), field("dueDate", &T::due_date),
                         field("completed", &T::completed), field("contactId", &T::contact_id));
}

struct GhlContactNote {
  std::string id;
  OptText body;
  OptText user_id;
  OptText date_added;
  OptText contact_id;
  OptText title;
  OptText color;
  std::optional<bool> pinned;
  bool operator==(const GhlContactNote&) const = default;
};

constexpr auto describe(json::tag<GhlContactNote>) {
  using N = GhlContactNote;
  using json::field;
  return json::record<N>("GhlContactNote", field("id", &N::id), field("body", &N::body), field("userId", &N::user_id),
                         field("dateAdded", &N::date_added), field("contactId", &N::contact_id),
                         field("title", &N::title), field("color", &N::color), field("pinned", &N::pinned));
}

struct GhlContactAppointment {
  std::string id;
  OptText title;
  OptText start_time;
  OptText end_time;
  OptText status;
  OptText calendar_id;
  OptText location_id;
  OptText contact_id;
  OptText assigned_user_id;
  bool operator==(const GhlContactAppointment&) const = default;
};

constexpr auto describe(json::tag<GhlContactAppointment>) {
  using A = GhlContactAppointment;
  using json::field;
  return json::record<A>("GhlContactAppointment", field("id", &A::id), field("title", &A::title),
                         field("startTime", &A::start_time), field("endTime", &A::end_time),
                         field("status", &A::status), field("calendarId", &A::calendar_id),
                         field("locationId", &A::location_id), field("contactId", &A::contact_id),
                         field("assignedUserId", &A::assigned_user_id));
}

struct GhlContactTasksResponse {
  std::vector<GhlContactTask> tasks;
  bool operator==(const GhlContactTasksResponse&) const = default;
};

constexpr auto describe(json::tag<GhlContactTasksResponse>) {
  return json::record<GhlContactTasksResponse>(
      "GhlContactTasksResponse", json::defaulted("tasks", &GhlContactTasksResponse::tasks,
                                                 json::NullAsEmpty<json::IdentifiedListOf<GhlContactTask>>{}));
}

struct GhlContactNotesResponse {
  std::vector<GhlContactNote> notes;
  bool operator==(const GhlContactNotesResponse&) const = default;
};

constexpr auto describe(json::tag<GhlContactNotesResponse>) {
  return json::record<GhlContactNotesResponse>(
      "GhlContactNotesResponse", json::defaulted("notes", &GhlContactNotesResponse::notes,
                                                 json::NullAsEmpty<json::IdentifiedListOf<GhlContactNote>>{}));
}

// The answer of a note creation. The note exists once the CRM has accepted
// it, so an answer without the note, or with a note without an id, is still
// a success: the note is then null, and the page reads the notes again
// rather than have the user save it twice.
struct GhlContactNoteResponse {
  std::optional<GhlContactNote> note;
  bool operator==(const GhlContactNoteResponse&) const = default;
};

constexpr auto describe(json::tag<GhlContactNoteResponse>) {
  return json::record<GhlContactNoteResponse>(
      "GhlContactNoteResponse",
      json::field("note", &GhlContactNoteResponse::note, json::IdentifiedOrAbsent<GhlContactNote>{}));
}

// The two lists are independent: neither stands in for the other.
struct GhlContactAppointmentsResponse {
  std::optional<std::vector<GhlContactAppointment>> appointments;
  std::optional<std::vector<GhlContactAppointment>> events;
  bool operator==(const GhlContactAppointmentsResponse&) const = default;
};

constexpr auto describe(json::tag<GhlContactAppointmentsResponse>) {
  using R = GhlContactAppointmentsResponse;
  using List = json::OptionalOf<std::vector<GhlContactAppointment>, json::IdentifiedListOf<GhlContactAppointment>>;
  return json::record<R>("GhlContactAppointmentsResponse", json::field("appointments", &R::appointments, List{}),
                         json::field("events", &R::events, List{}));
}

}  // namespace kz::ghl
