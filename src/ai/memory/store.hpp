#pragma once
// The AI memory database: settings, one memory text per contact with every
// version of it, and the latest summary per conversation. One SQLite
// connection, used only under the store's lock, one operation at a time.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/error.hpp"
#include "json/json.hpp"
#include "util/result.hpp"

struct sqlite3;

namespace kz::ai {

inline constexpr std::string_view kMemoryFileName = "ai-memory.sqlite3";

enum class UpdatedBy { Model, User };

constexpr auto describe_enum(json::tag<UpdatedBy>) {
  return json::enumeration<UpdatedBy>("UpdatedBy", {{UpdatedBy::Model, "model"}, {UpdatedBy::User, "user"}});
}

struct ContactMemory {
  std::string location_id;
  std::string contact_id;
  std::string content;
  std::string updated_at;
  UpdatedBy updated_by = UpdatedBy::User;
  std::optional<std::string> model_name;
  bool operator==(const ContactMemory&) const = default;
};

constexpr auto describe(json::tag<ContactMemory>) {
  using json::field;
  return json::record<ContactMemory>(
      "ContactMemory", field("locationId", &ContactMemory::location_id), field("contactId", &ContactMemory::contact_id),
      field("content", &ContactMemory::content), field("updatedAt", &ContactMemory::updated_at),
      field("updatedBy", &ContactMemory::updated_by), field("modelName", &ContactMemory::model_name));
}

struct MemoryRevision {
  std::int64_t id = 0;
  std::string location_id;
  std::string contact_id;
  std::string content;
  std::string updated_at;
  UpdatedBy updated_by = UpdatedBy::User;
  std::optional<std::string> model_name;
  std::optional<std::string> source_conversation_id;
  bool operator==(const MemoryRevision&) const = default;
};

constexpr auto describe(json::tag<MemoryRevision>) {
  using json::field;
  return json::record<MemoryRevision>(
      "MemoryRevision", field("id", &MemoryRevision::id), field("locationId", &MemoryRevision::location_id),
      field("contactId", &MemoryRevision::contact_id), field("content", &MemoryRevision::content),
      field("updatedAt", &MemoryRevision::updated_at), field("updatedBy", &MemoryRevision::updated_by),
      field("modelName", &MemoryRevision::model_name),
      field("sourceConversationId", &MemoryRevision::source_conversation_id));
}

// Never leaves the subsystem as JSON; only its summary text does.
struct ConversationSummary {
  std::string location_id;
  std::string conversation_id;
  std::optional<std::string> contact_id;
  std::string summary;
  std::int64_t message_count = 0;
  std::string generated_at;
  std::optional<std::string> model_name;
  // Digest of the summarised messages; absent in rows written before it existed.
  std::optional<std::string> message_digest;
  bool operator==(const ConversationSummary&) const = default;
};

// RFC 3339 in UTC with the offset "+00:00"; a fraction only when the
// sub-second part is not zero, in 3, 6 or 9 digits, whichever is exact.
std::string store_timestamp(std::chrono::system_clock::time_point t);

class MemoryStore {
 public:
  // Opens (creating when missing) the database file and applies the schema.
  static Result<std::shared_ptr<MemoryStore>, AiError> open(const std::filesystem::path& path);
  // A store without a database: every operation answers `why` (the reason
  // its file could not be opened) and leaves the file as it is, but
  // clear_all, the user's own reset: that moves the file (and any journal of
  // it) aside, kept under a dated name beside it ("ai-memory.sqlite3.damaged-
  // 20261216T122204Z"), and starts a new database in its place, which every
  // later operation uses. Without a file (or with a folder in its place) the
  // reset answers `why` too.
  static std::shared_ptr<MemoryStore> unavailable(AiError why, std::filesystem::path file = {});
  ~MemoryStore();
  MemoryStore(const MemoryStore&) = delete;
  MemoryStore& operator=(const MemoryStore&) = delete;

  Result<std::optional<std::string>, AiError> get_setting(std::string_view key);
  Result<Unit, AiError> set_setting(std::string_view key, std::string_view value);

  Result<std::optional<ContactMemory>, AiError> get_contact_memory(std::string_view location_id,
                                                                   std::string_view contact_id);
  // Replaces the current memory and appends one revision, in one transaction.
  Result<Unit, AiError> upsert_contact_memory(std::string_view location_id, std::string_view contact_id,
                                              std::string_view content, UpdatedBy updated_by,
                                              const std::optional<std::string>& model_name,
                                              const std::optional<std::string>& source_conversation_id);
  // Newest first, every revision of the contact.
  Result<std::vector<MemoryRevision>, AiError> list_revisions(std::string_view location_id,
                                                              std::string_view contact_id);

  Result<std::optional<ConversationSummary>, AiError> get_summary(std::string_view location_id,
                                                                  std::string_view conversation_id);
  Result<Unit, AiError> upsert_summary(std::string_view location_id, std::string_view conversation_id,
                                       const std::optional<std::string>& contact_id, std::string_view summary,
                                       std::int64_t message_count, const std::optional<std::string>& message_digest,
                                       const std::optional<std::string>& model_name);

  // Empties the memory, history and summary tables together; settings stay.
  Result<Unit, AiError> clear_all();

 private:
  explicit MemoryStore(sqlite3* db) : db_(db) {}
  MemoryStore(AiError why, std::filesystem::path file)
      : db_(nullptr), unavailable_(std::move(why)), file_(std::move(file)) {}
  Result<Unit, AiError> start_afresh();  // under the lock
  std::mutex mu_;
  sqlite3* db_;
  std::optional<AiError> unavailable_;
  std::filesystem::path file_;  // of an unavailable store
};

// Opens "ai-memory.sqlite3" in the (existing) application data folder.
Result<std::shared_ptr<MemoryStore>, AiError> open_memory_store(const std::filesystem::path& data_dir);

}  // namespace kz::ai
