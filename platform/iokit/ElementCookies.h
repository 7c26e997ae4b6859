// The elements a queue or a transaction holds, in the order they were added, each once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace iokit {

class ElementCookies {
 public:
  void add(uint32_t cookie) {
    if (!contains(cookie)) m_cookies.push_back(cookie);
  }
  // false when the cookie was not held.
  bool remove(uint32_t cookie) { return std::erase(m_cookies, cookie) > 0; }
  bool contains(uint32_t cookie) const {
    return std::find(m_cookies.begin(), m_cookies.end(), cookie) != m_cookies.end();
  }
  void clear() { m_cookies.clear(); }
  const std::vector<uint32_t>& inOrder() const { return m_cookies; }

 private:
  std::vector<uint32_t> m_cookies;
};

}  // namespace iokit
