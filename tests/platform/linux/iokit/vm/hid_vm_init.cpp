// The HID backend on a real kernel. This program is the first process of the small virtual
// machine tools/vm-hid-test.sh boots: it makes the screen handset's two HID interfaces through
// /dev/uhid, with the handset's own report descriptors, and drives them through the I/O registry
// as the suite's programs do (the backend chosen and loaded on first use, the machine's /sys,
// hidraw, the kernel's hot-plug events). It prints one PASS or FAIL line per check and a RESULT
// line, then switches the machine off. Started on its own, it has tools/vm-hid-test.sh boot that
// machine.
#include <sys/file.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UsbIdentity.h"
#include "platform/iokit/DefaultBackend.h"
#include "platform/iokit/HIDDeviceInterface.h"
#include "platform/iokit/IORegistry.h"
#include "platform/iokit/Iterator.h"
#include "platform/iokit/NotificationPort.h"
#include "platform/linux/iokit/HidrawDevice.h"
#include "platform/linux/iokit/SysfsTree.h"
#include "simulators/handsets/frame/ReportDescriptors.h"
#include "simulators/handsets/kite2v2/Kite2v2Handset.h"
#include "tests/platform/linux/iokit/vm/UhidDevice.h"
#include "tests/platform/linux/iokit/vm/VmSystem.h"

namespace {

using namespace kavro::vmtest;
using foundation::seconds;
using iokit::IOReturn;
using iokit::Service;
using Handset = handsets::Kite2v2Handset;

// The modules of the kernel's HID stack, listed by the initramfs in the order they load.
constexpr const char* kModuleList = "/hid-modules";
// Both interfaces sit on USB port 3; with no USB device in the tree the location has bus 0.
constexpr const char* kKeysPhys = "usb-0000:00:14.0-3/input3";
constexpr const char* kCommandsPhys = "usb-0000:00:14.0-3/input4";
constexpr int64_t kLocation = 0x00300000;

int g_checks = 0;
int g_failures = 0;

void check(bool ok, const std::string& what, const std::string& detail = {}) {
  ++g_checks;
  if (!ok) ++g_failures;
  std::printf("%s: %s%s%s\n", ok ? "PASS" : "FAIL", what.c_str(), ok || detail.empty() ? "" : " -- ",
              ok ? "" : detail.c_str());
  std::fflush(stdout);
}

std::string hex(const Bytes& bytes) {
  std::string out;
  char byte[4];
  for (uint8_t b : bytes) {
    std::snprintf(byte, sizeof byte, "%02X ", b);
    out += byte;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

std::string describe(const std::vector<UhidDevice::Request>& requests) {
  std::string out;
  for (const auto& r : requests)
    out += "[type " + std::to_string(r.reportType) + " number " + std::to_string(r.reportNumber) + ": " + hex(r.data) +
           "] ";
  return out.empty() ? "none" : out;
}

// Runs the main loop until pred() holds, looking every few milliseconds (the uhid side and the
// reading thread change things without a word to the loop).
bool eventually(const std::function<bool()>& pred, foundation::Clock::duration limit = seconds(10)) {
  auto& loop = foundation::RunLoop::main();
  auto tick = foundation::Timer::make(seconds(0.002), true, [](foundation::Timer&) {});
  loop.addTimer(tick);
  const bool held = loop.runUntil(pred, limit);
  tick->invalidate();
  return held;
}

// What differs between a HID device's entry and what the kernel was given; empty when nothing.
std::string differences(const Service& hid, int64_t usage, const char* sizeKey, int64_t size, const Bytes& descriptor) {
  std::string out;
  auto integer = [&](const char* key, int64_t want) {
    const int64_t got = hid.property(key).integerValue();
    if (got != want) out += std::string(key) + " " + std::to_string(got) + " (not " + std::to_string(want) + "); ";
  };
  integer("VendorID", foundation::usbVendorID());
  integer("ProductID", Handset::kProductID);
  integer("LocationID", kLocation);
  integer("PrimaryUsagePage", 0xFF00);
  integer("PrimaryUsage", usage);
  integer(sizeKey, size);
  if (hid.property("Product").stringValue() != Handset::kProductName)
    out += "Product " + hid.property("Product").stringValue() + "; ";
  if (hid.property("ReportDescriptor").dataValue() != descriptor) out += "ReportDescriptor differs; ";
  if (hid.property("Elements").arrayValue().empty()) out += "no Elements; ";
  return out;
}

// Descriptors this process holds open on a device node (its name, "(deleted)" once it is gone).
int openDescriptorsOn(const std::string& node) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target.string().rfind(node, 0) == 0) ++count;
  }
  return count;
}

// An event of a hidraw node of the HID device with that vendor and product (its folder is named
// "<bus>:<vendor>:<product>.<sequence>", in upper-case hexadecimal); the kernel's earlier events
// wait in the queue too.
bool hidrawEvent(const KernelEvents::Event& e, const char* action, uint16_t vendor, uint16_t product) {
  char id[16];
  std::snprintf(id, sizeof id, ":%04X:%04X.", vendor, product);
  return e.count("ACTION") && e.at("ACTION") == action && e.count("SUBSYSTEM") && e.at("SUBSYSTEM") == "hidraw" &&
         e.count("DEVPATH") && e.at("DEVPATH").find(id) != std::string::npos;
}

// A node's name passes to the next device once its device is unplugged. A device is listed (as
// the backend lists it from /sys) and opened, then unplugged, and another maker's device takes its
// node: opening the listed device again is refused as a device that is gone, and the other
// device hears nothing of it.
void checkNodeTakenByAnotherDevice(KernelEvents& kernel) {
  const uint16_t vendor = foundation::usbVendorID(), product = Handset::kProductID + 1;
  const uint16_t otherVendor = 0x046D, otherProduct = 0xC31C;
  UhidDevice first;
  first.create(Handset::kProductName, "usb-0000:00:14.0-5/input4", vendor, product,
               handsets::vd40800CommandsDescriptor());
  const auto added = kernel.waitFor([&](const auto& e) { return hidrawEvent(e, "add", vendor, product); }, seconds(10));
  const std::string node = added.count("DEVNAME") ? "/dev/" + added.at("DEVNAME") : "";
  std::optional<linuxiokit::HidInterfaceInfo> listing;
  for (auto& hid : linuxiokit::SysfsTree("/sys").hidInterfaces())
    if (hid.node.devnode == node) listing = hid;
  if (!listing) {
    check(false, "a device of another maker on the node of a device listed is refused", "no node listed for " + node);
    return;
  }
  auto driver = std::make_shared<linuxiokit::HidrawDevice>(
      listing->node, linuxiokit::parseReportDescriptor(listing->reportDescriptor), nullptr);
  Service listed = iokit::IORegistry::shared().publish({iokit::kIOHIDDeviceClass, "IOService"},
                                                       {{"DevicePath", node}}, {}, driver);
  auto interface = iokit::HIDDeviceInterface::create(listed);
  const IOReturn whileListed = interface->open();
  interface->close();
  const bool firstOpened = eventually([&] { return first.opens() == 1 && !first.isOpen(); });

  first.destroy();
  kernel.waitFor([&](const auto& e) { return hidrawEvent(e, "remove", vendor, product); }, seconds(10));
  UhidDevice other;
  other.create("Other Maker Keyboard", "usb-0000:00:14.0-6/input0", otherVendor, otherProduct,
               handsets::vd40800CommandsDescriptor());
  const auto taken =
      kernel.waitFor([&](const auto& e) { return hidrawEvent(e, "add", otherVendor, otherProduct); }, seconds(10));
  const std::string takenNode = taken.count("DEVNAME") ? "/dev/" + taken.at("DEVNAME") : "none";

  const IOReturn reopened = interface->open();
  const Bytes page(64, 0x01);
  const IOReturn sent = interface->setReport(iokit::HIDReportType::Output, 0, page.data(), 64, seconds(0.1));
  // Whatever reached the other device has been heard by now.
  eventually([&] { return other.opens() > 0 || !other.outputs().empty(); }, seconds(0.5));
  check(whileListed == iokit::kIOReturnSuccess && firstOpened && takenNode == node &&
            reopened == iokit::kIOReturnNoDevice && sent != iokit::kIOReturnSuccess && other.opens() == 0 &&
            other.outputs().empty(),
        "a device of another maker that takes the node of a device listed is refused: the listed device's open "
        "fails as for a device that is gone, and the other device hears no open and no report",
        "open while listed " + std::to_string(whileListed) + ", node " + node + " taken as " + takenNode +
            ", open afterwards " + std::to_string(reopened) + ", send " + std::to_string(sent) +
            ", the other device opened " + std::to_string(other.opens()) + " times and got " +
            describe(other.outputs()));
  interface.reset();
  iokit::IORegistry::shared().terminate(listed);
}

void runChecks() {
  const uint16_t vendor = foundation::usbVendorID();
  KernelEvents kernel;

  // The key interface is there before any program looks.
  UhidDevice keys;
  const bool keysMade =
      keys.create(Handset::kProductName, kKeysPhys, vendor, Handset::kProductID, handsets::vd40800KeysDescriptor());
  const auto keysAdded = kernel.waitFor(
      [](const KernelEvents::Event& e) {
        return e.count("ACTION") && e.at("ACTION") == "add" && e.count("SUBSYSTEM") && e.at("SUBSYSTEM") == "hidraw";
      },
      seconds(10));
  check(keysMade && keysAdded.count("DEVNAME"), "the key interface is made through uhid and gets a hidraw node");
  if (!keysAdded.count("DEVNAME")) return;
  const std::string keysNode = "/dev/" + keysAdded.at("DEVNAME");

  std::string error;
  check(iokit::installDefaultBackend(error), "the HID backend installs with neither a udev daemon nor a system bus",
        error);

  auto port = iokit::NotificationPort::create();
  port->scheduleOn(foundation::RunLoop::mainShared());
  auto matching = iokit::serviceMatching(iokit::kIOHIDDeviceClass);
  matching["VendorID"] = vendor;
  matching["ProductID"] = Handset::kProductID;
  std::vector<Service> arrived, gone;
  std::shared_ptr<iokit::Iterator> arrivals, removals;
  port->addMatchingNotification(
      iokit::kIOFirstMatchNotification, matching,
      [&](iokit::Iterator& it) {
        while (Service s = it.next()) arrived.push_back(s);
      },
      &arrivals);
  while (Service s = arrivals->next()) arrived.push_back(s);
  port->addMatchingNotification(
      iokit::kIOTerminatedNotification, matching,
      [&](iokit::Iterator& it) {
        while (Service s = it.next()) gone.push_back(s);
      },
      &removals);
  while (removals->next()) {
  }

  {
    const std::string diff =
        arrived.size() == 1 ? differences(arrived[0], 1, "MaxInputReportSize", 4, handsets::vd40800KeysDescriptor())
                            : std::to_string(arrived.size()) + " devices found";
    check(diff.empty() && arrived[0].property("DevicePath").stringValue() == keysNode,
          "the key interface present at start is found in /sys: its location from the port path, vendor-page usage 1, "
          "4-byte input report, its descriptor, its hidraw node",
          diff + (arrived.empty() ? "" : " DevicePath " + arrived[0].property("DevicePath").stringValue()));
  }
  if (arrived.size() != 1) return;
  Service keysService = arrived[0];

  // The command interface comes later: only the kernel's hot-plug event can tell the backend.
  UhidDevice commands;
  commands.create(Handset::kProductName, kCommandsPhys, vendor, Handset::kProductID,
                  handsets::vd40800CommandsDescriptor());
  const bool plugged = eventually([&] { return arrived.size() == 2; });
  {
    const std::string diff =
        plugged ? differences(arrived[1], 2, "MaxOutputReportSize", 64, handsets::vd40800CommandsDescriptor())
                : "no first-match notification within 10 s";
    check(diff.empty(),
          "the command interface plugged in later arrives through the kernel's hot-plug event: usage 2, 64-byte output "
          "report",
          diff);
  }
  if (!plugged) return;
  Service commandsService = arrived[1];

  // Between programs the node's lock settles access.
  {
    auto probe = iokit::HIDDeviceInterface::create(keysService);
    const int other = ::open(keysNode.c_str(), O_RDWR | O_CLOEXEC);
    const bool locked = other >= 0 && ::flock(other, LOCK_EX | LOCK_NB) == 0;
    const IOReturn whileSeized = probe->open();
    const bool shared = locked && ::flock(other, LOCK_SH | LOCK_NB) == 0;
    const IOReturn seizeWhileOpen = probe->open(iokit::kIOHIDOptionsTypeSeizeDevice);
    if (other >= 0) ::close(other);
    const IOReturn seizeAlone = probe->open(iokit::kIOHIDOptionsTypeSeizeDevice);
    probe->close();
    // The kernel tells the device of the first open and the last close only: the other program's
    // and the seizing one's, the refused opens letting go at once.
    const bool letGo = eventually([&] { return keys.opens() == 2 && !keys.isOpen(); });
    check(locked && shared && whileSeized == iokit::kIOReturnExclusiveAccess &&
              seizeWhileOpen == iokit::kIOReturnExclusiveAccess && seizeAlone == iokit::kIOReturnSuccess && letGo,
          "another program holding the node refuses an open while it has seized it, and seizing while it has it open",
          "open " + std::to_string(whileSeized) + ", seize " + std::to_string(seizeWhileOpen) + ", seize alone " +
              std::to_string(seizeAlone) + ", device opened " + std::to_string(keys.opens()) + " times");
  }

  // Reports in: through the kernel, the node and the backend's reading thread.
  auto keyInterface = iokit::HIDDeviceInterface::create(keysService);
  const IOReturn keysOpened = keyInterface->open();
  check(keysOpened == iokit::kIOReturnSuccess && eventually([&] { return keys.opens() == 3 && keys.isOpen(); }),
        "opening the key interface opens its hidraw node (the device hears UHID_OPEN)",
        "open " + std::to_string(keysOpened));
  std::vector<Bytes> received;
  uint8_t buffer[16] = {};
  keyInterface->scheduleWithRunLoop(foundation::RunLoop::mainShared());
  keyInterface->setInterruptReportHandlerCallback(
      buffer, sizeof buffer, [&](IOReturn, uint32_t size) { received.emplace_back(buffer, buffer + size); });
  // A key pressed and let go, as the handset's key matrix reports them.
  const std::vector<Bytes> keyReports{{0x4B, 0x23, 0x00, 0x00}, {0x4B, 0x00, 0x00, 0x00}};
  for (const Bytes& report : keyReports) keys.input(report);
  eventually([&] { return received.size() >= keyReports.size(); });
  {
    std::string got;
    for (const Bytes& r : received) got += "[" + hex(r) + "] ";
    check(received == keyReports, "key reports sent by the device arrive whole and in order through the reading thread",
          "got " + got);
  }

  // Reports out: the handset's first start-up commands, 64 bytes each.
  auto commandInterface = iokit::HIDDeviceInterface::create(commandsService);
  const IOReturn commandsOpened = commandInterface->open();
  Bytes keysOn(64, 0), keyMatrix(64, 0);
  keysOn[0] = 0x01;
  keyMatrix[0] = 0x03;
  keyMatrix[1] = keyMatrix[2] = 0x05;
  std::vector<UhidDevice::Request> expected;
  bool sent = commandsOpened == iokit::kIOReturnSuccess;
  for (const Bytes& page : {keysOn, keyMatrix}) {
    sent = sent && commandInterface->setReport(iokit::HIDReportType::Output, 0, page.data(), uint32_t(page.size()),
                                               seconds(0.1)) == iokit::kIOReturnSuccess;
    Bytes wire{0x00};  // hidraw's report number byte, 0 for a device without report ids
    wire.insert(wire.end(), page.begin(), page.end());
    expected.push_back({UHID_OUTPUT_REPORT, 0, wire});
  }
  eventually([&] { return commands.outputs().size() >= expected.size(); });
  check(sent && commands.outputs() == expected,
        "output reports written through the backend reach the device as UHID_OUTPUT, exact and in order",
        "sent " + std::to_string(sent) + ", device got " + describe(commands.outputs()));

  // Feature reports: HIDIOCSFEATURE, answered by the device.
  const Bytes feature{0x05, 0x06, 0x07};
  const IOReturn accepted =
      commandInterface->setReport(iokit::HIDReportType::Feature, 0, feature.data(), 3, seconds(1));
  const std::vector<UhidDevice::Request> featureWire{{UHID_FEATURE_REPORT, 0, {0x00, 0x05, 0x06, 0x07}}};
  check(accepted == iokit::kIOReturnSuccess && commands.setReports() == featureWire,
        "a feature report through the backend reaches the device as UHID_SET_REPORT and its acceptance is success",
        "status " + std::to_string(accepted) + ", device got " + describe(commands.setReports()));
  commands.answerSetReportsWith(EIO);
  const IOReturn refused = commandInterface->setReport(iokit::HIDReportType::Feature, 0, feature.data(), 3, seconds(1));
  check(refused != iokit::kIOReturnSuccess, "a feature report the device refuses is a failure",
        "status " + std::to_string(refused));

  // The key interface goes while it is open and read.
  std::vector<uint32_t> messages;
  std::shared_ptr<iokit::Notification> interest;
  port->addInterestNotification(
      keysService, iokit::kIOGeneralInterest,
      [&](const Service&, uint32_t message, intptr_t) { messages.push_back(message); }, &interest);
  keys.destroy();
  const bool terminated = eventually([&] { return gone.size() == 1 && !messages.empty(); });
  const IOReturn afterwards = keyInterface->setReport(iokit::HIDReportType::Output, 0, keysOn.data(), 64, seconds(0.1));
  check(terminated && gone[0] == keysService &&
            messages == std::vector<uint32_t>{iokit::kIOMessageServiceIsTerminated} &&
            afterwards == iokit::kIOReturnNoDevice && openDescriptorsOn(keysNode) == 0,
        "the key interface unplugged while open and read: its client hears of the termination, sends fail as for no "
        "device, its node is closed",
        "terminated " + std::to_string(terminated) + ", send " + std::to_string(afterwards) +
            ", descriptors still open " + std::to_string(openDescriptorsOn(keysNode)));

  // The command interface: its last client lets go, then it is unplugged.
  commandInterface->close();
  check(eventually([&] { return !commands.isOpen(); }),
        "the last client's close closes the command interface's node (UHID_CLOSE)");
  commands.destroy();
  const bool bothGone = eventually([&] { return gone.size() == 2; });
  keyInterface.reset();
  commandInterface.reset();
  interest.reset();
  keysService.release();
  commandsService.release();
  arrived.clear();
  gone.clear();
  const bool empty = !iokit::getMatchingServices(iokit::serviceMatching(iokit::kIOHIDDeviceClass))->next();
  // The backend's hot-plug thread lets go of its own handle just after announcing the termination.
  const bool released = eventually([] { return iokit::IORegistry::shared().heldReferences() == 0; });
  check(bothGone && empty && released,
        "with both interfaces unplugged no HID device is left in the registry and no reference is held",
        "terminated " + std::to_string(bothGone) + ", references " +
            std::to_string(iokit::IORegistry::shared().heldReferences()));

  checkNodeTakenByAnotherDevice(kernel);
}

}  // namespace

int main() {
  if (::getpid() != 1) {
    // Started on its own: boot the machine with this program as its first process.
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    ::execl("/bin/bash", "bash", KAVRO_VM_SCRIPT, self.c_str(), KAVRO_LINUX_IOKIT_LIBRARY, static_cast<char*>(nullptr));
    std::fprintf(stderr, "%s: %s\n", KAVRO_VM_SCRIPT, std::strerror(errno));
    return 1;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // The first word on the console: the script that boots the machine knows from it that the
  // guest runs (and waits for each check from then on).
  utsname system{};
  ::uname(&system);
  std::printf("STARTED: kernel %s\n", system.release);
  ::setenv("HOME", "/tmp", 1);

  std::string failure = mountKernelFileSystems();
  std::string loaded;
  if (failure.empty()) failure = loadModules(kModuleList, loaded);
  check(failure.empty(), "the kernel's HID modules load (" + loaded + ")", failure);
  if (failure.empty()) {
    try {
      runChecks();
    } catch (const std::exception& e) {
      check(false, "the checks run to their end", e.what());
    }
  }
  std::printf("RESULT: %s (%d of %d checks failed)\n", g_failures ? "FAIL" : "PASS", g_failures, g_checks);
  powerOff();
  return 0;
}
