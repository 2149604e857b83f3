// The updater's plug-in commands and the resource table that holds the
// updates the page has been offered, by handle.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "commands/args.hpp"
#include "json/json.hpp"
#include "runtime/pool.hpp"
#include "shell/bridge.hpp"
#include "shell/updater/executable.hpp"
#include "shell/updater/updater.hpp"

namespace kz::shell {

namespace {

using updater::Offer;
using updater::Updater;

// One offered update as seen by the page. `verified` stays null until the download command stores
// the checked package.
struct Pending {
  Offer offer;
  std::shared_ptr<const std::string> verified;  // set once downloaded and verified
};

// The page's handles: offered updates, until closed or the process ends.
class Resources {
 public:
  // Handles start at 1 and only grow, and closed handles are never reused. Because 0 is never
  // issued, rid_of can reject anything at or below 0.
  std::uint32_t add(Offer offer) {
    std::lock_guard lock(mu_);
    auto rid = next_++;
    items_[rid] = Pending{std::move(offer), nullptr};
    return rid;
  }
  // Returns a copy. The caller keeps its offer and its shared package bytes even if the handle is
  // closed afterwards.
  std::optional<Pending> get(std::uint32_t rid) const {
    std::lock_guard lock(mu_);
    auto it = items_.find(rid);
    if (it == items_.end()) return std::nullopt;
    return it->second;
  }
  // Does nothing if the handle was closed while the download ran.
  void set_verified(std::uint32_t rid, std::shared_ptr<const std::string> bytes) {
    std::lock_guard lock(mu_);
    if (auto it = items_.find(rid); it != items_.end()) it->second.verified = std::move(bytes);
  }
  bool close(std::uint32_t rid) {
    std::lock_guard lock(mu_);
    return items_.erase(rid) > 0;
  }

 private:
  mutable std::mutex mu_;
  std::uint32_t next_ = 1;
  std::map<std::uint32_t, Pending> items_;
};

// One process-wide table shared by every command; the mutex guards all access.
Resources& resources() {
  static Resources r;
  return r;
}

// One install at a time: two renames over the same file would each succeed,
// but the page should not be told of two installs of one update.
std::mutex& install_lock() {
  // Held by both install paths while they replace the executable.
  static std::mutex m;
  return m;
}

const char* const kNoUpdate = "the update is no longer available; check for updates again";

// Builds a fresh Updater for each command from the application's configuration, its package
// version and the executable path resolved at start-up.
std::shared_ptr<Updater> make_updater(App& app) {
  const auto& ctx = app.context();
  return std::make_shared<Updater>(ctx.config.updater, ctx.package.version, current_executable(),
                                   ctx.config.installer_kind);
}

// For handle 3, current version 1.2.0 and version 1.3.0 with no date or notes, this gives
// {"rid":3,"currentVersion":"1.2.0","version":"1.3.0","date":null,"notes":""}.
std::string offer_json(std::uint32_t rid, const Offer& o, const config::SemVer& current) {
  std::string out = "{\"rid\":" + std::to_string(rid) + ",\"currentVersion\":";
  json::write_string(out, current.text());
  out += ",\"version\":";
  json::write_string(out, o.version.text());
  out += ",\"date\":";
  if (o.date) json::write_string(out, *o.date);
  else out += "null";
  out += ",\"notes\":";
  json::write_string(out, o.notes);
  out += '}';
  return out;
}

commands::Outcome failure(std::string text) { return commands::Outcome::failure(std::move(text)); }

// Reads the call's arguments on the main thread; the body then runs on the pool.
template <class F>
PluginCommand command(F body) {
  // Argument errors and exceptions thrown on the main thread become failure replies. Once the body
  // has handed the reply to a pool task, that task must send it.
  return [body](App& app, PluginCall& call) {
    try {
      commands::Args args(call.name, call.args, app.state(), &app);
      body(app, args, call.reply);
    } catch (commands::ArgFailure& f) {
      call.reply.send(failure(std::move(f.text)));
    } catch (const std::exception& e) {
      call.reply.send(failure(e.what()));
    }
  };
}

// Ids outside 1 to UINT32_MAX get the same answer as an unknown handle.
std::uint32_t rid_of(commands::Args& args) {
  auto rid = args.value<std::int64_t>("rid");
  if (rid <= 0 || rid > UINT32_MAX) throw commands::ArgFailure{kNoUpdate};
  return static_cast<std::uint32_t>(rid);
}

// Progress messages go to the page's channel: a listener of the event
// "updater://download-progress/N", N being the channel number it passed.
updater::ProgressSink progress_to(App& app, std::optional<std::int64_t> channel) {
  // Without a channel number the sink is empty, and Updater::download skips each unset callback.
  if (!channel) return {};
  std::string event = "updater://download-progress/" + std::to_string(*channel);
  runtime::AppHandle* handle = &app;
  // Pieces are gathered so that a large download sends a few hundred messages, not thousands.
  auto pending = std::make_shared<std::uint64_t>(0);
  // With 256 KiB batches, a 100 MiB package sends about 400 Progress messages.
  constexpr std::uint64_t kBatch = 256 * 1024;
  updater::ProgressSink sink;
  sink.started = [handle, event](std::optional<std::uint64_t> len) {
    handle->emit(event, "{\"event\":\"Started\",\"data\":{\"contentLength\":" +
                            (len ? std::to_string(*len) : std::string("null")) + "}}");
  };
  // `pending` is shared through a shared pointer by every copy of the sink, including the copy
  // carried into the pool task.
  auto flush = [handle, event, pending] {
    if (*pending == 0) return;
    handle->emit(event, "{\"event\":\"Progress\",\"data\":{\"chunkLength\":" + std::to_string(*pending) + "}}");
    *pending = 0;
  };
  // Bytes are only added to the count here; a message goes out once the count reaches the batch
  // size.
  sink.piece = [pending, flush](std::uint64_t n) {
    *pending += n;
    if (*pending >= kBatch) flush();
  };
  // Sends the leftover count before Finished, so the page's chunk lengths add up to the whole
  // body.
  sink.finished = [handle, event, flush] {
    flush();
    handle->emit(event, "{\"event\":\"Finished\"}");
  };
  return sink;
}

// Stores the checked bytes under the handle only on success, which install_verified later
// requires.
Result<Unit, std::string> download_verified(const Updater& u, std::uint32_t rid, const Pending& p,
                                            const updater::ProgressSink& sink) {
  auto bytes = u.download(p.offer, sink);
  if (!bytes) return err(std::move(bytes).error());
  resources().set_verified(rid, std::make_shared<const std::string>(std::move(bytes).value()));
  return Unit{};
}

// The table lookup happens outside the lock. Only the file replacement is serialized.
Result<Unit, std::string> install_verified(const Updater& u, std::uint32_t rid) {
  auto p = resources().get(rid);
  if (!p) return err(std::string(kNoUpdate));
  if (!p->verified) return err(std::string("the update has not been downloaded"));
  std::lock_guard lock(install_lock());
  return u.install(*p->verified);
}

// Success is answered with JSON null.
commands::Outcome outcome(const Result<Unit, std::string>& r) {
  return r ? commands::Outcome::success("null") : failure(r.error());
}

}  // namespace

// Resolving the path here, while the file is still the original, keeps later calls correct after
// an install renames a new file over it.
Plugin updater_plugin() {
  current_executable();  // resolved now, before anything can replace it
  Plugin p{"updater", {}, {}};
  // The reply moves into a shared pointer owned by the pool task, which answers once the manifest
  // fetch ends.
  p.commands["check"] = command([](App& app, commands::Args&, commands::Reply& reply) {
    auto u = make_updater(app);
    runtime::shared_pool().spawn([u, reply = std::make_shared<commands::Reply>(std::move(reply))] {
      auto r = u->check();
      if (!r) return reply->send(failure(std::move(r).error()));
      if (!r.value()) return reply->send(commands::Outcome::success("null"));
      Offer offer = std::move(*r.value());
      // A handle is created only when a newer release is offered.
      auto rid = resources().add(offer);
      reply->send(commands::Outcome::success(offer_json(rid, offer, u->current())));
    });
  });
  // The handle is looked up on the main thread before the task is spawned. The downloaded bytes
  // are installed directly and never stored in the table.
  p.commands["download_and_install"] = command([](App& app, commands::Args& args, commands::Reply& reply) {
    const auto rid = rid_of(args);
    auto sink = progress_to(app, args.opt_i64("onEvent"));
    auto pending = resources().get(rid);
    if (!pending) return reply.send(failure(kNoUpdate));
    auto u = make_updater(app);
    runtime::shared_pool().spawn(
        [u, sink, p = std::move(*pending), reply = std::make_shared<commands::Reply>(std::move(reply))] {
          // The verified bytes go straight to the install; nothing is kept.
          auto bytes = u->download(p.offer, sink);
          if (!bytes) return reply->send(failure(std::move(bytes).error()));
          // Taken only after the download, so a slow download does not block other installs.
          std::lock_guard lock(install_lock());
          reply->send(outcome(u->install(bytes.value())));
        });
  });
  // The download is checked against its signature inside Updater::download, and only then stored
  // under the handle for a later install.
  p.commands["download"] = command([](App& app, commands::Args& args, commands::Reply& reply) {
    auto rid = rid_of(args);
    auto sink = progress_to(app, args.opt_i64("onEvent"));
    auto pending = resources().get(rid);
    if (!pending) return reply.send(failure(kNoUpdate));
    auto u = make_updater(app);
    runtime::shared_pool().spawn(
        [u, rid, sink, p = std::move(*pending), reply = std::make_shared<commands::Reply>(std::move(reply))] {
          reply->send(outcome(download_verified(*u, rid, p, sink)));
        });
  });
  // This fails unless download has already stored verified bytes for the same handle.
  p.commands["install"] = command([](App& app, commands::Args& args, commands::Reply& reply) {
    auto rid = rid_of(args);
    auto u = make_updater(app);
    runtime::shared_pool().spawn([u, rid, reply = std::make_shared<commands::Reply>(std::move(reply))] {
      reply->send(outcome(install_verified(*u, rid)));
    });
  });
  return p;
}

// Closing always answers null: unknown, repeated or out-of-range ids are ignored.
Plugin resources_module() {
  Plugin p{"resources", {}, {}};
  p.commands["close"] = command([](App&, commands::Args& args, commands::Reply& reply) {
    auto rid = args.value<std::int64_t>("rid");
    if (rid > 0 && rid <= UINT32_MAX) resources().close(static_cast<std::uint32_t>(rid));
    reply.send(commands::Outcome::success("null"));
  });
  return p;
}

}  // namespace kz::shell
