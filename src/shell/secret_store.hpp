#pragma once
// Protected per-user storage of small secrets (the session token). The
// backend keeps them in the platform's secret service; nothing is ever
// written in the clear. Calls block; run them off the window thread.

#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace kz::shell {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Replaces the stored secret.
  virtual Result<Unit, std::string> save(std::string_view entry, std::string_view secret) = 0;
  // The stored secret, or nothing (also when no secret service is reachable).
  virtual Result<std::optional<std::string>, std::string> load(std::string_view entry) = 0;
  virtual Result<Unit, std::string> clear(std::string_view entry) = 0;
};

}  // namespace kz::shell
