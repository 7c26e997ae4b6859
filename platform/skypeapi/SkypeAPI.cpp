#include "platform/skypeapi/SkypeAPI.h"

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/foundation/ProcessReset.h"
#include "platform/foundation/RunLoop.h"
#include "platform/skypeapi/DBusSkypeTransport.h"

namespace skypeapi {

namespace {

struct State {
  std::mutex lock;
  std::shared_ptr<SkypeTransport> transport;
  bool ownTransport = false;  // made here (the bus transport), not given by setTransport
  bool opened = false;
  bool reopening = false;  // a thread is opening a transport again that could not start
  SkypeAPIDelegate* delegate = nullptr;
  std::weak_ptr<foundation::RunLoop> delegateLoop;
  // Bumped whenever the delegate changes: work queued for an earlier delegate is dropped.
  uint64_t delegateGeneration = 0;
  bool attached = false;
  bool attaching = false;
  // Bumped when an attach under way is abandoned (disconnect, the client went away), so that
  // a late answer to it is ignored.
  uint64_t attachSequence = 0;
};

// Transports let go of between tests: kept, and never destroyed, as long as the process runs.
std::vector<std::shared_ptr<SkypeTransport>>& keptForever() {
  static auto* kept = new std::vector<std::shared_ptr<SkypeTransport>>;
  return *kept;
}

State& state() {
  static State* s = [] {
    auto* fresh = new State();  // never destroyed: transports may call in during exit
    // Between tests: no transport, no delegate, not attached. The bus transport made here is
    // closed; one a test gave may refer to that test's objects, which are gone, so it is let go
    // of untouched (never destroyed).
    foundation::addResetHook([fresh] {
      std::shared_ptr<SkypeTransport> old;
      {
        std::lock_guard<std::mutex> guard(fresh->lock);
        if (fresh->ownTransport) old = fresh->transport;
        else if (fresh->transport) keptForever().push_back(fresh->transport);
        fresh->transport.reset();
        fresh->ownTransport = fresh->opened = fresh->attached = fresh->attaching = false;
        fresh->delegate = nullptr;
        fresh->delegateLoop.reset();
        ++fresh->delegateGeneration;
        ++fresh->attachSequence;
      }
      if (old) old->close();
    });
    return fresh;
  }();
  return *s;
}

// Runs fn with the delegate on the delegate's run loop, unless the delegate changed meanwhile.
// Called with the lock held.
void toDelegateLocked(State& s, std::function<void(SkypeAPIDelegate&)> fn) {
  auto loop = s.delegateLoop.lock();
  if (!s.delegate || !loop) return;
  const uint64_t generation = s.delegateGeneration;
  loop->perform(
      [generation, fn = std::move(fn)] {
        State& s = state();
        SkypeAPIDelegate* delegate = nullptr;
        {
          std::lock_guard<std::mutex> guard(s.lock);
          if (s.delegateGeneration != generation) return;
          delegate = s.delegate;
        }
        if (delegate) fn(*delegate);
      },
      foundation::RunLoopMode::Common);
}

void onNotification(const std::string& text) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.attached) return;
  toDelegateLocked(s, [text](SkypeAPIDelegate& d) { d.skypeNotificationReceived(text); });
}

void onAvailability(bool available) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (available) {
    toDelegateLocked(s, [](SkypeAPIDelegate& d) { d.skypeBecameAvailable(); });
    return;
  }
  s.attached = false;
  if (s.attaching) {
    s.attaching = false;
    ++s.attachSequence;
  }
  toDelegateLocked(s, [](SkypeAPIDelegate& d) { d.skypeBecameUnavailable(); });
}

// The transport to use, opened on first use, and opened again while it could not start (no
// session bus yet). Returns it with the lock released.
std::shared_ptr<SkypeTransport> openTransport() {
  State& s = state();
  std::shared_ptr<SkypeTransport> transport;
  bool firstOpen = false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.transport) {
      s.transport = std::make_shared<DBusSkypeTransport>();
      s.ownTransport = true;
    }
    transport = s.transport;
    firstOpen = !s.opened;
    s.opened = true;
    if (!firstOpen && s.reopening) return transport;  // another thread is trying again right now
  }
  if (firstOpen) {
    transport->open({onNotification, onAvailability});
    return transport;
  }
  if (transport->isStarted()) return transport;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.reopening || s.transport != transport) return transport;
    s.reopening = true;
  }
  transport->close();
  transport->open({onNotification, onAvailability});
  std::lock_guard<std::mutex> guard(s.lock);
  s.reopening = false;
  return transport;
}

void finishAttach(uint64_t sequence, uint32_t code) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (sequence != s.attachSequence || !s.attaching) return;
  s.attaching = false;
  s.attached = code == 1;
  // The answer is handed over on the delegate's thread, which may abandon this attach before
  // then (a disconnect and a new attach, as the delegate's reconnect timer does each second):
  // an abandoned attach gets no answer, so that one attach gives the delegate one answer.
  toDelegateLocked(s, [sequence, code](SkypeAPIDelegate& d) {
    {
      State& s = state();
      std::lock_guard<std::mutex> guard(s.lock);
      if (sequence != s.attachSequence) return;
    }
    d.skypeAttachResponse(code);
  });
}

}  // namespace

void SkypeAPI::setTransport(std::shared_ptr<SkypeTransport> transport) {
  State& s = state();
  std::shared_ptr<SkypeTransport> old;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.opened) old = s.transport;
    s.transport = std::move(transport);
    s.ownTransport = false;
    s.opened = false;
    s.attached = false;
    s.attaching = false;
    ++s.attachSequence;
  }
  if (old) old->close();
}

void SkypeAPI::setSkypeDelegate(SkypeAPIDelegate* delegate) {
  State& s = state();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.delegate = delegate;
    s.delegateLoop = foundation::RunLoop::currentShared();
    ++s.delegateGeneration;
  }
  openTransport();
}

void SkypeAPI::removeSkypeDelegate() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.delegate = nullptr;
  s.delegateLoop.reset();
  ++s.delegateGeneration;
}

bool SkypeAPI::isSkypeAvailable() { return openTransport()->isSkypeAvailable(); }

bool SkypeAPI::isSkypeRunning() { return openTransport()->isSkypeRunning(); }

bool SkypeAPI::isTransportStarted() { return openTransport()->isStarted(); }

void SkypeAPI::connect() {
  auto transport = openTransport();
  State& s = state();
  SkypeAPIDelegate* delegate = nullptr;
  uint64_t sequence = 0;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.delegate || s.attaching) return;
    s.attaching = true;
    sequence = ++s.attachSequence;
    delegate = s.delegate;
  }
  // Asked on the caller's thread, which is the delegate's.
  const std::string name = delegate->clientApplicationName();
  transport->invokeAsync("NAME " + name, [sequence](const std::optional<std::string>& reply) {
    finishAttach(sequence, reply && *reply == "OK" ? 1 : 0);
  });
}

void SkypeAPI::disconnect() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.attached = false;
  s.attaching = false;
  ++s.attachSequence;
}

std::optional<std::string> SkypeAPI::sendSkypeCommand(const std::string& command) {
  return openTransport()->invoke(command);
}

void SkypeAPI::sendSkypeCommandAsync(const std::string& command, Reply done) {
  auto transport = openTransport();
  if (!done) {
    transport->invokeAsync(command, [](std::optional<std::string>) {});
    return;
  }
  uint64_t generation = 0;
  {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    generation = s.delegateGeneration;
  }
  transport->invokeAsync(command, [generation, done = std::move(done)](std::optional<std::string> reply) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.delegateGeneration != generation) return;  // asked for by a delegate that has gone
    toDelegateLocked(s, [done, reply = std::move(reply)](SkypeAPIDelegate&) { done(reply); });
  });
}

}  // namespace skypeapi
