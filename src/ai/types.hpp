#pragma once
// The small values every part of the AI assistant shares: the kind of local
// server and one chat turn.

#include <string>
#include <string_view>

#include "json/json.hpp"

namespace kz::ai {

enum class AiProvider { LmStudio, Ollama };

constexpr auto describe_enum(json::tag<AiProvider>) {
  return json::enumeration<AiProvider>("AiProvider",
                                       {{AiProvider::LmStudio, "lm-studio"}, {AiProvider::Ollama, "ollama"}});
}

// The written form ("lm-studio", "ollama"), the only form that leaves the program.
constexpr std::string_view provider_text(AiProvider p) { return p == AiProvider::LmStudio ? "lm-studio" : "ollama"; }

struct ChatMessage {
  std::string role;
  std::string content;

  static ChatMessage system(std::string content) { return {"system", std::move(content)}; }
  static ChatMessage user(std::string content) { return {"user", std::move(content)}; }
  static ChatMessage assistant(std::string content) { return {"assistant", std::move(content)}; }

  bool operator==(const ChatMessage&) const = default;
};

// Read from an object {"role", "content"} or a two-element array [role, content].
constexpr auto describe(json::tag<ChatMessage>) {
  return json::record<ChatMessage>("ChatMessage", json::field("role", &ChatMessage::role),
                                   json::field("content", &ChatMessage::content));
}

}  // namespace kz::ai
