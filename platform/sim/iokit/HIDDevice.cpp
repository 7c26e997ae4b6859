#include "platform/sim/iokit/HIDDevice.h"

#include <algorithm>

#include "platform/iokit/IORegistry.h"

namespace sim {

using iokit::IOReturn;
using iokit::kIOReturnSuccess;

namespace {

iokit::HIDEvent makeEvent(uint32_t cookie, int32_t value, std::vector<uint8_t> longValue) {
  iokit::HIDEvent event;
  event.elementCookie = cookie;
  event.value = value;
  event.longValue = std::move(longValue);
  event.timestamp = static_cast<uint64_t>(foundation::Clock::now().time_since_epoch().count());
  return event;
}

}  // namespace

void HIDDevice::unplug() { iokit::IORegistry::shared().terminate(service()); }

void HIDDevice::sendInputReport(const std::vector<uint8_t>& report) { deliverInputReport(report); }

void HIDDevice::sendElementEvent(uint32_t cookie, int32_t value) { deliverElementEvent(makeEvent(cookie, value, {})); }

void HIDDevice::sendElementEvent(uint32_t cookie, std::vector<uint8_t> longValue) {
  deliverElementEvent(makeEvent(cookie, 0, std::move(longValue)));
}

void HIDDevice::setCurrentValue(uint32_t cookie, int32_t value, const std::vector<uint8_t>& longValue) {
  std::lock_guard lock(m_lock);
  m_values[cookie] = makeEvent(cookie, value, longValue);
}

std::vector<HIDDevice::OutputReport> HIDDevice::outputReports() const {
  std::lock_guard lock(m_lock);
  return {m_outputs.begin(), m_outputs.end()};
}

void HIDDevice::clearOutputReports() {
  std::lock_guard lock(m_lock);
  m_outputs.clear();
}

bool HIDDevice::waitForOutputReports(size_t count, foundation::Clock::duration timeout) const {
  std::unique_lock lock(m_lock);
  return m_changed.waitFor(lock, timeout, [&] { return m_outputs.size() >= count; });
}

void HIDDevice::setOutputHandler(OutputHandler handler) {
  std::unique_lock lock(m_lock);
  m_outputHandler = std::move(handler);
  waitForRunningHandlers(lock);
}

void HIDDevice::terminated() {
  std::unique_lock lock(m_lock);
  m_unplugged = true;
  waitForRunningHandlers(lock);
}

void HIDDevice::waitForRunningHandlers(std::unique_lock<std::mutex>& lock) {
  const auto self = std::this_thread::get_id();
  m_changed.wait(lock, [&] {
    for (const auto& thread : m_handlersRunning)
      if (thread != self) return false;
    return true;
  });
}

void HIDDevice::scriptOpenResults(std::vector<IOReturn> results) {
  std::lock_guard lock(m_lock);
  m_openResults.assign(results.begin(), results.end());
}

void HIDDevice::failNextReads(IOReturn status, int count) {
  std::lock_guard lock(m_lock);
  m_readFailure = status;
  m_readFailures = count;
}

void HIDDevice::failNextSends(IOReturn status, int count) {
  std::lock_guard lock(m_lock);
  m_sendFailure = status;
  m_sendFailures = count;
}

void HIDDevice::setStalled(bool stalled) {
  std::lock_guard lock(m_lock);
  m_stalled = stalled;
  m_changed.notifyAll();
}

int HIDDevice::opens() const {
  std::lock_guard lock(m_lock);
  return m_opens;
}

IOReturn HIDDevice::open(uint32_t /*options*/) {
  std::lock_guard lock(m_lock);
  if (!m_openResults.empty()) {
    IOReturn result = m_openResults.front();
    m_openResults.pop_front();
    if (result != kIOReturnSuccess) return result;
  }
  ++m_opens;
  return kIOReturnSuccess;
}

void HIDDevice::close() {}

IOReturn HIDDevice::readStatus() {
  std::lock_guard lock(m_lock);
  if (m_readFailures == 0) return kIOReturnSuccess;
  --m_readFailures;
  return m_readFailure;
}

IOReturn HIDDevice::getElementValue(uint32_t cookie, iokit::HIDEvent& event) {
  if (IOReturn status = readStatus(); status != kIOReturnSuccess) return status;
  std::lock_guard lock(m_lock);
  auto it = m_values.find(cookie);
  event = it != m_values.end() ? it->second : makeEvent(cookie, 0, {});
  return kIOReturnSuccess;
}

IOReturn HIDDevice::setReport(iokit::HIDReportType type, uint32_t reportID, const std::vector<uint8_t>& report,
                              foundation::Clock::duration timeout) {
  OutputReport output;
  output.kind = OutputKind::Report;
  output.type = type;
  output.reportID = reportID;
  output.data = report;
  // Taken where it stands: no list is made for one report (a screen is a few dozen of them).
  return take({&output, 1}, timeout);
}

HIDDevice::OutputReport HIDDevice::elementOutput(OutputKind kind, const iokit::HIDEvent& event) {
  OutputReport output;
  output.kind = kind;
  output.cookie = event.elementCookie;
  output.value = event.value;
  if (!event.longValue.empty()) {
    output.data = event.longValue;
  } else {
    auto v = static_cast<uint32_t>(event.value);
    output.data = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  }
  return output;
}

HIDDevice::OutputReport HIDDevice::elementOutput(OutputKind kind, iokit::HIDEvent&& event) {
  if (event.longValue.empty()) return elementOutput(kind, event);
  OutputReport output;
  output.kind = kind;
  output.cookie = event.elementCookie;
  output.value = event.value;
  output.data = std::move(event.longValue);
  return output;
}

IOReturn HIDDevice::setElementValue(const iokit::HIDEvent& event) {
  OutputReport output = elementOutput(OutputKind::ElementValue, event);
  IOReturn status = take({&output, 1}, {});
  if (status == kIOReturnSuccess) {
    std::lock_guard lock(m_lock);
    m_values[event.elementCookie] = event;
  }
  return status;
}

IOReturn HIDDevice::commit(std::vector<iokit::HIDEvent>& values, foundation::Clock::duration timeout) {
  // A transaction of one value (a whole report, the usual case) needs no list.
  if (values.size() == 1) {
    OutputReport output = elementOutput(OutputKind::Transaction, std::move(values.front()));
    return take({&output, 1}, timeout);
  }
  std::vector<OutputReport> outputs;
  outputs.reserve(values.size());
  for (auto& value : values) outputs.push_back(elementOutput(OutputKind::Transaction, std::move(value)));
  return take(outputs, timeout);
}

IOReturn HIDDevice::take(std::span<OutputReport> outputs, foundation::Clock::duration timeout) {
  // Asked before taking our lock: the base class calls open() with its own lock held.
  if (!isAttached()) return iokit::kIOReturnNoDevice;
  OutputHandler handler;
  {
    std::unique_lock lock(m_lock);
    if (m_sendFailures > 0) {
      --m_sendFailures;
      return m_sendFailure;
    }
    if (m_stalled && !m_changed.waitFor(lock, timeout, [&] { return !m_stalled; })) return iokit::kIOReturnTimeout;
    // Unplugged since the first look: the device takes nothing more.
    if (m_unplugged) return iokit::kIOReturnNoDevice;
    auto now = foundation::Clock::now();
    for (auto& output : outputs) {
      output.time = now;
      if (m_outputs.size() == kKeptOutputs) m_outputs.pop_front();
      m_outputs.push_back(output);
    }
    handler = m_outputHandler;
    if (handler) m_handlersRunning.push_back(std::this_thread::get_id());
    m_changed.notifyAll();
  }
  if (!handler) return kIOReturnSuccess;
  for (const auto& output : outputs) handler(output);
  std::lock_guard lock(m_lock);
  m_handlersRunning.erase(std::find(m_handlersRunning.begin(), m_handlersRunning.end(), std::this_thread::get_id()));
  m_changed.notifyAll();
  return kIOReturnSuccess;
}

}  // namespace sim
