// Values shared by the HID device interface, its queues and transactions, and the drivers.
#pragma once

#include <cstdint>
#include <vector>

namespace iokit {

enum class HIDReportType : uint32_t { Input = 0, Output = 1, Feature = 2 };

// Element types, as the "Type" key of an element description gives them.
enum HIDElementType : uint32_t {
  kIOHIDElementTypeInput_Misc = 1,
  kIOHIDElementTypeInput_Button = 2,
  kIOHIDElementTypeInput_Axis = 3,
  kIOHIDElementTypeInput_ScanCodes = 4,
  kIOHIDElementTypeOutput = 129,
  kIOHIDElementTypeFeature = 257,
  kIOHIDElementTypeCollection = 513,
};

// Open options: 0 shares the device, seizing takes it for this client alone.
constexpr uint32_t kIOHIDOptionsTypeNone = 0;
constexpr uint32_t kIOHIDOptionsTypeSeizeDevice = 1;

// Keys of a HID device's registry entry and of its element descriptions.
inline constexpr const char* kIOHIDDeviceClass = "IOHIDDevice";
inline constexpr const char* kIOHIDElementKey = "Elements";
inline constexpr const char* kIOHIDElementCookieKey = "ElementCookie";
inline constexpr const char* kIOHIDElementTypeKey = "Type";
inline constexpr const char* kIOHIDElementSizeKey = "Size";

// One element value: an event taken from a queue, a value read from an element, or a value
// set on an output element. A value wider than 32 bits travels in longValue.
struct HIDEvent {
  uint32_t type = 0;
  uint32_t elementCookie = 0;
  int32_t value = 0;
  uint64_t timestamp = 0;  // nanoseconds of foundation::Clock
  std::vector<uint8_t> longValue;
};

}  // namespace iokit
