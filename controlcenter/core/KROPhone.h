// A handset. (Its HID connection and settings arrive with the handsets; for now it carries the
// audio devices that belong to it.)
#pragma once

#include <cstdint>
#include <vector>

#include "controlcenter/core/KROObject.h"

namespace kro {

class KROPhone : public KROObject {
 public:
  const std::vector<uint32_t>& relatedAudioDeviceIDs() const { return m_RelatedAudioDeviceIDs; }
  void setRelatedAudioDeviceIDs(std::vector<uint32_t> ids) { m_RelatedAudioDeviceIDs = std::move(ids); }
  // Finds the handset's audio devices in the device monitor's list; the device monitor asks
  // again after every rebuild of its list. (The handset models fill it in.)
  virtual void claimAudioDevices() {}

 private:
  std::vector<uint32_t> m_RelatedAudioDeviceIDs;
};

}  // namespace kro
