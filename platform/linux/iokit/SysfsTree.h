// The kernel's device tree as sysfs shows it, read for the HID backend: the hidraw nodes with
// their HID devices and report descriptors, the USB devices above them, and the sound cards of
// those USB devices. The root is "/sys" on a running system; tests lay out a tree of their own.
//
// A USB device's location ("LocationID") is its bus number in the top byte and its port path
// below it, one port per nibble from the top: bus 0x14, ports 2.1 give 0x14210000. A HID device
// that is on no USB device in the tree (a virtual one made through uhid) takes its port path
// from the physical path it declares ("usb-<controller>-2.1/input0") and bus 0.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace linuxiokit {

struct UsbDeviceInfo {
  std::filesystem::path path;  // the USB device's folder in the tree (canonical)
  uint16_t vendorID = 0;
  uint16_t productID = 0;
  std::string product;
  std::string manufacturer;
  std::string serial;
  uint32_t locationID = 0;
};

// A hidraw node as the tree listed it. A node's name passes to the next device once its device
// is unplugged, so an open of the name is checked against the rest (openListedNode()).
struct HidrawNode {
  std::string devnode;           // "/dev/hidraw3"
  std::filesystem::path folder;  // the node's folder in the tree (canonical): .../hidraw/hidraw3
  uint32_t major = 0;            // its device number
  uint32_t minor = 0;
  uint32_t bus = 0;  // the HID device's bus, vendor and product (HID_ID), as HIDIOCGRAWINFO tells them
  uint16_t vendorID = 0;
  uint16_t productID = 0;
};

struct HidInterfaceInfo {
  std::filesystem::path hidPath;  // the HID device's folder (canonical); one per hidraw node
  HidrawNode node;
  std::vector<uint8_t> reportDescriptor;
  uint16_t vendorID = 0;
  uint16_t productID = 0;
  std::string name;  // the HID device's name ("Maker Product")
  uint32_t locationID = 0;
  int interfaceNumber = -1;  // the USB interface, where there is one
  std::optional<UsbDeviceInfo> usb;
};

struct SoundCardInfo {
  std::filesystem::path path;       // the card's folder (canonical)
  std::filesystem::path usbDevice;  // the USB device it belongs to (canonical)
  int number = -1;
  int interfaceNumber = -1;
  bool capture = false;   // has a capture PCM
  bool playback = false;  // has a playback PCM
};

// 0 when the bus or a port cannot be written in the form (bus above 255, a port above 15, more
// than six ports).
uint32_t locationIDFor(uint32_t bus, const std::vector<uint32_t>& ports);
// The location a HID device's physical path ("usb-0000:00:14.0-2.1/input0") names, with bus 0.
std::optional<uint32_t> locationIDFromPhys(const std::string& phys);

class SysfsTree {
 public:
  explicit SysfsTree(std::filesystem::path root = "/sys") : m_root(std::move(root)) {}
  const std::filesystem::path& root() const { return m_root; }

  // Every hidraw node whose HID device can be read (report descriptor and ids), by node name.
  std::vector<HidInterfaceInfo> hidInterfaces() const;
  // Every sound card that sits on a USB device.
  std::vector<SoundCardInfo> usbSoundCards() const;
  // The USB device at or above a folder of the tree; none when there is none.
  std::optional<UsbDeviceInfo> usbDeviceAbove(const std::filesystem::path& path) const;

 private:
  bool inside(const std::filesystem::path& path) const;

  std::filesystem::path m_root;
};

// Reads a small attribute file, without its trailing newline; empty when it cannot be read.
std::string readAttribute(const std::filesystem::path& file);

// The device number a node's folder gives now (its uevent's MAJOR and MINOR); none when the
// folder is gone or says none.
std::optional<std::pair<uint32_t, uint32_t>> deviceNumberOf(const std::filesystem::path& nodeFolder);

}  // namespace linuxiokit
