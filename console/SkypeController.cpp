#include "console/SkypeController.h"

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

using mtcoreaudio::MTCoreAudioDevice;

namespace {

constexpr const char* kStringTable = "MainMenu";
constexpr const char* kMissingText = "DefaultValue1";
constexpr const char* kScreenSaverStarted = "com.apple.screensaver.didstart";
constexpr const char* kScreenSaverStopped = "com.apple.screensaver.didstop";
constexpr int kOutput = mtcoreaudio::kMTCoreAudioDevicePlaybackDirection;
constexpr int kInput = mtcoreaudio::kMTCoreAudioDeviceRecordDirection;
constexpr int kBuzzerOn = 2;
constexpr uint32_t kSkypeOutNumberPage = 25;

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
  m_SkypeOutNumber.clear();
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
  // The audio framework's hardware notices.
  MTCoreAudioDevice::setDelegate(std::weak_ptr<mtcoreaudio::MTCoreAudioHardwareDelegate>(shared_from_this()));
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
    setLCMUIStatus(0);
    if (m_devAction & kBuzzerOn) {
      command->sendGeneralCommand(0x9F, 0, 1);
      m_devAction &= ~kBuzzerOn;
    }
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
    m_LEDFlash = false;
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

void SkypeController::hidKeyNotification(const std::any& refcon, uint16_t key) {
  handOverKey(weak_from_this(), refcon, key);
}

void SkypeController::handOverKey(const std::weak_ptr<SkypeController>& controller, const std::any& refcon,
                                  uint16_t key) {
  // On the poller thread: nothing here waits, and the controller is not taken here (the last
  // reference to it must not go on the thread its removal joins).
  foundation::RunLoop::main().perform([controller, refcon, key] {
    const auto* weakRecord = std::any_cast<std::weak_ptr<HandsetRecord>>(&refcon);
    auto record = weakRecord ? weakRecord->lock() : nullptr;  // a removed handset's keys go nowhere
    auto self = controller.lock();
    if (self && record) self->hidKeyEntry(record, key);
  });
}

void SkypeController::hidKeyEntry(const HandsetRecordPtr&, uint16_t) {}

void SkypeController::deviceRemoved(uint32_t deviceRef) {
  m_LEDFlash = false;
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
    if (m_previewRingerTimer) m_previewRingerTimer->invalidate();
    m_previewRingerTimer.reset();
    waitForLEDThreadIdle();
  }
  if (only) _updateConnectionStatus(kNoHandset);
  else if (active) _updateConnectionStatus(kSkypeNotConnected);
  if (auto link = std::move(record->skypeManager)) {
    link->ClearAllData();
    link->disconnect();
    // Disconnected, its list workers give up at once; none outlives its handset.
    link->waitForWorkers();
  }
  if (auto command = std::move(record->hidCommand)) {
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

void SkypeController::stopDisplayTimer() {
  if (m_UpdateLcmTime_Timer) m_UpdateLcmTime_Timer->invalidate();
  m_UpdateLcmTime_Timer.reset();
}

bool SkypeController::displayTimerRunning() const { return m_UpdateLcmTime_Timer && m_UpdateLcmTime_Timer->isValid(); }

void SkypeController::_UpdateLCMTimeTimer() {}

void SkypeController::sendSkypeAudioDevices(const HandsetRecordPtr& record, bool preferHandset) {
  const auto& link = record->skypeManager;
  if (!link || !virtualDevice) return;
  const std::string out = skypeDeviceInstead(record, false, preferHandset);
  const std::string in = skypeDeviceInstead(record, true, preferHandset);
  if (!out.empty()) link->sendSkypeCommand("SET AUDIO_OUT " + out);
  if (!in.empty()) link->sendSkypeCommand("SET AUDIO_IN " + in);
}

std::string SkypeController::skypeDeviceInstead(const HandsetRecordPtr& record, bool input, bool preferHandset) const {
  const auto& own = input ? record->audioInGUID : record->audioOutGUID;
  if (preferHandset && own && !own->empty()) return *own;
  // The other device was found at the last scan and may have gone since; Skype is never handed a
  // device that is not there.
  const std::string& other = input ? virtualDevice->getOtherInDevice() : virtualDevice->getOtherOutDevice();
  if (!other.empty() && MTCoreAudioDevice::deviceWithUID(other)) return other;
  const auto fallback = input ? MTCoreAudioDevice::defaultInputDevice() : MTCoreAudioDevice::defaultOutputDevice();
  const auto uid = fallback ? fallback->deviceUID() : std::nullopt;
  // The handset that goes away is no device for Skype either.
  if (!uid || (own && *uid == *own)) return {};
  return *uid;
}

void SkypeController::_updateFirmwareVersion() {
  // Nothing shows the firmware version yet (the About window will).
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

// --- the handset's audio devices ---

void SkypeController::updateAudioVolume(const HandsetRecordPtr& record) {
  if (!record) return;  // no handset: its devices were dropped at its removal
  const std::weak_ptr<mtcoreaudio::MTCoreAudioDeviceDelegate> delegate = shared_from_this();
  if (record->audioInGUID && !m_myInputDevice) {
    if ((m_myInputDevice = MTCoreAudioDevice::deviceWithUID(*record->audioInGUID))) {
      m_myInputDevice->setDataSource("Microphone", kInput);
      m_myInputDevice->setDelegate(delegate);
    }
  }
  if (record->audioOutGUID && !m_myOutputDevice) {
    if ((m_myOutputDevice = MTCoreAudioDevice::deviceWithUID(*record->audioOutGUID))) {
      m_myOutputDevice->setDelegate(delegate);
      registerDeviceIO(m_myOutputDevice);
    }
  }
}

void SkypeController::setVolume(float volume, int direction, uint32_t channel) {
  const auto& device = direction == kInput ? m_myInputDevice : m_myOutputDevice;
  if (!device || volume < 0 || volume > 1) return;
  device->setVolume(volume, channel, direction == kInput ? kInput : kOutput);
}

void SkypeController::SetSpeakerVolume(float volume) { setVolume(volume, kOutput, 1); }

void SkypeController::SetMircophoneVolume(float volume) { setVolume(volume, kInput, 0); }

void SkypeController::registerDeviceIO(const std::shared_ptr<MTCoreAudioDevice>& device) {
  // The key and DTMF tones are played from this target once their generator exists.
  device->setIOTarget([](MTCoreAudioDevice&, const coreaudio::AudioTimeStamp&, const coreaudio::AudioBufferList*,
                         const coreaudio::AudioTimeStamp&, coreaudio::AudioBufferList*,
                         const coreaudio::AudioTimeStamp&, void*) -> coreaudio::OSStatus { return 0; },
                      nullptr);
  m_bUpdaeStreamFormat = true;
  m_DTMF_output.reset();
}

void SkypeController::audioDeviceNominalSampleRateDidChange(MTCoreAudioDevice&) { m_bUpdaeStreamFormat = true; }

void SkypeController::audioDeviceStreamsListDidChange(MTCoreAudioDevice&) { m_bUpdaeStreamFormat = true; }

void SkypeController::audioDeviceChannelsByStreamDidChange(MTCoreAudioDevice& device, int direction) {
  if (direction == kOutput && m_myOutputDevice && device.deviceID() == m_myOutputDevice->deviceID())
    m_bUpdaeStreamFormat = true;
}

// --- the screen state ---

void SkypeController::setLCMUIStatus(uint32_t state) {
  HIDCommand::setHidThreadSleep(state == kSkypeOutNumberPage ? 20000 : 100);
  m_currentLCMkeyCount = 0;
  pre_nUIStatus = m_nUIStatus;
  m_nUIStatus = state;
}

// --- Skype results ---

void SkypeController::skypeResponseNotification(const std::any& refcon, int responseResult, int status,
                                                const foundation::Value& parameter) {
  ResponseEntry entry;
  if (const auto* record = std::any_cast<std::weak_ptr<HandsetRecord>>(&refcon)) entry.refcon = *record;
  entry.responseResult = responseResult;
  entry.status = status;
  entry.parameter = parameter;
  std::lock_guard lock(m_responseLock);
  m_responseQueue.push_back(std::move(entry));
  m_responseArrived.notifyAll();
}

void SkypeController::skypeConnectedNotification(const std::any& refcon) {
  const auto* weakRecord = std::any_cast<std::weak_ptr<HandsetRecord>>(&refcon);
  const HandsetRecordPtr record = weakRecord ? weakRecord->lock() : nullptr;
  if (!record || !_getHidInfo()) return;
  _updateConnectionStatus(kReady);
  const auto manager = record->skypeManager;
  if (!manager) return;
  sendFirstSkypeCommands(*manager, virtualDevice ? virtualDevice->getVirtualMicUid() : std::string(),
                         virtualDevice ? virtualDevice->getVirtualSpeakerUid() : std::string());
}

void SkypeController::sendFirstSkypeCommands(HandsetSkypeLink& manager, const std::string& virtualMicUid,
                                             const std::string& virtualSpeakerUid) {
  // The protocol our parser reads comes first; then Skype's sound goes to the virtual devices,
  // and the lists load.
  manager.sendAsyncCommand("PROTOCOL 2");
  if (!virtualMicUid.empty()) manager.setAudioInDevice(virtualMicUid);
  if (!virtualSpeakerUid.empty()) manager.setAudioOutDevice(virtualSpeakerUid);
  manager.sendAsyncCommand("GET PROFILE FULLNAME");
  manager.sendAsyncCommand("GET CURRENTUSERHANDLE");
  manager.queryCountOfMissCalls();
  manager.UpdateVM();
  manager.updateContacts();
  manager.updateContactGroup();
  manager.UpdateCallsList();
}

void SkypeController::handleSkypeNotAvailable() {
  _updateConnectionStatus(_getHidInfo() ? kSkypeNotConnected : kNoHandset);
  if (auto manager = _getSkypeManager()) manager->ClearAllData();
}

size_t SkypeController::pendingResponses() const {
  std::lock_guard lock(m_responseLock);
  return m_responseQueue.size();
}

void SkypeController::dispatchResponse(const HandsetRecordPtr&, int, int, const foundation::Value&) {}

// --- threads ---

void SkypeController::processResponse() {
  std::unique_lock lock(m_responseLock);
  for (;;) {
    while (!m_responseQueue.empty()) {
      ResponseEntry entry = std::move(m_responseQueue.front());
      m_responseQueue.pop_front();
      lock.unlock();
      dispatchResponse(entry.refcon.lock(), entry.responseResult, entry.status, entry.parameter);
      lock.lock();
    }
    // The run flag is looked at once the queue is empty.
    if (!m_isContinueProcessResponse) break;
    m_responseArrived.waitFor(lock, std::chrono::milliseconds(200),
                              [&] { return !m_responseQueue.empty() || !m_isContinueProcessResponse; });
  }
  m_isProcessResponseThreadDone = true;
}

void SkypeController::processLED() {
  std::unique_lock lock(m_statusLock);
  while (m_isContinueLEDThread) {
    if (m_LEDFlash) {
      m_isLEDThreadDone = false;
      lock.unlock();
      // No blink pattern is sent yet: the pass only marks the thread busy for the removal's wait.
      lock.lock();
      m_isLEDThreadDone = true;
      m_statusChanged.notifyAll();
      m_statusChanged.waitFor(lock, std::chrono::microseconds(100), [&] { return !m_isContinueLEDThread; });
    } else {
      m_statusChanged.waitFor(lock, std::chrono::milliseconds(100),
                              [&] { return !m_isContinueLEDThread || m_LEDFlash; });
    }
  }
  m_isLEDThreadDone = true;
  m_statusChanged.notifyAll();
}

void SkypeController::waitForLEDThreadIdle() {
  std::unique_lock lock(m_statusLock);
  m_statusChanged.wait(lock, [&] { return m_isLEDThreadDone; });
}

void SkypeController::synchronizeRecorderStatus() {
  std::unique_lock lock(m_recorderLock);
  while (!m_stopSynchronizeTovaCAP) {
    // No pass yet: the thread only waits for its stop.
    m_recorderStop.waitFor(lock, std::chrono::milliseconds(10), [&] { return m_stopSynchronizeTovaCAP.load(); });
  }
}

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
  // Nothing to close yet: the contacts panel does not exist.
}

void SkypeController::windowWillClose() { m_bContactsPanelShow = false; }

// --- quit ---

bool SkypeController::applicationShouldTerminate() {
  // The recorder status thread ends.
  {
    std::lock_guard lock(m_recorderLock);
    m_stopSynchronizeTovaCAP = true;
    m_recorderStop.notifyAll();
  }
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
  m_SkypeOutNumber.clear();
  m_recordingTitleStr.clear();
  // The LED thread.
  {
    std::lock_guard lock(m_statusLock);
    m_isContinueLEDThread = false;
    m_statusChanged.notifyAll();
  }
  if (m_ledThread.joinable()) m_ledThread.join();
  // The response thread.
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
