#include "controlcenter/core/KROPhoneMonitor.h"

#include <algorithm>
#include <utility>

#include "controlcenter/core/KROAudioDeviceMonitor.h"
#include "controlcenter/core/KROAudioRouter.h"
#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROLog.h"
#include "controlcenter/core/KROPhoneKite1v1.h"
#include "controlcenter/core/KROPhoneKite1v2.h"
#include "controlcenter/core/KROPhoneKite2v2.h"
#include "controlcenter/core/KROPhoneLuma.h"
#include "controlcenter/core/KROPhoneTarn.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/QuitSignals.h"
#include "platform/foundation/UsbIdentity.h"
#include "platform/iokit/HIDTypes.h"

namespace kro {

namespace {

// A HID device of the maker is looked at only after this wait, so that the handset's audio
// function is known when its audio devices are claimed.
constexpr auto kArrivalSettleTime = foundation::seconds(2.0);
// The framework's references are taken up after this delay.
constexpr auto kVD40800ArrivalDelay = foundation::seconds(0.5);
// Between the handsets' wake and each routing restart.
constexpr auto kRoutingRestartDelay = foundation::seconds(1.0);

void post(const char* name) { foundation::NotificationCenter::defaultCenter().post(name); }

int32_t numberProperty(const iokit::Service& service, const char* key) {
  return int32_t(service.property(key).integerValue());
}

std::shared_ptr<KROPhone> makeIOKitPhone(int32_t productID) {
  switch (productID) {
    case KROPhoneMonitor::kLumaProductID: return std::make_shared<KROPhoneLuma>();
    case KROPhoneMonitor::kKite1v1ProductID: return std::make_shared<KROPhoneKite1v1>();
    case KROPhoneMonitor::kTarnProductID: return std::make_shared<KROPhoneTarn>();
    default: return nullptr;
  }
}

KROAudioRouter* audioRouter() {
  KROControlCenter* controller = KROControlCenter::defaultControlCenter();
  return controller ? controller->audioRouter() : nullptr;
}

}  // namespace

KROPhoneMonitor::~KROPhoneMonitor() {
  if (m_PowerConnection) m_PowerConnection->deregister();
  for (auto& timer : m_arrivalTimers) timer->invalidate();
  for (auto& device : m_SettlingDevices) device.timer->invalidate();
  if (m_NextTakeUp) m_NextTakeUp->invalidate();
  m_SettlingDevices.clear();
  // Threads of the handsets hold them; they end before the handsets are let go.
  for (const auto& phone : m_ConnectedPhones) phone->stopThread();
  m_AddedIter.reset();
  m_RemovedIter.reset();
  m_NotifyPort.reset();
  m_CurrentPhone.reset();
  m_ConnectedPhones.clear();
  m_VDX800HIDInfo.clear();
  m_HIDManager.reset();
}

void KROPhoneMonitor::init() {
  m_CurrentPhone.reset();
  m_ConnectedPhones.clear();
  scanDevices();

  m_HIDManager = std::make_unique<VD40800HIDManager>();
  m_VDX800HIDInfo.clear();
  const auto present = m_HIDManager->registerDeviceNotification(
      [this](void* refcon, const std::vector<int32_t>& refs, uint8_t message) {
        deviceNotification(refcon, refs, message);
      },
      nullptr);
  // The framework's handsets present now are taken up after the registry's handsets attached at
  // start, as when the start waited for each of those: the handset current at start is the same.
  afterSettlingDevices(
      [this, present] { deviceNotification(nullptr, present, vd40800::P_HIDManager::kDeviceAdded); });

  m_PowerConnection = iokit::PowerConnection::registerForSystemPower(
      [this](uint32_t messageType, intptr_t argument) { mySleepCallBack(messageType, argument); });
  if (m_PowerConnection)
    m_PowerConnection->notificationPort()->scheduleOn(foundation::RunLoop::currentShared(), foundation::RunLoopMode::Common);
}

bool KROPhoneMonitor::scanDevices() {
  m_NotifyPort = iokit::NotificationPort::create();
  if (!m_NotifyPort) return false;
  m_NotifyPort->scheduleOn(foundation::RunLoop::currentShared(), foundation::RunLoopMode::Default);
  const auto matching = iokit::serviceMatching(iokit::kIOHIDDeviceClass);
  m_NotifyPort->addMatchingNotification(
      iokit::kIOFirstMatchNotification, matching, [this](iokit::Iterator& it) { addDevice(it); }, &m_AddedIter);
  if (m_AddedIter) addDevice(*m_AddedIter);
  m_NotifyPort->addMatchingNotification(
      iokit::kIOTerminatedNotification, matching, [this](iokit::Iterator& it) { removeDevice(it); }, &m_RemovedIter);
  if (m_RemovedIter) removeDevice(*m_RemovedIter);
  return true;
}

void KROPhoneMonitor::addDevice(iokit::Iterator& iterator) {
  auto batch = std::make_shared<ArrivalBatch>();
  while (iokit::Service service = iterator.next()) {
    if (foundation::quitRequested()) continue;  // quitting: nothing more is opened
    if (uint16_t(numberProperty(service, "VendorID")) != foundation::usbVendorID()) continue;
    auto timer = foundation::Timer::make(kArrivalSettleTime, false, [this](foundation::Timer& t) { settleTimeEnded(t); });
    const int32_t location = numberProperty(service, "LocationID");
    m_SettlingDevices.push_back({std::move(service), location, timer, batch});
    ++batch->settling;
    foundation::RunLoop::current().addTimer(timer, foundation::RunLoopMode::Default);
  }
  if (batch->settling == 0) post("DevicePlunIn");
}

void KROPhoneMonitor::settleTimeEnded(const foundation::Timer& timer) {
  const auto device = std::find_if(m_SettlingDevices.begin(), m_SettlingDevices.end(),
                                   [&timer](const SettlingDevice& d) { return d.timer.get() == &timer; });
  if (device == m_SettlingDevices.end()) return;
  device->settled = true;
  scheduleTakeUp();
}

void KROPhoneMonitor::scheduleTakeUp() {
  if (m_NextTakeUp || m_SettlingDevices.empty() || !m_SettlingDevices.front().settled) return;
  // Devices whose settle times end together are taken up in passes of their own, so that the
  // window's events come between two openings.
  m_NextTakeUp = foundation::Timer::make(foundation::Clock::duration::zero(), false, [this](foundation::Timer&) {
    m_NextTakeUp.reset();
    takeUpSettledDevice();
  });
  foundation::RunLoop::current().addTimer(m_NextTakeUp, foundation::RunLoopMode::Default);
}

void KROPhoneMonitor::takeUpSettledDevice() {
  // A handset being opened runs the run loop: the device settled meanwhile waits for it.
  if (m_OpeningPhone || m_SettlingDevices.empty() || !m_SettlingDevices.front().settled) return;
  m_OpeningPhone = true;
  SettlingDevice device = std::move(m_SettlingDevices.front());
  m_SettlingDevices.pop_front();
  if (!foundation::quitRequested()) openSettledDevice(device.service);
  device.service.release();
  batchDeviceTakenUp(device.batch);
  m_OpeningPhone = false;
  if (!m_RemovalsDuringOpen.empty()) {
    for (int32_t location : std::exchange(m_RemovalsDuringOpen, {})) detachPhoneAt(location);
    post("DevicePullOut");
  }
  scheduleTakeUp();
}

void KROPhoneMonitor::openSettledDevice(const iokit::Service& service) {
  auto phone = makeIOKitPhone(numberProperty(service, "ProductID"));
  if (!phone) return;
  phone->initWithDevice(service.ref());
  insertToConnectedPhones(phone);
  setCurrentPhone(phone);
}

void KROPhoneMonitor::batchDeviceTakenUp(const std::shared_ptr<ArrivalBatch>& batch) {
  if (--batch->settling > 0 || foundation::quitRequested()) return;
  post("DevicePlunIn");
  for (auto& work : std::exchange(batch->then, {})) work();
}

void KROPhoneMonitor::afterSettlingDevices(std::function<void()> work) {
  if (m_SettlingDevices.empty()) return work();
  m_SettlingDevices.back().batch->then.push_back(std::move(work));
}

void KROPhoneMonitor::removeDevice(iokit::Iterator& iterator) {
  while (iokit::Service service = iterator.next()) {
    const int32_t location = numberProperty(service, "LocationID");
    service.release();
    // The devices at that location that are still settling went with it: they are never opened.
    for (auto it = m_SettlingDevices.begin(); it != m_SettlingDevices.end();) {
      if (it->location != location) {
        ++it;
        continue;
      }
      it->timer->invalidate();
      const auto batch = it->batch;
      it = m_SettlingDevices.erase(it);
      batchDeviceTakenUp(batch);
    }
    // While a handset is being opened it is not listed yet: its removal waits for it.
    if (m_OpeningPhone) m_RemovalsDuringOpen.push_back(location);
    else detachPhoneAt(location);
  }
  scheduleTakeUp();  // the device now first in the queue may have settled
  if (!m_OpeningPhone) post("DevicePullOut");
}

void KROPhoneMonitor::detachPhoneAt(int32_t location) {
  const auto it = std::find_if(m_ConnectedPhones.begin(), m_ConnectedPhones.end(),
                               [location](const auto& phone) { return phone->locationID() == location; });
  if (it != m_ConnectedPhones.end()) {
    const std::shared_ptr<KROPhone> phone = *it;
    phone->prepareToDetach();
    std::erase(m_ConnectedPhones, phone);
    phone->stopThread();
  }
  if (m_CurrentPhone && m_CurrentPhone->locationID() == location)
    setCurrentPhone(m_ConnectedPhones.empty() ? nullptr : m_ConnectedPhones.back());
}

void KROPhoneMonitor::deviceNotification(void*, const std::vector<int32_t>& deviceRefArray, uint8_t message) {
  if (message == vd40800::P_HIDManager::kDeviceAdded) {
    for (int32_t ref : deviceRefArray) {
      // The location is noted now: once the reference is removed the manager no longer knows it.
      if (const auto location = m_HIDManager->getKeyValueByDeviceRef(ref, "LocationID"); location.isNumber())
        m_VD40800Locations[ref] = int32_t(location.integerValue());
      auto timer = foundation::Timer::make(
          kVD40800ArrivalDelay, false, [this](foundation::Timer& t) { VD40800DeviceAdded(t); }, ref);
      m_arrivalTimers.push_back(timer);
      foundation::RunLoop::current().addTimer(timer, foundation::RunLoopMode::Default);
    }
  } else if (message == vd40800::P_HIDManager::kDeviceRemoved) {
    for (int32_t ref : deviceRefArray) VD40800DeviceRemoved(uint32_t(ref));
  }
}

void KROPhoneMonitor::VD40800DeviceAdded(foundation::Timer& timer) {
  std::erase_if(m_arrivalTimers, [&timer](const auto& t) { return t.get() == &timer; });
  const auto ref = std::any_cast<int32_t>(timer.userInfo());
  const auto location = m_HIDManager->getKeyValueByDeviceRef(ref, "LocationID");
  if (!location.isNumber()) return;
  const auto locationID = int32_t(location.integerValue());
  const auto vendor = uint16_t(m_HIDManager->getKeyValueByDeviceRef(ref, "VendorID").integerValue());
  const auto product = uint16_t(m_HIDManager->getKeyValueByDeviceRef(ref, "ProductID").integerValue());

  if (const auto known = m_VDX800HIDInfo.find(locationID); known != m_VDX800HIDInfo.end()) {
    if (!known->second->startWith2ndRef(ref)) KRO_LOG("handset did not start");
    post("DevicePlunIn");
    return;
  }
  std::shared_ptr<KROPhone> phone;
  if (vendor == foundation::usbVendorID() && product == VD40800HIDManager::kKite1v2ProductID) {
    phone = std::make_shared<KROPhoneKite1v2>();
  } else if (vendor == foundation::usbVendorID() && product == VD40800HIDManager::kKite2v2ProductID) {
    phone = std::make_shared<KROPhoneKite2v2>();
  } else {
    return;
  }
  phone->initWithDevice(uint32_t(ref));
  insertToConnectedPhones(phone);
  setCurrentPhone(phone);
  m_VDX800HIDInfo[locationID] = phone;
}

void KROPhoneMonitor::VD40800DeviceRemoved(uint32_t deviceRef) {
  const auto it = m_VD40800Locations.find(int32_t(deviceRef));
  if (it == m_VD40800Locations.end()) return;
  m_VDX800HIDInfo.erase(it->second);
  m_VD40800Locations.erase(it);
}

void KROPhoneMonitor::insertToConnectedPhones(std::shared_ptr<KROPhone> phone) {
  m_ConnectedPhones.push_back(phone);
  phone->claimAudioDevices();

  std::vector<std::shared_ptr<KROPhone>> ordered;
  auto listed = [&ordered](const std::shared_ptr<KROPhone>& p) {
    return std::find(ordered.begin(), ordered.end(), p) != ordered.end();
  };
  KROControlCenter* controller = KROControlCenter::defaultControlCenter();
  if (KROAudioDeviceMonitor* devices = controller ? controller->audioDeviceMonitor() : nullptr) {
    for (const auto& device : devices->availableDevices()) {
      if (device->inputChannel() <= 0) continue;
      for (const auto& p : m_ConnectedPhones) {
        if (p->containsAudioDevice(device->deviceID()) && !listed(p)) ordered.push_back(p);
      }
    }
  }
  // A handset that has claimed no input device keeps its place after the others, in the old order:
  // it stays attached, so it must stay listed.
  for (const auto& p : m_ConnectedPhones) {
    if (!listed(p)) ordered.push_back(p);
  }
  m_ConnectedPhones = std::move(ordered);
}

void KROPhoneMonitor::setCurrentPhone(std::shared_ptr<KROPhone> phone) {
  if (phone == m_CurrentPhone) return;
  m_CurrentPhone = std::move(phone);
  post("ActivePhoneChanged");
}

bool KROPhoneMonitor::isAudioDeviceClaimed(const std::optional<std::string>& identifier) const {
  if (!identifier) return false;
  for (auto it = m_ConnectedPhones.rbegin(); it != m_ConnectedPhones.rend(); ++it) {
    if ((*it)->audioDeviceIdentifier() == identifier) return true;
  }
  return false;
}

void KROPhoneMonitor::mySleepCallBack(uint32_t messageType, intptr_t messageArgument) {
  KROAudioRouter* router = audioRouter();
  switch (messageType) {
    case iokit::kIOMessageCanSystemSleep:
    case iokit::kIOMessageDeviceWillPowerOff:
      m_PowerConnection->allowPowerChange(messageArgument);
      break;
    case iokit::kIOMessageSystemWillSleep:
      m_ContRecording = router && router->isVrMicRouting();
      if (m_ContRecording && router->stopVrMicRouting() != 0)
        KRO_LOG("microphone routing did not stop");
      m_ContPlaying = router && router->isVrSpeakerRouting();
      if (m_ContPlaying && router->stopVrSpeakerRouting() != 0)
        KRO_LOG("speaker routing did not stop");
      for (const auto& phone : m_ConnectedPhones) phone->sleep();
      m_PowerConnection->allowPowerChange(messageArgument);
      break;
    case iokit::kIOMessageSystemHasPoweredOn:
      for (const auto& phone : m_ConnectedPhones) phone->wakeup();
      if (m_ContRecording && router && foundation::sleepUnlessQuit(kRoutingRestartDelay)) {
        if (router->startVrMicRouting() != 0) KRO_LOG("microphone routing did not start");
      }
      if (m_ContPlaying && router && foundation::sleepUnlessQuit(kRoutingRestartDelay)) {
        if (router->startVrSpeakerRouting() != 0) KRO_LOG("speaker routing did not start");
      }
      break;
    default: break;
  }
}

}  // namespace kro
