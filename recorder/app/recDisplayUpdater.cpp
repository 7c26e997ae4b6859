/*
 * Carries values from the audio callback to the display through one shared block of atomics.
 * cycle() and wantStop() only store there; two timers pick the values up, handOver() for the bar
 * or gauge and stop wishes, tick() for the status word. Status texts from both pass through
 * write(), which drops repeats. paused() changes what tick() writes, while stopped() ends both
 * timers for good.
 */
#include "recorder/app/recDisplayUpdater.h"

#include "recorder/app/recDisplay.h"

namespace recorder {

struct recDisplayUpdater::shared {
  setup s;
  std::atomic<int> updaterState{kStopped};
  std::atomic<bool> started{false};       // the audio thread's first cycle came
  std::atomic<bool> firstPending{false};  // ... and its texts are still to be shown
  std::atomic<int> seconds{0};
  std::atomic<int> controlValue{-1};
  std::atomic<bool> stopWanted{false};
  // What the display shows (user-interface thread): it is given only what changed, the running
  // time once a second.
  std::string shownStatus;
  // -1 matches no real value, so the first one always gets through.
  int shownSeconds = -1, shownControl = -1;

  void write(const std::string& status, int at) {
    if (!s.display || (status == shownStatus && at == shownSeconds)) return;
    shownStatus = status;
    shownSeconds = at;
    s.display->setText(s.texts[0], s.texts[1], s.texts[2], s.texts[3], status, at);
  }
};

recDisplayUpdater::recDisplayUpdater(setup s, int periodMs) : m_shared(std::make_shared<shared>()) {
  m_shared->s = std::move(s);
  m_timer = foundation::Timer::scheduled(std::chrono::milliseconds(periodMs), true,
                                         [sh = m_shared](foundation::Timer&) { tick(*sh); });
  m_handOver = foundation::Timer::scheduled(std::chrono::milliseconds(kHandOverMs), true,
                                            [sh = m_shared](foundation::Timer&) { handOver(*sh); });
}

recDisplayUpdater::~recDisplayUpdater() {
  m_timer->invalidate();
  m_handOver->invalidate();
}

int recDisplayUpdater::updaterState() const { return m_shared->updaterState.load(); }
recDisplay* recDisplayUpdater::display() const { return m_shared->s.display; }

void recDisplayUpdater::cycle(int seconds, int controlValue) {
  shared& s = *m_shared;
  // Stored on every cycle, so resuming needs no call of its own; a cycle arriving after paused()
  // would end the blinking.
  s.updaterState.store(kRunning, std::memory_order_relaxed);
  s.seconds.store(seconds, std::memory_order_relaxed);
  if (controlValue >= 0) s.controlValue.store(controlValue, std::memory_order_relaxed);
  // Raised once per object, as started is never reset. The release pairs with the acquire in
  // handOver(), which then sees the seconds stored above.
  if (!s.started.exchange(true, std::memory_order_relaxed)) s.firstPending.store(true, std::memory_order_release);
}

void recDisplayUpdater::wantStop() { m_shared->stopWanted.store(true, std::memory_order_release); }

void recDisplayUpdater::paused() {
  m_shared->updaterState = kPaused;
  // The source's audio has stopped: a value it handed over last is not shown after the pause.
  m_shared->controlValue = -1;
  // Lets the first value after resuming through even if it equals the last one shown.
  m_shared->shownControl = -1;
}

void recDisplayUpdater::stopped() {
  m_shared->updaterState = kStopped;
  m_timer->invalidate();
  m_handOver->invalidate();
  if (recDisplay* d = m_shared->s.display) d->setText("", "", "", "", "Ready", 0);
}

void recDisplayUpdater::handOver(shared& s) {
  if (s.firstPending.exchange(false, std::memory_order_acquire)) s.write(s.s.runningStatus, s.seconds);
  // Taking the value leaves -1 behind: if 40 and then 55 arrive between two hand-overs, only 55 is
  // shown.
  const int value = s.controlValue.exchange(-1, std::memory_order_relaxed);
  if (value >= 0 && value != s.shownControl && s.s.display) {
    s.shownControl = value;
    if (s.s.controlled == control::gauge)
      s.s.display->setGaugeValue(value);
    else
      s.s.display->setTimeBarValue(value);
  }
  if (s.stopWanted.exchange(false, std::memory_order_acquire) && s.s.onStopWanted) s.s.onStopWanted();
}

void recDisplayUpdater::tick(shared& s) {
  const int state = s.updaterState.load();
  if (s.s.alwaysBlinks || state == kPaused) {
    bool& phase = *s.s.blinkPhase;
    // The word and an empty status alternate, so a full blink lasts two periods; blinkPhase must
    // be set for this branch.
    s.write(phase ? (s.s.alwaysBlinks ? s.s.runningStatus : std::string("Pause")) : std::string(), s.seconds);
    phase = !phase;
  } else if (state == kRunning) {
    s.write(s.s.runningStatus, s.seconds);
  }
}

}  // namespace recorder
