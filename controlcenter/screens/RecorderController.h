// The recorder's state as the screen handsets see it: whether a recorder runs (it sent "PING"
// within the last 1.5 s) and whether it is idle, recording or paused. Each recorder reply edits
// the stacks of the registered screen managers so that the begin-recording, recording and
// paused screens come and go, and tells the call screens the new state. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace kro {
class KRORecorderController;
}

namespace screens {

class ScreenManager;

class RecorderController {
 public:
  // The screens' own status numbers.
  enum : int32_t { kIdle = 0, kRecording = 1, kPaused = 2 };
  static constexpr double kPresenceSeconds = 1.5;

  // Created on first use, never destroyed.
  static RecorderController* getInstance();
  // The recorder client the commands go through; by default the control center's.
  static void setRemote(kro::KRORecorderController* remote);

  // Registration keeps the manager; the same one may be registered twice.
  void setScreenManager(std::shared_ptr<ScreenManager> manager);
  // Takes every registration of the manager out.
  void removeScreenManager(const ScreenManager* manager);
  const std::vector<std::shared_ptr<ScreenManager>>& screenManagers() const { return m_screenManagers; }

  // One reply of the recorder ("PING", "RECORDER ACTIVATED", "STATUS ..."); others change nothing.
  void handleRecorderResponseMessage(const std::string& text);

  bool isRecorderExists() const { return m_recorderExists; }
  int32_t recorderStatus() const { return m_recorderStatus; }

  // Requests to the recorder; none waits for an answer.
  void record();
  void pause();
  void resume();
  void stop();
  void activateRecorder();
  // Any other command text, passed to the recorder as it is.
  void sendCommand(const std::string& text);

 private:
  RecorderController() = default;
  void checkRecorder();
  void editStack(ScreenManager& manager, const std::string& text, int32_t previousStatus);

  std::vector<std::shared_ptr<ScreenManager>> m_screenManagers;
  std::shared_ptr<foundation::Timer> m_recorderExistChecker;
  int32_t m_recorderStatus = kIdle;
  bool m_recorderExists = false;
};

}  // namespace screens
