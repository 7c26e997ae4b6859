/*
 * Reads a sysfs tree and turns its links, folders and short text files into plain records.
 * hidInterfaces() and usbSoundCards() both list a folder of class links, resolve each link to its
 * real folder, drop what lies outside the root, and climb from the interface folder with
 * usbDeviceAbove() to find the USB device. The object keeps only the root path, so each call reads
 * the files anew. Text that is absent or malformed comes back from the small parsers as empty or
 * nullopt, and the callers then skip the entry or leave a field at its default.
 */
#include "platform/linux/iokit/SysfsTree.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <system_error>
#include <tuple>

namespace linuxiokit {

namespace fs = std::filesystem;

namespace {

// Report descriptors are at most 4096 bytes in the kernel; anything longer is not one.
constexpr size_t kMaxDescriptorBytes = 4096;

// Splits each line at its first '=', so a value may itself contain '='. Lines without one are
// dropped and a repeated key keeps its last value. A folder with no readable uevent gives an empty
// map, which callers can't tell from an empty file.
std::map<std::string, std::string> readUevent(const fs::path& folder) {
  std::map<std::string, std::string> values;
  std::ifstream in(folder / "uevent");
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// The whole text has to be a number: "12ab" in base 10 stops after 2 of 4 characters and gives
// none. The range check is needed where unsigned long has 64 bits; stoul() reports a text without
// digits, or one too large for it, by throwing.
std::optional<uint32_t> parseNumber(const std::string& text, int base) {
  if (text.empty()) return std::nullopt;
  try {
    size_t used = 0;
    const unsigned long value = std::stoul(text, &used, base);
    if (used != text.size() || value > 0xFFFFFFFFul) return std::nullopt;
    return uint32_t(value);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// "2.1.4" -> {2, 1, 4}; none for anything else.
std::optional<std::vector<uint32_t>> parsePorts(const std::string& text) {
  std::vector<uint32_t> ports;
  std::stringstream in(text);
  // An empty part, as in "2..1", fails in parseNumber() and rejects the whole path.
  for (std::string part; std::getline(in, part, '.');) {
    const auto port = parseNumber(part, 10);
    if (!port) return std::nullopt;
    ports.push_back(*port);
  }
  if (ports.empty()) return std::nullopt;
  return ports;
}

// Class entries are symbolic links, and the callers' steps with parent_path() only make sense on
// the real folder. A path that doesn't exist or can't be resolved comes back empty.
fs::path resolvedPath(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::canonical(path, error);
  return error ? fs::path() : resolved;
}

std::vector<fs::path> entries(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code error;
  // The error code forms of the constructor and of increment() keep a folder that is missing or
  // vanishes midway from throwing; the list then holds what was read so far.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) out.push_back(it->path());
  // Sorted as text, so the result doesn't depend on directory order, but hidraw10 comes before
  // hidraw2.
  std::sort(out.begin(), out.end());
  return out;
}

// HID_ID is "bus:vendor:product" in hexadecimal ("0003:00001234:00000408").
bool parseHidID(const std::string& text, uint32_t& bus, uint16_t& vendor, uint16_t& product) {
  const auto first = text.find(':');
  const auto second = first == std::string::npos ? first : text.find(':', first + 1);
  if (second == std::string::npos) return false;
  // For "0003:00001234:00000408" the colons are at 4 and 13, so the vendor is the 8 characters
  // from 5. The outputs are written only once all three parts have parsed; vendor and product keep
  // their low 16 bits.
  const auto b = parseNumber(text.substr(0, first), 16);
  const auto v = parseNumber(text.substr(first + 1, second - first - 1), 16);
  const auto p = parseNumber(text.substr(second + 1), 16);
  if (!b || !v || !p) return false;
  bus = *b;
  vendor = uint16_t(*v);
  product = uint16_t(*p);
  return true;
}

std::optional<std::pair<uint32_t, uint32_t>> deviceNumberIn(const std::map<std::string, std::string>& uevent) {
  const auto major = uevent.find("MAJOR"), minor = uevent.find("MINOR");
  if (major == uevent.end() || minor == uevent.end()) return std::nullopt;
  const auto ma = parseNumber(major->second, 10), mi = parseNumber(minor->second, 10);
  if (!ma || !mi) return std::nullopt;
  return std::pair{*ma, *mi};
}

}  // namespace

std::optional<std::pair<uint32_t, uint32_t>> deviceNumberOf(const fs::path& nodeFolder) {
  return deviceNumberIn(readUevent(nodeFolder));
}

std::string readAttribute(const fs::path& file) {
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// One nibble per port, from bit 20 down: bus 1 with ports 2.1.4 gives 0x01214000. Six ports use up
// the shifts 20 to 0; a seventh would shift by a negative amount. Callers take 0 to mean no
// location.
uint32_t locationIDFor(uint32_t bus, const std::vector<uint32_t>& ports) {
  if (bus > 0xFF || ports.size() > 6) return 0;
  uint32_t location = bus << 24;
  int shift = 20;
  for (uint32_t port : ports) {
    if (port > 0xF) return 0;
    location |= port << shift;
    shift -= 4;
  }
  return location;
}

std::optional<uint32_t> locationIDFromPhys(const std::string& phys) {
  // usb-<controller>-<ports>/input<n>: the port path follows the last '-' before the '/'.
  if (phys.rfind("usb-", 0) != 0) return std::nullopt;
  const auto slash = phys.find('/');
  // Without a '/', slash is npos and substr() takes the whole text. "usb-0000:00:14.0-2.1/input0"
  // leaves "2.1" after the last dash, hence 0x00210000.
  const std::string head = phys.substr(0, slash);
  const auto dash = head.rfind('-');
  // The dash of "usb-" itself is at 3; finding only that one means no controller part, as in
  // "usb-2.1".
  if (dash == std::string::npos || dash < 4) return std::nullopt;
  const auto ports = parsePorts(head.substr(dash + 1));
  if (!ports) return std::nullopt;
  const uint32_t location = locationIDFor(0, *ports);
  if (location == 0) return std::nullopt;
  return location;
}

// Compares whole path components, so "/sys2" isn't inside "/sys". The comparison is literal: the
// path must already be canonical, as resolvedPath() gives it. The root itself counts as inside.
bool SysfsTree::inside(const fs::path& path) const {
  const fs::path root = resolvedPath(m_root);
  if (root.empty()) return false;
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p)
    if (p == path.end() || *p != *r) return false;
  return true;
}

std::optional<UsbDeviceInfo> SysfsTree::usbDeviceAbove(const fs::path& path) const {
  // Starts at the folder itself and climbs until it leaves the root; the comparison with
  // parent_path() ends the climb at "/", which is its own parent.
  for (fs::path folder = resolvedPath(path); !folder.empty() && inside(folder) && folder != folder.parent_path();
       folder = folder.parent_path()) {
    // A USB device has a bus number and a port path; its interfaces and the root hubs do not
    // both (a root hub's devpath is "0").
    const auto bus = parseNumber(readAttribute(folder / "busnum"), 10);
    const std::string devpath = readAttribute(folder / "devpath");
    if (!bus || devpath.empty() || !fs::exists(folder / "idVendor")) continue;
    UsbDeviceInfo info;
    info.path = folder;
    info.vendorID = uint16_t(parseNumber(readAttribute(folder / "idVendor"), 16).value_or(0));
    info.productID = uint16_t(parseNumber(readAttribute(folder / "idProduct"), 16).value_or(0));
    info.product = readAttribute(folder / "product");
    info.manufacturer = readAttribute(folder / "manufacturer");
    info.serial = readAttribute(folder / "serial");
    // With a devpath of "0" or one that doesn't parse, the device is still returned, with
    // locationID left at 0.
    if (const auto ports = parsePorts(devpath); ports && devpath != "0") info.locationID = locationIDFor(*bus, *ports);
    return info;
  }
  return std::nullopt;
}

std::vector<HidInterfaceInfo> SysfsTree::hidInterfaces() const {
  std::vector<HidInterfaceInfo> out;
  for (const fs::path& link : entries(m_root / "class" / "hidraw")) {
    const fs::path node = resolvedPath(link);
    if (node.empty() || !inside(node)) continue;
    // hidraw/hidrawN sits in the HID device's folder.
    const fs::path hid = node.parent_path().parent_path();
    HidInterfaceInfo info;
    info.hidPath = hid;
    const auto nodeEvent = readUevent(node);
    const auto devname = nodeEvent.find("DEVNAME");
    info.node.devnode = "/dev/" + (devname != nodeEvent.end() ? devname->second : link.filename().string());

    std::ifstream descriptor(hid / "report_descriptor", std::ios::binary);
    if (!descriptor) continue;
    // Stream buffer iterators copy the raw bytes; formatted reading would skip those that look
    // like white space.
    info.reportDescriptor.assign(std::istreambuf_iterator<char>(descriptor), std::istreambuf_iterator<char>());
    if (info.reportDescriptor.size() > kMaxDescriptorBytes) continue;

    const auto hidEvent = readUevent(hid);
    auto value = [&](const char* key) {
      const auto it = hidEvent.find(key);
      return it == hidEvent.end() ? std::string() : it->second;
    };
    if (!parseHidID(value("HID_ID"), info.node.bus, info.vendorID, info.productID)) continue;
    info.node.folder = node;
    // A node without a number cannot be matched, and so is never opened (openListedNode()).
    if (const auto number = deviceNumberIn(nodeEvent)) std::tie(info.node.major, info.node.minor) = *number;
    // The node keeps the ids from HID_ID. This has to precede the USB branch below, which may
    // replace info's own ids with those of the USB device.
    info.node.vendorID = info.vendorID;
    info.node.productID = info.productID;
    info.name = value("HID_NAME");

    const fs::path interface = hid.parent_path();
    if (const auto number = parseNumber(readAttribute(interface / "bInterfaceNumber"), 16)) info.interfaceNumber = int(*number);
    info.usb = usbDeviceAbove(interface);
    if (info.usb) {
      info.locationID = info.usb->locationID;
      info.vendorID = info.usb->vendorID;
      info.productID = info.usb->productID;
      if (!info.usb->product.empty()) info.name = info.usb->product;
    } else {
      info.locationID = locationIDFromPhys(value("HID_PHYS")).value_or(0);
      // Falls back to the number after "/input", so ".../input3" gives 3; a suffix that isn't a
      // number gives 0.
      if (info.interfaceNumber < 0) {
        const std::string phys = value("HID_PHYS");
        const auto input = phys.rfind("/input");
        if (input != std::string::npos) info.interfaceNumber = int(parseNumber(phys.substr(input + 6), 10).value_or(0));
      }
    }
    out.push_back(std::move(info));
  }
  return out;
}

std::vector<SoundCardInfo> SysfsTree::usbSoundCards() const {
  std::vector<SoundCardInfo> out;
  for (const fs::path& link : entries(m_root / "class" / "sound")) {
    const std::string name = link.filename().string();
    // The class folder lists other sound nodes too. "card1" leaves "1" to parse, while a name with
    // anything but a number after "card" is dropped below.
    if (name.rfind("card", 0) != 0) continue;
    const auto number = parseNumber(name.substr(4), 10);
    const fs::path card = resolvedPath(link);
    if (!number || card.empty() || !inside(card)) continue;
    // cardN sits in sound/ of the USB interface.
    const fs::path interface = card.parent_path().parent_path();
    const auto usb = usbDeviceAbove(interface);
    if (!usb) continue;
    SoundCardInfo info;
    info.path = card;
    info.usbDevice = usb->path;
    info.number = int(*number);
    if (const auto n = parseNumber(readAttribute(interface / "bInterfaceNumber"), 16)) info.interfaceNumber = int(*n);
    const std::string prefix = "pcmC" + std::to_string(*number) + "D";
    for (const fs::path& entry : entries(card)) {
      const std::string pcm = entry.filename().string();
      // For card 1 the prefix is "pcmC1D", and a name such as "pcmC1D0c" needs at least two more
      // characters: the device number and the direction letter.
      if (pcm.rfind(prefix, 0) != 0 || pcm.size() < prefix.size() + 2) continue;
      if (pcm.back() == 'c') info.capture = true;
      if (pcm.back() == 'p') info.playback = true;
    }
    out.push_back(std::move(info));
  }
  return out;
}

}  // namespace linuxiokit
