// The memory database against real files in a temporary folder.
#include "ai/memory/store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "ai/temp_dir.hpp"

namespace kz::ai {
namespace {

using testing::raw_exec;
using testing::raw_query;
using testing::TempDir;
using namespace std::chrono;

// Opens the store at the path. On failure it records a non-fatal test failure with the error's
// debug form and returns null, so callers check the pointer before use.
std::shared_ptr<MemoryStore> open_ok(const std::filesystem::path& file) {
  auto r = MemoryStore::open(file);
  if (!r) ADD_FAILURE() << ai_error_debug(r.error());
  return r ? *r : nullptr;
}

// Keeps only the permission bits, so file-type bits drop out. A path that cannot be stat'ed gives
// 0, which fails any 0600 check instead of stopping the test.
unsigned mode_of(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

// Members are built in declaration order: the temporary folder, then the file path inside it, then
// the store opened on that path. Each TEST_F therefore starts on a newly created database, and the
// store is released before the folder is removed.
class StoreTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::filesystem::path file = dir.path() / "ai-memory.sqlite3";
  std::shared_ptr<MemoryStore> store = open_ok(file);
};

TEST_F(StoreTest, OpeningCreatesThePrivateSchemaAndReopeningKeepsTheRows) {
  ASSERT_TRUE(store);
  // Lists the tables and indexes by name, leaving out SQLite's own objects, so an added, dropped
  // or renamed table or index fails here.
  EXPECT_EQ(raw_query(file,
                      "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                      "WHERE type IN ('table', 'index') AND name NOT LIKE 'sqlite_%' ORDER BY name)"),
            "ai_settings,contact_memory,conversation_summaries,idx_memory_revisions_contact,memory_revisions");
  // The created file is readable and writable by its owner only.
  EXPECT_EQ(mode_of(file), 0600u);

  ASSERT_TRUE(store->set_setting("model", "m1").ok());
  ASSERT_TRUE(store->upsert_contact_memory("loc", "c", "text", UpdatedBy::User, {}, {}).ok());
  ASSERT_TRUE(store->upsert_summary("loc", "conv", {}, "sum", 3, "d", "m1").ok());
  // Releases the fixture's store before a second store opens the same file.
  store.reset();

  auto again = open_ok(file);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->get_setting("model")->value_or("-"), "m1");
  // One memory write left exactly one revision row behind.
  EXPECT_EQ(again->list_revisions("loc", "c")->size(), 1u);
  EXPECT_EQ(again->get_summary("loc", "conv")->value().summary, "sum");
}

TEST_F(StoreTest, AnExistingFileWithWiderRightsIsMadePrivate) {
  store.reset();
  // The file's rights are widened by hand so that the open below must narrow them again, not only
  // set them on creation.
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  ASSERT_TRUE(open_ok(file));
  EXPECT_EQ(mode_of(file), 0600u);
}

TEST_F(StoreTest, TheJournalTakesTheFilesPrivateMode) {
  // SQLite gives its rollback journal the database file's mode; hold a write
  // transaction open from a second connection to look at the journal.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock, and the insert makes SQLite write its journal, so the
  // journal exists while its mode is checked.
  ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO ai_settings VALUES ('k', 'v');", nullptr, nullptr, nullptr),
            SQLITE_OK);
  std::filesystem::path journal = file.string() + "-journal";
  EXPECT_EQ(mode_of(journal), 0600u);
  // Rolling back leaves ai_settings as the fixture found it.
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

TEST(StoreOpen, UnusablePathsFailWithTheEnginesMessageAndThePath) {
  TempDir dir;
  std::filesystem::path not_a_folder = dir.path() / "plain";
  // raw_exec creates a real SQLite file here. Its empty result means success, and the file then
  // stands where a parent folder is expected.
  ASSERT_EQ(raw_exec(not_a_folder, "CREATE TABLE t (x)"), "");  // a file where a folder is expected
  // A missing parent folder and a file in a folder's place both fail to open.
  const std::filesystem::path cases[] = {
      dir.path() / "missing" / "ai-memory.sqlite3",
      not_a_folder / "ai-memory.sqlite3",
  };
  for (const auto& path : cases) {
    auto r = MemoryStore::open(path);
    ASSERT_FALSE(r.ok()) << path;
    // The store error holds the engine's message followed by the full path, and the display text
    // only adds its prefix.
    EXPECT_EQ(r.error(), AiError::store("unable to open database file: " + path.string()));
    EXPECT_EQ(ai_error_text(r.error()), "Local database error: unable to open database file: " + path.string());
  }
}

TEST(StoreOpen, AnUnwritableFolderFails) {
  TempDir dir;
  std::filesystem::path folder = dir.path() / "ro";
  // 0500 leaves the owner read and search rights but no write right, so no file can be created
  // inside.
  std::filesystem::create_directory(folder);
  ::chmod(folder.c_str(), 0500);
  // Root may write into any folder of a normal file system, but not into /proc.
  if (::access(folder.c_str(), W_OK) == 0) folder = "/proc";
  // Takes a folder and opens a fixed file name inside it, as the expected path in the error shows.
  auto r = open_memory_store(folder);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), AiError::store("unable to open database file: " + (folder / "ai-memory.sqlite3").string()));
}

TEST(StoreOpen, AFileThatIsNotADatabaseFailsAndIsKept) {
  TempDir dir;
  std::filesystem::path file = dir.path() / "ai-memory.sqlite3";
  {
    FILE* f = std::fopen(file.c_str(), "w");
    std::fputs("this is not a database, only some text that is long enough to have a header", f);
    std::fclose(f);
  }
  auto r = MemoryStore::open(file);
  ASSERT_FALSE(r.ok());
  // Opening fails with the engine's message, and the file is neither deleted nor emptied.
  EXPECT_EQ(r.error(), AiError::store("file is not a database"));
  EXPECT_GT(std::filesystem::file_size(file), 0u);
}

// Reads in binary mode, so no line-ending translation alters the byte-for-byte comparison.
std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A damaged file (another program's, a disk's fault, a copy cut short) fails
// to open with the engine's message, and is left exactly as it was.
TEST(StoreOpen, DamagedFilesFailAndAreKeptByteForByte) {
  TempDir dir;
  std::filesystem::path file = dir.path() / "ai-memory.sqlite3";
  {
    auto store = open_ok(file);
    ASSERT_TRUE(store);
    // Forty 400-byte memories, each with its revision, grow the file past 16384 bytes. Half of it
    // is then still longer than the 4096 bytes of the first-page case.
    for (int i = 0; i < 40; ++i)
      ASSERT_TRUE(
          store->upsert_contact_memory("loc", "c" + std::to_string(i), std::string(400, 'm'), UpdatedBy::User, {}, {})
              .ok());
  }
  const std::string whole = file_bytes(file);
  ASSERT_GT(whole.size(), 16384u);
  std::string garbage;
  // A fixed 5000-byte sequence, so every run writes the same bytes.
  for (int i = 0; i < 5000; ++i) garbage += static_cast<char>((i * 7919) % 251);
  // The expected message depends on how far the damage reaches. A wrong or cut header fails as not
  // a database, while a file whose header survives but whose pages are cut fails as malformed.
  const struct {
    const char* what;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"garbage", garbage, "file is not a database"},
      {"the header cut short", whole.substr(0, 16), "file is not a database"},
      {"cut inside the first page", whole.substr(0, 100), "database disk image is malformed"},
      {"the first page only", whole.substr(0, 4096), "database disk image is malformed"},
      {"cut in half", whole.substr(0, whole.size() / 2), "database disk image is malformed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // trunc drops the previous case's bytes, so each case stands alone. The inner block closes
      // the stream before the store reads the file.
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
    }
    auto r = MemoryStore::open(file);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), AiError::store(c.error));
    // The failed open must leave the bytes identical and must leave no journal file behind.
    EXPECT_EQ(file_bytes(file), c.bytes);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "ai-memory.sqlite3-journal"));
  }
}

// The store start-up registers when the file cannot be used: every
// operation answers the reason, and there is no file behind it to touch.
TEST(StoreOpen, AnUnavailableStoreAnswersItsReasonToEveryOperation) {
  const AiError why = AiError::store("file is not a database");
  // This store holds only the error. The lambda records, for each call in order, its error or
  // nullopt on success.
  auto store = MemoryStore::unavailable(why);
  std::vector<std::optional<AiError>> got;
  auto failure = [&](const auto& r) { got.push_back(r.ok() ? std::nullopt : std::optional<AiError>(r.error())); };
  failure(store->get_setting("model"));
  failure(store->set_setting("model", "m"));
  failure(store->get_contact_memory("loc", "c"));
  failure(store->upsert_contact_memory("loc", "c", "x", UpdatedBy::User, {}, {}));
  failure(store->list_revisions("loc", "c"));
  failure(store->get_summary("loc", "conv"));
  failure(store->upsert_summary("loc", "conv", {}, "s", 1, {}, {}));
  failure(store->clear_all());
  // All eight operations answer exactly the stored error.
  EXPECT_EQ(got, std::vector<std::optional<AiError>>(8, why));
}

TEST(StoreOpen, AFileOfAnEarlierVersionGainsTheDigestColumnAndKeepsItsRows) {
  TempDir dir;
  std::filesystem::path file = dir.path() / "ai-memory.sqlite3";
  // Builds the older seven-column table, with no digest column, and one row in it, through a
  // separate connection.
  ASSERT_EQ(
      raw_exec(
          file,
          "CREATE TABLE conversation_summaries (location_id TEXT NOT NULL, conversation_id TEXT NOT NULL,"
          " contact_id TEXT, summary TEXT NOT NULL, message_count INTEGER NOT NULL,"
          " generated_at TEXT NOT NULL, model_name TEXT, PRIMARY KEY (location_id, conversation_id));"
          "INSERT INTO conversation_summaries VALUES ('l', 'c', NULL, 'old', 4, '2026-01-01T00:00:00+00:00', 'm');"),
      "");
  for (int round = 0; round < 2; ++round) {  // the second open finds the column and adds nothing
    auto store = open_ok(file);
    ASSERT_TRUE(store);
    auto row = store->get_summary("l", "c");
    ASSERT_TRUE(row.ok()) << ai_error_debug(row.error());
    ASSERT_TRUE(row->has_value());
    EXPECT_EQ((*row)->summary, "old");
    EXPECT_EQ((*row)->message_count, 4);
    // A row written before the column existed reads back with no digest.
    EXPECT_EQ((*row)->message_digest, std::nullopt);
  }
  // Eight columns after two opens: the digest column was added once and not again.
  EXPECT_EQ(raw_query(file, "SELECT count(*) FROM pragma_table_info('conversation_summaries')"), "8");
}

TEST_F(StoreTest, Settings) {
  EXPECT_EQ(*store->get_setting("provider"), std::nullopt);
  // An empty value is stored and read back as empty, which differs from the absent key above.
  ASSERT_TRUE(store->set_setting("model", "").ok());
  EXPECT_EQ(*store->get_setting("model"), std::optional<std::string>(""));
  ASSERT_TRUE(store->set_setting("model", "gemma4:e4b").ok());
  EXPECT_EQ(*store->get_setting("model"), std::optional<std::string>("gemma4:e4b"));
  // Setting the same key again replaces its row instead of adding one.
  EXPECT_EQ(raw_query(file, "SELECT count(*) FROM ai_settings"), "1");
  // Keys are data, never SQL.
  ASSERT_TRUE(store->set_setting("x'); DROP TABLE ai_settings; --", "v").ok());
  // The table survived, and the key reads back exactly as written.
  EXPECT_EQ(*store->get_setting("x'); DROP TABLE ai_settings; --"), std::optional<std::string>("v"));
}

TEST_F(StoreTest, MemoryWritesReplaceTheCurrentTextAndAppendRevisions) {
  EXPECT_EQ(*store->get_contact_memory("loc", "c1"), std::nullopt);
  EXPECT_TRUE(store->list_revisions("loc", "c1")->empty());

  ASSERT_TRUE(store->upsert_contact_memory("loc", "c1", "A", UpdatedBy::User, {}, {}).ok());
  // Content is stored as given, with its leading spaces and trailing line feed kept.
  ASSERT_TRUE(store->upsert_contact_memory("loc", "c1", "  B\n", UpdatedBy::User, {}, {}).ok());
  ASSERT_TRUE(store->upsert_contact_memory("loc", "c2", "other contact", UpdatedBy::User, {}, {}).ok());
  ASSERT_TRUE(store->upsert_contact_memory("loc2", "c1", "other location", UpdatedBy::User, {}, {}).ok());
  // A model write may carry empty content, together with the model's name and the conversation it
  // came from.
  ASSERT_TRUE(store->upsert_contact_memory("loc", "c3", "", UpdatedBy::Model, "m", "conv9").ok());

  auto mem = store->get_contact_memory("loc", "c1");
  ASSERT_TRUE(mem.ok() && mem->has_value());
  EXPECT_EQ((*mem)->content, "  B\n");
  EXPECT_EQ((*mem)->updated_by, UpdatedBy::User);
  EXPECT_EQ((*mem)->model_name, std::nullopt);

  auto revs = store->list_revisions("loc", "c1");
  ASSERT_TRUE(revs.ok());
  // Only c1 at loc is listed, so the other contact and the other location are kept apart.
  // Revisions come newest first, and the newer one has the larger id.
  ASSERT_EQ(revs->size(), 2u);
  EXPECT_EQ((*revs)[0].content, "  B\n");
  EXPECT_EQ((*revs)[1].content, "A");
  EXPECT_GT((*revs)[0].id, (*revs)[1].id);
  // The newest revision and the current memory must share one timestamp.
  EXPECT_EQ((*revs)[0].updated_at, (*mem)->updated_at);
  // The JSON form uses camelCase keys, writes the updater as lower-case text and writes absent
  // fields as null. The first revision in a new file has id 1.
  EXPECT_EQ(json::to_json((*revs)[1]), R"({"id":1,"locationId":"loc","contactId":"c1","content":"A","updatedAt":")" +
                                           (*revs)[1].updated_at +
                                           R"(","updatedBy":"user","modelName":null,"sourceConversationId":null})");

  auto model_rev = store->list_revisions("loc", "c3");
  ASSERT_EQ(model_rev->size(), 1u);
  EXPECT_EQ((*model_rev)[0].content, "");
  EXPECT_EQ((*model_rev)[0].updated_by, UpdatedBy::Model);
  EXPECT_EQ((*model_rev)[0].model_name, std::optional<std::string>("m"));
  EXPECT_EQ((*model_rev)[0].source_conversation_id, std::optional<std::string>("conv9"));
  // Four current rows, one per (location, contact) pair, because c1's second write replaced its
  // first.
  EXPECT_EQ(raw_query(file, "SELECT count(*) FROM contact_memory"), "4");
}

TEST(StoreRead, UpdatedByReadsAsUserOnlyForTheExactText) {
  TempDir dir;
  std::filesystem::path file = dir.path() / "ai-memory.sqlite3";
  // A table written by other means, without the CHECK of ours.
  ASSERT_EQ(raw_exec(file,
                     "CREATE TABLE contact_memory (location_id TEXT NOT NULL, contact_id TEXT NOT NULL,"
                     " content TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL, updated_by TEXT NOT NULL,"
                     " model_name TEXT, PRIMARY KEY (location_id, contact_id));"
                     "INSERT INTO contact_memory VALUES ('l', 'a', 'x', 't', 'user', NULL),"
                     " ('l', 'b', 'x', 't', 'model', 'm'), ('l', 'c', 'x', 't', 'User', NULL),"
                     " ('l', 'd', 'x', 't', 'user ', NULL);"),
            "");
  auto store = open_ok(file);
  ASSERT_TRUE(store);
  // Only the exact text "user" reads as user. A different case or a trailing space reads as model,
  // the same as "model" itself.
  const std::pair<const char*, const char*> cases[] = {{"a", "user"}, {"b", "model"}, {"c", "model"}, {"d", "model"}};
  for (const auto& [contact, written] : cases) {
    auto m = store->get_contact_memory("l", contact);
    ASSERT_TRUE(m.ok() && m->has_value()) << contact;
    EXPECT_NE(json::to_json(**m).find(std::string("\"updatedBy\":\"") + written + "\""), std::string::npos)
        << contact << ": " << json::to_json(**m);
  }
}

TEST_F(StoreTest, ValuesOfAnotherStorageClassOrBadTextFailTheRead) {
  // Writes, through a separate connection, a blob, a text that is not valid UTF-8, a blob as a
  // revision's content and text in an integer column. SQLite stores each of these as given.
  ASSERT_EQ(raw_exec(file,
                     "INSERT INTO ai_settings VALUES ('blob', x'6869'), ('bad', CAST(x'ff61' AS TEXT));"
                     "INSERT INTO memory_revisions (location_id, contact_id, content, updated_at, updated_by)"
                     " VALUES ('l', 'c', 'fine', 't', 'user'), ('l', 'c', x'00', 't', 'user');"
                     "INSERT INTO conversation_summaries VALUES ('l', 'v', NULL, 's', 'three', 't', NULL, NULL);"),
            "");
  // The message names the storage class found, the column's index in the query and the column's
  // name.
  const std::pair<const char*, const char*> settings[] = {
      {"blob", "invalid column type BLOB at index 0, expected TEXT (value)"},
      {"bad", "invalid UTF-8 text at index 0 (value)"},
  };
  for (const auto& [key, text] : settings) {
    auto r = store->get_setting(key);
    ASSERT_FALSE(r.ok()) << key;
    EXPECT_EQ(r.error(), AiError::store(text));
  }
  auto revs = store->list_revisions("l", "c");
  ASSERT_FALSE(revs.ok());
  // One bad row fails the whole list, even though the other revision is fine. Content sits at
  // index 3 of the revision query.
  EXPECT_EQ(revs.error(), AiError::store("invalid column type BLOB at index 3, expected TEXT (content)"));
  auto sum = store->get_summary("l", "v");
  ASSERT_FALSE(sum.ok());
  EXPECT_EQ(sum.error(), AiError::store("invalid column type TEXT at index 4, expected INTEGER (message_count)"));
  // The store serves later calls as before.
  EXPECT_TRUE(store->set_setting("k", "v").ok());
}

TEST_F(StoreTest, AFailedMemoryWriteLeavesNeitherRow) {
  ASSERT_TRUE(store->upsert_contact_memory("l", "c", "first", UpdatedBy::User, {}, {}).ok());
  // The trigger makes every revision insert fail. The checks below show that the current row kept
  // "first" as well, so the two writes succeed or fail together.
  ASSERT_EQ(raw_exec(file,
                     "CREATE TRIGGER refuse BEFORE INSERT ON memory_revisions BEGIN"
                     " SELECT RAISE(ABORT, 'revision refused'); END;"),
            "");
  auto r = store->upsert_contact_memory("l", "c", "second", UpdatedBy::User, {}, {});
  ASSERT_FALSE(r.ok());
  // The trigger's own message reaches the user after the store's prefix.
  EXPECT_EQ(ai_error_text(r.error()), "Local database error: revision refused");
  EXPECT_EQ(store->get_contact_memory("l", "c")->value().content, "first");
  EXPECT_EQ(store->list_revisions("l", "c")->size(), 1u);

  ASSERT_EQ(raw_exec(file, "DROP TRIGGER refuse"), "");
  // Once the trigger is gone, the same store writes again, so the failure did not leave it stuck.
  ASSERT_TRUE(store->upsert_contact_memory("l", "c", "third", UpdatedBy::User, {}, {}).ok());
  EXPECT_EQ(store->get_contact_memory("l", "c")->value().content, "third");
}

TEST_F(StoreTest, SummariesReplaceEveryColumnButTheKeys) {
  EXPECT_EQ(*store->get_summary("l", "v"), std::nullopt);
  ASSERT_TRUE(store->upsert_summary("l", "v", "contact", "one", 2, "d1", "m1").ok());
  // Writing the same keys replaces the contact, summary, count, model and digest, setting contact
  // and model back to absent.
  ASSERT_TRUE(store->upsert_summary("l", "v", {}, "two\n", 5, "d2", {}).ok());
  auto row = store->get_summary("l", "v");
  ASSERT_TRUE(row.ok() && row->has_value());
  EXPECT_EQ((*row)->contact_id, std::nullopt);
  EXPECT_EQ((*row)->summary, "two\n");
  EXPECT_EQ((*row)->message_count, 5);
  EXPECT_EQ((*row)->model_name, std::nullopt);
  EXPECT_EQ((*row)->message_digest, std::optional<std::string>("d2"));
  // The generation time ends in an explicit +00:00 offset.
  EXPECT_EQ((*row)->generated_at.substr((*row)->generated_at.size() - 6), "+00:00");
  EXPECT_EQ(raw_query(file, "SELECT count(*) FROM conversation_summaries"), "1");
}

TEST_F(StoreTest, ClearAllEmptiesTheMemoryTablesKeepsSettingsAndNeverReusesIds) {
  ASSERT_TRUE(store->set_setting("provider", "ollama").ok());
  ASSERT_TRUE(store->upsert_contact_memory("l", "c", "a", UpdatedBy::User, {}, {}).ok());
  ASSERT_TRUE(store->upsert_contact_memory("l", "c", "b", UpdatedBy::User, {}, {}).ok());
  ASSERT_TRUE(store->upsert_summary("l", "v", {}, "s", 1, {}, {}).ok());
  // Clearing removes memories, revisions and summaries, but the setting written above survives.
  ASSERT_TRUE(store->clear_all().ok());
  EXPECT_EQ(*store->get_contact_memory("l", "c"), std::nullopt);
  EXPECT_TRUE(store->list_revisions("l", "c")->empty());
  EXPECT_EQ(*store->get_summary("l", "v"), std::nullopt);
  EXPECT_EQ(*store->get_setting("provider"), std::optional<std::string>("ollama"));
  ASSERT_TRUE(store->upsert_contact_memory("l", "c", "after", UpdatedBy::User, {}, {}).ok());
  // The new revision gets id 3, after the cleared ids 1 and 2, so ids keep counting across a
  // clear.
  EXPECT_EQ(store->list_revisions("l", "c")->at(0).id, 3);
}

TEST_F(StoreTest, ClearAllIsAllOrNothing) {
  ASSERT_TRUE(store->upsert_contact_memory("l", "c", "a", UpdatedBy::User, {}, {}).ok());
  ASSERT_TRUE(store->upsert_summary("l", "v", {}, "s", 1, {}, {}).ok());
  // The trigger makes the summary delete fail, so clear_all fails partway through.
  ASSERT_EQ(raw_exec(file,
                     "CREATE TRIGGER keep BEFORE DELETE ON conversation_summaries BEGIN"
                     " SELECT RAISE(ABORT, 'summaries are kept'); END;"),
            "");
  auto r = store->clear_all();
  ASSERT_FALSE(r.ok());
  // The trigger's message comes back as a store error.
  EXPECT_EQ(r.error(), AiError::store("summaries are kept"));
  // The deletes that ran before the failing one were undone with it.
  EXPECT_TRUE(store->get_contact_memory("l", "c")->has_value());
  EXPECT_EQ(store->list_revisions("l", "c")->size(), 1u);
  EXPECT_TRUE(store->get_summary("l", "v")->has_value());
}

TEST_F(StoreTest, AWriteWaitsForAnotherProgramsLock) {
  // Another connection holds the file's write lock for a moment; the store
  // waits for it (busy time-out) instead of failing at once.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  // BEGIN EXCLUSIVE plus an insert hold the lock until the thread below commits, after 300 ms.
  ASSERT_EQ(
      sqlite3_exec(other, "BEGIN EXCLUSIVE; INSERT INTO ai_settings VALUES ('other', 'x');", nullptr, nullptr, nullptr),
      SQLITE_OK);
  std::thread release([other] {
    std::this_thread::sleep_for(milliseconds(300));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  // This write blocks until that commit. It must wait longer than 300 ms before giving up.
  auto r = store->upsert_contact_memory("l", "c", "after the lock", UpdatedBy::User, {}, {});
  // Joined before the close, so the thread never uses a closed connection.
  release.join();
  sqlite3_close(other);
  ASSERT_TRUE(r.ok()) << ai_error_debug(r.error());
  EXPECT_EQ(store->get_contact_memory("l", "c")->value().content, "after the lock");
  // The other program's committed setting is visible as well.
  EXPECT_EQ(*store->get_setting("other"), std::optional<std::string>("x"));
}

TEST_F(StoreTest, ConcurrentWritersAreSerialisedByTheLock) {
  constexpr int kThreads = 4, kEach = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Four threads share one store. Each writes 40 distinct revision texts, t*1000+i, so thread
    // 2's fifth write is 2004.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        EXPECT_TRUE(store->upsert_contact_memory("l", "c", std::to_string(t * 1000 + i), UpdatedBy::User, {}, {}).ok());
        EXPECT_TRUE(store->get_contact_memory("l", "c").ok());
        EXPECT_TRUE(store->set_setting("k" + std::to_string(t), std::to_string(i)).ok());
      }
    });
  }
  for (auto& th : threads) th.join();
  auto revs = store->list_revisions("l", "c");
  ASSERT_TRUE(revs.ok());
  // 4 x 40 = 160 revisions, none lost to the concurrent writers.
  ASSERT_EQ(revs->size(), static_cast<std::size_t>(kThreads * kEach));
  // Ids strictly fall down the list, so each write got its own id.
  for (std::size_t i = 1; i < revs->size(); ++i) EXPECT_GT((*revs)[i - 1].id, (*revs)[i].id);
  // The current memory is the newest revision's text.
  EXPECT_EQ(store->get_contact_memory("l", "c")->value().content, (*revs)[0].content);
}

TEST(StoreTimestamp, FractionDigitsFollowTheSubSecondPart) {
  sys_seconds base = sys_days{2026y / March / 5} + 9h + 7min + 2s;
  // Fraction digits come in groups of three. Whole seconds get none, and 120 ms prints .120,
  // keeping its trailing zero. Whole microseconds print six digits, and anything finer prints
  // nine, so 5 ns prints .000000005.
  const std::pair<system_clock::time_point, const char*> cases[] = {
      {base, "2026-03-05T09:07:02+00:00"},
      {base + 120ms, "2026-03-05T09:07:02.120+00:00"},
      {base + 123456us, "2026-03-05T09:07:02.123456+00:00"},
      {base + 123456700ns, "2026-03-05T09:07:02.123456700+00:00"},
      {base + 5ns, "2026-03-05T09:07:02.000000005+00:00"},
      {sys_days{1999y / December / 31} + 23h + 59min + 59s + 1ms, "1999-12-31T23:59:59.001+00:00"},
  };
  for (const auto& [t, text] : cases) EXPECT_EQ(store_timestamp(t), text);
}

}  // namespace
}  // namespace kz::ai
