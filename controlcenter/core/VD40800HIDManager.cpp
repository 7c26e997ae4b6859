#include "controlcenter/core/VD40800HIDManager.h"

#include <utility>

#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROPhoneMonitor.h"
#include "controlcenter/core/VD40800KeyMatrix.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UsbIdentity.h"

namespace kro {

bool VD40800HIDManager::isDeviceSupport(uint32_t vendorID, uint32_t productID) {
  const auto product = uint16_t(productID);
  return uint16_t(vendorID) == foundation::usbVendorID() && (product == kKite1v2ProductID || product == kKite2v2ProductID);
}

void VD40800Link::readIdentity(int32_t deviceRef, std::optional<std::string>& productName, int32_t& locationID) {
  KROControlCenter* controller = KROControlCenter::defaultControlCenter();
  KROPhoneMonitor* phones = controller ? controller->phoneMonitor() : nullptr;
  VD40800HIDManager* manager = phones ? phones->vd40800HIDManager() : nullptr;
  if (!manager) return;
  if (const auto product = manager->getKeyValueByDeviceRef(deviceRef, "Product"); product.isString())
    productName = product.stringValue();
  locationID = int32_t(manager->getKeyValueByDeviceRef(deviceRef, "LocationID").integerValue());
}

void VD40800Link::setCommand(std::shared_ptr<vd40800::VD40800Command> command) {
  std::shared_ptr<vd40800::VD40800Command> old;
  {
    std::lock_guard<std::mutex> guard(m_commandLock);
    old = std::exchange(m_VD40800Command, std::move(command));
  }
  // `old` goes here, outside the lock (unless another thread still uses it for a moment).
}

std::shared_ptr<vd40800::VD40800Command> VD40800Link::command() const {
  std::lock_guard<std::mutex> guard(m_commandLock);
  return m_VD40800Command;
}

bool VD40800Link::startWith2ndRef(int32_t deviceRef, vd40800::VD40800Command::KeyCallback keys) {
  m_DeviceRefs.push_back(deviceRef);
  if (m_DeviceRefs.size() < 2) return false;
  std::shared_ptr<vd40800::VD40800Command> created =
      vd40800::VD40800Command::initWithDeviceRef(m_DeviceRefs[0], m_DeviceRefs[1]);
  if (!created) return false;  // a working object stays
  // The chip has one key scanner: the working object lets go of it before the new one takes it,
  // and takes it back when the new one does not start.
  const std::shared_ptr<vd40800::VD40800Command> working = m_VD40800Command;
  if (working) working->stop();
  const bool started = created->start(keys);
  if (!started && working) {
    created.reset();
    working->start(std::move(keys));
    working->initKeyBoard(VD40800KeyMatrix::kRows, VD40800KeyMatrix::kColumns);
    return false;
  }
  created->initKeyBoard(VD40800KeyMatrix::kRows, VD40800KeyMatrix::kColumns);
  setCommand(std::move(created));
  return started;
}

void VD40800Link::sleep() {
  if (m_VD40800Command) m_VD40800Command->stop();
}

bool VD40800Link::wakeup(vd40800::VD40800Command::KeyCallback keys) {
  if (!m_VD40800Command) return false;
  m_VD40800Command->start(std::move(keys));
  m_VD40800Command->initKeyBoard(VD40800KeyMatrix::kRows, VD40800KeyMatrix::kColumns);
  return true;
}

void VD40800Link::stop() {
  if (!m_VD40800Command) return;
  m_VD40800Command->stopRingTone();
  m_VD40800Command->stop();
  setCommand(nullptr);
}

bool VD40800Link::setLED(bool on) const {
  const auto device = command();
  return device && device->setGPIO(kLEDGPIO, on);
}

bool VD40800Link::ringOn(int32_t style, bool& ringing) const {
  const auto path = foundation::Bundle::main().pathForResource("sample" + std::to_string(style), "srt");
  // Silence (0) and no style (-1) have no tone; a tone style whose file is missing would leave
  // the handset silent on every call with no one the wiser.
  if (!path && style > 0) foundation::systemLog("ring tone file sample%d.srt is missing", style);
  if (!path || !m_VD40800Command) return false;
  const bool played = m_VD40800Command->playRingTone(path->string());
  ringing = played;
  return played;
}

bool VD40800Link::ringOff(bool& ringing) const {
  ringing = false;
  return m_VD40800Command && m_VD40800Command->stopRingTone();
}

}  // namespace kro
