/*
 * Talks to the local AI servers. Addresses are limited to loopback hosts, including any address
 * set through the environment. AiClient::chat posts one non-streamed request and turns the outcome
 * into reply text or an AiError. It judges a reply in a fixed order: transport failure, then
 * status, then JSON decoding, then the model check, and only then the text. The two providers
 * differ only in request path and reply shape.
 */
#include "ai/core/client.hpp"

#include <cstdlib>

#include "net/url.hpp"
#include "util/text.hpp"

namespace kz::ai {

namespace {

bool starts_with_icase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && ascii_iequals(s.substr(0, prefix.size()), prefix);
}

// Four decimal parts of 0..255 without leading zeros, the first 127.
bool is_loopback_ipv4(std::string_view host) {
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t start = i;
    unsigned value = 0;
    while (i < host.size() && host[i] >= '0' && host[i] <= '9' && i - start < 3) value = value * 10 + (host[i++] - '0');
    std::size_t len = i - start;
    // An empty part, a value above 255 or a leading zero such as "01" rejects the whole host; a
    // lone "0" is allowed.
    if (len == 0 || value > 255 || (len > 1 && host[start] == '0')) return false;
    if (parts == 0 && value != 127) return false;
    ++parts;
    if (i == host.size()) return parts == 4;
    if (host[i] != '.' || parts == 4) return false;
    ++i;
  }
}

std::string env_or_default(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  // An override that would leave this machine is ignored.
  if (v && *v && is_local_address(v)) return v;
  return fallback;
}

}  // namespace

net::ClientOptions local_client_options() {
  net::ClientOptions o;
  // With no proxy and no redirects, a request reaches only the host in its own address.
  o.use_proxy = false;
  o.follow_redirects = false;
  return o;
}

bool is_local_address(std::string_view url) {
  std::string_view rest;
  if (starts_with_icase(url, "http://")) rest = url.substr(7);
  else if (starts_with_icase(url, "https://")) rest = url.substr(8);
  else return false;
  // The authority ends at the first '/', '?' or '#'; with none of them it is the whole rest.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // Any user part makes the address non-local, since the host is what follows the '@'.
  if (authority.find('@') != std::string_view::npos) return false;
  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    // The host keeps its brackets so that it compares with "[::1]"; anything after ']' must be ':'
    // and a port.
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      port = after.substr(1);
    }
  } else if (std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    // The first colon splits host from port, so an unbracketed "::1" leaves an empty host and
    // fails.
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (port.size() > 5) return false;
  for (char c : port)
    if (c < '0' || c > '9') return false;
  return ascii_iequals(host, "localhost") || host == "[::1]" || is_loopback_ipv4(host);
}

std::string default_base_url(AiProvider provider) {
  if (provider == AiProvider::LmStudio) return env_or_default("KZ_AI_LMSTUDIO_URL", "http://localhost:1234/v1");
  return env_or_default("KZ_AI_OLLAMA_URL", "http://localhost:11434");
}

std::string chat_deadline_text(std::chrono::milliseconds deadline) {
  return "the local AI server did not answer within " + net::duration_text(deadline);
}

AiError map_transport_error(const net::Failure& failure, std::chrono::milliseconds deadline) {
  switch (failure.kind) {
    case net::FailureKind::Unreachable:
    // Both mean nothing answered at the address, which the user sees as no provider running.
    case net::FailureKind::TimedOut: return AiError::no_provider_detected();
    case net::FailureKind::Deadline: return AiError::network(chat_deadline_text(deadline));
    default: return AiError::network(failure.message);
  }
}

std::optional<AiError> check_chat_status(const net::Response& response) {
  // A 2xx status is never an error; otherwise an empty body gives no body text.
  if (response.status >= 200 && response.status <= 299) return std::nullopt;
  std::optional<std::string> body;
  // Only the beginning is judged: a sequence cut there becomes one replacement.
  if (!response.body.empty())
    body = echo_prefix(net::utf8_lossy(std::string_view(response.body).substr(0, kPeerTextLimit + 4)), kPeerTextLimit);
  return AiError::http(static_cast<std::uint16_t>(response.status), std::move(body));
}

std::optional<AiError> check_model_match(const AiClient& client, const std::string& answered) {
  // Names must match exactly; the answered name goes through echo_prefix before it enters the
  // error.
  if (answered == client.model) return std::nullopt;
  return AiError::model_mismatch(client.model, echo_prefix(answered));
}

Result<std::string, AiError> AiClient::chat(std::vector<ChatMessage> messages) const {
  const bool lm_studio = provider == AiProvider::LmStudio;
  net::Request request;
  request.method = net::Method::Post;
  request.url = base_url + (lm_studio ? "/chat/completions" : "/api/chat");
  request.headers.push_back({"Content-Type", "application/json"});
  request.headers.push_back({"Accept", "*/*"});
  // Streaming is off, so the whole reply arrives as one JSON body.
  request.body = json::to_json(ChatRequest{model, std::move(messages), false});
  request.total_timeout = deadline;

  auto sent = http_client.perform(request);
  if (!sent) {
    const net::Failure& f = sent.error();
    // No head, the deadline or an oversized answer go to map_transport_error; an oversized answer
    // ends there as a network error with the client's message.
    if (!f.head_received || f.kind == net::FailureKind::Deadline || f.kind == net::FailureKind::TooLarge)
      return err(map_transport_error(f, deadline));
    // The head came, the body did not: an error status keeps no body.
    if (f.status < 200 || f.status > 299) return err(AiError::http(static_cast<std::uint16_t>(f.status), std::nullopt));
    // A 2xx head whose body failed to arrive is reported as a decoding failure.
    return err(AiError::decoding(f.message));
  }
  const net::Response& response = *sent;
  if (auto e = check_chat_status(response)) return err(std::move(*e));

  static const std::string kUnreadable = "error decoding response body";
  if (lm_studio) {
    auto answer = json::decode<OpenAiChatResponse>(response.body);
    if (!answer) return err(AiError::decoding(kUnreadable));
    // The model is checked before the choices, so a reply from another model is a mismatch even
    // when it has no choices.
    if (auto e = check_model_match(*this, answer->model)) return err(std::move(*e));
    if (answer->choices.empty()) return err(AiError::decoding("response had no choices"));
    return std::move(answer->choices.front().message.content);
  }
  auto answer = json::decode<OllamaChatResponse>(response.body);
  if (!answer) return err(AiError::decoding(kUnreadable));
  if (auto e = check_model_match(*this, answer->model)) return err(std::move(*e));
  return std::move(answer->message.content);
}

}  // namespace kz::ai
