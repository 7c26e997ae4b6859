#include "tests/support/SpareTime.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace kavro::test {

namespace {

// The idle ticks (/proc/stat) of every processor this process may run on, by processor number;
// empty when they cannot be read.
std::vector<uint64_t> idleTicks() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const bool known = sched_getaffinity(0, sizeof allowed, &allowed) == 0;
  std::vector<uint64_t> idle;
  std::ifstream stat("/proc/stat");
  for (std::string line; std::getline(stat, line);) {
    if (!line.starts_with("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
    std::istringstream fields(line.substr(3));
    unsigned cpu = 0;
    uint64_t user = 0, nice = 0, system = 0, idleTime = 0;
    if (!(fields >> cpu >> user >> nice >> system >> idleTime)) continue;
    if (known && (cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed))) continue;
    if (idle.size() <= cpu) idle.resize(cpu + 1, UINT64_MAX);
    idle[cpu] = idleTime;
  }
  return idle;
}

}  // namespace

SpareTimeBound::SpareTimeBound(std::chrono::milliseconds bound) : m_bound(bound) { restart(); }

void SpareTimeBound::restart() {
  m_realStart = std::chrono::steady_clock::now();
  m_idleAtStart = idleTicks();
}

bool SpareTimeBound::expired() const {
  const auto real = std::chrono::steady_clock::now() - m_realStart;
  if (real >= m_bound * kRealTimeFactor) return true;
  const std::vector<uint64_t> now = idleTicks();
  // Without the processors' figures, real time.
  if (m_idleAtStart.empty() || now.empty()) return real >= m_bound;
  // The most that any one processor sat idle: the awaited program could have run there.
  uint64_t spare = 0;
  for (size_t cpu = 0; cpu < std::min(now.size(), m_idleAtStart.size()); ++cpu) {
    if (now[cpu] == UINT64_MAX || m_idleAtStart[cpu] == UINT64_MAX || now[cpu] < m_idleAtStart[cpu]) continue;
    spare = std::max(spare, now[cpu] - m_idleAtStart[cpu]);
  }
  static const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  return std::chrono::milliseconds(spare * 1000 / uint64_t(ticksPerSecond > 0 ? ticksPerSecond : 100)) >= m_bound;
}

int SpareTimeBound::pollSliceMs() const { return int(std::min<int64_t>(100, m_bound.count())); }

}  // namespace kavro::test
