// The session token in the Secret Service (libsecret). The secret crosses
// only the D-Bus connection to the keyring; it is never logged.

#include <libsecret/secret.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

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

// A keyring that needs a prompt (no login collection, or a locked one with no
// prompter) would keep a call waiting forever: each call gets a deadline.
constexpr auto kDeadline = std::chrono::seconds(5);

class Deadline {
 public:
  Deadline() : cancellable_(g_cancellable_new()) {
    watchdog_ = std::thread([this] {
      std::unique_lock lock(mu_);
      if (!cv_.wait_for(lock, kDeadline, [this] { return done_; })) g_cancellable_cancel(cancellable_);
    });
  }
  ~Deadline() {
    {
      std::lock_guard lock(mu_);
      done_ = true;
    }
    cv_.notify_all();
    watchdog_.join();
    g_object_unref(cancellable_);
  }
  GCancellable* get() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread watchdog_;
};

class LibsecretStore final : public SecretStore {
 public:
  Result<Unit, std::string> save(std::string_view entry, std::string_view secret) override {
    std::string key(entry), value(secret);
    GError* e = nullptr;
    Deadline deadline;
    gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Kestrovane Zidad session",
                                             value.c_str(), deadline.get(), &e, "entry", key.c_str(), nullptr);
    std::fill(value.begin(), value.end(), '\0');
    if (!ok) return err("secure storage is not available: " + take_error(e));
    return Unit{};
  }

  Result<std::optional<std::string>, std::string> load(std::string_view entry) override {
    std::string key(entry);
    GError* e = nullptr;
    Deadline deadline;
    gchar* pw = secret_password_lookup_sync(schema(), deadline.get(), &e, "entry", key.c_str(), nullptr);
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
    Deadline deadline;
    secret_password_clear_sync(schema(), deadline.get(), &e, "entry", key.c_str(), nullptr);
    if (e) return err("secure storage is not available: " + take_error(e));
    return Unit{};
  }
};
}  // namespace

std::shared_ptr<SecretStore> platform_secret_store() { return std::make_shared<LibsecretStore>(); }

}  // namespace kz::shell
