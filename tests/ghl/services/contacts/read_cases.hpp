#pragma once
// Table helpers: read a text as a record and compare what comes out, the
// written result or the reader's message, with one expected text.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

#include "json/json.hpp"

namespace kz::ghl::testing {

// A decode message without its " at line L column C" tail; flags a message
// that lacks the tail, since every answer failure must carry a position.
inline std::string without_position(const std::string& message) {
  auto at = message.rfind(" at line ");
  if (at == std::string::npos) return message + " [no position]";
  std::string_view tail(message);
  tail.remove_prefix(at + 9);
  auto col = tail.find(" column ");
  auto digits = [](std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
  };
  if (col == std::string_view::npos || !digits(tail.substr(0, col)) || !digits(tail.substr(col + 8)))
    return message + " [no position]";
  return message.substr(0, at);
}

// A CRM answer text read as T: its result for the front end, or "error: " and the message.
template <class T>
std::string decoded(std::string_view text) {
  auto r = json::decode<T>(text);
  if (r) return json::to_json(*r);
  return "error: " + without_position(r.error().message);
}

// A command argument (already parsed) read as T: its request body, or "error: " and the reason.
template <class T>
std::string argument(std::string_view text) {
  auto v = json::parse(text);
  if (!v) return "unparsable test input: " + v.error().message;
  auto r = json::from_value<T>(*v);
  if (r) return json::to_body(*r);
  return "error: " + r.error().message;
}

struct ReadCase {
  std::string (*read)(std::string_view);
  const char* text;
  std::string expect;
};

inline void check_all(std::initializer_list<ReadCase> cases) {
  for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.expect) << "input: " << c.text;
}

}  // namespace kz::ghl::testing
