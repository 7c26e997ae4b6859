// One HID interface of the machine as a HID device of the registry, over its hidraw node.
//
// The node is opened once while any client of this process has the device open. Between
// programs, access is settled with an advisory lock on the node: a shared open takes a shared
// lock and a seizing open an exclusive one, so an open is refused with kIOReturnExclusiveAccess
// while another program has seized the device, and seizing is refused while another program has
// it open.
//
// A thread of its own reads the input reports. Each report goes to the clients' report callbacks
// as it was read (the report id byte first where the device uses report ids); its elements take
// their new values, and element events go to the started queues: every report for a byte buffer,
// otherwise when the value changed. Output and feature reports are written with the report id in
// front (0 where the device uses none); a feature report goes only whole, so one longer than
// HIDIOCSFEATURE can carry (kMaxFeatureReportBytes with its id byte) is refused. Setting an output element writes its report at once; a
// committed transaction writes each report it touched once, in the order of its elements. An
// element reads the value of the last report that carried it.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/iokit/HIDDriver.h"
#include "platform/linux/iokit/ReportDescriptor.h"
#include "platform/linux/iokit/SysfsTree.h"

namespace linuxiokit {

// The longest feature report, its report id byte included: HIDIOCSFEATURE's size field has 14 bits.
constexpr size_t kMaxFeatureReportBytes = 16383;

// Opens a listed node for reading and writing; answers the descriptor or -errno. Tests stand a
// socket in for the node.
using DeviceOpener = std::function<int(const HidrawNode& node)>;
// Opens a device node by its name, for reading and writing, without a check; the descriptor or -errno.
int openDeviceNode(const std::string& devnode);
// Opens the listed node and checks that what it opened is still the device listed: the node's
// device number is the one the listed node's folder gives now (a folder that goes with its
// device, so a later device on the same name has another), and HIDIOCGRAWINFO tells the listed
// bus, vendor and product. Anything else is another device (or none): -ENODEV, said in the
// system log.
int openListedNode(const HidrawNode& node);

class HidrawDevice : public iokit::HIDDriver, public std::enable_shared_from_this<HidrawDevice> {
 public:
  HidrawDevice(HidrawNode node, ReportDescriptor descriptor, DeviceOpener opener);
  ~HidrawDevice() override;

  const std::string& devnode() const { return m_node.devnode; }
  const ReportDescriptor& descriptor() const { return m_descriptor; }

 protected:
  iokit::IOReturn open(uint32_t options) override;
  void close() override;
  iokit::IOReturn setReport(iokit::HIDReportType type, uint32_t reportID, const std::vector<uint8_t>& report,
                            foundation::Clock::duration timeout) override;
  iokit::IOReturn getElementValue(uint32_t cookie, iokit::HIDEvent& event) override;
  iokit::IOReturn setElementValue(const iokit::HIDEvent& event) override;
  iokit::IOReturn commit(std::vector<iokit::HIDEvent>& values, foundation::Clock::duration timeout) override;
  void terminated() override;

 private:
  // The open node and the reading thread's wake-up; closed when the last user lets go.
  struct Channel;

  std::shared_ptr<Channel> channel() const;
  void stopReading(std::shared_ptr<Channel> channel);
  static void readLoop(std::weak_ptr<HidrawDevice> self, std::shared_ptr<Channel> channel);
  void takeInputReport(const uint8_t* bytes, size_t size);
  iokit::IOReturn write(iokit::HIDReportType type, uint8_t id, const std::vector<uint8_t>& payload,
                        foundation::Clock::duration timeout);
  // The report of an output or feature element, built from the values its elements hold now.
  std::vector<uint8_t> buildReport(iokit::HIDReportType type, uint8_t id);
  iokit::IOReturn sendElements(const std::vector<iokit::HIDEvent>& values, foundation::Clock::duration timeout);

  const HidrawNode m_node;
  const ReportDescriptor m_descriptor;
  const DeviceOpener m_opener;

  mutable std::mutex m_lock;
  std::shared_ptr<Channel> m_channel;
  int m_opens = 0;
  bool m_gone = false;

  std::mutex m_valuesLock;
  std::map<uint32_t, iokit::HIDEvent> m_values;  // cookie -> the element's value now
};

}  // namespace linuxiokit
