#include "platform/foundation/ProcessReset.h"

#include <mutex>
#include <vector>

#include "platform/foundation/ClockState.h"

namespace foundation {

namespace {

std::mutex& hookLock() {
  static std::mutex* lock = new std::mutex;  // never destroyed: hooks may be added from anywhere
  return *lock;
}

std::vector<std::function<void()>>& hooks() {
  static auto* list = new std::vector<std::function<void()>>;
  return *list;
}

}  // namespace

void addResetHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> guard(hookLock());
  hooks().push_back(std::move(hook));
}

void resetProcessState() {
  std::vector<std::function<void()>> list;
  {
    std::lock_guard<std::mutex> guard(hookLock());
    list = hooks();
  }
  for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)();
  detail::clockState().resetToReal();
}

void OncePerProcess::call(const std::function<void()>& fn) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_done) return;
  if (!m_hooked) {
    m_hooked = true;
    addResetHook([this] {
      std::lock_guard<std::mutex> guard(m_lock);
      m_done = false;
    });
  }
  fn();
  m_done = true;
}

}  // namespace foundation
