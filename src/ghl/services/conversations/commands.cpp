/*
 * Each command gives run_crm_command the answer type to read and a lambda that builds the request,
 * so a failed id check or body build is returned as that command's error. download_recording
 * instead takes the unparsed answer bytes from crm_exchange and returns them as one base64 JSON
 * string. upload_file_attachments also passes a converter that returns only the uploaded-files
 * map.
 */
#include "ghl/services/conversations/commands.hpp"

#include "ghl/services/command.hpp"
#include "ghl/services/conversations/clock_hex.hpp"
#include "ghl/services/conversations/email.hpp"
#include "ghl/services/conversations/participants.hpp"
#include "net/base64.hpp"
#include "net/multipart.hpp"

namespace kz::ghl {

using net::Method;

CommandResult search_conversations(GhlClientFactory& factory, const std::string& location_id,
                                   const std::optional<std::string>& query, const std::optional<std::string>& status,
                                   std::optional<std::int64_t> limit) {
  // Each optional filter is added only when given, and limit goes as decimal text, e.g. 25 becomes
  // "25".
  return run_crm_command<GhlConversationsResponse>(factory, location_id, [&] {
    auto r = crm_request(Method::Get, "/conversations/search");
    if (!r) return r;
    r->add_query("locationId", location_id);
    if (query) r->add_query("query", *query);
    if (status) r->add_query("status", *status);
    if (limit) r->add_query("limit", std::to_string(*limit));
    return r;
  });
}

CommandResult get_messages(GhlClientFactory& factory, const std::string& location_id,
                           const std::string& conversation_id, const std::optional<std::string>& last_message_id,
                           std::optional<std::int64_t> limit) {
  return run_crm_command<GhlMessagesResponse>(factory, location_id, [&]() -> Result<GhlRequest, GhlError> {
    auto r = crm_request(Method::Get, "/conversations/{}/messages", {conversation_id});
    if (!r) return r;
    if (last_message_id) {
      // The cursor id goes into the query, not the path, so it is checked here; a refused id makes
      // the lambda return that error instead of a request.
      if (auto ok = check_id(*last_message_id); !ok) return err(std::move(ok).error());
      r->add_query("lastMessageId", *last_message_id);
    }
    if (limit) r->add_query("limit", std::to_string(*limit));
    return r;
  });
}

CommandResult send_message(GhlClientFactory& factory, const std::string& location_id,
                           const GhlSendMessageRequest& request) {
  // The front end's request is the body as it stands; the path has no ids.
  return run_crm_command<GhlMessageResponse>(
      factory, location_id, [&] { return crm_request(Method::Post, "/conversations/messages", {}, request); });
}

CommandResult update_conversation(GhlClientFactory& factory, const std::string& location_id,
                                  const std::string& conversation_id, const GhlUpdateConversationRequest& request) {
  return run_crm_command<GhlConversationResponse>(
      factory, location_id, [&] { return crm_request(Method::Put, "/conversations/{}", {conversation_id}, request); });
}

CommandResult delete_conversation(GhlClientFactory& factory, const std::string& location_id,
                                  const std::string& conversation_id) {
  return run_crm_command<GhlDeleteConversationResponse>(
      factory, location_id, [&] { return crm_request(Method::Delete, "/conversations/{}", {conversation_id}); });
}

Result<GhlRequest, GhlError> upload_request(const std::string& location_id, const std::string& conversation_id,
                                            const std::string& contact_id, std::vector<GhlFileAttachmentInput>& files,
                                            std::chrono::system_clock::time_point now) {
  // Both ids go into the multipart body rather than through crm_request's path arguments, so each
  // is checked with check_id here.
  for (std::string_view id : {std::string_view(conversation_id), std::string_view(contact_id)}) {
    if (auto ok = check_id(id); !ok) return err(std::move(ok).error());
  }
  std::size_t size = 512;
  // This sets the writer's starting capacity: 512 for the text parts plus, per file, its decoded
  // size, three times its name, its media type and 160. For example, 400 base64 chars, "a.pdf" and
  // "application/pdf" give 300 + 15 + 15 + 160 = 490, so 1002 in all.
  for (const auto& f : files) size += f.data_base64.size() / 4 * 3 + f.file_name.size() * 3 + f.mime_type.size() + 160;
  // The files are decoded straight into the body, so their bytes are held once.
  net::MultipartWriter body("Boundary-" + epoch_nanos_hex(now), size);
  body.text_part("conversationId", conversation_id);
  body.text_part("contactId", contact_id);
  body.text_part("locationId", location_id);
  for (auto& f : files) {
    // file_part writes the part's head and can refuse the file; the decoded bytes must follow
    // straight after it.
    auto started = body.file_part("fileAttachment", f.file_name, f.mime_type);
    if (!started) return err(GhlError::other(std::move(started).error()));
    auto decoded = net::base64_decode_into(f.data_base64, body.content());
    if (!decoded) return err(GhlError::other(std::move(decoded).error()));
    // Swapping with an empty string frees the buffer, which clear() would keep. Since files is a
    // reference, a failure on a later file leaves the earlier ones already emptied.
    std::string().swap(f.data_base64);
  }
  // finish consumes the writer, so nothing can be written to it after this.
  net::Multipart m = std::move(body).finish();
  GhlRequest request = GhlRequest::from_path(Method::Post, "/conversations/messages/upload");
  request.content_type = m.content_type();
  request.body = std::move(m.body);
  return request;
}

CommandResult upload_file_attachments(GhlClientFactory& factory, const std::string& location_id,
                                      const std::string& conversation_id, const std::string& contact_id,
                                      std::vector<GhlFileAttachmentInput> files) {
  // The files vector is owned here and lent to the lambda by reference; the converter returns only
  // uploaded_files, not its wrapper.
  return run_crm_command<GhlUploadFilesResponse>(
      factory, location_id,
      [&] { return upload_request(location_id, conversation_id, contact_id, files, std::chrono::system_clock::now()); },
      [](GhlUploadFilesResponse&& r) { return std::move(r.uploaded_files); });
}

CommandResult get_email_message(GhlClientFactory& factory, const std::string& location_id,
                                const std::string& email_message_id) {
  return run_crm_command<GhlEmailMessage>(factory, location_id, [&] {
    return crm_request(Method::Get, "/conversations/messages/email/{}", {email_message_id});
  });
}

CommandResult get_participants(GhlClientFactory& factory, const std::string& location_id,
                               const std::string& conversation_id) {
  return run_crm_command<GhlConversationParticipantsResponse>(factory, location_id, [&] {
    return crm_request(Method::Get, "/conversations/{}/participants", {conversation_id});
  });
}

CommandResult download_recording(GhlClientFactory& factory, const std::string& location_id,
                                 const std::string& message_id) {
  // The recording's path carries both ids, message first and location second.
  auto body = crm_exchange(factory, location_id, [&] {
    return crm_request(Method::Get, "/conversations/messages/{}/locations/{}/recording", {message_id, location_id});
  });
  if (!body) return err(std::move(body).error());
  // Base64 needs no escaping, so the JSON string is the text in quotes.
  const std::size_t length = (body->size() + 2) / 3 * 4 + 2;
  // The size is checked before encoding, so an oversized recording is refused without building the
  // text.
  if (length > kMaxAnswerBytes) return err(GhlError::other(result_too_large_text()));
  std::string out;
  // Reserving the exact length lets the quotes and encoded text be appended without reallocating.
  out.reserve(length);
  out += '"';
  net::base64_encode_into(*body, out);
  out += '"';
  return out;
}

CommandResult get_transcription(GhlClientFactory& factory, const std::string& location_id,
                                const std::string& message_id) {
  return run_crm_command<GhlTranscript>(factory, location_id, [&] {
    // The transcription path has location then message, the reverse of the recording path.
    return crm_request(Method::Get, "/conversations/locations/{}/messages/{}/transcription", {location_id, message_id});
  });
}

}  // namespace kz::ghl
