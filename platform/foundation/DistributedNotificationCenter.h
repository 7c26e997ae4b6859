// Notifications between the processes of the login session, carried on the D-Bus session bus.
//
// One signal per notification:
//   path      /com/kavro/DistributedNotificationCenter
//   interface com.kavro.DistributedNotificationCenter
//   signal    Notification(s name, s object, a{ss} userInfo)   -- no object is the empty string.
// Any D-Bus tool can post one, for example (one command line):
//   gdbus emit --session --object-path /com/kavro/DistributedNotificationCenter
//     --signal com.kavro.DistributedNotificationCenter.Notification
//     "KRORecorderCommand" "" "{'message': 'GET STATUS'}"
//
// Every process sees every post, its own included, exactly once: delivery comes from the bus
// only, never as a local short cut. No sender identity is carried. The bus traffic is handled
// on a thread of its own; each observer's callback runs on the run loop of the thread that
// added it (in every run loop mode), so a program's main thread must run its loop.
//
// Without a session bus the center stays silent: posts go nowhere and observers never fire.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace foundation {

class DistributedNotificationCenter {
 public:
  using UserInfo = std::map<std::string, std::string>;
  using Callback =
      std::function<void(const std::string& name, const std::string& object, const UserInfo& userInfo)>;

  static constexpr const char* kObjectPath = "/com/kavro/DistributedNotificationCenter";
  static constexpr const char* kInterface = "com.kavro.DistributedNotificationCenter";
  static constexpr const char* kSignal = "Notification";

  // The process-wide center; connects to the session bus on first use.
  static DistributedNotificationCenter& defaultCenter();

  // Observes notifications called `name` (an empty name observes every notification) from any
  // sender. Once this returns, every later post on the bus reaches the observer.
  void addObserver(const void* observer, const std::string& name, Callback callback);
  // Removes every observation of `observer`. Called on the observer's own thread, no callback of
  // it runs afterwards, even for notifications already received.
  void removeObserver(const void* observer);
  // Broadcasts one notification to every observing process. Texts that are not valid UTF-8 are
  // repaired (invalid bytes become U+FFFD), since the bus carries UTF-8 only.
  void post(const std::string& name, const std::string& object = {}, const UserInfo& userInfo = {});

  // False when no session bus could be reached.
  bool isConnected();

  DistributedNotificationCenter(const DistributedNotificationCenter&) = delete;
  DistributedNotificationCenter& operator=(const DistributedNotificationCenter&) = delete;

 private:
  DistributedNotificationCenter();
  ~DistributedNotificationCenter();
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace foundation
