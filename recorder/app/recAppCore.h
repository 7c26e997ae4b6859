// The application's state and start-up steps that need no window: the device list and its
// change hand-over, the settings file, the shared audio objects (three capture units, two
// players, the gain unit) and the recorder state. recApp drives it from the toolkit; tests drive
// it directly. What the state means and how the units are bound is the controller's
// (recController).
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "recorder/app/recSettings.h"
#include "recorder/engine/agcUnit.h"
#include "recorder/engine/audioDeviceList.h"
#include "recorder/engine/playerUnit.h"
#include "recorder/engine/recorderUnit.h"

namespace recorder {

class recAppCore {
 public:
  recAppCore() = default;
  ~recAppCore();
  recAppCore(const recAppCore&) = delete;
  recAppCore& operator=(const recAppCore&) = delete;

  // Creates the process-wide device list with deviceChangedFunc; returns 0 or the list's status.
  int32_t createDeviceList();
  // Defaults, the recording folder, then the settings file.
  void readSettings();
  // Writes all fields to the settings file; nothing when the bundle has no settings resource.
  // Returns 0, or -1 when the file could not be written.
  int32_t writeSettings() const;
  // The settings dialog's description: "recSetDlg_en" or "recSetDlg_cht".
  std::string settingsDialogResource() const;
  void createGainUnit();

  // The device list's change callback: runs on the audio notification thread and hands the
  // change over to the main run loop, where onDeviceListChanged runs.
  static int32_t deviceChangedFunc(audioDeviceList* list, void* userData);
  std::function<void()> onDeviceListChanged;

  audioDeviceList* deviceList = nullptr;
  recSettings settings;
  bool controlCenterAlive = false;
  playerUnit routedPlayer;
  playerUnit mainPlayer;
  recorderUnit virtualSpeakerRecorder;
  recorderUnit virtualMicRecorder;
  recorderUnit inputRecorder;
  boost::shared_ptr<agcUnit> agc;
  int32_t state = 0;  // a recState

 private:
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);  // notices on their way check it
};

}  // namespace recorder
