// The local notification center: the internal bus of a program. Posting delivers at once, on
// the posting thread, to every matching observation in the order they were added.
//
// Observers may add and remove observations while a post is being delivered, from any thread:
// an observation removed meanwhile is not called any more, one added meanwhile waits for the
// next post. Several threads may post at once.
#pragma once

#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace foundation {

struct Notification {
  std::string name;
  std::any object;
  Dictionary userInfo;
  const void* sender = nullptr;
};

class NotificationCenter {
 public:
  using Callback = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();
  NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // `observer` identifies the observation for removal. An empty name matches every name; a
  // null sender matches every sender (posts name their sender to be told apart).
  void addObserver(const void* observer, std::string name, Callback callback, const void* sender = nullptr);
  // Every observation of the observer, or those for one name.
  void removeObserver(const void* observer);
  void removeObserver(const void* observer, const std::string& name);

  void post(const std::string& name, std::any object = {}, Dictionary userInfo = {}, const void* sender = nullptr);
  void post(const Notification& notification);

 private:
  struct Observation {
    const void* observer;
    std::string name;
    const void* sender;
    Callback callback;
    std::atomic<bool> removed{false};
  };
  using List = std::vector<std::shared_ptr<Observation>>;

  template <class Match>
  void removeWhere(Match match);

  std::mutex m_lock;
  // Replaced whole on every change, so a post only copies a pointer to walk a stable list.
  std::shared_ptr<const List> m_observations;
};

}  // namespace foundation
