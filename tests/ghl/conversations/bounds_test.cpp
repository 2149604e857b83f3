// CRM commands against a CRM that trickles its answers or sends far too much:
// each ends as a network error within its bounds, uploads and recordings
// included. The bounds are shortened for the test.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "commands/dispatcher.hpp"
#include "fakes/account_server.hpp"
#include "fakes/fake_server.hpp"
#include "ghl/client_factory.hpp"
#include "ghl/token_store.hpp"

namespace kz::ghl {
namespace {

using fakes::Reply;

struct BoundedRig {
  fakes::FakeAccountServer account;
  fakes::FakeServer crm;
  runtime::StateRegistry state;

  BoundedRig() {
    CrmSettings s{crm.base_url(), {}, std::chrono::seconds(15), std::chrono::seconds(60)};
    s.total_timeout = std::chrono::milliseconds(500);
    s.max_body = 4096;
    state.manage(std::make_shared<GhlClientFactory>(
        std::make_shared<TokenStore>(account.base_url(), "fake-session-token"), std::move(s)));
  }
  commands::Outcome run(const char* name, const char* args) {
    commands::Call call{name, *json::parse(args), commands::Reply()};
    return commands::Dispatcher::run(*commands::find_command(name), call, state, nullptr);
  }
};

constexpr const char* kUpload =
    R"({"locationId":"loc-1","conversationId":"c1","contactId":"k1","files":[)"
    R"({"fileName":"a.txt","mimeType":"text/plain","dataBase64":"QQ==","size":1}]})";

TEST(CrmBounds, ATricklingCrmEndsAtTheDeadline) {
  BoundedRig rig;
  Reply trickle = Reply::json(R"({"conversations":[],"total":0})" + std::string(200, ' '));
  trickle.trickle = std::chrono::milliseconds(40);
  rig.crm.on("GET", "/conversations/search", trickle);
  rig.crm.on("POST", "/conversations/messages/upload", trickle);
  rig.crm.on("GET", "/conversations/messages/m1/locations/loc-1/recording", trickle);
  struct Case {
    const char* name;
    const char* args;
  } cases[] = {
      {"search_conversations", R"({"locationId":"loc-1"})"},
      {"upload_file_attachments", kUpload},
      {"download_recording", R"({"locationId":"loc-1","messageId":"m1"})"},
  };
  for (const auto& c : cases) {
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
  for (const char* name : {"search_conversations", "upload_file_attachments", "download_recording"}) {
    const char* args = std::string_view(name) == "upload_file_attachments" ? kUpload
                       : std::string_view(name) == "download_recording" ? R"({"locationId":"loc-1","messageId":"m1"})"
                                                                         : R"({"locationId":"loc-1"})";
    EXPECT_EQ(rig.run(name, args), commands::Outcome::failure("Network error: the answer is larger than 4096 bytes"))
        << name;
  }
  // Within the bound all is as before.
  rig.crm.on("GET", "/conversations/search", Reply::json(R"({"conversations":[],"total":0})"));
  EXPECT_TRUE(rig.run("search_conversations", R"({"locationId":"loc-1"})").ok);
}

}  // namespace
}  // namespace kz::ghl
