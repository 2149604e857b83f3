#pragma once
// Runs AI commands through the dispatcher against a real store in a
// temporary folder, as the page would call them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "ai/commands.hpp"
#include "ai/temp_dir.hpp"
#include "commands/dispatcher.hpp"
#include "json/json.hpp"

namespace kz::ai::testing {

class CommandHarness {
 public:
  CommandHarness() {
    auto opened = open_memory_store(dir_.path());
    if (!opened) throw std::runtime_error(ai_error_debug(opened.error()));
    store_ = *opened;
    register_ai_state(registry_, store_);
  }
  // Over a file that holds `bytes` before start-up, opened as start-up opens
  // it: a file that cannot be used gives the store that answers why.
  explicit CommandHarness(std::string_view bytes) {
    {
      std::ofstream out(file(), std::ios::binary);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    register_ai_state(registry_, dir_.path());
    store_ = registry_.shared<MemoryStore>();
  }

  // The outcome of the command with these JSON arguments.
  commands::Outcome call(const std::string& name, const std::string& args = "{}") const {
    const commands::Entry* entry = commands::find_command(name);
    if (!entry) return commands::Outcome::failure("no such command: " + name);
    auto parsed = json::parse(args);
    if (!parsed) return commands::Outcome::failure("bad test arguments: " + parsed.error().message);
    commands::Call c{name, std::move(*parsed), {}};
    return commands::Dispatcher::run(*entry, c, registry_, nullptr);
  }
  // The JSON result of a command that must succeed.
  std::string ok(const std::string& name, const std::string& args = "{}") const {
    auto o = call(name, args);
    EXPECT_TRUE(o.ok) << name << " " << args << " failed: " << o.text;
    return o.text;
  }
  // The error text of a command that must fail.
  std::string fails(const std::string& name, const std::string& args = "{}") const {
    auto o = call(name, args);
    EXPECT_FALSE(o.ok) << name << " " << args << " succeeded: " << o.text;
    return o.text;
  }

  MemoryStore& store() const { return *store_; }
  std::filesystem::path file() const { return dir_.path() / "ai-memory.sqlite3"; }
  void set(const std::string& key, const std::string& value) const {
    ASSERT_TRUE(store_->set_setting(key, value).ok());
  }

 private:
  TempDir dir_;
  std::shared_ptr<MemoryStore> store_;
  runtime::StateRegistry registry_;
};

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace kz::ai::testing
