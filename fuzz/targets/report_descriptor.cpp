// HID report descriptors as the Linux HID backend reads them from sysfs: parsed into elements and
// reports, then turned into what a device's registry entry shows (the element tree, the longest
// reports), and every value element read from and written into reports of each length it claims.
#include <algorithm>
#include <vector>

#include "fuzz/support/FuzzTarget.h"
#include "platform/linux/iokit/ReportDescriptor.h"

KAVRO_FUZZ_TARGET(report_descriptor) {
  using namespace linuxiokit;
  ReportDescriptor descriptor;
  try {
    descriptor = parseReportDescriptor(data, size);
  } catch (const ReportDescriptorError&) {
    return 0;
  }
  (void)elementTree(descriptor);
  for (auto type : {iokit::HIDReportType::Input, iokit::HIDReportType::Output, iokit::HIDReportType::Feature})
    (void)descriptor.maxReportBytes(type);
  // Each element against the report it names: a report of all ones read, a zeroed one written.
  std::vector<uint8_t> longValue;
  for (const HIDElement* element : descriptor.valueElements()) {
    if (descriptor.element(element->cookie) != element) __builtin_trap();
    const HIDReportInfo* report = descriptor.report(element->reportType, element->reportID);
    if (!report) __builtin_trap();  // every value element lies in a report the descriptor lists
    std::vector<uint8_t> payload(report->bytes(), 0xFF);
    int32_t value = 0;
    readElement(*element, payload, value, longValue);
    std::fill(payload.begin(), payload.end(), 0);
    writeElement(*element, payload, value, longValue);
    // A payload shorter than the report: the bits past its end read as 0 and are never written.
    payload.resize(payload.size() / 2);
    readElement(*element, payload, value, longValue);
    writeElement(*element, payload, value, longValue);
  }
  return 0;
}
