// Device routing of the recorder's controller: which device each of the five sound units is bound
// to, at start-up and after every change of the device list, the settings or the devices a
// control application names.
#include "recorder/app/recController.h"

#include "platform/coreaudio/AudioBackend.h"

namespace recorder {

void recController::onDeviceChanged(bool withVirtual) {
  // Without an audio system every device is missing for that one reason, which the window says
  // first: the first binding adds no box for each device it misses.
  m_quietMissingDevices = withVirtual && coreaudio::noAudioSystemAnswered();
  if (withVirtual)
    routeVirtualDevices();
  else
    checkVirtualDevicesPresent();
  routePlaybackDevice();
  syncUIWithPlayVolume();
  routeRecordDevice();
  m_quietMissingDevices = false;
  if (m_core.settings.agcOn)
    enableAGC();
  else
    disableAGC();
  syncUIWithRecordVolume();
  if (m_view.isSettingsDialogOpen()) m_view.settingsDialogDeviceChanged();
}

void recController::routeVirtualDevices() {
  const int32_t s = m_core.state;
  if (const auto speaker = audioDeviceList::getVirtualSpeaker()) {
    if (m_core.virtualSpeakerRecorder.setSrcDevice(speaker) != 0) showMessage("VirtualSpeakerUnavailable");
    if (m_core.routedPlayer.setDestDevice(speaker) != 0) showMessage("VirtualSpeakerUnavailable");
  } else {
    if (s == DualRecording || s == DualRecordingPaused || s == RoutedPlaying || s == RoutedPlayingPaused)
      onStopButtonPressed();
    showMessage("VirtualSpeakerUnavailable");
  }
  if (const auto mic = audioDeviceList::getVirtualMic()) {
    if (m_core.virtualMicRecorder.setSrcDevice(mic) != 0) showMessage("VirtualMicUnavailable");
  } else {
    if (m_core.state == DualRecording || m_core.state == DualRecordingPaused) onStopButtonPressed();
    showMessage("VirtualMicUnavailable");
  }
}

void recController::checkVirtualDevicesPresent() {
  // The virtual devices are bound at start-up; a dual recording that loses one of them later
  // would otherwise wait on a side that never delivers again.
  const int32_t s = m_core.state;
  const auto speaker = audioDeviceList::getVirtualSpeaker();
  const auto mic = audioDeviceList::getVirtualMic();
  if (s == DualRecording || s == DualRecordingPaused) {
    if (speaker && mic) return;
    onStopButtonPressed();
    if (!speaker) showMessage("VirtualSpeakerUnavailable");
    if (!mic) showMessage("VirtualMicUnavailable");
    return;
  }
  // Made anew by the audio system (its daemon restarted): the units not using them follow.
  auto renewed = [](const boost::shared_ptr<audioDevice>& now, const boost::shared_ptr<audioDevice>& bound) {
    return now && (!bound || bound->deviceID != now->deviceID);
  };
  if (s != DualMicTest && renewed(speaker, m_core.virtualSpeakerRecorder.getDevice()))
    m_core.virtualSpeakerRecorder.setSrcDevice(speaker);
  if (s != RoutedPlaying && s != RoutedPlayingPaused && renewed(speaker, m_core.routedPlayer.getDevice()))
    m_core.routedPlayer.setDestDevice(speaker);
  if (s != DualMicTest && renewed(mic, m_core.virtualMicRecorder.getDevice())) m_core.virtualMicRecorder.setSrcDevice(mic);
}

void recController::routePlaybackDevice() {
  recSettings& settings = m_core.settings;
  auto device = m_core.deviceList ? m_core.deviceList->getOutputDeviceByUID(settings.playDeviceUID) : nullptr;
  const auto bound = m_core.mainPlayer.getDevice();
  if (device && bound && bound->uid == device->uid) return;
  if (!device && m_core.deviceList) device = m_core.deviceList->getFirstOutputDevice();
  if (device) {
    // A running playback keeps running: the player rebinds.
    if (m_core.mainPlayer.setDestDevice(device) != 0) {
      // The id stays the one of the device that was in use (a command may have named another).
      settings.playDeviceUID = bound ? bound->uid : std::string();
      showMessage("SetPlaybackDeviceError");
    } else {
      settings.playDeviceUID = device->uid;
    }
    return;
  }
  if (isPlayingState(m_core.state)) onStopButtonPressed();
  m_core.mainPlayer.setDestDevice(nullptr);
  settings.playDeviceUID.clear();
  showMessage("NoDevice");
}

void recController::routeRecordDevice() {
  recSettings& settings = m_core.settings;
  auto device = m_core.deviceList ? m_core.deviceList->getInputDeviceByUID(settings.recordDeviceUID) : nullptr;
  const auto bound = m_core.inputRecorder.getDevice();
  if (device && bound && bound->uid == device->uid) return;
  if (!device && m_core.deviceList) device = m_core.deviceList->getFirstInputDevice();

  // Whatever records is ended, a dual recording included.
  if (isRecordingState(m_core.state)) {
    if (stopRecording() != 0) {
      showMessage("DeviceChangeStopRecordingError");
    } else {
      showMessage("RecordingEndedByDeviceChange");
      rescanRecordings();
    }
  } else if (isMicTestState(m_core.state)) {
    showMessage(stopPhonetesting() != 0 ? "DeviceChangeStopMicTestError" : "MicTestEndedByDeviceChange");
  }
  updateUI();

  if (device) {
    if (m_core.inputRecorder.setSrcDevice(device) != 0) {
      // The id stays the one of the device that was in use (a command may have named another).
      settings.recordDeviceUID = bound ? bound->uid : std::string();
      showMessage("SetRecordDeviceError");
    } else {
      settings.recordDeviceUID = device->uid;
    }
    return;
  }
  settings.recordDeviceUID.clear();
  m_core.inputRecorder.setSrcDevice(nullptr);
  showMessage("NoDevice");
}

}  // namespace recorder
