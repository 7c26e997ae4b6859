#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <cstddef>
#include <memory_resource>
#include <utility>

#include "platform/foundation/ProcessReset.h"

namespace foundation {

namespace {

// The process's main thread is the one that loaded this library.
const std::thread::id g_mainThreadId = std::this_thread::get_id();

std::mutex g_mainLock;
std::shared_ptr<RunLoop>* g_main = nullptr;  // never destroyed
thread_local std::shared_ptr<RunLoop> t_loop;

constexpr Clock::duration kMinimumRepeat = std::chrono::microseconds(100);

}  // namespace

// ---------------------------------------------------------------------------------------- Timer

Timer::Timer(Clock::duration interval, bool repeats, Callback callback, std::any userInfo)
    : m_interval(interval < Clock::duration::zero() ? Clock::duration::zero() : interval),
      m_repeats(repeats),
      m_callback(std::move(callback)),
      m_userInfo(std::move(userInfo)),
      m_fireDate(Clock::now() + m_interval) {}

std::shared_ptr<Timer> Timer::make(Clock::duration interval, bool repeats, Callback callback, std::any userInfo) {
  // The timer and its count in one block: timers are made on every key press and every reply
  // handed to the main loop. (A local class may call the private constructor.)
  struct Made : Timer {
    Made(Clock::duration interval, bool repeats, Callback callback, std::any userInfo)
        : Timer(interval, repeats, std::move(callback), std::move(userInfo)) {}
  };
  return std::make_shared<Made>(interval, repeats, std::move(callback), std::move(userInfo));
}

std::shared_ptr<Timer> Timer::scheduled(Clock::duration interval, bool repeats, Callback callback,
                                        std::any userInfo) {
  auto timer = make(interval, repeats, std::move(callback), std::move(userInfo));
  RunLoop::current().addTimer(timer, RunLoopMode::Default);
  return timer;
}

void Timer::invalidate() {
  std::shared_ptr<RunLoop> loop;
  {
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_valid) return;
    m_valid = false;
    loop = m_loop.lock();
  }
  if (loop) loop->removeTimer(this);
}

bool Timer::isValid() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_valid;
}

void Timer::fire() {
  if (!isValid()) return;
  if (m_callback) m_callback(*this);
  if (!m_repeats) invalidate();
}

void Timer::rest() {
  if (!m_repeats) return;
  std::lock_guard<std::mutex> g(m_lock);
  m_resting = true;
}

void Timer::resume() {
  std::shared_ptr<RunLoop> loop;
  {
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_resting) return;
    dueLocked(Clock::now());
    m_resting = false;
    loop = m_loop.lock();
  }
  if (loop) loop->wake();
}

Clock::duration Timer::step() const { return std::max(m_interval, kMinimumRepeat); }

bool Timer::dueLocked(Clock::time_point now) {
  if (m_resting && m_fireDate < now) {
    const auto s = step();
    m_fireDate += ((now - m_fireDate + s - Clock::duration(1)) / s) * s;
  }
  return m_fireDate <= now;
}

Clock::time_point Timer::wakeDate() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_resting ? Clock::time_point::max() : m_fireDate;
}

Clock::time_point Timer::fireDate() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_fireDate;
}

void Timer::setFireDate(Clock::time_point date) {
  std::shared_ptr<RunLoop> loop;
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_fireDate = date;
    loop = m_loop.lock();
  }
  if (loop) loop->wake();
}

// ------------------------------------------------------------------------------------- RunLoop

RunLoop::RunLoop() : m_thread(std::this_thread::get_id()) {}

RunLoop::~RunLoop() = default;

bool RunLoop::isMainThread() { return std::this_thread::get_id() == g_mainThreadId; }

std::shared_ptr<RunLoop> RunLoop::mainShared() {
  std::lock_guard<std::mutex> g(g_mainLock);
  if (!g_main) {
    auto* loop = new RunLoop();
    loop->m_thread = g_mainThreadId;
    g_main = new std::shared_ptr<RunLoop>(loop);
    // Between tests the main loop forgets its timers and posted work.
    addResetHook([loop] {
      std::lock_guard<std::mutex> guard(loop->m_lock);
      loop->m_work.clear();
      loop->m_timers.clear();
      loop->m_stopRequests = 0;
      loop->m_wakeHandler = nullptr;
    });
  }
  return *g_main;
}

RunLoop& RunLoop::main() { return *mainShared(); }

std::shared_ptr<RunLoop> RunLoop::currentShared() {
  if (!t_loop) t_loop = isMainThread() ? mainShared() : std::shared_ptr<RunLoop>(new RunLoop());
  return t_loop;
}

RunLoop& RunLoop::current() { return *currentShared(); }

bool RunLoop::modeMatches(RunLoopMode source, RunLoopMode running) {
  return source == RunLoopMode::Common || running == RunLoopMode::Common || source == running;
}

void RunLoop::wake() {
  m_changed.notifyAll();
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> g(m_lock);
    handler = m_wakeHandler;
  }
  if (handler) handler();
}

void RunLoop::setWakeHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> g(m_lock);
  m_wakeHandler = std::move(handler);
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer, RunLoopMode mode) {
  if (!timer || !timer->isValid()) return;
  {
    std::lock_guard<std::mutex> g(m_lock);
    {
      std::lock_guard<std::mutex> tg(timer->m_lock);
      timer->m_loop = weak_from_this();
      timer->m_sequence = m_nextSequence++;
    }
    m_timers.push_back({timer, mode});
  }
  wake();
}

void RunLoop::removeTimer(const Timer* timer) {
  std::lock_guard<std::mutex> g(m_lock);
  std::erase_if(m_timers, [timer](const ScheduledTimer& t) { return t.timer.get() == timer; });
}

size_t RunLoop::timerCount() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_timers.size();
}

void RunLoop::perform(std::function<void()> work, RunLoopMode mode) {
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_work.push_back({std::move(work), mode});
  }
  wake();
}

void RunLoop::performAndWait(const std::function<void()>& work) {
  if (std::this_thread::get_id() == m_thread) {
    work();
    return;
  }
  std::mutex doneLock;
  Condition doneChanged;
  bool done = false;
  perform([&] {
    work();
    std::lock_guard<std::mutex> g(doneLock);
    done = true;
    doneChanged.notifyAll();
  });
  std::unique_lock<std::mutex> lock(doneLock);
  doneChanged.wait(lock, [&] { return done; });
}

std::optional<Clock::time_point> RunLoop::nextTimerDate(RunLoopMode mode) const {
  std::lock_guard<std::mutex> g(m_lock);
  std::optional<Clock::time_point> next;
  for (const auto& t : m_timers) {
    if (!modeMatches(t.mode, mode)) continue;
    const auto date = t.timer->wakeDate();
    if (date == Clock::time_point::max()) continue;
    if (!next || date < *next) next = date;
  }
  return next;
}

size_t RunLoop::runPass(RunLoopMode mode) {
  size_t handled = 0;
  // The pass's lists live on its stack while they are short, as they nearly always are: a pass
  // runs for every event handed to the loop. (A nested pass has its own.)
  std::byte listSpace[1024];
  std::pmr::monotonic_buffer_resource lists(listSpace, sizeof listSpace);

  // Timers due now, in the order of their fire dates (ties in the order they were scheduled).
  std::pmr::vector<std::shared_ptr<Timer>> due(&lists);
  {
    const auto now = Clock::now();
    std::lock_guard<std::mutex> g(m_lock);
    for (const auto& t : m_timers) {
      if (!modeMatches(t.mode, mode)) continue;
      std::lock_guard<std::mutex> tg(t.timer->m_lock);
      if (t.timer->dueLocked(now)) due.push_back(t.timer);
    }
  }
  std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
    const auto da = a->fireDate(), db = b->fireDate();
    return da != db ? da < db : a->m_sequence < b->m_sequence;
  });
  for (const auto& timer : due) {
    if (!timer->isValid()) continue;  // invalidated by an earlier callback of this pass
    if (timer->m_repeats) {
      // Next fire date after now, on the timer's own grid: missed fires are skipped.
      const auto now = Clock::now();
      const auto step = timer->step();
      std::lock_guard<std::mutex> tg(timer->m_lock);
      auto next = timer->m_fireDate + step;
      if (next <= now) next += ((now - next) / step + 1) * step;
      timer->m_fireDate = next;
      if (timer->m_resting) continue;  // this date passes with nothing to do
    }
    if (timer->m_callback) timer->m_callback(*timer);
    if (!timer->m_repeats) timer->invalidate();
    ++handled;
  }

  // Work posted before this pass, in order; work for other modes waits its turn.
  std::pmr::vector<std::function<void()>> work(&lists);
  {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto it = m_work.begin(); it != m_work.end();) {
      if (modeMatches(it->mode, mode)) {
        work.push_back(std::move(it->fn));
        it = m_work.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& fn : work) {
    fn();
    ++handled;
  }
  return handled;
}

RunLoop::RunResult RunLoop::runMode(RunLoopMode mode, Clock::time_point limit, bool returnAfterSourceHandled) {
  {
    std::lock_guard<std::mutex> g(m_lock);
    ++m_runDepth;
  }
  struct DepthGuard {
    RunLoop& loop;
    ~DepthGuard() {
      std::lock_guard<std::mutex> g(loop.m_lock);
      --loop.m_runDepth;
    }
  } depthGuard{*this};

  for (;;) {
    const size_t handled = runPass(mode);
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_stopRequests > 0) {
      --m_stopRequests;
      return RunResult::Stopped;
    }
    if (handled > 0 && returnAfterSourceHandled) return RunResult::HandledSource;
    if (Clock::now() >= limit) return RunResult::TimedOut;
    if (handled > 0) continue;

    bool workWaiting = false;
    for (const auto& w : m_work) workWaiting = workWaiting || modeMatches(w.mode, mode);
    if (workWaiting) continue;
    auto deadline = limit;
    for (const auto& t : m_timers) {
      if (modeMatches(t.mode, mode)) deadline = std::min(deadline, t.timer->wakeDate());
    }
    if (deadline <= Clock::now()) continue;
    m_changed.waitUntil(lock, deadline);
  }
}

void RunLoop::run() {
  while (runMode(RunLoopMode::Default, Clock::time_point::max()) != RunResult::Stopped) {
  }
}

bool RunLoop::runUntil(const std::function<bool()>& pred, Clock::duration timeout, RunLoopMode mode) {
  const auto deadline = Clock::now() + timeout;
  while (!pred()) {
    if (Clock::now() >= deadline) return pred();
    runMode(mode, deadline, true);
  }
  return true;
}

size_t RunLoop::runUntilIdle(RunLoopMode mode) {
  size_t total = 0;
  while (const size_t n = runPass(mode)) total += n;
  return total;
}

void RunLoop::stop() {
  {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_runDepth == 0) return;  // like stopping a loop that does not run: no effect
    ++m_stopRequests;
  }
  wake();
}

}  // namespace foundation
