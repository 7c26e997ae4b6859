// A HID device made in the kernel through /dev/uhid, played by this program: it sends input
// reports, and keeps what the kernel asks of it (opens and closes of its hidraw node, output
// reports, set-report requests, which it answers with the error set for them).
#pragma once

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kavro::vmtest {

using Bytes = std::vector<uint8_t>;

class UhidDevice {
 public:
  struct Request {
    uint8_t reportType = 0;  // UHID_OUTPUT_REPORT, UHID_FEATURE_REPORT
    uint8_t reportNumber = 0;
    Bytes data;
    bool operator==(const Request&) const = default;
  };

  UhidDevice() : m_fd(::open("/dev/uhid", O_RDWR | O_CLOEXEC)), m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (m_fd < 0) throw std::runtime_error(std::string("/dev/uhid: ") + std::strerror(errno));
    m_reader = std::thread([this] { serve(); });
  }
  ~UhidDevice() {
    const uint64_t one = 1;
    (void)!::write(m_wake, &one, sizeof one);
    m_reader.join();
    ::close(m_fd);  // destroys the device if it is still there
    ::close(m_wake);
  }
  UhidDevice(const UhidDevice&) = delete;
  UhidDevice& operator=(const UhidDevice&) = delete;

  bool create(const std::string& name, const std::string& phys, uint16_t vendor, uint16_t product,
              const Bytes& descriptor) {
    uhid_event event{};
    event.type = UHID_CREATE2;
    auto& c = event.u.create2;
    std::strncpy(reinterpret_cast<char*>(c.name), name.c_str(), sizeof c.name - 1);
    std::strncpy(reinterpret_cast<char*>(c.phys), phys.c_str(), sizeof c.phys - 1);
    c.rd_size = uint16_t(descriptor.size());
    c.bus = 0x03;  // USB
    c.vendor = vendor;
    c.product = product;
    std::copy(descriptor.begin(), descriptor.end(), c.rd_data);
    return send(event);
  }
  bool input(const Bytes& report) {
    uhid_event event{};
    event.type = UHID_INPUT2;
    event.u.input2.size = uint16_t(report.size());
    std::copy(report.begin(), report.end(), event.u.input2.data);
    return send(event);
  }
  // Unplugged: the kernel removes the HID device and its hidraw node.
  bool destroy() {
    uhid_event event{};
    event.type = UHID_DESTROY;
    return send(event);
  }
  // The error (an errno value, 0 for none) the device answers set-report requests with.
  void answerSetReportsWith(uint16_t error) { m_setReportError = error; }

  bool isOpen() const {
    std::lock_guard guard(m_lock);
    return m_open;
  }
  int opens() const {
    std::lock_guard guard(m_lock);
    return m_opens;
  }
  std::vector<Request> outputs() const {
    std::lock_guard guard(m_lock);
    return m_outputs;
  }
  std::vector<Request> setReports() const {
    std::lock_guard guard(m_lock);
    return m_setReports;
  }

 private:
  bool send(const uhid_event& event) { return ::write(m_fd, &event, sizeof event) == ssize_t(sizeof event); }

  void serve() {
    for (;;) {
      pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents & POLLIN) return;
      if (!(fds[0].revents & POLLIN)) continue;
      uhid_event event{};
      if (::read(m_fd, &event, sizeof event) <= 0) continue;
      std::lock_guard guard(m_lock);
      switch (event.type) {
        case UHID_OPEN:
          m_open = true;
          ++m_opens;
          break;
        case UHID_CLOSE:
          m_open = false;
          break;
        case UHID_OUTPUT: {
          const auto& o = event.u.output;
          m_outputs.push_back({o.rtype, 0, Bytes(o.data, o.data + std::min<size_t>(o.size, UHID_DATA_MAX))});
          break;
        }
        case UHID_SET_REPORT: {
          const auto& s = event.u.set_report;
          m_setReports.push_back({s.rtype, s.rnum, Bytes(s.data, s.data + std::min<size_t>(s.size, UHID_DATA_MAX))});
          uhid_event reply{};
          reply.type = UHID_SET_REPORT_REPLY;
          reply.u.set_report_reply.id = s.id;
          reply.u.set_report_reply.err = m_setReportError;
          send(reply);
          break;
        }
        default:
          break;
      }
    }
  }

  const int m_fd;
  const int m_wake;
  std::thread m_reader;
  std::atomic<uint16_t> m_setReportError{0};
  mutable std::mutex m_lock;
  bool m_open = false;
  int m_opens = 0;
  std::vector<Request> m_outputs;
  std::vector<Request> m_setReports;
};

}  // namespace kavro::vmtest
