/*
 * Builds the AiError values that carry a payload, and renders every kind two ways: the text the
 * user sees and a debug form naming the kind and its fields. Both switches name all nine kinds.
 * The empty string after each is reached only by a value outside the enum.
 */
#include "ai/error.hpp"

namespace kz::ai {

AiError AiError::http(std::uint16_t status, std::optional<std::string> body) {
  AiError e = of(AiErrorKind::HttpError);
  e.status_code = status;
  // An empty body is stored as none, so http(500, "") reads "HTTP 500: no body" to the user.
  if (body && !body->empty()) e.body = std::move(body);
  return e;
}

AiError AiError::model_mismatch(std::string requested, std::string actual) {
  AiError e = of(AiErrorKind::ModelMismatch);
  e.requested = std::move(requested);
  e.actual = std::move(actual);
  return e;
}

AiError AiError::with_text(AiErrorKind kind, std::string text) {
  AiError e = of(kind);
  e.text = std::move(text);
  return e;
}

std::string ai_error_text(const AiError& e) {
  switch (e.kind) {
    case AiErrorKind::NoProviderDetected:
      return "No local AI provider detected. Start LM Studio or Ollama and try again.";
    case AiErrorKind::NoModelLoaded:
      return "No model loaded. Load a model in LM Studio (or `ollama pull gemma4:e4b`) to use AI features.";
    case AiErrorKind::HttpError:
      return "HTTP " + std::to_string(e.status_code) + ": " + (e.body ? *e.body : std::string("no body"));
    case AiErrorKind::DecodingFailure: return "Decoding failure: " + e.text;
    case AiErrorKind::NetworkFailure: return "Network error: " + e.text;
    case AiErrorKind::StoreFailure: return "Local database error: " + e.text;
    case AiErrorKind::DraftValidationFailed:
      return "Couldn't produce a clean draft \u2014 it kept including a placeholder like [Date] instead of a real "
             "answer. Try again, or write this reply yourself.";
    case AiErrorKind::ModelMismatch:
      return "'" + e.requested + "' isn't loaded \u2014 the response came from '" + e.actual + "' instead. Load '" +
             e.requested + "' in your AI provider, or pick a different model in Settings.";
    // An invalid request shows its own text with no prefix.
    case AiErrorKind::InvalidRequest: return e.text;
  }
  return {};
}

namespace {
// Adds double quotes around the text and changes nothing inside it.
std::string quoted(const std::string& s) { return "\"" + s + "\""; }
}  // namespace

std::string ai_error_debug(const AiError& e) {
  switch (e.kind) {
    case AiErrorKind::NoProviderDetected: return "NoProviderDetected";
    case AiErrorKind::NoModelLoaded: return "NoModelLoaded";
    case AiErrorKind::HttpError:
      // For example, status 502 without a body gives "HttpError { status_code: 502, body: None }".
      return "HttpError { status_code: " + std::to_string(e.status_code) +
             ", body: " + (e.body ? "Some(" + quoted(*e.body) + ")" : std::string("None")) + " }";
    case AiErrorKind::DecodingFailure: return "DecodingFailure(" + quoted(e.text) + ")";
    case AiErrorKind::NetworkFailure: return "NetworkFailure(" + quoted(e.text) + ")";
    case AiErrorKind::StoreFailure: return "StoreFailure(" + quoted(e.text) + ")";
    case AiErrorKind::DraftValidationFailed: return "DraftValidationFailed";
    case AiErrorKind::ModelMismatch:
      return "ModelMismatch { requested: " + quoted(e.requested) + ", actual: " + quoted(e.actual) + " }";
    case AiErrorKind::InvalidRequest: return "InvalidRequest(" + quoted(e.text) + ")";
  }
  return {};
}

}  // namespace kz::ai
