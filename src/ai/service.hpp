#pragma once
// The AI assistant's service: turns the stored settings into a chat client,
// reads the contact memory for prompts, and writes drafts and summaries.
// Nothing is cached: every request reads the settings and memory afresh,
// and the store's lock is never held while a model is asked.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/core/client.hpp"
#include "ai/error.hpp"
#include "ai/memory/store.hpp"
#include "ai/types.hpp"
#include "util/result.hpp"

namespace kz::ai {

class AiService {
 public:
  explicit AiService(std::shared_ptr<MemoryStore> store) : store_(std::move(store)) {}

  Result<AiClient, AiError> resolve_client() const;
  Result<std::optional<std::string>, AiError> memory_for_prompt(std::string_view location_id,
                                                                const std::optional<std::string>& contact_id) const;

  Result<std::string, AiError> generate_draft(std::string_view location_id,
                                              const std::optional<std::string>& contact_id, std::string_view channel,
                                              const std::vector<ChatMessage>& messages) const;
  Result<std::string, AiError> summarize_conversation(std::string_view location_id, std::string_view conversation_id,
                                                      const std::optional<std::string>& contact_id,
                                                      const std::vector<ChatMessage>& messages, bool force) const;

  MemoryStore& store() const { return *store_; }

 private:
  std::shared_ptr<MemoryStore> store_;
};

// Identifies a thread's exact messages (roles, texts, order): hex SHA-256.
std::string messages_digest(const std::vector<ChatMessage>& messages);

}  // namespace kz::ai
