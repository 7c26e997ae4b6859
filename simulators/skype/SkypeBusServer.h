// Serves a SkypeSimulator on the D-Bus session bus, as the Skype client is reached there
// (names in platform/skypeapi/DBusSkypeTransport.h): owns com.Skype.API while the simulator runs
// and releases it while it is away, answers Invoke from each caller as a client of its own, and
// sends notifications to the attached callers' /com/Skype/Client without waiting for a reply.
//
// Bus traffic is handled on a thread of its own; every command is handed to the simulator's run
// loop and answered when the simulator replies, so a delayed attach holds up nothing else.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "simulators/skype/SkypeSimulator.h"

typedef struct _GDBusConnection GDBusConnection;

namespace skypeapi {
class GLibThread;
}

namespace skypesim {

class SkypeBusServer {
 public:
  // Create on the simulator's thread; the simulator must outlive the server.
  explicit SkypeBusServer(SkypeSimulator& simulator);
  ~SkypeBusServer();
  SkypeBusServer(const SkypeBusServer&) = delete;
  SkypeBusServer& operator=(const SkypeBusServer&) = delete;

  // Connects and, when the simulator runs, waits until the name is owned. An error text when the
  // bus cannot be reached or the name belongs to another program.
  std::optional<std::string> start();
  // Releases the name and leaves the bus.
  void stop();

 private:
  struct Bus;
  void ownName(bool own);
  SkypeSimulator& m_simulator;
  std::shared_ptr<Bus> m_bus;
  std::unique_ptr<skypeapi::GLibThread> m_thread;
  SkypeSimulator::ClientId m_watcher = 0;
};

}  // namespace skypesim
