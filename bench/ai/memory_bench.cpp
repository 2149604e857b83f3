// ai_update_contact_memory then ai_list_memory_revisions for one contact
// whose history holds 100, 1,000 and 10,000 revisions (beside as many of
// other contacts), through the dispatcher, on a real file. Prints the time
// per call: the update should stay flat; the listing returns the whole
// history, so its time per returned row should stay flat.

#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ai/commands.hpp"
#include "commands/dispatcher.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Writes revisions * 2 rows straight into memory_revisions. Odd i go to contact "target" and even
// i go to one of 97 "other-" contacts, so n = 100 gives target rows at i = 1, 3, ..., 199, 100 in
// all, interleaved with 100 rows of others.
void fill(const std::filesystem::path& file, int revisions) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  // One transaction wraps all inserts, so the 20,000 rows of the largest case are committed once
  // rather than once per statement.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO memory_revisions (location_id, contact_id, content, updated_at, updated_by) "
                     "VALUES ('loc', ?1, ?2, '2026-12-14T17:28:00+00:00', 'user')",
                     -1, &st, nullptr);
  for (int i = 0; i < revisions * 2; ++i) {
    // Every other row belongs to another contact, so a scan would show.
    std::string contact = i % 2 ? "target" : "other-" + std::to_string(i % 97);
    std::string content = "Revision " + std::to_string(i) + ": prefers mornings, speaks Spanish, two kids.";
    // SQLITE_TRANSIENT makes sqlite copy both texts, since contact and content are destroyed at
    // the end of each iteration; the reset below lets the one prepared statement be bound again.
    sqlite3_bind_text(st, 1, contact.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, content.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// Prints sqlite's plan for selecting one contact's revisions by location and contact, newest id
// first. Column 3 of each EXPLAIN QUERY PLAN row is its detail text, which shows whether the table
// is searched by an index or scanned in full.
void print_plan(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "EXPLAIN QUERY PLAN SELECT id, location_id, contact_id, content, updated_at, updated_by, "
                     "model_name, source_conversation_id FROM memory_revisions WHERE location_id = ?1 AND "
                     "contact_id = ?2 ORDER BY id DESC",
                     -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW)
    std::printf("query plan: %s\n", reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
  sqlite3_finalize(st);
  sqlite3_close(db);
}

// Runs the named command synchronously on this thread through Dispatcher::run, with no reply and
// no pool, so the timed span covers argument reading and the command body.
kz::commands::Outcome call(const kz::runtime::StateRegistry& reg, const std::string& name, const std::string& args) {
  auto parsed = kz::json::parse(args);
  kz::commands::Call c{name, std::move(*parsed), {}};
  return kz::commands::Dispatcher::run(*kz::commands::find_command(name), c, reg, nullptr);
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/kz-ai-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  const std::filesystem::path dir = tmpl;
  std::printf("%10s %14s %14s %18s\n", "revisions", "update (us)", "list (us)", "list per row (ns)");
  bool plan_shown = false;
  for (int n : {100, 1000, 10000}) {
    const auto sub = dir / std::to_string(n);
    std::filesystem::create_directory(sub);
    {
      // This first store only lays out the schema, and it leaves scope before fill writes to the
      // same file through its own connection.
      auto opened = kz::ai::open_memory_store(sub);  // creates the schema
      if (!opened) return 1;
    }
    fill(sub / "ai-memory.sqlite3", n);
    if (!plan_shown) {
      print_plan(sub / "ai-memory.sqlite3");
      plan_shown = true;
    }
    // A second store, opened after the fill, is handed to the registry that the commands read
    // their state from.
    auto store = kz::ai::open_memory_store(sub);
    kz::runtime::StateRegistry reg;
    kz::ai::register_ai_state(reg, *store);

    constexpr int kRounds = 20;
    Clock::duration update{}, list{};
    std::size_t rows = 0;
    for (int r = 0; r < kRounds; ++r) {
      auto t0 = Clock::now();
      auto u = call(reg, "ai_update_contact_memory",
                    R"({"locationId":"loc","contactId":"target","content":"Round )" + std::to_string(r) + R"("})");
      auto t1 = Clock::now();
      auto l = call(reg, "ai_list_memory_revisions", R"({"locationId":"loc","contactId":"target"})");
      auto t2 = Clock::now();
      if (!u.ok || !l.ok) {
        std::fprintf(stderr, "failed: %s %s\n", u.text.c_str(), l.text.c_str());
        return 1;
      }
      update += t1 - t0;
      list += t2 - t1;
      // This count relies on each update adding one revision before the listing. Round r at size n
      // lists n + r + 1 rows, so for n = 100 round 0 lists 101 and round 19 lists 120; the last
      // column divides listing time by this sum.
      rows += static_cast<std::size_t>(n + r + 1);
    }
    using namespace std::chrono;
    std::printf("%10d %14.1f %14.1f %18.1f\n", n, duration<double, std::micro>(update).count() / kRounds,
                duration<double, std::micro>(list).count() / kRounds,
                duration<double, std::nano>(list).count() / static_cast<double>(rows));
  }
  // Deletes all three size subdirectories with their database files.
  std::filesystem::remove_all(dir);
  return 0;
}
