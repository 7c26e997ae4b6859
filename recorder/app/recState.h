// The recorder's eleven states and the STATUS text each one reports on the command channel.
#pragma once

#include <cstdint>

namespace recorder {

enum recState : int32_t {
  Idle = 0,
  Playing = 1,
  PlayingPaused = 2,
  RoutedPlaying = 3,
  RoutedPlayingPaused = 4,
  Recording = 5,
  RecordingPaused = 6,
  DualRecording = 7,
  DualRecordingPaused = 8,
  MicTest = 9,
  DualMicTest = 10,
};

// "STATUS IDLE" and so on; the microphone test reports idle.
const char* statusText(int32_t state);

inline bool isPlayingState(int32_t s) { return s >= Playing && s <= RoutedPlayingPaused; }
inline bool isRecordingState(int32_t s) { return s >= Recording && s <= DualRecordingPaused; }
inline bool isMicTestState(int32_t s) { return s == MicTest || s == DualMicTest; }

}  // namespace recorder
