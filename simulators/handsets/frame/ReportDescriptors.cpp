#include "simulators/handsets/frame/ReportDescriptors.h"

namespace handsets {

namespace {

// Items of the short form used below.
constexpr uint8_t kUsagePage1 = 0x05, kUsagePage2 = 0x06, kUsage = 0x09, kCollection = 0xA1, kEndCollection = 0xC0;
constexpr uint8_t kLogicalMin = 0x15, kLogicalMax2 = 0x26, kReportSize = 0x75, kReportCount = 0x95;
constexpr uint8_t kInput = 0x81, kOutput = 0x91, kInput2 = 0x82, kOutput2 = 0x92;
constexpr uint8_t kApplication = 0x01, kDataVariable = 0x02;

// Bytes 0 to 255, eight bits each.
void byteValues(std::vector<uint8_t>& d, uint8_t count) {
  d.insert(d.end(), {kLogicalMin, 0x00, kLogicalMax2, 0xFF, 0x00, kReportSize, 0x08, kReportCount, count});
}

}  // namespace

std::vector<uint8_t> telephonyReportsDescriptor(uint8_t bytes) {
  std::vector<uint8_t> d{kUsagePage1, 0x0B, kUsage, 0x01, kCollection, kApplication};
  byteValues(d, bytes);
  d.insert(d.end(), {kUsage, 0x00, kInput, kDataVariable, kUsage, 0x00, kOutput, kDataVariable, kEndCollection});
  return d;
}

std::vector<uint8_t> vd40800KeysDescriptor() {
  std::vector<uint8_t> d{kUsagePage2, 0x00, 0xFF, kUsage, 0x01, kCollection, kApplication};
  byteValues(d, 4);
  d.insert(d.end(), {kUsage, 0x01, kInput, kDataVariable, kEndCollection});
  return d;
}

std::vector<uint8_t> vd40800CommandsDescriptor() {
  std::vector<uint8_t> d{kUsagePage2, 0x00, 0xFF, kUsage, 0x02, kCollection, kApplication};
  byteValues(d, 64);
  // One byte buffer (data, variable, buffered bytes).
  d.insert(d.end(), {kUsage, 0x02, kOutput2, kDataVariable, 0x01, kEndCollection});
  return d;
}

std::vector<uint8_t> registerBufferDescriptor() {
  std::vector<uint8_t> d{kUsagePage1, 0x0C, kUsage, 0x01, kCollection, kApplication};
  byteValues(d, 16);
  d.insert(d.end(), {kUsage, 0x00, kInput2, kDataVariable, 0x01, kUsage, 0x00, kOutput2, kDataVariable, 0x01, kEndCollection});
  return d;
}

}  // namespace handsets
