// A simulated handset's firmware model behind sockets standing in for its hidraw nodes: what the
// model sends on an interface goes out of that interface's node, and what the host writes to a
// node reaches the model as an output report (the report id byte first, as hidraw has it).
//
// The model runs on the simulated registry of this process under another vendor's identifier, so
// the suite's code never finds it there; it reaches it through the HID backend only.
#pragma once

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Condition.h"
#include "platform/foundation/RunLoop.h"
#include "platform/iokit/HIDDeviceInterface.h"
#include "simulators/handsets/frame/SimulatedHandset.h"
#include "tests/platform/linux/iokit/SocketNodes.h"

namespace kavro::test {

class HandsetWire {
 public:
  static constexpr uint16_t kHiddenVendor = 0xFFFE;

  // nodes[i] is the hidraw node of the model's interface i. The model is plugged in here.
  HandsetWire(handsets::SimulatedHandset& model, SocketNodes& sockets, std::vector<std::string> nodes)
      : m_nodes(std::move(nodes)), m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    model.setVendorID(kHiddenVendor);
    model.plugIn();
    // The model's side: its interrupt reports arrive on a run loop of the wire's own.
    std::mutex lock;
    foundation::Condition ready;
    m_loopThread = std::thread([&, this] {
      auto loop = foundation::RunLoop::currentShared();
      {
        std::lock_guard guard(lock);
        m_loop = loop;
        ready.notifyAll();
      }
      loop->run();
    });
    {
      std::unique_lock guard(lock);
      ready.wait(guard, [&] { return m_loop != nullptr; });
    }
    const auto devices = model.hidDevices();
    m_buffers.resize(devices.size());
    for (size_t i = 0; i < devices.size(); ++i) {
      auto interface = iokit::HIDDeviceInterface::create(devices[i]->service());
      interface->open();
      interface->scheduleWithRunLoop(m_loop);
      m_buffers[i].resize(1024);
      interface->setInterruptReportHandlerCallback(m_buffers[i].data(), uint32_t(m_buffers[i].size()),
                                                   [this, i](iokit::IOReturn, uint32_t size) { toHost(i, size); });
      m_interfaces.push_back(std::move(interface));
    }
    sockets.onOpen([this](const std::string& node, int device) {
      std::lock_guard guard(m_lock);
      for (size_t i = 0; i < m_nodes.size(); ++i)
        if (m_nodes[i] == node) m_ends.push_back({i, device});
      const uint64_t one = 1;
      (void)!::write(m_wake, &one, sizeof one);
    });
    m_reader = std::thread([this] { readHost(); });
  }
  ~HandsetWire() {
    m_stop = true;
    const uint64_t one = 1;
    (void)!::write(m_wake, &one, sizeof one);
    m_reader.join();
    m_loop->performAndWait([this] { m_interfaces.clear(); });
    m_loop->stop();
    m_loopThread.join();
    ::close(m_wake);
  }

 private:
  struct End {
    size_t interface;
    int fd;
  };

  void toHost(size_t interface, uint32_t size) {
    std::lock_guard guard(m_lock);
    for (const End& end : m_ends)
      if (end.interface == interface)
        ::send(end.fd, m_buffers[interface].data(), size, MSG_NOSIGNAL | MSG_DONTWAIT);
  }

  void readHost() {
    std::vector<uint8_t> buffer(70000);
    while (!m_stop) {
      std::vector<pollfd> fds{{m_wake, POLLIN, 0}};
      std::vector<End> ends;
      {
        std::lock_guard guard(m_lock);
        ends = m_ends;
      }
      for (const End& end : ends) fds.push_back({end.fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), -1) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        uint64_t count;
        (void)!::read(m_wake, &count, sizeof count);
      }
      for (size_t k = 1; k < fds.size(); ++k) {
        if (!(fds[k].revents & POLLIN)) continue;
        const ssize_t n = ::recv(fds[k].fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n <= 0) {
          std::lock_guard guard(m_lock);
          std::erase_if(m_ends, [&](const End& e) { return e.fd == fds[k].fd; });
          continue;
        }
        m_interfaces[ends[k - 1].interface]->setReport(iokit::HIDReportType::Output, buffer[0], buffer.data() + 1,
                                                       uint32_t(n - 1), foundation::seconds(1));
      }
    }
  }

  const std::vector<std::string> m_nodes;
  const int m_wake;
  std::atomic<bool> m_stop{false};
  std::shared_ptr<foundation::RunLoop> m_loop;
  std::thread m_loopThread;
  std::thread m_reader;
  std::vector<std::shared_ptr<iokit::HIDDeviceInterface>> m_interfaces;
  std::vector<std::vector<uint8_t>> m_buffers;
  std::mutex m_lock;
  std::vector<End> m_ends;
};

}  // namespace kavro::test
