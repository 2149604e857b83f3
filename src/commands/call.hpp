#pragma once
// One call of the page, as the shell hands it to the dispatcher, and its one answer.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "json/value.hpp"

namespace kz::commands {

// ok: `text` is the result as JSON text. Not ok: `text` is the error text itself
// (the page's promise rejects with it as a plain string).
struct Outcome {
  bool ok = false;
  std::string text;
  static Outcome success(std::string json) { return {true, std::move(json)}; }
  static Outcome failure(std::string message) { return {false, std::move(message)}; }
  bool operator==(const Outcome&) const = default;
};

// Delivers exactly one outcome. A reply dropped without an answer answers
// with a failure, so no page call is left pending forever.
class Reply {
 public:
  using Fn = std::function<void(Outcome)>;
  Reply() = default;
  explicit Reply(Fn fn) : fn_(std::move(fn)) {}
  Reply(Reply&& o) noexcept : fn_(std::exchange(o.fn_, nullptr)) {}
  Reply& operator=(Reply&& o) noexcept {
    if (this != &o) {
      drop();
      fn_ = std::exchange(o.fn_, nullptr);
    }
    return *this;
  }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply() { drop(); }

  void send(Outcome o) {
    if (auto fn = std::exchange(fn_, nullptr)) fn(std::move(o));
  }
  bool pending() const { return static_cast<bool>(fn_); }

 private:
  void drop() {
    if (fn_) send(Outcome::failure("command ended without an answer"));
  }
  Fn fn_;
};

using Bytes = std::vector<std::uint8_t>;

struct Call {
  std::string name;
  // The page always sends an object; raw bytes are refused per argument.
  std::variant<json::Value, Bytes> args;
  Reply reply;
};

}  // namespace kz::commands
