// The settings and contact memory commands through the dispatcher.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>

#include "ai/command_harness.hpp"

namespace kz::ai {
namespace {

using testing::CommandHarness;
using testing::raw_exec;

// A fresh store reads as no provider and no model, with memory enabled by default.
const std::string kFresh = R"({"provider":null,"model":null,"memoryEnabled":true})";

TEST(SettingsCommands, WritesOnlyTheGivenKeysAndReadsThemBack) {
  CommandHarness h;
  EXPECT_EQ(h.ok("ai_get_settings"), kFresh);
  // With no arguments, or with every field null, the command returns null and writes no row.
  EXPECT_EQ(h.ok("ai_set_settings"), "null");
  EXPECT_EQ(h.ok("ai_set_settings", R"({"provider":null,"model":null,"memoryEnabled":null})"), "null");
  EXPECT_EQ(*h.store().get_setting("provider"), std::nullopt);
  EXPECT_EQ(h.ok("ai_get_settings"), kFresh);

  // An empty model is stored and read back as "", which is distinct from an absent model, which
  // reads as null.
  h.ok("ai_set_settings", R"({"provider":"ollama","model":"","memoryEnabled":false})");
  EXPECT_EQ(h.ok("ai_get_settings"), R"({"provider":"ollama","model":"","memoryEnabled":false})");
  // `memoryEnabled` is kept under the key `memory_enabled` as the text "false" or "true".
  EXPECT_EQ(*h.store().get_setting("memory_enabled"), std::optional<std::string>("false"));

  // Absent and null leave a setting as it is; a given one replaces it.
  h.ok("ai_set_settings", R"({"model":"gemma4:e4b"})");
  // Only the given keys are written, so the model from the call before survives this one.
  h.ok("ai_set_settings", R"({"provider":"lm-studio","memoryEnabled":true})");
  EXPECT_EQ(h.ok("ai_get_settings"), R"({"provider":"lm-studio","model":"gemma4:e4b","memoryEnabled":true})");
  EXPECT_EQ(*h.store().get_setting("memory_enabled"), std::optional<std::string>("true"));
}

TEST(SettingsCommands, ABadArgumentWritesNothingAtAll) {
  CommandHarness h;
  // Provider names must match `lm-studio` or `ollama` exactly, in case and punctuation. Each error
  // names the field at fault, even when valid fields come before it, as in the case with a good
  // provider and a string for `memoryEnabled`.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"provider":"LM Studio","model":"m","memoryEnabled":false})",
       "invalid args `provider` for command `ai_set_settings`: unknown variant `LM Studio`, expected `lm-studio` or "
       "`ollama`"},
      {R"({"provider":"Ollama","model":"m"})",
       "invalid args `provider` for command `ai_set_settings`: unknown variant `Ollama`, expected `lm-studio` or "
       "`ollama`"},
      {R"({"provider":"lm_studio"})",
       "invalid args `provider` for command `ai_set_settings`: unknown variant `lm_studio`, expected `lm-studio` or "
       "`ollama`"},
      {R"({"provider":1})",
       "invalid args `provider` for command `ai_set_settings`: invalid type: integer `1`, expected enum AiProvider"},
      {R"({"provider":"ollama","model":"m","memoryEnabled":"yes"})",
       "invalid args `memoryEnabled` for command `ai_set_settings`: invalid type: string \"yes\", expected a boolean"},
      {R"({"model":5})",
       "invalid args `model` for command `ai_set_settings`: invalid type: integer `5`, expected a string"},
  };
  // One harness serves every case, so any partial write would pile up and show in the row count
  // below.
  for (const auto& [args, text] : cases) EXPECT_EQ(h.fails("ai_set_settings", args), text) << args;
  // No row at all was written, even for cases whose first field was valid, so arguments are
  // checked before any write.
  EXPECT_EQ(h.ok("ai_get_settings"), kFresh);
  EXPECT_EQ(testing::raw_query(h.file(), "SELECT count(*) FROM ai_settings"), "0");
}

TEST(SettingsCommands, StoredTextsReadByTheExactRules) {
  // Rows are written straight into the store, bypassing the command's checks. A provider that does
  // not match exactly reads as null. Only the exact text "false" turns memory off, so "FALSE",
  // "false ", "" and "0" all read as enabled.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      // provider, memory_enabled, result
      {"Ollama", "FALSE", R"({"provider":null,"model":"m","memoryEnabled":true})"},
      {" ollama", "false ", R"({"provider":null,"model":"m","memoryEnabled":true})"},
      {"lm-studio", "", R"({"provider":"lm-studio","model":"m","memoryEnabled":true})"},
      {"ollama", "0", R"({"provider":"ollama","model":"m","memoryEnabled":true})"},
      {"ollama", "false", R"({"provider":"ollama","model":"m","memoryEnabled":false})"},
  };
  for (const auto& [provider, enabled, result] : cases) {
    CommandHarness h;
    h.set("provider", provider);
    h.set("memory_enabled", enabled);
    h.set("model", "m");
    EXPECT_EQ(h.ok("ai_get_settings"), result) << provider << "/" << enabled;
  }
}

TEST(SettingsCommands, AFailedWriteKeepsTheEarlierOnesAndStopsTheRest) {
  CommandHarness h;
  // The trigger aborts only the insert of the model row, letting the write fail partway through
  // one command.
  ASSERT_EQ(raw_exec(h.file(),
                     "CREATE TRIGGER no_model BEFORE INSERT ON ai_settings WHEN NEW.key = 'model' BEGIN"
                     " SELECT RAISE(ABORT, 'model refused'); END;"),
            "");
  // The database's own message comes back after the "Local database error: " prefix.
  EXPECT_EQ(h.fails("ai_set_settings", R"({"provider":"ollama","model":"m","memoryEnabled":false})"),
            "Local database error: model refused");
  // The provider written before the failure is kept, while the model and the memory flag after it
  // are not. This shows the keys are written one at a time in the order provider, model,
  // memoryEnabled, stopping at the first failure.
  EXPECT_EQ(h.ok("ai_get_settings"), R"({"provider":"ollama","model":null,"memoryEnabled":true})");

  // A read that fails ends ai_get_settings with the database's text.
  ASSERT_EQ(raw_exec(h.file(), "DROP TRIGGER no_model; INSERT INTO ai_settings VALUES ('model', x'00');"), "");
  EXPECT_EQ(h.fails("ai_get_settings"),
            "Local database error: invalid column type BLOB at index 0, expected TEXT (value)");
}

// Updates replace the current memory, and each one adds a revision, even when its content is the
// same as the last.
TEST(MemoryCommands, UpdatesReplaceTheMemoryAndEachAddsARevision) {
  CommandHarness h;
  const std::string who = R"({"locationId":"loc","contactId":"c1"})";
  EXPECT_EQ(h.ok("ai_get_contact_memory", who), "null");
  EXPECT_EQ(h.ok("ai_list_memory_revisions", who), "[]");

  EXPECT_EQ(h.ok("ai_update_contact_memory", R"({"locationId":"loc","contactId":"c1","content":"A"})"), "null");
  // Leading spaces and the trailing newline are stored as given, not trimmed.
  EXPECT_EQ(h.ok("ai_update_contact_memory", R"({"locationId":"loc","contactId":"c1","content":"  B\n"})"), "null");
  h.ok("ai_update_contact_memory", R"({"locationId":"loc","contactId":"c1","content":"  B\n"})");
  h.ok("ai_update_contact_memory", R"({"locationId":"loc2","contactId":"c1","content":"elsewhere"})");

  auto memory = json::parse(h.ok("ai_get_contact_memory", who));
  ASSERT_TRUE(memory.ok());
  // `updatedAt` is taken from the result because it is the time of the write. The newest revision
  // must carry the same value.
  const std::string at = memory->find("updatedAt")->as_string();
  EXPECT_EQ(json::to_json(*memory), json::to_json(json::Value::object({{"locationId", "loc"},
                                                                       {"contactId", "c1"},
                                                                       {"content", "  B\n"},
                                                                       {"updatedAt", at},
                                                                       {"updatedBy", "user"},
                                                                       {"modelName", nullptr}})));
  // Keys in their record order.
  EXPECT_EQ(h.ok("ai_get_contact_memory", who).substr(0, 48), R"({"locationId":"loc","contactId":"c1","content":")");

  auto revisions = json::parse(h.ok("ai_list_memory_revisions", who));
  ASSERT_TRUE(revisions.ok());
  const auto& list = revisions->as_array();
  // Three revisions for `loc/c1` come back newest first, with ids strictly falling down the list.
  // The write under `loc2` is kept apart.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].find("updatedAt")->as_string(), at);
  const char* contents[] = {"  B\n", "  B\n", "A"};
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].find("content")->as_string(), contents[i]);
    EXPECT_EQ(list[i].find("updatedBy")->as_string(), "user");
    EXPECT_TRUE(list[i].find("modelName")->is_null());
    EXPECT_TRUE(list[i].find("sourceConversationId")->is_null());
    if (i) {
      EXPECT_GT(list[i - 1].find("id")->as_number().as_i64(), list[i].find("id")->as_number().as_i64());
    }
  }
  EXPECT_EQ(
      json::parse(h.ok("ai_list_memory_revisions", R"({"locationId":"loc2","contactId":"c1"})"))->as_array().size(),
      1u);
  EXPECT_EQ(h.ok("ai_list_memory_revisions", R"({"locationId":"loc","contactId":"c2"})"), "[]");
}

// Empty content is stored as a memory and gets a revision, rather than being read as a delete.
TEST(MemoryCommands, EmptyTextIsAMemoryToo) {
  CommandHarness h;
  h.ok("ai_update_contact_memory", R"({"locationId":"l","contactId":"c","content":""})");
  auto memory = json::parse(h.ok("ai_get_contact_memory", R"({"locationId":"l","contactId":"c"})"));
  EXPECT_EQ(memory->find("content")->as_string(), "");
  EXPECT_EQ(json::parse(h.ok("ai_list_memory_revisions", R"({"locationId":"l","contactId":"c"})"))
                ->as_array()
                .at(0)
                .find("content")
                ->as_string(),
            "");
}

TEST(MemoryCommands, MissingOrNonTextArgumentsAreRefusedBeforeAnythingIsWritten) {
  CommandHarness h;
  // A null value is refused as the wrong type, not treated as missing. Each refusal names the
  // first field at fault.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"ai_update_contact_memory", R"({"locationId":"l","contactId":"c"})",
       "invalid args `content` for command `ai_update_contact_memory`: command ai_update_contact_memory missing "
       "required key content"},
      {"ai_update_contact_memory", R"({"locationId":"l","contactId":null,"content":"x"})",
       "invalid args `contactId` for command `ai_update_contact_memory`: invalid type: null, expected a string"},
      {"ai_update_contact_memory", R"({"locationId":7,"contactId":"c","content":"x"})",
       "invalid args `locationId` for command `ai_update_contact_memory`: invalid type: integer `7`, expected a "
       "string"},
      {"ai_get_contact_memory", R"({"locationId":"l"})",
       "invalid args `contactId` for command `ai_get_contact_memory`: command ai_get_contact_memory missing required "
       "key contactId"},
      {"ai_list_memory_revisions", R"({"contactId":"c"})",
       "invalid args `locationId` for command `ai_list_memory_revisions`: command ai_list_memory_revisions missing "
       "required key locationId"},
  };
  for (const auto& [name, args, text] : cases) EXPECT_EQ(h.fails(name, args), text) << name << " " << args;
  // No revision was written by any refused call.
  EXPECT_EQ(testing::raw_query(h.file(), "SELECT count(*) FROM memory_revisions"), "0");
}

// What is kept has its bounds: an id of 1 KiB, a memory of 1 MiB, a model
// name of 4 KiB. One byte past is refused before anything is written; the
// bound itself is taken.
TEST(MemoryCommands, TextsPastTheirBoundsAreRefusedBeforeAnythingIsWritten) {
  CommandHarness h;
  // `2 << 20` is 2,097,152 bytes, which the error states as "2 MiB". The "over" texts are one byte
  // past their bound: 1025, 1,048,577 and 4097 bytes.
  const std::string id_over(1025, 'c'), id_huge(2 << 20, 'c'), memory_over((1 << 20) + 1, 'm'), model_over(4097, 'n');
  auto args = [](const std::string& location, const std::string& contact, const std::string& content) {
    return R"({"locationId":")" + location + R"(","contactId":")" + contact + R"(","content":")" + content + R"("})";
  };
  // The same limits apply to the read commands and to `ai_summarize_conversation`. The get and
  // list cases carry an extra content key, and the first field over its bound is the one named.
  const std::tuple<const char*, std::string, std::string> cases[] = {
      {"ai_update_contact_memory", args("l", "c", memory_over),
       "invalid args `content` for command `ai_update_contact_memory`: a text of at most 1 MiB is expected, got "
       "1048577 bytes"},
      {"ai_update_contact_memory", args("l", id_over, "x"),
       "invalid args `contactId` for command `ai_update_contact_memory`: a text of at most 1024 bytes is expected, "
       "got 1025 bytes"},
      {"ai_get_contact_memory", args(id_huge, "c", ""),
       "invalid args `locationId` for command `ai_get_contact_memory`: a text of at most 1024 bytes is expected, got "
       "2 MiB"},
      {"ai_list_memory_revisions", args("l", id_huge, ""),
       "invalid args `contactId` for command `ai_list_memory_revisions`: a text of at most 1024 bytes is expected, "
       "got 2 MiB"},
      {"ai_set_settings", R"({"model":")" + model_over + R"("})",
       "invalid args `model` for command `ai_set_settings`: a text of at most 4096 bytes is expected, got 4097 bytes"},
      {"ai_summarize_conversation",
       R"({"locationId":"l","conversationId":")" + id_over + R"(","messages":[{"role":"user","content":"Hi"}]})",
       "invalid args `conversationId` for command `ai_summarize_conversation`: a text of at most 1024 bytes is "
       "expected, got 1025 bytes"},
  };
  for (const auto& [name, a, text] : cases) EXPECT_EQ(h.fails(name, a), text) << name;
  // Neither table holds a row after the refusals.
  EXPECT_EQ(testing::raw_query(h.file(), "SELECT count(*) FROM memory_revisions"), "0");
  EXPECT_EQ(testing::raw_query(h.file(), "SELECT count(*) FROM ai_settings"), "0");

  const std::string longest_id(1024, 'c'), longest_memory(1 << 20, 'm');
  // Texts exactly at their bounds are accepted. The get below also passes a content key and still
  // succeeds, so an extra key is not refused.
  EXPECT_EQ(h.ok("ai_update_contact_memory", args(longest_id, longest_id, longest_memory)), "null");
  EXPECT_EQ(json::parse(h.ok("ai_get_contact_memory", args(longest_id, longest_id, "")))->find("content")->as_string(),
            longest_memory);
}

TEST(MemoryCommands, ClearAllForgetsMemoriesAndSummariesButNotSettings) {
  CommandHarness h;
  h.ok("ai_set_settings", R"({"provider":"ollama","model":"m"})");
  h.ok("ai_update_contact_memory", R"({"locationId":"l","contactId":"a","content":"1"})");
  h.ok("ai_update_contact_memory", R"({"locationId":"k","contactId":"b","content":"2"})");
  // A summary is stored directly through the store so the clear can be shown to remove summaries
  // as well.
  ASSERT_TRUE(h.store().upsert_summary("l", "conv", {}, "s", 1, {}, {}).ok());
  // Revisions are listed newest first, so element 0 is the last revision written before the clear.
  auto highest = json::parse(h.ok("ai_list_memory_revisions", R"({"locationId":"k","contactId":"b"})"))
                     ->as_array()[0]
                     .find("id")
                     ->as_number()
                     .as_i64();

  // The clear removes every memory in every location, and the stored summary, but leaves the
  // settings in place.
  EXPECT_EQ(h.ok("ai_clear_all_memory"), "null");
  EXPECT_EQ(h.ok("ai_get_contact_memory", R"({"locationId":"l","contactId":"a"})"), "null");
  EXPECT_EQ(h.ok("ai_get_contact_memory", R"({"locationId":"k","contactId":"b"})"), "null");
  EXPECT_EQ(*h.store().get_summary("l", "conv"), std::nullopt);
  EXPECT_EQ(h.ok("ai_get_settings"), R"({"provider":"ollama","model":"m","memoryEnabled":true})");

  h.ok("ai_update_contact_memory", R"({"locationId":"l","contactId":"a","content":"again"})");
  auto next = json::parse(h.ok("ai_list_memory_revisions", R"({"locationId":"l","contactId":"a"})"))
                  ->as_array()[0]
                  .find("id")
                  ->as_number()
                  .as_i64();
  // A revision written after the clear gets a higher id than any written before it, so clearing
  // does not restart the numbering.
  EXPECT_GT(next, highest);
}

TEST(MemoryCommands, AFailedUpdateOrClearChangesNothing) {
  CommandHarness h;
  h.ok("ai_update_contact_memory", R"({"locationId":"l","contactId":"a","content":"kept"})");
  // These triggers make any insert into, or delete from, the revision table fail.
  ASSERT_EQ(
      raw_exec(h.file(),
               "CREATE TRIGGER t1 BEFORE INSERT ON memory_revisions BEGIN SELECT RAISE(ABORT, 'no history'); END;"
               "CREATE TRIGGER t2 BEFORE DELETE ON memory_revisions BEGIN SELECT RAISE(ABORT, 'keep history'); END;"),
      "");
  EXPECT_EQ(h.fails("ai_update_contact_memory", R"({"locationId":"l","contactId":"a","content":"new"})"),
            "Local database error: no history");
  // A failed update leaves the memory as it was, so the memory and its revision are written as one
  // unit. A failed clear likewise removes nothing.
  EXPECT_EQ(h.fails("ai_clear_all_memory"), "Local database error: keep history");
  auto memory = json::parse(h.ok("ai_get_contact_memory", R"({"locationId":"l","contactId":"a"})"));
  EXPECT_EQ(memory->find("content")->as_string(), "kept");
  // The one revision from the first update is still the only one.
  EXPECT_EQ(testing::raw_query(h.file(), "SELECT count(*) FROM memory_revisions"), "1");
}

// Reads the whole file as raw bytes, so the tests can compare it byte for byte.
std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Memory files that cannot be opened, and what the store answers for them.
const std::pair<std::string, const char*> kDamagedFiles[] = {
    {std::string("not a database at all, only text to fill a header ") + std::string("\0\1\2", 3) +
         std::string(30, 'z'),
     "Local database error: file is not a database"},
    // The first 100 bytes of a database: a valid header, nothing after it.
    {std::string("SQLite format 3\0", 16) + std::string("\x10\x00\x01\x01\x00\x40\x20\x20", 8) + std::string(76, '\0'),
     "Local database error: database disk image is malformed"},
};

// Start-up with a damaged memory file: the store and settings commands, and
// those that read the settings to reach a model, answer the database error,
// and none of them changes the file.
TEST(DamagedStoreCommands, AnswerTheDatabaseErrorAndLeaveTheFileAlone) {
  const std::string draft =
      R"({"locationId":"loc","conversationId":"conv","contactId":"c1","channel":"SMS","messages":[]})";
  const std::pair<const char*, std::string> calls[] = {
      {"ai_get_settings", "{}"},
      {"ai_set_settings", R"({"provider":"ollama","model":"m","memoryEnabled":false})"},
      {"ai_get_contact_memory", R"({"locationId":"loc","contactId":"c1"})"},
      {"ai_update_contact_memory", R"({"locationId":"loc","contactId":"c1","content":"x"})"},
      {"ai_list_memory_revisions", R"({"locationId":"loc","contactId":"c1"})"},
      {"ai_generate_draft", draft},
      {"ai_summarize_conversation",
       R"({"locationId":"loc","conversationId":"conv","messages":[{"role":"user","content":"Hi"}],"force":true})"},
  };
  // For each damaged file, every listed command fails with that file's database error, including
  // the draft and summary commands, which read the settings first.
  for (const auto& [bytes, text] : kDamagedFiles) {
    SCOPED_TRACE(text);
    // This constructor writes the bytes first and then registers through the start-up path, so the
    // store is the one start-up makes from a file it cannot use.
    CommandHarness h(bytes);
    for (const auto& [name, args] : calls) EXPECT_EQ(h.fails(name, args), text) << name;
    // No command wrote to the file; it is exactly the bytes it held before.
    EXPECT_EQ(file_bytes(h.file()), bytes);
  }
}

// The user's "clear" of a damaged store: the file and its journal move aside
// under a dated name, kept byte for byte, and a new store serves every later
// command; clearing again is an ordinary clear.
TEST(DamagedStoreCommands, ClearMovesTheFileAsideAndStartsANewStore) {
  namespace fs = std::filesystem;
  for (const auto& [bytes, text] : kDamagedFiles) {
    SCOPED_TRACE(text);
    CommandHarness h(bytes);
    // Stale journal text that, if replayed, would reach the new store.
    const std::string journal = "a journal that must not be played into the new file";
    { std::ofstream(h.file().string() + "-journal", std::ios::binary) << journal; }

    EXPECT_EQ(h.ok("ai_clear_all_memory"), "null");
    // Collects every entry whose name begins with the moved-aside prefix, keeping its bytes for
    // comparison.
    std::map<std::string, std::string> aside;  // name -> bytes
    for (const auto& e : fs::directory_iterator(h.file().parent_path())) {
      const std::string name = e.path().filename().string();
      if (name.rfind("ai-memory.sqlite3.damaged-", 0) == 0) aside[name] = file_bytes(e.path());
    }
    // Exactly two entries were moved aside: the file and its journal.
    ASSERT_EQ(aside.size(), 2u);
    // The map is sorted, and the file's name is a prefix of its journal's name, so the file's
    // entry comes first.
    const std::string moved = aside.begin()->first;
    // The suffix is a UTC date and time in basic form: eight digits, a "T", six digits and a "Z".
    EXPECT_TRUE(std::regex_match(moved, std::regex(R"(ai-memory\.sqlite3\.damaged-\d{8}T\d{6}Z)"))) << moved;
    EXPECT_EQ(aside.at(moved), bytes);
    EXPECT_EQ(aside.at(moved + "-journal"), journal);

    h.ok("ai_update_contact_memory", R"({"locationId":"l","contactId":"c","content":"new"})");
    EXPECT_EQ(json::parse(h.ok("ai_get_contact_memory", R"({"locationId":"l","contactId":"c"})"))
                  ->find("content")
                  ->as_string(),
              "new");
    // The new store starts from defaults, with no settings carried over from the damaged file.
    EXPECT_EQ(h.ok("ai_get_settings"), kFresh);
    // The new store holds only the one revision written after the clear.
    EXPECT_EQ(testing::raw_query(h.file(), "SELECT count(*) FROM memory_revisions"), "1");

    // A second clear, now on a working store, is an ordinary clear.
    EXPECT_EQ(h.ok("ai_clear_all_memory"), "null");
    EXPECT_EQ(h.ok("ai_get_contact_memory", R"({"locationId":"l","contactId":"c"})"), "null");
    // The folder holds three entries, the two moved aside earlier and one other, so the ordinary
    // clear moved nothing aside.
    EXPECT_EQ(std::distance(fs::directory_iterator(h.file().parent_path()), fs::directory_iterator()), 3);
  }
}

// A folder in the file's place is not the store's to move: clear answers why.
TEST(DamagedStoreCommands, AFolderInTheFilesPlaceStays) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir.path() / "ai-memory.sqlite3");
  runtime::StateRegistry registry;
  // Start-up still succeeds when a folder sits where the file should be; the failure only shows
  // when the store is used.
  ASSERT_TRUE(register_ai_state(registry, dir.path()).has_value());
  auto cleared = registry.shared<MemoryStore>()->clear_all();
  ASSERT_FALSE(cleared.ok());
  // The check uses `rfind` at position 0, so only the start of the error text must match.
  EXPECT_EQ(ai_error_text(cleared.error()).rfind("Local database error: unable to open database file", 0), 0u)
      << ai_error_text(cleared.error());
  // The folder was not moved aside, unlike a damaged file.
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "ai-memory.sqlite3"));
}

}  // namespace
}  // namespace kz::ai
