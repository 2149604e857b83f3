// Provider detection against the fake servers; the two default addresses are
// pointed at them (or at ports nothing listens on) for the test.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "ai/command_harness.hpp"
#include "fakes/ai_fake_servers.hpp"

namespace kz::ai {
namespace {

using fakes::AiFakeKind;
using fakes::AiFakeRaw;
using fakes::AiFakeServer;
using testing::CommandHarness;
using testing::ScopedEnv;

// Builds a base address on a port that `fakes::unused_port` gives, where nothing listens, so a
// probe sent there gets no answer and that provider reads as not running.
std::string nowhere() { return "http://127.0.0.1:" + std::to_string(fakes::unused_port()); }

std::string detect(const std::string& lm_studio_url, const std::string& ollama_url) {
  // Both variables are set before the harness is built, and the harness is destroyed first, so the
  // command sees the test addresses for its whole run. `ok` records a failure if the command
  // fails, so detection must succeed even when no server answers.
  ScopedEnv a("KZ_AI_LMSTUDIO_URL", lm_studio_url), b("KZ_AI_OLLAMA_URL", ollama_url);
  CommandHarness h;
  return h.ok("ai_detect_providers");
}

// Builds a raw answer with only status and body set; headers, delays and hooks are left at their
// defaults.
AiFakeRaw raw(int status, std::string body) {
  AiFakeRaw r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// A provider that is not running is reported with an empty models array, not null.
const std::string kLmOff = R"({"provider":"lm-studio","running":false,"models":[]})";
const std::string kOllamaOff = R"({"provider":"ollama","running":false,"models":[]})";

TEST(Detect, NeitherServerRunning) {
  // The result is a two-element array in a fixed order, LM Studio first and Ollama second, even
  // when neither answers.
  EXPECT_EQ(detect(nowhere(), nowhere() + "/v1"), "[" + kLmOff + "," + kOllamaOff + "]");
}

TEST(Detect, BothRunningListTheirModelsInTheServersOrder) {
  AiFakeServer lm(AiFakeKind::LmStudio), ollama(AiFakeKind::Ollama);
  lm.set_models({"b-model", "a-model"});
  // Duplicate and empty names are passed through as the server gave them, and the server's order
  // is kept rather than sorted.
  ollama.set_models({"gemma4:e4b", "gemma4:e4b", ""});
  EXPECT_EQ(detect(lm.base_url(), ollama.base_url()),
            R"([{"provider":"lm-studio","running":true,"models":["b-model","a-model"]},)"
            R"({"provider":"ollama","running":true,"models":["gemma4:e4b","gemma4:e4b",""]}])");
  // LM Studio gets exactly one probe, a GET of `/v1/models` with no authorization header.
  auto probes = lm.requests();
  ASSERT_EQ(probes.size(), 1u);
  EXPECT_EQ(probes[0].method, "GET");
  EXPECT_EQ(probes[0].path, "/v1/models");
  EXPECT_EQ(probes[0].header("authorization"), std::nullopt);
  EXPECT_EQ(ollama.requests().at(0).path, "/api/tags");
}

// The order of the array does not depend on which provider answered.
TEST(Detect, OnlyOllamaRunningStillListsLmStudioFirst) {
  AiFakeServer ollama(AiFakeKind::Ollama);
  EXPECT_EQ(detect(nowhere(), ollama.base_url()),
            "[" + kLmOff + R"(,{"provider":"ollama","running":true,"models":[]}])");
}

// A redirect is never followed, even to a list that would read well: that
// provider counts as not running.
TEST(Detect, ARedirectMeansNotRunning) {
  // The redirect targets would answer with a valid list naming "moved", so a followed redirect
  // would show up as running with that model.
  AiFakeServer real_ollama(AiFakeKind::Ollama), real_lm(AiFakeKind::LmStudio);
  real_ollama.set_models_raw(raw(200, R"({"models":[{"name":"moved"}]})"));
  real_lm.set_models_raw(raw(200, R"({"data":[{"id":"moved"}]})"));
  AiFakeServer ollama(AiFakeKind::Ollama), lm(AiFakeKind::LmStudio);
  // The same two redirecting servers are reused; each round replaces their answer and builds a new
  // harness inside `detect`.
  for (int status : {301, 302, 307, 308}) {
    AiFakeRaw to_ollama = raw(status, "");
    to_ollama.headers = {{"Location", real_ollama.base_url() + "/api/tags"}};
    ollama.set_models_raw(to_ollama);
    AiFakeRaw to_lm = raw(status, "");
    to_lm.headers = {{"Location", real_lm.base_url() + "/v1/models"}};
    lm.set_models_raw(to_lm);
    EXPECT_EQ(detect(lm.base_url() + "/v1", ollama.base_url()), "[" + kLmOff + "," + kOllamaOff + "]") << status;
  }
  // The targets got no request at all, so the redirect was refused rather than followed and then
  // rejected.
  EXPECT_TRUE(real_ollama.requests().empty());
  EXPECT_TRUE(real_lm.requests().empty());
}

TEST(Detect, UnexpectedAnswersMeanNotRunning) {
  struct Case {
    const char* name;
    AiFakeKind kind;
    AiFakeRaw answer;
    bool running;
  };
  // A 2 s wait before the answer must count as too late, so detection has to stop waiting sooner
  // than that.
  AiFakeRaw slow_head = raw(200, R"({"models":[]})");
  slow_head.delay = std::chrono::milliseconds(2000);
  // This answer stalls partway through the body, so a status line that arrives in time is not
  // enough; the whole body has to arrive in time as well.
  AiFakeRaw slow_body = raw(200, R"({"data":[{"id":"a"}],"object":"list"})");
  slow_body.stall_after = 5;
  // A 299 with a well-formed list counts as running, while a 204, a 302 or a 404 does not. A
  // single list entry without its name field, or with an id that is a number, rejects the whole
  // answer rather than being skipped.
  const Case cases[] = {
      {"ollama 404", AiFakeKind::Ollama, raw(404, R"({"error":"x"})"), false},
      {"ollama 500", AiFakeKind::Ollama, raw(500, R"({"models":[]})"), false},
      {"ollama 302", AiFakeKind::Ollama, raw(302, R"({"models":[]})"), false},
      {"ollama 204", AiFakeKind::Ollama, raw(204, ""), false},
      {"ollama 299", AiFakeKind::Ollama, raw(299, R"({"models":[{"name":"x","size":1}]})"), true},
      {"ollama models null", AiFakeKind::Ollama, raw(200, R"({"models":null})"), false},
      {"ollama name missing", AiFakeKind::Ollama, raw(200, R"({"models":[{"name":"a"},{"model":"b"}]})"), false},
      {"ollama answers too late", AiFakeKind::Ollama, slow_head, false},
      {"lm studio not JSON", AiFakeKind::LmStudio, raw(200, "<html>LM Studio</html>"), false},
      {"lm studio id missing", AiFakeKind::LmStudio, raw(200, R"({"data":[{"id":"a"},{"object":"model"}]})"), false},
      {"lm studio id a number", AiFakeKind::LmStudio, raw(200, R"({"data":[{"id":1}]})"), false},
      {"lm studio trailing text", AiFakeKind::LmStudio, raw(200, R"({"data":[]} x)"), false},
      {"lm studio body too slow", AiFakeKind::LmStudio, slow_body, false},
  };
  // Each case gets a fresh server, and the other provider is pointed at a dead port.
  for (const auto& c : cases) {
    AiFakeServer server(c.kind);
    server.set_models_raw(c.answer);
    std::string result =
        c.kind == AiFakeKind::Ollama ? detect(nowhere(), server.base_url()) : detect(server.base_url(), nowhere());
    auto parsed = json::parse(result);
    ASSERT_TRUE(parsed.ok()) << result;
    // The entry is picked by its fixed position: LM Studio at index 0 and Ollama at index 1.
    const auto& entry = parsed->as_array().at(c.kind == AiFakeKind::Ollama ? 1 : 0);
    EXPECT_EQ(entry.find("running")->as_bool(), c.running) << c.name;
    // A provider that is not running never lists models, even when its body named some, as in the
    // "name missing" case.
    if (!c.running) {
      EXPECT_TRUE(entry.find("models")->as_array().empty()) << c.name;
    }
  }
}

TEST(Detect, BothProbesRunAtTheSameTime) {
  // Each server holds its answer until both probes have arrived (at most 3 s).
  // Probes made one after the other would leave the first to run out of time.
  struct Rendezvous {
    std::mutex mu;
    std::condition_variable cv;
    int arrived = 0;
    // Each arrival wakes any waiter, then waits until two have arrived. The 3 s cap lets a lone
    // probe be answered anyway, so a broken test fails on its result instead of hanging.
    void arrive_and_wait() {
      std::unique_lock lock(mu);
      ++arrived;
      cv.notify_all();
      cv.wait_for(lock, std::chrono::seconds(3), [this] { return arrived >= 2; });
    }
  };
  // The callback is copied into both answers, so shared ownership keeps the rendezvous alive for
  // as long as any copy of it exists.
  auto meet = std::make_shared<Rendezvous>();
  AiFakeServer lm(AiFakeKind::LmStudio), ollama(AiFakeKind::Ollama);
  AiFakeRaw lm_answer = raw(200, R"({"data":[{"id":"l"}]})");
  AiFakeRaw ollama_answer = raw(200, R"({"models":[{"name":"o"}]})");
  lm_answer.before_answer = ollama_answer.before_answer = [meet] { meet->arrive_and_wait(); };
  lm.set_models_raw(lm_answer);
  ollama.set_models_raw(ollama_answer);
  // With probes made one after the other, the first would wait 3 s for a second probe that cannot
  // start until it ends. That is longer than the 2 s already shown to be too late, so it would
  // read as not running.
  EXPECT_EQ(
      detect(lm.base_url(), ollama.base_url()),
      R"([{"provider":"lm-studio","running":true,"models":["l"]},{"provider":"ollama","running":true,"models":["o"]}])");
}

}  // namespace
}  // namespace kz::ai
