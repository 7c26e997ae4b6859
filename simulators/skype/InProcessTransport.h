// A Skype API transport straight to a simulator in the same process, for tests on the virtual
// clock: no bus, no threads of its own. Commands from the simulator's thread are answered at
// once; commands from other threads are handed to the simulator's run loop and waited for.
// Notifications and availability changes come on the simulator's thread.
#pragma once

#include <memory>

#include "platform/skypeapi/SkypeTransport.h"
#include "simulators/skype/SkypeSimulator.h"

namespace skypesim {

class InProcessTransport : public skypeapi::SkypeTransport {
 public:
  // The simulator must outlive the transport.
  explicit InProcessTransport(SkypeSimulator& simulator);
  ~InProcessTransport() override;

  void open(Events events) override;
  void close() override;
  bool isSkypeAvailable() override;
  std::optional<std::string> invoke(const std::string& command) override;
  void invokeAsync(const std::string& command, Reply done) override;

  // How long a command waits for its reply (virtual or real time).
  static constexpr foundation::Clock::duration kTimeout = std::chrono::seconds(10);

 private:
  bool onSimulatorThread() const;
  SkypeSimulator& m_simulator;
  std::shared_ptr<SkypeSimulator::ClientId> m_client;  // shared with work queued on the simulator's loop
};

}  // namespace skypesim
