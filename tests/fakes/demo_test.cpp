// The demo's seeded fakes answer the whole road: sign-in with the code,
// locations, per-location tokens and the CRM answers of every seeded route.

#include <gtest/gtest.h>

#include "auth/session.hpp"
#include "fakes/account_server.hpp"
#include "fakes/seed.hpp"
#include "ghl/client_factory.hpp"

using namespace kz;

TEST(DemoSeed, ServesTheInbox) {
  std::string error;
  auto seed = fakes::read_seed(KZ_DEMO_SEED, error);
  ASSERT_TRUE(seed) << error;
  ASSERT_GE(seed->account.locations.size(), 2u);
  ASSERT_GE(seed->crm.size(), 10u);
  fakes::FakeAccountServer account(seed->account);
  fakes::FakeServer crm;
  fakes::install_crm_routes(crm, seed->crm);

  auto store = std::make_shared<ghl::TokenStore>(account.base_url());
  auth::AuthState st(store);
  ghl::GhlClientFactory factory(store, ghl::CrmSettings{crm.base_url(), {}, std::chrono::seconds(15), std::chrono::seconds(60)});
  EXPECT_FALSE(auth::verify_sign_in_code(st, "anyone@example.com", "000000").ok());
  auto token = auth::verify_sign_in_code(st, "anyone@example.com", seed->account.code);
  ASSERT_TRUE(token.ok());
  auto locations = auth::list_locations(st);
  ASSERT_TRUE(locations.ok());
  ASSERT_EQ(locations->size(), seed->account.locations.size());
  ASSERT_TRUE(auth::get_me(st).ok());

  for (const auto& loc : locations.value()) {
    auto client = ghl::client_for_location(factory, loc.location_id);
    ASSERT_TRUE(client.ok());
    auto search = ghl::GhlRequest::from_path(net::Method::Get, "/conversations/search");
    search.add_query("locationId", loc.location_id).add_query("limit", "20");
    auto found = ghl::fetch_json<json::Value>(client.value(), search);
    ASSERT_TRUE(found.ok()) << ghl::ghl_error_text(found.error());
    const json::Value* convs = found->find("conversations");
    ASSERT_TRUE(convs && convs->is_array() && !convs->as_array().empty());
    for (const json::Value& c : convs->as_array()) {
      std::string id = c.find("id")->as_string();
      std::string contact = c.find("contactId")->as_string();
      for (std::string path : {"/conversations/" + id + "/messages", "/contacts/" + contact,
                               "/contacts/" + contact + "/notes", "/contacts/" + contact + "/tasks",
                               "/contacts/" + contact + "/appointments"}) {
        auto r = ghl::fetch_json<json::Value>(client.value(), ghl::GhlRequest::create(net::Method::Get, path));
        EXPECT_TRUE(r.ok()) << path << ": " << ghl::ghl_error_text(r.error());
      }
    }
  }
  // Without a CRM token the fake CRM refuses.
  ghl::GhlClient stranger("not-a-crm-token", "x", factory.crm_settings());
  auto refused = ghl::fetch_json<json::Value>(stranger, ghl::GhlRequest::create(net::Method::Get, "/contacts/c-ana"));
  EXPECT_EQ(refused.error(), ghl::GhlError::unauthorized());
}
