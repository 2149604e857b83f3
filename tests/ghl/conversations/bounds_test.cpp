// CRM commands against a CRM that trickles its answers or sends far too much:
// each ends as a network error within its bounds, uploads and recordings
// included. The bounds are shortened for the test.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ghl/crm_rig.hpp"
#include "util/limits.hpp"

namespace kz::ghl {
namespace {

using fakes::Reply;

// The CRM rig with bounds short enough for a test.
struct BoundedRig : testing::CrmRig {
  BoundedRig()
      : CrmRig([](CrmSettings& s) {
          s.total_timeout = std::chrono::milliseconds(500);
          s.max_body = 4096;
        }) {}
};

constexpr const char* kUpload = R"({"locationId":"loc-1","conversationId":"c1","contactId":"k1","files":[)"
                                R"({"fileName":"a.txt","mimeType":"text/plain","dataBase64":"QQ==","size":1}]})";

// The three kinds of exchange: an answer read as JSON, an upload, a recording.
constexpr struct {
  const char* name;
  const char* args;
} kCommands[] = {
    {"search_conversations", R"({"locationId":"loc-1"})"},
    {"upload_file_attachments", kUpload},
    {"download_recording", R"({"locationId":"loc-1","messageId":"m1"})"},
};

TEST(CrmBounds, ATricklingCrmEndsAtTheDeadline) {
  BoundedRig rig;
  Reply trickle = Reply::json(R"({"conversations":[],"total":0})" + std::string(200, ' '));
  trickle.trickle = std::chrono::milliseconds(40);
  rig.crm.on("GET", "/conversations/search", trickle);
  rig.crm.on("POST", "/conversations/messages/upload", trickle);
  rig.crm.on("GET", "/conversations/messages/m1/locations/loc-1/recording", trickle);
  for (const auto& c : kCommands) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rig.run(c.name, c.args),
              commands::Outcome::failure("Network error: the CRM did not finish answering within 500 ms"))
        << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.name;
  }
}

TEST(CrmBounds, AnAnswerPastTheBoundIsRefused) {
  BoundedRig rig;
  const std::string huge = R"({"conversations":[],"total":0,"pad":")" + std::string(8000, 'x') + "\"}";
  rig.crm.on("GET", "/conversations/search", Reply::json(huge));
  rig.crm.on("POST", "/conversations/messages/upload", Reply::json(huge));
  rig.crm.on("GET", "/conversations/messages/m1/locations/loc-1/recording", Reply::json(std::string(5000, 'r')));
  for (const auto& c : kCommands) {
    EXPECT_EQ(rig.run(c.name, c.args),
              commands::Outcome::failure("Network error: the answer is larger than 4096 bytes"))
        << c.name;
  }
  // Within the bound all is as before.
  rig.crm.on("GET", "/conversations/search", Reply::json(R"({"conversations":[],"total":0})"));
  EXPECT_TRUE(rig.run("search_conversations", R"({"locationId":"loc-1"})").ok);
}

// Answers within the body's bound that would cost far more once read or
// written back: a few bytes per message become a record of a kilobyte and a
// result of hundreds of bytes. Each is refused as too large, at real sizes.
TEST(CrmBounds, AnAnswerThatWouldGrowPastItsBoundsIsRefused) {
  testing::CrmRig rig;
  auto minimal_messages = [](std::size_t n) {
    std::string s = R"({"messages":{"messages":[)";
    for (std::size_t i = 0; i < n; ++i) s += i ? R"(,{"id":"m"})" : R"({"id":"m"})";
    return s + "]}}";
  };
  const std::string read_too_large = "the answer is too large: reading it would take more than 256 MiB";
  const std::string result_too_large = "the answer is too large: its result would be larger than 64 MiB";
  struct {
    const char* what;
    std::string body;
    std::string text;
  } cases[] = {
      // 10 MB: over a million messages, a gigabyte of records.
      {"ten megabytes of minimal messages", minimal_messages(900'000), read_too_large},
      // 2.3 MB: their records fit the reading, their result (every key written) does not.
      {"two megabytes of minimal messages", minimal_messages(210'000), result_too_large},
  };
  for (const auto& c : cases) {
    rig.crm.on("GET", "/conversations/c1/messages", Reply::json(c.body));
    EXPECT_EQ(rig.run("get_messages", R"({"locationId":"loc-1","conversationId":"c1"})"),
              commands::Outcome::failure(c.text))
        << c.what;
  }
  // A recording whose text (base64) would pass the bound; one just within is handed on.
  const std::size_t largest = (kMaxAnswerBytes - 2) / 4 * 3;
  for (std::size_t size : {largest + 1, largest}) {
    rig.crm.on("GET", "/conversations/messages/m1/locations/loc-1/recording", Reply::json(std::string(size, 'r')));
    auto out = rig.run("download_recording", R"({"locationId":"loc-1","messageId":"m1"})");
    if (size > largest) EXPECT_EQ(out, commands::Outcome::failure(result_too_large));
    else EXPECT_EQ(out.text.size(), (size + 2) / 3 * 4 + 2);
  }
  // Within the bounds all is as before.
  rig.crm.on("GET", "/conversations/c1/messages", Reply::json(minimal_messages(2)));
  EXPECT_TRUE(rig.run("get_messages", R"({"locationId":"loc-1","conversationId":"c1"})").ok);
}

}  // namespace
}  // namespace kz::ghl
