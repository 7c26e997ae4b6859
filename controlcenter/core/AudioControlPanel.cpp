#include "controlcenter/core/AudioControlPanel.h"

#include <algorithm>
#include <optional>

#include "controlcenter/core/KROAudioDevice.h"
#include "controlcenter/core/KROAudioDeviceMonitor.h"
#include "controlcenter/core/KROAudioRouter.h"
#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KRODeviceSelection.h"
#include "controlcenter/core/KROPhone.h"
#include "controlcenter/core/KRORecorderController.h"
#include "controlcenter/core/KROSystemAudio.h"

namespace kro {

namespace {

KROControlCenter& controlCenter() { return *KROControlCenter::defaultControlCenter(); }

}  // namespace

void AudioControlPanel::awakeFromNib() {
  auto& center = foundation::NotificationCenter::defaultCenter();
  using Handler = std::function<void(const foundation::Notification&)>;
  const std::pair<const char*, Handler> observations[] = {
      {"AudioDevicesModified", [this](const auto&) { updateSystemAudioDeviceList(); }},
      {"AudioDevicesModified", [this](const auto&) { updateSkypeAudioDeviceList(); }},
      {"DefaultAudioInDeviceChanged", [this](const auto&) { updateSystemAudioInDeviceList(); }},
      {"DefaultAudioOutDeviceChanged", [this](const auto&) { updateSystemAudioOutDeviceList(); }},
      {"AudioRouterMicrophoneSrcChanged", [this](const auto&) { updateSkypeAudioInDeviceList(); }},
      {"AudioRouterSpeakerDstChanged", [this](const auto&) { updateSkypeAudioOutDeviceList(); }},
      {kUpdateSelectedDeviceVolume, [this](const auto& n) { updateSelectedDeviceVolume(n); }},
      {kUpdateSelectedDeviceMute, [this](const auto& n) { updateSelectedDeviceMute(n); }},
      {kUpdateSelectedDeviceIndex, [this](const auto& n) { setSelectedDeviceIndex(n); }},
  };
  for (const auto& [name, handler] : observations) center.addObserver(this, name, handler);
  updateSystemAudioDeviceList();
  updateSkypeAudioDeviceList();
}

void AudioControlPanel::updateSkypeAudioDeviceList() {
  updateSkypeAudioInDeviceList();
  updateSkypeAudioOutDeviceList();
}

void AudioControlPanel::updateSystemAudioDeviceList() {
  updateSystemAudioInDeviceList();
  updateSystemAudioOutDeviceList();
}

void AudioControlPanel::updateDeviceList(PopUp popUp) {
  const bool first = m_FirstTime[popUp];
  m_FirstTime[popUp] = false;
  if (!m_View->isTabSelected() && !first) return;

  const auto* monitor = controlCenter().audioDeviceMonitor();
  const auto* router = controlCenter().audioRouter();
  const bool input = popUp == AudioControlPanelView::kSkypeAudioIn || popUp == AudioControlPanelView::kSystemAudioIn;
  const bool skype = popUp == AudioControlPanelView::kSkypeAudioIn || popUp == AudioControlPanelView::kSkypeAudioOut;
  const auto virtualMicrophone = monitor->virtualMicrophoneUid();
  const auto virtualSpeaker = monitor->virtualSpeakerUid();
  const std::optional<std::string> currentUid =
      !skype ? std::nullopt : input ? router->microphoneSrcUid() : router->speakerDestUid();
  const uint32_t currentID = skype ? 0 : input ? KROSystemAudio::audioIn() : KROSystemAudio::audioOut();

  auto& listed = m_Listed[popUp];
  listed.clear();
  std::vector<std::string> titles;
  int32_t selected = 0;
  for (const auto& device : monitor->availableDevices()) {
    if ((input ? device->inputChannel() : device->outputChannel()) <= 0) continue;
    // Skype is routed through the virtual devices: they are no choice for it.
    if (skype && (device->uid() == virtualMicrophone || device->uid() == virtualSpeaker)) continue;
    std::string title = device->name();
    for (int n = 2; std::find(titles.begin(), titles.end(), title) != titles.end(); ++n)
      title = device->name() + " #" + std::to_string(n);
    titles.push_back(title);
    listed.push_back(device);
    if (skype ? device->uid() == currentUid : device->deviceID() == currentID) selected = int32_t(titles.size()) - 1;
  }
  m_View->setPopUpItems(popUp, titles);
  if (!titles.empty()) m_View->selectPopUpItem(popUp, selected);
}

std::shared_ptr<KROAudioDevice> AudioControlPanel::chosenDevice(PopUp popUp) const {
  const int32_t index = m_View->indexOfSelectedPopUpItem(popUp);
  const auto& listed = m_Listed[popUp];
  return index >= 0 && size_t(index) < listed.size() ? listed[size_t(index)] : nullptr;
}

void AudioControlPanel::selectSkypeAudioInDevice() {
  if (const auto device = chosenDevice(AudioControlPanelView::kSkypeAudioIn)) {
    controlCenter().recorderController()->setAudioIn(device->uid());
    controlCenter().audioRouter()->setMicSrc(device->uid());
  }
}

void AudioControlPanel::selectSkypeAudioOutDevice() {
  if (const auto device = chosenDevice(AudioControlPanelView::kSkypeAudioOut)) {
    controlCenter().recorderController()->setAudioOut(device->uid());
    controlCenter().audioRouter()->setSpeakerDst(device->uid());
  }
}

void AudioControlPanel::selectSystemAudioInDevice() {
  if (const auto device = chosenDevice(AudioControlPanelView::kSystemAudioIn)) KROSystemAudio::setAudioIn(device->deviceID());
}

void AudioControlPanel::selectSystemAudioOutDevice() {
  if (const auto device = chosenDevice(AudioControlPanelView::kSystemAudioOut)) KROSystemAudio::setAudioOut(device->deviceID());
}

std::shared_ptr<KROPhone> AudioControlPanel::selectedPhone() const { return connectedPhoneAt(m_SelectedDeviceIndex); }

void AudioControlPanel::setSelectedDeviceAudioInMute() {
  if (const auto phone = selectedPhone()) phone->setAudioInMute(m_View->muteButton(AudioControlPanelView::kIn));
}

void AudioControlPanel::setSelectedDeviceAudioOutMute() {
  if (const auto phone = selectedPhone()) phone->setAudioOutMute(m_View->muteButton(AudioControlPanelView::kOut));
}

void AudioControlPanel::setSelectedDeviceAudioInVolume() {
  if (const auto phone = selectedPhone())
    phone->setAudioInVolume(float(m_View->volumeSlider(AudioControlPanelView::kIn) / 100.0), true);
}

void AudioControlPanel::setSelectedDeviceAudioOutVolume() {
  if (const auto phone = selectedPhone())
    phone->setAudioOutVolume(float(m_View->volumeSlider(AudioControlPanelView::kOut) / 100.0), true);
}

void AudioControlPanel::updateSelectedDeviceVolume(const foundation::Notification& notification) {
  if (!m_View->isTabSelected()) return;
  const auto phone = connectedPhoneAt(devIndexOf(notification));
  // Without a handset the sliders keep their position.
  m_View->setVolumeSlidersEnabled(phone != nullptr);
  if (!phone) return;
  m_View->setVolumeSlider(AudioControlPanelView::kIn, phone->getAudioInVolume() * 100.0);
  m_View->setVolumeSlider(AudioControlPanelView::kOut, phone->getAudioOutVolume() * 100.0);
}

void AudioControlPanel::updateSelectedDeviceMute(const foundation::Notification& notification) {
  if (!m_View->isTabSelected()) return;
  const auto phone = connectedPhoneAt(devIndexOf(notification));
  m_View->setMuteButtonsEnabled(phone != nullptr);
  if (!phone) return;
  m_View->setMuteButton(AudioControlPanelView::kIn, phone->getAudioInMute());
  m_View->setMuteButton(AudioControlPanelView::kOut, phone->getAudioOutMute());
}

void AudioControlPanel::setSelectedDeviceIndex(const foundation::Notification& notification) {
  m_SelectedDeviceIndex = devIndexOf(notification);
}

}  // namespace kro
