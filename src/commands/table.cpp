// The command table: a name and the row that reads its arguments in order
// and calls its body. Rows are grouped by the module that owns the body.

#include "ai/commands.hpp"
#include "commands/dispatcher.hpp"
#include "shell/token_commands.hpp"

namespace kz::commands {

namespace {

// ---- local AI assistant (src/ai) ---------------------------------------------

Outcome ai_detect_providers(Args&) { return Outcome::success(json::to_json(ai::detect_providers())); }

Outcome ai_get_settings(Args& a) {
  auto& memory = a.state<ai::MemoryStore>("memory");
  return respond(ai::get_settings(memory));
}

Outcome ai_set_settings(Args& a) {
  auto& memory = a.state<ai::MemoryStore>("memory");
  auto provider = a.opt<ai::AiProvider>("provider");
  auto model = a.opt_text("model");
  auto memory_enabled = a.opt_bool("memoryEnabled");
  return respond(ai::set_settings(memory, provider, model, memory_enabled));
}

Outcome ai_get_contact_memory(Args& a) {
  auto& memory = a.state<ai::MemoryStore>("memory");
  auto location_id = a.text("locationId");
  auto contact_id = a.text("contactId");
  return respond(ai::get_contact_memory(memory, location_id, contact_id));
}

Outcome ai_update_contact_memory(Args& a) {
  auto& memory = a.state<ai::MemoryStore>("memory");
  auto location_id = a.text("locationId");
  auto contact_id = a.text("contactId");
  auto content = a.text("content");
  return respond(ai::update_contact_memory(memory, location_id, contact_id, content));
}

Outcome ai_list_memory_revisions(Args& a) {
  auto& memory = a.state<ai::MemoryStore>("memory");
  auto location_id = a.text("locationId");
  auto contact_id = a.text("contactId");
  return respond(ai::list_memory_revisions(memory, location_id, contact_id));
}

Outcome ai_clear_all_memory(Args& a) {
  auto& memory = a.state<ai::MemoryStore>("memory");
  return respond(ai::clear_all_memory(memory));
}

Outcome ai_generate_draft(Args& a) {
  auto& service = a.state<ai::AiService>("service");
  auto location_id = a.text("locationId");
  auto conversation_id = a.text("conversationId");  // required, though the draft does not use it
  auto contact_id = a.opt_text("contactId");
  auto channel = a.text("channel");
  auto messages = a.value<std::vector<ai::ChatMessage>>("messages");
  return respond(service.generate_draft(location_id, contact_id, channel, messages));
}

Outcome ai_summarize_conversation(Args& a) {
  auto& service = a.state<ai::AiService>("service");
  auto location_id = a.text("locationId");
  auto conversation_id = a.text("conversationId");
  auto contact_id = a.opt_text("contactId");
  auto messages = a.value<std::vector<ai::ChatMessage>>("messages");
  bool force = a.opt_bool("force").value_or(false);
  return respond(service.summarize_conversation(location_id, conversation_id, contact_id, messages, force));
}

constexpr Entry kTable[] = {
    {"", nullptr},  // placeholder until the first module adds its rows

    // The session token kept between runs in protected per-user storage.
    {"save_session_token", shell::save_session_token},
    {"load_session_token", shell::load_session_token},
    {"clear_session_token", shell::clear_session_token},

    // The local AI assistant.
    {"ai_detect_providers", &ai_detect_providers},
    {"ai_get_settings", &ai_get_settings},
    {"ai_set_settings", &ai_set_settings},
    {"ai_get_contact_memory", &ai_get_contact_memory},
    {"ai_update_contact_memory", &ai_update_contact_memory},
    {"ai_list_memory_revisions", &ai_list_memory_revisions},
    {"ai_clear_all_memory", &ai_clear_all_memory},
    {"ai_generate_draft", &ai_generate_draft},
    {"ai_summarize_conversation", &ai_summarize_conversation},
};

}  // namespace

std::span<const Entry> command_table() { return {kTable + 1, std::size(kTable) - 1}; }

}  // namespace kz::commands
