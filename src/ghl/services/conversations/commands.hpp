#pragma once
// The conversation-side CRM commands. Each gives its JSON result as text, or
// the GhlError that stopped it; all run the one command sequence.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ghl/client_factory.hpp"
#include "ghl/core/client.hpp"
#include "ghl/services/conversations/attachments.hpp"
#include "ghl/services/conversations/conversation.hpp"
#include "ghl/services/conversations/message.hpp"
#include "util/result.hpp"

namespace kz::ghl {

using CommandResult = Result<std::string, GhlError>;

CommandResult search_conversations(GhlClientFactory& factory, const std::string& location_id,
                                   const std::optional<std::string>& query, const std::optional<std::string>& status,
                                   std::optional<std::int64_t> limit);
CommandResult get_messages(GhlClientFactory& factory, const std::string& location_id,
                           const std::string& conversation_id, const std::optional<std::string>& last_message_id,
                           std::optional<std::int64_t> limit);
CommandResult send_message(GhlClientFactory& factory, const std::string& location_id,
                           const GhlSendMessageRequest& request);
CommandResult update_conversation(GhlClientFactory& factory, const std::string& location_id,
                                  const std::string& conversation_id, const GhlUpdateConversationRequest& request);
CommandResult delete_conversation(GhlClientFactory& factory, const std::string& location_id,
                                  const std::string& conversation_id);
// Takes the files over: each base64 text is released once it is decoded.
CommandResult upload_file_attachments(GhlClientFactory& factory, const std::string& location_id,
                                      const std::string& conversation_id, const std::string& contact_id,
                                      std::vector<GhlFileAttachmentInput> files);
CommandResult get_email_message(GhlClientFactory& factory, const std::string& location_id,
                                const std::string& email_message_id);
CommandResult get_participants(GhlClientFactory& factory, const std::string& location_id,
                               const std::string& conversation_id);
CommandResult download_recording(GhlClientFactory& factory, const std::string& location_id,
                                 const std::string& message_id);
CommandResult get_transcription(GhlClientFactory& factory, const std::string& location_id,
                                const std::string& message_id);

// The upload request: the three ids and the decoded files as one multipart
// body around a boundary taken from `now`. Fails, before anything is sent,
// with the base64 decoder's message or the refused media type's text. Each
// file's base64 text is released once it is decoded.
Result<GhlRequest, GhlError> upload_request(const std::string& location_id, const std::string& conversation_id,
                                            const std::string& contact_id, std::vector<GhlFileAttachmentInput>& files,
                                            std::chrono::system_clock::time_point now);

}  // namespace kz::ghl
