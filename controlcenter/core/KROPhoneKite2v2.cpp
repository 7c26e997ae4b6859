#include "controlcenter/core/KROPhoneKite2v2.h"

namespace kro {

KROPhoneKite2v2::~KROPhoneKite2v2() { stop(); }

void KROPhoneKite2v2::initWithDevice(uint32_t deviceRef) {
  m_Link.m_DeviceRefs.push_back(int32_t(deviceRef));
  VD40800Link::readIdentity(int32_t(deviceRef), m_ProductName, m_LocationID);
  claimAudioDevices();
  prepareToWork();
}

bool KROPhoneKite2v2::startWith2ndRef(int32_t deviceRef) {
  const bool started = m_Link.startWith2ndRef(deviceRef, [this](uint8_t key, uint64_t timestamp) {
    hidKeyNotification(key, timestamp);
  });
  if (m_Link.m_VD40800Command) m_ConnectedToDevice = true;
  return started;
}

void KROPhoneKite2v2::hidKeyNotification(uint8_t, uint64_t) {}

void KROPhoneKite2v2::stop() { m_Link.stop(); }

void KROPhoneKite2v2::sleep() { m_Link.sleep(); }

void KROPhoneKite2v2::wakeup() {
  if (m_Link.wakeup([this](uint8_t key, uint64_t timestamp) { hidKeyNotification(key, timestamp); }))
    m_ConnectedToDevice = true;
}

}  // namespace kro
