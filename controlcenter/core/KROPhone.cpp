/*
 * Carries what the handset models share: reading reports from the USB device, finding the audio
 * devices that belong to the handset, and setting their volume and mute while keeping the model's
 * stored entry in step. initWithDevice() fixes the order: connecting yields the product name and
 * location, claiming uses both to pick audio devices, and prepareToWork() applies the stored
 * settings to those. Where outputVolumeChannels() gives nothing, the volume and mute methods leave
 * the hardware alone. A handset has one worker thread at a time, controlled through a stop flag
 * and a wake condition under one lock.
 */
#include "controlcenter/core/KROPhone.h"

#include <algorithm>
#include <any>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "controlcenter/core/KROAudioDeviceMonitor.h"
#include "controlcenter/core/KROConfigurationWriter.h"
#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROPhoneMonitor.h"
#include "controlcenter/core/KROSound.h"
#include "controlcenter/core/KROTimeUtility.h"
#include "platform/coreaudio/AudioHardware.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

namespace kro {

using namespace coreaudio;

namespace {

constexpr auto kReportTimeout = foundation::seconds(0.1);
constexpr double kInputMuteSyncInterval = 1.0;  // seconds between two reads of the input volume

KROAudioDeviceMonitor* deviceMonitor() {
  KROControlCenter* controller = KROControlCenter::defaultControlCenter();
  return controller ? controller->audioDeviceMonitor() : nullptr;
}

// Whether the unique id carries `location` (hexadecimal) followed by ":" as a whole number, not
// as the tail of a longer one.
bool uidCarriesLocation(const std::string& uid, const std::string& location) {
  const std::string token = location + ":";
  for (size_t at = uid.find(token); at != std::string::npos; at = uid.find(token, at + 1)) {
    // For location "1a" the token is "1a:". It counts in "x:1a:2", where a colon stands before it,
    // but not in "21a:2", where the digit 2 makes it the tail of a longer number; the search then
    // goes on one character further.
    if (at == 0 || !std::isxdigit(static_cast<unsigned char>(uid[at - 1]))) return true;
  }
  return false;
}

std::string hex(uint32_t value, bool upper) {
  char text[16];
  std::snprintf(text, sizeof text, upper ? "%X" : "%x", value);
  return text;
}

AudioObjectPropertyAddress address(AudioObjectPropertySelector selector, bool input, uint32_t channel) {
  return {selector, input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput, channel};
}

}  // namespace

std::optional<foundation::Dictionary> KROPhone::getConfigurationOfPhone(const std::string& model) {
  return KROConfigurationWriter::shared().configuration(model);
}

void KROPhone::setConfigurationForPhone(foundation::Dictionary configuration, const std::string& model) {
  // Off the key path: the entry is written behind, by a read-modify-write of the file then.
  KROConfigurationWriter::shared().setConfiguration(model, std::move(configuration));
}

float KROPhone::volumeSetting(const foundation::Value& stored) {
  const double volume = stored.doubleValue();
  // This test has to come before the clamp, which would let NaN through. Otherwise 1.7 becomes 1.0
  // and -0.2 becomes 0.0.
  if (std::isnan(volume)) return 0.0f;  // no number: as if the key were missing
  return float(std::clamp(volume, 0.0, 1.0));
}

foundation::Dictionary KROPhone::defaultConfiguration(double audioOutVolume, foundation::Dictionary customized) {
  return {{"AudioInVolume", 0.5},  {"AudioOutVolume", audioOutVolume}, {"AudioInMute", false},
          {"AudioOutMute", false}, {"KeyToneVolume", 0.5},             {"CustomizedInfo", std::move(customized)}};
}

void KROPhone::registerDefaultConfiguration(const std::string& model, const foundation::Dictionary& defaults) {
  // Defaults go in only when the model has no entry at all, so stored settings are not
  // overwritten.
  if (!getConfigurationOfPhone(model)) setConfigurationForPhone(defaults, model);
  foundation::UserDefaults::standard().synchronize();
}

// Adds just the keys that the stored CustomizedInfo lacks. With RingStyle 3 stored, a given
// RingStyle 0 is ignored while an unknown key is taken over. When nothing is added, nothing is
// written.
void KROPhone::completeCustomizedInfo(const std::string& model, double audioOutVolume,
                                      const foundation::Dictionary& customized) {
  foundation::Dictionary entry = getConfigurationOfPhone(model).value_or(defaultConfiguration(audioOutVolume));
  foundation::Dictionary info = foundation::Value(entry)["CustomizedInfo"].dictionaryValue();
  bool added = false;
  for (const auto& [key, value] : customized) {
    if (info.contains(key)) continue;
    info[key] = value;
    added = true;
  }
  if (!added) return;
  entry["CustomizedInfo"] = info;
  setConfigurationForPhone(entry, model);
}

KROPhone::KROPhone() : m_ReportReader(std::make_unique<tagREPORTREADER>()) {
  foundation::NotificationCenter::defaultCenter().addObserver(
      this, "RECORDER_MESSAGE_RECEIVED", [this](const foundation::Notification& n) { handleRecorderIncomingMessage(n); });
}

KROPhone::~KROPhone() {
  // The worker goes first, because its body may still use the members that are torn down below.
  stopThread();
  // Detached or quitting: what this handset changed is on disk before it goes.
  KROConfigurationWriter::shared().flush();
  // The base destructor does this as well, but only after the members of this class are gone.
  foundation::NotificationCenter::defaultCenter().removeObserver(this);
  if (auto& interface = m_ReportReader->hidDeviceInterface) {
    // The callback captures this and the interface holds a pointer into the reader's buffer, so
    // the callback is removed before the interface closes and the reader is freed.
    interface->setInterruptReportHandlerCallback(nullptr, 0, nullptr);
    interface->close();
    interface->unscheduleFromRunLoop();
  }
  m_ReportReader.reset();
}

void KROPhone::initWithDevice(uint32_t device) {
  connectToDevice(device);
  claimAudioDevices();
  prepareToWork();
}

void KROPhone::connectToDevice(uint32_t device) {
  tagREPORTREADER& reader = *m_ReportReader;
  // The interface gets this buffer's address below, so the buffer must not be resized while the
  // callback is set. m_HIDReportSize has to hold the model's report length before this call.
  reader.buffer.assign(m_HIDReportSize, 0);
  iokit::Service service = iokit::Service::fromRef(device);
  // A property that is absent or of another type leaves its member as it was. Without a product
  // name, claimAudioDevices() claims nothing.
  if (const auto location = service.property("LocationID"); location.isNumber())
    m_LocationID = int32_t(location.integerValue());
  if (const auto product = service.property("Product"); product.isString()) m_ProductName = product.stringValue();
  reader.hidDevice = device;
  // The interface is created before the service is moved into the reader, as the local variable is
  // not to be used afterwards.
  reader.hidDeviceInterface = iokit::HIDDeviceInterface::create(service);
  reader.service = std::move(service);
  if (!reader.hidDeviceInterface) return;  // no reports; sends answer false
  auto& interface = *reader.hidDeviceInterface;
  interface.open(iokit::kIOHIDOptionsTypeNone);
  // Reports arrive through the run loop that is current here, so the connecting thread must be one
  // that keeps its loop running.
  m_EventSource = foundation::RunLoop::currentShared();
  interface.scheduleWithRunLoop(m_EventSource, foundation::RunLoopMode::Default);
  interface.setInterruptReportHandlerCallback(reader.buffer.data(), uint32_t(reader.buffer.size()),
                                              [this](iokit::IOReturn result, uint32_t size) {
                                                // A failed or empty read leaves the buffer as the
                                                // last report left it: nothing new to hand on.
                                                if (result != iokit::kIOReturnSuccess || size == 0) return;
                                                // The buffer keeps its full length whatever arrives,
                                                // so the size is passed on separately to tell how
                                                // much of it the last report filled.
                                                m_ReportReader->reportSize = size;
                                                processHIDReport(*m_ReportReader);
                                              });
  interface.startAllQueues();
  m_ConnectedToDevice = true;
}

bool KROPhone::sendHIDReport(const uint8_t* buffer, uint16_t size) {
  const auto interface = m_ReportReader ? m_ReportReader->hidDeviceInterface : nullptr;
  if (!interface) return false;
  return interface->setReport(iokit::HIDReportType::Output, 0, buffer, size, kReportTimeout) == iokit::kIOReturnSuccess;
}

void KROPhone::setFirmwareVersion(const std::string& version) {
  m_FirmwareVersion = version;
  foundation::NotificationCenter::defaultCenter().post("PhoneDeviceInfoChanged");
}

// Works in two passes over the devices that bear the product name. The first looks for the
// handset's USB location in the unique id; the second runs only when that found nothing and goes
// by device identifier.
void KROPhone::claimAudioDevices() {
  KROAudioDeviceMonitor* monitor = deviceMonitor();
  // Only the ids are cleared. An identifier left from an earlier claim stays and binds the second
  // pass to the same device group.
  m_RelatedAudioDeviceIDs.clear();
  if (!monitor || !m_ProductName) return;
  std::vector<std::shared_ptr<KROAudioDevice>> candidates;
  for (const auto& device : monitor->availableDevices()) {
    if (device->name() == *m_ProductName) candidates.push_back(device);
  }
  auto claim = [this](const KROAudioDevice& device) {
    m_RelatedAudioDeviceIDs.push_back(device.deviceID());
    if (device.identifier()) m_AudioDeviceIdentifier = device.identifier();
  };

  // By location: the location is an unsigned 32-bit number, in either case of hexadecimal.
  const auto location = uint32_t(m_LocationID);
  const std::string lower = hex(location, false), upper = hex(location, true);
  for (const auto& device : candidates) {
    const std::string uid = device->uid();
    if (uidCarriesLocation(uid, lower) || uidCarriesLocation(uid, upper)) claim(*device);
  }
  if (!m_RelatedAudioDeviceIDs.empty()) return;

  // By identifier: the first device group no other handset holds, and then only that group.
  KROControlCenter* controller = KROControlCenter::defaultControlCenter();
  KROPhoneMonitor* phones = controller ? controller->phoneMonitor() : nullptr;
  for (const auto& device : candidates) {
    const auto identifier = device->identifier();
    // Suppose the candidates carry identifiers A, B and B, and another handset holds A. A is
    // skipped, the first B is claimed and remembered, and the second B joins it through the branch
    // below.
    if (!m_AudioDeviceIdentifier) {
      if (identifier && phones && phones->isAudioDeviceClaimed(*identifier)) continue;
      m_RelatedAudioDeviceIDs.push_back(device->deviceID());
      m_AudioDeviceIdentifier = identifier;
    } else if (identifier && *identifier == *m_AudioDeviceIdentifier) {
      m_RelatedAudioDeviceIDs.push_back(device->deviceID());
    }
  }
}

bool KROPhone::containsAudioDevice(uint32_t deviceID) const {
  for (uint32_t id : m_RelatedAudioDeviceIDs) {
    if (id == deviceID) return true;
  }
  return false;
}

void KROPhone::startThread(std::function<void()> body, const std::string& name) {
  // The previous worker is ended before the flag is cleared; in the other order it could miss its
  // stop request and keep this call waiting in the join.
  stopThread();
  {
    std::lock_guard<std::mutex> guard(m_threadLock);
    m_threadStop = false;
  }
  // The thread holds a shared reference while the body runs, so the handset cannot be destroyed
  // under it. If no shared_ptr owns the handset at this point, lock() gives null and nothing is
  // held.
  m_thread = foundation::Thread(
      [self = weak_from_this().lock(), body = std::move(body)]() mutable {
        body();
        // Let go here, not when the thread object goes: when this was the last reference, the
        // handset is destroyed on this thread, which then is not joined (see stopThread).
        self.reset();
      },
      name);
}

void KROPhone::stopThread() {
  {
    std::lock_guard<std::mutex> guard(m_threadLock);
    // Set under the lock so that a worker between testing the flag and starting to wait in
    // threadSleep() cannot miss the wake.
    m_threadStop = true;
    m_threadWake.notifyAll();
  }
  if (!m_thread.joinable()) return;
  if (m_thread.id() == std::this_thread::get_id()) m_thread.detach();  // it has done its work
  else m_thread.join();
}

// True means the full time has passed, false that a stop was requested. A request made before the
// call ends the sleep at once, so a worker's loop can use the result as its condition.
bool KROPhone::threadSleep(foundation::Clock::duration d) {
  std::unique_lock<std::mutex> lock(m_threadLock);
  return !m_threadWake.waitFor(lock, d, [this] { return m_threadStop; });
}

bool KROPhone::threadStopRequested() const {
  std::lock_guard<std::mutex> guard(m_threadLock);
  return m_threadStop;
}

// Gives the shared reference that the monitor holds for this object, for callers that have only
// this. It is null while there is no controller or monitor.
std::shared_ptr<KROPhone> KROPhone::listedSelf() const {
  KROControlCenter* controller = KROControlCenter::defaultControlCenter();
  KROPhoneMonitor* monitor = controller ? controller->phoneMonitor() : nullptr;
  return monitor ? monitor->connectedPhone(this) : nullptr;
}

void KROPhone::makeCurrentPhone(const std::shared_ptr<KROPhone>& self) {
  if (!self) return;
  if (KROControlCenter* controller = KROControlCenter::defaultControlCenter())
    if (KROPhoneMonitor* monitor = controller->phoneMonitor()) monitor->setCurrentPhone(self);
}

bool KROPhone::isCallStateNotice(const foundation::Notification& notification) {
  const auto* text = std::any_cast<std::string>(&notification.object);
  // The pointer form of any_cast gives null for an object of another type instead of throwing.
  // "CALL 12 STATUS" passes, "CALL" without the space does not, and "PONG" must be the whole text.
  return text && (text->rfind("CALL ", 0) == 0 || *text == "PONG");
}

bool KROPhone::sendCodeReport(uint8_t code, uint16_t size) {
  // The code sits in the third byte and the rest is zero; a size of 2 or less leaves no room for
  // it. A failed send is repeated once, each try having its own timeout of 0.1 seconds.
  std::vector<uint8_t> report(size, 0);
  if (size > 2) report[2] = code;
  return sendHIDReport(report.data(), size) || sendHIDReport(report.data(), size);
}

KROSkypeController* KROPhone::skypeController() {
  KROControlCenter* controller = KROControlCenter::defaultControlCenter();
  return controller ? controller->skypeController() : nullptr;
}

KRORecorderController* KROPhone::recorderController() {
  KROControlCenter* controller = KROControlCenter::defaultControlCenter();
  return controller ? controller->recorderController() : nullptr;
}

void KROPhone::processVolumeUp() {
  // The step starts from the volume the device reports now, not from the last one set here, so a
  // change made elsewhere is taken into account.
  setAudioOutVolume(float(std::min(1.0, double(getAudioOutVolume()) + kVolumeStep)), true);
}

void KROPhone::processVolumeDown() {
  setAudioOutVolume(float(std::max(0.0, double(getAudioOutVolume()) - kVolumeStep)), true);
}

// Comes after the audio devices are claimed, because loading the stored volumes sets them on those
// devices.
void KROPhone::prepareToWork() {
  foundation::NotificationCenter::defaultCenter().addObserver(
      this, "SkypeIncomingMessage", [this](const foundation::Notification& n) { handleSkypeIncomingMessage(n); });
  loadVolumeConfiguration();
  loadKeyToneVolume();
}

std::vector<uint32_t> KROPhone::relatedDevices(bool input) const {
  std::vector<uint32_t> devices;
  KROAudioDeviceMonitor* monitor = deviceMonitor();
  if (!monitor) return devices;
  for (uint32_t id : m_RelatedAudioDeviceIDs) {
    const auto device = monitor->getAudioDeviceByID(id);
    // Ids the monitor no longer knows and devices without a channel in the wanted direction drop
    // out, so the result can be empty although devices were claimed.
    if (device && (input ? device->inputChannel() : device->outputChannel()) > 0) devices.push_back(id);
  }
  return devices;
}

void KROPhone::storeConfigurationValue(const std::string& key, const foundation::Value& value) {
  // Without an entry there is nothing to update; the model's class initialiser creates it.
  auto entry = getConfiguration();
  if (!entry) return;
  (*entry)[key] = value;
  setConfiguration(std::move(*entry));
}

std::optional<int32_t> KROPhone::storedRingStyle() const {
  const auto entry = getConfiguration();
  if (!entry) return std::nullopt;
  const foundation::Value& style = foundation::Value(*entry)["CustomizedInfo"]["RingStyle"];
  if (!style.isNumber()) return std::nullopt;
  return int32_t(style.integerValue());
}

bool KROPhone::storeRingStyle(int32_t style, bool existingInfoOnly) {
  auto entry = getConfiguration();
  if (!entry) return false;
  // Changed in place in the entry's own copy: a ring style is stored on every function key.
  foundation::Value& info = (*entry)["CustomizedInfo"];
  if (!info.isDictionary()) {
    // The lookup above may have added an empty CustomizedInfo, but only to the local copy, which
    // is dropped here.
    if (existingInfoOnly) return false;
    info = foundation::Dictionary();
  }
  (*info.dictionary())["RingStyle"] = style;
  setConfiguration(std::move(*entry));
  return true;
}

float KROPhone::getAudioInVolume() {
  // The channels serve only as a test here, since input is read on channel 0. With several input
  // devices the last one that answers decides, and with none the result is 0.0.
  if (!outputVolumeChannels()) return 0.0f;
  float volume = 0.0f;
  for (uint32_t id : relatedDevices(true)) {
    float value = 0.0f;
    if (AudioObjectGetPropertyData(id, address(kAudioDevicePropertyVolumeScalar, true, 0), value) == noErr) volume = value;
  }
  return volume;
}

float KROPhone::getAudioOutVolume() {
  const auto channels = outputVolumeChannels();
  if (!channels) return 0.0f;
  float volume = 0.0f;
  for (uint32_t id : relatedDevices(false)) {
    float value = 0.0f;
    if (AudioObjectGetPropertyData(id, address(kAudioDevicePropertyVolumeScalar, false, channels->read), value) == noErr)
      volume = value;
  }
  return volume;
}

bool KROPhone::getAudioOutMute() {
  if (!outputVolumeChannels()) return false;
  uint32_t mute = 0;
  for (uint32_t id : relatedDevices(false)) {
    uint32_t value = 0;
    if (AudioObjectGetPropertyData(id, address(kAudioDevicePropertyMute, false, 0), value) == noErr) mute = value;
  }
  return mute == 1;
}

bool KROPhone::getAudioInMute() {
  if (!outputVolumeChannels()) return false;
  const double now = KROTimeUtility::getTimeStamp();
  // The hardware is read again only after more than a second. After a read at 10.0, a call at 10.8
  // returns the kept answer and one at 11.2 reads anew, so a change made elsewhere can show late.
  if (now - m_AudioInMuteLastSyncTime > kInputMuteSyncInterval) {
    m_AudioInMute = getAudioInVolume() <= 0.0f;
    m_AudioInMuteLastSyncTime = now;
  }
  return m_AudioInMute;
}

float KROPhone::setAudioInVolume(float volume, bool keepValue) {
  if (outputVolumeChannels()) {
    for (uint32_t id : relatedDevices(true))
      AudioObjectSetPropertyData(id, address(kAudioDevicePropertyVolumeScalar, true, 0), volume);
    // Zero volume counts as muted. Only a positive volume is remembered as the one to return to,
    // so muting does not wipe it.
    if (volume > 0.0f) {
      m_AudioInMute = false;
      m_AudioInVolumeBeforeMute = volume;
    } else {
      m_AudioInMute = true;
    }
    auto entry = getConfiguration();
    if (entry) {
      (*entry)["AudioInVolume"] = volume;
      (*entry)["AudioInMute"] = m_AudioInMute;
      setConfiguration(std::move(*entry));
    }
  }
  // The return value is the volume kept by the last call with keepValue, not what the device had.
  // It is handled even when the model has no volume channels.
  const float before = m_ManualSetAudioInVolume;
  if (keepValue) m_ManualSetAudioInVolume = volume;
  return before;
}

float KROPhone::setAudioOutVolume(float volume, bool keepValue) {
  if (const auto channels = outputVolumeChannels()) {
    for (uint32_t id : relatedDevices(false)) {
      // Writing may take several channels, while getAudioOutVolume() reads back just one.
      for (uint32_t channel : channels->write)
        AudioObjectSetPropertyData(id, address(kAudioDevicePropertyVolumeScalar, false, channel), volume);
    }
    storeConfigurationValue("AudioOutVolume", volume);
  }
  const float before = m_ManualSetAudioOutVolume;
  if (keepValue) m_ManualSetAudioOutVolume = volume;
  return before;
}

void KROPhone::setAudioInMute(bool mute) {
  if (!outputVolumeChannels()) return;
  if (mute && !m_AudioInMute) {
    // The volume must be read before it is set to zero. From 0.7, muting remembers 0.7 and sets
    // 0.0, and unmuting sets 0.7 again. When the state already fits, only the stored flag is
    // written.
    m_AudioInVolumeBeforeMute = getAudioInVolume();
    setAudioInVolume(0.0f, true);
    m_AudioInMute = true;
  } else if (!mute && m_AudioInMute) {
    // A handset muted in an earlier run has no volume of its own to go back to: it gets the
    // model's default rather than staying silent.
    const float restore = m_AudioInVolumeBeforeMute > 0.0f ? m_AudioInVolumeBeforeMute : kDefaultAudioInVolume;
    setAudioInVolume(restore, true);
    m_AudioInMute = false;
  }
  storeConfigurationValue("AudioInMute", m_AudioInMute);
}

void KROPhone::setAudioOutMute(bool mute) {
  if (!outputVolumeChannels()) return;
  for (uint32_t id : relatedDevices(false))
    AudioObjectSetPropertyData(id, address(kAudioDevicePropertyMute, false, 0), uint32_t(mute ? 1 : 0));
  storeConfigurationValue("AudioOutMute", mute);
}

void KROPhone::loadVolumeConfiguration() {
  const auto entry = getConfiguration();
  if (!entry) return;
  // The values come from this copy because the setters below rewrite the stored entry, and
  // setAudioInVolume() also replaces its AudioInMute.
  const foundation::Value values(*entry);
  setAudioInVolume(volumeSetting(values["AudioInVolume"]), true);
  setAudioOutVolume(volumeSetting(values["AudioOutVolume"]), true);
  // Mute follows volume, since setting a positive volume clears it. With 0.5 and mute stored, the
  // input goes to 0.5, which is remembered, and then to 0.0.
  setAudioInMute(values["AudioInMute"].boolValue());
  setAudioOutMute(values["AudioOutMute"].boolValue());
}

void KROPhone::loadKeyToneVolume() {
  const auto entry = getConfiguration();
  if (!entry) return;
  setKeyToneVolume(volumeSetting(foundation::Value(*entry)["KeyToneVolume"]));
}

void KROPhone::playDTMF(char character) {
  KROAudioDeviceMonitor* monitor = deviceMonitor();
  if (!monitor) return;
  for (uint32_t id : m_RelatedAudioDeviceIDs) {
    const auto device = monitor->getAudioDeviceByID(id);
    if (!device || device->outputChannel() <= 0) continue;
    // Each character's file is looked up once. One without a file keeps an empty entry, so later
    // key presses do not search the bundle again.
    auto [tone, first] = m_toneFiles.try_emplace(character);
    if (first)
      if (const auto file = foundation::Bundle::main().pathForResource(std::string(1, character), "wav"))
        tone->second = file->string();
    if (!tone->second) continue;
    KROSound::playFile(*tone->second, id);
    // The first related device with an output is enough; going on would play the tone again on the
    // next one.
    return;
  }
}

}  // namespace kro
