// A GLib main context with its own thread, for the bus code of the Skype API and its simulator.
//
// GDBus hands its callbacks (method calls, replies, name watches) to the thread-default main
// context of the thread that set them up; doing that set-up inside `setup` puts all of them on
// this thread. The thread sleeps in poll(), never on the process clock, so it is a plain thread
// and not a participant of the virtual clock (it would otherwise hold virtual time still forever).
#pragma once

#include <functional>
#include <thread>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace skypeapi {

class GLibThread {
 public:
  // Starts the thread, runs `setup` on it and returns once `setup` has returned.
  // `teardown` runs on the thread after the loop has stopped (in the destructor).
  GLibThread(std::function<void()> setup, std::function<void()> teardown, const char* name);
  ~GLibThread();
  GLibThread(const GLibThread&) = delete;
  GLibThread& operator=(const GLibThread&) = delete;

  // Runs fn on the thread (at once when called there).
  void invoke(std::function<void()> fn);
  bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }
  GMainContext* context() const { return m_context; }

 private:
  GMainContext* m_context;
  GMainLoop* m_loop;
  std::function<void()> m_teardown;
  std::thread m_thread;
};

}  // namespace skypeapi
