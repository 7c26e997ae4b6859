// The HID backend against a made-up device tree, with sockets standing in for the hidraw nodes:
// enumeration, locations, reports and element values both ways, exclusive access, hot-plug, and
// a device that goes away while it is being read.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <fcntl.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <tuple>

#include "platform/foundation/RunLoop.h"
#include "platform/iokit/HIDDeviceInterface.h"
#include "platform/iokit/HIDOutputTransaction.h"
#include "platform/iokit/HIDQueue.h"
#include "platform/iokit/IORegistry.h"
#include "platform/iokit/Iterator.h"
#include "platform/iokit/NotificationPort.h"
#include "platform/linux/iokit/HidrawHost.h"
#include "platform/linux/iokit/SysfsTree.h"
#include "platform/linux/iokit/UsbAudioJoin.h"
#include "simulators/handsets/frame/ReportDescriptors.h"
#include "tests/platform/linux/iokit/FakeSysfs.h"
#include "tests/platform/linux/iokit/SocketNodes.h"
#include "tests/support/TestEnvironment.h"

using namespace kavro::test;
using foundation::seconds;
using iokit::Service;

namespace {

using Bytes = std::vector<uint8_t>;

// A telephony headset with report ids: 1 in (hook, mute), 2 out (two LEDs).
const Bytes kHeadset = {0x05, 0x0B, 0x09, 0x05, 0xA1, 0x01, 0x85, 0x01, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01,
                        0x95, 0x01, 0x09, 0x20, 0x81, 0x02, 0x09, 0x2F, 0x81, 0x02, 0x95, 0x06, 0x81, 0x01,
                        0x85, 0x02, 0x05, 0x08, 0x95, 0x01, 0x09, 0x17, 0x91, 0x02, 0x09, 0x09, 0x91, 0x02,
                        0x95, 0x06, 0x91, 0x01, 0xC0};

std::vector<Service> services(const char* className) {
  std::vector<Service> out;
  auto it = iokit::getMatchingServices(iokit::serviceMatching(className));
  while (Service s = it->next()) out.push_back(std::move(s));
  return out;
}

Service child(const Service& parent, const char* className) {
  for (Service& c : parent.children())
    if (c.className() == className) return c;
  return {};
}

class HidrawBackend : public testing::Test {
 protected:
  void start() {
    linuxiokit::HidrawHost::Options options;
    options.sysfsRoot = tree.root();
    options.opener = nodes.opener();
    options.watchHotPlug = false;
    options.audioDevices = [this](uint32_t location, bool input) -> std::optional<std::string> {
      if (location != 0x14100000) return std::nullopt;
      return std::string(input ? "handset-microphone:14100000:2" : "handset-earpiece:14100000:1");
    };
    host = linuxiokit::HidrawHost::start(std::move(options));
  }
  // The screen handset's USB device at bus 0x14, port 1, with its two HID interfaces and a sound
  // card; answers the nodes of the key and the command interface.
  std::pair<std::string, std::string> plugScreenHandset() {
    usb = tree.addUsbDevice(0x14, {1}, 0x1234, 0x0408, "Kite-2 USB Phone");
    tree.addSoundCard(usb, 0, 1, true, true);
    const auto keys = tree.addHidInterface(usb, 3, handsets::vd40800KeysDescriptor());
    const auto commands = tree.addHidInterface(usb, 4, handsets::vd40800CommandsDescriptor());
    return {keys, commands};
  }
  std::shared_ptr<iokit::HIDDeviceInterface> open(const char* devicePath, uint32_t options = iokit::kIOHIDOptionsTypeNone) {
    for (Service& s : services(iokit::kIOHIDDeviceClass)) {
      if (s.property("DevicePath").stringValue() != devicePath) continue;
      auto interface = iokit::HIDDeviceInterface::create(s);
      if (interface && interface->open(options) == iokit::kIOReturnSuccess) return interface;
    }
    return nullptr;
  }

  // Runs the main loop until pred() holds, looking at it every few milliseconds: values and queued
  // events come from the reading thread without a word to the loop.
  bool eventually(const std::function<bool()>& pred) {
    auto tick = foundation::Timer::make(seconds(0.002), true, [](foundation::Timer&) {});
    loop.addTimer(tick);
    const bool held = loop.runUntil(pred, seconds(5));
    tick->invalidate();
    return held;
  }

  FakeSysfs tree{TestEnvironment::home() / "sys"};
  SocketNodes nodes;
  std::unique_ptr<linuxiokit::HidrawHost> host;
  std::filesystem::path usb;
  foundation::RunLoop& loop = foundation::RunLoop::main();
};

}  // namespace

TEST(UsbLocation, BusInTheTopBytePortsInTheNibblesBelow) {
  struct Case {
    uint32_t bus;
    std::vector<uint32_t> ports;
    uint32_t location;
  };
  for (const Case& c : std::vector<Case>{{0x14, {1}, 0x14100000},
                                         {1, {2, 1, 4}, 0x01214000},
                                         {0xFD, {1, 2, 3, 4, 5, 6}, 0xFD123456},
                                         {1, {16}, 0},  // a port past 15 cannot be written
                                         {1, {1, 1, 1, 1, 1, 1, 1}, 0},
                                         {256, {1}, 0}}) {
    EXPECT_EQ(linuxiokit::locationIDFor(c.bus, c.ports), c.location) << c.bus;
  }
  EXPECT_EQ(linuxiokit::locationIDFromPhys("usb-0000:00:14.0-2.1/input0"), 0x00210000u);
  EXPECT_EQ(linuxiokit::locationIDFromPhys("usb-vm-4/input1"), 0x00400000u);
  EXPECT_FALSE(linuxiokit::locationIDFromPhys("bluetooth-00:11/input0"));
  EXPECT_FALSE(linuxiokit::locationIDFromPhys("usb-0000:00:14.0-x/input0"));
}

TEST_F(HidrawBackend, PublishesUsbDevicesWithAudioAndHidInterfaces) {
  const auto [keys, commands] = plugScreenHandset();
  const auto keyboard = tree.addUsbDevice(1, {2, 3}, 0x046D, 0xC31C, "Keyboard", "Other");
  const auto keyboardNode = tree.addHidInterface(keyboard, 0, {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0xC0});
  const auto broken = tree.addUsbDevice(1, {4}, 0x1234, 0x0303, "Tarn USB Phone");
  tree.addHidInterface(broken, 0, {0x05, 0x0B, 0xA1});  // cut short
  const auto virtualNode = tree.addUhidDevice(0x1234, 0x0403, "Kite-1 USB Phone", "usb-vm-4/input0",
                                              handsets::telephonyReportsDescriptor(7));
  start();

  const auto usbDevices = services("IOUSBDevice");
  ASSERT_EQ(usbDevices.size(), 3u);
  const Service handset = usbDevices[0].property("LocationID").integerValue() == 0x14100000 ? usbDevices[0] : usbDevices[1];
  EXPECT_EQ(handset.property("VendorID").integerValue(), 0x1234);
  EXPECT_EQ(handset.property("ProductID").integerValue(), 0x0408);
  EXPECT_EQ(handset.property("USB Product Name").stringValue(), "Kite-2 USB Phone");
  EXPECT_EQ(handset.property("USB Vendor Name").stringValue(), "KAVRO");

  // Its audio function: the engine names the audio device at its location, one stream per direction.
  const Service interface = child(handset, "IOUSBInterface");
  ASSERT_TRUE(interface);
  EXPECT_EQ(interface.property("locationID").integerValue(), 0x14100000);
  const Service engine = child(interface, "IOAudioEngine");
  EXPECT_EQ(engine.property("IOAudioEngineGlobalUniqueID").stringValue(), "handset-microphone:14100000:2");
  std::vector<int64_t> directions;
  for (const Service& stream : engine.children()) directions.push_back(stream.property("IOAudioStreamDirection").integerValue());
  EXPECT_EQ(directions, (std::vector<int64_t>{1, 0}));

  // Its HID interfaces below it, each with the USB device's identity and its own usage.
  std::vector<std::pair<int64_t, std::string>> hids;
  for (const Service& hid : handset.children()) {
    if (hid.className() != iokit::kIOHIDDeviceClass) continue;
    EXPECT_EQ(hid.property("VendorID").integerValue(), 0x1234);
    EXPECT_EQ(hid.property("ProductID").integerValue(), 0x0408);
    EXPECT_EQ(hid.property("LocationID").integerValue(), 0x14100000);
    EXPECT_EQ(hid.property("Product").stringValue(), "Kite-2 USB Phone");
    EXPECT_EQ(hid.property("PrimaryUsagePage").integerValue(), 0xFF00);
    EXPECT_FALSE(hid.property("Elements").arrayValue().empty());
    hids.emplace_back(hid.property("PrimaryUsage").integerValue(), hid.property("DevicePath").stringValue());
  }
  EXPECT_EQ(hids, (std::vector<std::pair<int64_t, std::string>>{{1, keys}, {2, commands}}));
  EXPECT_EQ(child(handset, "IOHIDDevice").property("MaxInputReportSize").integerValue(), 4);

  const auto hidDevices = services(iokit::kIOHIDDeviceClass);
  ASSERT_EQ(hidDevices.size(), 5u);
  for (const Service& hid : hidDevices) {
    const std::string node = hid.property("DevicePath").stringValue();
    if (node == keyboardNode) { EXPECT_EQ(hid.property("LocationID").integerValue(), 0x01230000); }
    if (node == virtualNode) {
      // Made through uhid: at the root, the location from its physical path.
      EXPECT_FALSE(hid.parent());
      EXPECT_EQ(hid.property("LocationID").integerValue(), 0x00400000);
      EXPECT_EQ(hid.property("Product").stringValue(), "Kite-1 USB Phone");
      EXPECT_EQ(hid.property("PrimaryUsagePage").integerValue(), 0x0B);
    }
    if (hid.property("ProductID").integerValue() == 0x0303) {
      // Its descriptor is cut short: no elements, but it is there and can be opened.
      EXPECT_TRUE(hid.property("Elements").arrayValue().empty());
      EXPECT_TRUE(iokit::HIDDeviceInterface::create(hid));
    }
  }
}

TEST_F(HidrawBackend, ReportsTravelBothWays) {
  const auto [keys, commands] = plugScreenHandset();
  start();
  auto keyInterface = open(keys.c_str());
  auto commandInterface = open(commands.c_str());
  ASSERT_TRUE(keyInterface && commandInterface);

  std::vector<Bytes> received;
  uint8_t buffer[8] = {};
  keyInterface->scheduleWithRunLoop(foundation::RunLoop::mainShared());
  keyInterface->setInterruptReportHandlerCallback(buffer, sizeof buffer, [&](iokit::IOReturn result, uint32_t size) {
    EXPECT_EQ(result, iokit::kIOReturnSuccess);
    received.emplace_back(buffer, buffer + size);
  });
  ASSERT_TRUE(SocketNodes::send(nodes.device(keys), {0x4B, 0x23, 0, 0}));
  ASSERT_TRUE(SocketNodes::send(nodes.device(keys), {0x4B, 0x00, 0, 0}));
  ASSERT_TRUE(loop.runUntil([&] { return received.size() == 2; }, seconds(5)));
  EXPECT_EQ(received, (std::vector<Bytes>{{0x4B, 0x23, 0, 0}, {0x4B, 0x00, 0, 0}}));

  // Out: the report id (0: none) in front of the report.
  Bytes page(64, 0);
  page[0] = 0x41;
  page[63] = 0x99;
  ASSERT_EQ(commandInterface->setReport(iokit::HIDReportType::Output, 0, page.data(), 64, seconds(0.1)), iokit::kIOReturnSuccess);
  Bytes expected{0x00};
  expected.insert(expected.end(), page.begin(), page.end());
  EXPECT_EQ(SocketNodes::receive(nodes.device(commands)), expected);
  // One node for each interface however many clients open it.
  auto second = open(keys.c_str());
  EXPECT_TRUE(second);
  EXPECT_EQ(nodes.opens(keys), 1);
}

// Element values of the older display handset's byte buffers, and of a device with report ids.
TEST_F(HidrawBackend, ElementValuesQueuesAndTransactions) {
  const auto display = tree.addUsbDevice(2, {1}, 0x1234, 0x0E21, "kite.2 USB Phone");
  const auto node = tree.addHidInterface(display, 0, handsets::registerBufferDescriptor());
  const auto headset = tree.addUsbDevice(2, {2}, 0x1234, 0x0101, "Headset");
  const auto headsetNode = tree.addHidInterface(headset, 0, kHeadset);
  start();
  auto device = open(node.c_str());
  ASSERT_TRUE(device);
  // Collection 1 holds the input buffer (2) and the output buffer (3).
  EXPECT_EQ(device->elementType(2), uint32_t(iokit::kIOHIDElementTypeInput_Misc));
  EXPECT_EQ(device->elementType(3), uint32_t(iokit::kIOHIDElementTypeOutput));

  auto queue = device->allocQueue();
  ASSERT_EQ(queue->create(0, 8), iokit::kIOReturnSuccess);
  ASSERT_EQ(queue->addElement(2), iokit::kIOReturnSuccess);
  ASSERT_EQ(queue->start(), iokit::kIOReturnSuccess);
  const Bytes report{'[', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  ASSERT_TRUE(SocketNodes::send(nodes.device(node), report));
  ASSERT_TRUE(SocketNodes::send(nodes.device(node), report));  // the same bytes again: a new event
  iokit::HIDEvent event;
  std::vector<Bytes> events;
  ASSERT_TRUE(eventually([&] {
    while (queue->getNextEvent(event) == iokit::kIOReturnSuccess) events.push_back(event.longValue);
    return events.size() == 2;
  }));
  EXPECT_EQ(events, (std::vector<Bytes>{report, report}));
  ASSERT_EQ(device->getElementValue(2, event), iokit::kIOReturnSuccess);
  EXPECT_EQ(event.longValue, report);

  auto transaction = device->allocOutputTransaction();
  ASSERT_EQ(transaction->create(), iokit::kIOReturnSuccess);
  ASSERT_EQ(transaction->addElement(3), iokit::kIOReturnSuccess);
  iokit::HIDEvent out;
  out.longValue = Bytes{0x80, 0x90, 0, 0, 0, 0, 0, 0x22, 0, 0, 0, 0, 0, 0, 0, 0x55};
  ASSERT_EQ(transaction->setElementValue(3, out), iokit::kIOReturnSuccess);
  ASSERT_EQ(transaction->commit(foundation::Clock::duration::zero()), iokit::kIOReturnSuccess);
  Bytes wire{0x00};
  wire.insert(wire.end(), out.longValue.begin(), out.longValue.end());
  EXPECT_EQ(SocketNodes::receive(nodes.device(node)), wire);

  // Report ids: the mute bit of report 1 comes in, the LEDs of report 2 go out with their id.
  auto phone = open(headsetNode.c_str());
  ASSERT_TRUE(phone);
  ASSERT_TRUE(SocketNodes::send(nodes.device(headsetNode), {0x01, 0x02}));
  ASSERT_TRUE(eventually([&] { return phone->getElementValue(3, event) == iokit::kIOReturnSuccess && event.value == 1; }));
  iokit::HIDEvent led;
  led.value = 1;
  ASSERT_EQ(phone->setElementValue(5, led), iokit::kIOReturnSuccess);  // the mute LED, second bit of report 2
  EXPECT_EQ(SocketNodes::receive(nodes.device(headsetNode)), (Bytes{0x02, 0x02}));
  EXPECT_EQ(phone->setReport(iokit::HIDReportType::Output, 2, Bytes{0x01}.data(), 1, seconds(0.1)), iokit::kIOReturnSuccess);
  EXPECT_EQ(SocketNodes::receive(nodes.device(headsetNode)), (Bytes{0x02, 0x01}));
}

// Between programs the node's advisory lock settles access; a node we may not open says so.
TEST_F(HidrawBackend, ExclusiveAccessAndRightsBetweenPrograms) {
  const auto device = tree.addUsbDevice(3, {1}, 0x1234, 0x0408, "Kite-2 USB Phone");
  const auto node = tree.addHidInterface(device, 0, handsets::vd40800KeysDescriptor());
  const auto denied = tree.addHidInterface(device, 1, handsets::vd40800CommandsDescriptor());
  // A plain file is the node here, so that another open of it is another program's.
  const std::string file = (TestEnvironment::home() / "hidraw-file").string();
  std::ofstream(file).put('\0');
  linuxiokit::HidrawHost::Options options;
  options.sysfsRoot = tree.root();
  options.watchHotPlug = false;
  options.audioDevices = [](uint32_t, bool) { return std::nullopt; };
  options.opener = [&](const linuxiokit::HidrawNode& listed) {
    return listed.devnode == denied ? -EACCES : linuxiokit::openDeviceNode(file);
  };
  host = linuxiokit::HidrawHost::start(std::move(options));
  Service keys, commands;
  for (Service& s : services(iokit::kIOHIDDeviceClass)) (s.property("DevicePath").stringValue() == node ? keys : commands) = s;

  const int other = ::open(file.c_str(), O_RDWR);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);  // another program has seized it
  auto interface = iokit::HIDDeviceInterface::create(keys);
  EXPECT_EQ(interface->open(), iokit::kIOReturnExclusiveAccess);
  ASSERT_EQ(::flock(other, LOCK_SH), 0);  // it now only has it open
  EXPECT_EQ(interface->open(iokit::kIOHIDOptionsTypeSeizeDevice), iokit::kIOReturnExclusiveAccess);
  EXPECT_EQ(interface->open(), iokit::kIOReturnSuccess);
  interface->close();
  ::close(other);
  EXPECT_EQ(interface->open(iokit::kIOHIDOptionsTypeSeizeDevice), iokit::kIOReturnSuccess);

  EXPECT_EQ(iokit::HIDDeviceInterface::create(commands)->open(), iokit::kIOReturnNotPrivileged);
}

// A feature report goes whole or not at all: HIDIOCSFEATURE's size field takes 16,383 bytes with
// the report id, and a longer request would be cut (or be another request).
TEST_F(HidrawBackend, FeatureReportTooLongForTheRequestIsRefused) {
  const auto [keys, commands] = plugScreenHandset();
  start();
  auto device = open(commands.c_str());
  ASSERT_TRUE(device);
  for (const size_t size : {size_t(16382), size_t(16383), size_t(70000)}) {
    const Bytes report(size, 0x5A);
    const iokit::IOReturn status =
        device->setReport(iokit::HIDReportType::Feature, 0, report.data(), uint32_t(size), seconds(0.1));
    // The socket standing in for the node takes no hidraw request: a report that fits is tried
    // and answered as unsupported there.
    EXPECT_EQ(status, size + 1 > linuxiokit::kMaxFeatureReportBytes ? iokit::kIOReturnBadArgument
                                                                  : iokit::kIOReturnUnsupported)
        << size;
  }
}

// A node's name passes to the next device once its device is unplugged: the listed node opens
// only while it is still the device listed. /dev/null stands in for another device on the name.
TEST(HidrawNode, OpensOnlyTheDeviceListed) {
  FakeSysfs tree(TestEnvironment::home() / "sys");
  const auto usb = tree.addUsbDevice(1, {1}, 0x1234, 0x0408, "Kite-2 USB Phone");
  tree.addHidInterface(usb, 0, handsets::vd40800KeysDescriptor());
  const auto listed = linuxiokit::SysfsTree(tree.root()).hidInterfaces();
  ASSERT_EQ(listed.size(), 1u);
  linuxiokit::HidrawNode node = listed[0].node;
  EXPECT_EQ(node.devnode, "/dev/hidraw0");
  EXPECT_EQ(std::tie(node.bus, node.vendorID, node.productID, node.major, node.minor),
            std::make_tuple(3u, uint16_t(0x1234), uint16_t(0x0408), 240u, 0u));

  auto descriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
  };
  const auto before = descriptors();
  struct stat null {};
  ASSERT_EQ(::stat("/dev/null", &null), 0);
  node.devnode = "/dev/null";
  // Another device number than the listed node's.
  EXPECT_EQ(linuxiokit::openListedNode(node), -ENODEV);
  // The number the tree lists, but no HID device of that bus, vendor and product behind it.
  std::ofstream(node.folder / "uevent") << "MAJOR=" << major(null.st_rdev) << "\nMINOR=" << minor(null.st_rdev)
                                        << "\nDEVNAME=hidraw0\n";
  node.major = major(null.st_rdev);
  node.minor = minor(null.st_rdev);
  EXPECT_EQ(linuxiokit::openListedNode(node), -ENODEV);
  // Nothing on the name: the open's own error.
  node.devnode = (TestEnvironment::home() / "no-node").string();
  EXPECT_EQ(linuxiokit::openListedNode(node), -ENOENT);
  // The listed device unplugged: not even opened.
  tree.remove(usb);
  EXPECT_EQ(linuxiokit::openListedNode(node), -ENODEV);
  EXPECT_EQ(descriptors(), before);
}

TEST_F(HidrawBackend, HotPlugShowsAudioBeforeHidAndTakesHidBeforeTheUsbDevice) {
  start();
  auto port = iokit::NotificationPort::create();
  port->scheduleOn(foundation::RunLoop::mainShared());
  std::vector<std::string> happenings;
  std::shared_ptr<iokit::Iterator> added, removed;
  const auto matching = iokit::serviceMatching(iokit::kIOHIDDeviceClass);
  port->addMatchingNotification(
      iokit::kIOFirstMatchNotification, matching,
      [&](iokit::Iterator& it) {
        while (Service s = it.next())
          happenings.push_back("added " + std::to_string(s.property("PrimaryUsage").integerValue()) +
                               (child(s.parent(), "IOUSBInterface") ? " with audio" : ""));
      },
      &added);
  while (added->next()) {
  }
  port->addMatchingNotification(
      iokit::kIOTerminatedNotification, matching,
      [&](iokit::Iterator& it) {
        while (Service s = it.next())
          happenings.push_back("removed " + std::to_string(s.property("PrimaryUsage").integerValue()));
      },
      &removed);
  while (removed->next()) {
  }

  const auto [keys, commands] = plugScreenHandset();
  host->rescan();  // what udev's event does
  ASSERT_TRUE(loop.runUntil([&] { return happenings.size() == 2; }, seconds(5)));
  EXPECT_EQ(happenings, (std::vector<std::string>{"added 1 with audio", "added 2 with audio"}));
  host->rescan();  // nothing changed: nothing new
  loop.runFor(seconds(0.05));
  EXPECT_EQ(happenings.size(), 2u);

  happenings.clear();
  std::shared_ptr<iokit::Notification> usbGone;
  port->addInterestNotification(
      services("IOUSBDevice").front(), iokit::kIOGeneralInterest,
      [&](const Service&, uint32_t, intptr_t) { happenings.push_back("USB device terminated"); }, &usbGone);
  tree.remove(usb);
  host->rescan();
  ASSERT_TRUE(loop.runUntil([&] { return happenings.size() == 3; }, seconds(5)));
  EXPECT_EQ(happenings, (std::vector<std::string>{"removed 1", "removed 2", "USB device terminated"}));
  EXPECT_TRUE(services("IOUSBDevice").empty());
  EXPECT_TRUE(services("IOAudioEngine").empty());
}

// The device goes while the host is reading it and a client holds it open: the read ends, sends
// fail as for a device that is gone, the client hears of the termination, and nothing is left.
TEST_F(HidrawBackend, RemovalWhileReading) {
  const auto [keys, commands] = plugScreenHandset();
  start();
  auto keyInterface = open(keys.c_str());
  auto commandInterface = open(commands.c_str());
  ASSERT_TRUE(keyInterface && commandInterface);
  uint8_t buffer[4];
  int reports = 0;
  keyInterface->scheduleWithRunLoop(foundation::RunLoop::mainShared());
  keyInterface->setInterruptReportHandlerCallback(buffer, sizeof buffer, [&](iokit::IOReturn, uint32_t) { ++reports; });
  auto port = iokit::NotificationPort::create();
  port->scheduleOn(foundation::RunLoop::mainShared());
  std::shared_ptr<iokit::Notification> interest;
  std::vector<uint32_t> messages;
  ASSERT_EQ(port->addInterestNotification(
                keyInterface->service(), iokit::kIOGeneralInterest,
                [&](const Service&, uint32_t message, intptr_t) { messages.push_back(message); }, &interest),
            iokit::kIOReturnSuccess);
  ASSERT_TRUE(SocketNodes::send(nodes.device(keys), {0x4B, 0x11, 0, 0}));
  ASSERT_TRUE(loop.runUntil([&] { return reports == 1; }, seconds(5)));

  nodes.unplug(keys);
  nodes.unplug(commands);
  const Bytes page(64, 1);
  EXPECT_EQ(commandInterface->setReport(iokit::HIDReportType::Output, 0, page.data(), 64, seconds(0.1)), iokit::kIOReturnNoDevice);
  tree.remove(usb);
  host->rescan();
  ASSERT_TRUE(loop.runUntil([&] { return !messages.empty(); }, seconds(5)));
  EXPECT_EQ(messages, (std::vector<uint32_t>{iokit::kIOMessageServiceIsTerminated}));
  EXPECT_TRUE(keyInterface->service().isTerminated());
  EXPECT_EQ(commandInterface->setReport(iokit::HIDReportType::Output, 0, page.data(), 64, seconds(0.1)), iokit::kIOReturnNoDevice);
  EXPECT_EQ(keyInterface->close(), iokit::kIOReturnSuccess);
  keyInterface.reset();
  commandInterface.reset();
  interest.reset();
  host.reset();
  EXPECT_EQ(iokit::IORegistry::shared().heldReferences(), 0);
}

// The join with the audio system: a sound card's USB location, and the audio device the
// simulated host shows there.
TEST(UsbAudioJoin, SoundCardLocationAndTheAudioDeviceThere) {
  FakeSysfs tree(TestEnvironment::home() / "sys");
  const auto device = tree.addUsbDevice(0x14, {2, 1}, 0x1234, 0x0304, "LUMA USB Phone");
  tree.addSoundCard(device, 0, 3, true, true);
  const auto card = std::filesystem::path(device) / (device.filename().string() + ":1.0") / "sound" / "card3";
  EXPECT_EQ(linuxiokit::usbLocationOfSysfsPath(card, tree.root()), 0x14210000u);
  EXPECT_EQ(linuxiokit::usbLocationOfSysfsPath(tree.root() / "devices", tree.root()), std::nullopt);
}
