// Threads of the suite. A thread started here is a participant of the virtual clock (see
// Clock.h): the clock does not advance while it runs. Product code starts every thread here.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace foundation {

class Thread {
 public:
  Thread() = default;
  // Starts fn on a new thread; name is shown by debuggers (at most 15 characters are kept).
  explicit Thread(std::function<void()> fn, const std::string& name = {});
  Thread(Thread&&) noexcept;
  Thread& operator=(Thread&&) noexcept;
  ~Thread();  // joins a joinable thread

  bool joinable() const { return m_thread.joinable(); }
  void join();
  void detach();
  std::thread::id id() const { return m_thread.get_id(); }

  // Starts a detached thread (the Cocoa "detachNewThreadSelector" style).
  static void detachNew(std::function<void()> fn, const std::string& name = {});

 struct JoinState {  // guarded by the clock's lock
    bool exited = false;
    bool joinerWaiting = false;
    bool handedOver = false;
  };

 private:
  std::shared_ptr<JoinState> m_state;
  std::thread m_thread;
};

// Marks the calling thread as a participant of the virtual clock for the object's lifetime.
// For threads not started by foundation::Thread (a test's helper thread, say).
class ClockParticipant {
 public:
  ClockParticipant();
  ~ClockParticipant();
  ClockParticipant(const ClockParticipant&) = delete;
  ClockParticipant& operator=(const ClockParticipant&) = delete;

 private:
  bool m_joined = false;
};

}  // namespace foundation
