#include "console/SkypeController.h"
#include "console/SkypeControllerInternal.h"

#include "console/RecorderManager.h"
#include "console/UserProfile.h"
#include "console/skype/SkypeCommand.h"
#include "console/skype/SkypeManager.h"

#include <algorithm>
#include <cstdio>

#include "deviceaccess/Private/Sources/AudioControl/AudioControl.h"
#include "platform/foundation/DistributedNotificationCenter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SystemLog.h"
#include "platform/scripting/Scripting.h"
#include "platform/workspace/Workspace.h"

namespace kite2 {

using namespace controller;
using mtcoreaudio::MTCoreAudioDevice;

namespace {

constexpr const char* kScreenSaverStarted = "com.apple.screensaver.didstart";
constexpr const char* kScreenSaverStopped = "com.apple.screensaver.didstop";

}  // namespace

std::shared_ptr<SkypeController> SkypeController::create(MainWindowView* view, Options options) {
  return std::shared_ptr<SkypeController>(new SkypeController(view, std::move(options)));
}

SkypeController::SkypeController(MainWindowView* view, Options options)
    : m_view(view), m_options(std::move(options)) {}

SkypeController::~SkypeController() {
  // A controller dropped without its quit still ends its threads and releases its handsets.
  if (m_hidManager || m_responseThread.joinable() || m_ledThread.joinable() || m_recorderThread.joinable())
    applicationShouldTerminate();
}

// --- start-up ---

void SkypeController::awakeFromNib() {
  // The state starts cleared.
  m_keyPressed = 0;
  m_bContactsPanelShow = false;
  m_bSkypeConnected = false;
  m_VersionPanel.reset();
  m_strSearch.clear();
  m_SkypeOutNumber.reset();
  m_myInputDevice.reset();
  m_myOutputDevice.reset();
  m_DTMF_output.reset();
  m_osAudioInDeviceUIDs.clear();
  m_osAudioOutDeviceUIDs.clear();
  m_previewRingerTimer.reset();
  m_2secs_Timer.reset();
  m_UpdateLcmTime_Timer.reset();
  m_devAction = 0;
  m_customImage.reset();
  m_nKeyImageStyle = 0;
  m_callList.reset();
  tempSelectArray.clear();
  m_JumpString.clear();
  m_LEDFlash = false;
  volumeChangedByAP = false;
  m_bConnectSkypeFirstTimes = true;
  m_bUpdateUIAllowed = true;
  m_bChangeVolumeUI = true;

  // The records list and the stored preferences.
  {
    std::lock_guard lock(m_hidInfosLock);
    m_hidInfos.reserve(2);
  }
  m_profile = std::make_shared<UserProfile>(m_options.bundle);

  // No handset yet.
  _updateConnectionStatus(kNoHandset);

  // The threads' run flags; the current user is unknown until Skype says.
  m_isContinueProcessResponse = true;
  {
    std::lock_guard lock(m_statusLock);
    m_isContinueLEDThread = true;
    m_isLEDThreadDone = true;
  }
  m_currentUserInfo.m_currUserStatus = -1;
  m_currentUserInfo.m_currUserFullName.clear();
  m_currentUserInfo.m_currUserHandle.clear();
  _showPage(0);

  // The virtual devices and the other devices, as the host has them now.
  virtualDevice = std::make_unique<VirtualDeviceWrapper>();

  // The response thread, then the LED thread.
  m_isProcessResponseThreadDone = false;
  m_responseThread = foundation::Thread([this] { processResponse(); }, "kite2 responses");
  m_ledThread = foundation::Thread([this] { processLED(); }, "kite2 LED");

  // The handsets present now are attached at once.
  m_hidManager = std::make_unique<HIDManager>(HIDManager::kUsagePage, HIDManager::kUsage, m_options.bundle);
  auto present = m_hidManager->registerDeviceNotification(
      [weak = weak_from_this()](const std::any& refcon, const std::vector<uint32_t>& refs, uint8_t message) {
        if (auto self = weak.lock()) self->deviceNotification(refcon, refs, message);
      });
  if (present) deviceNotification({}, *present, HIDManager::kDevicesAdded);

  // The recorder status thread.
  m_recordingTitleStr.clear();
  m_recStatus = 0;
  m_stopSynchronizeTovaCAP = false;
  m_executeTovaCAP = false;
  m_holdFirstCallNewOne = false;
  sendRecorderNotice = true;
  m_screenSaverRuning = false;
  m_recMgr = std::make_shared<RecorderManager>();
  m_recMgr->registerRecorderNotification();
  m_recorderThread = foundation::Thread([this] { synchronizeRecorderStatus(); }, "kite2 recorder");

  // The Skype client going away (its link posts the notice on the main thread).
  foundation::NotificationCenter::defaultCenter().addObserver(
      this, SkypeCommand::kSkypeNotAvailable, [weak = weak_from_this()](const foundation::Notification&) {
        if (auto self = weak.lock()) self->handleSkypeNotAvailable();
      });

  // The screen saver's start and stop.
  auto& distributed = foundation::DistributedNotificationCenter::defaultCenter();
  distributed.addObserver(this, kScreenSaverStarted, [weak = weak_from_this()](auto&&...) {
    if (auto self = weak.lock()) self->screenSaverStart();
  });
  distributed.addObserver(this, kScreenSaverStopped, [weak = weak_from_this()](auto&&...) {
    if (auto self = weak.lock()) self->screenSaverStop();
  });
}

void SkypeController::applicationDidFinishLaunching() {
  // The audio framework's hardware notices, and the audio page's device lists.
  MTCoreAudioDevice::setDelegate(std::weak_ptr<mtcoreaudio::MTCoreAudioHardwareDelegate>(shared_from_this()));
  _initControlsOnPageAudioSetting();
  _initControlsOnPageRingerStyle();
  _initControlsOnPageFunctionKey();
}

// --- the status line ---

void SkypeController::_updateConnectionStatus(int code) {
  if (!m_bUpdateUIAllowed) return;
  const auto localized = [&](const char* key) { return m_options.bundle.localizedString(key, kMissingText, kStringTable); };
  std::string text;
  const char* icon = "AllNotConnectedIconFile";
  bool connected = true;
  switch (code) {
    case kNoHandset:
      text = "kite.2: " + localized("NOTCONNECTED");
      break;
    case kSkypeNotConnected:
      text = "Skype: " + localized("NOTCONNECTED");
      connected = false;
      break;
    case kReady:
      text = localized("READY");
      icon = "CFBundleIconFile";
      break;
    case kHandsetNotOpened:
      text = "kite.2: " + localized("NOTOPENED");
      break;
    default:
      return;
  }
  if (m_view) m_view->setStatusText(text);
  showStatusIcon(icon);
  m_bSkypeConnected = connected;
}

void SkypeController::showStatusIcon(const std::string& infoKey) {
  const foundation::Value& name = m_options.bundle.objectForInfoDictionaryKey(infoKey);
  if (!name.isString() || !m_view) return;
  if (const auto image = m_options.bundle.pathForResource(name.stringValue(), "")) m_view->setStatusIcon(*image);
}

// --- handsets ---

void SkypeController::deviceNotification(const std::any&, const std::vector<uint32_t>& deviceRefArray,
                                         uint8_t message) {
  foundation::systemLog("%d", int(deviceRefArray.size()));
  if (message == HIDManager::kDevicesAdded) {
    for (uint32_t ref : deviceRefArray) deviceAdded(ref);
  } else if (message == HIDManager::kDevicesRemoved) {
    for (uint32_t ref : deviceRefArray) deviceRemoved(ref);
  }
}

void SkypeController::deviceAdded(uint32_t deviceRef) {
  if (virtualDevice) virtualDevice->initialize();
  std::shared_ptr<HIDCommand> command = vardausb::P_HIDCommand::create<HIDCommand>(deviceRef, m_options.timing);
  if (!command) return;  // a device without a product name is no handset

  auto record = std::make_shared<HandsetRecord>();
  record->deviceRef = deviceRef;
  record->hidCommand = command;
  record->vendorID = command->vendorID();
  record->productID = command->productID();
  record->locationID = command->locationID();
  record->productName = command->productName();
  record->settingVersion = m_options.bundle.objectForInfoDictionaryKey("settingVersion");
  record->audioOutGUID = vardausb::AudioControl::getAudioGUIDWithLocation(record->locationID, false);
  record->audioInGUID = vardausb::AudioControl::getAudioGUIDWithLocation(record->locationID, true);
  if (const auto id = vardausb::AudioControl::getAudioDeviceIDWithGUID(record->audioOutGUID, false); id != 0)
    record->audioOutDeviceID = id;
  size_t count = 0;
  {
    std::lock_guard lock(m_hidInfosLock);
    m_hidInfos.push_back(record);
    count = m_hidInfos.size();
  }

  if (count == 1) {  // the first handset
    _updateConnectionStatus(kSkypeNotConnected);
    if (!startActiveHandset(record)) {
      dropUnopenedHandset(record, false);
      return;
    }
    m_FirstQueryMissedCall = true;
    setLCMUIStatus(LCM_MAIN);
    screen().drawScreenOnLogout(hidInfos(), m_profile ? m_profile->ringerStyle() : 0);
    if (m_devAction & kBuzzerOn) {
      command->sendGeneralCommand(0x9F, 0, 1);
      m_devAction &= ~kBuzzerOn;
    }
    _setRingerStyle(m_profile ? m_profile->ringerStyle() : 0);
    foundation::Clock::sleepFor(std::chrono::milliseconds(100));
    updateAudioVolume(record);
    if (record->skypeManager) {
      record->skypeManager->connect();
      record->skypeManager->startTimerToCheckConnection();
    }
    if (!m_UpdateLcmTime_Timer) {
      m_UpdateLcmTime_Timer = foundation::Timer::scheduled(std::chrono::seconds(1), true,
                                                           [weak = weak_from_this()](foundation::Timer&) {
                                                             if (auto self = weak.lock()) self->_UpdateLCMTimeTimer();
                                                           });
    }
    _updateFirmwareVersion();
    m_VolumeLevel = 4;
    SetSpeakerVolume(0.6f);
    SetMircophoneVolume(0.6f);
    setLEDFlash(false);
  }
  if (m_options.handsetReport) m_options.handsetReport(*record, true);
}

bool SkypeController::startActiveHandset(const HandsetRecordPtr& record) {
  std::weak_ptr<SkypeController> weakSelf = weak_from_this();
  std::weak_ptr<HandsetRecord> weakRecord = record;
  // Keys first: a handset that cannot be opened (another program holds it) gets no Skype link.
  if (!record->hidCommand->start(
          [weakSelf](const std::any& refcon, uint16_t key) { handOverKey(weakSelf, refcon, key); }, weakRecord))
    return false;
  // Only the active handset speaks to the Skype client.
  if (!record->skypeManager && m_options.skypeManagerFactory) record->skypeManager = m_options.skypeManagerFactory();
  if (const auto& link = record->skypeManager) {
    link->registerSkypeResponseNotification(
        [weakSelf](const std::any& refcon, int32_t result, int32_t status, const foundation::Value& p) {
          if (auto self = weakSelf.lock()) self->skypeResponseNotification(refcon, result, status, p);
        },
        weakRecord);
    link->registerSkypeConnectedNotification(
        [weakSelf](const std::any& refcon) {
          if (auto self = weakSelf.lock()) self->skypeConnectedNotification(refcon);
        },
        weakRecord);
  }
  return true;
}

void SkypeController::dropUnopenedHandset(const HandsetRecordPtr& record, bool reportedAttached) {
  foundation::systemLog("kite.2: the handset %s at location 0x%llX cannot be opened; it is left alone",
                        record->productName.c_str(), static_cast<unsigned long long>(record->locationID.integerValue()));
  if (auto command = std::move(record->hidCommand)) command->stop();
  bool others = false;
  {
    std::lock_guard lock(m_hidInfosLock);
    std::erase(m_hidInfos, record);
    others = !m_hidInfos.empty();
  }
  if (!others) _updateConnectionStatus(kHandsetNotOpened);
  if (reportedAttached && m_options.handsetReport) m_options.handsetReport(*record, false);
}

void SkypeController::deviceRemoved(uint32_t deviceRef) {
  setLEDFlash(false);
  HandsetRecordPtr record;
  bool active = false, only = false;
  {
    std::lock_guard lock(m_hidInfosLock);
    const auto it = std::find_if(m_hidInfos.begin(), m_hidInfos.end(),
                                 [&](const HandsetRecordPtr& r) { return r->deviceRef == deviceRef; });
    if (it == m_hidInfos.end()) return;
    record = *it;
    active = it == m_hidInfos.begin();
    only = m_hidInfos.size() == 1;
  }

  // Skype leaves the handset that goes away for another device; a waiting handset was never
  // Skype's device, and the active one keeps it. At quit the handset stays plugged in and keeps
  // the devices the quit gave Skype.
  if (active && m_bSkypeConnected && m_bUpdateUIAllowed) sendSkypeAudioDevices(record, false);
  if (only) {
    updateAudioVolume(nullptr);
    _stopPreviewRingerTimer();
    waitForLEDThreadIdle();
    _turnOnLED(false);
  }
  if (only) _updateConnectionStatus(kNoHandset);
  else if (active) _updateConnectionStatus(kSkypeNotConnected);
  if (auto link = std::move(record->skypeManager)) {
    link->ClearAllData();
    link->disconnect();
    // Disconnected, its list workers and the call keys' threads give up at once; none outlives
    // its handset.
    link->waitForWorkers();
    if (active) joinKeyThreads();
  }
  _enableSkypeSettings(false);
  if (auto command = std::move(record->hidCommand)) {
    // At quit the handset stays plugged in: what was queued for it last (its light switched off)
    // goes out before the sender stops, unless the handset keeps it waiting.
    if (!m_bUpdateUIAllowed) command->waitUntilQueueEmpty(foundation::Clock::now() + std::chrono::milliseconds(500));
    command->stop();  // ends and joins its sender and poller
    if (m_bUpdateUIAllowed) _updateFirmwareVersion();
  }
  {
    std::lock_guard lock(m_hidInfosLock);
    std::erase(m_hidInfos, record);
  }
  if (m_options.handsetReport) m_options.handsetReport(*record, false);
  if (active) releaseMemoryWhenDeviceUnplugged();

  // The next handset becomes the active one; the display timer stays for it.
  if (active && m_bUpdateUIAllowed) {
    HandsetRecordPtr next;
    while ((next = _getHidInfo()) && !startActiveHandset(next)) dropUnopenedHandset(next, true);
    if (next) {
      updateAudioVolume(next);
      if (next->skypeManager) {
        next->skypeManager->connect();
        next->skypeManager->startTimerToCheckConnection();
      }
    }
  }
  if (!_getHidInfo()) stopDisplayTimer();
}

void SkypeController::releaseMemoryWhenDeviceUnplugged() {
  for (auto* device : {&m_myInputDevice, &m_myOutputDevice}) {
    if (*device) (*device)->setDelegate(std::weak_ptr<mtcoreaudio::MTCoreAudioDeviceDelegate>());
    device->reset();
  }
  m_callList.reset();
  m_devAction = 0;
}

HandsetRecordPtr SkypeController::_getHidInfo() const {
  std::lock_guard lock(m_hidInfosLock);
  return m_hidInfos.empty() ? nullptr : m_hidInfos.front();
}

std::shared_ptr<HIDCommand> SkypeController::_getHidCommand() const {
  auto record = _getHidInfo();
  return record ? record->hidCommand : nullptr;
}

std::shared_ptr<HandsetSkypeLink> SkypeController::_getSkypeManager() const {
  auto record = _getHidInfo();
  return record ? record->skypeManager : nullptr;
}

std::vector<HandsetRecordPtr> SkypeController::hidInfos() const {
  std::lock_guard lock(m_hidInfosLock);
  return m_hidInfos;
}

// --- threads ---

bool SkypeController::threadsRunning() const {
  return m_responseThread.joinable() || m_ledThread.joinable() || m_recorderThread.joinable();
}

// --- the screen saver ---

void SkypeController::screenSaverStart() { m_screenSaverRuning = true; }

void SkypeController::screenSaverStop() { m_screenSaverRuning = false; }

void SkypeController::stopScreenSaver() {
  if (!m_screenSaverRuning) return;
  workspace::Workspace::shared().updateSystemActivity();
  scripting::run("tell application \"ScreenSaverEngine\" to quit");  // errors are of no consequence
}

// --- the window ---

bool SkypeController::applicationShouldHandleReopen(bool) {
  if (m_view && !m_view->isVisible()) m_view->makeKeyAndOrderFront();
  return false;
}

void SkypeController::windowWillMiniaturize() {
  if (m_bContactsPanelShow) closeContactsPanel();
}

void SkypeController::windowWillClose() {
  if (m_bContactsPanelShow) closeContactsPanel();
  m_bContactsPanelShow = false;
}

// --- quit ---

bool SkypeController::applicationShouldTerminate() {
  // The recorder status thread and a recorder waiter end (they draw nothing more), before the
  // handsets go; the recorder's replies are no longer heard.
  {
    std::lock_guard lock(m_recorderLock);
    m_stopSynchronizeTovaCAP = true;
    m_recorderStop.notifyAll();
  }
  if (m_recMgr) m_recMgr->stop();
  stopRecorderWaiter();
  if (m_recorderThread.joinable()) m_recorderThread.join();
  if (m_recMgr) m_recMgr->removeRecorderNotification();
  joinToneThreads();
  // Skype goes back to the handset's own devices, else the others.
  if (m_bSkypeConnected) {
    if (auto record = _getHidInfo()) sendSkypeAudioDevices(record, true);
  }
  // The window is left alone from now on; the timers stop.
  m_VersionPanel.reset();
  m_bUpdateUIAllowed = false;
  MTCoreAudioDevice::setDelegate(std::weak_ptr<mtcoreaudio::MTCoreAudioHardwareDelegate>());
  for (auto* timer : {&m_previewRingerTimer, &m_2secs_Timer}) {
    if (*timer) (*timer)->invalidate();
    timer->reset();
  }
  m_strSearch.clear();
  m_SkypeOutNumber.reset();
  m_recordingTitleStr.clear();
  // The LED thread.
  {
    std::lock_guard lock(m_statusLock);
    m_isContinueLEDThread = false;
    m_statusChanged.notifyAll();
  }
  if (m_ledThread.joinable()) m_ledThread.join();
  // The response thread; what it waits for of Skype is given up (the pump that would bring the
  // answers runs on this thread).
  if (auto link = _getSkypeManager()) link->cancelBlockingRequests();
  {
    std::lock_guard lock(m_responseLock);
    m_isContinueProcessResponse = false;
    m_responseArrived.notifyAll();
  }
  if (m_responseThread.joinable()) m_responseThread.join();
  // Every handset goes.
  foundation::NotificationCenter::defaultCenter().removeObserver(this);
  foundation::DistributedNotificationCenter::defaultCenter().removeObserver(this);
  while (auto record = _getHidInfo()) deviceRemoved(record->deviceRef);
  // What the controller held.
  {
    std::lock_guard lock(m_responseLock);
    m_responseQueue.clear();
  }
  m_hidManager.reset();
  m_osAudioInDeviceUIDs.clear();
  m_osAudioOutDeviceUIDs.clear();
  m_customImage.reset();
  m_profile.reset();
  m_DTMF_output.reset();
  SkypeManager::freeDefaultContacts();
  m_recMgr.reset();
  virtualDevice.reset();
  if (m_recorderThread.joinable()) m_recorderThread.join();
  stopDisplayTimer();
  return true;
}

}  // namespace kite2
