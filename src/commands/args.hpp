#pragma once
// Argument readers of the command table. Arguments are taken in the order a
// command declares them; the first that cannot be taken ends the call with
// "invalid args `key` for command `name`: reason" before the body runs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/call.hpp"
#include "json/json.hpp"
#include "runtime/app_handle.hpp"
#include "runtime/state.hpp"
#include "util/limits.hpp"

namespace kz::commands {

// The longest texts the page may hand over, by what they are (docs/ipc.md;
// identifiers: kMaxIdBytes). None is near what a real user sends; each keeps
// a hostile page from storing or sending on megabytes in a field meant for a
// few bytes.
inline constexpr std::size_t kMaxTokenBytes = 16 << 10;     // a session token
inline constexpr std::size_t kMaxShortTextBytes = 4 << 10;  // an address, a code, a query, a name
inline constexpr std::size_t kMaxMemoryBytes = 1 << 20;     // the memory kept about a contact
inline constexpr std::size_t kMaxAddressBytes = 64 << 10;   // a link handed to the system's handler

// Thrown by the readers, caught by the command task; never leaves src/commands.
struct ArgFailure {
  std::string text;
};

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);
std::string not_found_text(std::string_view command);

class Args {
 public:
  Args(std::string_view command, const std::variant<json::Value, Bytes>& args, const runtime::StateRegistry& state,
       runtime::AppHandle* app)
      : command_(command), args_(args), state_(state), app_(app) {}

  std::string_view command() const { return command_; }

  template <class T>
  T& state(std::string_view key) {
    if (T* t = state_.get<T>()) return *t;
    throw ArgFailure{state_missing_text(key)};
  }
  template <class T>
  std::shared_ptr<T> shared_state(std::string_view key) {
    if (auto t = state_.shared<T>()) return t;
    throw ArgFailure{state_missing_text(key)};
  }
  runtime::AppHandle& app();

  std::string text(std::string_view key) { return value<std::string>(key); }
  std::optional<std::string> opt_text(std::string_view key) { return opt<std::string>(key); }
  // A text of at most max_bytes; a longer one fails as its argument.
  std::string text(std::string_view key, std::size_t max_bytes) {
    std::string t = text(key);
    check_length(key, t, max_bytes);
    return t;
  }
  std::optional<std::string> opt_text(std::string_view key, std::size_t max_bytes) {
    auto t = opt_text(key);
    if (t) check_length(key, *t, max_bytes);
    return t;
  }
  std::optional<std::int64_t> opt_i64(std::string_view key) { return opt<std::int64_t>(key); }
  std::optional<bool> opt_bool(std::string_view key) { return opt<bool>(key); }

  // A required argument read by T's codec (a record, a list, a text).
  template <class T, class C = json::Codec<T>>
  T value(std::string_view key) {
    const json::Value& v = find(key, true);
    auto r = json::from_value<T, C>(v);
    if (!r) throw ArgFailure{invalid_args_text(key, command_, r.error().message)};
    return std::move(r).value();
  }
  // An optional argument: a missing key or null gives nothing.
  template <class T, class C = json::Codec<T>>
  std::optional<T> opt(std::string_view key) {
    const json::Value* v = find_optional(key);
    if (!v || v->is_null()) return std::nullopt;
    auto r = json::from_value<T, C>(*v);
    if (!r) throw ArgFailure{invalid_args_text(key, command_, r.error().message)};
    return std::move(r).value();
  }

 private:
  const json::Value& find(std::string_view key, bool required);
  const json::Value* find_optional(std::string_view key);
  std::string state_missing_text(std::string_view key) const;
  void check_length(std::string_view key, const std::string& text, std::size_t max_bytes) const;

  std::string_view command_;
  const std::variant<json::Value, Bytes>& args_;
  const runtime::StateRegistry& state_;
  runtime::AppHandle* app_;
};

// A body's display text for its error type; error types add their own overload.
inline const std::string& display_text(const std::string& s) { return s; }

// A result as the page gets it: its JSON text, refused when longer than the
// page may be handed (writing stops there).
template <class T>
Outcome result_outcome(const T& value) {
  auto text = json::to_json_within(value, kMaxAnswerBytes);
  if (!text) return Outcome::failure(result_too_large_text());
  return Outcome::success(std::move(*text));
}

template <class T, class E>
Outcome respond(Result<T, E>&& r) {
  if (!r) return Outcome::failure(std::string(display_text(r.error())));
  if constexpr (std::is_same_v<T, Unit>) return Outcome::success("null");
  else return result_outcome(r.value());
}

}  // namespace kz::commands
