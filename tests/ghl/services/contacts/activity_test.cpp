// Tasks, notes and appointments, and their answers.
#include "ghl/services/contacts/activity.hpp"

#include <gtest/gtest.h>

#include "read_cases.hpp"

namespace kz::ghl {
namespace {

using testing::check_all;
using testing::decoded;

// The written form of a task read from {"id":"t1","title":"Call"}, with every other field null and
// keys in the writer's order.
constexpr const char* kTask =
    R"({"id":"t1","title":"Call","body":null,"assignedTo":null,"dueDate":null,"completed":null,"contactId":null})";
// The written form of a note with only id n1.
constexpr const char* kNote =
    R"({"id":"n1","body":null,"userId":null,"dateAdded":null,"contactId":null,"title":null,"color":null,"pinned":null})";
// The written form of an appointment with only id a1.
constexpr const char* kAppointment =
    R"({"id":"a1","title":null,"startTime":null,"endTime":null,"status":null,"calendarId":null,"locationId":null,"contactId":null,"assignedUserId":null})";

// For example, wrap("tasks", "[x]") gives {"tasks":[x]}.
std::string wrap(const char* key, const std::string& inner) { return std::string("{\"") + key + "\":" + inner + "}"; }

// The task cases show the reader's rules. Keys may come in any order. Unknown keys are ignored,
// including "Title", which differs only by case. The array form needs exactly 7 elements. A task
// whose id is absent or null is left out. An absent or null list reads as []. A wrongly typed
// field fails the whole answer. Expected failures are written as "error: " followed by the
// message.
TEST(Tasks, ReadingCases) {
  using R = GhlContactTasksResponse;
  check_all({
      {decoded<R>, R"({"tasks":[]})", R"({"tasks":[]})"},
      {decoded<R>, R"({"tasks":[{"id":"t1","title":"Call"}]})", wrap("tasks", std::string("[") + kTask + "]")},
      {decoded<R>,
       R"({"traceId":"x","tasks":[{"contactId":"c1","completed":true,"dueDate":"2024-06-01","assignedTo":"u1","body":"b","title":"Call","id":"t1","Title":"other","extra":{"a":[1]}}]})",
       R"({"tasks":[{"id":"t1","title":"Call","body":"b","assignedTo":"u1","dueDate":"2024-06-01","completed":true,"contactId":"c1"}]})"},
      // The same key in two records of one list is fine.
      {decoded<R>, R"({"tasks":[{"id":"t1","title":"Call"},{"id":"t1","title":"Call"}]})",
       wrap("tasks", std::string("[") + kTask + "," + kTask + "]")},
      {decoded<R>, R"({"tasks":[["t1","Call",null,null,null,false,null]]})",
       R"({"tasks":[{"id":"t1","title":"Call","body":null,"assignedTo":null,"dueDate":null,"completed":false,"contactId":null}]})"},
      {decoded<R>, R"({"tasks":[["t1","Call",null,null,null,false]]})",
       "error: invalid length 6, expected struct GhlContactTask with 7 elements"},
      {decoded<R>, R"({"tasks":[["t1","Call",null,null,null,false,null,null]]})", "error: trailing characters"},
      // The CRM documents the title and the id as optional: no title is null, no id leaves the task out.
      {decoded<R>, R"({"tasks":[{"id":"t1"}]})",
       R"({"tasks":[{"id":"t1","title":null,"body":null,"assignedTo":null,"dueDate":null,"completed":null,"contactId":null}]})"},
      {decoded<R>, R"({"tasks":[{"id":"t1","title":null}]})",
       R"({"tasks":[{"id":"t1","title":null,"body":null,"assignedTo":null,"dueDate":null,"completed":null,"contactId":null}]})"},
      {decoded<R>, R"({"tasks":[{"body":"x"},{"id":null,"title":"y"},{"id":"t1","title":"Call"}]})",
       wrap("tasks", std::string("[") + kTask + "]")},
      {decoded<R>, R"({"tasks":[[null,"Call",null,null,null,false,null]]})", R"({"tasks":[]})"},
      {decoded<R>, R"({"tasks":[{"title":5}]})", "error: invalid type: integer `5`, expected a string"},
      {decoded<R>, R"({"tasks":[{"id":"t1","title":"a","completed":"true"}]})",
       "error: invalid type: string \"true\", expected a boolean"},
      {decoded<R>, R"({"tasks":[{"id":"t1","title":"a","completed":1}]})",
       "error: invalid type: integer `1`, expected a boolean"},
      {decoded<R>, R"({"tasks":[{"id":"t1","title":"a","dueDate":1717200000000}]})",
       "error: invalid type: integer `1717200000000`, expected a string"},
      {decoded<R>, R"({"tasks":[{"id":"t1","title":"a","body":null,"body":"b"}]})", "error: duplicate field `body`"},
      {decoded<R>, R"({"tasks":[{"id":"t1","title":"a"},"t2"]})",
       "error: invalid type: string \"t2\", expected struct GhlContactTask"},
      {decoded<R>, R"({})", R"({"tasks":[]})"},
      {decoded<R>, R"({"tasks":null})", R"({"tasks":[]})"},
      {decoded<R>, R"({"tasks":{}})", "error: invalid type: map, expected a sequence"},
      {decoded<R>, R"([])", "error: invalid length 0, expected struct GhlContactTasksResponse with 1 element"},
      {decoded<R>, R"(7)", "error: invalid type: integer `7`, expected struct GhlContactTasksResponse"},
  });
}

// The notes list follows the same rules as tasks. A single created note may come as an object or a
// one-element array. An absent note, or one without an id, reads as null rather than as a failure.
TEST(Notes, ReadingCases) {
  using R = GhlContactNotesResponse;
  using One = GhlContactNoteResponse;
  check_all({
      {decoded<R>, R"({"notes":[]})", R"({"notes":[]})"},
      {decoded<R>, R"({"notes":[{"id":"n1"}]})", wrap("notes", std::string("[") + kNote + "]")},
      {decoded<R>,
       R"({"notes":[{"pinned":false,"color":"#fff","title":"T","contactId":"c1","dateAdded":"2024-01-01","userId":"u1","body":"hello","id":"n1"}]})",
       R"({"notes":[{"id":"n1","body":"hello","userId":"u1","dateAdded":"2024-01-01","contactId":"c1","title":"T","color":"#fff","pinned":false}]})"},
      {decoded<R>, R"({"notes":[["n1","b",null,null,null,null,null,true]]})",
       R"({"notes":[{"id":"n1","body":"b","userId":null,"dateAdded":null,"contactId":null,"title":null,"color":null,"pinned":true}]})"},
      {decoded<R>, R"({"notes":[["n1","b",null,null,null,null,null]]})",
       "error: invalid length 7, expected struct GhlContactNote with 8 elements"},
      {decoded<R>, R"({"notes":[{"id":"n1","pinned":"yes"}]})",
       "error: invalid type: string \"yes\", expected a boolean"},
      {decoded<R>, R"({"notes":[{"id":"n1","dateAdded":1700000000}]})",
       "error: invalid type: integer `1700000000`, expected a string"},
      {decoded<R>, R"({"notes":null})", R"({"notes":[]})"},
      {decoded<R>, R"({"traceId":"t"})", R"({"notes":[]})"},
      {decoded<R>, R"({"notes":[{"body":"no id"},{"id":"n1"}]})", wrap("notes", std::string("[") + kNote + "]")},
      {decoded<R>, R"({"notes":[{"body":5}]})", "error: invalid type: integer `5`, expected a string"},
      {decoded<R>, R"({"notes":[],"notes":[]})", "error: duplicate field `notes`"},
      {decoded<One>, R"({"note":{"id":"n1"},"traceId":"t"})", wrap("note", kNote)},
      {decoded<One>, R"([{"id":"n1"}])", wrap("note", kNote)},
      // The CRM has created the note: an answer without it, or without its id, is no failure.
      {decoded<One>, R"({})", R"({"note":null})"},
      {decoded<One>, R"({"note":null})", R"({"note":null})"},
      {decoded<One>, R"({"note":{"body":"b"}})", R"({"note":null})"},
      {decoded<One>, R"({"note":{"id":null,"body":"b"}})", R"({"note":null})"},
      {decoded<One>, R"({"note":{"body":5}})", "error: invalid type: integer `5`, expected a string"},
      {decoded<One>, R"({"note":"n1"})", "error: invalid type: string \"n1\", expected struct GhlContactNote"},
      {decoded<One>, R"([])", "error: invalid length 0, expected struct GhlContactNoteResponse with 1 element"},
      {decoded<One>, R"("ok")", "error: invalid type: string \"ok\", expected struct GhlContactNoteResponse"},
  });
}

// Unlike tasks and notes, both appointment lists stay null when absent. An id of "" is kept, since
// only an absent or null id drops the record. The array form of the answer has two elements,
// [appointments, events].
TEST(Appointments, ReadingCases) {
  using R = GhlContactAppointmentsResponse;
  // A one-element list holding kAppointment, reused in several expected results.
  const std::string one = std::string("[") + kAppointment + "]";
  check_all({
      {decoded<R>, R"({})", R"({"appointments":null,"events":null})"},
      {decoded<R>, R"({"appointments":null,"events":null})", R"({"appointments":null,"events":null})"},
      {decoded<R>, R"({"events":[{"id":"a1"}]})", R"({"appointments":null,"events":)" + one + "}"},
      {decoded<R>, R"({"events":[{"id":"a1"}],"appointments":[]})", R"({"appointments":[],"events":)" + one + "}"},
      {decoded<R>,
       R"({"appointments":[{"assignedUserId":"u","contactId":"c","locationId":"L","calendarId":"k","status":"any text","endTime":"e","startTime":"s","title":"Visit","id":""}]})",
       R"({"appointments":[{"id":"","title":"Visit","startTime":"s","endTime":"e","status":"any text","calendarId":"k","locationId":"L","contactId":"c","assignedUserId":"u"}],"events":null})"},
      {decoded<R>, R"([[["a1",null,null,null,null,null,null,null,null]],null])",
       R"({"appointments":)" + one + R"(,"events":null})"},
      {decoded<R>, R"([null])",
       "error: invalid length 1, expected struct GhlContactAppointmentsResponse with 2 elements"},
      {decoded<R>, R"({"appointments":[["a1"]]})",
       "error: invalid length 1, expected struct GhlContactAppointment with 9 elements"},
      {decoded<R>, R"({"appointments":[{"title":"x"}],"events":[{"id":null},{"id":"a1"}]})",
       R"({"appointments":[],"events":)" + one + "}"},
      {decoded<R>, R"({"appointments":[{"title":3}]})", "error: invalid type: integer `3`, expected a string"},
      {decoded<R>, R"({"events":{"id":"a1"}})", "error: invalid type: map, expected a sequence"},
      {decoded<R>, R"({"events":[{"id":"a1","startTime":1}]})", "error: invalid type: integer `1`, expected a string"},
      {decoded<R>, R"({"events":null,"events":[]})", "error: duplicate field `events`"},
      {decoded<R>, R"(true)", "error: invalid type: boolean `true`, expected struct GhlContactAppointmentsResponse"},
  });
}

}  // namespace
}  // namespace kz::ghl
