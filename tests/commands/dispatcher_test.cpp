// Argument reading and dispatch, with a table of its own so the tests do not
// depend on which service modules are built.
#include "commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <future>
#include <mutex>
#include <system_error>

namespace demo {
// Nested record argument for the `note` command; `title` is optional, so a missing or null title
// reads as empty and is written back as null.
struct Note {
  std::string body;
  std::optional<std::string> title;
};
// Maps each field to its JSON key. The `note` cases show that a record can also be given as an
// array in field order, as in ["y",null].
constexpr auto describe(kz::json::tag<Note>) {
  using namespace kz::json;
  return record<Note>("Note", field("body", &Note::body), field("title", &Note::title));
}
// Starts at 41 so that a registered instance makes the `counter` command answer 42.
struct Counter {
  int value = 41;
};
}  // namespace demo

namespace kz::commands {
namespace {

// One required field and one optional field for each kind that Args reads: text, 64-bit integer
// and boolean.
struct Echo {
  std::string location_id;
  std::optional<std::string> query;
  std::optional<std::int64_t> limit;
  std::optional<bool> force;
};
// The JSON key "locationId" differs from the member name, so a call that sends "location_id" fails
// as missing the required key.
constexpr auto describe(json::tag<Echo>) {
  return json::record<Echo>("Echo", json::field("locationId", &Echo::location_id), json::field("query", &Echo::query),
                            json::field("limit", &Echo::limit), json::field("force", &Echo::force));
}

// Reads the arguments in this order. The cases show that the first one that cannot be read is the
// one reported, so this order decides which error a call with several bad arguments gets.
Outcome echo(Args& a) {
  Echo e;
  e.location_id = a.text("locationId");
  e.query = a.opt_text("query");
  e.limit = a.opt_i64("limit");
  e.force = a.opt_bool("force");
  return Outcome::success(json::to_json(e));
}
// The answer joins the first note's JSON, a "+" and the length of the list, for example
// {"body":"b","title":"t"}+2 for a two-item `more`.
Outcome note(Args& a) {
  auto n = a.value<demo::Note>("request");
  auto list = a.value<std::vector<demo::Note>>("more");
  return Outcome::success(json::to_json(n) + "+" + std::to_string(list.size()));
}
// Takes the managed object registered for demo::Counter under the argument name "factory". With
// nothing registered, the call fails and the text names both `factory` and `counter`. The answer
// is value + 1, so a default Counter gives 42.
Outcome counter(Args& a) {
  auto& c = a.state<demo::Counter>("factory");
  return respond(Result<std::int64_t, std::string>(c.value + 1));
}
// An error Result becomes a failure whose text is only the error string, with no "invalid args"
// prefix.
Outcome failing(Args&) { return respond(Result<Unit, std::string>(err(std::string("Resource not found.")))); }

// Set by the concurrency test before it dispatches and reset to null afterwards; wait_at_gate
// dereferences it, so the gate command is only called while it is set.
std::barrier<>* gate = nullptr;
// A command pending until the test opens the door, as one waiting for its peer.
std::shared_future<void> door;
// Every call blocks on the shared future until the test fulfils its promise. The id is written as
// a JSON string, so id "7" answers "\"7\"".
Outcome wait_at_door(Args& a) {
  door.wait();
  std::string out;
  json::write_string(out, a.text("id"));
  return Outcome::success(out);
}
// No call passes the barrier until all of its participants arrive. The test can only finish if
// every call runs at the same time; calls run one after another would each wait until the futures
// time out.
Outcome wait_at_gate(Args& a) {
  gate->arrive_and_wait();
  return Outcome::success(json::to_json(a.text("id")));
}

// Entries with no lane use the default one, which the lane cases show is the network lane.
// `local_echo` reuses the echo body on Lane::Local, so the lane tests can tell the two pools
// apart.
constexpr Entry kTable[] = {
    {"echo", &echo},
    {"note", &note},
    {"counter", &counter},
    {"failing", &failing},
    {"wait_at_gate", &wait_at_gate},
    {"wait_at_door", &wait_at_door},
    {"local_echo", &echo, Lane::Local},
};

// The threads of this process, from the kernel's list of its tasks.
std::size_t thread_count() {
  // Each entry in /proc/self/task is one thread of this process, so the count is Linux-only.
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Runs a command synchronously through Dispatcher::run, with no pool and an empty Reply. An
// unknown name fails with the not-found text before the arguments are parsed.
Outcome call(std::string_view name, const char* args_json, const runtime::StateRegistry& state = {}) {
  const Entry* e = find_command(name, kTable);
  if (!e) return Outcome::failure(not_found_text(name));
  auto v = json::parse(args_json);
  EXPECT_TRUE(v.ok()) << args_json;
  // The call takes ownership of the parsed arguments, and its default Reply is never sent to
  // anyone.
  Call c{std::string(name), std::move(*v), Reply()};
  return Dispatcher::run(*e, c, state, nullptr);
}

TEST(Dispatch, ArgumentsByKind) {
  struct Case {
    const char* args;
    Outcome expect;
  };
  // Edge values: the lowest i64 is accepted, one above the highest is an invalid value, 5.0 is
  // refused as floating point even though it is integral, and 1 is not a boolean.
  const Case cases[] = {
      {R"({"locationId":"L1"})", Outcome::success(R"({"locationId":"L1","query":null,"limit":null,"force":null})")},
      {R"({"locationId":"L1","query":"","limit":null,"force":false})",
       Outcome::success(R"({"locationId":"L1","query":"","limit":null,"force":false})")},
      {R"({"locationId":"L1","limit":-9223372036854775808})",
       Outcome::success(R"({"locationId":"L1","query":null,"limit":-9223372036854775808,"force":null})")},
      {R"({"location_id":"L1"})",
       Outcome::failure("invalid args `locationId` for command `echo`: command echo missing required key locationId")},
      {R"({"locationId":null})",
       Outcome::failure("invalid args `locationId` for command `echo`: invalid type: null, expected a string")},
      {R"({"locationId":"L1","limit":"50"})",
       Outcome::failure("invalid args `limit` for command `echo`: invalid type: string \"50\", expected i64")},
      {R"({"locationId":"L1","limit":5.0})",
       Outcome::failure("invalid args `limit` for command `echo`: invalid type: floating point `5.0`, expected i64")},
      {R"({"locationId":"L1","limit":9223372036854775808})",
       Outcome::failure(
           "invalid args `limit` for command `echo`: invalid value: integer `9223372036854775808`, expected i64")},
      {R"({"locationId":"L1","force":1})",
       Outcome::failure("invalid args `force` for command `echo`: invalid type: integer `1`, expected a boolean")},
      // The first argument that cannot be taken is the one reported.
      {R"({"query":5,"limit":"x"})",
       Outcome::failure("invalid args `locationId` for command `echo`: command echo missing required key locationId")},
      {R"({"locationId":"L1","query":5,"limit":"x"})",
       Outcome::failure("invalid args `query` for command `echo`: invalid type: integer `5`, expected a string")},
  };
  // The args text is streamed on failure so the failing case can be found.
  for (const auto& c : cases) EXPECT_EQ(call("echo", c.args), c.expect) << c.args;
}

TEST(Dispatch, RecordAndListArguments) {
  // A record given as an object with only `body` gets a null title, and an empty list counts 0.
  EXPECT_EQ(call("note", R"({"request":{"body":"b"},"more":[]})"), Outcome::success(R"({"body":"b","title":null}+0)"));
  EXPECT_EQ(call("note", R"({"request":["b","t"],"more":[{"body":"x"},["y",null]]})"),
            Outcome::success(R"({"body":"b","title":"t"}+2)"));
  // An error inside a record reports the serde-style message ("missing field") under the outer
  // argument name rather than the "missing required key" form used for top-level arguments.
  EXPECT_EQ(call("note", R"({"request":{"title":"t"},"more":[]})"),
            Outcome::failure("invalid args `request` for command `note`: missing field `body`"));
  EXPECT_EQ(
      call("note", R"({"request":"b","more":[]})"),
      Outcome::failure("invalid args `request` for command `note`: invalid type: string \"b\", expected struct Note"));
  // The second list item has a non-string body, so the whole `more` argument fails.
  EXPECT_EQ(call("note", R"({"request":{"body":"b"},"more":[{"body":"x"},{"body":1}]})"),
            Outcome::failure("invalid args `more` for command `note`: invalid type: integer `1`, expected a string"));
  EXPECT_EQ(call("note", R"({"request":{"body":"b"},"more":{}})"),
            Outcome::failure("invalid args `more` for command `note`: invalid type: map, expected a sequence"));
}

// A bytes payload has no keys, so the first argument read (locationId) is the one that fails.
TEST(Dispatch, BytesPayloadsAreRefusedPerArgument) {
  const Entry* e = find_command("echo", kTable);
  Call c{"echo", Bytes{1, 2, 3}, Reply()};
  EXPECT_EQ(Dispatcher::run(*e, c, {}, nullptr),
            Outcome::failure("invalid args `locationId` for command `echo`: command echo expected a value for key "
                             "locationId but the IPC call used a bytes payload"));
}

// Calls `counter` before and after the Counter is registered, then checks that a command body's
// own error passes through as its text.
TEST(Dispatch, StateArgumentsAndBodyFailures) {
  runtime::StateRegistry state;
  Outcome missing = call("counter", "{}", state);
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.text.find("`factory`"), std::string::npos);
  EXPECT_NE(missing.text.find("`counter`"), std::string::npos);
  ASSERT_TRUE(state.manage(std::make_shared<demo::Counter>()));
  // The registry keeps at most one object per type; the second manage returns false and the first
  // stays.
  EXPECT_FALSE(state.manage(std::make_shared<demo::Counter>())) << "a second object of one type is refused";
  EXPECT_EQ(call("counter", "{}", state), Outcome::success("42"));
  EXPECT_EQ(call("failing", "{}"), Outcome::failure("Resource not found."));
}

TEST(Dispatch, NamesMatchExactly) {
  // Matching is exact: case, spaces and prefixes are not normalised, and an empty name finds
  // nothing.
  for (const char* name : {"Echo", "echo ", " echo", "ech", "echoo", ""}) {
    EXPECT_EQ(find_command(name, kTable), nullptr) << name;
  }
  EXPECT_NE(find_command("echo", kTable), nullptr);
  // The name is inserted verbatim, so its trailing space yields two spaces before "not".
  EXPECT_EQ(not_found_text("get_me "), "Command get_me  not found");
}

TEST(Dispatch, CallsRunConcurrentlyOnThePoolAndEachGetsItsOwnAnswer) {
  constexpr int kCalls = 16;
  std::barrier<> all(kCalls);
  gate = &all;
  // Built with 1, yet all 16 gate calls must run at once, so the pool has to grow beyond that
  // number.
  runtime::Pool pool(1);
  runtime::StateRegistry state;
  Dispatcher d(state, nullptr, pool, kTable);
  std::mutex mu;
  std::vector<std::promise<Outcome>> answers(kCalls);
  std::vector<std::future<Outcome>> futures;
  for (auto& p : answers) futures.push_back(p.get_future());
  for (int i = 0; i < kCalls; ++i) {
    auto args = json::parse("{\"id\":\"" + std::to_string(i) + "\"}");
    // The reply captures `answers` by reference, so the vector must outlive every task that can
    // still answer.
    Call c{"wait_at_gate", std::move(*args), Reply([&answers, i](Outcome o) { answers[i].set_value(std::move(o)); })};
    ASSERT_TRUE(d.dispatch(c));
    // A dispatched call hands its reply to the task; the caller's copy is no longer pending.
    EXPECT_FALSE(c.reply.pending()) << "the task owns the call";
  }
  for (int i = 0; i < kCalls; ++i) {
    ASSERT_EQ(futures[i].wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(futures[i].get(), Outcome::success("\"" + std::to_string(i) + "\""));
  }
  int declined_answers = 0;
  // An unknown name makes dispatch return false, and the caller keeps a live reply that it still
  // has to answer.
  Call unknown{"nope", json::Value(), Reply([&](Outcome) { ++declined_answers; })};
  EXPECT_FALSE(d.dispatch(unknown));
  EXPECT_TRUE(unknown.reply.pending()) << "a declined call is left untouched";
  EXPECT_EQ(declined_answers, 0);
  // Cleared so no later test reaches this stack barrier.
  gate = nullptr;
}

TEST(Dispatch, AThousandPendingCallsHoldABoundedNumberOfThreadsAndAllGetAnswers) {
  constexpr int kCalls = 1000;
  constexpr std::size_t kCap = 16;
  std::promise<void> open;
  door = open.get_future().share();
  const std::size_t before = thread_count();
  // The third argument caps the workers: 1000 waiting calls may hold at most 16 threads.
  runtime::Pool pool(1, std::chrono::seconds(30), kCap);
  runtime::StateRegistry state;
  Dispatcher d(state, nullptr, pool, kTable);
  std::vector<std::promise<Outcome>> answers(kCalls);
  for (int i = 0; i < kCalls; ++i) {
    auto args = json::parse("{\"id\":\"" + std::to_string(i) + "\"}");
    Call c{"wait_at_door", std::move(*args), Reply([&answers, i](Outcome o) { answers[i].set_value(std::move(o)); })};
    ASSERT_TRUE(d.dispatch(c));
  }
  EXPECT_LE(thread_count(), before + kCap);
  EXPECT_EQ(pool.workers(), kCap);
  // Polls for up to about 3 s until only the calls without a worker remain queued, 1000 − 16 =
  // 984.
  for (int i = 0; i < 3000 && pool.queued() > kCalls - kCap; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(pool.queued(), kCalls - kCap) << "the rest wait in the queue";
  // Releases every waiting call; each one, queued or running, must then answer with its own id.
  open.set_value();
  for (int i = 0; i < kCalls; ++i) {
    auto f = answers[i].get_future();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready) << i;
    EXPECT_EQ(f.get(), Outcome::success("\"" + std::to_string(i) + "\""));
  }
  EXPECT_LE(thread_count(), before + kCap);
}

TEST(Dispatch, ACallWhoseTaskCannotStartIsAnsweredWithAnError) {
  // With a starter that throws, no worker can start; dispatch still accepts the call.
  runtime::Pool pool(0, std::chrono::seconds(30), 4, [](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  runtime::StateRegistry state;
  Dispatcher d(state, nullptr, pool, kTable);
  std::vector<Outcome> got;
  Call c{"echo", *json::parse(R"({"locationId":"L1"})"), Reply([&](Outcome o) { got.push_back(std::move(o)); })};
  ASSERT_TRUE(d.dispatch(c));
  // The reply has already been sent by the time dispatch returns, with the not-started text.
  EXPECT_EQ(got,
            (std::vector<Outcome>{Outcome::failure("Command echo could not be started: no thread is free to run it")}));

  // Per lane: a call in the lane that cannot start a thread is answered so,
  // and the other lane still runs its calls.
  const runtime::ThreadStarter refuse = [](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  struct Case {
    bool local_fails, network_fails;
    const char* command;
    Outcome expect;
  };
  const Outcome echoed = Outcome::success(R"({"locationId":"L1","query":null,"limit":null,"force":null})");
  const Case cases[] = {
      {true, false, "local_echo", Outcome::failure(not_started_text("local_echo"))},
      {true, false, "echo", echoed},
      {false, true, "echo", Outcome::failure(not_started_text("echo"))},
      {false, true, "local_echo", echoed},
  };
  for (const Case& k : cases) {
    // Fresh pools for each case; a default ThreadStarter starts threads normally.
    runtime::Pool local(0, std::chrono::seconds(30), 2, k.local_fails ? refuse : runtime::ThreadStarter{});
    runtime::Pool network(0, std::chrono::seconds(30), 2, k.network_fails ? refuse : runtime::ThreadStarter{});
    // Lanes{local, network}: Lane::Local entries go to the first pool and the rest to the second.
    Dispatcher lanes(state, nullptr, Lanes{local, network}, kTable);
    std::promise<Outcome> answer;
    Call call{k.command, *json::parse(R"({"locationId":"L1"})"),
              Reply([&](Outcome o) { answer.set_value(std::move(o)); })};
    ASSERT_TRUE(lanes.dispatch(call));
    auto f = answer.get_future();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready) << k.command;
    EXPECT_EQ(f.get(), k.expect) << k.command << (k.local_fails ? " (local lane fails)" : " (network lane fails)");
  }
}

// The network lane full of one command's calls, each waiting for its peer:
// a local command and another network command are still answered, while
// more calls of the flooding command wait their turn.
TEST(Dispatch, AFloodOfOneNetworkCommandHoldsNoOtherCommand) {
  std::promise<void> open;
  door = open.get_future().share();
  runtime::Pool local(0, std::chrono::seconds(30), 2);
  // Up to 4 workers. The fifth argument limits one command to 3 running calls, as
  // running("wait_at_door") == 3 below confirms, which leaves a worker for other commands.
  runtime::Pool network(0, std::chrono::seconds(30), 4, {}, 3);
  runtime::StateRegistry state;
  Dispatcher d(state, nullptr, Lanes{local, network}, kTable);
  constexpr int kFlood = 20;
  std::vector<std::promise<Outcome>> flood(kFlood);
  for (int i = 0; i < kFlood; ++i) {
    Call c{"wait_at_door", *json::parse("{\"id\":\"" + std::to_string(i) + "\"}"),
           Reply([&flood, i](Outcome o) { flood[i].set_value(std::move(o)); })};
    ASSERT_TRUE(d.dispatch(c));
  }
  struct Probe {
    const char* command;
    const char* args;
    bool answered;  // while the flood waits
  };
  const Probe probes[] = {
      {"local_echo", R"({"locationId":"L1"})", true},
      {"echo", R"({"locationId":"L2"})", true},
      {"wait_at_door", R"({"id":"late"})", false},
  };
  std::vector<std::future<Outcome>> answers;
  // Each reply holds its promise through a shared_ptr, so the late probe's promise stays alive
  // until it is answered after the door opens.
  std::vector<std::shared_ptr<std::promise<Outcome>>> promises;
  for (const Probe& p : probes) {
    auto promise = std::make_shared<std::promise<Outcome>>();
    answers.push_back(promise->get_future());
    Call c{p.command, *json::parse(p.args), Reply([promise](Outcome o) { promise->set_value(std::move(o)); })};
    ASSERT_TRUE(d.dispatch(c));
  }
  for (std::size_t i = 0; i < std::size(probes); ++i) {
    // Calls expected to be answered get 10 s; calls expected to wait are judged after 200 ms.
    const bool ready =
        answers[i].wait_for(std::chrono::milliseconds(probes[i].answered ? 10000 : 200)) == std::future_status::ready;
    EXPECT_EQ(ready, probes[i].answered) << probes[i].command;
  }
  EXPECT_EQ(network.running("wait_at_door"), 3u);
  EXPECT_LE(network.workers(), 4u);
  // Once the door opens, the 20 flood calls and the late probe all finish.
  open.set_value();
  for (auto& p : flood) {
    auto f = p.get_future();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(f.get().ok);
  }
  EXPECT_EQ(answers.back().get(), Outcome::success("\"late\""));
}

TEST(Reply, ADroppedReplyStillAnswersOnce) {
  int answers = 0;
  Outcome last;
  {
    // Destroyed without a send, the reply still calls its handler once, with a failure.
    Reply r([&](Outcome o) {
      ++answers;
      last = std::move(o);
    });
  }
  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(last.ok);
  Reply r([&](Outcome) { ++answers; });
  r.send(Outcome::success("null"));
  // A second send is ignored, so the count rises by one only.
  r.send(Outcome::success("null"));
  EXPECT_EQ(answers, 2);
}

}  // namespace
}  // namespace kz::commands
