// The command table: a name and the row that reads its arguments in order
// and calls its body. Rows are grouped by the module that owns the body;
// each group keeps its rows in one block of its own. A row marked
// Lane::Local touches only this process's own state (the keyring, the token
// store, the memory database) and never waits on the network; every other
// row may wait on a peer, wait_for_sign_in on the browser's return.

#include "ai/commands.hpp"
#include "auth/session.hpp"
#include "auth/state.hpp"
#include "commands/dispatcher.hpp"
#include "ghl/client_factory.hpp"
#include "ghl/services/contacts/commands.hpp"
#include "ghl/services/conversations/commands.hpp"
#include "ghl/services/phone_system/commands.hpp"
#include "shell/token_commands.hpp"

namespace kz::commands {

namespace {

// ---- local AI assistant (src/ai) ---------------------------------------------

Outcome ai_detect_providers(Args&) { return result_outcome(ai::detect_providers()); }

// The store is looked up first, so a process without it registered fails before any argument is
// read.
Outcome ai_get_settings(Args& a) {
  // state<T> finds the store by its type alone. The text "memory" only names the field in the
  // not-registered message.
  auto& memory = a.state<ai::MemoryStore>("memory");
  return respond(ai::get_settings(memory));
}

Outcome ai_set_settings(Args& a) {
  auto& memory = a.state<ai::MemoryStore>("memory");
  // Each of these three arguments is optional. A missing key or a null value reaches set_settings
  // as nullopt.
  auto provider = a.opt<ai::AiProvider>("provider");
  // A model name longer than kMaxShortTextBytes (4 << 10 = 4096 bytes) fails as `model` before
  // set_settings runs.
  auto model = a.opt_text("model", kMaxShortTextBytes);
  auto memory_enabled = a.opt_bool("memoryEnabled");
  return respond(ai::set_settings(memory, provider, model, memory_enabled));
}

Outcome ai_get_contact_memory(Args& a) {
  auto& memory = a.state<ai::MemoryStore>("memory");
  // Both ids are capped at kMaxIdBytes, and locationId is read first. If both are too long, the
  // reported error names `locationId`.
  auto location_id = a.text("locationId", kMaxIdBytes);
  auto contact_id = a.text("contactId", kMaxIdBytes);
  return respond(ai::get_contact_memory(memory, location_id, contact_id));
}

Outcome ai_update_contact_memory(Args& a) {
  auto& memory = a.state<ai::MemoryStore>("memory");
  auto location_id = a.text("locationId", kMaxIdBytes);
  auto contact_id = a.text("contactId", kMaxIdBytes);
  // content may be up to kMaxMemoryBytes, 1 << 20 = 1048576 bytes. The byte after that fails the
  // call as `content`.
  auto content = a.text("content", kMaxMemoryBytes);
  return respond(ai::update_contact_memory(memory, location_id, contact_id, content));
}

Outcome ai_list_memory_revisions(Args& a) {
  auto& memory = a.state<ai::MemoryStore>("memory");
  auto location_id = a.text("locationId", kMaxIdBytes);
  auto contact_id = a.text("contactId", kMaxIdBytes);
  return respond(ai::list_memory_revisions(memory, location_id, contact_id));
}

Outcome ai_clear_all_memory(Args& a) {
  auto& memory = a.state<ai::MemoryStore>("memory");
  return respond(ai::clear_all_memory(memory));
}

Outcome ai_generate_draft(Args& a) {
  // The drafting service is a separate registered state from the memory store. A process may have
  // one registered without the other.
  auto& service = a.state<ai::AiService>("service");
  auto location_id = a.text("locationId", kMaxIdBytes);
  auto conversation_id = a.text("conversationId", kMaxIdBytes);  // required, though the draft does not use it
  auto contact_id = a.opt_text("contactId", kMaxIdBytes);
  auto channel = a.text("channel", kMaxShortTextBytes);
  // The whole list goes through the codec for vector<ChatMessage>. A malformed element fails the
  // call as `messages`, with the codec's message as the reason.
  auto messages = a.value<std::vector<ai::ChatMessage>>("messages");
  return respond(service.generate_draft(location_id, contact_id, channel, messages));
}

Outcome ai_summarize_conversation(Args& a) {
  auto& service = a.state<ai::AiService>("service");
  auto location_id = a.text("locationId", kMaxIdBytes);
  auto conversation_id = a.text("conversationId", kMaxIdBytes);
  auto contact_id = a.opt_text("contactId", kMaxIdBytes);
  auto messages = a.value<std::vector<ai::ChatMessage>>("messages");
  // A missing or null force reads as false.
  bool force = a.opt_bool("force").value_or(false);
  return respond(service.summarize_conversation(location_id, conversation_id, contact_id, messages, force));
}

using auth::AuthState;
using ghl::GhlClientFactory;

// Answer for commands whose body returns nothing: the page's promise resolves with null.
Outcome null_result() { return Outcome::success("null"); }

// The CRM commands give their result already written as JSON.
Outcome crm_outcome(Result<std::string, ghl::GhlError>&& r) {
  // The text is already JSON, so it is passed on unchanged rather than re-encoded through
  // result_outcome. A failure carries the CRM error's display text.
  if (!r) return Outcome::failure(ghl::ghl_error_text(r.error()));
  return Outcome::success(std::move(r).value());
}

// A row that gives no lane runs on the network pool, and a row that gives no order starts in
// arrival order. Only the two search rows below set NewestFirst.
constexpr Entry kTable[] = {
    {"", nullptr},  // placeholder: rows start after it

    // ---- the session token kept between runs in protected per-user storage (src/shell) ----
    {"save_session_token", shell::save_session_token, Lane::Local},
    {"load_session_token", shell::load_session_token, Lane::Local},
    {"clear_session_token", shell::clear_session_token, Lane::Local},

    // ---- account session and CRM connection (src/auth, src/ghl) ----
    {"request_sign_in_code",
     [](Args& a) {
       // Arguments are read before the auth state. If both the email and the state are missing,
       // the answer names `email`.
       std::string email = a.text("email", kMaxShortTextBytes);
       AuthState& st = a.state<AuthState>("auth");
       return respond(auth::request_sign_in_code(st, email));
     }},
    {"verify_sign_in_code",
     [](Args& a) {
       std::string email = a.text("email", kMaxShortTextBytes);
       std::string code = a.text("code", kMaxShortTextBytes);
       AuthState& st = a.state<AuthState>("auth");
       return respond(auth::verify_sign_in_code(st, email, code));
     }},
    {"begin_sign_in",
     [](Args& a) {
       // The handle is required. Without one, the call fails with the handle text before the auth
       // state is looked up.
       runtime::AppHandle& app = a.app();
       AuthState& st = a.state<AuthState>("auth");
       return respond(auth::begin_sign_in(app, st));
     }},
    {"wait_for_sign_in", [](Args& a) { return respond(auth::wait_for_sign_in(a.state<AuthState>("auth"))); }},
    {"get_auth_state", [](Args& a) { return result_outcome(auth::get_auth_state(a.state<AuthState>("auth"))); },
     Lane::Local},
    {"restore_session",
     [](Args& a) {
       // A token may be up to kMaxTokenBytes, 16 << 10 = 16384 bytes. It is then moved into
       // restore_session.
       std::string token = a.text("token", kMaxTokenBytes);
       auth::restore_session(a.state<AuthState>("auth"), std::move(token));
       // restore_session gives nothing back to report, so the page always receives null once the
       // token was read.
       return null_result();
     },
     Lane::Local},
    {"sign_out",
     [](Args& a) {
       // sign_out gives no Lane, so it runs on the network pool like any other row without one.
       auth::sign_out(a.state<AuthState>("auth"));
       return null_result();
     }},
    {"get_me", [](Args& a) { return respond(auth::get_me(a.state<AuthState>("auth"))); }},
    {"list_locations", [](Args& a) { return respond(auth::list_locations(a.state<AuthState>("auth"))); }},
    {"invalidate_token",
     [](Args& a) {
       GhlClientFactory& f = a.state<GhlClientFactory>("factory");
       // Marked local, this runs on the local pool and never waits behind queued network commands.
       std::string location = a.text("locationId");
       f.invalidate_token(location);
       return null_result();
     },
     Lane::Local},

    // ---- conversations, messages and phone numbers (src/ghl/services) ----
    {"search_conversations",
     [](Args& a) {
       // Say keystrokes queue calls for "a", "ab" and "abc" while the workers are busy. The "abc"
       // call starts first, then "ab", then "a".
       GhlClientFactory& f = a.state<GhlClientFactory>("factory");
       std::string location = a.text("locationId");
       auto query = a.opt_text("query", kMaxShortTextBytes);
       auto status = a.opt_text("status", kMaxShortTextBytes);
       // limit is optional. A present value that the int64 codec rejects fails the call as
       // `limit`.
       auto limit = a.opt_i64("limit");
       return crm_outcome(ghl::search_conversations(f, location, query, status, limit));
     },
     Lane::Network, runtime::Order::NewestFirst},
    {"get_messages",
     [](Args& a) {
       GhlClientFactory& f = a.state<GhlClientFactory>("factory");
       std::string location = a.text("locationId");
       std::string conversation = a.text("conversationId");
       // Missing or null lastMessageId reaches get_messages as nullopt.
       auto last_message = a.opt_text("lastMessageId");
       auto limit = a.opt_i64("limit");
       return crm_outcome(ghl::get_messages(f, location, conversation, last_message, limit));
     }},
    {"send_message",
     [](Args& a) {
       GhlClientFactory& f = a.state<GhlClientFactory>("factory");
       std::string location = a.text("locationId");
       // The request object is decoded by its own codec. Its error message becomes the reason
       // after "invalid args `request`".
       auto request = a.value<ghl::GhlSendMessageRequest>("request");
       return crm_outcome(ghl::send_message(f, location, request));
     }},
    {"update_conversation",
     [](Args& a) {
       GhlClientFactory& f = a.state<GhlClientFactory>("factory");
       std::string location = a.text("locationId");
       std::string conversation = a.text("conversationId");
       auto request = a.value<ghl::GhlUpdateConversationRequest>("request");
       // The body is handed both the conversation id and the decoded request, in that order, after
       // the location.
       return crm_outcome(ghl::update_conversation(f, location, conversation, request));
     }},
    {"delete_conversation",
     [](Args& a) {
       GhlClientFactory& f = a.state<GhlClientFactory>("factory");
       std::string location = a.text("locationId");
       std::string conversation = a.text("conversationId");
       // Three reads, then the CRM call. Any failed read ends the call before delete_conversation
       // is reached.
       return crm_outcome(ghl::delete_conversation(f, location, conversation));
     }},
    {"upload_file_attachments",
     [](Args& a) {
       GhlClientFactory& f = a.state<GhlClientFactory>("factory");
       std::string location = a.text("locationId");
       std::string conversation = a.text("conversationId");
       std::string contact = a.text("contactId");
       // Each file entry is decoded through GhlFileAttachmentInput's codec. The list is then moved
       // into the upload rather than copied.
       auto files = a.value<std::vector<ghl::GhlFileAttachmentInput>>("files");
       return crm_outcome(ghl::upload_file_attachments(f, location, conversation, contact, std::move(files)));
     }},
    {"get_email_message",
     [](Args& a) {
       GhlClientFactory& f = a.state<GhlClientFactory>("factory");
       std::string location = a.text("locationId");
       // The email message id is read without a byte cap, as the other CRM ids here are.
       std::string email_message = a.text("emailMessageId");
       return crm_outcome(ghl::get_email_message(f, location, email_message));
     }},
    {"get_participants",
     [](Args& a) {
       GhlClientFactory& f = a.state<GhlClientFactory>("factory");
       std::string location = a.text("locationId");
       std::string conversation = a.text("conversationId");
       // Participants are fetched per conversation, so both ids are required.
       return crm_outcome(ghl::get_participants(f, location, conversation));
     }},
    {"download_recording",
     [](Args& a) {
       GhlClientFactory& f = a.state<GhlClientFactory>("factory");
       std::string location = a.text("locationId");
       std::string message = a.text("messageId");
       // The recording is looked up by the message that carries it, not by a separate recording
       // id.
       return crm_outcome(ghl::download_recording(f, location, message));
     }},
    {"get_transcription",
     [](Args& a) {
       GhlClientFactory& f = a.state<GhlClientFactory>("factory");
       std::string location = a.text("locationId");
       std::string message = a.text("messageId");
       return crm_outcome(ghl::get_transcription(f, location, message));
     }},
    {"get_phone_numbers",
     [](Args& a) {
       GhlClientFactory& f = a.state<GhlClientFactory>("factory");
       std::string location = a.text("locationId");
       // Only the location is needed, and it is read before the call is made.
       return crm_outcome(ghl::get_phone_numbers(f, location));
     }},

    // ---- contacts, notes, tasks and appointments (src/ghl/services/contacts) ----
    {"get_contact",
     [](Args& a) {
       GhlClientFactory& f = a.state<GhlClientFactory>("factory");
       std::string location = a.text("locationId");
       std::string contact = a.text("contactId");
       // Contact rows share one shape: the factory, then locationId, then contactId, each
       // required.
       return crm_outcome(ghl::get_contact(f, location, contact));
     }},
    {"get_notes",
     [](Args& a) {
       GhlClientFactory& f = a.state<GhlClientFactory>("factory");
       std::string location = a.text("locationId");
       std::string contact = a.text("contactId");
       return crm_outcome(ghl::get_notes(f, location, contact));
     }},
    {"get_tasks",
     [](Args& a) {
       GhlClientFactory& f = a.state<GhlClientFactory>("factory");
       std::string location = a.text("locationId");
       std::string contact = a.text("contactId");
       return crm_outcome(ghl::get_tasks(f, location, contact));
     }},
    {"get_appointments",
     [](Args& a) {
       GhlClientFactory& f = a.state<GhlClientFactory>("factory");
       std::string location = a.text("locationId");
       std::string contact = a.text("contactId");
       return crm_outcome(ghl::get_appointments(f, location, contact));
     }},
    {"search_contacts",
     [](Args& a) {
       GhlClientFactory& f = a.state<GhlClientFactory>("factory");
       std::string location = a.text("locationId");
       // Like search_conversations, this row starts its newest queued call first. Its filters come
       // as one decoded request object.
       auto request = a.value<ghl::GhlContactSearchRequest>("request");
       return crm_outcome(ghl::search_contacts(f, location, request));
     },
     Lane::Network, runtime::Order::NewestFirst},
    {"create_note",
     [](Args& a) {
       GhlClientFactory& f = a.state<GhlClientFactory>("factory");
       std::string location = a.text("locationId");
       std::string contact = a.text("contactId");
       auto request = a.value<ghl::GhlCreateNoteRequest>("request");
       // The note's body comes as a decoded request after the contact id, so a bad contact id is
       // reported before a bad request.
       return crm_outcome(ghl::create_note(f, location, contact, request));
     }},

    // ---- local AI assistant (src/ai) ----
    {"ai_detect_providers", &ai_detect_providers},
    {"ai_get_settings", &ai_get_settings, Lane::Local},
    {"ai_set_settings", &ai_set_settings, Lane::Local},
    {"ai_get_contact_memory", &ai_get_contact_memory, Lane::Local},
    {"ai_update_contact_memory", &ai_update_contact_memory, Lane::Local},
    {"ai_list_memory_revisions", &ai_list_memory_revisions, Lane::Local},
    {"ai_clear_all_memory", &ai_clear_all_memory, Lane::Local},
    {"ai_generate_draft", &ai_generate_draft},
    {"ai_summarize_conversation", &ai_summarize_conversation},
};

}  // namespace

// The span starts one row past the first, so the empty-named row with no body is never matched by
// find_command.
std::span<const Entry> command_table() { return {kTable + 1, std::size(kTable) - 1}; }

}  // namespace kz::commands
