// Quitting a bus thread's GLib loop from another thread.
#pragma once

#include <glib.h>

namespace foundation {

// Hands the quit to the loop's own context, so it also reaches a loop that is not running yet (a
// thread says it is ready just before it runs its loop): a quit made before the loop runs would
// be lost, and the join that follows would wait forever.
inline void quitFromItsContext(GMainContext* context, GMainLoop* loop) {
  g_main_context_invoke(
      context,
      [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      loop);
}

}  // namespace foundation
