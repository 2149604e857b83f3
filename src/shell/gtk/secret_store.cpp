// The session token in the Secret Service (libsecret). The secret crosses
// only the D-Bus connection to the keyring; it is never logged.

#include <libsecret/secret.h>

#include <algorithm>
#include <cstdio>

#include "shell/shell.hpp"

namespace kz::shell {

namespace {
const SecretSchema* schema() {
  static const SecretSchema s = [] {
    SecretSchema x{};
    x.name = "cc.quarnfeld.KestrovaneDezar.Secret";
    x.flags = SECRET_SCHEMA_NONE;
    x.attributes[0].name = "entry";
    x.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return x;
  }();
  return &s;
}

std::string take_error(GError* e) {
  std::string s = e && e->message ? e->message : "secret service failure";
  if (e) g_error_free(e);
  return s;
}

class LibsecretStore final : public SecretStore {
 public:
  Result<Unit, std::string> save(std::string_view entry, std::string_view secret) override {
    std::string key(entry), value(secret);
    GError* e = nullptr;
    gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Kestrovane Zidad session",
                                             value.c_str(), nullptr, &e, "entry", key.c_str(), nullptr);
    std::fill(value.begin(), value.end(), '\0');
    if (!ok) return err("secure storage is not available: " + take_error(e));
    return Unit{};
  }

  Result<std::optional<std::string>, std::string> load(std::string_view entry) override {
    std::string key(entry);
    GError* e = nullptr;
    gchar* pw = secret_password_lookup_sync(schema(), nullptr, &e, "entry", key.c_str(), nullptr);
    if (e) {
      // No secret service: nothing was kept, the user signs in again.
      std::fprintf(stderr, "kestrovane-zidad: secure storage is not available: %s\n", e->message);
      g_error_free(e);
      return std::optional<std::string>{};
    }
    if (!pw) return std::optional<std::string>{};
    std::optional<std::string> out{std::string(pw)};
    secret_password_free(pw);
    return out;
  }

  Result<Unit, std::string> clear(std::string_view entry) override {
    std::string key(entry);
    GError* e = nullptr;
    secret_password_clear_sync(schema(), nullptr, &e, "entry", key.c_str(), nullptr);
    if (e) return err("secure storage is not available: " + take_error(e));
    return Unit{};
  }
};
}  // namespace

std::shared_ptr<SecretStore> platform_secret_store() { return std::make_shared<LibsecretStore>(); }

}  // namespace kz::shell
