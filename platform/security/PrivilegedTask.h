// A tool started with privileges: what it writes to its standard output, and its end.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"

namespace security {

class PrivilegedTask {
 public:
  virtual ~PrivilegedTask() = default;

  // Up to `maxBytes` of the tool's standard output: waits until that many arrived, the tool
  // closed its output, or `timeout` passed, and answers what arrived.
  virtual std::string readOutput(size_t maxBytes, foundation::Clock::duration timeout) = 0;
  // Waits at most `timeout` for the tool to end: its exit status, or nullopt while it runs.
  virtual std::optional<int> waitUntilExit(foundation::Clock::duration timeout) = 0;
};

// A tool that has already run to its end.
class FinishedTask : public PrivilegedTask {
 public:
  FinishedTask(std::string output, int exitStatus) : m_output(std::move(output)), m_exitStatus(exitStatus) {}
  std::string readOutput(size_t maxBytes, foundation::Clock::duration) override {
    std::string part = m_output.substr(0, maxBytes);
    m_output.erase(0, part.size());
    return part;
  }
  std::optional<int> waitUntilExit(foundation::Clock::duration) override { return m_exitStatus; }

 private:
  std::string m_output;
  int m_exitStatus;
};

}  // namespace security
