/*
 * Keeps the assistant's memory in one SQLite file: per-contact memory with every earlier version,
 * conversation summaries and settings. Opening makes the file private, applies the schema and adds
 * the digest column to older files. A store that could not open keeps only the reason and the
 * file's path and answers every query with that reason; on clear_all it moves the file and its
 * sidecars aside and opens a new one. Each query method holds mu_ and runs its statements through
 * Statement, which keeps the first failure so a chain of binds, steps and reads is checked once at
 * its end. A memory write pairs the current row with a new revision in one transaction.
 */
#include "ai/memory/store.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "net/url.hpp"
#include "util/limits.hpp"

namespace kz::ai {

namespace {

// Every statement is CREATE ... IF NOT EXISTS, so an existing file keeps its
// tables and rows exactly as they are.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS contact_memory ("
    " location_id TEXT NOT NULL,"
    " contact_id TEXT NOT NULL,"
    " content TEXT NOT NULL DEFAULT '',"
    " updated_at TEXT NOT NULL,"
    " updated_by TEXT NOT NULL CHECK (updated_by IN ('model', 'user')),"
    " model_name TEXT,"
    " PRIMARY KEY (location_id, contact_id));"
    "CREATE TABLE IF NOT EXISTS memory_revisions ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " location_id TEXT NOT NULL,"
    " contact_id TEXT NOT NULL,"
    " content TEXT NOT NULL,"
    " updated_at TEXT NOT NULL,"
    " updated_by TEXT NOT NULL CHECK (updated_by IN ('model', 'user')),"
    " model_name TEXT,"
    " source_conversation_id TEXT);"
    "CREATE INDEX IF NOT EXISTS idx_memory_revisions_contact ON memory_revisions (location_id, contact_id, id DESC);"
    "CREATE TABLE IF NOT EXISTS conversation_summaries ("
    " location_id TEXT NOT NULL,"
    " conversation_id TEXT NOT NULL,"
    " contact_id TEXT,"
    " summary TEXT NOT NULL,"
    " message_count INTEGER NOT NULL,"
    " generated_at TEXT NOT NULL,"
    " model_name TEXT,"
    " PRIMARY KEY (location_id, conversation_id));"
    "CREATE TABLE IF NOT EXISTS ai_settings ("
    " key TEXT PRIMARY KEY,"
    " value TEXT NOT NULL);";

// Files written by earlier versions lack the digest column; it is added once
// and stays NULL in their old rows.
constexpr const char* kHasDigestColumn =
    "SELECT 1 FROM pragma_table_info('conversation_summaries') WHERE name = 'message_digest'";
// Run only when the check above finds no such column, since the statement fails when the column is
// already there.
constexpr const char* kAddDigestColumn = "ALTER TABLE conversation_summaries ADD COLUMN message_digest TEXT";

constexpr const char* kSettingRead = "SELECT value FROM ai_settings WHERE key = ?1";
// One row per key: a second write to the same key replaces its value.
constexpr const char* kSettingUpsert =
    "INSERT INTO ai_settings (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value";
constexpr const char* kMemoryRead =
    "SELECT location_id, contact_id, content, updated_at, updated_by, model_name FROM contact_memory "
    "WHERE location_id = ?1 AND contact_id = ?2";
// One current row per location and contact; each write replaces all of its fields, so a model name
// bound as NULL clears the old one.
constexpr const char* kMemoryUpsert =
    "INSERT INTO contact_memory (location_id, contact_id, content, updated_at, updated_by, model_name) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (location_id, contact_id) DO UPDATE SET "
    "content = excluded.content, updated_at = excluded.updated_at, updated_by = excluded.updated_by, "
    "model_name = excluded.model_name";
// Each memory write adds one revision row; nothing here updates an existing one.
constexpr const char* kRevisionInsert =
    "INSERT INTO memory_revisions (location_id, contact_id, content, updated_at, updated_by, model_name, "
    "source_conversation_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
// Newest first, the order the index on (location_id, contact_id, id DESC) serves.
constexpr const char* kRevisionList =
    "SELECT id, location_id, contact_id, content, updated_at, updated_by, model_name, source_conversation_id "
    "FROM memory_revisions WHERE location_id = ?1 AND contact_id = ?2 ORDER BY id DESC";
constexpr const char* kSummaryRead =
    "SELECT location_id, conversation_id, contact_id, summary, message_count, generated_at, model_name, "
    "message_digest FROM conversation_summaries WHERE location_id = ?1 AND conversation_id = ?2";
constexpr const char* kSummaryUpsert =
    "INSERT INTO conversation_summaries (location_id, conversation_id, contact_id, summary, message_count, "
    "generated_at, model_name, message_digest) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
    "ON CONFLICT (location_id, conversation_id) DO UPDATE SET contact_id = excluded.contact_id, "
    "summary = excluded.summary, message_count = excluded.message_count, generated_at = excluded.generated_at, "
    "model_name = excluded.model_name, message_digest = excluded.message_digest";
// The settings table is not touched, so provider, model and the memory switch outlive a clear.
constexpr const char* kClearBatch =
    "DELETE FROM contact_memory; DELETE FROM memory_revisions; DELETE FROM conversation_summaries;";

// Names the storage class for column errors; SQLITE_NULL, and any code not listed, reads "NULL".
const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "INTEGER";
    case SQLITE_FLOAT: return "REAL";
    case SQLITE_TEXT: return "TEXT";
    case SQLITE_BLOB: return "BLOB";
    default: return "NULL";
  }
}

AiError engine_error(sqlite3* db) { return AiError::store(sqlite3_errmsg(db)); }

// One prepared statement for one call; finalised when the call ends.
class Statement {
 public:
  // A failed prepare leaves no statement and is recorded at once, so the caller sees it at its
  // first check.
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) failure_ = engine_error(db);
  }
  // Finalising a statement that was never prepared does nothing, so the destructor needs no check.
  ~Statement() { sqlite3_finalize(st_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // The first failure of preparing, binding, stepping or reading; later calls do nothing.
  const std::optional<AiError>& failure() const { return failure_; }

  Statement& bind(int i, std::string_view s) {
    // An empty view may have no data pointer, which SQLite would bind as NULL.
    const char* p = s.data() ? s.data() : "";
    // SQLITE_STATIC makes SQLite read the caller's bytes in place, so the text must live until the
    // statement is done. Every caller here binds parameters, literals or locals declared before
    // the Statement.
    if (!failure_ && sqlite3_bind_text(st_, i, p, static_cast<int>(s.size()), SQLITE_STATIC) != SQLITE_OK)
      failure_ = engine_error(db_);
    return *this;
  }
  Statement& bind(int i, const std::string& s) { return bind(i, std::string_view(s)); }
  // An empty optional binds SQL NULL.
  Statement& bind(int i, const std::optional<std::string>& s) {
    if (s) return bind(i, std::string_view(*s));
    if (!failure_ && sqlite3_bind_null(st_, i) != SQLITE_OK) failure_ = engine_error(db_);
    return *this;
  }
  Statement& bind(int i, std::int64_t v) {
    if (!failure_ && sqlite3_bind_int64(st_, i, v) != SQLITE_OK) failure_ = engine_error(db_);
    return *this;
  }

  // True for a row, false when done or failed.
  bool step() {
    if (failure_) return false;
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    // SQLITE_DONE ends the rows without a failure; any other code is kept as the engine's message.
    if (rc != SQLITE_DONE) failure_ = engine_error(db_);
    return false;
  }
  // Runs a statement that gives no rows.
  bool run() {
    // The row flag is ignored: success means only that the first step did not fail.
    step();
    return !failure_;
  }

  std::string text(int col) {
    std::string out;
    if (failure_) return out;
    int type = sqlite3_column_type(st_, col);
    // The type is checked before reading, so a NULL or a number where text belongs fails instead
    // of being converted, e.g. "invalid column type NULL at index 3, expected TEXT (updated_at)".
    if (type != SQLITE_TEXT) {
      failure_ = column_error(col, std::string("invalid column type ") + storage_class_name(type) + " at index " +
                                       std::to_string(col) + ", expected TEXT");
      return out;
    }
    auto* p = sqlite3_column_text(st_, col);
    auto n = static_cast<std::size_t>(sqlite3_column_bytes(st_, col));
    // Text that is not valid UTF-8 fails as well, so every string handed out is valid UTF-8.
    if (!net::valid_utf8(std::string_view(reinterpret_cast<const char*>(p), n))) {
      failure_ = column_error(col, "invalid UTF-8 text at index " + std::to_string(col));
      return out;
    }
    out.assign(reinterpret_cast<const char*>(p), n);
    return out;
  }
  std::optional<std::string> opt_text(int col) {
    // Only NULL gives no value; any other non-text type still fails through text().
    if (failure_ || sqlite3_column_type(st_, col) == SQLITE_NULL) return std::nullopt;
    return text(col);
  }
  std::int64_t integer(int col) {
    if (failure_) return 0;
    int type = sqlite3_column_type(st_, col);
    if (type != SQLITE_INTEGER) {
      failure_ = column_error(col, std::string("invalid column type ") + storage_class_name(type) + " at index " +
                                       std::to_string(col) + ", expected INTEGER");
      return 0;
    }
    return sqlite3_column_int64(st_, col);
  }

 private:
  AiError column_error(int col, std::string what) {
    if (const char* name = sqlite3_column_name(st_, col)) what += " (" + std::string(name) + ")";
    return AiError::store(std::move(what));
  }

  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  std::optional<AiError> failure_;
};

// Only the exact text "user" is the user; anything else was written by a model.
UpdatedBy read_updated_by(const std::string& s) { return s == "user" ? UpdatedBy::User : UpdatedBy::Model; }
// These two spellings are the only ones the tables' CHECK constraints accept.
std::string_view updated_by_text(UpdatedBy u) { return u == UpdatedBy::User ? "user" : "model"; }

// sqlite3_exec runs the statements of the text in order and stops at the first that fails, so one
// call applies kSchema or kClearBatch.
std::optional<AiError> exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return engine_error(db);
  return std::nullopt;
}

// Undoes an open transaction after a failure; its own failure changes nothing.
void rollback_if_open(sqlite3* db) {
  // Autocommit is off only while a transaction is open, so nothing is rolled back when none began;
  // a COMMIT that failed as busy leaves one open.
  if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::optional<AiError> ensure_digest_column(sqlite3* db) {
  auto has_column = [db]() -> Result<bool, AiError> {
    Statement st(db, kHasDigestColumn);
    bool found = st.step();
    if (st.failure()) return err(*st.failure());
    return found;
  };
  auto has = has_column();
  if (!has) return has.error();
  if (*has) return std::nullopt;
  if (auto e = exec(db, kAddDigestColumn)) {
    // Another process may have added it in the meantime.
    auto again = has_column();
    // Found now, the column counts as success; otherwise the ALTER's own error is returned.
    if (again && *again) return std::nullopt;
    return e;
  }
  return std::nullopt;
}

// The file (and with it the journal, which SQLite creates with the file's
// mode) is readable by the user alone.
void prepare_private_file(const std::filesystem::path& path) {
  // O_CREAT with 0600 makes a new file private before SQLite opens it; fchmod then narrows an
  // existing file, whose mode O_CREAT leaves alone.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;  // SQLite reports why when it tries
  ::fchmod(fd, 0600);
  ::close(fd);
}

}  // namespace

// Formats the time in UTC as ISO 8601 with a "+00:00" offset. The fraction is left out when zero,
// and otherwise written with the fewest of 3, 6 or 9 digits that is exact: 500 ms gives ".500",
// 1500 µs gives ".001500", 7 ns gives ".000000007".
std::string store_timestamp(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto ns_total = duration_cast<nanoseconds>(t.time_since_epoch());
  // floor, not truncation, keeps the time within the day non-negative for moments before the
  // epoch.
  auto day = floor<days>(ns_total);
  auto in_day = ns_total - day;
  year_month_day ymd{sys_days{day}};
  auto secs = duration_cast<seconds>(in_day);
  auto frac = (in_day - secs).count();  // nanoseconds, 0..999'999'999
  hh_mm_ss<seconds> hms{secs};

  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                        static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                        static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                        static_cast<int>(hms.seconds().count()));
  std::string out(buf, static_cast<std::size_t>(n));
  if (frac != 0) {
    if (frac % 1'000'000 == 0) n = std::snprintf(buf, sizeof buf, ".%03lld", static_cast<long long>(frac / 1'000'000));
    else if (frac % 1'000 == 0) n = std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(frac / 1'000));
    else n = std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(frac));
    out.append(buf, static_cast<std::size_t>(n));
  }
  out += "+00:00";
  return out;
}

namespace {

// Opens the file and applies the schema.
Result<sqlite3*, AiError> open_database(const std::filesystem::path& path) {
  prepare_private_file(path);
  sqlite3* db = nullptr;
  // NOMUTEX leaves the connection to one thread at a time; mu_, held by each query method,
  // provides that.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
#ifdef SQLITE_OPEN_EXRESCODE
  if (sqlite3_libversion_number() >= 3037000) flags |= SQLITE_OPEN_EXRESCODE;
#endif
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open may still return a handle holding the message; it is closed either way, and
    // the path is added to the message.
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return err(AiError::store(msg + ": " + path.string()));
  }
  auto fail = [db](AiError e) -> Result<sqlite3*, AiError> {
    sqlite3_close(db);
    return err(std::move(e));
  };
  // A file locked by another connection is waited on for up to 5000 ms before a statement fails as
  // busy.
  if (sqlite3_busy_timeout(db, 5000) != SQLITE_OK) return fail(engine_error(db));
  if (auto e = exec(db, kSchema)) return fail(*e);
  if (auto e = ensure_digest_column(db)) return fail(*e);
  // The file existed before with wider rights, or SQLite made it: keep it private.
  ::chmod(path.c_str(), 0600);
  return db;
}

// "20261216T122204Z": the moment, in UTC, for a file name.
std::string file_stamp(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  std::size_t n = std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return std::string(buf, n);
}

// The files SQLite keeps beside a database; a journal left beside a new file
// of the same name would be played into it.
constexpr const char* kSidecars[] = {"-journal", "-wal", "-shm"};

// Moves the file and its sidecars to "NAME.damaged-STAMP" (a free name: "-2",
// "-3" ... are added when taken), where nothing will open them by accident.
std::optional<AiError> move_aside(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  // The stamp is taken once, so the file and all its sidecars share one name.
  const std::string base = file.string() + ".damaged-" + file_stamp(std::chrono::system_clock::now());
  std::string aside = base;
  std::error_code ec;
  // symlink_status counts even a dangling link as taken: base, then base-2, base-3 and so on until
  // a name is free.
  for (int n = 2; fs::exists(fs::symlink_status(aside, ec)); ++n) aside = base + "-" + std::to_string(n);
  auto move = [&](const std::string& from, const std::string& to) -> std::optional<AiError> {
    // A file that is not there is skipped, so a database without sidecars moves on its own.
    if (!fs::exists(fs::symlink_status(from, ec))) return std::nullopt;
    fs::rename(from, to, ec);
    if (ec) return AiError::store("the damaged file could not be moved aside: " + ec.message() + ": " + from);
    return std::nullopt;
  };
  // The sidecars go first and the database last, so a failure stops the moves with the database
  // itself still in its place.
  for (const char* sidecar : kSidecars) {
    if (auto e = move(file.string() + sidecar, aside + sidecar)) return e;
  }
  return move(file.string(), aside);
}

}  // namespace

Result<std::shared_ptr<MemoryStore>, AiError> MemoryStore::open(const std::filesystem::path& path) {
  auto db = open_database(path);
  if (!db) return err(std::move(db).error());
  return std::shared_ptr<MemoryStore>(new MemoryStore(*db));
}

// This store has no database; its reason and path are kept for the queries and for start_afresh.
std::shared_ptr<MemoryStore> MemoryStore::unavailable(AiError why, std::filesystem::path file) {
  return std::shared_ptr<MemoryStore>(new MemoryStore(std::move(why), std::move(file)));
}

Result<Unit, AiError> MemoryStore::start_afresh() {
  // A folder in the file's place is not ours to move.
  std::error_code ec;
  // With no path, or a directory at it, the store answers with its first reason again.
  if (file_.empty() || std::filesystem::is_directory(std::filesystem::symlink_status(file_, ec)))
    return err(*unavailable_);
  if (auto e = move_aside(file_)) return err(std::move(*e));
  auto db = open_database(file_);
  if (!db) return err(std::move(db).error());
  // Once open, the reason and path are dropped, so later calls use the database and a second clear
  // empties it as usual.
  db_ = *db;
  unavailable_.reset();
  file_.clear();
  return Unit{};
}

MemoryStore::~MemoryStore() { sqlite3_close(db_); }

Result<std::optional<std::string>, AiError> MemoryStore::get_setting(std::string_view key) {
  std::lock_guard lock(mu_);
  if (unavailable_) return err(*unavailable_);
  Statement st(db_, kSettingRead);
  st.bind(1, key);
  std::optional<std::string> value;
  // No row leaves the value empty and is not an error.
  if (st.step()) value = st.text(0);
  if (st.failure()) return err(*st.failure());
  return value;
}

Result<Unit, AiError> MemoryStore::set_setting(std::string_view key, std::string_view value) {
  std::lock_guard lock(mu_);
  if (unavailable_) return err(*unavailable_);
  Statement st(db_, kSettingUpsert);
  st.bind(1, key).bind(2, value);
  if (!st.run()) return err(*st.failure());
  return Unit{};
}

Result<std::optional<ContactMemory>, AiError> MemoryStore::get_contact_memory(std::string_view location_id,
                                                                              std::string_view contact_id) {
  std::lock_guard lock(mu_);
  if (unavailable_) return err(*unavailable_);
  Statement st(db_, kMemoryRead);
  st.bind(1, location_id).bind(2, contact_id);
  std::optional<ContactMemory> out;
  // The pair is the primary key, so at most one row comes back.
  if (st.step()) {
    ContactMemory m;
    m.location_id = st.text(0);
    m.contact_id = st.text(1);
    m.content = st.text(2);
    m.updated_at = st.text(3);
    m.updated_by = read_updated_by(st.text(4));
    m.model_name = st.opt_text(5);
    out = std::move(m);
  }
  if (st.failure()) return err(*st.failure());
  return out;
}

Result<Unit, AiError> MemoryStore::upsert_contact_memory(std::string_view location_id, std::string_view contact_id,
                                                         std::string_view content, UpdatedBy updated_by,
                                                         const std::optional<std::string>& model_name,
                                                         const std::optional<std::string>& source_conversation_id) {
  std::lock_guard lock(mu_);
  if (unavailable_) return err(*unavailable_);
  // A deferred transaction takes the write lock at the first write, waiting up to the busy
  // timeout.
  if (auto e = exec(db_, "BEGIN DEFERRED")) return err(*e);
  // Both rows get the same stamp, so the current memory and its newest revision match.
  const std::string stamp = store_timestamp(std::chrono::system_clock::now());
  // Each Statement sits in its own block, so it is finalised before the next statement and the
  // COMMIT run.
  auto write = [&]() -> std::optional<AiError> {
    {
      Statement st(db_, kMemoryUpsert);
      st.bind(1, location_id).bind(2, contact_id).bind(3, content).bind(4, stamp);
      st.bind(5, updated_by_text(updated_by)).bind(6, model_name);
      if (!st.run()) return st.failure();
    }
    {
      Statement st(db_, kRevisionInsert);
      st.bind(1, location_id).bind(2, contact_id).bind(3, content).bind(4, stamp);
      st.bind(5, updated_by_text(updated_by)).bind(6, model_name).bind(7, source_conversation_id);
      if (!st.run()) return st.failure();
    }
    return exec(db_, "COMMIT");
  };
  // Any failure, the COMMIT's included, rolls back whatever part of the two writes was made.
  if (auto e = write()) {
    rollback_if_open(db_);
    return err(*e);
  }
  return Unit{};
}

Result<std::vector<MemoryRevision>, AiError> MemoryStore::list_revisions(std::string_view location_id,
                                                                         std::string_view contact_id) {
  std::lock_guard lock(mu_);
  if (unavailable_) return err(*unavailable_);
  Statement st(db_, kRevisionList);
  st.bind(1, location_id).bind(2, contact_id);
  std::vector<MemoryRevision> out;
  // Counts the content bytes read so far across all rows.
  std::size_t contents = 0;
  while (st.step()) {
    MemoryRevision r;
    r.id = st.integer(0);
    r.location_id = st.text(1);
    r.contact_id = st.text(2);
    r.content = st.text(3);
    r.updated_at = st.text(4);
    r.updated_by = read_updated_by(st.text(5));
    r.model_name = st.opt_text(6);
    r.source_conversation_id = st.opt_text(7);
    // A read failure stops the loop and is returned after it.
    if (st.failure()) break;
    // A history past what the page may be handed is not read to its end.
    contents += r.content.size();
    // Once the content read passes kMaxAnswerBytes, the whole call fails as an invalid request
    // rather than return part of the history.
    if (contents > kMaxAnswerBytes) return err(AiError::invalid_request(result_too_large_text()));
    out.push_back(std::move(r));
  }
  if (st.failure()) return err(*st.failure());
  return out;
}

Result<std::optional<ConversationSummary>, AiError> MemoryStore::get_summary(std::string_view location_id,
                                                                             std::string_view conversation_id) {
  std::lock_guard lock(mu_);
  if (unavailable_) return err(*unavailable_);
  Statement st(db_, kSummaryRead);
  st.bind(1, location_id).bind(2, conversation_id);
  std::optional<ConversationSummary> out;
  if (st.step()) {
    ConversationSummary s;
    s.location_id = st.text(0);
    s.conversation_id = st.text(1);
    s.contact_id = st.opt_text(2);
    s.summary = st.text(3);
    s.message_count = st.integer(4);
    s.generated_at = st.text(5);
    s.model_name = st.opt_text(6);
    // NULL for rows written before the digest column existed.
    s.message_digest = st.opt_text(7);
    out = std::move(s);
  }
  if (st.failure()) return err(*st.failure());
  return out;
}

Result<Unit, AiError> MemoryStore::upsert_summary(std::string_view location_id, std::string_view conversation_id,
                                                  const std::optional<std::string>& contact_id,
                                                  std::string_view summary, std::int64_t message_count,
                                                  const std::optional<std::string>& message_digest,
                                                  const std::optional<std::string>& model_name) {
  std::lock_guard lock(mu_);
  if (unavailable_) return err(*unavailable_);
  const std::string stamp = store_timestamp(std::chrono::system_clock::now());
  Statement st(db_, kSummaryUpsert);
  st.bind(1, location_id).bind(2, conversation_id).bind(3, contact_id).bind(4, summary);
  st.bind(5, message_count).bind(6, stamp).bind(7, model_name).bind(8, message_digest);
  if (!st.run()) return err(*st.failure());
  return Unit{};
}

Result<Unit, AiError> MemoryStore::clear_all() {
  std::lock_guard lock(mu_);
  // An unavailable store is cleared by starting a new file, under the same lock as every other
  // call.
  if (unavailable_) return start_afresh();
  if (auto e = exec(db_, "BEGIN DEFERRED")) return err(*e);
  // Revision ids keep counting from the highest ever used, since AUTOINCREMENT keeps its counter
  // in sqlite_sequence, which is not cleared.
  auto e = exec(db_, kClearBatch);
  // COMMIT runs only when the deletes succeeded; either failure rolls back and leaves all three
  // tables as they were.
  if (!e) e = exec(db_, "COMMIT");
  if (e) {
    rollback_if_open(db_);
    return err(*e);
  }
  return Unit{};
}

Result<std::shared_ptr<MemoryStore>, AiError> open_memory_store(const std::filesystem::path& data_dir) {
  // The file is kMemoryFileName inside the data folder; nothing here creates the folder.
  return MemoryStore::open(data_dir / std::string(kMemoryFileName));
}

}  // namespace kz::ai
