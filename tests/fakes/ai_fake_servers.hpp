#pragma once
// Fake local AI servers on loopback (cpp-httplib underneath): an Ollama
// (GET /api/tags, POST /api/chat) and an LM Studio (GET /v1/models,
// POST /v1/chat/completions). Scriptable: the listed models, the chat
// replies in order, the model an answer names, raw answers (any status,
// body, delay, a body that never completes), and every request recorded.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kz::fakes {

enum class AiFakeKind { Ollama, LmStudio };

struct AiFakeRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, sorted
  std::string body;
  std::optional<std::string> header(const std::string& lower_name) const;
};

// An answer sent as it is.
struct AiFakeRaw {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};  // before the head
  // Send the head and this many body bytes, then hold the rest back until the server stops.
  std::optional<std::size_t> stall_after;
  // Send the head and this many body bytes, then close the connection.
  std::optional<std::size_t> cut_after;
  // Called on the server's thread before anything is sent.
  std::function<void()> before_answer;
};

class AiFakeServer {
 public:
  explicit AiFakeServer(AiFakeKind kind);
  ~AiFakeServer();
  AiFakeServer(const AiFakeServer&) = delete;
  AiFakeServer& operator=(const AiFakeServer&) = delete;

  int port() const;
  // What the client is configured with: "http://127.0.0.1:PORT", plus "/v1" for LM Studio.
  std::string base_url() const;

  // The model list answers: a proper listing of these ids (the default, empty) ...
  void set_models(std::vector<std::string> models);
  // ... or this raw answer.
  void set_models_raw(AiFakeRaw raw);

  // Chat answers, used in order; the last one repeats. With none scripted the
  // reply is "ok". A text reply is wrapped in the dialect's answer naming the
  // requested model, or the one set by answer_as.
  void reply(std::string content);
  void reply_raw(AiFakeRaw raw);
  void answer_as(std::optional<std::string> model);

  std::vector<AiFakeRequest> requests() const;
  // The recorded bodies of the chat requests, in order.
  std::vector<std::string> chat_bodies() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A loopback port that nothing listens on (bound once, then released).
int unused_port();

}  // namespace kz::fakes
