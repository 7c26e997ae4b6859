/*
 * Formats a message, escapes its control characters and sends it as one line to the hook or to
 * standard error. The hook is shared by all threads and is read and replaced under one lock, but
 * called outside it. The mutex and the hook are allocated once and not destroyed, so logging still
 * works while static objects are torn down at exit.
 */
#include "platform/foundation/SystemLog.h"

#include <errno.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/foundation/ProcessReset.h"

namespace foundation {

namespace {

std::mutex& hookLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// Returns a bare reference, so the caller must hold hookLock() while using it.
SystemLogHook& hook() {
  static SystemLogHook* h = [] {
    auto* fresh = new SystemLogHook;
    addResetHook([] { setSystemLogHook(nullptr); });
    return fresh;
  }();
  return *h;
}

// The first pass reads a copy because a va_list can be walked only once; args stays fresh for the
// second. A result of 255 characters still fits in small, 256 does not, as the terminator needs a
// byte.
std::string format(const char* fmt, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char small[256];
  const int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return fmt;
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), fmt, args);
  return std::string(big.data(), static_cast<size_t>(n));
}

// The bytes a log line shows escaped: control characters but the tab, and DEL.
constexpr std::array<bool, 256> kEscaped = [] {
  std::array<bool, 256> escaped{};
  for (int c = 0; c < 0x20; ++c) escaped[c] = c != '\t';
  escaped[0x7F] = true;
  return escaped;
}();

std::string escapeControls(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t plain = 0;  // the first byte not yet copied
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so that bytes from 0x80 up index the table correctly; they stay unescaped, which
    // keeps UTF-8 text readable.
    const unsigned char c = text[i];
    if (!kEscaped[c]) continue;
    out.append(text, plain, i - plain);
    plain = i + 1;
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  out.append(text, plain);
  return out;
}

}  // namespace

void systemLogV(const char* fmt, va_list args) {
  std::string message = format(fmt, args);
  while (!message.empty() && message.back() == '\n') message.pop_back();  // the line end is ours
  const std::string line = std::string(program_invocation_short_name) + "[" + std::to_string(getpid()) +
                           "]: " + escapeControls(message);
  SystemLogHook current;
  {
    std::lock_guard lock(hookLock());
    // Copied so that the call below runs without the lock: a hook may then call setSystemLogHook()
    // itself without a deadlock.
    current = hook();
  }
  if (current) {
    current(line);
    return;
  }
  // One write per line, so lines of several threads or processes never interleave.
  const std::string withEnd = line + "\n";
  size_t done = 0;
  while (done < withEnd.size()) {
    const ssize_t n = ::write(STDERR_FILENO, withEnd.data() + done, withEnd.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Any other failure drops the rest of the line; a partial write continues from done.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

void systemLog(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  systemLogV(fmt, args);
  va_end(args);
}

SystemLogHook setSystemLogHook(SystemLogHook newHook) {
  std::lock_guard lock(hookLock());
  SystemLogHook previous = std::move(hook());
  hook() = std::move(newHook);
  return previous;
}

}  // namespace foundation
