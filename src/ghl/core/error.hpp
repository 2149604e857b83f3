#pragma once
// GhlError: the one error type of the account session and of the CRM
// connection, with its fixed display texts.

#include <cstdint>
#include <optional>
#include <string>

namespace kz::ghl {

struct GhlError {
  enum class Kind { Unauthorized, Forbidden, NotFound, Validation, RateLimited, Api, Decode, Network, Other };
  Kind kind = Kind::Other;
  std::uint16_t status = 0;         // Api only
  std::optional<std::string> text;  // Validation, Api: optional; Decode, Network, Other: always set

  static GhlError unauthorized() { return {Kind::Unauthorized, 0, std::nullopt}; }
  static GhlError forbidden() { return {Kind::Forbidden, 0, std::nullopt}; }
  static GhlError not_found() { return {Kind::NotFound, 0, std::nullopt}; }
  static GhlError validation(std::optional<std::string> t) { return {Kind::Validation, 0, std::move(t)}; }
  static GhlError rate_limited() { return {Kind::RateLimited, 0, std::nullopt}; }
  static GhlError api(std::uint16_t status, std::optional<std::string> t) { return {Kind::Api, status, std::move(t)}; }
  static GhlError decode(std::string t) { return {Kind::Decode, 0, std::move(t)}; }
  static GhlError network(std::string t) { return {Kind::Network, 0, std::move(t)}; }
  static GhlError other(std::string t) { return {Kind::Other, 0, std::move(t)}; }

  bool operator==(const GhlError&) const = default;
};

// The display text, exact to the character (en dash U+2013 where the Part has it).
std::string ghl_error_text(const GhlError& e);
// The same, for commands::respond.
inline std::string display_text(const GhlError& e) { return ghl_error_text(e); }

}  // namespace kz::ghl
