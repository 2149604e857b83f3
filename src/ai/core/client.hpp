#pragma once
// The chat client for one draft or summary: one non-streamed exchange per
// call with LM Studio (OpenAI-compatible) or Ollama, the model check and the
// mapping of failures to AiError. The AI servers live on this machine only:
// no proxy, no redirects, and a generous deadline (local generation may take
// minutes; a server that hangs must not keep a command pending for good).

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "ai/error.hpp"
#include "ai/types.hpp"
#include "net/http.hpp"
#include "util/result.hpp"

namespace kz::ai {

// The HTTP client settings of every request to a local AI server.
net::ClientOptions local_client_options();

// True for an http(s) address whose host is localhost, an IPv4 address in
// 127.0.0.0/8 written as four decimal parts, or [::1]; no user part.
bool is_local_address(std::string_view url);

// The default base address of a provider: "http://localhost:1234/v1" and
// "http://localhost:11434". Tests may point them elsewhere on this machine
// with KZ_AI_LMSTUDIO_URL and KZ_AI_OLLAMA_URL.
std::string default_base_url(AiProvider provider);

struct ChatRequest {
  std::string model;
  std::vector<ChatMessage> messages;
  bool stream = false;
};
constexpr auto describe(json::tag<ChatRequest>) {
  using json::field;
  return json::record<ChatRequest>("ChatRequest", field("model", &ChatRequest::model),
                                   field("messages", &ChatRequest::messages), field("stream", &ChatRequest::stream));
}

struct OpenAiChoice {
  ChatMessage message;
};
constexpr auto describe(json::tag<OpenAiChoice>) {
  return json::record<OpenAiChoice>("OpenAiChoice", json::field("message", &OpenAiChoice::message));
}
struct OpenAiChatResponse {
  std::string model;
  std::vector<OpenAiChoice> choices;
};
constexpr auto describe(json::tag<OpenAiChatResponse>) {
  using json::field;
  return json::record<OpenAiChatResponse>("OpenAiChatResponse", field("model", &OpenAiChatResponse::model),
                                          field("choices", &OpenAiChatResponse::choices));
}
struct OllamaChatResponse {
  std::string model;
  ChatMessage message;
};
constexpr auto describe(json::tag<OllamaChatResponse>) {
  using json::field;
  return json::record<OllamaChatResponse>("OllamaChatResponse", field("model", &OllamaChatResponse::model),
                                          field("message", &OllamaChatResponse::message));
}

// The longest one chat exchange may take.
inline constexpr std::chrono::milliseconds kChatDeadline = std::chrono::minutes(10);

struct AiClient {
  AiProvider provider = AiProvider::Ollama;
  std::string base_url;
  std::string model;
  net::Client http_client{local_client_options()};
  std::chrono::milliseconds deadline = kChatDeadline;

  // One exchange; the reply text exactly as the model wrote it.
  Result<std::string, AiError> chat(std::vector<ChatMessage> messages) const;
};

// A failure before any answer: unreachable or timed out connecting means no
// provider; the deadline and every other failure are a network error.
AiError map_transport_error(const net::Failure& failure, std::chrono::milliseconds deadline);
// The network text of a chat that ran past its deadline.
std::string chat_deadline_text(std::chrono::milliseconds deadline);
// Turns a failure status into HttpError with the body as lossy UTF-8 text.
std::optional<AiError> check_chat_status(const net::Response& response);
std::optional<AiError> check_model_match(const AiClient& client, const std::string& answered);

}  // namespace kz::ai
