// What the two display updaters (recording and playback) share. The audio thread only writes
// atomics: the seconds to show, the latest gauge or time-bar value, the first cycle, a wish to
// stop. On the user-interface thread a hand-over timer (every kHandOverMs) puts those values on
// the display, and the updater's own timer (its interval) writes the status word: the running
// status with the seconds, or while paused (and during a microphone test) a status that blinks.
// The timers hold only the shared part, so a tick on its way finds nothing gone.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "recorder/engine/baseAudioProcUnit.h"

namespace recorder {

class recDisplay;

class recDisplayUpdater : public baseAudioProcUnit {
 public:
  // The gauge moves at most ten times a second: as often as a person sees it move.
  static constexpr int kHandOverMs = 100;
  enum updaterStates : int { kRunning = 0, kPaused = 1, kStopped = 2 };

  ~recDisplayUpdater() override;
  int32_t updateSrcFormat(audioSource*) override { return 0; }
  int updaterState() const;

 protected:
  enum class control { gauge, timeBar };
  struct setup {
    recDisplay* display = nullptr;
    std::string texts[4];         // type, rate, bit rate, channels
    std::string runningStatus;    // "Recording", "Mic testing", "Playing": shown from the first cycle on
    bool alwaysBlinks = false;    // the running status blinks too (the microphone test)
    control controlled = control::gauge;
    bool* blinkPhase = nullptr;   // one per class, shared by its instances
    std::function<void()> onStopWanted;  // user-interface thread
  };
  // Built on the user-interface thread; the timers start at once.
  recDisplayUpdater(setup s, int periodMs);

  // From process(): running, the seconds to show, the gauge or time-bar value (-1: none).
  void cycle(int seconds, int controlValue);
  // From process(): the owner is asked (on the user-interface thread) to stop.
  void wantStop();
  // From pause() and stop(), on the user-interface thread.
  void paused();
  void stopped();
  recDisplay* display() const;

 private:
  struct shared;
  static void tick(shared& s);
  static void handOver(shared& s);
  std::shared_ptr<shared> m_shared;
  std::shared_ptr<foundation::Timer> m_timer, m_handOver;
};

}  // namespace recorder
