// One copy of a program per session, on a session bus of the test's own.
#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SingleInstance.h"
#include "tests/support/ProcessSupport.h"

using foundation::SingleInstance;

// The first claim owns the name and hears each reopen on the main run loop; a later claim finds
// it taken. Once the owner goes the name is free again: no one answers, and the next claim owns it.
TEST(SingleInstance, TheFirstClaimOwnsTheNameUntilItGoes) {
  if (!kavro::test::hasSessionBus()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
  kavro::test::PrivateSessionBus bus;
  ASSERT_TRUE(bus.running());
  const std::string name = "com.kavro.SingleInstanceTest";
  int reopens = 0;
  SingleInstance::Claim claim = SingleInstance::Claim::NoBus;
  auto first = SingleInstance::claim(name, [&] { ++reopens; }, claim);
  ASSERT_EQ(claim, SingleInstance::Claim::Owned);
  ASSERT_NE(first, nullptr);

  EXPECT_EQ(SingleInstance::claim(name, [] { ADD_FAILURE() << "a copy that does not own the name"; }, claim), nullptr);
  EXPECT_EQ(claim, SingleInstance::Claim::Taken);
  EXPECT_TRUE(SingleInstance::askToReopen(name));
  EXPECT_TRUE(SingleInstance::askToReopen(name));
  EXPECT_TRUE(foundation::RunLoop::main().runUntil([&] { return reopens == 2; }, foundation::seconds(20)));

  first.reset();
  EXPECT_FALSE(SingleInstance::askToReopen(name));
  const auto next = SingleInstance::claim(name, [] {}, claim);
  EXPECT_EQ(claim, SingleInstance::Claim::Owned);
  EXPECT_NE(next, nullptr);
}

// Without a bus there is nothing to own and nothing to ask: the program runs on its own.
TEST(SingleInstance, WithoutABusThereIsNothingToClaim) {
  SingleInstance::Claim claim = SingleInstance::Claim::Owned;
  EXPECT_EQ(SingleInstance::claim("com.kavro.SingleInstanceTest", [] {}, claim), nullptr);
  EXPECT_EQ(claim, SingleInstance::Claim::NoBus);
  EXPECT_FALSE(SingleInstance::askToReopen("com.kavro.SingleInstanceTest"));
}
