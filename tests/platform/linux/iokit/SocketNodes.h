// Sockets standing in for /dev/hidrawN: each open of a node makes a packet socket pair (one read
// gives one report, as from hidraw); the backend gets one end, the test keeps the other, the
// device's side, to send input reports and read what the host wrote.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Condition.h"
#include "platform/linux/iokit/HidrawDevice.h"

namespace kavro::test {

class SocketNodes {
 public:
  ~SocketNodes() {
    for (auto& [node, ends] : m_ends)
      for (int fd : ends) ::close(fd);
    for (int fd : m_unplugged) ::close(fd);
  }

  // The opener to give the backend. Nodes made unopenable answer that error.
  linuxiokit::DeviceOpener opener() {
    return [this](const linuxiokit::HidrawNode& listed) -> int {
      const std::string& node = listed.devnode;
      std::function<void(const std::string&, int)> onOpen;
      int host = -1;
      {
        std::lock_guard lock(m_lock);
        if (auto it = m_errors.find(node); it != m_errors.end()) return -it->second;
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return -errno;
        m_ends[node].push_back(pair[1]);
        host = pair[0];
        onOpen = m_onOpen;
        m_opened.notifyAll();
        if (onOpen) onOpen(node, pair[1]);
      }
      return host;
    };
  }
  void failOpens(const std::string& node, int error) {
    std::lock_guard lock(m_lock);
    m_errors[node] = error;
  }
  // Called (under the opener) with the node and the device's end of each open.
  void onOpen(std::function<void(const std::string&, int)> handler) {
    std::lock_guard lock(m_lock);
    m_onOpen = std::move(handler);
  }

  // The device's end of the node's last open; -1 until the node is opened (waits up to `wait`).
  int device(const std::string& node, foundation::Clock::duration wait = foundation::seconds(5)) {
    std::unique_lock lock(m_lock);
    m_opened.waitFor(lock, wait, [&] { return m_ends.contains(node) && !m_ends[node].empty(); });
    return m_ends.contains(node) && !m_ends[node].empty() ? m_ends[node].back() : -1;
  }
  int opens(const std::string& node) {
    std::lock_guard lock(m_lock);
    return m_ends.contains(node) ? int(m_ends[node].size()) : 0;
  }
  // The device goes: its ends shut down, so the host's reads end. They are closed only with this
  // object: a thread of the test (a HandsetWire) may still be reading them.
  void unplug(const std::string& node) {
    std::lock_guard lock(m_lock);
    for (int fd : m_ends[node]) {
      ::shutdown(fd, SHUT_RDWR);
      m_unplugged.push_back(fd);
    }
    m_ends.erase(node);
  }

  static bool send(int device, const std::vector<uint8_t>& report) {
    return ::send(device, report.data(), report.size(), MSG_NOSIGNAL) == ssize_t(report.size());
  }
  // The next report the host wrote; empty when none comes within the time (real time).
  static std::vector<uint8_t> receive(int device, int milliseconds = 5000) {
    pollfd p{device, POLLIN, 0};
    if (::poll(&p, 1, milliseconds) <= 0) return {};
    std::vector<uint8_t> buffer(70000);
    const ssize_t n = ::recv(device, buffer.data(), buffer.size(), 0);
    if (n <= 0) return {};
    buffer.resize(size_t(n));
    return buffer;
  }

 private:
  std::mutex m_lock;
  foundation::Condition m_opened;
  std::map<std::string, std::vector<int>> m_ends;
  std::vector<int> m_unplugged;
  std::map<std::string, int> m_errors;
  std::function<void(const std::string&, int)> m_onOpen;
};

}  // namespace kavro::test
