// A command object talking to the firmware model of the older display handset, on the virtual
// clock. The protocol keeps process-wide state; every test case runs in a process of its own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "console/HIDCommand.h"
#include "platform/foundation/Clock.h"
#include "simulators/handsets/displayhandset/DisplayHandset.h"

namespace kite2::test {

using displayhandset::Report;

// The 16 bytes of an output report with these registers.
inline Report wire(uint8_t reg0, uint8_t gpio, std::array<uint8_t, 9> regs) {
  Report r{0, 0, reg0, gpio, 0, 0, 0};
  std::copy(regs.begin(), regs.end(), r.begin() + 7);
  return r;
}
inline uint8_t reg(const Report& r, int n) { return n == 0 ? r[2] : r[6 + n]; }

class ProtocolTest : public testing::Test {
 protected:
  void SetUp() override {
    foundation::Clock::useVirtual();
    handset = displayhandset::DisplayHandset::plug();
    command = vardausb::P_HIDCommand::create<HIDCommand>(handset->deviceRef());
    ASSERT_TRUE(command);
  }
  void TearDown() override {
    command.reset();
    handset.reset();
  }

  // Starts the command object and waits for the firmware version.
  void start() {
    ASSERT_TRUE(command->start([this](const std::any&, uint16_t key) {
      std::lock_guard lock(m_keyLock);
      m_keys.push_back(key);
    }));
    ASSERT_TRUE(waitFor([&] { return command->fwVersion().has_value(); }));
  }

  // Lets virtual time pass until pred() holds.
  template <class Pred>
  bool waitFor(Pred pred, foundation::Clock::duration timeout = foundation::seconds(5)) {
    const auto deadline = foundation::Clock::now() + timeout;
    while (!pred()) {
      if (foundation::Clock::now() >= deadline) return false;
      foundation::Clock::sleepFor(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool waitForReports(size_t count) {
    return waitFor([&] { return handset->receivedReports().size() >= count; });
  }
  void settle() { foundation::Clock::sleepFor(std::chrono::milliseconds(200)); }

  std::vector<uint16_t> keys() {
    std::lock_guard lock(m_keyLock);
    return m_keys;
  }

  std::unique_ptr<displayhandset::DisplayHandset> handset;
  std::unique_ptr<HIDCommand> command;

 private:
  std::mutex m_keyLock;
  std::vector<uint16_t> m_keys;
};

}  // namespace kite2::test
