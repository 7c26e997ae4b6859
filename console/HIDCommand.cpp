#include "console/HIDCommand.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/foundation/ProcessReset.h"

namespace kite2 {

namespace {

constexpr uint8_t kHeadNibble = 0xD0;    // register 9 of a bitmap head
constexpr uint8_t kFollowNibble = 0xA0;  // register 9 of a bitmap follow-on
constexpr uint8_t kTextFollowOn = 0xFF;
constexpr int kMaximumTextCount = 20;
constexpr int kCellBytes = 16;

// A pause of the protocol; a zeroed one (benchmarks) costs nothing, not even a system call.
void pause(foundation::Clock::duration d) {
  if (d > foundation::Clock::duration::zero()) foundation::Clock::sleepFor(d);
}

uint8_t xorOf(std::initializer_list<uint8_t> bytes, uint8_t start = 0) {
  for (uint8_t b : bytes) start ^= b;
  return start;
}

}  // namespace

HIDCommand::~HIDCommand() { stop(); }

bool HIDCommand::initWithDeviceRef(uint32_t deviceRef) {
  static std::once_flag hooked;
  std::call_once(hooked, [] {
    // Between tests the process-wide protocol state starts over, as in a new process.
    foundation::addResetHook([] {
      s_hidThreadSleep = 100;
      s_waitIndex = 0;
      s_gpioBit = 0;
    });
  });
  if (!P_HIDCommand::initWithDeviceRef(deviceRef)) return false;
  m_hidReportIn.fill(0);
  {
    std::lock_guard lock(m_fwLock);
    m_fwVersion.reset();
  }
  hidThreadGo = true;
  return true;
}

bool HIDCommand::start(KeySelector selector, std::any refcon) {
  const bool opened = P_HIDCommand::start();
  m_keySelector = std::move(selector);
  m_keyRefcon = std::move(refcon);
  m_runingCode = 4;
  m_lastCmd = 0;
  {
    std::lock_guard lock(critical_section);
    m_cmdIndex = 1;
    m_cmdQueue.clear();
  }
  setHidThreadSleep(100);
  {
    std::lock_guard lock(m_arrivalLock);
    m_reportArrived = false;
  }
  if (opened && m_recDevice.queue) {
    m_recDevice.queue->setEventCallout([this] {
      std::lock_guard lock(m_arrivalLock);
      m_reportArrived = true;
      // The resting poller is woken right for the look that reads the report.
      if (m_pollerResting) m_arrivalChanged.notifyAllAt(nextLook(m_lastLook, foundation::Clock::now()));
    });
  }
  if (opened) {
    hidThreadGo = true;
    m_poller = foundation::Thread([this] { pollingKeyThreadProcess(); }, "hid poller");
    m_sender = foundation::Thread([this] { processHIDcmdThread(); }, "hid sender");
  }
  fwVersionProcessor();
  return opened;
}

void HIDCommand::stop() {
  hidThreadGo = false;
  {
    std::lock_guard lock(critical_section);
    m_queueChanged.notifyAll();
  }
  {
    std::lock_guard lock(m_ackLock);
    m_ackChanged.notifyAll();
  }
  {
    std::lock_guard lock(m_arrivalLock);
    m_arrivalChanged.notifyAll();
  }
  // Both threads must be out of the queue and the device before either goes away.
  if (m_sender.joinable()) m_sender.join();
  if (m_poller.joinable()) m_poller.join();
  {
    std::lock_guard lock(m_fwLock);
    m_fwVersion.reset();
  }
  {
    std::lock_guard lock(critical_section);
    m_cmdQueue.clear();
    m_queueEmptied.notifyAll();
  }
  // The queue may outlive us (a delivery holds it for a moment): it must not call us any more.
  if (m_recDevice.queue) m_recDevice.queue->setEventCallout({});
  P_HIDCommand::stop();
}

uint8_t HIDCommand::getLCMCmdIndex() {
  const uint8_t index = m_cmdIndex;
  m_cmdIndex = m_cmdIndex >= 15 ? 1 : m_cmdIndex + 1;
  return index;
}

size_t HIDCommand::queuedCommandCount() const {
  std::lock_guard lock(critical_section);
  return m_cmdQueue.size();
}

bool HIDCommand::waitUntilQueueEmpty(foundation::Clock::time_point deadline) {
  std::unique_lock lock(critical_section);
  return m_queueEmptied.waitUntil(lock, deadline, [&] { return m_cmdQueue.empty(); });
}

void HIDCommand::enqueue(std::vector<HIDCommandItem> group) {
  std::lock_guard lock(critical_section);
  for (auto& item : group) {
    item.setRegbyIndex(9, static_cast<uint8_t>(item.getRegbyIndex(9) | getLCMCmdIndex()));
    m_cmdQueue.push_back(std::make_shared<HIDCommandItem>(item));
  }
  m_queueChanged.notifyAll();
}

// --- commands ---

void HIDCommand::sendGeneralCommand(uint8_t code, uint8_t /*gpio0*/, uint8_t /*gpio1*/) {
  // The sender chooses the GPIO value of each report itself.
  enqueue({HIDCommandItem::initWithCmd(code)});
}

void HIDCommand::sendVolumeCommand(uint8_t level) {
  level = std::min<uint8_t>(level, 6);
  const uint8_t reg1 = static_cast<uint8_t>(0xB0 + level);
  enqueue({HIDCommandItem(0xB2, reg1, reg1 ^ 0xB2, 0, 0, 0, 0, 0, 0, 0)});
}

void HIDCommand::sendBuzzerDataCommand(uint8_t data1, uint8_t data2, uint8_t data3, uint8_t data4, uint8_t data5) {
  const uint8_t sum = xorOf({0x86, data1, data2, data3, data4, data5});
  enqueue({HIDCommandItem(0x86, data1, data2, data3, data4, data5, sum, 0, 0, 0)});
}

void HIDCommand::sendClearCommand(uint8_t page, uint8_t startCol, uint8_t colCount) {
  HIDCommandItem item(0xF0, page, startCol, colCount, xorOf({0xF0, page, startCol, colCount}), 0, 0, 0, 0, 0);
  item.setDisplayCommand(true);
  enqueue({item});
}

void HIDCommand::sendBigAsciiCommand(char character, uint8_t startPage, uint8_t startCol, bool invert) {
  uint8_t digit = 13;  // blank, also for anything outside the handset's large-digit set
  if (character >= '0' && character <= '9') digit = static_cast<uint8_t>(character - '0');
  else if (character == '*') digit = 10;
  else if (character == '#') digit = 11;
  else if (character == '+') digit = 12;
  const uint8_t code = invert ? 0xC1 : 0xB1;
  const auto row = static_cast<uint8_t>(7 - 3 * startPage);
  const auto column = static_cast<uint8_t>(12 * startCol);
  HIDCommandItem item(code, row, column, digit, xorOf({code, row, column, digit}), 0, 0, 0, 0, 0);
  item.setDisplayCommand(true);
  enqueue({item});
}

void HIDCommand::sendASCIICommand(const uint8_t* text, int count, uint8_t startPage, uint8_t startCol, bool invert) {
  const int n = std::clamp(count, 0, kMaximumTextCount);
  const uint8_t code = invert ? 0xC0 : 0xB0;
  uint8_t sum = xorOf({code, startPage, startCol, static_cast<uint8_t>(n)});
  for (int i = 0; i < n; ++i) sum ^= text[i];

  // Characters fill the head's registers 4 to 8 and then registers 1 to 8 of each follow-on;
  // the checksum goes right after the last character.
  std::vector<HIDCommandItem> group{HIDCommandItem(code, startPage, startCol, static_cast<uint8_t>(n), 0, 0, 0, 0, 0, 0)};
  unsigned reg = 4;
  auto next = [&] {
    group.push_back(HIDCommandItem::initWithCmd(kTextFollowOn));
    reg = 1;
  };
  for (int i = 0; i < n; ++i) {
    if (reg > 8) next();
    group.back().setRegbyIndex(reg++, text[i]);
  }
  if (reg > 8) next();
  group.back().setRegbyIndex(reg, sum);
  group.front().setComboCount(static_cast<uint8_t>(group.size() - 1));
  for (auto& item : group) item.setDisplayCommand(true);
  enqueue(std::move(group));
}

void HIDCommand::sendBitmapCommand(const uint8_t* bytes, int count, uint8_t startPage, uint8_t startCol) {
  // A cell is 16 bytes; a short picture is padded with empty columns, a long one cut at two cells.
  const int cells = count > kCellBytes ? 2 : 1;
  std::vector<uint8_t> data(static_cast<size_t>(cells * kCellBytes), 0);
  std::copy_n(bytes, std::clamp(count, 0, cells * kCellBytes), data.begin());

  std::vector<HIDCommandItem> group;
  for (int c = 0; c < cells; ++c) {
    const uint8_t* cell = data.data() + c * kCellBytes;
    const auto reg0 = static_cast<uint8_t>((startPage << 5) | ((startCol + c) & 31));
    HIDCommandItem head(reg0, cell[0], cell[1], cell[2], cell[3], cell[4], cell[5], cell[6], cell[7], kHeadNibble);
    head.setComboCount(1);
    uint8_t sum = reg0;
    for (int i = 0; i < kCellBytes; ++i) sum ^= cell[i];
    HIDCommandItem follow(cell[8], cell[9], cell[10], cell[11], cell[12], cell[13], cell[14], cell[15], sum,
                          kFollowNibble);
    head.setDisplayCommand(true);
    follow.setDisplayCommand(true);
    group.push_back(head);
    group.push_back(follow);
  }
  enqueue(std::move(group));
}

void HIDCommand::clearHidCmd() {
  std::lock_guard lock(critical_section);
  if (std::erase_if(m_cmdQueue, [](const Item& item) { return item->isDisplayCommand(); }) > 0 && m_cmdQueue.empty()) {
    m_queueEmptied.notifyAll();
  }
}

// --- firmware version ---

void HIDCommand::fwVersionProcessor() {
  {
    std::lock_guard lock(m_fwLock);
    m_fwVersion.reset();
    m_getHiFWversion = false;
    m_getLoFWversion = false;
  }
  sendGeneralCommand(0x90, 1, 1);
  sendGeneralCommand(0x91, 1, 1);
}

std::optional<std::string> HIDCommand::fwVersion() const {
  std::lock_guard lock(m_fwLock);
  return m_fwVersion;
}

void HIDCommand::convertFwCodeToString(uint16_t code) {
  const int high = code >> 8;
  const int low = code & 0xFF;
  char text[32];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", high / 10, high % 10, low / 10, low % 10);
  std::lock_guard lock(m_fwLock);
  m_fwVersion = text;
}

void HIDCommand::notifyFwVersionUpdate() { sendKey(kFirmwareNotice); }

void HIDCommand::sendKey(uint16_t key) {
  if (m_keySelector) m_keySelector(m_keyRefcon, key);
}

// --- the wire ---

iokit::IOReturn HIDCommand::sendCommandDataDirectly(uint8_t reg0, uint8_t reg1, uint8_t reg2, uint8_t reg3,
                                                    uint8_t reg4, uint8_t reg5, uint8_t reg6, uint8_t reg7,
                                                    uint8_t reg8, uint8_t reg9, uint8_t gpio0, uint8_t /*gpio1*/) {
  // GPIO byte: read_register, indicate_register_program_length and read_from_gpio set,
  // enable_register_access clear, the four GPIO bits all carrying the value.
  const uint8_t gpio = gpio0 ? 0xDF : 0xD0;
  const uint8_t report[kReportSize] = {0, 0, reg0, gpio, 0, 0, 0, reg1, reg2, reg3, reg4, reg5, reg6, reg7, reg8, reg9};
  return hidSetElementValue(report, sizeof report);
}

void HIDCommand::recordAcknowledgement(uint8_t value) {
  std::lock_guard lock(m_ackLock);
  m_HidCheckSum = value;
  m_ackChanged.notifyAll();
}

void HIDCommand::processHIDcmdThread() {
  std::vector<Item> group;  // the group in flight; its storage serves every group
  while (hidThreadGo) {
    {
      std::unique_lock lock(critical_section);
      if (m_cmdQueue.empty()) {
        // Every change that gives the sender work (a queued group, stop()) notifies under this
        // lock, so an idle sender sleeps until then instead of looking every millisecond.
        m_queueChanged.wait(lock, [&] { return !hidThreadGo || !m_cmdQueue.empty(); });
        continue;
      }
      const Item& head = m_cmdQueue.front();
      m_lastCmd = head->getRegbyIndex(0);
      const size_t k = head->getComboCount();
      for (size_t i = 0; i <= k && i < m_cmdQueue.size(); ++i) group.push_back(m_cmdQueue[i]);
    }
    // Whether the group is still queued: a new screen may have cleared it meanwhile.
    auto queued = [&] {
      std::lock_guard lock(critical_section);
      return std::find(m_cmdQueue.begin(), m_cmdQueue.end(), group.front()) != m_cmdQueue.end();
    };

    m_count = 0;
    while (hidThreadGo && queued()) {
      {
        std::lock_guard lock(m_ackLock);
        m_HidCheckSum = 0;
      }
      for (const Item& item : group) {
        std::array<uint8_t, 10> r;
        {
          std::lock_guard lock(critical_section);
          r = item->registers();
        }
        // The index to wait for is set before the write: the handset may answer before the
        // write returns, and the poller must not take that answer for a stale one.
        s_waitIndex = (r[9] & 0xF0) == kFollowNibble ? r[9] & 0x0F : 0;
        const uint8_t gpio = s_gpioBit.load();
        sendCommandDataDirectly(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], gpio, gpio);
        s_gpioBit = gpio ^ 1;
        pause(m_timing.reportSpacing);
      }

      uint8_t answer = 0;
      {
        std::unique_lock lock(m_ackLock);
        auto settled = [&] { return !hidThreadGo || m_HidCheckSum == kAccepted || m_HidCheckSum == kRejected; };
        m_ackChanged.waitFor(lock, m_timing.acknowledgementLook * m_timing.acknowledgementLooks, settled);
        answer = m_HidCheckSum;
      }
      if (answer == kAccepted) break;
      if (++m_count > kResends) break;  // six sends in all, then the group is dropped
    }

    // Exactly the items of this group leave the queue, wherever they are now.
    for (const Item& item : group) {
      std::lock_guard lock(critical_section);
      if (auto it = std::find(m_cmdQueue.begin(), m_cmdQueue.end(), item); it != m_cmdQueue.end()) {
        m_cmdQueue.erase(it);
        if (m_cmdQueue.empty()) m_queueEmptied.notifyAll();
      }
    }
    group.clear();
    if (m_timing.groupPause) pause(std::chrono::microseconds(hidThreadSleep()));
  }
}

void HIDCommand::pollingKeyThreadProcess() {
  while (hidThreadGo) {
    {
      std::lock_guard lock(m_arrivalLock);
      m_reportArrived = false;
    }
    // Whether this look read everything there was (or there is nothing it could ever read).
    bool drained = true;
    if (!m_recDevice.queueElements.empty()) {
      uint32_t cookie = 0;
      size_t length = 0;
      iokit::IOReturn status = iokit::kIOReturnUnderrun;
      while (hidThreadGo && (status = hidGetElementValueAndCookie(m_hidReportIn.data(), m_hidReportIn.size(), &cookie,
                                                                  &length)) == iokit::kIOReturnSuccess) {
        // A short report would leave the previous report's bytes (its key) behind in the buffer.
        if (length < kInputReportUsed) continue;
        if (m_hidReportIn[1] == m_runingCode) continue;  // the same report again
        m_runingCode = m_hidReportIn[1];
        if (m_hidReportIn[0] == kMicrocontrollerReport) handleReport();
        pause(m_timing.pollerAfterReport);
      }
      // A read that failed (not merely found the queue empty) leaves its report waiting: look
      // again after the usual pause.
      drained = status == iokit::kIOReturnUnderrun || !m_recDevice.queue;
    }
    if (m_timing.pollerIdle > foundation::Clock::duration::zero()) {
      pollerRest(drained);
    } else {
      std::this_thread::yield();
    }
  }
}

void HIDCommand::pollerRest(bool drained) {
  if (!drained) {
    foundation::Clock::sleepFor(m_timing.pollerIdle);
    return;
  }
  // The poller looks every pollerIdle; a look that finds the queue empty changes nothing. So it
  // sleeps until a report arrives (or stop()) and then until the look that would have been the
  // first to see it: reports are read at the same moments as by looking every time.
  const auto lastLook = foundation::Clock::now();
  {
    std::unique_lock lock(m_arrivalLock);
    m_lastLook = lastLook;
    m_pollerResting = true;
    m_arrivalChanged.wait(lock, [&] { return m_reportArrived || !hidThreadGo; });
    m_pollerResting = false;
  }
  foundation::Clock::sleepUntil(nextLook(lastLook, foundation::Clock::now()));
}

foundation::Clock::time_point HIDCommand::nextLook(foundation::Clock::time_point lastLook,
                                                   foundation::Clock::time_point at) const {
  const auto idle = m_timing.pollerIdle;
  const auto looks = std::max<int64_t>(1, (at - lastLook + idle - foundation::Clock::duration(1)) / idle);
  return lastLook + looks * idle;
}

void HIDCommand::handleReport() {
  const uint8_t data = m_hidReportIn[6];
  const uint8_t echo = m_hidReportIn[7];
  const uint8_t key = m_hidReportIn[13];

  if (m_lastCmd == 0x9A) sendKey(kRingNotice);

  switch (echo) {
    case 0x86: case 0x90: case 0x91: case 0x9A: case 0x9C: case 0x9F:
    case 0xB0: case 0xB1: case 0xB2: case 0xB3: case 0xB4: case 0xB5: case 0xB6:
      recordAcknowledgement(kAccepted);
      break;
    case 0xD0: case 0xF0: case 0xFF:
      recordAcknowledgement(data);
      break;
    default:
      if ((echo & 0xF0) == kFollowNibble) {
        if ((echo & 0x0F) == s_waitIndex.load()) recordAcknowledgement(data);
      } else if (data == kAccepted || data == kRejected) {
        recordAcknowledgement(data);
      }
  }

  if (echo == 0x90) {
    std::lock_guard lock(m_fwLock);
    m_nFWCode1 = static_cast<uint16_t>(data << 8);
    m_getHiFWversion = true;
  } else if (echo == 0x91) {
    bool complete = false;
    {
      std::lock_guard lock(m_fwLock);
      m_nFWCode1 = static_cast<uint16_t>((m_nFWCode1 & 0xFF00) | data);
      m_getLoFWversion = true;
      complete = m_getHiFWversion;
    }
    if (complete) {
      convertFwCodeToString(m_nFWCode1);
      notifyFwVersionUpdate();
    } else {
      fwVersionProcessor();
    }
  }

  if (key != 0) sendKey(static_cast<uint16_t>(key << 8));
}

}  // namespace kite2
