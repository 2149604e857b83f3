/*
 * The AI command bodies: settings kept as text rows through the store's get_setting and
 * set_setting, contact memory calls handed to the store as they are, and the registration of store
 * and service in the state registry. get_settings and set_settings each stop at the first store
 * error. set_settings writes each given field on its own, so a failure leaves the earlier fields
 * written.
 */
#include "ai/commands.hpp"

namespace kz::ai {

Result<AiSettings, AiError> get_settings(MemoryStore& store) {
  AiSettings s;
  auto provider = store.get_setting("provider");
  if (!provider) return err(std::move(provider).error());
  // Only the two written forms count; anything else reads as no provider.
  if (*provider == std::optional<std::string>("lm-studio")) s.provider = AiProvider::LmStudio;
  else if (*provider == std::optional<std::string>("ollama")) s.provider = AiProvider::Ollama;

  auto model = store.get_setting("model");
  if (!model) return err(std::move(model).error());
  // A missing model row leaves model empty, so the settings then name no model.
  s.model = std::move(*model);

  auto enabled = store.get_setting("memory_enabled");
  if (!enabled) return err(std::move(enabled).error());
  // Memory stays on unless the stored text is exactly "false": a missing row, "true" or any other
  // text all read as enabled.
  s.memory_enabled = *enabled != std::optional<std::string>("false");
  return s;
}

Result<Unit, AiError> set_settings(MemoryStore& store, const std::optional<AiProvider>& provider,
                                   const std::optional<std::string>& model, std::optional<bool> memory_enabled) {
  if (provider) {
    if (auto r = store.set_setting("provider", provider_text(*provider)); !r) return r;
  }
  if (model) {
    if (auto r = store.set_setting("model", *model); !r) return r;
  }
  if (memory_enabled) {
    if (auto r = store.set_setting("memory_enabled", *memory_enabled ? "true" : "false"); !r) return r;
  }
  return Unit{};
}

Result<std::optional<ContactMemory>, AiError> get_contact_memory(MemoryStore& store, const std::string& location_id,
                                                                 const std::string& contact_id) {
  return store.get_contact_memory(location_id, contact_id);
}

Result<Unit, AiError> update_contact_memory(MemoryStore& store, const std::string& location_id,
                                            const std::string& contact_id, const std::string& content) {
  // Edits by the user carry no model name and no source conversation; the store records them both
  // as the current memory and as a new revision.
  return store.upsert_contact_memory(location_id, contact_id, content, UpdatedBy::User, std::nullopt, std::nullopt);
}

Result<std::vector<MemoryRevision>, AiError> list_memory_revisions(MemoryStore& store, const std::string& location_id,
                                                                   const std::string& contact_id) {
  return store.list_revisions(location_id, contact_id);
}

Result<Unit, AiError> clear_all_memory(MemoryStore& store) { return store.clear_all(); }

void register_ai_state(runtime::StateRegistry& registry, std::shared_ptr<MemoryStore> store) {
  // The service is built before the store is moved on the next line, so both end up holding the
  // same store.
  auto service = std::make_shared<AiService>(store);
  registry.manage<MemoryStore>(std::move(store));
  registry.manage<AiService>(std::move(service));
}

std::optional<AiError> register_ai_state(runtime::StateRegistry& registry, const std::filesystem::path& data_dir) {
  auto opened = open_memory_store(data_dir);
  if (opened) {
    register_ai_state(registry, std::move(opened).value());
    return std::nullopt;
  }
  AiError why = opened.error();
  // The store keeps the reason, and the path is built as open_memory_store builds it, so clearing
  // the memory later can move this very file aside.
  register_ai_state(registry, MemoryStore::unavailable(opened.error(), data_dir / std::string(kMemoryFileName)));
  return why;
}

}  // namespace kz::ai
