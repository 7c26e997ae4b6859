// The records of one opened HID device: its element tree and what the command object keeps
// about the device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/iokit/HIDDeviceInterface.h"
#include "platform/iokit/HIDOutputTransaction.h"
#include "platform/iokit/HIDQueue.h"

namespace vardausb {

// One element description of the device's "Elements" tree.
struct RecElement {
  uint32_t type = 0;  // 1-4 input kinds, 129 output, 257 feature, 513 collection
  int32_t usagePage = 0;
  int32_t usage = 0;
  uint32_t cookie = 0;
  int32_t min = 0;
  int32_t max = 0;
  int32_t scaledMin = 0;
  int32_t scaledMax = 0;
  int32_t size = 0;  // report size in bits
  uint8_t isRelative = 0;
  uint8_t isWrapping = 0;
  uint8_t isNonLinear = 0;
  uint8_t hasPreferredState = 0;
  uint8_t hasNullState = 0;
  int32_t unit = 0;
  int32_t unitExponent = 0;
  std::string name;  // at most 255 bytes
  // Starts inverted so that the first value read sets both ends.
  int32_t calibrationMin = 0;
  int32_t calibrationMax = 0;
  int32_t userMin = 0;
  int32_t userMax = 255;
  RecElement* previous = nullptr;  // parent of a first child, else the previous sibling
  RecElement* child = nullptr;
  RecElement* sibling = nullptr;
};

struct RecDevice {
  std::shared_ptr<iokit::HIDDeviceInterface> interface;
  std::shared_ptr<iokit::HIDQueue> queue;  // depth 50
  std::shared_ptr<iokit::HIDOutputTransaction> outputTransaction;
  foundation::Value vendorID;   // null where the device has none
  foundation::Value productID;
  std::string productName;
  foundation::Value locID;      // the USB location id
  int32_t totalElements = 0;
  int32_t features = 0;
  int32_t inputs = 0;
  int32_t outputs = 0;
  int32_t collections = 0;
  int32_t axis = 0;
  int32_t buttons = 0;
  int32_t hats = 0;
  int32_t sliders = 0;
  int32_t dials = 0;
  int32_t wheels = 0;
  RecElement* pListElements = nullptr;
  std::vector<RecElement*> queueElements;
  std::vector<RecElement*> outputElements;
};

// The English name of a usage: a named usage of the HID usage tables, else a text with the
// numbers (see HIDGetUsageName.cpp).
std::string HIDGetUsageName(uint32_t usagePage, uint32_t usage);

}  // namespace vardausb
