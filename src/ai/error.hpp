#pragma once
// The local AI assistant's error kinds. Every AI command that fails answers
// with the display text of one of these; the kinds that wrap a facility
// (the database, the HTTP client) carry that facility's message unchanged.

#include <cstdint>
#include <optional>
#include <string>

namespace kz::ai {

enum class AiErrorKind : std::uint8_t {
  NoProviderDetected,
  NoModelLoaded,
  HttpError,
  DecodingFailure,
  NetworkFailure,
  StoreFailure,
  DraftValidationFailed,
  ModelMismatch,
  InvalidRequest,
};

struct AiError {
  AiErrorKind kind = AiErrorKind::NoProviderDetected;
  std::uint16_t status_code = 0;    // HttpError
  std::optional<std::string> body;  // HttpError; never an empty text
  std::string text;                 // DecodingFailure, NetworkFailure, StoreFailure, InvalidRequest
  std::string requested;            // ModelMismatch: the configured model
  std::string actual;               // ModelMismatch: the model that answered

  static AiError no_provider_detected() { return of(AiErrorKind::NoProviderDetected); }
  static AiError no_model_loaded() { return of(AiErrorKind::NoModelLoaded); }
  static AiError http(std::uint16_t status, std::optional<std::string> body);
  static AiError decoding(std::string text) { return with_text(AiErrorKind::DecodingFailure, std::move(text)); }
  static AiError network(std::string text) { return with_text(AiErrorKind::NetworkFailure, std::move(text)); }
  static AiError store(std::string text) { return with_text(AiErrorKind::StoreFailure, std::move(text)); }
  static AiError draft_validation_failed() { return of(AiErrorKind::DraftValidationFailed); }
  static AiError model_mismatch(std::string requested, std::string actual);
  static AiError invalid_request(std::string text) { return with_text(AiErrorKind::InvalidRequest, std::move(text)); }

  bool operator==(const AiError&) const = default;

 private:
  static AiError of(AiErrorKind kind) {
    AiError e;
    e.kind = kind;
    return e;
  }
  static AiError with_text(AiErrorKind kind, std::string text);
};

// The fixed English text the user sees.
std::string ai_error_text(const AiError& e);
// For diagnostics: the kind's name and its payload, named fields by name.
std::string ai_error_debug(const AiError& e);

// Found by the command table's respond() through argument-dependent lookup.
inline std::string display_text(const AiError& e) { return ai_error_text(e); }

}  // namespace kz::ai
