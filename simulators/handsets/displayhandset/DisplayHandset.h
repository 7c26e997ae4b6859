// The older display handset as its microcontroller behaves behind the audio chip's consumer
// control interface, on the shared handset frame: a USB device with one HID service (consumer
// page 12, usage 1) whose 16-byte output reports carry register sets, and whose input reports
// ("Z", a report counter, an acknowledgement or data byte, the command answered, a key code)
// answer them; and its USB audio device, named "kite.2" (some units "kite.2 ", with a trailing
// blank), 1 input and 2 output channels.
//
// The model decodes single reports and groups (text heads with their follow-ons, bitmap heads
// with theirs), checks each checksum and the sequence index cycle (a resent group repeats its
// indexes), acknowledges each complete group once with "[" (or "\" on a bad checksum), answers
// the firmware query, reports keys, and keeps its display, buzzer, LED and volume level.
// A head may skip indexes (the host drops queued commands before they go out, and their indexes
// with them); within a group the indexes follow each other.
// Faults for tests: reject, stay silent, acknowledge late, repeat the report counter, send
// reports that do not come from the microcontroller, answer a bitmap with the wrong index,
// answer with a byte that is no acknowledgement.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Condition.h"
#include "platform/foundation/Thread.h"
#include "platform/sim/iokit/HIDDevice.h"
#include "simulators/handsets/displayhandset/DisplayModel.h"
#include "simulators/handsets/frame/SimulatedHandset.h"

namespace displayhandset {

// The handset's USB product id; its vendor id is the maker's (foundation::usbVendorID()).
constexpr uint16_t kProductID = 0x0E21;
// Element cookies of the consumer input and output elements (128 bits each).
constexpr uint32_t kInputCookie = 3;
constexpr uint32_t kOutputCookie = 4;

using Report = std::array<uint8_t, 16>;

enum class Fault {
  None,
  Reject,         // answer every complete group with "\"
  Silent,         // answer nothing
  Late,           // answer after the fault's delay
  RepeatCounter,  // answer with the report counter of the previous input report
  NotFromController,  // answers whose first byte is not "Z"
  WrongIndex,     // a bitmap answered with the index after its own
  NotAnAcknowledgement,  // the acknowledgement byte is neither "[" nor "\"
};

class DisplayHandset : public handsets::SimulatedHandset {
 public:
  struct Options {
    uint16_t vendorID = 0;  // 0: the maker's
    uint16_t productID = kProductID;
    uint32_t locationID = 0x1A200000;
    std::string product = "kite.2 USB Phone";
    std::string audioName = "kite.2";
    uint8_t firmwareHigh = 12;  // the firmware code the 0x90 and 0x91 queries answer
    uint8_t firmwareLow = 34;
  };

  // Not plugged in yet.
  explicit DisplayHandset(Options options);
  explicit DisplayHandset(uint32_t locationID, std::string audioName = "kite.2");
  // A handset plugged into the simulated registry (and the audio host, when one is installed).
  static std::unique_ptr<DisplayHandset> plug(Options options);
  static std::unique_ptr<DisplayHandset> plug() { return plug(Options{}); }
  ~DisplayHandset() override;

  // The HID service's registry number (0 while unplugged), and the device itself (the last one
  // plugged in).
  uint32_t deviceRef() const;
  sim::HIDDevice& device();

  // A key press as the microcontroller reports it.
  void pressKey(uint32_t code) override;
  // The fault applies to the next `groups` complete groups (-1: until changed).
  void setFault(Fault fault, int groups = -1, foundation::Clock::duration delay = {});
  // The host's writes return this long after the handset has answered them (0: at once).
  void setWriteCompletionDelay(foundation::Clock::duration delay);

  // Every output report received, in order.
  std::vector<Report> receivedReports() const;
  // Groups acknowledged so far (each send of a group counts), and faults seen.
  struct Counters {
    int groups = 0;        // complete groups received, resends included
    int resends = 0;       // groups that repeated the previous group's indexes
    int checksumErrors = 0;
    int indexErrors = 0;
    int strayReports = 0;  // follow-ons without a head, heads that lost their follow-ons
    int answers = 0;       // input reports sent, keys included
  };
  Counters counters() const;

  // Visible state.
  struct State {
    bool ledOn = false;
    bool buzzerOn = false;
    bool previewing = false;
    std::array<uint8_t, 5> ringPattern{};
    int volumeLevel = -1;  // -1 until set
  };
  State state() const;
  DisplayModel display() const;
  // The state in a few lines, then the display as terminal art.
  std::string describe() const;
  std::vector<std::string> visibleState() const override;
  // 0 on success, -1 when the file cannot be written.
  int32_t writePng(const std::filesystem::path& path) const;

 protected:
  void receive(size_t interfaceIndex, const sim::HIDDevice::OutputReport& output) override;
  void powerChanged(bool on) override;

 private:
  struct PendingGroup {
    std::vector<Report> reports;
    int expected = 0;  // reports the group has in all
  };
  struct Answer {
    foundation::Clock::duration delay{};
    Report bytes;
  };
  struct Due {
    foundation::Clock::time_point due;
    Report bytes;
  };

  static handsets::HandsetDescription describeHardware(const Options& options);
  // With m_lock held; a report has one answer at the most, placed in `out`.
  void take(const Report& report, std::optional<Answer>& out);
  void checkIndex(uint8_t index, bool head);
  // Completes m_pending and empties it (keeping its storage for the next group).
  void completePending(std::optional<Answer>& out);
  void complete(const PendingGroup& group, std::optional<Answer>& out);
  bool checksumOK(const PendingGroup& group) const;
  void apply(const PendingGroup& group);
  Report inputReport(uint8_t data, uint8_t echo, uint8_t key);
  void deliver(const Answer& answer);
  void send(const Report& report);
  void answerThread();

  const Options m_options;
  std::shared_ptr<sim::HIDDevice> m_lastDevice;  // keeps device() valid after an unplug

  mutable std::mutex m_lock;
  std::vector<Report> m_received;
  PendingGroup m_pending;
  uint8_t m_lastIndex = 0;
  uint8_t m_lastHeadIndex = 0;
  uint8_t m_counter = 0x10;
  Counters m_counters;
  State m_state;
  DisplayModel m_display;
  Fault m_fault = Fault::None;
  int m_faultGroups = 0;
  foundation::Clock::duration m_faultDelay{};
  foundation::Clock::duration m_writeCompletionDelay{};

  // Late answers wait here for a thread of their own.
  foundation::Condition m_answersChanged;
  std::deque<Due> m_answers;
  bool m_stopping = false;
  foundation::Thread m_answerThread;
};

}  // namespace displayhandset
