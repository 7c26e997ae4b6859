#include "recorder/app/recController.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/foundation/Clock.h"
#include "recorder/app/recGlue.h"
#include "recorder/app/recMessageBox.h"
#include "recorder/app/recStrings.h"
#include "recorder/app/playerUnitUIUpdater.h"
#include "recorder/app/recorderUnitUIUpdater.h"
#include "recorder/engine/commonAudioFileReader.h"
#include "recorder/engine/mergedM4aFileWriter.h"
#include "recorder/engine/mergedMp3FileWriter.h"
#include "recorder/engine/mergedWavFileWriter.h"
#include "recorder/engine/outputAudioFileException.h"
#include "recorder/engine/recorderStatus.h"

namespace recorder {

namespace fs = std::filesystem;

const char* statusText(int32_t state) {
  switch (state) {
    case Playing:
    case RoutedPlaying: return "STATUS PLAYING";
    case PlayingPaused:
    case RoutedPlayingPaused: return "STATUS PLAYING_PAUSE";
    case Recording:
    case DualRecording: return "STATUS RECORDING";
    case RecordingPaused:
    case DualRecordingPaused: return "STATUS RECORDING_PAUSE";
    default: return "STATUS IDLE";
  }
}

namespace {

int32_t statvfsQuery(const std::string& folder, uint64_t& freeBytes) {
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return errno ? errno : -1;
  freeBytes = uint64_t(st.f_frsize) * uint64_t(st.f_bavail);
  return 0;
}

}  // namespace

recController::recController(recAppCore& core, recView& view)
    : m_core(core), m_view(view), m_loop(foundation::RunLoop::currentShared()), m_spaceQuery(statvfsQuery) {
  // The audio system's notices of a recording device, handed over to this thread.
  std::weak_ptr<int> alive = m_alive;
  for (recorderUnit* unit : {&m_core.inputRecorder, &m_core.virtualMicRecorder, &m_core.virtualSpeakerRecorder})
    unit->deviceNotice = [this, alive, loop = m_loop](recorderUnit& from, uint32_t selector) {
      loop->perform([this, alive, unit = &from, selector] {
        if (!alive.expired()) onDeviceNotice(*unit, selector);
      });
    };
}

recController::~recController() { shutdown(); }

void recController::notify(const std::string& text) {
  if (m_notifier) m_notifier(text);
}

void recController::showMessage(const std::string& key, const std::string& argument) {
  if (m_quietMissingDevices && (key == "VirtualSpeakerUnavailable" || key == "VirtualMicUnavailable" || key == "NoDevice"))
    return;
  if (!m_boxes.insert(key).second) return;  // the user is being told already
  const std::string& language = m_core.settings.language;
  std::weak_ptr<int> alive = m_alive;
  m_loop->perform([this, alive, key, text = recLocalizedString(key, language, argument),
                   caption = recLocalizedString("Caption", language)] {
    if (alive.expired()) return;
    recMessageBox(text, caption);
    if (!alive.expired()) m_boxes.erase(key);
  });
}

bool recController::askStop(const std::string& key) {
  const std::string& language = m_core.settings.language;
  return recMessageBox(recLocalizedString(key, language), recLocalizedString("WarningCaption", language), true) ==
         recButton::OK;
}

void recController::rescanRecordings() { m_view.startTraversing(m_core.settings.recordFolder); }

// ---------------------------------------------------------------------------------------------
// Primitives

int32_t recController::seek(float seconds) {
  playerUnit* player = nullptr;
  if (m_core.state == Playing || m_core.state == PlayingPaused)
    player = &m_core.mainPlayer;
  else if (m_core.state == RoutedPlaying || m_core.state == RoutedPlayingPaused)
    player = &m_core.routedPlayer;
  else
    return kNotAllowedNow;
  player->seek(seconds);
  m_view.setTimeBarValue(int(seconds));
  return 0;
}

int32_t recController::pausePlaying() {
  playerUnit* player = m_core.state == Playing ? &m_core.mainPlayer
                       : m_core.state == RoutedPlaying ? &m_core.routedPlayer
                                                      : nullptr;
  if (!player) return kNotAllowedNow;
  const int32_t status = player->pause();
  if (status == 0) m_core.state = m_core.state == Playing ? PlayingPaused : RoutedPlayingPaused;
  return status;
}

int32_t recController::resumePlaying() {
  playerUnit* player = m_core.state == PlayingPaused ? &m_core.mainPlayer
                       : m_core.state == RoutedPlayingPaused ? &m_core.routedPlayer
                                                            : nullptr;
  if (!player) return kNotAllowedNow;
  const int32_t status = player->play();
  if (status == 0) m_core.state = m_core.state == PlayingPaused ? Playing : RoutedPlaying;
  return status;
}

int32_t recController::stopPlaying() {
  playerUnit* player = nullptr;
  if (m_core.state == Playing || m_core.state == PlayingPaused)
    player = &m_core.mainPlayer;
  else if (m_core.state == RoutedPlaying || m_core.state == RoutedPlayingPaused)
    player = &m_core.routedPlayer;
  else
    return kNotAllowedNow;
  const int32_t status = player->stop();
  if (status == 0) m_core.state = Idle;
  return status;
}

void recController::releaseRecording(const std::string& path) {
  if (!isPlayingState(m_core.state)) return;
  for (const playerUnit* player : {&m_core.mainPlayer, &m_core.routedPlayer}) {
    const auto& reader = player->getReader();
    std::error_code ec;  // the same file, however its folder was written
    if (!reader || !std::filesystem::equivalent(reader->getFileName(), path, ec)) continue;
    onStopButtonPressed();
    return;
  }
}

int32_t recController::applyToRecorders(bool dual, int32_t (recorderUnit::*operation)()) {
  if (!dual) return (m_core.inputRecorder.*operation)();
  const int32_t status = (m_core.virtualSpeakerRecorder.*operation)();
  return status == 0 ? (m_core.virtualMicRecorder.*operation)() : status;
}

int32_t recController::changeRecorders(int32_t single, int32_t dual, int32_t (recorderUnit::*operation)(),
                                       int32_t singleAfter, int32_t dualAfter) {
  const int32_t state = m_core.state;
  if (state != single && state != dual) return kNotAllowedNow;
  const int32_t status = applyToRecorders(state == dual, operation);
  if (status == 0) m_core.state = state == dual ? dualAfter : singleAfter;
  return status;
}

int32_t recController::pauseRecording() {
  return changeRecorders(Recording, DualRecording, &recorderUnit::pauseRecording, RecordingPaused,
                         DualRecordingPaused);
}

int32_t recController::resumeRecording() {
  return changeRecorders(RecordingPaused, DualRecordingPaused, &recorderUnit::startRecording, Recording,
                         DualRecording);
}

int32_t recController::stopRecording() {
  const bool paused = m_core.state == RecordingPaused || m_core.state == DualRecordingPaused;
  return paused ? changeRecorders(RecordingPaused, DualRecordingPaused, &recorderUnit::stopRecording, Idle, Idle)
                : changeRecorders(Recording, DualRecording, &recorderUnit::stopRecording, Idle, Idle);
}

int32_t recController::stopPhonetesting() {
  return changeRecorders(MicTest, DualMicTest, &recorderUnit::stopRecording, Idle, Idle);
}

// ---------------------------------------------------------------------------------------------
// Starts

int32_t recController::startPlaying(const std::string& path, bool routed) {
  if (m_core.state != Idle) return kNotAllowedNow;
  boost::shared_ptr<baseAudioFileReader> reader;
  try {
    reader.reset(new commonAudioFileReader(path, "UTF-8"));
  } catch (const audioFileReaderCreateException& e) {
    return e.getErrCode();
  }
  const coreaudio::AudioStreamBasicDescription& format = reader->getFileFormat();
  const char* type = format.mFormatID == coreaudio::kAudioFormatMPEG4AAC    ? "AAC"
                     : format.mFormatID == coreaudio::kAudioFormatLinearPCM ? "WAV"
                     : format.mFormatID == coreaudio::kAudioFormatMPEGLayer3 ? "MP3"
                                                                            : "";
  // The bit rate as the file's bytes over its length (a file of no length gives no number).
  std::error_code ec;
  const double bytes = double(fs::file_size(path, ec));
  const double kbps = bytes / reader->getTimeLength() / 1000 * 8;
  const boost::shared_ptr<baseAudioProcUnit> updater(
      new playerUnitUIUpdater(&m_view, type, format.mSampleRate, kbps, format.mChannelsPerFrame, 400));

  playerUnit& player = routed ? m_core.routedPlayer : m_core.mainPlayer;
  int32_t status = player.loadFile(reader);
  if (status != 0) return status;
  const size_t before = player.units.size();
  player.units.push_back(updater);
  player.setEndCallback(&recController::atEndFunc, this);
  if ((status = player.play()) != 0) {
    player.units.resize(before);
    return status;
  }
  m_view.setTimeBarMaximum(int(reader->getTimeLength()));
  m_core.state = routed ? RoutedPlaying : Playing;
  return 0;
}

boost::shared_ptr<baseAudioProcUnit> recController::makeRecorderUpdater(bool micTest, bool dual, int periodMs) {
  const recSettings& s = m_core.settings;
  std::weak_ptr<int> alive = m_alive;
  return boost::shared_ptr<baseAudioProcUnit>(new recorderUnitUIUpdater(
      &m_view, micTest, dual, s.fileType, int(s.sampleRate), int(s.bitrate), int(s.channels), periodMs,
      [this, alive] {
        // Asked again on every later cycle until the test has stopped: a request that comes
        // after the test ended (queued behind the Stop that ended it) clicks nothing.
        if (alive.expired()) return;
        m_loop->perform([this, alive] {
          if (!alive.expired() && isMicTestState(m_core.state)) onClick(kStopButtonId);
        });
      }));
}

int32_t recController::startChains(bool dual, const boost::shared_ptr<baseAudioProcUnit>& micUpdater,
                                   const boost::shared_ptr<baseAudioProcUnit>& writer, int32_t dualState,
                                   int32_t singleState) {
  const boost::shared_ptr<baseAudioProcUnit> gain = m_core.agc;
  if (!dual) {
    recorderUnit& input = m_core.inputRecorder;
    const size_t before = input.units.size();
    input.units.push_back(gain);
    input.units.push_back(micUpdater);
    if (writer) input.units.push_back(writer);
    const int32_t status = input.startRecording();
    if (status != 0) {
      input.units.resize(before);
      return status;
    }
    m_core.state = singleState;
    return 0;
  }
  recorderUnit& mic = m_core.virtualMicRecorder;
  recorderUnit& speaker = m_core.virtualSpeakerRecorder;
  const size_t micBefore = mic.units.size(), speakerBefore = speaker.units.size();
  mic.units.push_back(gain);
  mic.units.push_back(micUpdater);
  if (writer) mic.units.push_back(writer);
  speaker.units.push_back(gain);
  if (writer) speaker.units.push_back(writer);
  int32_t status = mic.startRecording();
  if (status != 0) {
    mic.units.resize(micBefore);
    speaker.units.resize(speakerBefore);
    return status;
  }
  if ((status = speaker.startRecording()) != 0) {
    // The microphone side ran already: its stop empties its chain and lets the writer finish.
    speaker.units.resize(speakerBefore);
    mic.stopRecording();
    return status;
  }
  m_core.state = dualState;
  return 0;
}

int32_t recController::startRecording(bool dual) {
  if (m_core.state != Idle) return kNotAllowedNow;
  std::string path;
  boost::shared_ptr<mergedFileWriter> writer = createNewFile(&path);
  if (!writer) return kRecordingFileFailed;
  // The writer's notices come from its thread; they are handed over to this one.
  const uint64_t recording = ++m_recordings;
  std::weak_ptr<int> alive = m_alive;
  writer->setFailureHandler([this, alive, loop = m_loop, recording](int32_t status) {
    loop->perform([this, alive, recording, status] {
      if (!alive.expired()) onWriteFailed(recording, status);
    });
  });
  writer->setLossHandler([this, alive, loop = m_loop, recording] {
    loop->perform([this, alive, recording] {
      if (!alive.expired()) onFramesLost(recording);
    });
  });
  const int32_t status = startChains(dual, makeRecorderUpdater(false, dual, 400), writer, DualRecording, Recording);
  if (status != 0) {
    // A recording that never started is no recording: its file (a header, or what one side
    // captured before the other failed) goes, once the writer has let go of it.
    writer.reset();
    std::error_code ec;
    fs::remove(path, ec);
  }
  return status;
}

void recController::onWriteFailed(uint64_t recording, int32_t status) {
  if (recording != m_recordings) return;  // a later recording runs
  if (isRecordingState(m_core.state)) postClick(kStopButtonId);
  showMessage(status == kOutputDiskFull ? "DiskFull" : "WriteError");
}

void recController::onFramesLost(uint64_t recording) {
  if (recording == m_recordings) showMessage("FramesLost");
}

void recController::onDeviceNotice(recorderUnit& unit, uint32_t selector) {
  const int32_t s = m_core.state;
  const bool dual = s == DualRecording || s == DualRecordingPaused || s == DualMicTest;
  const bool involved = dual ? &unit != &m_core.inputRecorder : &unit == &m_core.inputRecorder;
  if (!involved || !(isRecordingState(s) || isMicTestState(s))) return;
  if (selector == coreaudio::kAudioDeviceProcessorOverload) {
    // The stall was filled with silence, so the recording's time stays true: said once.
    if (isRecordingState(s) && m_gapToldFor != m_recordings) {
      m_gapToldFor = m_recordings;
      showMessage("AudioGap");
    }
    return;
  }
  if (selector != coreaudio::kAudioDevicePropertyDeviceIsRunning) return;
  // The audio system dropped the device's I/O: as if the device had gone.
  const bool recording = isRecordingState(s);
  onStopButtonPressed();
  if (!recording)
    showMessage("MicTestEndedByDeviceChange");
  else if (!dual)
    showMessage("RecordingEndedByDeviceChange");
  else
    showMessage(&unit == &m_core.virtualSpeakerRecorder ? "VirtualSpeakerUnavailable" : "VirtualMicUnavailable");
}

int32_t recController::startPhonetesting(bool dual) {
  if (m_core.state != Idle) return kNotAllowedNow;
  return startChains(dual, makeRecorderUpdater(true, dual, 1000), nullptr, DualMicTest, MicTest);
}

std::string recController::nextFileName() const {
  const recSettings& s = m_core.settings;
  std::string base;
  if (s.useTimestampName) {
    const std::time_t now = std::chrono::system_clock::to_time_t(foundation::Clock::wallNow());
    std::tm local{};
    localtime_r(&now, &local);
    char date[48];
    std::snprintf(date, sizeof date, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    base = date;
  } else {
    // A name that would leave the folder is never used, whatever the settings hold.
    base = recSettings::cleanFileName(s.customFileName).value_or("");
  }
  const std::string folder = s.recordFolder + "/";
  for (unsigned n = 1;; ++n) {
    char counter[16];
    std::snprintf(counter, sizeof counter, "_%04u.", n);
    const std::string stem = base + counter;
    std::error_code ec;
    bool taken = false;
    for (const std::string& type : {std::string("WAV"), std::string("MP3"), std::string("M4A"), s.fileType})
      taken = taken || fs::exists(fs::path(folder + stem + type), ec);
    if (!taken) return stem + s.fileType;
  }
}

boost::shared_ptr<mergedFileWriter> recController::createNewFile(std::string* madePath) {
  const recSettings& s = m_core.settings;
  const std::string name = nextFileName();
  const std::string path = s.recordFolder + "/" + name;
  if (madePath) *madePath = path;
  try {
    if (s.fileType == "WAV")
      return boost::shared_ptr<mergedFileWriter>(
          new mergedWavFileWriter(path, "UTF-8", s.channels, s.bitsPerSample, s.sampleRate));
    if (s.fileType == "MP3")
      return boost::shared_ptr<mergedFileWriter>(
          new mergedMp3FileWriter(path, "UTF-8", s.channels, s.sampleRate, s.bitrate, kMp3Quality));
    if (s.fileType == "M4A")
      return boost::shared_ptr<mergedFileWriter>(new mergedM4aFileWriter(s.recordFolder, name, s.channels, s.sampleRate));
  } catch (const outputAudioFileException&) {
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Announcing the state

void recController::updateUI() {
  struct row {
    bool toggleEnabled;
    int toggleState;
    bool gauge;
    bool timeBarEnabled;
    int stop, pause, record, play, repeat, folder;
  };
  constexpr int U = kStateUp, D = kStateDisabled;
  row r{};
  switch (m_core.state) {
    case Playing:
    case RoutedPlaying: r = {false, kStateUp, false, true, U, U, D, D, U, D}; break;
    case PlayingPaused:
    case RoutedPlayingPaused: r = {false, kStateUp, false, true, U, D, D, U, D, D}; break;
    case Recording:
    case DualRecording: r = {false, kStateUp, true, false, U, U, D, D, D, D}; break;
    case RecordingPaused:
    case DualRecordingPaused: r = {false, kStateUp, true, false, U, D, U, D, D, D}; break;
    case MicTest:
    case DualMicTest: r = {true, kStateDown, true, false, U, D, D, D, D, D}; break;
    default: r = {true, kStateUp, false, false, D, D, U, U, D, U}; break;
  }
  m_view.setPhonetestToggle(r.toggleEnabled, r.toggleState);
  m_view.showLevelGauge(r.gauge);
  m_view.setTimeBarEnabled(r.timeBarEnabled);
  m_view.setButtonState(kStopButtonId, r.stop);
  m_view.setButtonState(kPauseButtonId, r.pause);
  m_view.setButtonState(kRecordButtonId, r.record);
  m_view.setButtonState(kPlayButtonId, r.play);
  m_view.setButtonState(kRepeatButtonId, r.repeat);
  m_view.setButtonState(kFolderButtonId, r.folder);
  m_view.setButtonState(kSettingButtonId, kStateUp);
  notify(statusText(m_core.state));
}

void recController::atEndFunc(playerUnit* player, void* userData) {
  // The player's reading thread tells; the Stop click runs here. A click that arrives after this
  // playback was stopped or replaced finds no end any more and leaves the next one alone.
  auto* self = static_cast<recController*>(userData);
  std::weak_ptr<int> alive = self->m_alive;
  self->m_loop->perform([self, alive, player] {
    if (!alive.expired() && player->reachedEnd()) self->onClick(kStopButtonId);
  });
}

// ---------------------------------------------------------------------------------------------
// Clicks

void recController::postClick(int id) {
  std::weak_ptr<int> alive = m_alive;
  m_loop->perform([this, alive, id] {
    if (!alive.expired()) onClick(id);
  });
}

void recController::onClick(int id) {
  switch (id) {
    case kCloseBoxId: onHideBoxPressed(); break;
    case kMinimizeBoxId: onMinimizeBoxPressed(); break;
    case kPhonetestToggleId: onPhonetestButtonPressed(); break;
    case kTimeBarId: onTimebarChanged(); break;
    case kStopButtonId: onStopButtonPressed(); break;
    case kPauseButtonId: onPauseButtonPressed(); break;
    case kRecordButtonId: onRecordButtonPressed(); break;
    case kPlayButtonId: onPlayButtonPressed(); break;
    case kRepeatButtonId: onRepeatButtonPressed(); break;
    case kFolderButtonId: onDirButtonPressed(); break;
    case kSettingButtonId: onSettingButtonPressed(false); break;
    case kLogoButtonId: onLogoButtonPressed(); break;
    default: break;
  }
}

void recController::onStopButtonPressed() {
  const int32_t s = m_core.state;
  if (isPlayingState(s)) {
    if (stopPlaying() == 0) {
      m_view.setTimeBarValue(0);
      updateUI();
      return;
    }
    showMessage("StopPlayingError");
  } else if (isRecordingState(s)) {
    if (stopRecording() == 0) {
      rescanRecordings();
      updateUI();
      return;
    }
    showMessage("StopRecordingError");
  } else if (isMicTestState(s)) {
    if (stopPhonetesting() == 0) {
      updateUI();
      return;
    }
    showMessage("StopMicTestError");
  } else {
    return;
  }
  updateUI();
}

void recController::onPauseButtonPressed() {
  const int32_t s = m_core.state;
  if (s == Playing || s == RoutedPlaying) {
    if (pausePlaying() != 0) showMessage("PausePlayingError");
  } else if (s == Recording || s == DualRecording) {
    if (pauseRecording() != 0) showMessage("PauseRecordingError");
  } else {
    return;
  }
  updateUI();
}

void recController::onRecordButtonPressed() {
  const int32_t s = m_core.state;
  if (s == RecordingPaused || s == DualRecordingPaused) {
    if (resumeRecording() != 0) showMessage("ResumeRecordingError");
    updateUI();
    return;
  }
  if (s != Idle) return;
  const bool dual = m_core.controlCenterAlive;
  if (dual && !m_core.virtualSpeakerRecorder.getDevice()) {
    showMessage("VirtualSpeakerUnavailable");
  } else if (dual && !m_core.virtualMicRecorder.getDevice()) {
    showMessage("VirtualMicUnavailable");
  } else if (!dual && !m_core.inputRecorder.getDevice()) {
    showMessage("NoDevice");
  } else {
    const int32_t status = startRecording(dual);
    if (status == kRecordingFileFailed)
      showMessage("CreateFileError");
    else if (status != 0)
      showMessage(dual ? "StartDualRecordingError" : "StartRecordingError");
  }
  updateUI();
}

void recController::onPlayButtonPressed() {
  const std::string name = m_view.getCurrentActivated();
  if (name.empty()) return;
  const int32_t s = m_core.state;
  if (isRecordingState(s) || isMicTestState(s)) return;
  const std::string path = m_core.settings.recordFolder + "/" + name;
  const bool routed = m_core.controlCenterAlive;
  auto restart = [&] {
    if (stopPlaying() != 0) {
      showMessage("StopRunningPlaybackError");
      return;
    }
    if (startPlaying(path, routed) != 0) showMessage("StartPlayingError");
  };
  if (s == Idle) {
    if (startPlaying(path, routed) != 0) showMessage("StartPlayingError");
  } else if (s == PlayingPaused || s == RoutedPlayingPaused) {
    const playerUnit& paused = s == PlayingPaused ? m_core.mainPlayer : m_core.routedPlayer;
    if (!paused.getReader() || paused.getReader()->getFileName() != path)
      restart();
    else if (resumePlaying() != 0)
      showMessage("ResumePlayingError");
  } else if (s == Playing || s == RoutedPlaying) {
    restart();
  }
  updateUI();
}

void recController::onRepeatButtonPressed() {
  const int32_t s = m_core.state;
  if (s != Playing && s != RoutedPlaying) return;
  const playerUnit& player = s == Playing ? m_core.mainPlayer : m_core.routedPlayer;
  seek(std::max(0.0f, player.getCurrentTime() - float(m_core.settings.repeatSeconds)));
}

void recController::onTimebarChanged() {
  if (isPlayingState(m_core.state)) seek(float(m_view.getTimeBarValue()));
}

void recController::onPhonetestButtonPressed() {
  const int32_t s = m_core.state;
  if (isMicTestState(s)) {
    if (stopPhonetesting() != 0) showMessage("ToggleStopMicTestError");
  } else if (s == Idle) {
    // The single input device is asked for in dual mode too.
    if (!m_core.inputRecorder.getDevice())
      showMessage("NoDevice");
    else if (startPhonetesting(m_core.controlCenterAlive) != 0)
      showMessage("StartMicTestError");
  } else {
    return;
  }
  updateUI();
}

void recController::onHideBoxPressed() {
  const int32_t s = m_core.state;
  if (isRecordingState(s) && !askStop("StopRecordingQuestion")) return;
  if (isPlayingState(s) && !askStop("StopPlayingQuestion")) return;
  if (s != Idle) postClick(kStopButtonId);
  m_view.hide();
}

void recController::onMinimizeBoxPressed() { m_view.minimize(); }

void recController::onDirButtonPressed() {
  recSettings& s = m_core.settings;
  const std::optional<std::string> chosen =
      m_view.chooseFolder(recLocalizedString("OpenDirectory", s.language), s.recordFolder);
  if (!chosen) return;
  s.recordFolder = *chosen;
  m_core.writeSettings();
  m_view.setButtonText(kFolderButtonId, s.recordFolder, 25, 3, false);
  rescanRecordings();
}

void recController::onSettingButtonPressed(bool about) {
  if (const std::optional<recSettings> edited = m_view.runSettingsDialog(about)) applySettings(*edited);
}

void recController::applySettings(const recSettings& edited) {
  const bool languageChanged = edited.language != m_core.settings.language;
  if (languageChanged) m_view.reloadDialogResources(edited.language);
  m_core.settings = edited;
  onDeviceChanged(false);
  showRepeatInterval();
  m_core.writeSettings();
  if (languageChanged) initControls();
}

void recController::onLogoButtonPressed() {
  openWebAddress(recLocalizedString("WebAddress", m_core.settings.language));
}

void recController::showRepeatInterval() {
  const uint32_t seconds = m_core.settings.repeatSeconds;
  m_view.setButtonText(kRepeatButtonId, std::to_string(seconds), seconds < 10 ? 18 : 14, 15, true);
}

// ---------------------------------------------------------------------------------------------
// Gain and volume controls

void recController::enableAGC() {
  const boost::shared_ptr<audioDevice> device = m_core.inputRecorder.getDevice();
  // The level is taken over only when the gain control turns on for this device: a second call
  // must not take the full level it set as the user's.
  if (device && (!m_agcDevice || m_agcDevice->uid != device->uid)) {
    if (m_agcDevice)
      m_agcDevice->setInputVolume(float(recSettings::volumeLevel(m_core.settings.savedMicVolume)),
                                  audioDevice::kAllChannels);
    float volume = 0;
    if (device->getCurrentInputVolume(volume, 0) != 0 && device->getCurrentInputVolume(volume, 1) != 0) volume = 0.5f;
    m_core.settings.savedMicVolume = volume;
    device->setInputVolume(1.0f, audioDevice::kAllChannels);
    m_agcDevice = device;
  }
  if (m_core.agc) m_core.agc->enable();
  syncUIWithRecordVolume();
}

void recController::disableAGC() {
  if (m_agcDevice) {
    m_agcDevice->setInputVolume(float(recSettings::volumeLevel(m_core.settings.savedMicVolume)),
                                audioDevice::kAllChannels);
    m_agcDevice.reset();
  }
  if (m_core.agc) m_core.agc->disable();
  syncUIWithRecordVolume();
}

void recController::syncUIWithPlayVolume() {
  const boost::shared_ptr<audioDevice> device = m_core.mainPlayer.getDevice();
  if (!device) {
    m_view.setPlayVolumeControls(kStateDown, false, std::nullopt);
    return;
  }
  float volume = 0;
  std::optional<int> value;
  if (device->getCurrentOutputVolume(volume, 1) == 0) value = recSettings::volumePercent(volume);
  if (device->isOutputMute())
    m_view.setPlayVolumeControls(kStateDown, false, value);
  else
    m_view.setPlayVolumeControls(kStateUp, true, value);
}

void recController::syncUIWithRecordVolume() {
  const boost::shared_ptr<audioDevice> device = m_core.inputRecorder.getDevice();
  float volume = 0;
  if (!device || (device->getCurrentInputVolume(volume, 0) != 0 && device->getCurrentInputVolume(volume, 1) != 0)) {
    m_view.setRecordVolumeControls(kStateDown, false, std::nullopt);
    return;
  }
  const bool muted = device->isInputMute();
  const bool agcOn = m_core.settings.agcOn != 0;
  m_view.setRecordVolumeControls(muted ? kStateDown : kStateUp, !muted && !agcOn, recSettings::volumePercent(volume));
  m_view.setAgcToggle(agcOn ? kStateDown : kStateUp);
}

void recController::onVolumeCheck() {
  syncUIWithPlayVolume();
  syncUIWithRecordVolume();
}

void recController::onPlayVolumebarChanged(int value) {
  m_core.settings.playVolume = value / 100.0;
  if (const auto device = m_core.mainPlayer.getDevice())
    if (device->setOutputVolume(float(m_core.settings.playVolume), audioDevice::kAllChannels) != 0)
      showMessage("SetPlayVolumeError");
}

void recController::onRecordVolumebarChanged(int value) {
  if (const auto device = m_core.inputRecorder.getDevice())
    if (device->setInputVolume(float(value / 100.0), audioDevice::kAllChannels) != 0) showMessage("SetMicVolumeError");
}

void recController::onPlayVolumemarkPressed(int state) {
  const boost::shared_ptr<audioDevice> device = m_core.mainPlayer.getDevice();
  const bool mute = state == kStateDown;
  if (device) device->setOutputMute(mute);
  m_view.setPlayVolumeControls(state, !mute, std::nullopt);
}

void recController::onAgcButtonPressed(bool on) {
  m_core.settings.agcOn = on ? 1 : 0;
  if (on)
    enableAGC();
  else
    disableAGC();
}

// ---------------------------------------------------------------------------------------------
// Disk space

uint64_t recController::freeMegabytes(uint64_t fragmentSize, uint64_t availableBlocks) {
  // Whole KiB per fragment would lose everything below 1 KiB fragments; the product of two
  // 64-bit factors is taken in 128 bits so that no volume size can wrap it.
  const unsigned __int128 bytes = (unsigned __int128)fragmentSize * availableBlocks;
  const unsigned __int128 megabytes = bytes / (1024 * 1024);
  return megabytes > UINT64_MAX ? UINT64_MAX : uint64_t(megabytes);
}

void recController::onSpaceCheck() {
  // The timers go on while a box is open; showMessage adds no second box of a kind.
  uint64_t freeBytes = 0;
  if (m_spaceQuery(m_core.settings.recordFolder, freeBytes) != 0) {
    showMessage("FreeSpaceError");
  } else if (freeMegabytes(freeBytes, 1) == 0 && (m_core.state == Recording || m_core.state == DualRecording)) {
    postClick(kStopButtonId);
    showMessage("DiskFull");
  }
}

// ---------------------------------------------------------------------------------------------
// Start-up and end

void recController::initControls() {
  recSettings& s = m_core.settings;
  const bool chinese = s.language == "Traditional Chinese";
  if (s.agcOn) enableAGC();
  m_view.setLabelText(kAgcLabelId, recLocalizedString("MicAutoAdjust", s.language));
  m_view.setLabelText(kPhonetestLabelId, recLocalizedString("MicTestLabel", s.language));
  syncUIWithRecordVolume();
  m_view.setButtonState(kStopButtonId, kStateDisabled);
  m_view.setButtonState(kPauseButtonId, kStateDisabled);
  showRepeatInterval();
  std::error_code ec;
  if (!fs::is_directory(s.recordFolder, ec)) {
    recMessageBox(s.recordFolder + " not exists", recLocalizedString("Caption", s.language));
    const char* home = std::getenv("HOME");
    s.recordFolder = std::string(home ? home : "") + "/Documents/KAVRO Audio";
  }
  m_view.setButtonText(kFolderButtonId, s.recordFolder, 20, 1, false);
  m_view.setButtonText(kSettingButtonId, recLocalizedString("SettingText", s.language), chinese ? 30 : 24,
                       chinese ? 4 : 2, false);
  updateUI();
  m_view.setText("", "", "", "", "Ready", 0);
  m_view.resetRecordingsList(s.recordFolder);
}

void recController::startTimers() {
  std::weak_ptr<int> alive = m_alive;
  m_spaceTimer = foundation::Timer::make(std::chrono::seconds(1), true, [this, alive](foundation::Timer&) {
    if (!alive.expired()) onSpaceCheck();
  });
  m_volumeTimer = foundation::Timer::make(std::chrono::seconds(1), true, [this, alive](foundation::Timer&) {
    if (!alive.expired()) onVolumeCheck();
  });
  // Common mode: the checks go on while a message box holds the loop.
  m_loop->addTimer(m_spaceTimer, foundation::RunLoopMode::Common);
  m_loop->addTimer(m_volumeTimer, foundation::RunLoopMode::Common);
}

void recController::shutdown() {
  if (m_shutDown) return;
  m_shutDown = true;
  if (m_spaceTimer) m_spaceTimer->invalidate();
  if (m_volumeTimer) m_volumeTimer->invalidate();
  // The user's input level comes back; the gain setting itself is kept for the next start.
  disableAGC();
  onStopButtonPressed();
  // Every unit is stopped: no notice reaches this controller any more.
  for (recorderUnit* unit : {&m_core.inputRecorder, &m_core.virtualMicRecorder, &m_core.virtualSpeakerRecorder})
    unit->deviceNotice = nullptr;
  m_notifier = nullptr;
  m_alive.reset();
}

}  // namespace recorder
