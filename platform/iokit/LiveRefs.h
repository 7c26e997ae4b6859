// Strong references to the live ones of a few weakly held objects (a device's clients, an
// interface's queues), taken under a lock so that they can be called once it is released. Up to
// four are held without allocating: input fans out through these on every report.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace iokit {

template <class T>
class LiveRefs {
 public:
  void add(std::shared_ptr<T> ref) {
    if (m_size < kInline) {
      m_inline[m_size++] = std::move(ref);
      return;
    }
    if (m_more.empty()) {
      for (auto& held : m_inline) m_more.push_back(std::move(held));
    }
    m_more.push_back(std::move(ref));
    ++m_size;
  }
  std::span<std::shared_ptr<T>> items() {
    return m_size <= kInline ? std::span<std::shared_ptr<T>>(m_inline.data(), m_size) : std::span<std::shared_ptr<T>>(m_more);
  }
  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  auto begin() { return items().begin(); }
  auto end() { return items().end(); }

 private:
  static constexpr size_t kInline = 4;
  std::array<std::shared_ptr<T>, kInline> m_inline;
  std::vector<std::shared_ptr<T>> m_more;  // all of them, once there are more than kInline
  size_t m_size = 0;
};

}  // namespace iokit
