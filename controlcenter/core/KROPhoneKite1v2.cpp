#include "controlcenter/core/KROPhoneKite1v2.h"

#include "platform/foundation/NotificationCenter.h"

namespace kro {

KROPhoneKite1v2::KROPhoneKite1v2()
    : m_keys([this](int32_t key, int32_t keyAttr) { KROPhoneCatKite1::handleKeyInput(key, keyAttr); }) {}

KROPhoneKite1v2::~KROPhoneKite1v2() {
  stopFamilyWork();
  m_keys.cancel();
  stop();
}

void KROPhoneKite1v2::initWithDevice(uint32_t deviceRef) {
  m_Link.m_DeviceRefs.push_back(int32_t(deviceRef));
  VD40800Link::readIdentity(int32_t(deviceRef), m_ProductName, m_LocationID);
  claimAudioDevices();
  prepareToWork();
}

vd40800::VD40800Command::KeyCallback KROPhoneKite1v2::keyCallback() {
  return [this](uint8_t key, uint64_t timestamp) { hidKeyNotification(key, timestamp); };
}

bool KROPhoneKite1v2::startWith2ndRef(int32_t deviceRef) {
  const bool started = m_Link.startWith2ndRef(deviceRef, keyCallback());
  if (m_Link.m_VD40800Command) m_ConnectedToDevice = true;
  return started;
}

void KROPhoneKite1v2::prepareToDetach() {
  KROPhoneCatKite1::prepareToDetach();
  m_keys.cancel();
  stop();
}

void KROPhoneKite1v2::stop() {
  m_Link.stop();
  m_IsRingOn = false;
}

void KROPhoneKite1v2::sleep() { m_Link.sleep(); }

void KROPhoneKite1v2::wakeup() {
  if (m_Link.wakeup(keyCallback())) m_ConnectedToDevice = true;
}

void KROPhoneKite1v2::setRingStyle(int32_t style) {
  m_RingStyle = style;
  if (storeRingStyle(style)) foundation::NotificationCenter::defaultCenter().post("Kite1RingStyleChanged");
}

void KROPhoneKite1v2::ringPreview() { previewRing(kRingPreviewSeconds); }

}  // namespace kro
