#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/sim/iokit/SimulatedRegistry.h"
#include "platform/vd40800/P_HIDManager.h"
#include "platform/vd40800/Protocol.h"
#include "platform/vd40800/VD40800Command.h"

using namespace vd40800;

namespace {

class TwoProductManager : public P_HIDManager {
 public:
  bool isDeviceSupport(uint32_t vendor, uint32_t product) override { return vendor == 0x1234 && product == 0x0408; }
};

std::shared_ptr<sim::HIDDevice> plug(uint32_t vendor, uint32_t product, uint32_t location, uint32_t usage) {
  return sim::SimulatedRegistry::plugHIDDevice({{"VendorID", int64_t(vendor)},
                                                {"ProductID", int64_t(product)},
                                                {"LocationID", int64_t(location)},
                                                {"Product", "Kite-2 USB Phone"},
                                                {"PrimaryUsagePage", int64_t(kUsagePage)},
                                                {"PrimaryUsage", int64_t(usage)}});
}

struct Notice {
  std::vector<int32_t> refs;
  uint8_t message;
};

class VD40800Test : public testing::Test {
 protected:
  void SetUp() override { foundation::Clock::useVirtual(); }
  foundation::RunLoop& loop = foundation::RunLoop::main();
};

}  // namespace

TEST_F(VD40800Test, ManagerReportsSupportedDevicesAndForgetsRemovedOnes) {
  auto keys = plug(0x1234, 0x0408, 0x14100000, kKeyUsage);
  auto other = plug(0x1234, 0x0304, 0x14200000, 1);  // another product of the vendor
  TwoProductManager manager;
  std::vector<Notice> notices;
  int refcon = 0;
  const auto present = manager.registerDeviceNotification(
      [&](void* r, const std::vector<int32_t>& refs, uint8_t message) {
        EXPECT_EQ(r, &refcon);
        EXPECT_TRUE(foundation::RunLoop::isMainThread());
        notices.push_back({refs, message});
      },
      &refcon);
  EXPECT_EQ(present, std::vector<int32_t>{int32_t(keys->ref())});
  EXPECT_EQ(manager.getKeyValueByDeviceRef(present[0], "LocationID").integerValue(), 0x14100000);
  EXPECT_EQ(manager.getKeyValueByDeviceRef(present[0], "Product").stringValue(), "Kite-2 USB Phone");
  EXPECT_TRUE(manager.getKeyValueByDeviceRef(int32_t(other->ref()), "LocationID").isNull());

  // Arrivals from another thread reach the registering thread's loop.
  std::shared_ptr<sim::HIDDevice> commands;
  foundation::Thread([&] { commands = plug(0x1234, 0x0408, 0x14100000, kCommandUsage); }).join();
  loop.runUntilIdle();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].refs, std::vector<int32_t>{int32_t(commands->ref())});
  EXPECT_EQ(notices[0].message, P_HIDManager::kDeviceAdded);

  other->unplug();
  keys->unplug();
  loop.runUntilIdle();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1].refs, std::vector<int32_t>{int32_t(keys->ref())});
  EXPECT_EQ(notices[1].message, P_HIDManager::kDeviceRemoved);
  // A removed reference answers nothing, and the manager holds no reference on it any more.
  EXPECT_TRUE(manager.getKeyValueByDeviceRef(int32_t(keys->ref()), "LocationID").isNull());
  EXPECT_EQ(sim::SimulatedRegistry::referenceCount(keys->ref()), 0);
}

TEST_F(VD40800Test, CommandObjectNeedsTheKeyAndTheCommandInterface) {
  auto keys = plug(0x1234, 0x0408, 1, kKeyUsage);
  auto keys2 = plug(0x1234, 0x0408, 1, kKeyUsage);
  auto commands = plug(0x1234, 0x0408, 1, kCommandUsage);
  EXPECT_FALSE(VD40800Command::initWithDeviceRef(int32_t(keys->ref()), int32_t(keys2->ref())));
  EXPECT_FALSE(VD40800Command::initWithDeviceRef(int32_t(keys->ref()), 0x7FFF));
  commands->scriptOpenResults({iokit::kIOReturnExclusiveAccess});
  EXPECT_FALSE(VD40800Command::initWithDeviceRef(int32_t(keys->ref()), int32_t(commands->ref())));

  auto command = VD40800Command::initWithDeviceRef(int32_t(commands->ref()), int32_t(keys->ref()));
  ASSERT_TRUE(command);
  // Report form: opcode first, 64 bytes, report id 0.
  ASSERT_TRUE(command->setGPIO(7, true));
  const auto sent = commands->outputReports();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].reportID, 0u);
  ASSERT_EQ(sent[0].data.size(), kCommandReportSize);
  EXPECT_EQ(sent[0].data[0], kGPIO);
  EXPECT_EQ(sent[0].data[1], 7);
  EXPECT_EQ(sent[0].data[2], 1);

  // Only key reports of the key interface reach the callback.
  std::vector<uint8_t> got;
  ASSERT_TRUE(command->start([&](uint8_t key, uint64_t) { got.push_back(key); }));
  keys->sendInputReport({kKeyReport, 0x33, 0, 0});
  keys->sendInputReport({0x00, 0x44, 0, 0});
  loop.runUntilIdle();
  EXPECT_EQ(got, std::vector<uint8_t>{0x33});
  command.reset();  // closes both interfaces
  EXPECT_EQ(keys->openClients(), 0);
  EXPECT_EQ(commands->openClients(), 0);
}

// Outputs from several threads never interleave within one multi-report transfer.
TEST_F(VD40800Test, TransfersFromSeveralThreadsStayWhole) {
  auto keys = plug(0x1234, 0x0408, 1, kKeyUsage);
  auto commands = plug(0x1234, 0x0408, 1, kCommandUsage);
  auto command = VD40800Command::initWithDeviceRef(int32_t(keys->ref()), int32_t(commands->ref()));
  ASSERT_TRUE(command);
  std::vector<uint8_t> page(918, 0xAA);
  {
    foundation::Thread led([&] {
      for (int i = 0; i < 50; ++i) command->setGPIO(7, i % 2);
    });
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(command->lcmDisplay(page.data(), 918, 0, 0, 102, 0));
  }
  const auto sent = commands->outputReports();
  for (size_t i = 0; i < sent.size(); ++i) {
    if (sent[i].data[0] != kDisplayBegin) continue;
    const size_t chunks = (918 + kDisplayChunk - 1) / kDisplayChunk;
    ASSERT_LE(i + chunks, sent.size() - 1);
    for (size_t k = 1; k <= chunks; ++k) EXPECT_EQ(sent[i + k].data[0], kDisplayData);
  }
}
