// A simulated HID device in the simulated registry: its input (interrupt reports, element
// events, element values) is driven by a test or a firmware model, and what the host sends it is
// kept with its time: the latest kKeptOutputs outputs, so that a device that runs for weeks (a
// simulated handset in a resident program) does not grow without end. Faults can be scripted: open results, failed reads and sends, and a
// stalled device that lets sends run into their time-out.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Condition.h"
#include "platform/iokit/HIDDriver.h"
#include "platform/iokit/Service.h"

namespace sim {

class HIDDevice : public iokit::HIDDriver {
 public:
  enum class OutputKind { Report, ElementValue, Transaction };

  // One thing the host sent. A report carries its bytes; an element value (set directly or
  // committed in a transaction) its element, its long value or else its 32-bit value least
  // significant byte first in data, and the value itself.
  struct OutputReport {
    foundation::Clock::time_point time;
    OutputKind kind = OutputKind::Report;
    iokit::HIDReportType type = iokit::HIDReportType::Output;
    uint32_t reportID = 0;
    uint32_t cookie = 0;
    int32_t value = 0;
    std::vector<uint8_t> data;
  };
  // Runs on the sending thread after the output has been kept (a firmware model answers here).
  // Replacing the handler, and unplugging, wait for a handler that is running to return; no
  // handler runs after (a handler that does either itself is not waited for).
  using OutputHandler = std::function<void(const OutputReport&)>;

  // The registry number of the device's entry, and a new reference on it.
  uint32_t ref() const { return m_ref; }
  iokit::Service service() const { return iokit::Service::fromRef(m_ref); }
  void unplug();

  // What the device sends.
  void sendInputReport(const std::vector<uint8_t>& report);
  void sendElementEvent(uint32_t cookie, int32_t value);
  void sendElementEvent(uint32_t cookie, std::vector<uint8_t> longValue);
  // The value an element read answers (0 until set).
  void setCurrentValue(uint32_t cookie, int32_t value, const std::vector<uint8_t>& longValue = {});

  // What the host sent, the latest kKeptOutputs outputs at the most, oldest first.
  static constexpr size_t kKeptOutputs = 1024;
  std::vector<OutputReport> outputReports() const;
  void clearOutputReports();
  // Waits (on the process clock) until at least `count` outputs (no more than kKeptOutputs) are kept.
  bool waitForOutputReports(size_t count, foundation::Clock::duration timeout) const;
  void setOutputHandler(OutputHandler handler);

  // Faults. The next opens answer these statuses in turn (kIOReturnExclusiveAccess: another
  // process holds the device), then opens succeed again.
  void scriptOpenResults(std::vector<iokit::IOReturn> results);
  // The next `count` reads (element reads, queued events, interrupt reports) fail with `status`.
  void failNextReads(iokit::IOReturn status, int count = 1);
  // The next `count` sends (reports, element values, commits) fail with `status`.
  void failNextSends(iokit::IOReturn status, int count = 1);
  // A stalled device takes nothing: sends wait out their time-out and fail with kIOReturnTimeout.
  void setStalled(bool stalled);

  // Opens the device has accepted so far.
  int opens() const;

 protected:
  iokit::IOReturn open(uint32_t options) override;
  void close() override;
  iokit::IOReturn setReport(iokit::HIDReportType type, uint32_t reportID, const std::vector<uint8_t>& report,
                            foundation::Clock::duration timeout) override;
  iokit::IOReturn getElementValue(uint32_t cookie, iokit::HIDEvent& event) override;
  iokit::IOReturn setElementValue(const iokit::HIDEvent& event) override;
  iokit::IOReturn commit(std::vector<iokit::HIDEvent>& values, foundation::Clock::duration timeout) override;
  iokit::IOReturn readStatus() override;
  void terminated() override;

 private:
  friend class SimulatedRegistry;
  HIDDevice() = default;

  // Keeps the outputs as one send: fails it as scripted, or waits while stalled.
  iokit::IOReturn take(std::span<OutputReport> outputs, foundation::Clock::duration timeout);
  static OutputReport elementOutput(OutputKind kind, const iokit::HIDEvent& event);
  static OutputReport elementOutput(OutputKind kind, iokit::HIDEvent&& event);
  // Waits until no handler runs on another thread.
  void waitForRunningHandlers(std::unique_lock<std::mutex>& lock);

  uint32_t m_ref = 0;
  mutable std::mutex m_lock;
  mutable foundation::Condition m_changed;
  std::deque<OutputReport> m_outputs;
  OutputHandler m_outputHandler;
  std::vector<std::thread::id> m_handlersRunning;  // the threads inside the handler now
  bool m_unplugged = false;
  std::map<uint32_t, iokit::HIDEvent> m_values;
  std::deque<iokit::IOReturn> m_openResults;
  iokit::IOReturn m_readFailure = iokit::kIOReturnSuccess;
  int m_readFailures = 0;
  iokit::IOReturn m_sendFailure = iokit::kIOReturnSuccess;
  int m_sendFailures = 0;
  bool m_stalled = false;
  int m_opens = 0;
};

}  // namespace sim
