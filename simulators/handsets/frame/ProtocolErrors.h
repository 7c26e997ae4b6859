// What a firmware model refused of the host's reports, one line each with the bytes and why.
// A host that goes wrong and stays wrong (a fuzzed one sends millions) is told of its first
// thousand faults; a last line counts the rest, so the model's memory stays bounded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simulators/handsets/frame/ReportBytes.h"

namespace handsets {

class ProtocolErrors {
 public:
  static constexpr size_t kKept = 1000;

  void note(const std::vector<uint8_t>& report, const std::string& why) {
    if (m_lines.size() < kKept)
      m_lines.push_back(hexBytes(report) + ": " + why);
    else
      ++m_more;
  }
  void clear() {
    m_lines.clear();
    m_more = 0;
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> all = m_lines;
    if (m_more) all.push_back("and " + std::to_string(m_more) + " more");
    return all;
  }

 private:
  std::vector<std::string> m_lines;
  size_t m_more = 0;
};

}  // namespace handsets
