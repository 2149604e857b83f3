/*
 * Turns stored settings and contact memory into model calls for reply drafts and conversation
 * summaries. resolve_client reads the provider, model and optional base_url settings and refuses
 * any address that is not local. memory_for_prompt adds a contact's memory unless it is switched
 * off. Drafts get at most one corrective retry when the model leaves bracketed text. Summaries are
 * kept in the store under the message count and a SHA-256 digest of the messages, and they are
 * generated again only when either differs or the caller forces it.
 */
#include "ai/service.hpp"

#include <openssl/evp.h>

#include <chrono>

#include "ai/prompts.hpp"

namespace kz::ai {

namespace {
constexpr std::string_view kNoMessages = "There are no messages to summarize yet.";
}  // namespace

// Hashes the JSON text of the whole list with SHA-256 and writes each byte as two lowercase hex
// digits, high nibble first: 0x3A becomes "3a", and a 32-byte digest gives 64 characters.
std::string messages_digest(const std::vector<ChatMessage>& messages) {
  // The JSON text of the list is unambiguous: every string is quoted and escaped.
  const std::string text = json::to_json(messages);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), md, &len, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 0xF];
  }
  return out;
}

// Settings are read in the order provider, model, base_url, and a store error at any step is
// passed up unchanged; a missing provider is reported before a missing model.
Result<AiClient, AiError> AiService::resolve_client() const {
  auto provider_text = store_->get_setting("provider");
  if (!provider_text) return err(std::move(provider_text).error());
  if (!provider_text->has_value()) return err(AiError::no_provider_detected());

  auto model = store_->get_setting("model");
  if (!model) return err(std::move(model).error());
  if (!model->has_value()) return err(AiError::no_model_loaded());

  // Only the exact strings "ollama" and "lm-studio" are accepted; any other value, including a
  // different letter case, is an invalid request that quotes the stored text.
  AiProvider provider;
  if (**provider_text == "ollama") provider = AiProvider::Ollama;
  else if (**provider_text == "lm-studio") provider = AiProvider::LmStudio;
  else return err(AiError::invalid_request("unknown provider setting: " + **provider_text));

  auto base_url = store_->get_setting("base_url");
  if (!base_url) return err(std::move(base_url).error());
  AiClient client;
  client.provider = provider;
  client.model = std::move(**model);
  // A stored base_url replaces the provider's default only after it passes is_local_address.
  if (base_url->has_value()) {
    // Conversations and contact memory must never leave this machine.
    if (!is_local_address(**base_url))
      return err(AiError::invalid_request(
          "The AI server address must be on this computer (http or https to localhost, 127.0.0.0/8 or [::1]); "
          "the stored base_url setting is refused: " +
          **base_url));
    client.base_url = std::move(**base_url);
  } else {
    client.base_url = default_base_url(provider);
  }
  return client;
}

Result<std::optional<std::string>, AiError> AiService::memory_for_prompt(
    std::string_view location_id, const std::optional<std::string>& contact_id) const {
  using Memory = std::optional<std::string>;
  // With no contact there is no memory. Otherwise memory is on unless the setting holds exactly
  // "false", so an unset setting or a value such as "False" or "0" leaves it on.
  if (!contact_id) return Memory{};
  auto enabled = store_->get_setting("memory_enabled");
  if (!enabled) return err(std::move(enabled).error());
  if (*enabled == std::optional<std::string>("false")) return Memory{};
  auto row = store_->get_contact_memory(location_id, *contact_id);
  if (!row) return err(std::move(row).error());
  // A contact with no stored row gives no memory rather than an error.
  if (!row->has_value()) return Memory{};
  return Memory{std::move((*row)->content)};
}

Result<std::string, AiError> AiService::generate_draft(std::string_view location_id,
                                                       const std::optional<std::string>& contact_id,
                                                       std::string_view channel,
                                                       const std::vector<ChatMessage>& messages) const {
  // The client is resolved before memory is read, so configuration errors show up even when no
  // contact is given.
  auto client = resolve_client();
  if (!client) return err(std::move(client).error());
  auto memory = memory_for_prompt(location_id, contact_id);
  if (!memory) return err(std::move(memory).error());
  const auto now = std::chrono::system_clock::now();
  std::vector<ChatMessage> prompt = build_draft_prompt(channel, messages, *memory, now);

  auto first = client->chat(prompt);
  // An error from the first call is returned unchanged, without a retry.
  if (!first) return first;
  if (!contains_placeholder(*first)) return first;

  // One corrective turn on the same client, with the same prompt and date line.
  prompt.push_back(ChatMessage::assistant(std::move(*first)));
  prompt.push_back(ChatMessage::user(std::string(kDraftCorrection)));
  auto second = client->chat(std::move(prompt));
  if (!second) return second;
  if (contains_placeholder(*second)) return err(AiError::draft_validation_failed());
  return second;
}

Result<std::string, AiError> AiService::summarize_conversation(std::string_view location_id,
                                                               std::string_view conversation_id,
                                                               const std::optional<std::string>& contact_id,
                                                               const std::vector<ChatMessage>& messages,
                                                               bool force) const {
  // A thread still loading (or empty) is not summarised and leaves the stored summary alone.
  if (messages.empty()) return err(AiError::invalid_request(std::string(kNoMessages)));
  // Count and digest together identify the list; the digest covers both roles and contents, so an
  // edit that keeps the message count still misses the stored summary.
  const auto count = static_cast<std::int64_t>(messages.size());
  const std::string digest = messages_digest(messages);

  // force skips only the lookup; the new summary still overwrites the stored row below.
  if (!force) {
    auto row = store_->get_summary(location_id, conversation_id);
    if (!row) return err(std::move(row).error());
    // Reused only for the same messages; rows without a digest are renewed.
    if (row->has_value() && (*row)->message_count == count && (*row)->message_digest == digest)
      return std::move((*row)->summary);
  }

  auto client = resolve_client();
  if (!client) return err(std::move(client).error());
  auto memory = memory_for_prompt(location_id, contact_id);
  if (!memory) return err(std::move(memory).error());
  const auto now = std::chrono::system_clock::now();
  auto reply = client->chat(build_summary_prompt(messages, *memory, now));
  if (!reply) return reply;

  // The chat refuses an answer from any other model, so this is the model that wrote it.
  auto written = store_->upsert_summary(location_id, conversation_id, contact_id, *reply, count, digest, client->model);
  if (!written) return err(std::move(written).error());
  return reply;
}

}  // namespace kz::ai
