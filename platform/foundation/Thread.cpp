#include "platform/foundation/Thread.h"

#include <pthread.h>

#include <memory>
#include <utility>

#include "platform/foundation/ClockState.h"

namespace foundation {

namespace {

// Counts a thread that is about to start as running, before it exists, so that the clock cannot
// jump in the gap between its creation and its first instruction. Returns the clock epoch it
// participates in (0: none).
uint64_t enrolNewThread() {
  auto& s = detail::clockState();
  if (!s.isVirtual.load(std::memory_order_acquire)) return 0;
  std::lock_guard<std::mutex> g(s.mutex);
  s.join();
  return s.epoch.load();
}

std::thread startThread(std::function<void()> fn, const std::string& name,
                        std::shared_ptr<Thread::JoinState> state) {
  const uint64_t epoch = enrolNewThread();
  return std::thread([fn = std::move(fn), epoch, name, state]() {
    if (!name.empty()) pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    detail::t_participantEpoch = epoch;
    fn();
    if (epoch != 0) {
      auto& s = detail::clockState();
      {
        std::lock_guard<std::mutex> g(s.mutex);
        detail::t_participantEpoch = 0;
        state->exited = true;
        // Unless the clock was reset since (nothing to give back then): a joiner waiting for us
        // takes over our place among the running threads, so the clock cannot jump between our
        // end and its wake-up.
        if (epoch == s.epoch.load()) {
          if (state->joinerWaiting) state->handedOver = true;
          else s.leave();
        }
      }
      detail::signalWoken();
    }
  });
}

}  // namespace

Thread::Thread(std::function<void()> fn, const std::string& name)
    : m_state(std::make_shared<JoinState>()), m_thread(startThread(std::move(fn), name, m_state)) {}

Thread::Thread(Thread&&) noexcept = default;

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    if (m_thread.joinable()) join();
    m_state = std::move(other.m_state);
    m_thread = std::move(other.m_thread);
  }
  return *this;
}

Thread::~Thread() {
  if (m_thread.joinable()) join();
}

void Thread::join() {
  // Joining is a wait the clock cannot see: the joiner steps out of the running count while the
  // thread finishes its own clock waits, and the ending thread hands its place back to it.
  auto& s = detail::clockState();
  bool waiting = false;
  if (detail::isParticipant() && s.isVirtual.load() && m_state) {
    {
      std::lock_guard<std::mutex> g(s.mutex);
      if (!m_state->exited) {
        m_state->joinerWaiting = true;
        waiting = true;
        s.leave();
      }
    }
    detail::signalWoken();
  }
  m_thread.join();
  if (waiting) {
    std::lock_guard<std::mutex> g(s.mutex);
    if (!m_state->handedOver) s.join();
  }
}

void Thread::detach() { m_thread.detach(); }

void Thread::detachNew(std::function<void()> fn, const std::string& name) {
  startThread(std::move(fn), name, std::make_shared<JoinState>()).detach();
}

ClockParticipant::ClockParticipant() {
  auto& s = detail::clockState();
  if (!s.isVirtual.load() || detail::isParticipant()) return;
  std::lock_guard<std::mutex> g(s.mutex);
  detail::setParticipant(true);
  s.join();
  m_joined = true;
}

ClockParticipant::~ClockParticipant() {
  if (!m_joined) return;
  auto& s = detail::clockState();
  {
    std::lock_guard<std::mutex> g(s.mutex);
    const bool current = detail::isParticipant();
    detail::t_participantEpoch = 0;
    if (current) s.leave();
  }
  detail::signalWoken();
}

}  // namespace foundation
