#include "platform/skypeapi/GLibThread.h"

#include <glib.h>
#include <pthread.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/Condition.h"

namespace skypeapi {

GLibThread::GLibThread(std::function<void()> setup, std::function<void()> teardown, const char* name)
    : m_context(g_main_context_new()), m_loop(g_main_loop_new(m_context, FALSE)), m_teardown(std::move(teardown)) {
  foundation::StartSignal ready;
  m_thread = std::thread([&, threadName = std::string(name)] {
    pthread_setname_np(pthread_self(), threadName.substr(0, 15).c_str());
    g_main_context_push_thread_default(m_context);
    if (setup) setup();
    ready.started();
    // From here on only members are touched: the locals above are gone once the constructor returns.
    g_main_loop_run(m_loop);
    if (m_teardown) m_teardown();
    // Let sources queued by the teardown (unregistrations, unwatches) finish before the context goes.
    while (g_main_context_iteration(m_context, FALSE)) {
    }
    g_main_context_pop_thread_default(m_context);
  });
  ready.wait();
}

GLibThread::~GLibThread() {
  invoke([this] { g_main_loop_quit(m_loop); });
  if (m_thread.joinable()) m_thread.join();
  g_main_loop_unref(m_loop);
  g_main_context_unref(m_context);
}

void GLibThread::invoke(std::function<void()> fn) {
  auto* work = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      m_context, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      work, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace skypeapi
