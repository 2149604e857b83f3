/*
 * Turns each GhlError kind into the text shown for it, adding the error's own text where that kind
 * carries one.
 */
#include "ghl/core/error.hpp"

namespace kz::ghl {

std::string ghl_error_text(const GhlError& e) {
  switch (e.kind) {
    case GhlError::Kind::Unauthorized: return "Unauthorized \u2013 check your GHL API token.";
    case GhlError::Kind::Forbidden: return "Forbidden \u2013 token lacks required scope.";
    case GhlError::Kind::NotFound: return "Resource not found.";
    // Without body text a validation error falls back to a fixed sentence.
    case GhlError::Kind::Validation: return e.text ? *e.text : "Unprocessable entity.";
    case GhlError::Kind::RateLimited: return "Rate limit exceeded \u2013 retry after a moment.";
    // A missing body reads as, for example, "HTTP 500: no body".
    case GhlError::Kind::Api: return "HTTP " + std::to_string(e.status) + ": " + (e.text ? *e.text : "no body");
    case GhlError::Kind::Decode: return "Decoding failure: " + e.text.value_or("");
    case GhlError::Kind::Network: return "Network error: " + e.text.value_or("");
    case GhlError::Kind::Other: return e.text.value_or("");
  }
  // A kind value outside the enumerators falls through the switch and yields just the error's
  // text.
  return e.text.value_or("");
}

}  // namespace kz::ghl
