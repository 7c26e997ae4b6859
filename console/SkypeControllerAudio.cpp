// The handset's audio devices, their volumes, and the devices Skype is given in place of the
// virtual ones.
#include "console/SkypeController.h"
#include "console/SkypeControllerInternal.h"
#include "console/RecorderManager.h"
#include "deviceaccess/Private/Sources/HAL/HALRoutines.h"
#include "platform/foundation/SystemLog.h"
#include "platform/mtcoreaudio/MTCoreAudioDevice.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kite2 {

using namespace controller;
using mtcoreaudio::MTCoreAudioDevice;

// Ties the handset's input and output devices to the audio page's sliders and mute boxes, to the
// devices Skype uses, and to the routing and default device menus. updateAudioVolume looks the
// handset's devices up and makes the controller their delegate; from then on page actions write to
// those devices, and their change notifications come back to refresh the page. Output volumes pass
// through a scale between slider and device, and flags keep tones and the controller's own writes
// from being taken for user changes. Each menu has a parallel list of device UIDs, so a menu index
// is valid only against lists built in the same scan.
void SkypeController::sendSkypeAudioDevices(const HandsetRecordPtr& record, bool preferHandset) {
  const auto& link = record->skypeManager;
  // skypeDeviceInstead dereferences virtualDevice without a test, so this check has to come before
  // both calls.
  if (!link || !virtualDevice) return;
  const std::string out = skypeDeviceInstead(record, false, preferHandset);
  const std::string in = skypeDeviceInstead(record, true, preferHandset);
  if (!out.empty()) link->sendSkypeCommand("SET AUDIO_OUT " + out);
  if (!in.empty()) link->sendSkypeCommand("SET AUDIO_IN " + in);
}

// Tries three candidates in order: the handset's own device if preferred and present, the other
// device known to virtualDevice, then the system default. An empty result means that no command is
// to be sent for this direction.
std::string SkypeController::skypeDeviceInstead(const HandsetRecordPtr& record, bool input, bool preferHandset) const {
  const auto& own = input ? record->audioInGUID : record->audioOutGUID;
  if (preferHandset && own && !own->empty() && MTCoreAudioDevice::deviceWithUID(*own)) return *own;
  // Skype is never handed a device that is not there: the other device was found at the last
  // scan and may have gone since, and the handset's own goes with it.
  const std::string& other = input ? virtualDevice->getOtherInDevice() : virtualDevice->getOtherOutDevice();
  if (!other.empty() && MTCoreAudioDevice::deviceWithUID(other)) return other;
  const auto fallback = input ? MTCoreAudioDevice::defaultInputDevice() : MTCoreAudioDevice::defaultOutputDevice();
  const auto uid = fallback ? fallback->deviceUID() : std::nullopt;
  // The handset that goes away is no device for Skype either.
  if (!uid || (own && *uid == *own)) return {};
  return *uid;
}

// Can be called repeatedly for the same handset: a device already held is not looked up or
// registered again, while one not found leaves its pointer null and is tried again at the next
// call.
void SkypeController::updateAudioVolume(const HandsetRecordPtr& record) {
  if (!record) {  // no handset: its devices were dropped at its removal
    _enableVolumeSettings(false);
    return;
  }
  // shared_from_this needs the controller to be owned by a shared_ptr already, so this cannot run
  // from its constructor.
  const std::weak_ptr<mtcoreaudio::MTCoreAudioDeviceDelegate> delegate = shared_from_this();
  if (record->audioInGUID && !m_myInputDevice) {
    if ((m_myInputDevice = MTCoreAudioDevice::deviceWithUID(*record->audioInGUID))) {
      m_myInputDevice->setDataSource("Microphone", kInput);
      m_myInputDevice->setDelegate(delegate);
      _updateMuteControlForDirection(kInput, false, *m_myInputDevice, 0);
      _updateVolumeControlForDirection(kInput, false, *m_myInputDevice, 0);
    }
  }
  if (record->audioOutGUID && !m_myOutputDevice) {
    if ((m_myOutputDevice = MTCoreAudioDevice::deviceWithUID(*record->audioOutGUID))) {
      m_myOutputDevice->setDelegate(delegate);
      registerDeviceIO(m_myOutputDevice);
      _updateMuteControlForDirection(kOutput, false, *m_myOutputDevice, 0);
      // The output volume is read from channel 1, since SetSpeakerVolume writes channels 1 and 2
      // alike and either one stands for both. Mute is handled on channel 0 in both directions.
      _updateVolumeControlForDirection(kOutput, false, *m_myOutputDevice, 1);
    }
  }
  _enableVolumeSettings(true);
}

// Disabling zeroes the sliders on the page only; the devices and the remembered m_outputVolume are
// left alone. Enabling does not restore the sliders, which is why updateAudioVolume reads the
// devices first.
void SkypeController::_enableVolumeSettings(bool enable) {
  if (!m_bUpdateUIAllowed) return;
  if (!enable) {
    m_audioPage.inputSlider = m_audioPage.outputSlider = 0;
    if (m_view) m_view->showVolumes(0, 0);
  }
  if (m_view) m_view->enableVolumeControls(enable);
}

// --- volume scales ---

namespace {

// The output slider's marks, the device volumes and the handset levels that go with them.
constexpr float kMarks[] = {0.0f, 1.0f / 6, 1.0f / 3, 0.5f, 2.0f / 3, 5.0f / 6, 1.0f};
// Paired with kMarks by index, and the index is also the level handleVolume returns. A slider at
// mark 3 (0.5) means a device volume of 0.4. Changing one table means changing the other, and the
// slopes and percent limits in the two conversions below.
constexpr float kDeviceVolumes[] = {0.0f, 0.1f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f};

// Truncates rather than rounds, so the marks 1/6, 1/3, 2/3 and 5/6 become 16, 33, 66 and 83. The
// limits in the code below are these truncated values.
int percent(float value) { return int(value * 100.0f); }

}  // namespace

// Joins the table's points with straight lines. A slider at 0.25 gives 25 percent, so (0.25 -
// 0.1667) * 0.6 + 0.1 = 0.15; at 0.5 it takes mark 3 and gives exactly 0.4. Values of 1 and above
// pass unchanged.
float SkypeController::_volumeUI2Real(float slider) {
  const int p = percent(slider);
  if (p >= 100) return slider;
  if (p < 16) return slider * 0.6f;
  // The slope is 0.6 up to a third because each sixth of the slider covers 0.1 of device volume;
  // above that each sixth covers 0.2.
  if (p < 33) return (slider - kMarks[1]) * 0.6f + 0.1f;
  // From a third on the slope is 1.2 from the mark below.
  const int mark = p < 50 ? 2 : p < 66 ? 3 : p < 83 ? 4 : 5;
  return (slider - kMarks[mark]) * 1.2f + kDeviceVolumes[mark];
}

// The inverse of _volumeUI2Real: 5/3 and 5/6 are the reciprocals of 0.6 and 1.2, and the limits
// are the device volumes in percent. A device at 0.5 takes mark 3 and shows as 0.1 * 5/6 + 0.5 =
// 0.583, which converts back to 0.5.
float SkypeController::_volumeReal2UI(float device) {
  const int p = percent(device);
  if (p >= 100) return device;
  if (p < 10) return device * 5.0f / 3;
  if (p < 20) return (device - 0.1f) * 5.0f / 3 + kMarks[1];
  const int mark = p < 40 ? 2 : p < 60 ? 3 : p < 80 ? 4 : 5;
  return (device - kDeviceVolumes[mark]) * 5.0f / 6 + kMarks[mark];
}

// Brings the slider in line with the device. With check set, a volume of exactly zero is first
// raised to 0.5 on the device; other volumes are only shown.
void SkypeController::_updateVolumeControlForDirection(int direction, bool check, MTCoreAudioDevice& device,
                                                       uint32_t channel) {
  float& slider = direction == kInput ? m_audioPage.inputSlider : m_audioPage.outputSlider;
  // The counter is taken before the volume is read, so that a tone changing the volume during the
  // read shows up as a difference afterwards.
  const uint64_t tones = m_toneVolumeChanges;
  float volume = device.volumeInfoForChannel(channel, direction).theVolume;
  // The output's volume read while a tone plays, or after one took it meanwhile, is the tone's:
  // neither the slider nor the user's volume follows it.
  if (direction != kInput && (!m_bChangeVolumeUI || m_toneVolumeChanges != tones)) return;
  if (check && volume == 0.0f) {
    if (direction == kInput) setVolume(0.5f, direction, channel);
    else SetSpeakerVolume(0.5f);
    // The new value is used directly instead of being read back. For the output it appears on the
    // slider as 0.583, for the input as 0.5, since the input has no scale.
    volume = 0.5f;
  }
  const float shown = direction == kInput ? volume : _volumeReal2UI(volume);
  // volumeChangedByAP marks a change the controller made itself, whose slider is already where it
  // belongs. The first call to get this far clears the flag; a call that returns early above
  // leaves it raised.
  if (slider != shown && !volumeChangedByAP) {
    slider = shown;
    // Keeps the device volume, not the slider position, because this is the value written back to
    // the device after a tone. Channels 1 and 2 are stored at indexes 0 and 1.
    if (direction != kInput && (channel == 1 || channel == 2)) m_outputVolume[channel - 1] = volume;
    if (m_view) m_view->showVolumes(m_audioPage.inputSlider, m_audioPage.outputSlider);
  }
  volumeChangedByAP = false;
}

void SkypeController::_updateMuteControlForDirection(int direction, bool check, MTCoreAudioDevice& device,
                                                     uint32_t channel) {
  bool& box = direction == kInput ? m_audioPage.inputMute : m_audioPage.outputMute;
  bool muted = device.volumeInfoForChannel(channel, direction).isMuted;
  // With check set, a muted device is unmuted and the box shows the new state without a second
  // read. Unlike the volume, mute is not held back by tones or by volumeChangedByAP.
  if (check && muted) {
    device.setMute(false, channel, direction);
    muted = false;
  }
  box = muted;
  if (m_view) m_view->showMutes(m_audioPage.inputMute, m_audioPage.outputMute);
}

// The input slider is the device volume itself on channel 0, whereas the output slider goes
// through _volumeUI2Real. Moving either slider also lifts a mute, but the mute box is not changed
// here; it follows when the mute state is next read.
void SkypeController::setAdjustVolume(int direction, float value) {
  if (direction == kInput) {
    m_audioPage.inputSlider = value;
    if (!m_myInputDevice) return;
    m_myInputDevice->setVolume(value, 0, kInput);
    if (m_audioPage.inputMute) m_myInputDevice->setMute(false, 0, kInput);
    return;
  }
  // Raised before the device is written, so that the change reported back does not move the slider
  // the user is holding.
  volumeChangedByAP = true;
  m_audioPage.outputSlider = value;
  setOutputVolume(_volumeUI2Real(value));
}

void SkypeController::setOutputVolume(float volume) {
  if (!m_myOutputDevice) return;
  SetSpeakerVolume(volume);
  if (m_audioPage.outputMute) m_myOutputDevice->setMute(false, 0, kOutput);
}

// The box state is kept even when there is no device to apply it to. Any direction other than
// kInput counts as output.
void SkypeController::onChangeAudioMuteSetting(int direction, bool muted) {
  (direction == kInput ? m_audioPage.inputMute : m_audioPage.outputMute) = muted;
  const auto& device = direction == kInput ? m_myInputDevice : m_myOutputDevice;
  if (device) device->setMute(muted, 0, direction == kInput ? kInput : kOutput);
}

// Moves the output slider to the neighbouring mark and returns that mark's index, 0 to 6, as the
// level.
int SkypeController::handleVolume(bool up) {
  volumeChangedByAP = true;
  float& slider = m_audioPage.outputSlider;
  const int p = percent(slider);
  // The mark above (or below) the slider's position.
  int mark = -1;
  if (up && p < 100) mark = p < 16 ? 1 : p < 33 ? 2 : p < 50 ? 3 : p < 66 ? 4 : p < 83 ? 5 : 6;
  // The limits are one higher than for stepping up, so that a slider standing on a mark leaves it
  // both ways. At 1/3, or 33 percent, up gives mark 3 and down gives mark 1; between marks, at 40
  // percent, up gives 3 and down gives 2.
  if (!up && p >= 1 && p <= 100) mark = p < 17 ? 0 : p < 34 ? 1 : p < 51 ? 2 : p < 67 ? 3 : p < 84 ? 4 : 5;
  int level = 0;
  // Supplies the level when there is no step left to take: pressing up at 1.0 leaves mark at -1,
  // and this loop finds level 6. The tolerance absorbs float rounding in the slider.
  for (int i = 0; i < 7; ++i)
    if (std::abs(kMarks[i] - slider) < 1e-4f) level = i;
  if (mark >= 0) {
    slider = kMarks[mark];
    level = mark;
  }
  // The table value is used directly, so a key press lands exactly on a listed volume without
  // going through the slider conversion.
  setOutputVolume(kDeviceVolumes[level]);
  if (m_view) m_view->showVolumes(m_audioPage.inputSlider, m_audioPage.outputSlider);
  return level;
}

// While m_bChangeVolumeUI is off, volume notifications are dropped for both directions. The output
// is tested again in _updateVolumeControlForDirection, because that method is also called without
// passing through here.
void SkypeController::audioDeviceVolumeDidChange(MTCoreAudioDevice& device, uint32_t channel, int direction) {
  if (m_bUpdateUIAllowed && m_bChangeVolumeUI) _updateVolumeControlForDirection(direction, false, device, channel);
}

void SkypeController::audioDeviceMuteDidChange(MTCoreAudioDevice& device, uint32_t channel, int direction) {
  if (m_bUpdateUIAllowed) _updateMuteControlForDirection(direction, false, device, channel);
}

// A volume outside 0 to 1 is dropped, not clamped, and a missing device is ignored.
void SkypeController::setVolume(float volume, int direction, uint32_t channel) {
  const auto& device = direction == kInput ? m_myInputDevice : m_myOutputDevice;
  if (!device || volume < 0 || volume > 1) return;
  device->setVolume(volume, channel, direction == kInput ? kInput : kOutput);
}

void SkypeController::setMute(bool mute, int direction, uint32_t channel) {
  const auto& device = direction == kInput ? m_myInputDevice : m_myOutputDevice;
  if (!device) {
    foundation::systemLog("Audio Input device is empty!");
    return;
  }
  device->setMute(mute, channel, direction == kInput ? kInput : kOutput);
}

void SkypeController::SetSpeakerVolume(float volume) {
  // The output slider stands for both channels of the earpiece: they are set alike, and that is
  // the user's volume (the one a tone puts back).
  if (!m_myOutputDevice || volume < 0 || volume > 1) return;
  // setVolume would refuse an out-of-range value by itself; the check above is also what keeps
  // such a value out of m_outputVolume.
  for (uint32_t channel : {1u, 2u}) {
    setVolume(volume, kOutput, channel);
    m_outputVolume[channel - 1] = volume;
  }
}

void SkypeController::SetMircophoneVolume(float volume) { setVolume(volume, kInput, 0); }

void SkypeController::registerDeviceIO(const std::shared_ptr<MTCoreAudioDevice>& device) {
  // The key and DTMF tones are played from this target once their generator exists.
  device->setIOTarget([](MTCoreAudioDevice&, const coreaudio::AudioTimeStamp&, const coreaudio::AudioBufferList*,
                         const coreaudio::AudioTimeStamp&, coreaudio::AudioBufferList*,
                         const coreaudio::AudioTimeStamp&, void*) -> coreaudio::OSStatus { return 0; },
                      nullptr);
  // The tone generator is made anew for this device before its next tone.
  m_bUpdaeStreamFormat = true;
}

void SkypeController::audioDeviceNominalSampleRateDidChange(MTCoreAudioDevice&) { m_bUpdaeStreamFormat = true; }

void SkypeController::audioDeviceStreamsListDidChange(MTCoreAudioDevice&) { m_bUpdaeStreamFormat = true; }

// The controller is delegate to both handset devices, so the device is compared by ID; only a
// change in the output's channels concerns the tones.
void SkypeController::audioDeviceChannelsByStreamDidChange(MTCoreAudioDevice& device, int direction) {
  if (direction == kOutput && m_myOutputDevice && device.deviceID() == m_myOutputDevice->deviceID())
    m_bUpdaeStreamFormat = true;
}

void SkypeController::routeHandsetIntoVirtualDevices() {
  if (!virtualDevice) return;
  // The handset's microphone feeds the virtual microphone, and what Skype plays on the virtual
  // speaker is heard on the handset, each only where the virtual device exists.
  if (!virtualDevice->getVirtualMicUid().empty() && !virtualDevice->getKite2InUid().empty()) {
    virtualDevice->setMicDevice(virtualDevice->getKite2InUid());
    virtualDevice->startMic();
  }
  if (!virtualDevice->getVirtualSpeakerUid().empty() && !virtualDevice->getKite2OutUid().empty()) {
    virtualDevice->setSpeakerDevice(virtualDevice->getKite2OutUid());
    virtualDevice->startSpeaker();
  }
}

void SkypeController::checkAudioControlsOnAttach() {
  if (!virtualDevice) return;
  // Skype has come: a silent or muted handset is made heard (each direction only where its
  // virtual device exists, as the routing).
  if (!virtualDevice->getVirtualMicUid().empty() && m_myInputDevice) {
    // Unmuting comes first, then the volume check, so a handset that is both muted and at zero
    // ends up unmuted at 0.5.
    _updateMuteControlForDirection(kInput, true, *m_myInputDevice, 0);
    _updateVolumeControlForDirection(kInput, true, *m_myInputDevice, 0);
  }
  if (!virtualDevice->getVirtualSpeakerUid().empty() && m_myOutputDevice) {
    _updateMuteControlForDirection(kOutput, true, *m_myOutputDevice, 0);
    _updateVolumeControlForDirection(kOutput, true, *m_myOutputDevice, 1);
  }
}

// Does its work once, until m_executeTovaCAP is cleared elsewhere. Without a Skype link only
// Skype's own settings are skipped; the routing and the recorder commands still go ahead. The flag
// is set even when there is no virtualDevice.
void SkypeController::setDeviceToSkypeAndTovaCAP() {
  if (m_executeTovaCAP) return;
  if (virtualDevice) {
    if (const auto link = _getSkypeManager()) {
      const std::string& speaker = virtualDevice->getVirtualSpeakerUid();
      const std::string& microphone = virtualDevice->getVirtualMicUid();
      if (!speaker.empty()) link->setAudioOutDevice(speaker);
      if (!microphone.empty()) link->setAudioInDevice(microphone);
    }
    routeHandsetIntoVirtualDevices();
    // The recorder records the call from the handset's own devices; an id not found is not sent.
    const std::string& out = virtualDevice->getKite2OutUid();
    const std::string& in = virtualDevice->getKite2InUid();
    if (!out.empty()) postNotificationToRecorder("SET AUDIO_OUT " + out);
    if (!in.empty()) postNotificationToRecorder("SET AUDIO_IN " + in);
  }
  selectHandsetInRoutingMenus();
  m_executeTovaCAP = true;
}

// --- the audio page's device pop-ups ---

namespace {

// Used to keep these two out of the routing menus: the device chosen there is what the virtual
// devices are connected to, so offering them would let one be routed into itself.
bool isVirtual(const std::string& name) {
  return name == "KAVRO Speaker with tovaCAP" || name == "KAVRO Microphone with tovaCAP";
}

bool isHandsetName(const std::string& name) { return name == "kite.2" || name == "kite.2 "; }

// Returns -1 both for a missing UID and for one not in the list; the menus use the same value for
// no selection.
int indexOf(const std::vector<std::string>& list, const std::optional<std::string>& uid) {
  if (!uid) return -1;
  const auto it = std::find(list.begin(), list.end(), *uid);
  return it == list.end() ? -1 : int(it - list.begin());
}

}  // namespace

void SkypeController::_initControlsOnPageAudioSetting() { updateAudioDeviceList(); }

void SkypeController::selectHandsetInRoutingMenus() {
  for (const bool input : {true, false}) {
    const auto& titles = input ? m_deviceMenus.routingIn : m_deviceMenus.routingOut;
    int& selected = input ? m_deviceMenus.routingInSelected : m_deviceMenus.routingOutSelected;
    // This compares menu titles, not bare device names, so a numbered title such as "kite.2 #2"
    // does not match. If nothing matches, the earlier selection stays.
    for (size_t i = 0; i < titles.size(); ++i)
      if (isHandsetName(titles[i])) selected = int(i);
  }
  if (m_view) m_view->showAudioDevices(m_deviceMenus);
}

// Rebuilds the menus of one direction. Each title is pushed together with its UID, and
// chooseRoutingDevice and chooseDefaultDevice rely on that to turn a menu index into a device. The
// routing selection is reset because its old index means nothing in the new list.
void SkypeController::updateAudioHardwareDeviceListDidChange(bool input) {
  const int direction = input ? kInput : kOutput;
  auto& routingIds = input ? m_osAudioInDeviceUIDs : m_osAudioOutDeviceUIDs;
  auto& defaultIds = input ? m_defaultInDeviceUIDs : m_defaultOutDeviceUIDs;
  auto& routing = input ? m_deviceMenus.routingIn : m_deviceMenus.routingOut;
  auto& defaults = input ? m_deviceMenus.defaultIn : m_deviceMenus.defaultOut;
  int& routingSelected = input ? m_deviceMenus.routingInSelected : m_deviceMenus.routingOutSelected;
  routingIds.clear();
  defaultIds.clear();
  routing.clear();
  defaults.clear();
  routingSelected = -1;
  std::string previous;
  int repeat = 1;
  for (const auto& device : MTCoreAudioDevice::allDevices()) {
    const auto name = device->deviceName();
    const auto uid = device->deviceUID();
    // Skipped devices do not touch the repeat count. Listed names "USB", "USB", "Built-in", "USB"
    // become "USB", "USB #2", "Built-in", "USB", since only neighbours are compared.
    if (!name || !uid || device->channelsForDirection(direction) == 0) continue;
    // Devices of the same name one after the other are told apart by a number.
    repeat = *name == previous ? repeat + 1 : 1;
    const std::string title = repeat > 1 ? *name + " #" + std::to_string(repeat) : *name;
    previous = *name;
    // Virtual devices go into the default list only, so the same device can have different indexes
    // in the routing and default menus.
    if (!isVirtual(*name)) {
      routingIds.push_back(*uid);
      routing.push_back(title);
      if (isHandsetName(*name)) routingSelected = int(routing.size()) - 1;
    }
    defaultIds.push_back(*uid);
    defaults.push_back(title);
  }
}

// The order matters: the default selections are looked up in the UID lists the first two calls
// have just rebuilt.
void SkypeController::updateAudioDeviceList() {
  updateAudioHardwareDeviceListDidChange(true);
  updateAudioHardwareDeviceListDidChange(false);
  audioHardwareDefaultInputDeviceDidChange();
  audioHardwareDefaultOutputDeviceDidChange();
  if (m_deviceMenus.routingEnabled) {
    if (const auto record = _getHidInfo()) {
      // A match by the handset's UID overrides the one made by name during the scan; if the UID is
      // not listed, the match by name stands.
      if (const int i = indexOf(m_osAudioInDeviceUIDs, record->audioInGUID); i >= 0) m_deviceMenus.routingInSelected = i;
      if (const int i = indexOf(m_osAudioOutDeviceUIDs, record->audioOutGUID); i >= 0) m_deviceMenus.routingOutSelected = i;
    }
  }
  if (m_view) m_view->showAudioDevices(m_deviceMenus);
}

void SkypeController::audioHardwareDeviceListDidChange() {
  if (m_bUpdateUIAllowed) updateAudioDeviceList();
}

void SkypeController::audioHardwareDefaultInputDeviceDidChange() {
  const auto device = MTCoreAudioDevice::defaultInputDevice();
  m_deviceMenus.defaultInSelected = indexOf(m_defaultInDeviceUIDs, device ? device->deviceUID() : std::nullopt);
  if (m_view) m_view->showAudioDevices(m_deviceMenus);
}

void SkypeController::audioHardwareDefaultOutputDeviceDidChange() {
  const auto device = MTCoreAudioDevice::defaultOutputDevice();
  m_deviceMenus.defaultOutSelected = indexOf(m_defaultOutDeviceUIDs, device ? device->deviceUID() : std::nullopt);
  if (m_view) m_view->showAudioDevices(m_deviceMenus);
}

void SkypeController::_enableSkypeSettings(bool enable) {
  if (!m_bUpdateUIAllowed) return;
  m_deviceMenus.routingEnabled = enable;
  if (m_view) m_view->showAudioDevices(m_deviceMenus);
}

void SkypeController::onChangeSkypeAudioInDevice(int index) { chooseRoutingDevice(true, index); }

void SkypeController::onChangeSkypeAudioOutDevice(int index) { chooseRoutingDevice(false, index); }

// An index outside the list is ignored before anything is recorded. A valid one also sets its
// direction's bit in m_devAction, leaving the other direction's bit as it was.
void SkypeController::chooseRoutingDevice(bool input, int index) {
  const auto& ids = input ? m_osAudioInDeviceUIDs : m_osAudioOutDeviceUIDs;
  if (index < 0 || size_t(index) >= ids.size()) return;
  m_devAction |= input ? kUserChoseInput : kUserChoseOutput;
  (input ? m_deviceMenus.routingInSelected : m_deviceMenus.routingOutSelected) = index;
  // Without a handset only the choice is kept.
  if (!_getSkypeManager() || !virtualDevice) return;
  const std::string& uid = ids[size_t(index)];
  if (input) {
    virtualDevice->setMicDevice(uid);
    virtualDevice->startMic();
  } else {
    virtualDevice->setSpeakerDevice(uid);
    virtualDevice->startSpeaker();
  }
  // The recorder records the call from the same device.
  postNotificationToRecorder((input ? "SET AUDIO_IN " : "SET AUDIO_OUT ") + uid);
}

void SkypeController::onChangeDefaultAudioInDevice(int index) { chooseDefaultDevice(true, index); }

void SkypeController::onChangeDefaultAudioOutDevice(int index) { chooseDefaultDevice(false, index); }

// The menu selection is not updated here; audioHardwareDefaultInputDeviceDidChange and its output
// counterpart set it from the system's actual default.
void SkypeController::chooseDefaultDevice(bool input, int index) {
  const auto& ids = input ? m_defaultInDeviceUIDs : m_defaultOutDeviceUIDs;
  if (index < 0 || size_t(index) >= ids.size()) return;
  // The list holds UIDs while the HAL call takes a device ID, so the device is looked up again,
  // which also catches one that has gone since the scan.
  const auto device = MTCoreAudioDevice::deviceWithUID(ids[size_t(index)]);
  if (!device) return;
  if (input) vardausb::HALRoutines::setDefaultInputDevice(device->deviceID());
  else vardausb::HALRoutines::setDefaultOutputDevice(device->deviceID());
}

}  // namespace kite2
