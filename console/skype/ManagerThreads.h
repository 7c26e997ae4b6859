// Short-lived threads that each do one piece of work with a Skype manager they hold (the list
// refreshes, the call keys). The threads that have ended are joined when the next one starts, the
// others by joinAll(). A thread lets go of its manager on the main thread: that may be the last
// reference, and the manager's Skype link lives there.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/Thread.h"

namespace kite2 {

class SkypeManager;

class ManagerThreads {
 public:
  void start(std::shared_ptr<SkypeManager> manager, std::function<void(SkypeManager&)> work, const char* name);
  // Returns once every thread started has ended.
  void joinAll();

 private:
  struct Worker {
    foundation::Thread thread;
    std::shared_ptr<std::atomic<bool>> ended;  // set once the thread let go of its manager
  };
  std::mutex m_lock;
  std::vector<Worker> m_workers;
};

}  // namespace kite2
