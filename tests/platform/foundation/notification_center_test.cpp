/*
 * Checks how the notification center matches, orders and delivers posts. A post runs the matching
 * handlers before it returns, so the tests compare a call log or counter straight after posting,
 * with no loop or wait. An observation may be narrowed by name and by sender; the addresses of the
 * file's three integers serve as identities and their values are never read. The last test runs
 * posts against registrations on another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/foundation/NotificationCenter.h"

using namespace foundation;

namespace {
int a, b, c;  // observer and sender identities
}  // namespace

TEST(NotificationCenter, DeliversByNameAndSenderInRegistrationOrder) {
  NotificationCenter center;
  std::vector<std::string> calls;
  auto record = [&](std::string who) {
    return [&calls, who](const Notification& n) { calls.push_back(who + ":" + n.name); };
  };
  center.addObserver(&a, "SkypeConnected", record("a"));
  center.addObserver(&b, "", record("b-any"));
  // The fourth argument limits this observation to posts whose sender is &a. Of the three
  // "SkypeConnected" posts below, only the second reaches it; the one without a sender and the one
  // from &b do not.
  center.addObserver(&c, "SkypeConnected", record("c-from-a"), &a);
  center.addObserver(&a, "SkypeDisconnected", record("a"));

  center.post("SkypeConnected");
  center.post("SkypeConnected", {}, {}, &a);
  center.post("SkypeConnected", {}, {}, &b);
  // The catch-all was registered before a's observation of this name, so it is called first: one
  // order holds across named and unnamed observations.
  center.post("SkypeDisconnected");
  EXPECT_EQ(calls, (std::vector<std::string>{"a:SkypeConnected", "b-any:SkypeConnected",                               //
                                             "a:SkypeConnected", "b-any:SkypeConnected", "c-from-a:SkypeConnected",  //
                                             "a:SkypeConnected", "b-any:SkypeConnected",                             //
                                             "b-any:SkypeDisconnected", "a:SkypeDisconnected"}));
}

TEST(NotificationCenter, CarriesObjectAndUserInfo) {
  NotificationCenter center;
  Notification seen;
  center.addObserver(&a, "SkypeIncomingMessage", [&](const Notification& n) { seen = n; });
  center.post("SkypeIncomingMessage", std::string("CALL 12 STATUS RINGING"), Dictionary{{"message", "PING"}}, &b);
  // any_cast succeeds only for the exact stored type and throws otherwise, which is why the post
  // wraps its text in std::string instead of passing a bare literal.
  EXPECT_EQ(std::any_cast<std::string>(seen.object), "CALL 12 STATUS RINGING");
  EXPECT_EQ(seen.userInfo["message"].stringValue(), "PING");
  EXPECT_EQ(seen.sender, &b);
}

TEST(NotificationCenter, RemovesEveryObservationOfAnObjectOrOneName) {
  NotificationCenter center;
  int calls = 0;
  auto count = [&](const Notification&) { ++calls; };
  center.addObserver(&a, "X", count);
  center.addObserver(&a, "Y", count);
  center.addObserver(&b, "X", count);
  center.removeObserver(&a, "X");
  center.post("X");
  center.post("Y");
  EXPECT_EQ(calls, 2);  // b on X, a on Y
  center.removeObserver(&a);
  center.removeObserver(&c);  // never observed: nothing happens
  // Nobody observes "Y" any more, so only the "X" post below counts, through b, taking the total
  // from 2 to 3.
  center.post("Y");
  center.post("X");
  EXPECT_EQ(calls, 3);
}

TEST(NotificationCenter, ObserversMayChangeObservationsDuringDelivery) {
  NotificationCenter center;
  std::vector<std::string> calls;
  center.addObserver(&a, "N", [&](const Notification&) {
    calls.push_back("a");
    center.removeObserver(&b);  // b comes later in this post: it must not be called
    // An observation added during a post takes no part in it: c is missing from the first result
    // and is alone in the second.
    center.addObserver(&c, "N", [&](const Notification&) { calls.push_back("c"); });
    center.removeObserver(&a);  // removing itself while running
  });
  center.addObserver(&b, "N", [&](const Notification&) { calls.push_back("b"); });
  center.post("N");
  EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
  center.post("N");
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "c"}));

  // A post from inside a delivery is delivered at once, inside the outer one.
  calls.clear();
  center.addObserver(&a, "Outer", [&](const Notification&) {
    calls.push_back("outer");
    center.post("N");
    calls.push_back("outer done");
  });
  center.post("Outer");
  EXPECT_EQ(calls, (std::vector<std::string>{"outer", "c", "outer done"}));
}

TEST(NotificationCenter, PostsFromSeveralThreadsWhileObserversComeAndGo) {
  NotificationCenter center;
  std::atomic<int> delivered{0};
  center.addObserver(&a, "Tick", [&](const Notification&) { delivered.fetch_add(1); });
  constexpr int kThreads = 4, kPosts = 2000;
  std::atomic<bool> done{false};
  std::thread churn([&] {
    int round = 0;
    while (!done) {
      center.addObserver(&b, "Tick", [](const Notification&) {});
      center.addObserver(&c, "", [](const Notification&) {});
      // Removal drops all observations of an object, so alternating between b and c keeps the list
      // short although each pass adds both. One of them is still registered when the loop ends,
      // hence the two removals after it.
      center.removeObserver(round++ % 2 ? &b : &c);
    }
    center.removeObserver(&b);
    center.removeObserver(&c);
  });
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&] {
      for (int i = 0; i < kPosts; ++i) center.post("Tick");
    });
  for (auto& t : posters) t.join();
  // Set only after the posters have joined, so that registrations keep changing until the last
  // post is through.
  done = true;
  churn.join();
  // The observation of a is never touched, so each of the 4 * 2000 posts must reach it exactly
  // once: 8000.
  EXPECT_EQ(delivered.load(), kThreads * kPosts);
}
