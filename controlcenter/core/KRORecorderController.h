// The control center's side of the recorder command channel: sends the recorder its commands,
// launches or raises it, mirrors what it reports, answers its "PING", hands every text on to the
// handsets and the screens, and tells the call partners when a recording starts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controlcenter/core/KROObject.h"

namespace kro {

class KRORecorderController : public KROObject {
 public:
  static constexpr const char* kCommandNotification = "KRORecorderCommand";
  static constexpr const char* kResponseNotification = "KRORecorderResponse";
  enum Status : int32_t { kIdle = 0, kPlaying = 1, kRecording = 2, kPlayingPause = 3, kRecordingPause = 4, kConverting = 5 };

  KRORecorderController();
  ~KRORecorderController() override;

  void sendCommand(const std::string& text);
  // Where command texts go instead of the session bus (tests); an empty function restores the bus.
  void setCommandChannel(std::function<void(const std::string&)> channel) { m_CommandChannel = std::move(channel); }
  void record();
  void pause();
  void resume();
  void stop();
  void refresh();
  void setAudioIn(const std::string& uid);
  void setAudioOut(const std::string& uid);
  void setDualMode(bool dual);
  void activateRecorder();

  bool isRecorderIdle() const { return m_Status == kIdle; }
  bool isRecorderPlaying() const { return m_Status == kPlaying; }
  bool isRecorderRecording() const { return m_Status == kRecording; }
  bool isRecorderRecordingPausing() const { return m_Status == kRecordingPause; }
  bool isRecorderConverting() const { return m_Status == kConverting; }
  bool isModeDual() const { return m_Mode == 1; }
  bool isAGCOn() const { return m_AGC; }
  int32_t status() const { return m_Status; }
  const std::string& audioIn() const { return m_AudioIn; }
  const std::string& audioOut() const { return m_AudioOut; }

  // One text from the recorder ("message" of a "KRORecorderResponse").
  void handleRecorderResponseMessage(const std::string& text);

 private:
  void syncStatus(int32_t status);
  void syncMode(int32_t mode) { m_Mode = mode; }
  void syncAGC(bool on) { m_AGC = on; }
  void syncAudioIn(const std::string& uid) { m_AudioIn = uid; }
  void syncAudioOut(const std::string& uid) { m_AudioOut = uid; }
  // Asks Skype for the chat of the calls in progress and, when Skype's answer names the chat of
  // exactly those partners, sends the recording notice there.
  void sendRecordingNotice();
  // The chat named by Skype's answer to "CHAT CREATE" when its members, or for one partner its
  // name, match the partners; none otherwise.
  static std::optional<std::string> chatToTell(const std::optional<std::string>& reply,
                                               const std::vector<std::string>& partners, const std::string& ownHandle);

  int32_t m_Status = kIdle;
  std::string m_AudioIn;
  std::string m_AudioOut;
  bool m_AGC = false;
  int32_t m_Mode = 0;
  std::function<void(const std::string&)> m_CommandChannel;
};

}  // namespace kro
