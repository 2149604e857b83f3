/*
 * Checks a single-value channel whose sender and receiver come from one call. A value crosses
 * threads. Dropping the sender makes recv return nullopt. Dropping the receiver makes send return
 * false. A value sent before recv is kept.
 */
#include "runtime/oneshot.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace kz::runtime {
namespace {

TEST(Oneshot, DeliversOneValueAcrossThreads) {
  auto [tx, rx] = oneshot::channel<std::string>();
  std::thread t([tx = std::move(tx)]() mutable { EXPECT_TRUE(tx.send("token")); });
  EXPECT_EQ(rx.recv(), std::optional<std::string>("token"));
  t.join();
}

TEST(Oneshot, ReceiverLearnsThatTheSenderWasDropped) {
  auto [tx, rx] = oneshot::channel<int>();
  { auto gone = std::move(tx); }
  EXPECT_EQ(rx.recv(), std::nullopt);
}

TEST(Oneshot, SenderLearnsThatTheReceiverIsGone) {
  auto [tx, rx] = oneshot::channel<int>();
  EXPECT_TRUE(tx.receiver_alive());
  { auto gone = std::move(rx); }
  EXPECT_FALSE(tx.receiver_alive());
  EXPECT_FALSE(tx.send(1));
}

TEST(Oneshot, AValueSentBeforeTheWaitIsKept) {
  auto [tx, rx] = oneshot::channel<int>();
  tx.send(7);
  EXPECT_EQ(rx.recv(), std::optional<int>(7));
}

}  // namespace
}  // namespace kz::runtime
