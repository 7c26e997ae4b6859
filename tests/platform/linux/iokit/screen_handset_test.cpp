// The screen handset through the Linux HID backend: its firmware model behind sockets standing in
// for its two hidraw nodes, in a made-up device tree, found and driven by the control center as
// it would be on a real machine (real time: the sockets are not on the process clock).
#include <gtest/gtest.h>

#include <memory>

#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROPhoneKite2v2.h"
#include "controlcenter/core/KROPhoneMonitor.h"
#include "controlcenter/screens/SkypeController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UsbIdentity.h"
#include "platform/linux/iokit/HidrawHost.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "platform/skypeapi/SkypeAPI.h"
#include "platform/vd40800/Protocol.h"
#include "simulators/handsets/frame/ReportBytes.h"
#include "simulators/handsets/kite2v2/Kite2v2Handset.h"
#include "tests/controlcenter/core/Kite2Fixture.h"
#include "tests/platform/linux/iokit/FakeSysfs.h"
#include "tests/platform/linux/iokit/HandsetWire.h"
#include "tests/platform/linux/iokit/SocketNodes.h"
#include "tests/support/TestEnvironment.h"

using namespace kavro::test;
using foundation::seconds;

namespace {

constexpr uint32_t kLocation = 0x14100000;

class ScreenHandsetOverHidraw : public testing::Test {
 protected:
  void SetUp() override {
    skypeapi::SkypeAPI::setTransport(skype);
    screens::SkypeController::getInstance()->setCommandSender([](const std::string&) -> screens::Text { return std::nullopt; });
    audio = sim::SimAudioHost::install(sim::HostDescription::builtInDefault());
    for (const char* name : {"DevicePlunIn", "DevicePullOut"})
      foundation::NotificationCenter::defaultCenter().addObserver(
          this, name, [this](const foundation::Notification& n) { notices.push_back(n.name); });

    // The handset on the machine: its USB device at bus 0x14, port 1, two HID interfaces.
    usb = tree.addUsbDevice(0x14, {1}, foundation::usbVendorID(), handsets::Kite2v2Handset::kProductID,
                            handsets::Kite2v2Handset::kProductName);
    model = std::make_unique<handsets::Kite2v2Handset>(kLocation);
    const auto& interfaces = model->description().interfaces;
    keys = tree.addHidInterface(usb, 3, interfaces[0].reportDescriptor);
    commands = tree.addHidInterface(usb, 4, interfaces[1].reportDescriptor);
    wire = std::make_unique<HandsetWire>(*model, nodes, std::vector<std::string>{keys, commands});

    linuxiokit::HidrawHost::Options options;
    options.sysfsRoot = tree.root();
    options.opener = nodes.opener();
    options.watchHotPlug = false;
    host = linuxiokit::HidrawHost::start(std::move(options));
  }
  void TearDown() override {
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    controller.reset();
    host.reset();
    wire.reset();
    model.reset();
  }

  kro::KROPhoneKite2v2* phone() {
    for (const auto& p : controller->phoneMonitor()->connectedPhones())
      if (auto* kite = dynamic_cast<kro::KROPhoneKite2v2*>(p.get())) return kite;
    return nullptr;
  }
  // Runs the main loop until pred() holds, looking at it every few milliseconds (the model's
  // state changes on the wire's threads without a word to the loop).
  bool eventually(const std::function<bool()>& pred, foundation::Clock::duration limit = seconds(10)) {
    auto tick = foundation::Timer::make(seconds(0.005), true, [](foundation::Timer&) {});
    loop.addTimer(tick);
    const bool held = loop.runUntil(pred, limit);
    tick->invalidate();
    return held;
  }

  foundation::RunLoop& loop = foundation::RunLoop::main();
  std::shared_ptr<ScriptedSkype> skype = std::make_shared<ScriptedSkype>();
  std::shared_ptr<sim::SimAudioHost> audio;
  FakeSysfs tree{TestEnvironment::home() / "sys"};
  SocketNodes nodes;
  std::filesystem::path usb;
  std::string keys, commands;
  std::unique_ptr<handsets::Kite2v2Handset> model;
  std::unique_ptr<HandsetWire> wire;
  std::unique_ptr<linuxiokit::HidrawHost> host;
  std::shared_ptr<kro::KROControlCenter> controller;
  Texts notices;
};

}  // namespace

TEST_F(ScreenHandsetOverHidraw, DetectedStartedKeysAndPagesThenUnplugged) {
  controller = kro::KROControlCenter::create();
  ASSERT_TRUE(eventually([&] { return phone() && model->keysEnabled(); }));
  EXPECT_TRUE(phone()->isConnectedToDevice());
  EXPECT_EQ(phone()->locationID(), int32_t(kLocation));
  EXPECT_EQ(nodes.opens(keys), 1);
  EXPECT_EQ(nodes.opens(commands), 1);
  // Its audio device, shown by the simulated host at the handset's location, is claimed.
  ASSERT_TRUE(model->audioDevice());
  EXPECT_TRUE(phone()->containsAudioDevice(*model->audioDevice()));

  // The start-up reports, exactly: keys on, the key matrix, the display controller's registers.
  ASSERT_TRUE(eventually([&] { return model->registers().size() == 69u; }));
  EXPECT_EQ(model->keyboardMasks(), (std::pair<uint8_t, uint8_t>{5, 5}));
  std::vector<uint8_t> blocks(kro::KROPhoneKite2v2::kDisplayRegistersA.begin(), kro::KROPhoneKite2v2::kDisplayRegistersA.end());
  blocks.insert(blocks.end(), kro::KROPhoneKite2v2::kDisplayRegistersB.begin(), kro::KROPhoneKite2v2::kDisplayRegistersB.end());
  EXPECT_EQ(model->registers(), blocks);
  std::vector<std::string> opening;
  for (const auto& report : model->hidDevices()[1]->outputReports()) {
    EXPECT_EQ(report.data.size(), vd40800::kCommandReportSize);
    if (report.data[0] == vd40800::kDisplayBegin) break;
    opening.push_back(handsets::hexBytes({report.data.begin(), report.data.begin() + 3}));
  }
  // Keys on, the 5 x 5 matrix, the 69 register bytes in a block of 60 and one of 9.
  EXPECT_EQ(opening, (std::vector<std::string>{"01 00 00", "03 05 05", "30 3C 62", "30 09 63"}));

  // A second later the screen manager draws: whole 918-byte pages, the picture of its screen.
  ASSERT_TRUE(eventually([&] { return phone()->screenManager() && model->pagesShown() >= 1; }));
  for (const auto& transfer : model->displayTransfers())
    EXPECT_EQ(transfer, (handsets::VD40800Handset::DisplayTransfer{0, 0, 102, 0, 918}));
  ASSERT_TRUE(eventually([&] { return model->picture().samePixels(phone()->screenManager()->screenStack().back()->getComposedImage()); }));
  EXPECT_TRUE(model->isBacklightOn());

  // Keys from the matrix reach the screens as the screen handset's keys.
  auto log = std::make_shared<KeyLogScreen>();
  phone()->screenManager()->pushScreen(log);
  for (auto [code, name] : std::vector<std::pair<uint32_t, const char*>>{{0x41, "record"}, {0x52, "yes"}, {0x23, "digit 1"}, {0x35, "*"}}) {
    log->log.clear();
    model->pressKey(code);
    model->releaseKey(code);
    EXPECT_TRUE(eventually([&] { return log->log == Texts{name}; })) << std::hex << code;
  }

  // Unplugged: the nodes close, udev's removal takes the interfaces; the handset leaves the list.
  notices.clear();
  nodes.unplug(keys);
  nodes.unplug(commands);
  tree.remove(usb);
  host->rescan();
  ASSERT_TRUE(eventually([&] { return phone() == nullptr; }));
  EXPECT_EQ(controller->phoneMonitor()->currentPhone(), nullptr);
  EXPECT_EQ(std::count(notices.begin(), notices.end(), "DevicePullOut"), 1);
}
