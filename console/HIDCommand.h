// The command object of one older display handset. Everything the console asks of the handset
// (display, LEDs, buzzer, volume, firmware query) is queued here as register sets; a sender
// thread writes them as 16-byte output reports, waits for the microcontroller's acknowledgement
// and resends; a poller thread reads the input reports, records acknowledgements, assembles the
// firmware version and delivers key codes.
//
// Wire format of an output report: byte 0 and 1 zero, byte 2 register 0 (the command code),
// byte 3 the GPIO byte (0xD0, or 0xDF with the GPIO bits set), bytes 4-6 zero, bytes 7-15
// registers 1 to 9; register 9 carries the sequence index 1 to 15 (0xD0 | index on a bitmap
// head, 0xA0 | index on its follow-on). An input report from the microcontroller starts with
// "Z", carries a report counter in byte 1, the acknowledgement or a data byte in byte 6, the
// command it answers in byte 7 and a key code in byte 13.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/HIDCommandItem.h"
#include "deviceaccess/Private/Sources/P_HIDCommand/P_HIDCommand.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Condition.h"
#include "platform/foundation/Thread.h"

namespace kite2 {

// The protocol's pauses. The defaults are the handset's pace; a benchmark zeroes the pauses to
// measure our own work. The acknowledgement and idle waits are time-outs that end as soon as
// there is something to do, so they stay.
struct HIDCommandTiming {
  foundation::Clock::duration reportSpacing = std::chrono::milliseconds(9);
  foundation::Clock::duration acknowledgementLook = std::chrono::microseconds(500);
  int acknowledgementLooks = 31;
  foundation::Clock::duration senderIdle = std::chrono::milliseconds(1);
  foundation::Clock::duration pollerAfterReport = std::chrono::microseconds(200);
  foundation::Clock::duration pollerIdle = std::chrono::milliseconds(2);
  bool groupPause = true;  // the process-wide HidThreadSleep after each group

  static HIDCommandTiming zeroed() {
    HIDCommandTiming timing;
    timing.reportSpacing = foundation::Clock::duration::zero();
    timing.pollerAfterReport = foundation::Clock::duration::zero();
    timing.pollerIdle = foundation::Clock::duration::zero();
    timing.groupPause = false;
    return timing;
  }
};

class HIDCommand : public vardausb::P_HIDCommand {
 public:
  // Keys reach the target as the code shifted left by 8; 0x9A00 while a ring command is the last
  // one sent; 0xFF00 when the firmware version became known. Called on the poller thread.
  using KeySelector = std::function<void(const std::any& refcon, uint16_t key)>;

  static constexpr size_t kReportSize = 16;
  static constexpr size_t kInputReportUsed = 15;  // the bytes of an input report that carry something
  static constexpr uint8_t kAccepted = '[';
  static constexpr uint8_t kRejected = '\\';
  static constexpr uint8_t kMicrocontrollerReport = 'Z';
  static constexpr uint16_t kRingNotice = 0x9A00;
  static constexpr uint16_t kFirmwareNotice = 0xFF00;
  static constexpr int kResends = 5;

  using Timing = HIDCommandTiming;

  explicit HIDCommand(Timing timing = Timing{}) : m_timing(timing) {}
  ~HIDCommand() override;

  bool initWithDeviceRef(uint32_t deviceRef) override;

  // Opens the device, starts the poller and the sender when it opened, and queues the firmware
  // query; answers whether the device opened.
  bool start(KeySelector selector, std::any refcon = {});
  // Ends and joins both threads, then releases the queue and closes the device.
  void stop() override;

  void sendGeneralCommand(uint8_t code, uint8_t gpio0, uint8_t gpio1);
  void sendVolumeCommand(uint8_t level);
  void sendBuzzerDataCommand(uint8_t data1, uint8_t data2, uint8_t data3, uint8_t data4, uint8_t data5);
  void sendClearCommand(uint8_t page, uint8_t startCol, uint8_t colCount);
  void sendBigAsciiCommand(char character, uint8_t startPage, uint8_t startCol, bool invert);
  void sendASCIICommand(const uint8_t* text, int count, uint8_t startPage, uint8_t startCol, bool invert);
  void sendBitmapCommand(const uint8_t* bytes, int count, uint8_t startPage, uint8_t startCol);
  // Drops the queued display groups (a new screen replaces them); other commands stay.
  void clearHidCmd();

  void fwVersionProcessor();
  std::optional<std::string> fwVersion() const;
  void convertFwCodeToString(uint16_t code);
  void notifyFwVersionUpdate();

  // Writes one report at once, bypassing the queue.
  iokit::IOReturn sendCommandDataDirectly(uint8_t reg0, uint8_t reg1, uint8_t reg2, uint8_t reg3, uint8_t reg4,
                                          uint8_t reg5, uint8_t reg6, uint8_t reg7, uint8_t reg8, uint8_t reg9,
                                          uint8_t gpio0, uint8_t gpio1);

  // Items waiting in the queue (the group in flight included).
  size_t queuedCommandCount() const;
  // Waits until the queue is empty (its last group sent and acknowledged, dropped or cleared) or
  // the deadline passes; whether it is empty. Returns as the queue empties, for a caller that
  // would otherwise look at the count again and again.
  bool waitUntilQueueEmpty(foundation::Clock::time_point deadline);
  bool threadsRunning() const { return m_sender.joinable() || m_poller.joinable(); }

  // Process-wide pause of the sender after each group, in microseconds.
  static void setHidThreadSleep(int64_t microseconds) { s_hidThreadSleep.store(microseconds); }
  static int64_t hidThreadSleep() { return s_hidThreadSleep.load(); }

 private:
  using Item = std::shared_ptr<HIDCommandItem>;

  // Appends one group, giving each item its sequence index in queue order: register 9 holds
  // the index's high nibble (0, 0xD0 or 0xA0) on the way in.
  void enqueue(std::vector<HIDCommandItem> group);
  // The next sequence index (1 to 15, then 1 again); taken with the queue's lock held, so that
  // indexes follow the queue's order.
  uint8_t getLCMCmdIndex();
  void processHIDcmdThread();
  void pollingKeyThreadProcess();
  void pollerRest(bool drained);
  // The first of the poller's looks, every pollerIdle from lastLook, at or after `at`.
  foundation::Clock::time_point nextLook(foundation::Clock::time_point lastLook, foundation::Clock::time_point at) const;
  void handleReport();
  void recordAcknowledgement(uint8_t value);
  void sendKey(uint16_t key);

  const Timing m_timing;

  mutable std::mutex critical_section;  // guards m_cmdQueue and m_cmdIndex
  std::deque<Item> m_cmdQueue;
  foundation::Condition m_queueChanged;  // work for the sender (a group queued, stop())
  foundation::Condition m_queueEmptied;
  uint8_t m_cmdIndex = 1;

  std::atomic<bool> hidThreadGo{false};
  foundation::Thread m_sender;
  foundation::Thread m_poller;

  // Written by the poller, read by the sender.
  std::mutex m_ackLock;
  foundation::Condition m_ackChanged;
  uint8_t m_HidCheckSum = 0;
  std::atomic<uint8_t> m_lastCmd{0};

  // Set by the input queue when a report arrives (and woken by stop()), so that an idle poller
  // sleeps until there is something to read rather than looking every few milliseconds.
  std::mutex m_arrivalLock;
  foundation::Condition m_arrivalChanged;
  bool m_reportArrived = false;
  bool m_pollerResting = false;
  foundation::Clock::time_point m_lastLook{};  // of the resting poller

  // Poller state.
  uint8_t m_runingCode = 4;
  std::array<uint8_t, kReportSize> m_hidReportIn{};
  int m_count = 0;

  KeySelector m_keySelector;
  std::any m_keyRefcon;

  mutable std::mutex m_fwLock;
  std::optional<std::string> m_fwVersion;
  uint16_t m_nFWCode1 = 0;
  bool m_getHiFWversion = false;
  bool m_getLoFWversion = false;

  // Process-wide, as only the active handset's threads use them.
  static inline std::atomic<int64_t> s_hidThreadSleep{100};
  static inline std::atomic<uint16_t> s_waitIndex{0};
  static inline std::atomic<uint8_t> s_gpioBit{0};
};

}  // namespace kite2
