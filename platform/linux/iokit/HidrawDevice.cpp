/*
 * Turns one hidraw node into element values, events and reports, and carries output and feature
 * reports back to it. The first open creates a shared Channel with the descriptor, a wake-up
 * eventfd and a reading thread; the last close, termination or destruction takes it out and stops
 * the thread. Input runs from readLoop through takeInputReport to the clients, while element
 * writes go through sendElements and buildReport to write. m_lock guards the channel and open
 * count, m_valuesLock the element values, and neither is held while the thread is joined, events
 * are delivered or reports are written.
 */
#include "platform/linux/iokit/HidrawDevice.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/foundation/SystemLog.h"

namespace linuxiokit {

using iokit::HIDReportType;
using iokit::IOReturn;
using iokit::kIOReturnSuccess;

namespace {

// The kernel's largest HID report, and its report id byte.
constexpr size_t kReadBufferSize = 16384 + 1;

// Takes a positive errno, so a caller holding the opener's -errno must negate it first.
IOReturn openFailure(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return iokit::kIOReturnNotPrivileged;
    case ENOENT:
    case ENODEV:
    case ENXIO: return iokit::kIOReturnNoDevice;
    case EBUSY: return iokit::kIOReturnExclusiveAccess;
    default: return iokit::kIOReturnError;
  }
}

// The socket errors (ECONNRESET, ENOTCONN, ESHUTDOWN) count as a lost device because an opener may
// supply a socket in place of the node.
IOReturn ioFailure(int error) {
  switch (error) {
    case ENODEV:
    case EIO:
    case EPIPE:
    case ECONNRESET:
    case ENOTCONN:
    case ESHUTDOWN: return iokit::kIOReturnNoDevice;
    case ENOTTY:
    case EINVAL: return iokit::kIOReturnUnsupported;
    default: return iokit::kIOReturnError;
  }
}

// A remainder below one millisecond, such as 0.4 ms, truncates to 0 and is raised to 1; otherwise
// poll would return at once although time is left.
int pollMilliseconds(foundation::Clock::duration d) {
  if (d <= foundation::Clock::duration::zero()) return 0;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return int(std::clamp<int64_t>(ms, 1, 60'000));
}

uint64_t now() { return uint64_t(foundation::Clock::now().time_since_epoch().count()); }

}  // namespace

// O_NONBLOCK makes a read or write that cannot proceed fail with EAGAIN, which readLoop and write
// both rely on.
int openDeviceNode(const std::string& devnode) {
  const int fd = ::open(devnode.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  return fd >= 0 ? fd : -errno;
}

int openListedNode(const HidrawNode& node) {
  // A lambda rather than a stored result, since the folder has to be read afresh both before and
  // after the open.
  const auto listedNumber = [&] { return deviceNumberOf(node.folder) == std::pair{node.major, node.minor}; };
  // A device already gone is not opened at all: the device on its name now would hear of the open.
  if (!listedNumber()) {
    foundation::systemLog("HID device %s is no longer the device listed; not opened", node.devnode.c_str());
    return -ENODEV;
  }
  const int fd = openDeviceNode(node.devnode);
  if (fd < 0) return fd;
  // Looked at again after the open: while the listed folder is still there with the same number,
  // the number has been that device's since it was listed, so the descriptor is that device's.
  struct stat status {};
  // The order matters: st_rdev only means something for a character device, and the folder is
  // looked at after the descriptor exists. The ioctl below is reached only when all of this holds.
  const bool sameNode = ::fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) && listedNumber() &&
                        major(status.st_rdev) == node.major && minor(status.st_rdev) == node.minor;
  hidraw_devinfo info{};
  const bool sameDevice = sameNode && ::ioctl(fd, HIDIOCGRAWINFO, &info) == 0 && info.bustype == node.bus &&
                          uint16_t(info.vendor) == node.vendorID && uint16_t(info.product) == node.productID;
  if (sameDevice) return fd;
  if (sameNode) {
    foundation::systemLog("HID device %s is now another device (bus %04x, %04x:%04x, not %04x:%04x); not opened",
                          node.devnode.c_str(), info.bustype, uint16_t(info.vendor), uint16_t(info.product),
                          node.vendorID, node.productID);
  } else {
    foundation::systemLog("HID device %s is no longer the device listed; not opened", node.devnode.c_str());
  }
  ::close(fd);
  return -ENODEV;
}

// Shared by the device, its reading thread and writes in progress, so the descriptors stay open
// until the last of them lets go and their numbers cannot be reused under a running call. A
// started reader must be joined or detached through stopReading first, because destroying a
// joinable std::thread ends the process.
struct HidrawDevice::Channel {
  int fd = -1;
  int wake = -1;
  std::atomic<bool> stop{false};
  std::thread reader;
  ~Channel() {
    if (fd >= 0) ::close(fd);
    if (wake >= 0) ::close(wake);
  }
};

HidrawDevice::HidrawDevice(HidrawNode node, ReportDescriptor descriptor, DeviceOpener opener)
    : m_node(std::move(node)), m_descriptor(std::move(descriptor)), m_opener(opener ? std::move(opener) : openListedNode) {}

HidrawDevice::~HidrawDevice() {
  std::shared_ptr<Channel> channel;
  {
    std::lock_guard lock(m_lock);
    channel = std::move(m_channel);
  }
  stopReading(std::move(channel));
}

// Hands out a counted reference, so a write can go on without m_lock while close() takes the
// channel away.
std::shared_ptr<HidrawDevice::Channel> HidrawDevice::channel() const {
  std::lock_guard lock(m_lock);
  return m_channel;
}

// Opens after the first reuse the channel and only raise the count. The object must be owned by a
// shared_ptr, since the reading thread gets its reference from weak_from_this().
IOReturn HidrawDevice::open(uint32_t options) {
  std::lock_guard lock(m_lock);
  if (m_gone) return iokit::kIOReturnNoDevice;
  if (!m_channel) {
    const int fd = m_opener(m_node);
    if (fd < 0) return openFailure(-fd);
    const bool seize = options & iokit::kIOHIDOptionsTypeSeizeDevice;
    // LOCK_NB answers at once instead of waiting for the other program with m_lock held. The lock
    // belongs to the open file, so closing the descriptor releases it.
    if (::flock(fd, (seize ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      ::close(fd);
      return iokit::kIOReturnExclusiveAccess;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    auto channel = std::make_shared<Channel>();
    // From here the Channel owns the descriptor, so the early return below closes it too.
    channel->fd = fd;
    channel->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (channel->wake < 0) return iokit::kIOReturnError;
    channel->reader = std::thread(readLoop, weak_from_this(), channel);
    m_channel = std::move(channel);
  }
  ++m_opens;
  return kIOReturnSuccess;
}

// With two opens, the first close lowers the count to 1 and keeps the channel; the second reaches
// 0 and stops the reading. A close after terminated() finds 0 and does nothing.
void HidrawDevice::close() {
  std::shared_ptr<Channel> channel;
  {
    std::lock_guard lock(m_lock);
    if (m_opens > 0 && --m_opens == 0) channel = std::move(m_channel);
  }
  stopReading(std::move(channel));
}

// m_gone is never reset, so later opens fail, and clearing the count makes the clients'
// outstanding closes harmless.
void HidrawDevice::terminated() {
  std::shared_ptr<Channel> channel;
  {
    std::lock_guard lock(m_lock);
    m_gone = true;
    m_opens = 0;
    channel = std::move(m_channel);
  }
  stopReading(std::move(channel));
}

// Must be called without m_lock: the join waits for the reading thread, which may be inside a
// client callback that needs that lock, for example to write a report.
void HidrawDevice::stopReading(std::shared_ptr<Channel> channel) {
  if (!channel) return;
  // Set before the wake-up, so the woken thread finds it. Nothing reads the eventfd, so it stays
  // readable and the wake-up also reaches a thread that has not entered poll yet.
  channel->stop = true;
  const uint64_t one = 1;
  if (::write(channel->wake, &one, sizeof one) < 0) {
    // The counter cannot overflow here; the stop flag is seen at the next wake-up anyway.
  }
  if (!channel->reader.joinable()) return;
  // The last client can let go on the reading thread itself (a report callback's interface
  // dropped there): that thread then ends by itself once it sees the stop flag.
  if (channel->reader.get_id() == std::this_thread::get_id()) channel->reader.detach();
  else channel->reader.join();
}

// Holds the device only weakly while waiting; a strong reference would keep it alive for as long
// as the thread runs. When the thread ends by itself, the channel stays in place until a close,
// termination or destruction joins it.
void HidrawDevice::readLoop(std::weak_ptr<HidrawDevice> self, std::shared_ptr<Channel> channel) {
  std::vector<uint8_t> buffer(kReadBufferSize);
  while (!channel->stop) {
    pollfd fds[2] = {{channel->fd, POLLIN, 0}, {channel->wake, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (channel->stop || (fds[1].revents & POLLIN)) return;
    // Input is looked at before hang-up, so reports still waiting when the device goes are read
    // first.
    if (!(fds[0].revents & POLLIN)) {
      if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return;  // the device went away
      continue;
    }
    const ssize_t n = ::read(channel->fd, buffer.data(), buffer.size());
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return;  // unplugged: the node reads as closed or fails
    // The device may be destroyed on this thread when the last reference goes below; nothing of
    // it is touched after that.
    if (auto device = self.lock()) device->takeInputReport(buffer.data(), size_t(n));
    else return;
  }
}

// With report ids, the bytes 01 05 00 give id 1 and payload 05 00; without them, the id is 0 and
// all three bytes are payload.
void HidrawDevice::takeInputReport(const uint8_t* bytes, size_t size) {
  const bool ids = m_descriptor.usesReportIDs;
  if (ids && size == 0) return;
  const uint8_t id = ids ? bytes[0] : 0;
  const std::span<const uint8_t> payload(bytes + (ids ? 1 : 0), size - (ids ? 1 : 0));
  std::vector<iokit::HIDEvent> events;
  {
    std::lock_guard lock(m_valuesLock);
    const uint64_t stamp = now();
    for (const HIDElement* element : m_descriptor.valueElements()) {
      if (element->reportType != HIDReportType::Input || element->reportID != id) continue;
      iokit::HIDEvent event;
      event.elementCookie = element->cookie;
      event.type = element->type;
      event.timestamp = stamp;
      readElement(*element, payload, event.value, event.longValue);
      const auto it = m_values.find(element->cookie);
      // An element's first report counts as a change, since no value is stored for it yet.
      const bool changed = it == m_values.end() || it->second.value != event.value || it->second.longValue != event.longValue;
      if (changed || element->isBuffer()) events.push_back(event);
      m_values[element->cookie] = std::move(event);
    }
  }
  // Delivered after m_valuesLock is released, so a receiver can call getElementValue, which takes
  // the same non-recursive lock, and already finds the new value.
  for (const auto& event : events) deliverElementEvent(event);
  deliverInputReport(std::vector<uint8_t>(bytes, bytes + size));
}

// The payload comes without its id byte: id 2 and three payload bytes make a four-byte request.
// The timeout bounds only output reports; a feature request is a single ioctl.
IOReturn HidrawDevice::write(HIDReportType type, uint8_t id, const std::vector<uint8_t>& payload,
                             foundation::Clock::duration timeout) {
  const auto channel = this->channel();
  if (!channel) return isAttached() ? iokit::kIOReturnNotOpen : iokit::kIOReturnNoDevice;
  std::vector<uint8_t> bytes;
  bytes.reserve(payload.size() + 1);
  bytes.push_back(id);
  bytes.insert(bytes.end(), payload.begin(), payload.end());

  if (type == HIDReportType::Feature) {
    // A longer one would not fit the request's size field and go cut or as another request.
    if (bytes.size() > kMaxFeatureReportBytes) return iokit::kIOReturnBadArgument;
    if (::ioctl(channel->fd, HIDIOCSFEATURE(bytes.size()), bytes.data()) < 0) return ioFailure(errno);
    return kIOReturnSuccess;
  }
  // Fixed once, so interrupted or repeated attempts do not extend the wait.
  const auto deadline = foundation::Clock::now() + timeout;
  for (;;) {
    const ssize_t n = ::write(channel->fd, bytes.data(), bytes.size());
    if (n == ssize_t(bytes.size())) return kIOReturnSuccess;
    if (n >= 0) return iokit::kIOReturnError;  // a report goes whole or not at all
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return ioFailure(errno);
    // A device that takes nothing now: wait for it, at most until the time-out.
    const auto left = deadline - foundation::Clock::now();
    if (left <= foundation::Clock::duration::zero()) return iokit::kIOReturnTimeout;
    pollfd out{channel->fd, POLLOUT, 0};
    if (::poll(&out, 1, pollMilliseconds(left)) == 0) return iokit::kIOReturnTimeout;
  }
}

IOReturn HidrawDevice::setReport(HIDReportType type, uint32_t reportID, const std::vector<uint8_t>& report,
                                 foundation::Clock::duration timeout) {
  if (type == HIDReportType::Input) return iokit::kIOReturnUnsupported;
  // Without this check, the cast below would turn 0x101 into report 1.
  if (reportID > 0xFF) return iokit::kIOReturnBadArgument;
  return write(type, uint8_t(reportID), report, timeout);
}

// Answers from the stored values without asking the device; an element with none yet gives a
// default event and still succeeds.
IOReturn HidrawDevice::getElementValue(uint32_t cookie, iokit::HIDEvent& event) {
  std::lock_guard lock(m_valuesLock);
  const auto it = m_values.find(cookie);
  event = it != m_values.end() ? it->second : iokit::HIDEvent{};
  return kIOReturnSuccess;
}

// Elements sharing a report travel together, so setting one resends the stored values of the
// others; those without a stored value stay zero. Takes m_valuesLock itself, so the caller must
// not hold it.
std::vector<uint8_t> HidrawDevice::buildReport(HIDReportType type, uint8_t id) {
  const HIDReportInfo* info = m_descriptor.report(type, id);
  std::vector<uint8_t> payload(info ? info->bytes() : 0);
  std::lock_guard lock(m_valuesLock);
  for (const HIDElement* element : m_descriptor.valueElements()) {
    if (element->reportType != type || element->reportID != id) continue;
    const auto it = m_values.find(element->cookie);
    if (it != m_values.end()) writeElement(*element, payload, it->second.value, it->second.longValue);
  }
  return payload;
}

// Stores all the values first and only then builds the reports, so each carries the whole set.
// Elements in output reports 1, 2 and 1 again lead to two writes, 1 then 2. The first failed write
// ends the sending.
IOReturn HidrawDevice::sendElements(const std::vector<iokit::HIDEvent>& values, foundation::Clock::duration timeout) {
  std::vector<std::pair<HIDReportType, uint8_t>> reports;
  {
    std::lock_guard lock(m_valuesLock);
    for (const auto& value : values) {
      const HIDElement* element = m_descriptor.element(value.elementCookie);
      if (!element || element->isCollection()) return iokit::kIOReturnBadArgument;
      iokit::HIDEvent kept = value;
      kept.timestamp = now();
      m_values[value.elementCookie] = std::move(kept);
      if (element->reportType == HIDReportType::Input) continue;  // nothing to send
      const std::pair<HIDReportType, uint8_t> report{element->reportType, element->reportID};
      if (std::find(reports.begin(), reports.end(), report) == reports.end()) reports.push_back(report);
    }
  }
  for (const auto& [type, id] : reports) {
    if (IOReturn status = write(type, id, buildReport(type, id), timeout); status != kIOReturnSuccess) return status;
  }
  return kIOReturnSuccess;
}

IOReturn HidrawDevice::setElementValue(const iokit::HIDEvent& event) {
  return sendElements({event}, foundation::seconds(1));
}

IOReturn HidrawDevice::commit(std::vector<iokit::HIDEvent>& values, foundation::Clock::duration timeout) {
  return sendElements(values, timeout);
}

}  // namespace linuxiokit
