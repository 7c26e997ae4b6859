#include "platform/linux/iokit/HidrawHost.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <set>

#include "platform/foundation/SystemLog.h"
#include "platform/iokit/HIDTypes.h"
#include "platform/iokit/IORegistry.h"
#include "platform/linux/iokit/SysfsTree.h"
#include "platform/linux/iokit/UsbAudioJoin.h"

namespace linuxiokit {

namespace fs = std::filesystem;
using foundation::Dictionary;
using foundation::Value;

namespace {

iokit::Service publish(const std::string& className, Dictionary properties, const iokit::Service& parent = {},
                       std::shared_ptr<iokit::HIDDriver> driver = nullptr) {
  return iokit::IORegistry::shared().publish({className, "IOService"}, std::move(properties), parent, std::move(driver));
}

Dictionary usbProperties(const UsbDeviceInfo& usb) {
  Dictionary d{{"VendorID", usb.vendorID},
               {"ProductID", usb.productID},
               {"LocationID", int64_t(usb.locationID)},
               {"USB Product Name", usb.product}};
  if (!usb.manufacturer.empty()) d["USB Vendor Name"] = usb.manufacturer;
  if (!usb.serial.empty()) d["USB Serial Number"] = usb.serial;
  return d;
}

// The interface's descriptor, or an empty one (reports only) when it cannot be parsed.
ReportDescriptor descriptorOf(const HidInterfaceInfo& hid) {
  try {
    return parseReportDescriptor(hid.reportDescriptor);
  } catch (const ReportDescriptorError& e) {
    foundation::systemLog("HID device %s: %s; its reports pass without elements", hid.node.devnode.c_str(), e.what());
    return {};
  }
}

Dictionary hidProperties(const HidInterfaceInfo& hid, const ReportDescriptor& descriptor) {
  Dictionary d{{"VendorID", hid.vendorID},
               {"ProductID", hid.productID},
               {"LocationID", int64_t(hid.locationID)},
               {"Product", hid.name},
               {"PrimaryUsagePage", descriptor.primaryUsagePage},
               {"PrimaryUsage", descriptor.primaryUsage},
               {iokit::kIOHIDElementKey, elementTree(descriptor)},
               {"ReportDescriptor", foundation::Data(hid.reportDescriptor)},
               {"MaxInputReportSize", descriptor.maxReportBytes(iokit::HIDReportType::Input)},
               {"MaxOutputReportSize", descriptor.maxReportBytes(iokit::HIDReportType::Output)},
               {"MaxFeatureReportSize", descriptor.maxReportBytes(iokit::HIDReportType::Feature)},
               {"Transport", "USB"},
               {"DevicePath", hid.node.devnode}};
  if (hid.usb) {
    if (!hid.usb->manufacturer.empty()) d["Manufacturer"] = hid.usb->manufacturer;
    if (!hid.usb->serial.empty()) d["SerialNumber"] = hid.usb->serial;
  }
  return d;
}

}  // namespace

std::unique_ptr<HidrawHost> HidrawHost::start(Options options) {
  std::unique_ptr<HidrawHost> host(new HidrawHost(std::move(options)));
  if (host->m_options.watchHotPlug) {
    host->m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (host->m_wake >= 0) host->m_watcher = std::thread(&HidrawHost::watch, host.get());
  }
  host->rescan();
  return host;
}

HidrawHost::HidrawHost(Options options) : m_options(std::move(options)) {}

HidrawHost::~HidrawHost() {
  if (m_watcher.joinable()) {
    const uint64_t one = 1;
    if (::write(m_wake, &one, sizeof one) < 0) {
      // An eventfd write of 1 cannot fail here.
    }
    m_watcher.join();
  }
  if (m_wake >= 0) ::close(m_wake);
  std::lock_guard lock(m_scanLock);
  for (auto& [path, hid] : m_hids) iokit::IORegistry::shared().terminate(hid.service);
  for (auto& [path, usb] : m_usb) iokit::IORegistry::shared().terminate(usb.service);
  m_hids.clear();
  m_usb.clear();
}

bool HidrawHost::isWatching() const { return m_watching; }

void HidrawHost::rescan() {
  // Looks are taken one at a time, so that an older look never undoes a newer one.
  std::lock_guard lock(m_scanLock);
  const SysfsTree tree(m_options.sysfsRoot);
  const auto hids = tree.hidInterfaces();
  const auto cards = tree.usbSoundCards();
  auto& registry = iokit::IORegistry::shared();

  // What went: HID interfaces first, then USB devices without any left.
  std::set<fs::path> hidPaths, usbPaths;
  for (const auto& hid : hids) {
    hidPaths.insert(hid.hidPath);
    if (hid.usb) usbPaths.insert(hid.usb->path);
  }
  for (auto it = m_hids.begin(); it != m_hids.end();) {
    if (hidPaths.contains(it->first)) {
      ++it;
      continue;
    }
    registry.terminate(it->second.service);
    it = m_hids.erase(it);
  }
  for (auto it = m_usb.begin(); it != m_usb.end();) {
    if (usbPaths.contains(it->first)) {
      ++it;
      continue;
    }
    registry.terminate(it->second.service);  // with its audio function
    it = m_usb.erase(it);
  }

  // What came: USB devices, their audio functions, then their HID interfaces.
  for (const auto& hid : hids) {
    if (!hid.usb || m_usb.contains(hid.usb->path)) continue;
    UsbEntry entry;
    entry.service = publish("IOUSBDevice", usbProperties(*hid.usb));
    entry.locationID = hid.usb->locationID;
    m_usb.emplace(hid.usb->path, std::move(entry));
  }
  const AudioDeviceFinder& find = m_options.audioDevices ? m_options.audioDevices : AudioDeviceFinder(findUsbAudioDevice);
  for (auto& [path, usb] : m_usb) {
    std::set<fs::path> present;
    for (const auto& card : cards) {
      if (card.usbDevice != path) continue;
      present.insert(card.path);
      // One engine per direction of the card, as the audio system shows a device per direction.
      auto published = usb.audio.find(card.path);
      if (published == usb.audio.end()) {
        AudioEntry audio;
        audio.input = card.capture;
        audio.interface = publish("IOUSBInterface", {{"locationID", int64_t(usb.locationID)}}, usb.service);
        Dictionary engine{{"ALSACard", card.number}};
        audio.engine = publish("IOAudioEngine", std::move(engine), audio.interface);
        if (card.capture) publish("IOAudioStream", {{"IOAudioStreamDirection", 1}}, audio.engine);
        if (card.playback) publish("IOAudioStream", {{"IOAudioStreamDirection", 0}}, audio.engine);
        published = usb.audio.emplace(card.path, std::move(audio)).first;
      }
      // The audio system may show the device only after the USB device: asked at every look.
      const bool input = card.capture;
      std::optional<std::string> uid = find(usb.locationID, input);
      if (!uid && card.playback) uid = find(usb.locationID, false);
      if (uid && published->second.engine.property("IOAudioEngineGlobalUniqueID").stringValue() != *uid)
        registry.setProperty(published->second.engine, "IOAudioEngineGlobalUniqueID", *uid);
    }
    for (auto it = usb.audio.begin(); it != usb.audio.end();) {
      if (present.contains(it->first)) {
        ++it;
        continue;
      }
      registry.terminate(it->second.interface);
      it = usb.audio.erase(it);
    }
  }
  for (const auto& hid : hids) {
    if (m_hids.contains(hid.hidPath)) continue;
    ReportDescriptor descriptor = descriptorOf(hid);
    Dictionary properties = hidProperties(hid, descriptor);
    auto device = std::make_shared<HidrawDevice>(hid.node, std::move(descriptor), m_options.opener);
    const iokit::Service parent = hid.usb ? m_usb.at(hid.usb->path).service : iokit::Service();
    HidEntry entry;
    entry.service = publish(iokit::kIOHIDDeviceClass, std::move(properties), parent, device);
    entry.usbDevice = hid.usb ? hid.usb->path : fs::path();
    m_hids.emplace(hid.hidPath, std::move(entry));
  }
}

void HidrawHost::watch() {
  udev* context = udev_new();
  // udev's events come once its rules have run (the node's access rights set); without a udev
  // daemon (a bare system) the kernel's own events are all there is.
  const bool udevRuns = ::access("/run/udev/control", F_OK) == 0;
  udev_monitor* monitor = context ? udev_monitor_new_from_netlink(context, udevRuns ? "udev" : "kernel") : nullptr;
  if (monitor) {
    udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr);
    udev_monitor_filter_add_match_subsystem_devtype(monitor, "sound", nullptr);
    udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device");
    if (udev_monitor_enable_receiving(monitor) < 0) monitor = udev_monitor_unref(monitor);
  }
  if (!monitor) {
    foundation::systemLog("HID devices: no hot-plug events from udev or the kernel; only devices present at start are seen");
    if (context) udev_unref(context);
    return;
  }
  m_watching = true;
  // The first look ran while the monitor was being set up: look again now that every change is
  // heard, so a device plugged in meanwhile is not missed until the next event.
  rescan();
  const int fd = udev_monitor_get_fd(monitor);
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents & POLLIN) break;
    if (!(fds[0].revents & POLLIN)) continue;
    // Take every event waiting, then look once.
    while (udev_device* device = udev_monitor_receive_device(monitor)) udev_device_unref(device);
    rescan();
  }
  udev_monitor_unref(monitor);
  udev_unref(context);
}

}  // namespace linuxiokit
