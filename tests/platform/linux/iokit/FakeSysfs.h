// A made-up device tree laid out as sysfs shows one, for the HID backend's tests: USB devices
// below a PCI controller, their HID interfaces with hidraw nodes and report descriptors, their
// sound cards, and HID devices made through uhid. The class folders hold relative links into the
// device folders, as in sysfs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kavro::test {

// Builds folders, attribute files and symlinks under a root directory, so that code reading a
// device tree can be pointed there. The folder answered by addUsbDevice is what the HID interface
// and sound card methods build in, and a HID interface reads its identity back from the files
// there. Both kinds of HID device end in addHid, which numbers the node and links it into its
// class folder. The class announces no change: a reader sees devices come and go when it scans
// again.
class FakeSysfs {
 public:
  explicit FakeSysfs(std::filesystem::path root) : m_root(std::move(root)) {
    namespace fs = std::filesystem;
    // Both class folders exist even without devices, because remove() iterates them and
    // directory_iterator throws on a missing folder.
    fs::create_directories(m_root / "class" / "hidraw");
    fs::create_directories(m_root / "class" / "sound");
  }
  const std::filesystem::path& root() const { return m_root; }

  // A USB device at the port path on the bus (its root hub made when missing); answers its folder.
  std::filesystem::path addUsbDevice(uint32_t bus, const std::vector<uint32_t>& ports, uint16_t vendor, uint16_t product,
                                     const std::string& name, const std::string& manufacturer = "KAVRO") {
    namespace fs = std::filesystem;
    const fs::path hub = m_root / "devices" / "pci0000:00" / "0000:00:14.0" / ("usb" + std::to_string(bus));
    // Devices on the same bus share one hub, so its files are written for the first of them only.
    if (!fs::exists(hub)) {
      fs::create_directories(hub);
      write(hub / "busnum", std::to_string(bus));
      write(hub / "devpath", "0");
      write(hub / "idVendor", "1d6b");
      write(hub / "idProduct", "0002");
    }
    std::string portPath;
    for (uint32_t port : ports) portPath += (portPath.empty() ? "" : ".") + std::to_string(port);
    fs::path device = hub;
    std::string name_ = std::to_string(bus) + "-";
    // Each port adds one folder level whose name repeats the ports so far: bus 20 with ports {2,
    // 1} gives usb20/20-2/20-2.1 and the devpath "2.1". The folder 20-2 in between gets no
    // attribute files here.
    for (size_t i = 0; i < ports.size(); ++i) {
      name_ += (i ? "." : "") + std::to_string(ports[i]);
      device /= name_;
    }
    fs::create_directories(device);
    write(device / "busnum", std::to_string(bus));
    write(device / "devpath", portPath);
    write(device / "idVendor", hex4(vendor));
    write(device / "idProduct", hex4(product));
    write(device / "product", name);
    write(device / "manufacturer", manufacturer);
    return device;
  }

  // A HID interface of the USB device with its hidraw node; answers the node's path ("/dev/hidrawN").
  std::string addHidInterface(const std::filesystem::path& usbDevice, int interfaceNumber,
                              const std::vector<uint8_t>& descriptor) {
    namespace fs = std::filesystem;
    // Interface 3 of the device 20-1 becomes the folder 20-1:1.3.
    const fs::path interface = usbDevice / (usbDevice.filename().string() + ":1." + std::to_string(interfaceNumber));
    fs::create_directories(interface);
    write(interface / "bInterfaceNumber", hex2(interfaceNumber));
    write(interface / "bInterfaceClass", "03");
    const std::string vendor = read(usbDevice / "idVendor"), product = read(usbDevice / "idProduct");
    // The sequence number, shared with the uhid devices, keeps two interfaces of the same vendor
    // and product apart: 0003:1234:0408.0001, then .0002.
    const fs::path hid = interface / ("0003:" + upper(vendor) + ":" + upper(product) + "." + hex4(++m_hidSequence));
    const std::string phys = "usb-0000:00:14.0-" + read(usbDevice / "devpath") + "/input" + std::to_string(interfaceNumber);
    return addHid(hid, "0003:0000" + upper(vendor) + ":0000" + upper(product), read(usbDevice / "product"), phys, descriptor);
  }

  // A HID device made through uhid (on no USB device).
  std::string addUhidDevice(uint16_t vendor, uint16_t product, const std::string& name, const std::string& phys,
                            const std::vector<uint8_t>& descriptor) {
    // No USB device folder lies above this one, so identity and physical path come from the caller
    // instead of being read back.
    const auto hid = m_root / "devices" / "virtual" / "misc" / "uhid" /
                     ("0003:" + upper(hex4(vendor)) + ":" + upper(hex4(product)) + "." + hex4(++m_hidSequence));
    return addHid(hid, "0003:0000" + upper(hex4(vendor)) + ":0000" + upper(hex4(product)), name, phys, descriptor);
  }

  // A sound card on an audio interface of the USB device.
  void addSoundCard(const std::filesystem::path& usbDevice, int interfaceNumber, int card, bool capture, bool playback) {
    namespace fs = std::filesystem;
    const fs::path interface = usbDevice / (usbDevice.filename().string() + ":1." + std::to_string(interfaceNumber));
    fs::create_directories(interface);
    write(interface / "bInterfaceNumber", hex2(interfaceNumber));
    write(interface / "bInterfaceClass", "01");
    const fs::path folder = interface / "sound" / ("card" + std::to_string(card));
    fs::create_directories(folder);
    write(folder / "number", std::to_string(card));
    // Card 1 gets pcmC1D0c for capture and pcmC1D0p for playback; a direction not asked for has no
    // folder.
    const std::string pcm = "pcmC" + std::to_string(card) + "D0";
    if (capture) fs::create_directories(folder / (pcm + "c"));
    if (playback) fs::create_directories(folder / (pcm + "p"));
    // create_symlink throws when the link exists, so a card number can be used by only one card at
    // a time.
    link(m_root / "class" / "sound" / ("card" + std::to_string(card)), folder);
  }

  // Unplugs: the folder goes, with every class link that led into it.
  void remove(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    for (const char* cls : {"hidraw", "sound"}) {
      for (const auto& entry : fs::directory_iterator(m_root / "class" / cls)) {
        std::error_code error;
        const fs::path target = fs::canonical(entry.path(), error);
        // Links go before the folder does: canonical(folder) needs it to exist. A link that no
        // longer resolves is removed too.
        if (error || target.string().rfind(fs::canonical(folder).string(), 0) == 0) fs::remove(entry.path());
      }
    }
    fs::remove_all(folder);
  }

 private:
  std::string addHid(const std::filesystem::path& hid, const std::string& id, const std::string& name,
                     const std::string& phys, const std::vector<uint8_t>& descriptor) {
    namespace fs = std::filesystem;
    // Numbers are not reused after remove(), so a device plugged in again gets a new node name.
    const std::string node = "hidraw" + std::to_string(m_nextNode++);
    fs::create_directories(hid / "hidraw" / node);
    // Written directly rather than through write(), whose newline would add a byte to the
    // descriptor.
    std::ofstream(hid / "report_descriptor", std::ios::binary)
        .write(reinterpret_cast<const char*>(descriptor.data()), std::streamsize(descriptor.size()));
    write(hid / "uevent", "DRIVER=hid-generic\nHID_ID=" + id + "\nHID_NAME=" + name + "\nHID_PHYS=" + phys + "\nHID_UNIQ=\n");
    // The counter has already moved on, hence the minus one: hidraw0 has minor 0.
    write(hid / "hidraw" / node / "uevent", "MAJOR=240\nMINOR=" + std::to_string(m_nextNode - 1) + "\nDEVNAME=" + node + "\n");
    link(m_root / "class" / "hidraw" / node, hid / "hidraw" / node);
    return "/dev/" + node;
  }
  void link(const std::filesystem::path& at, const std::filesystem::path& target) {
    // A relative link is resolved from the folder holding it, so the target is computed from the
    // parent of the link, giving ../../devices/... for a class entry.
    std::filesystem::create_symlink(std::filesystem::relative(target, at.parent_path()), at);
  }
  static void write(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text << "\n"; }
  // Takes the first line without the newline write() added; a missing file gives an empty string.
  static std::string read(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    return text;
  }
  static std::string hex4(uint32_t v) {
    char t[8];
    std::snprintf(t, sizeof t, "%04x", v & 0xFFFF);
    return t;
  }
  static std::string hex2(uint32_t v) {
    char t[4];
    std::snprintf(t, sizeof t, "%02x", v & 0xFF);
    return t;
  }
  static std::string upper(std::string s) {
    // toupper is undefined for negative values other than EOF, which a plain char may hold, hence
    // the cast.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }

  std::filesystem::path m_root;
  int m_nextNode = 0;
  uint32_t m_hidSequence = 0;
};

}  // namespace kavro::test
