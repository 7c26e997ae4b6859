// The recorder's behaviour behind its main window: the eleven states and their primitives, the
// start of recordings, playbacks and microphone tests in single or dual mode, the naming of new
// recordings, the click handlers of the transport controls, device routing, the gain control,
// the volume controls and the disk-space check. It shows everything through a recView and
// announces every state on the command channel through its notifier.
//
// Everything runs on the user-interface thread. Other threads (a player's end of file, the
// microphone test's time-out) reach it only through postClick, which queues the click on that
// thread's run loop; clicks run in posting order after the current handler returned.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "recorder/app/recAppCore.h"
#include "recorder/app/recState.h"
#include "recorder/app/recView.h"
#include "recorder/engine/mergedFileWriter.h"

namespace recorder {

class recController {
 public:
  // Free space of the volume holding a folder, in bytes; 0 or the failing errno.
  using spaceQuery = std::function<int32_t(const std::string& folder, uint64_t& freeBytes)>;

  // Built on the user-interface thread, whose run loop takes the posted clicks.
  recController(recAppCore& core, recView& view);
  ~recController();
  recController(const recController&) = delete;
  recController& operator=(const recController&) = delete;

  // --- primitives: act on the units and the state only; -18 in a state they do not serve ---
  int32_t seek(float seconds);
  int32_t resumePlaying();
  int32_t pausePlaying();
  int32_t stopPlaying();
  // A recording about to be deleted: its playback, if it plays, stops as by the Stop button.
  void releaseRecording(const std::string& path);
  int32_t resumeRecording();
  int32_t pauseRecording();
  int32_t stopRecording();
  int32_t stopPhonetesting();

  // --- starts: build the chains and start them; -18 unless Idle. A failed start leaves every
  // chain as it was and every source it started stopped. ---
  int32_t startPlaying(const std::string& path, bool routed);
  // -3201 when no writer could be made for the new file. The file of a start that failed is removed.
  int32_t startRecording(bool dual);
  int32_t startPhonetesting(bool dual);
  // The writer of the next recording, empty for an unknown file type or a file that cannot be
  // made. The file is named in the recording folder: <base>_<nnnn>.<type>, nnnn the first
  // counter free in all three types; `path` gets the file's path.
  boost::shared_ptr<mergedFileWriter> createNewFile(std::string* path = nullptr);
  // The name createNewFile would give now (without the folder).
  std::string nextFileName() const;

  // Sets the controls for the state and sends its STATUS text.
  void updateUI();
  // A player's end-of-file callback (its reading thread): posts a Stop click.
  static void atEndFunc(playerUnit* player, void* userData);

  // --- clicks ---
  // Runs the handler of control `id` now.
  void onClick(int id);
  // Queues a click of control `id` on the user-interface thread's run loop. Any thread.
  void postClick(int id);
  void onStopButtonPressed();
  void onPauseButtonPressed();
  void onRecordButtonPressed();
  void onPlayButtonPressed();
  void onRepeatButtonPressed();
  void onTimebarChanged();
  void onPhonetestButtonPressed();
  // The close box: asks while something runs, then stops it and hides the application.
  void onHideBoxPressed();
  void onMinimizeBoxPressed();
  // The Folder button: a folder the user chooses becomes the recording folder, is saved and listed.
  void onDirButtonPressed();
  // The Setting button (and the About menu item, `about`): the settings dialog; OK applies it.
  void onSettingButtonPressed(bool about);
  // What OK in the settings dialog does with its copy: devices bound anew, the repeat interval
  // shown, the settings file written; a new language relabels the window and renews the list.
  void applySettings(const recSettings& edited);
  // The logo button and the Help menu item: the maker's web site, in the settings' language.
  void onLogoButtonPressed();

  // --- device routing: binds the units to their devices (the virtual ones only when
  // withVirtual), ends what depends on a device that went away, re-applies the gain ---
  void onDeviceChanged(bool withVirtual);

  // --- gain and volume controls ---
  // Switches the gain on. When it turns on, the input device's level is kept in the settings'
  // savedMicVolume and the input is set to full level.
  void enableAGC();
  // Switches the gain off, giving the input device back the level kept when it turned on.
  void disableAGC();
  void syncUIWithRecordVolume();
  void syncUIWithPlayVolume();
  void onVolumeCheck();
  void onPlayVolumebarChanged(int value);
  void onRecordVolumebarChanged(int value);
  void onAgcButtonPressed(bool on);
  // The play volume mark turned down (state 2) mutes the output device and disables the bar;
  // turned up it unmutes and enables it.
  void onPlayVolumemarkPressed(int state);

  // What the writer of recording `recording` (a number startRecording counts up) reports from its
  // thread, handed over to this one: a failed write stops the recording and says why; frames
  // lost on a slow disk are told once, the recording goes on.
  void onWriteFailed(uint64_t recording, int32_t status);
  void onFramesLost(uint64_t recording);
  // What the audio system tells of a recording unit's device (recorderUnit::deviceNotice): its
  // I/O ended ends what records from it as a device going away does; a stall filled with silence
  // is told once per recording.
  void onDeviceNotice(recorderUnit& unit, uint32_t selector);

  // The one-second disk-space check: a recording that runs with less than 1 MiB left is stopped.
  void onSpaceCheck();
  void setSpaceQuery(spaceQuery query) { m_spaceQuery = std::move(query); }
  // Free MiB from a volume's fragment size and available blocks, without overflow.
  static uint64_t freeMegabytes(uint64_t fragmentSize, uint64_t availableBlocks);

  // Start-up state of the controls (also after a change of language), ending with the first STATUS.
  void initControls();
  // Starts the one-second disk-space and volume checks on this thread's run loop.
  void startTimers();
  // The window goes: the checks stop, whatever runs is stopped and its file completed, and the
  // gain is switched off with the user's input level restored. Idempotent.
  void shutdown();

  // Every STATUS goes here (the command channel sets it).
  void setNotifier(std::function<void(const std::string&)> notifier) { m_notifier = std::move(notifier); }
  void notify(const std::string& text);

  // A message box in the settings' language: the text of `key`, titled "Message". It opens once
  // the handler at work has returned, so that the state, its STATUS and the replies go out
  // whatever the user does with the box; while a box of the same key is open or waiting, no
  // second one is added.
  void showMessage(const std::string& key, const std::string& argument = {});

  recAppCore& core() { return m_core; }
  recView& view() { return m_view; }
  int32_t state() const { return m_core.state; }

 private:
  // Runs the operation on the input recorder, or on both virtual recorders (speaker side first).
  int32_t applyToRecorders(bool dual, int32_t (recorderUnit::*operation)());
  // In state `single` or `dual`: the operation on that kind's recorders, then the state after it.
  int32_t changeRecorders(int32_t single, int32_t dual, int32_t (recorderUnit::*operation)(), int32_t singleAfter,
                          int32_t dualAfter);
  // Appends `units` to `source`'s chain; remembers where the chain ended before.
  int32_t startChains(bool dual, const boost::shared_ptr<baseAudioProcUnit>& micUpdater,
                      const boost::shared_ptr<baseAudioProcUnit>& writer, int32_t dualState, int32_t singleState);
  boost::shared_ptr<baseAudioProcUnit> makeRecorderUpdater(bool micTest, bool dual, int periodMs);
  bool askStop(const std::string& key);
  void rescanRecordings();
  // The repeat interval on the Repeat button (two-digit intervals sit further left).
  void showRepeatInterval();
  // The parts of device routing.
  void routeVirtualDevices();
  void checkVirtualDevicesPresent();
  void routePlaybackDevice();
  void routeRecordDevice();

  recAppCore& m_core;
  recView& m_view;
  std::shared_ptr<foundation::RunLoop> m_loop;
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);  // posted clicks check it
  std::function<void(const std::string&)> m_notifier;
  spaceQuery m_spaceQuery;
  std::set<std::string> m_boxes;  // keys of the boxes open or waiting
  bool m_quietMissingDevices = false;  // the boxes of missing devices are not shown
  uint64_t m_recordings = 0;      // recordings started so far
  uint64_t m_gapToldFor = 0;      // the recording whose stall was told
  // The device whose level the gain control took over, and whose level savedMicVolume holds.
  boost::shared_ptr<audioDevice> m_agcDevice;
  std::shared_ptr<foundation::Timer> m_spaceTimer, m_volumeTimer;
  bool m_shutDown = false;
};

}  // namespace recorder
