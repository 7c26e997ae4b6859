// Small helpers of the firmware models for looking at a report's bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace handsets {

// "C0 00 1F": each byte in upper-case hexadecimal, separated by blanks.
inline std::string hexBytes(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t byte : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", byte);
    if (!text.empty()) text += ' ';
    text += hex;
  }
  return text;
}

// Whether every byte of the report is 0 but those at the positions given.
inline bool zeroBut(const std::vector<uint8_t>& report, std::initializer_list<size_t> except) {
  for (size_t i = 0; i < report.size(); ++i) {
    bool skip = false;
    for (size_t e : except) skip = skip || e == i;
    if (!skip && report[i] != 0) return false;
  }
  return true;
}

}  // namespace handsets
