// What a light (or any output of a handset that is on or off) did over time: the changes, each
// with the time it happened on the process clock, the newest kept. A handset keeps one per light
// so that tests and the demo can see its blinking as a user would.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "platform/foundation/Clock.h"

namespace handsets {

class SwitchLog {
 public:
  struct Change {
    foundation::Clock::time_point time;
    bool on = false;
    bool operator==(const Change&) const = default;
  };
  static constexpr size_t kKeptChanges = 512;

  // The state now; an equal state is no change.
  void set(bool on, foundation::Clock::time_point time = foundation::Clock::now()) {
    if (on == m_on) return;
    m_on = on;
    if (m_changes.size() == kKeptChanges) m_changes.pop_front();
    m_changes.push_back({time, on});
  }
  bool isOn() const { return m_on; }
  std::vector<Change> changes() const { return {m_changes.begin(), m_changes.end()}; }
  void reset() {
    m_on = false;
    m_changes.clear();
  }

 private:
  bool m_on = false;
  std::deque<Change> m_changes;
};

}  // namespace handsets
