#include "simulators/skype/InProcessTransport.h"

#include <mutex>
#include <thread>

#include "platform/foundation/Condition.h"

namespace skypesim {

InProcessTransport::InProcessTransport(SkypeSimulator& simulator)
    : m_simulator(simulator), m_client(std::make_shared<SkypeSimulator::ClientId>(0)) {}

InProcessTransport::~InProcessTransport() { close(); }

bool InProcessTransport::onSimulatorThread() const {
  return m_simulator.runLoop()->threadId() == std::this_thread::get_id();
}

void InProcessTransport::open(Events events) {
  auto work = [this, events = std::move(events)] {
    if (*m_client == 0) *m_client = m_simulator.addClient(events.notification, events.availability);
  };
  if (onSimulatorThread()) work();
  else m_simulator.runLoop()->performAndWait(work);
}

void InProcessTransport::close() {
  auto work = [this] {
    if (*m_client != 0) m_simulator.removeClient(*m_client);
    *m_client = 0;
  };
  if (onSimulatorThread()) work();
  else m_simulator.runLoop()->performAndWait(work);
}

bool InProcessTransport::isSkypeAvailable() { return m_simulator.isRunning(); }

std::optional<std::string> InProcessTransport::invoke(const std::string& command) {
  if (!m_simulator.isRunning()) return std::nullopt;
  struct Pending {
    std::mutex lock;
    foundation::Condition done;
    std::optional<std::string> reply;
  };
  auto pending = std::make_shared<Pending>();
  auto send = [this, client = m_client, command, pending] {
    m_simulator.receive(*client, command, [pending](const std::string& reply) {
      std::lock_guard<std::mutex> guard(pending->lock);
      pending->reply = reply;
      pending->done.notifyAll();
    });
  };
  if (onSimulatorThread()) {
    send();
    // Only a delayed attach answers later; let its timer run meanwhile.
    m_simulator.runLoop()->runUntil(
        [&] {
          std::lock_guard<std::mutex> guard(pending->lock);
          return pending->reply.has_value();
        },
        kTimeout, foundation::RunLoopMode::Common);
  } else {
    m_simulator.runLoop()->perform(send);
    std::unique_lock<std::mutex> guard(pending->lock);
    pending->done.waitFor(guard, kTimeout, [&] { return pending->reply.has_value(); });
  }
  std::lock_guard<std::mutex> guard(pending->lock);
  return pending->reply;
}

void InProcessTransport::invokeAsync(const std::string& command, Reply done) {
  auto send = [this, client = m_client, command, done = std::move(done)] {
    if (!m_simulator.isRunning()) {
      done(std::nullopt);
      return;
    }
    m_simulator.receive(*client, command, [done](const std::string& reply) { done(reply); });
  };
  if (onSimulatorThread()) send();
  else m_simulator.runLoop()->perform(send);
}

}  // namespace skypesim
