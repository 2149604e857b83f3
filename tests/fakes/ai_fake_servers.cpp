/*
 * Fakes a local chat-model server on a loopback port with cpp-httplib, in one of two kinds that
 * differ only in paths and JSON shapes. Impl keeps the scripted model list, a queue of chat
 * replies and the recorded requests under one mutex. Each handler records its request, then builds
 * or takes an AiFakeRaw and passes it to send, which can delay, stall or cut the answer. The
 * destructor sets `stopping` and wakes any waits before stopping the server, so a stalled answer
 * does not hold up shutdown.
 */
#include "fakes/ai_fake_servers.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <variant>

#include "json/json.hpp"

namespace kz::fakes {

namespace {

std::string json_text(const std::string& s) {
  std::string out;
  json::write_string(out, s);
  return out;
}

// The model named in a chat request body, or "" when it cannot be read.
std::string requested_model(const std::string& body) {
  auto v = json::parse(body);
  if (!v || !v->is_object()) return "";
  const json::Value* m = v->find("model");
  return m && m->is_string() ? m->as_string() : "";
}

}  // namespace

// Names are stored lower-cased by record, so lookups must use the lower-case name; the first match
// wins.
std::optional<std::string> AiFakeRequest::header(const std::string& lower_name) const {
  for (const auto& [k, v] : headers)
    if (k == lower_name) return v;
  return std::nullopt;
}

struct AiFakeServer::Impl {
  AiFakeKind kind;
  httplib::Server server;
  std::thread listener;
  int port = 0;

  mutable std::mutex mu;
  std::condition_variable cv;
  bool stopping = false;
  std::vector<std::string> models;
  std::optional<AiFakeRaw> models_raw;
  std::vector<std::variant<std::string, AiFakeRaw>> chats;
  // Index of the next scripted chat reply; it keeps growing past the queue's end.
  std::size_t next_chat = 0;
  std::optional<std::string> answer_model;
  std::vector<AiFakeRequest> recorded;

  // Waits for the time or the stop; true when stopping.
  bool wait(std::chrono::milliseconds d) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, d, [this] { return stopping; });
  }

  void record(const httplib::Request& req) {
    AiFakeRequest r;
    r.method = req.method;
    r.path = req.path;
    for (const auto& [k, v] : req.headers) {
      std::string name = k;
      // Header names are lower-cased and then sorted, so tests can compare them regardless of case
      // or arrival order.
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      r.headers.emplace_back(name, v);
    }
    std::sort(r.headers.begin(), r.headers.end());
    r.body = req.body;
    std::lock_guard lock(mu);
    recorded.push_back(std::move(r));
  }

  void send(const AiFakeRaw& raw, httplib::Response& res) {
    // The hook runs before any delay, so a test can see that the request has arrived.
    if (raw.before_answer) raw.before_answer();
    // If the server stops during the delay, the response is left untouched.
    if (raw.delay.count() > 0 && wait(raw.delay)) return;
    res.status = raw.status;
    for (const auto& [k, v] : raw.headers) res.set_header(k, v);
    if (!raw.stall_after && !raw.cut_after) {
      // With neither a body nor a content type, only the status and headers are sent.
      if (!raw.body.empty() || !raw.content_type.empty()) res.set_content(raw.body, raw.content_type);
      return;
    }
    // Announce the whole length, send a part, then hold the rest back or hang up.
    auto body = std::make_shared<std::string>(raw.body);
    // cut_after wins when both are set. For a 100-byte body with cut_after 40, 100 is announced,
    // 40 bytes are sent, and then the connection is dropped.
    const bool hang_up = raw.cut_after.has_value();
    std::size_t part = std::min(hang_up ? *raw.cut_after : *raw.stall_after, body->size());
    res.set_content_provider(body->size(), raw.content_type,
                             [this, body, part, hang_up](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               // Writes from the current offset up to the part boundary. Past it,
                               // a stall waits up to an hour (or until stop) and then ends the
                               // stream.
                               if (offset < part) {
                                 sink.write(body->data() + offset, part - offset);
                                 return true;
                               }
                               if (!hang_up) wait(std::chrono::hours(1));
                               return false;
                             });
  }

  void handle_models(const httplib::Request& req, httplib::Response& res) {
    record(req);
    AiFakeRaw raw;
    {
      std::lock_guard lock(mu);
      // A raw models answer overrides the list until set_models is called again.
      if (models_raw) {
        raw = *models_raw;
      } else {
        std::string list;
        for (std::size_t i = 0; i < models.size(); ++i) {
          if (i) list += ',';
          if (kind == AiFakeKind::Ollama)
            list += R"({"name":)" + json_text(models[i]) + R"(,"model":)" + json_text(models[i]) +
                    R"(,"size":1234,"digest":"abc","details":{"format":"gguf"}})";
          else list += R"({"id":)" + json_text(models[i]) + R"(,"object":"model","owned_by":"organization_owner"})";
        }
        raw.body =
            kind == AiFakeKind::Ollama ? R"({"models":[)" + list + "]}" : R"({"object":"list","data":[)" + list + "]}";
      }
    }
    send(raw, res);
  }

  void handle_chat(const httplib::Request& req, httplib::Response& res) {
    record(req);
    // Answers "ok" when nothing is scripted.
    std::variant<std::string, AiFakeRaw> script = std::string("ok");
    std::optional<std::string> model;
    {
      std::lock_guard lock(mu);
      if (!chats.empty()) {
        // After the queue runs out the last entry repeats: with two scripted replies, the third
        // call gets the second one again.
        script = chats[std::min(next_chat, chats.size() - 1)];
        ++next_chat;
      }
      // A model set with answer_as overrides the one named in the request.
      model = answer_model;
    }
    // A raw script is sent exactly as given, with no chat envelope built around it.
    if (auto* raw = std::get_if<AiFakeRaw>(&script)) return send(*raw, res);
    std::string m = json_text(model ? *model : requested_model(req.body));
    std::string message = R"({"role":"assistant","content":)" + json_text(std::get<std::string>(script)) + "}";
    AiFakeRaw raw;
    if (kind == AiFakeKind::Ollama)
      raw.body = R"({"model":)" + m + R"(,"created_at":"2026-12-14T17:28:00Z","message":)" + message +
                 R"(,"done_reason":"stop","done":true,"total_duration":123456,"eval_count":12})";
    else
      raw.body = R"({"id":"chatcmpl-1","object":"chat.completion","created":1765733280,"model":)" + m +
                 R"(,"choices":[{"index":0,"message":)" + message +
                 R"(,"logprobs":null,"finish_reason":"stop"}],"usage":{"prompt_tokens":10,"completion_tokens":5}})";
    send(raw, res);
  }
};

AiFakeServer::AiFakeServer(AiFakeKind kind) : impl_(std::make_unique<Impl>()) {
  impl_->kind = kind;
  Impl* impl = impl_.get();
  const bool ollama = kind == AiFakeKind::Ollama;
  // The two real routes are registered before the ".*" catch-alls, so they are matched first.
  impl->server.Get(ollama ? "/api/tags" : "/v1/models",
                   [impl](const httplib::Request& q, httplib::Response& r) { impl->handle_models(q, r); });
  impl->server.Post(ollama ? "/api/chat" : "/v1/chat/completions",
                    [impl](const httplib::Request& q, httplib::Response& r) { impl->handle_chat(q, r); });
  // Anything else is recorded and refused, as a real server would.
  auto other = [impl](const httplib::Request& q, httplib::Response& r) {
    impl->record(q);
    r.status = 404;
    r.set_content(R"({"error":"not found"})", "application/json");
  };
  impl->server.Get(".*", other);
  impl->server.Post(".*", other);
  // One request per connection: a kept-alive connection would hold a worker
  // (and the server's stop) for the keep-alive time-out.
  impl->server.set_keep_alive_max_count(1);
  // Binds a free loopback port and starts listening at once; a result of 0 or less means binding
  // failed.
  impl->port = impl->server.bind_to_any_port("127.0.0.1");
  if (impl->port <= 0) throw std::runtime_error("the fake AI server could not bind");
  // Only accepting runs on this thread, and connections made before it starts wait in the backlog.
  impl->listener = std::thread([impl] { impl->server.listen_after_bind(); });
  // bind_to_any_port already listens: connections wait in the backlog until accepted.
}

// Flag first, then wake the waits, then stop the server and join. A handler stalled in wait would
// otherwise keep the server from stopping.
AiFakeServer::~AiFakeServer() {
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopping = true;
  }
  impl_->cv.notify_all();
  impl_->server.stop();
  if (impl_->listener.joinable()) impl_->listener.join();
}

int AiFakeServer::port() const { return impl_->port; }

std::string AiFakeServer::base_url() const {
  std::string url = "http://127.0.0.1:" + std::to_string(impl_->port);
  // The kind served under /v1 includes that prefix in its base URL; the other kind's routes start
  // at the root.
  return impl_->kind == AiFakeKind::LmStudio ? url + "/v1" : url;
}

// Also clears any raw override, so the plain list is served again.
void AiFakeServer::set_models(std::vector<std::string> models) {
  std::lock_guard lock(impl_->mu);
  impl_->models = std::move(models);
  impl_->models_raw.reset();
}

void AiFakeServer::set_models_raw(AiFakeRaw raw) {
  std::lock_guard lock(impl_->mu);
  impl_->models_raw = std::move(raw);
}

// Appended to the chat queue, which is consumed in order.
void AiFakeServer::reply(std::string content) {
  std::lock_guard lock(impl_->mu);
  impl_->chats.emplace_back(std::move(content));
}

void AiFakeServer::reply_raw(AiFakeRaw raw) {
  std::lock_guard lock(impl_->mu);
  impl_->chats.emplace_back(std::move(raw));
}

void AiFakeServer::answer_as(std::optional<std::string> model) {
  std::lock_guard lock(impl_->mu);
  impl_->answer_model = std::move(model);
}

// Returns a copy taken under the lock, so callers can read it while requests still arrive.
std::vector<AiFakeRequest> AiFakeServer::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->recorded;
}

// Keeps only POST bodies sent to this kind's chat path; the other routes are left out.
std::vector<std::string> AiFakeServer::chat_bodies() const {
  const std::string chat = impl_->kind == AiFakeKind::Ollama ? "/api/chat" : "/v1/chat/completions";
  std::vector<std::string> out;
  for (const auto& r : requests())
    if (r.method == "POST" && r.path == chat) out.push_back(r.body);
  return out;
}

// Binds port 0 on loopback so the system picks a free port, reads that port back, then closes the
// socket. A failure returns 0.
int unused_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

}  // namespace kz::fakes
