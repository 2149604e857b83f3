// Drafts, summaries and the chat client through the dispatcher, against the
// fake Ollama and LM Studio servers on loopback.
#include <gtest/gtest.h>

#include "ai/command_harness.hpp"
#include "ai/prompts.hpp"
#include "fakes/ai_fake_servers.hpp"

namespace kz::ai {
namespace {

using fakes::AiFakeKind;
using fakes::AiFakeRaw;
using fakes::AiFakeServer;
using testing::CommandHarness;
using testing::raw_exec;

// Renders `s` as a JSON string literal with the same writer the code under test uses, so expected
// results and request bodies compare byte for byte, escapes included.
std::string quoted(std::string_view s) {
  std::string out;
  json::write_string(out, s);
  return out;
}

// Gives the provider setting's value for a fake kind; any kind other than Ollama is named
// "lm-studio".
const char* kind_name(AiFakeKind k) { return k == AiFakeKind::Ollama ? "ollama" : "lm-studio"; }

// A harness whose settings point at a fake server of the given kind.
struct Wired {
  // `server` is declared before `h`, so it is built first and its base_url() is ready when the
  // body points the settings at it. The default model is the name every expected body and
  // model-mismatch text checks against.
  explicit Wired(AiFakeKind kind, std::string model = "gemma4:e4b") : server(kind) {
    h.set("provider", kind_name(kind));
    h.set("model", model);
    h.set("base_url", server.base_url());
  }
  AiFakeServer server;
  CommandHarness h;
};

// A scripted answer with any status, body and content type; JSON is assumed unless a case says
// otherwise.
AiFakeRaw raw(int status, std::string body, std::string content_type = "application/json") {
  AiFakeRaw r;
  r.status = status;
  r.body = std::move(body);
  r.content_type = std::move(content_type);
  return r;
}

const std::string kDraftArgs =
    R"({"locationId":"loc","conversationId":"conv","contactId":"c1","channel":"SMS","messages":[{"role":"user","content":"Hi \"there\""},["assistant","Hello \u2014 ok"]]})";

// Runs each TEST_P once against the Ollama fake and once against the LM Studio fake, named
// "Ollama" and "LmStudio".
class BothDialects : public ::testing::TestWithParam<AiFakeKind> {};
INSTANTIATE_TEST_SUITE_P(Ai, BothDialects, ::testing::Values(AiFakeKind::Ollama, AiFakeKind::LmStudio),
                         [](const auto& info) {
                           return std::string(info.param == AiFakeKind::Ollama ? "Ollama" : "LmStudio");
                         });

// The stored memory "  Likes mornings \n" reaches the prompt trimmed to "Likes mornings", yet the
// model's reply comes back with its blank lines and spaces untouched.
TEST_P(BothDialects, TheDraftRequestCarriesTheExactPrompt) {
  Wired s(GetParam());
  s.h.ok("ai_update_contact_memory", R"({"locationId":"loc","contactId":"c1","content":"  Likes mornings \n"})");
  s.server.reply("\n  Sure, mornings work.  \n");
  // The prompt's date line is formatted at call time, so the call is bracketed by two clock
  // readings. Either reading's text is accepted if the formatted value changes while the request
  // is built.
  const auto before = std::chrono::system_clock::now();
  EXPECT_EQ(s.h.ok("ai_generate_draft", kDraftArgs), quoted("\n  Sure, mornings work.  \n"));
  const auto after = std::chrono::system_clock::now();

  auto bodies = s.server.chat_bodies();
  ASSERT_EQ(bodies.size(), 1u);
  auto expected = [](const std::string& date_line) {
    return R"({"model":"gemma4:e4b","messages":[{"role":"system","content":)" + quoted(kDraftInstructions) +
           R"(},{"role":"user","content":"What you know about this contact:\nLikes mornings\n\n)" + date_line +
           R"(\nChannel: SMS\n\nConversation so far:\nuser: Hi \"there\"\nassistant: Hello )"
           "\u2014"
           R"( ok"}],"stream":false})";
  };
  EXPECT_TRUE(bodies[0] == expected(format_timestamp(before)) || bodies[0] == expected(format_timestamp(after)))
      << bodies[0];

  // Only the path differs between the dialects; both send JSON and no authorization header.
  auto request = s.server.requests().back();
  EXPECT_EQ(request.path, GetParam() == AiFakeKind::Ollama ? "/api/chat" : "/v1/chat/completions");
  EXPECT_EQ(request.header("content-type"), std::optional<std::string>("application/json"));
  EXPECT_EQ(request.header("accept"), std::optional<std::string>("*/*"));
  EXPECT_EQ(request.header("authorization"), std::nullopt);
}

// The first reply contains "[Date]", so a second request follows. It repeats the system and user
// turns unchanged, then adds the bracketed reply as an assistant turn and the correction as a user
// turn: 2 + 2 = 4 messages. The second reply is returned.
TEST_P(BothDialects, ABracketedDraftGetsOneCorrectiveTurn) {
  Wired s(GetParam());
  s.server.reply("We'll see you on [Date].");
  s.server.reply("I'll confirm the date shortly.");
  EXPECT_EQ(s.h.ok("ai_generate_draft", kDraftArgs), quoted("I'll confirm the date shortly."));

  auto bodies = s.server.chat_bodies();
  ASSERT_EQ(bodies.size(), 2u);
  auto first = json::parse(bodies[0]);
  auto second = json::parse(bodies[1]);
  ASSERT_TRUE(first.ok() && second.ok());
  const auto& prompt = first->find("messages")->as_array();
  const auto& retry = second->find("messages")->as_array();
  ASSERT_EQ(retry.size(), 4u);
  EXPECT_EQ(retry[0], prompt[0]);
  EXPECT_EQ(retry[1], prompt[1]);  // same date line, same memory
  EXPECT_EQ(json::to_json(retry[2]), R"({"content":"We'll see you on [Date].","role":"assistant"})");
  EXPECT_EQ(retry[3].find("role")->as_string(), "user");
  EXPECT_EQ(retry[3].find("content")->as_string(), kDraftCorrection);
  // The corrective body still begins with the model key, the same as the first request.
  EXPECT_EQ(bodies[1].substr(0, 22), R"({"model":"gemma4:e4b",)");
}

// The second reply "] still [" forms no bracketed pair but still counts as a placeholder, so stray
// brackets alone are enough. After two tries the command gives up: exactly 2 requests, no third.
TEST_P(BothDialects, APlaceholderTwiceFailsTheDraft) {
  Wired s(GetParam());
  s.server.reply("Hi [Client Name]");
  s.server.reply("] still [");
  EXPECT_EQ(s.h.fails("ai_generate_draft", kDraftArgs),
            "Couldn't produce a clean draft \u2014 it kept including a placeholder like [Date] instead of a real "
            "answer. Try again, or write this reply yourself.");
  EXPECT_EQ(s.server.chat_bodies().size(), 2u);
}

// When the corrective turn is answered by another model, that turn's own model-mismatch error is
// reported, not the placeholder failure.
TEST_P(BothDialects, AFailedCorrectiveTurnReportsItsOwnError) {
  Wired s(GetParam());
  s.server.reply("[x]");
  const std::string other = GetParam() == AiFakeKind::Ollama
                                ? R"({"model":"llama3","message":{"role":"assistant","content":"fine"}})"
                                : R"({"model":"llama3","choices":[{"message":{"role":"assistant","content":"fine"}}]})";
  s.server.reply_raw(raw(200, other));
  EXPECT_EQ(s.h.fails("ai_generate_draft", kDraftArgs),
            "'gemma4:e4b' isn't loaded \u2014 the response came from 'llama3' instead. Load 'gemma4:e4b' in your AI "
            "provider, or pick a different model in Settings.");
}

// Chat answers and how each ends the command.
struct AnswerCase {
  // One scripted answer: the label printed on failure, the status and body the fake returns, and
  // the text and outcome the command must give.
  const char* name;
  int status;
  std::string body;
  std::string result;  // the reply (JSON) or the error text
  bool ok;
};

// Success needs a 2xx status (201 and 299 pass, 300 fails). The model name must match exactly: a
// trailing blank or a capital letter fails. A model mismatch outranks an empty choice list. Only
// the first choice is used, but a null content in any choice, a duplicate key, a second value or
// invalid UTF-8 in the reply fails the whole decode.
TEST(ChatClient, LmStudioAnswers) {
  const std::string choice = R"({"message":{"role":"assistant","content":"hi"}})";
  const AnswerCase cases[] = {
      {"extra keys", 200, R"({"id":"x","model":"gemma4:e4b","usage":{"a":1},"choices":[)" + choice + "]}", "\"hi\"",
       true},
      {"later choices ignored", 200,
       R"({"model":"gemma4:e4b","choices":[)" + choice + R"(,{"message":{"role":"assistant","content":"no"}}]})",
       "\"hi\"", true},
      {"201", 201, R"({"model":"gemma4:e4b","choices":[)" + choice + "]}", "\"hi\"", true},
      {"299", 299, R"({"model":"gemma4:e4b","choices":[)" + choice + "]}", "\"hi\"", true},
      {"trailing white space", 200, R"({"model":"gemma4:e4b","choices":[)" + choice + "]}\n\t ", "\"hi\"", true},
      {"no choices", 200, R"({"model":"gemma4:e4b","choices":[]})", "Decoding failure: response had no choices", false},
      {"no choices, other model", 200, R"({"model":"qwen","choices":[]})",
       "'gemma4:e4b' isn't loaded \u2014 the response came from 'qwen' instead. Load 'gemma4:e4b' in your AI "
       "provider, or pick a different model in Settings.",
       false},
      {"trailing blank in model", 200, R"({"model":"gemma4:e4b ","choices":[)" + choice + "]}",
       "'gemma4:e4b' isn't loaded \u2014 the response came from 'gemma4:e4b ' instead. Load 'gemma4:e4b' in your AI "
       "provider, or pick a different model in Settings.",
       false},
      {"upper case in model", 200, R"({"model":"Gemma4:e4b","choices":[)" + choice + "]}",
       "'gemma4:e4b' isn't loaded \u2014 the response came from 'Gemma4:e4b' instead. Load 'gemma4:e4b' in your AI "
       "provider, or pick a different model in Settings.",
       false},
      {"a later choice with null content", 200,
       R"({"model":"gemma4:e4b","choices":[)" + choice + R"(,{"message":{"role":"assistant","content":null}}]})",
       "Decoding failure: error decoding response body", false},
      {"null model", 200, R"({"model":null,"choices":[]})", "Decoding failure: error decoding response body", false},
      {"model twice", 200, R"({"model":"gemma4:e4b","model":"gemma4:e4b","choices":[]})",
       "Decoding failure: error decoding response body", false},
      {"empty body", 200, "", "Decoding failure: error decoding response body", false},
      {"html", 200, "<html><body>LM Studio</body></html>", "Decoding failure: error decoding response body", false},
      {"two values", 200, R"({"model":"gemma4:e4b","choices":[)" + choice + "]} {}",
       "Decoding failure: error decoding response body", false},
      {"invalid UTF-8 in the reply", 200,
       "{\"model\":\"gemma4:e4b\",\"choices\":[{\"message\":{\"role\":\"assistant\",\"content\":\"a\xff\"}}]}",
       "Decoding failure: error decoding response body", false},
      {"500 without body", 500, "", "HTTP 500: no body", false},
      {"404 with a short error", 404, R"({"error":"model not found"})", R"(HTTP 404: {"error":"model not found"})",
       false},
      {"invalid UTF-8 in an error", 400, "bad \xff\xfe end \xe2\x82", "HTTP 400: bad \uFFFD\uFFFD end \uFFFD", false},
      {"300", 300, "choose", "HTTP 300: choose", false},
      // A peer's text is repeated only in part: its first 1000 bytes.
      {"a 5 MB error", 500, std::string(5 << 20, 'x'), "HTTP 500: " + std::string(1000, 'x') + "\u2026", false},
      {"a long error cut inside a character", 503, std::string(999, 'x') + "\u20ac" + std::string(5000, 'y'),
       "HTTP 503: " + std::string(999, 'x') + "\u2026", false},
      {"a long error of invalid bytes", 500, std::string(400, 'x') + std::string(5000, '\xff'),
       "HTTP 500: " + std::string(400, 'x') +
           [] {
             // 400 'x' bytes plus 200 replacement characters of 3 bytes each is 400 + 600 = 1000
             // bytes. So the invalid bytes are replaced before the 1000-byte cut, and the limit
             // counts the replaced text.
             std::string r;
             for (int i = 0; i < 200; ++i) r += "\uFFFD";
             return r;
           }() +
           "\u2026",
       false},
      {"a 5 MB model name", 200, R"({"model":")" + std::string(5 << 20, 'q') + R"(","choices":[]})",
       "'gemma4:e4b' isn't loaded \u2014 the response came from '" + std::string(100, 'q') +
           "\u2026' instead. Load 'gemma4:e4b' in your AI provider, or pick a different model in Settings.",
       false},
  };
  // A fresh server and harness for each case, so one case's queued reply or stored state never
  // reaches the next.
  for (const auto& c : cases) {
    Wired s(AiFakeKind::LmStudio);
    s.server.reply_raw(raw(c.status, c.body));
    auto o = s.h.call("ai_generate_draft", kDraftArgs);
    EXPECT_EQ(o.ok, c.ok) << c.name;
    EXPECT_EQ(o.text, c.result) << c.name;
  }
}

// Ollama's answer needs a message with a role; unknown keys and a null "images" are ignored. The
// content "\nhi\n" is returned as is, shown here JSON-escaped.
TEST(ChatClient, OllamaAnswers) {
  const AnswerCase cases[] = {
      {"extra keys", 200,
       R"({"model":"gemma4:e4b","created_at":"x","message":{"role":"assistant","content":"\nhi\n","images":null},"done":true})",
       "\"\\nhi\\n\"", true},
      {"no role", 200, R"({"model":"gemma4:e4b","message":{"content":"hi"}})",
       "Decoding failure: error decoding response body", false},
      {"no message", 200, R"({"model":"gemma4:e4b","done":true})", "Decoding failure: error decoding response body",
       false},
      {"other model", 200, R"({"model":"gemma4","message":{"role":"assistant","content":"hi"}})",
       "'gemma4:e4b' isn't loaded \u2014 the response came from 'gemma4' instead. Load 'gemma4:e4b' in your AI "
       "provider, or pick a different model in Settings.",
       false},
      {"503 without body", 503, "", "HTTP 503: no body", false},
  };
  for (const auto& c : cases) {
    Wired s(AiFakeKind::Ollama);
    s.server.reply_raw(raw(c.status, c.body));
    auto o = s.h.call("ai_generate_draft", kDraftArgs);
    EXPECT_EQ(o.ok, c.ok) << c.name;
    EXPECT_EQ(o.text, c.result) << c.name;
  }
}

// The body stops after 10 bytes. With 200 the error is the HTTP client's own decoding description,
// not the reader's generic text; with 500 the partial body counts as none.
TEST(ChatClient, ABodyCutShortIsADecodingFailureOrAnErrorWithoutBody) {
  for (int status : {200, 500}) {
    Wired s(AiFakeKind::LmStudio);
    AiFakeRaw cut =
        raw(status, R"({"model":"gemma4:e4b","choices":[{"message":{"role":"assistant","content":"hi"}}]})");
    cut.cut_after = 10;
    s.server.reply_raw(cut);
    std::string text = s.h.fails("ai_generate_draft", kDraftArgs);
    if (status == 200) {
      // The HTTP client's own description, not the reader's.
      EXPECT_EQ(text.rfind("Decoding failure: ", 0), 0u) << text;
      EXPECT_EQ(text.find("error decoding response body"), std::string::npos) << text;
    } else {
      EXPECT_EQ(text, "HTTP 500: no body");
    }
  }
}

// The 302 is reported as an error with its body. The second queued reply is never fetched, so the
// server sees one request.
TEST(ChatClient, ARedirectIsNotFollowed) {
  Wired s(AiFakeKind::Ollama);
  AiFakeRaw moved = raw(302, "moved", "text/plain");
  moved.headers = {{"Location", s.server.base_url() + "/api/chat"}};
  s.server.reply_raw(moved);
  s.server.reply("followed");
  EXPECT_EQ(s.h.fails("ai_generate_draft", kDraftArgs), "HTTP 302: moved");
  EXPECT_EQ(s.server.requests().size(), 1u);
}

// Proxy variables point at a port with nothing listening. NO_PROXY is emptied so it cannot exempt
// loopback, and the draft succeeds only if the request bypassed the proxy.
TEST(ChatClient, NoProxyIsUsed) {
  Wired s(AiFakeKind::LmStudio);
  // A proxy that is not there would make every proxied request fail.
  const std::string proxy = "http://127.0.0.1:" + std::to_string(fakes::unused_port());
  testing::ScopedEnv http("http_proxy", proxy), all("ALL_PROXY", proxy), none("NO_PROXY", "");
  s.server.reply("direct");
  EXPECT_EQ(s.h.ok("ai_generate_draft", kDraftArgs), "\"direct\"");
}

// Nothing listens on the chosen port, so the refused connection reads as "no provider" for both
// kinds.
TEST(ChatClient, NothingListeningMeansNoProvider) {
  for (const char* kind : {"lm-studio", "ollama"}) {
    CommandHarness h;
    h.set("provider", kind);
    h.set("model", "m");
    h.set("base_url", "http://127.0.0.1:" + std::to_string(fakes::unused_port()));
    EXPECT_EQ(h.fails("ai_generate_draft", kDraftArgs),
              "No local AI provider detected. Start LM Studio or Ollama and try again.")
        << kind;
  }
}

// A local server that takes the request and never answers, or answers its
// head and then nothing, ends at the chat's deadline.
TEST(ChatClient, AHungServerEndsAtTheDeadline) {
  // One pass delays the whole answer by 20 s. The other uses stall_after, so the answer stops
  // partway, as the comment above describes. The 400 ms deadline must end both, the message names
  // that deadline, and the 5 s bound shows the 20 s delay was not waited out.
  for (bool head_first : {false, true}) {
    AiFakeServer server(AiFakeKind::Ollama);
    AiFakeRaw hung = raw(200, R"({"model":"m","message":{"role":"assistant","content":"late"}})");
    if (head_first) hung.stall_after = 3;
    else hung.delay = std::chrono::seconds(20);
    server.reply_raw(hung);
    AiClient client;
    client.provider = AiProvider::Ollama;
    client.base_url = server.base_url();
    client.model = "m";
    client.deadline = std::chrono::milliseconds(400);
    auto start = std::chrono::steady_clock::now();
    auto r = client.chat({ChatMessage{"user", "hi"}});
    ASSERT_FALSE(r.ok()) << head_first;
    EXPECT_EQ(ai_error_text(r.error()), "Network error: the local AI server did not answer within 400 ms")
        << head_first;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
  // Without an explicit deadline a chat may take up to 10 minutes.
  EXPECT_EQ(AiClient{}.deadline, std::chrono::minutes(10));
}

// Told apart by the transport's code, whatever words the library uses.
TEST(ChatClient, TransportFailuresAreJudgedByTheirKind) {
  using net::FailureKind;
  // The message text is only echoed: "Couldn't connect to server" of kind Other gives a plain
  // network error, while the same words of kind Unreachable would give "no provider". TimedOut
  // also counts as no provider, and Deadline names kChatDeadline as "10 minutes".
  struct Case {
    FailureKind kind;
    const char* message;
    const char* text;
  } cases[] = {
      {FailureKind::Unreachable, "Could not connect to server",
       "No local AI provider detected. Start LM Studio or Ollama and try again."},
      {FailureKind::Unreachable, "Couldn't resolve host name",
       "No local AI provider detected. Start LM Studio or Ollama and try again."},
      {FailureKind::TimedOut, "Connection timed out",
       "No local AI provider detected. Start LM Studio or Ollama and try again."},
      {FailureKind::Deadline, "Deadline reached",
       "Network error: the local AI server did not answer within 10 minutes"},
      {FailureKind::Other, "Couldn't connect to server", "Network error: Couldn't connect to server"},
      {FailureKind::TooLarge, "the answer is larger than 64 MiB", "Network error: the answer is larger than 64 MiB"},
  };
  for (const auto& c : cases) {
    net::Failure f{c.message, false, 0, c.kind};
    EXPECT_EQ(ai_error_text(map_transport_error(f, kChatDeadline)), c.text) << c.message;
  }
}

// The stored address is joined to the path as is, so "…/" yields "//api/chat". The fake answers it
// with its own 404 body.
TEST(ChatClient, AStoredBaseAddressKeepsItsTrailingSlash) {
  Wired s(AiFakeKind::Ollama);
  s.h.set("base_url", "http://127.0.0.1:" + std::to_string(s.server.port()) + "/");
  EXPECT_EQ(s.h.fails("ai_generate_draft", kDraftArgs), R"(HTTP 404: {"error":"not found"})");
  ASSERT_EQ(s.server.requests().size(), 1u);
  EXPECT_EQ(s.server.requests()[0].path, "//api/chat");
}

TEST(ChatClient, AddressesOffThisMachineAreRefusedBeforeAnythingIsSent) {
  Wired s(AiFakeKind::Ollama);
  const std::string port = std::to_string(s.server.port());
  const std::string refused[] = {
      "http://192.168.1.20:" + port,
      "http://example.com:" + port,
      "http://127.0.0.1@example.com:" + port,
      "http://localhost.example.com:" + port,
      "http://127.0.0.1.example.com:" + port,
      "http://0x7f.0.0.1:" + port,
      "http://[::ffff:127.0.0.1]:" + port,
      "ftp://127.0.0.1:" + port,
      "127.0.0.1:" + port,
      "",
  };
  for (const auto& url : refused) {
    s.h.set("base_url", url);
    const std::string text =
        "The AI server address must be on this computer (http or https to localhost, 127.0.0.0/8 or [::1]); "
        "the stored base_url setting is refused: " +
        url;
    EXPECT_EQ(s.h.fails("ai_generate_draft", kDraftArgs), text);
    EXPECT_EQ(
        s.h.fails("ai_summarize_conversation", R"({"locationId":"l","conversationId":"v","messages":[["user","x"]]})"),
        text);
  }
  // The check happens before any connection, so the fake never saw a request.
  EXPECT_TRUE(s.server.requests().empty());

  // Accepted: upper-case scheme and host, a trailing slash, any 127.x.y.z, a path with a query,
  // and https to [::1].
  for (const std::string& url :
       {"http://localhost:" + port, "HTTP://LOCALHOST:" + port + "/", "http://127.9.8.7:" + port,
        "http://127.0.0.1:" + port + "/api?x=1", "https://[::1]:" + port})
    EXPECT_TRUE(is_local_address(url)) << url;
}

// Environment overrides that point off this machine are ignored in favour of the built-in
// localhost addresses; a loopback override is taken as given.
TEST(ChatClient, TheDefaultAddressesAreOnThisMachine) {
  {
    testing::ScopedEnv a("KZ_AI_LMSTUDIO_URL", "http://example.com/v1"), b("KZ_AI_OLLAMA_URL", "http://10.0.0.1:1");
    EXPECT_EQ(default_base_url(AiProvider::LmStudio), "http://localhost:1234/v1");
    EXPECT_EQ(default_base_url(AiProvider::Ollama), "http://localhost:11434");
  }
  testing::ScopedEnv a("KZ_AI_LMSTUDIO_URL", "http://127.0.0.1:9/v1");
  EXPECT_EQ(default_base_url(AiProvider::LmStudio), "http://127.0.0.1:9/v1");
}

// A missing provider reads as "no provider" and a missing model as "no model". "Ollama" with no
// model gives the model message, so the missing model is reported before the capitalised provider
// is rejected as unknown. An empty provider is unknown too, and is echoed as empty.
TEST(DraftCommand, SettingsDecideTheClient) {
  const std::tuple<std::optional<const char*>, std::optional<const char*>, const char*> cases[] = {
      {std::nullopt, "m", "No local AI provider detected. Start LM Studio or Ollama and try again."},
      {"ollama", std::nullopt,
       "No model loaded. Load a model in LM Studio (or `ollama pull gemma4:e4b`) to use AI features."},
      {"Ollama", std::nullopt,
       "No model loaded. Load a model in LM Studio (or `ollama pull gemma4:e4b`) to use AI features."},
      {"Ollama", "m", "unknown provider setting: Ollama"},
      {"", "m", "unknown provider setting: "},
  };
  // Each case gets a fresh harness, so only that case's settings are stored.
  for (const auto& [provider, model, text] : cases) {
    CommandHarness h;
    if (provider) h.set("provider", *provider);
    if (model) h.set("model", *model);
    EXPECT_EQ(h.fails("ai_generate_draft", kDraftArgs), text);
    EXPECT_EQ(
        h.fails("ai_summarize_conversation", R"({"locationId":"l","conversationId":"v","messages":[["user","x"]]})"),
        text);
  }
}

// Memory is left out only when memory_enabled is exactly "false" ("False", "" and "true" keep it),
// when contactId is null, or when the contact has no stored memory.
TEST(DraftCommand, MemoryGoesIntoThePromptOnlyWithAContactAndTheSwitchOn) {
  const std::tuple<const char*, std::optional<const char*>, bool> cases[] = {
      // contactId (JSON), memory_enabled, memory in the prompt
      {R"("c1")", std::nullopt, true},  {R"("c1")", "true", true},
      {R"("c1")", "False", true},       {R"("c1")", "", true},
      {R"("c1")", "false", false},      {"null", std::nullopt, false},
      {R"("c2")", std::nullopt, false},  // a contact without memory
  };
  for (const auto& [contact, enabled, present] : cases) {
    Wired s(AiFakeKind::Ollama);
    s.h.ok("ai_update_contact_memory", R"({"locationId":"loc","contactId":"c1","content":"VIP client"})");
    if (enabled) s.h.set("memory_enabled", *enabled);
    s.h.ok("ai_generate_draft", std::string(R"({"locationId":"loc","conversationId":"v","contactId":)") + contact +
                                    R"(,"channel":"Email","messages":[]})");
    auto body = s.server.chat_bodies().at(0);
    EXPECT_EQ(body.find("What you know about this contact:\\nVIP client\\n\\n") != std::string::npos, present)
        << contact << " " << enabled.value_or("(none)");
    // An empty thread leaves only the title line.
    EXPECT_NE(body.find(R"(\nChannel: Email\n\nConversation so far:\n"})"), std::string::npos) << body;
  }
}

// All three list forms give identical request bodies, so extra keys are ignored. Any role text,
// such as "customer", is passed through.
TEST(DraftCommand, ArgumentsAreReadByTheirKinds) {
  Wired s(AiFakeKind::Ollama);
  const std::string head = R"({"locationId":"l","conversationId":"v","channel":"SMS","messages":)";
  // Accepted forms of the message list.
  for (const std::string list :
       {R"([["user","Hi"]])", R"([{"role":"user","content":"Hi"}])", R"([{"content":"Hi","role":"user","extra":1}])"}) {
    s.h.ok("ai_generate_draft", head + list + "}");
  }
  s.h.ok("ai_generate_draft", head + R"([{"role":"customer","content":"x","extra":1}]})");
  auto bodies = s.server.chat_bodies();
  ASSERT_EQ(bodies.size(), 4u);
  EXPECT_EQ(bodies[0], bodies[1]);
  EXPECT_NE(bodies[3].find(R"(Conversation so far:\ncustomer: x")"), std::string::npos);

  // Rejected: wrong array lengths, an object without content, non-string content, a bare string
  // element, an object instead of a list, a missing conversationId or channel, and a numeric
  // contactId.
  const std::pair<std::string, std::string> refused[] = {
      {head + R"([["user"]]})", "messages"},
      {head + R"([["user","Hi","x"]]})", "messages"},
      {head + R"([{"role":"user"}]})", "messages"},
      {head + R"([["user","Hi"],{"role":"user","content":5}]})", "messages"},
      {head + R"([["user","Hi"],"user: Hi"]})", "messages"},
      {head + R"({"role":"user","content":"Hi"}})", "messages"},
      {R"({"locationId":"l","channel":"SMS","messages":[]})", "conversationId"},
      {R"({"locationId":"l","conversationId":"v","messages":[]})", "channel"},
      {R"({"locationId":"l","conversationId":"v","contactId":3,"channel":"SMS","messages":[]})", "contactId"},
  };
  // "invalid args `" is 14 bytes and "` for" 5, so 19 + key length is the prefix that names the
  // rejected key.
  for (const auto& [args, key] : refused)
    EXPECT_EQ(s.h.fails("ai_generate_draft", args).substr(0, 19 + key.size()), "invalid args `" + key + "` for")
        << args;
  // No rejected call reached the server: the count is still the 4 accepted drafts.
  EXPECT_EQ(s.server.chat_bodies().size(), 4u);
}

const std::string kThread3 = R"([["user","When?"],["assistant","Tuesday"],["user","Thanks"]])";
// `extra` is spliced in right after the message list, so it must begin with a comma.
std::string summary_args(const std::string& messages, const std::string& extra = "") {
  return R"({"locationId":"loc","conversationId":"conv","contactId":"c1","messages":)" + messages + extra + "}";
}

// A summary is stored with its count, contact and model. A repeat of the same thread returns the
// stored text without a request unless force is true, and then the row is replaced.
TEST_P(BothDialects, ASummaryIsWrittenStoredAndReusedForTheSameThread) {
  Wired s(GetParam());
  s.server.reply("  Summary one.\n");
  s.server.reply("Summary two.");
  const auto before = std::chrono::system_clock::now();
  EXPECT_EQ(s.h.ok("ai_summarize_conversation", summary_args(kThread3)), quoted("  Summary one.\n"));
  const auto after = std::chrono::system_clock::now();

  auto bodies = s.server.chat_bodies();
  ASSERT_EQ(bodies.size(), 1u);
  auto expected = [](const std::string& date_line) {
    return R"({"model":"gemma4:e4b","messages":[{"role":"system","content":)" + quoted(kSummaryInstructions) +
           R"(},{"role":"user","content":")" + date_line +
           R"(\nConversation to summarize:\nuser: When?\nassistant: Tuesday\nuser: Thanks"}],"stream":false})";
  };
  EXPECT_TRUE(bodies[0] == expected(format_timestamp(before)) || bodies[0] == expected(format_timestamp(after)))
      << bodies[0];

  auto row = s.h.store().get_summary("loc", "conv");
  ASSERT_TRUE(row.ok() && row->has_value());
  EXPECT_EQ((*row)->summary, "  Summary one.\n");
  EXPECT_EQ((*row)->message_count, 3);
  EXPECT_EQ((*row)->contact_id, std::optional<std::string>("c1"));
  EXPECT_EQ((*row)->model_name, std::optional<std::string>("gemma4:e4b"));

  // Same thread, force absent, false or null: the stored text, no request.
  for (const std::string extra : {"", R"(,"force":false)", R"(,"force":null)"})
    EXPECT_EQ(s.h.ok("ai_summarize_conversation", summary_args(kThread3, extra)), quoted("  Summary one.\n"));
  EXPECT_EQ(s.server.chat_bodies().size(), 1u);

  // force true asks again and replaces the row.
  EXPECT_EQ(s.h.ok("ai_summarize_conversation", summary_args(kThread3, R"(,"force":true)")), quoted("Summary two."));
  EXPECT_EQ(s.server.chat_bodies().size(), 2u);
  EXPECT_EQ(s.h.store().get_summary("loc", "conv")->value().summary, "Summary two.");
}

// Same count with an edited text, then one more message: each change forces a new summary, since
// the stored digest no longer matches. The last repeat is served from the store, so 3 requests in
// all.
TEST(SummaryCommand, AChangedThreadIsSummarisedAgain) {
  Wired s(AiFakeKind::Ollama);
  s.server.reply("first");
  s.server.reply("second");
  s.server.reply("third");
  s.h.ok("ai_summarize_conversation", summary_args(kThread3));
  // The same number of messages with other texts: the stored summary is stale.
  const std::string edited = R"([["user","When?"],["assistant","Wednesday"],["user","Thanks"]])";
  EXPECT_EQ(s.h.ok("ai_summarize_conversation", summary_args(edited)), "\"second\"");
  // One more message.
  const std::string longer = R"([["user","When?"],["assistant","Wednesday"],["user","Thanks"],["user","Bye"]])";
  EXPECT_EQ(s.h.ok("ai_summarize_conversation", summary_args(longer)), "\"third\"");
  EXPECT_EQ(s.h.store().get_summary("loc", "conv")->value().message_count, 4);
  EXPECT_EQ(s.h.ok("ai_summarize_conversation", summary_args(longer)), "\"third\"");
  EXPECT_EQ(s.server.chat_bodies().size(), 3u);
}

// The before_answer hook changes the model setting while the chat is running. The row records the
// model that answered, not the new setting, and the write to the store inside the hook succeeds.
TEST(SummaryCommand, TheStoredModelIsTheOneThatAnswered) {
  Wired s(AiFakeKind::Ollama);
  // The user picks another model while the first one is still writing (which
  // also shows the store is not locked during the chat).
  AiFakeRaw answer = raw(200, R"({"model":"gemma4:e4b","message":{"role":"assistant","content":"done"}})");
  answer.before_answer = [&s] { EXPECT_TRUE(s.h.store().set_setting("model", "llama3").ok()); };
  s.server.reply_raw(answer);
  EXPECT_EQ(s.h.ok("ai_summarize_conversation", summary_args(kThread3)), "\"done\"");
  EXPECT_EQ(*s.h.store().get_setting("model"), std::optional<std::string>("llama3"));
  EXPECT_EQ(s.h.store().get_summary("loc", "conv")->value().model_name, std::optional<std::string>("gemma4:e4b"));
}

// A row whose count and digest match needs no provider, model or server at all.
TEST(SummaryCommand, ACachedSummaryNeedsNoServerAndNoSettings) {
  CommandHarness h;
  const std::vector<ChatMessage> thread = {{"user", "When?"}, {"assistant", "Tuesday"}, {"user", "Thanks"}};
  ASSERT_TRUE(h.store().upsert_summary("loc", "conv", "c1", "cached", 3, messages_digest(thread), "m").ok());
  EXPECT_EQ(h.ok("ai_summarize_conversation", summary_args(kThread3)), "\"cached\"");
}

// A row stored without a digest never matches, so it is regenerated once; the new row then serves
// the repeat.
TEST(SummaryCommand, ARowWithoutDigestIsRenewed) {
  Wired s(AiFakeKind::Ollama);
  ASSERT_TRUE(s.h.store().upsert_summary("loc", "conv", "c1", "old", 3, std::nullopt, "m").ok());
  s.server.reply("new");
  EXPECT_EQ(s.h.ok("ai_summarize_conversation", summary_args(kThread3)), "\"new\"");
  EXPECT_EQ(s.h.ok("ai_summarize_conversation", summary_args(kThread3)), "\"new\"");
  EXPECT_EQ(s.server.chat_bodies().size(), 1u);
}

// An empty thread fails even with force true, sends nothing and leaves the existing row untouched.
TEST(SummaryCommand, AnEmptyThreadAsksNoModelAndKeepsTheStoredSummary) {
  Wired s(AiFakeKind::Ollama);
  ASSERT_TRUE(s.h.store().upsert_summary("loc", "conv", "c1", "kept", 0, std::nullopt, "m").ok());
  for (const std::string extra : {"", R"(,"force":true)"})
    EXPECT_EQ(s.h.fails("ai_summarize_conversation", summary_args("[]", extra)),
              "There are no messages to summarize yet.");
  EXPECT_TRUE(s.server.requests().empty());
  EXPECT_EQ(s.h.store().get_summary("loc", "conv")->value().summary, "kept");
}

// Forcing a regeneration with a null contact leaves memory out of the prompt and clears the row's
// contact.
TEST(SummaryCommand, ARegenerationWithoutContactStoresNoContactAndNoMemory) {
  Wired s(AiFakeKind::LmStudio);
  s.h.ok("ai_update_contact_memory", R"({"locationId":"loc","contactId":"c1","content":"VIP"})");
  s.server.reply("with contact");
  s.server.reply("without contact");
  s.h.ok("ai_summarize_conversation", summary_args(kThread3));
  EXPECT_NE(s.server.chat_bodies()[0].find("What you know about this contact:\\nVIP"), std::string::npos);
  s.h.ok("ai_summarize_conversation", R"({"locationId":"loc","conversationId":"conv","contactId":null,"messages":)" +
                                          kThread3 + R"(,"force":true})");
  EXPECT_EQ(s.server.chat_bodies()[1].find("What you know"), std::string::npos);
  auto row = s.h.store().get_summary("loc", "conv");
  EXPECT_EQ((*row)->contact_id, std::nullopt);
  EXPECT_EQ((*row)->summary, "without contact");
}

// A failed chat writes nothing. A database error after a good reply is reported instead of the
// reply. A failure for a new conversation creates no row.
TEST(SummaryCommand, FailuresLeaveTheStoredRowAsItWas) {
  Wired s(AiFakeKind::Ollama);
  s.server.reply("original");
  s.h.ok("ai_summarize_conversation", summary_args(kThread3));

  // The chat fails: nothing is written.
  s.server.reply_raw(raw(500, "overloaded", "text/plain"));
  EXPECT_EQ(s.h.fails("ai_summarize_conversation", summary_args(kThread3, R"(,"force":true)")), "HTTP 500: overloaded");
  EXPECT_EQ(s.h.store().get_summary("loc", "conv")->value().summary, "original");

  // The model answers but the write fails: the caller gets the database's error, not the reply.
  s.server.reply("lost");
  // The trigger aborts every update of the summaries table, so the write after a good reply fails
  // with the trigger's message.
  ASSERT_EQ(raw_exec(s.h.file(),
                     "CREATE TRIGGER keep BEFORE UPDATE ON conversation_summaries BEGIN"
                     " SELECT RAISE(ABORT, 'summary refused'); END;"),
            "");
  EXPECT_EQ(s.h.fails("ai_summarize_conversation", summary_args(kThread3, R"(,"force":true)")),
            "Local database error: summary refused");
  EXPECT_EQ(s.h.store().get_summary("loc", "conv")->value().summary, "original");

  // A chat that fails for a new conversation creates no row.
  s.server.reply_raw(raw(404, ""));
  EXPECT_EQ(s.h.fails("ai_summarize_conversation",
                      R"({"locationId":"loc","conversationId":"fresh","messages":[["user","x"]]})"),
            "HTTP 404: no body");
  EXPECT_EQ(*s.h.store().get_summary("loc", "fresh"), std::nullopt);
}

// A binary value where the summary text belongs makes the cached read fail. The command reports
// the store error instead of asking the model again.
TEST(SummaryCommand, AnUnreadableCachedRowIsAStoreFailure) {
  Wired s(AiFakeKind::Ollama);
  ASSERT_EQ(raw_exec(s.h.file(),
                     "INSERT INTO conversation_summaries VALUES ('loc', 'conv', NULL, x'01', 3, 't', NULL, NULL)"),
            "");
  EXPECT_EQ(s.h.fails("ai_summarize_conversation", summary_args(kThread3)),
            "Local database error: invalid column type BLOB at index 3, expected TEXT (summary)");
  EXPECT_TRUE(s.server.requests().empty());
}

}  // namespace
}  // namespace kz::ai
