/*
 * Passes each message to the installed hook, or prints it and answers OK when there is none.
 */
#include "recorder/app/recMessageBox.h"

#include <cstdio>
#include <mutex>

namespace recorder {

namespace {
std::mutex g_lock;
recMessageHook g_hook;
}  // namespace

recMessageHook setMessageBoxHook(recMessageHook hook) {
  std::lock_guard<std::mutex> guard(g_lock);
  std::swap(g_hook, hook);
  // After the swap, hook holds the previous one.
  return hook;
}

recButton recMessageBox(const std::string& text, const std::string& caption, bool withCancel) {
  recMessageHook hook;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    // Copied so that a modal box does not hold the lock while it waits.
    hook = g_hook;
  }
  const recMessage message{text, caption, withCancel};
  if (hook) return hook(message);
  std::fprintf(stderr, "tovaCAP: %s: %s\n", caption.c_str(), text.c_str());
  return recButton::OK;
}

}  // namespace recorder
