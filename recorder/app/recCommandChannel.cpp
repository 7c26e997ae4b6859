#include "recorder/app/recCommandChannel.h"

#include "recorder/app/recController.h"

namespace recorder {

namespace {

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// What follows the first `prefix` up to the end, as the platform string of a device id: at most
// 255 bytes of UTF-8, cut at a character boundary.
std::string deviceIdAfter(const std::string& text, const std::string& prefix) {
  const auto at = text.find(prefix);
  if (at == std::string::npos) return {};
  std::string id = text.substr(at + prefix.size());
  if (id.size() > 255) {
    size_t end = 255;
    while (end > 0 && (static_cast<unsigned char>(id[end]) & 0xC0) == 0x80) --end;
    id.resize(end);
  }
  return id;
}

}  // namespace

recCommandChannel::recCommandChannel(recController& controller, poster post)
    : m_controller(controller), m_post(std::move(post)) {
  if (!m_post)
    m_post = [](const std::string& text) {
      foundation::DistributedNotificationCenter::defaultCenter().post(kResponseName, {}, {{"message", text}});
    };
  m_controller.setNotifier([this](const std::string& text) { notify(text); });
}

recCommandChannel::~recCommandChannel() {
  close();
  m_controller.setNotifier(nullptr);
}

void recCommandChannel::open(bool observe) {
  if (observe) {
    foundation::DistributedNotificationCenter::defaultCenter().addObserver(
        this, kCommandName,
        [this](const std::string&, const std::string&, const foundation::DistributedNotificationCenter::UserInfo& info) {
          onNotified(&info);
        });
    m_observing = true;
  }
  notify("RECORDER ACTIVATED");
  m_pingTimer = foundation::Timer::make(std::chrono::seconds(1), true, [this](foundation::Timer&) { onMiddlewareCheck(); });
  foundation::RunLoop::current().addTimer(m_pingTimer, foundation::RunLoopMode::Common);
}

void recCommandChannel::close() {
  if (m_pingTimer) m_pingTimer->invalidate();
  m_pingTimer.reset();
  if (m_observing) foundation::DistributedNotificationCenter::defaultCenter().removeObserver(this);
  m_observing = false;
}

void recCommandChannel::notify(const std::string& text) { m_post(text); }

void recCommandChannel::onMiddlewareCheck() {
  m_controller.core().controlCenterAlive = false;
  recView& view = m_controller.view();
  // An open settings dialog unlocks its device choices until the next "PONG"; what the user
  // picked there stays picked.
  if (view.isSettingsDialogOpen()) view.settingsDialogSwitchDeviceSettings();
  notify("PING");
}

void recCommandChannel::onNotified(const foundation::DistributedNotificationCenter::UserInfo* userInfo) {
  if (!userInfo) return;
  const auto entry = userInfo->find("message");
  if (entry == userInfo->end()) return;
  onCommand(entry->second);
}

void recCommandChannel::onCommand(const std::string& text) {
  recAppCore& core = m_controller.core();
  recView& view = m_controller.view();
  const int32_t state = core.state;

  if (text == "PONG") {
    core.controlCenterAlive = true;
    if (view.isSettingsDialogOpen()) view.settingsDialogSwitchDeviceSettings();
  } else if (text == "HIDE") {
    m_controller.postClick(kMinimizeBoxId);
  } else if (text == "FOCUS") {
    view.restoreAndJumpToFrontmost();
  } else if (text == "GET STATUS") {
    notify(statusText(state));
  } else if (text == "SET STATUS PLAY" || text == "SET STATUS RECORD") {
    view.restoreAndJumpToFrontmost();
    core.controlCenterAlive = true;
    m_controller.postClick(text == "SET STATUS PLAY" ? kPlayButtonId : kRecordButtonId);
  } else if (text == "SET STATUS PAUSE") {
    core.controlCenterAlive = true;
    m_controller.postClick(kPauseButtonId);
  } else if (text == "SET STATUS RESUME") {
    view.restoreAndJumpToFrontmost();
    if (state == PlayingPaused || state == RoutedPlayingPaused) {
      core.controlCenterAlive = true;
      m_controller.postClick(kPlayButtonId);
    } else if (state == RecordingPaused || state == DualRecordingPaused) {
      core.controlCenterAlive = true;
      m_controller.postClick(kRecordButtonId);
    }
  } else if (text == "SET STATUS STOP") {
    core.controlCenterAlive = true;
    m_controller.postClick(kStopButtonId);
  } else if (contains(text, "MODE")) {
    notify("MODE DUAL");
  } else if (contains(text, "AGC")) {
    if (text == "SET AGC ON") {
      core.settings.agcOn = 1;
      m_controller.enableAGC();
    } else if (text == "SET AGC OFF") {
      core.settings.agcOn = 0;
      m_controller.disableAGC();
    }
    m_controller.syncUIWithRecordVolume();
    notify(core.agc && core.agc->isEnabled() ? "AGC ON" : "AGC OFF");
  } else if (contains(text, "AUDIO_IN")) {
    if (contains(text, "SET AUDIO_IN")) {
      core.settings.recordDeviceUID = deviceIdAfter(text, "SET AUDIO_IN ");
      m_controller.onDeviceChanged(false);
    }
    // The id actually bound, which may differ from the one asked for.
    notify("AUDIO_IN " + core.settings.recordDeviceUID);
  } else if (contains(text, "AUDIO_OUT")) {
    if (contains(text, "SET AUDIO_OUT")) {
      core.settings.playDeviceUID = deviceIdAfter(text, "SET AUDIO_OUT ");
      m_controller.onDeviceChanged(false);
    }
    notify("AUDIO_OUT " + core.settings.playDeviceUID);
  }
}

}  // namespace recorder
