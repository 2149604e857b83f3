#pragma once
// The bodies of the AI commands. The command table reads the arguments and
// hands them here; each body answers with its result or an AiError.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/core/detect.hpp"
#include "ai/error.hpp"
#include "ai/memory/store.hpp"
#include "ai/service.hpp"
#include "ai/types.hpp"
#include "runtime/state.hpp"
#include "util/result.hpp"

namespace kz::ai {

struct AiSettings {
  std::optional<AiProvider> provider;
  std::optional<std::string> model;
  bool memory_enabled = true;
  bool operator==(const AiSettings&) const = default;
};
constexpr auto describe(json::tag<AiSettings>) {
  using json::field;
  return json::record<AiSettings>("AiSettings", field("provider", &AiSettings::provider),
                                  field("model", &AiSettings::model),
                                  field("memoryEnabled", &AiSettings::memory_enabled));
}

Result<AiSettings, AiError> get_settings(MemoryStore& store);
Result<Unit, AiError> set_settings(MemoryStore& store, const std::optional<AiProvider>& provider,
                                   const std::optional<std::string>& model, std::optional<bool> memory_enabled);

Result<std::optional<ContactMemory>, AiError> get_contact_memory(MemoryStore& store, const std::string& location_id,
                                                                 const std::string& contact_id);
Result<Unit, AiError> update_contact_memory(MemoryStore& store, const std::string& location_id,
                                            const std::string& contact_id, const std::string& content);
Result<std::vector<MemoryRevision>, AiError> list_memory_revisions(MemoryStore& store, const std::string& location_id,
                                                                   const std::string& contact_id);
Result<Unit, AiError> clear_all_memory(MemoryStore& store);

// For the setup hook: registers the store (state `memory`), then the service
// holding a second handle to the same store (state `service`).
void register_ai_state(runtime::StateRegistry& registry, std::shared_ptr<MemoryStore> store);
// The same over the data folder's memory file. A file that cannot be opened
// leaves the AI assistant without its database, not the user without the
// inbox: the store then answers every call with the reason, which is also
// returned, and the file is kept as it is until the user clears the memory
// (MemoryStore::unavailable).
std::optional<AiError> register_ai_state(runtime::StateRegistry& registry, const std::filesystem::path& data_dir);

}  // namespace kz::ai
