#include "simulators/handsets/displayhandset/DisplayHandset.h"

#include <cstdio>

#include "platform/foundation/UsbIdentity.h"
#include "platform/graphics/Png.h"
#include "platform/graphics/TextArt.h"
#include "platform/iokit/HIDTypes.h"
#include "platform/sim/iokit/SimulatedRegistry.h"
#include "simulators/handsets/frame/ReportDescriptors.h"

namespace displayhandset {

namespace {

constexpr uint8_t kAccepted = '[';
constexpr uint8_t kRejected = '\\';
constexpr uint8_t kTextFollowOn = 0xFF;
constexpr uint8_t kBitmapHead = 0xD0;
constexpr uint8_t kBitmapFollowOn = 0xA0;

// Register n of an output report: register 0 is byte 2, registers 1 to 9 bytes 7 to 15.
uint8_t reg(const Report& r, int n) { return n == 0 ? r[2] : r[6 + n]; }
bool isText(uint8_t code) { return code == 0xB0 || code == 0xC0; }
bool isBitmapHead(const Report& r) { return (reg(r, 9) & 0xF0) == kBitmapHead; }
bool isQuery(uint8_t code) { return code == 0x90 || code == 0x91; }

uint8_t xorOfRegisters(const Report& r, int first, int last) {
  uint8_t sum = 0;
  for (int n = first; n <= last; ++n) sum ^= reg(r, n);
  return sum;
}

// A text group's characters and checksum as one stream: the head's registers 4 to 8, then
// registers 1 to 8 of each follow-on (a text group has two of them at the most).
struct TextStream {
  std::array<uint8_t, 5 + 2 * 8> bytes{};
  size_t size = 0;
  uint8_t operator[](size_t i) const { return bytes[i]; }
};

TextStream textStream(const std::vector<Report>& reports) {
  TextStream stream;
  for (int n = 4; n <= 8; ++n) stream.bytes[stream.size++] = reg(reports[0], n);
  for (size_t i = 1; i < reports.size() && stream.size + 8 <= stream.bytes.size(); ++i) {
    for (int n = 1; n <= 8; ++n) stream.bytes[stream.size++] = reg(reports[i], n);
  }
  return stream;
}

}  // namespace

handsets::HandsetDescription DisplayHandset::describeHardware(const Options& options) {
  using E = sim::SimulatedRegistry;
  foundation::Array inside{E::element(iokit::kIOHIDElementTypeInput_Misc, 12, 0, kInputCookie, 128),
                           E::element(iokit::kIOHIDElementTypeOutput, 12, 0, kOutputCookie, 128)};
  handsets::HandsetDescription d;
  d.productName = options.product;
  d.productID = options.productID;
  d.locationID = options.locationID;
  d.vendorID = options.vendorID;
  d.audioDeviceName = options.audioName;
  d.interfaces = {{12, 1, {E::element(iokit::kIOHIDElementTypeCollection, 12, 1, 1, 0, inside)}, handsets::registerBufferDescriptor()}};
  return d;
}

DisplayHandset::DisplayHandset(Options options)
    : SimulatedHandset(describeHardware(options)), m_options(std::move(options)) {}

DisplayHandset::DisplayHandset(uint32_t locationID, std::string audioName)
    : DisplayHandset(Options{.locationID = locationID, .audioName = std::move(audioName)}) {}

std::unique_ptr<DisplayHandset> DisplayHandset::plug(Options options) {
  auto handset = std::make_unique<DisplayHandset>(std::move(options));
  handset->plugIn();
  return handset;
}

DisplayHandset::~DisplayHandset() {
  unplug();
  {
    std::lock_guard lock(m_lock);
    m_stopping = true;
    m_answersChanged.notifyAll();
  }
  if (m_answerThread.joinable()) m_answerThread.join();
}

uint32_t DisplayHandset::deviceRef() const {
  const auto refs = hidRefs();
  return refs.empty() ? 0 : uint32_t(refs.front());
}

sim::HIDDevice& DisplayHandset::device() {
  const auto devices = hidDevices();
  std::lock_guard lock(m_lock);
  if (!devices.empty()) m_lastDevice = devices.front();
  return *m_lastDevice;
}

void DisplayHandset::powerChanged(bool on) {
  // The microcontroller starts afresh: nothing pending, a blank display, nothing lit or ringing.
  std::lock_guard lock(m_lock);
  m_pending = {};
  m_lastIndex = 0;
  m_lastHeadIndex = 0;
  m_state = {};
  if (on) m_display = DisplayModel();
}

void DisplayHandset::setWriteCompletionDelay(foundation::Clock::duration delay) {
  std::lock_guard lock(m_lock);
  m_writeCompletionDelay = delay;
}

void DisplayHandset::setFault(Fault fault, int groups, foundation::Clock::duration delay) {
  std::lock_guard lock(m_lock);
  m_fault = fault;
  m_faultGroups = groups;
  m_faultDelay = delay;
}

std::vector<Report> DisplayHandset::receivedReports() const {
  std::lock_guard lock(m_lock);
  return m_received;
}

DisplayHandset::Counters DisplayHandset::counters() const {
  std::lock_guard lock(m_lock);
  return m_counters;
}

DisplayHandset::State DisplayHandset::state() const {
  std::lock_guard lock(m_lock);
  return m_state;
}

DisplayModel DisplayHandset::display() const {
  std::lock_guard lock(m_lock);
  return m_display;
}

// --- output reports ---

void DisplayHandset::receive(size_t, const sim::HIDDevice::OutputReport& output) {
  if (output.kind != sim::HIDDevice::OutputKind::Report && output.cookie != kOutputCookie) return;
  if (output.data.size() < 16) return;
  Report report;
  std::copy_n(output.data.begin(), 16, report.begin());
  std::optional<Answer> answer;
  foundation::Clock::duration completion{};
  {
    std::lock_guard lock(m_lock);
    take(report, answer);
    completion = m_writeCompletionDelay;
  }
  if (answer) deliver(*answer);
  // The write returns to the host only now: its answer may already have been read.
  if (completion > foundation::Clock::duration::zero()) foundation::Clock::sleepFor(completion);
}

void DisplayHandset::take(const Report& report, std::optional<Answer>& out) {
  m_received.push_back(report);
  const uint8_t code = reg(report, 0);
  const uint8_t nibble = reg(report, 9) & 0xF0;
  const uint8_t index = reg(report, 9) & 0x0F;

  const bool pendingText = !m_pending.reports.empty() && isText(reg(m_pending.reports[0], 0));
  const bool pendingBitmap = !m_pending.reports.empty() && isBitmapHead(m_pending.reports[0]);
  if ((nibble == 0 && code == kTextFollowOn && pendingText) || (nibble == kBitmapFollowOn && pendingBitmap)) {
    checkIndex(index, false);
    m_pending.reports.push_back(report);
    if (static_cast<int>(m_pending.reports.size()) == m_pending.expected) completePending(out);
    return;
  }

  if (!m_pending.reports.empty()) ++m_counters.strayReports;  // a head that lost its follow-ons
  m_pending.reports.clear();
  m_pending.expected = 0;
  if (nibble == kBitmapFollowOn || (nibble == 0 && code == kTextFollowOn) || (nibble != 0 && nibble != kBitmapHead)) {
    ++m_counters.strayReports;
    out = Answer{{}, inputReport(kRejected, nibble == kBitmapFollowOn ? reg(report, 9) : code, 0)};
    return;
  }
  checkIndex(index, true);
  m_pending.reports.push_back(report);
  m_pending.expected = 1;
  if (nibble == kBitmapHead) {
    m_pending.expected = 2;
  } else if (isText(code)) {
    const int n = reg(report, 3);
    m_pending.expected = n <= 4 ? 1 : n <= 12 ? 2 : n <= 20 ? 3 : 1;
  }
  if (m_pending.expected == 1) completePending(out);
}

void DisplayHandset::checkIndex(uint8_t index, bool head) {
  const uint8_t expected = m_lastIndex >= 15 ? 1 : m_lastIndex + 1;
  if (index == 0) {
    ++m_counters.indexErrors;  // the cycle runs 1 to 15
  } else if (head) {
    // A head may skip indexes (commands the host dropped before sending); the same index again
    // is the last group sent once more.
    if (index == m_lastHeadIndex && index != expected) ++m_counters.resends;
  } else if (index != expected) {
    ++m_counters.indexErrors;  // a follow-on continues its head's sequence
  }
  if (head) m_lastHeadIndex = index;
  m_lastIndex = index;
}

bool DisplayHandset::checksumOK(const PendingGroup& group) const {
  const Report& head = group.reports[0];
  const uint8_t code = reg(head, 0);
  if (isBitmapHead(head)) {
    const Report& follow = group.reports[1];
    return reg(follow, 8) == (xorOfRegisters(head, 0, 8) ^ xorOfRegisters(follow, 0, 7));
  }
  if (isText(code)) {
    const int n = reg(head, 3);
    if (n > 20) return false;
    const TextStream stream = textStream(group.reports);
    uint8_t sum = xorOfRegisters(head, 0, 3);
    for (int i = 0; i < n; ++i) sum ^= stream[static_cast<size_t>(i)];
    return stream[static_cast<size_t>(n)] == sum;
  }
  switch (code) {
    case 0xB1: case 0xC1: case 0xF0: return reg(head, 4) == xorOfRegisters(head, 0, 3);
    case 0xB2: return reg(head, 1) >= 0xB0 && reg(head, 1) <= 0xB6 && reg(head, 2) == (reg(head, 1) ^ 0xB2);
    case 0x86: return reg(head, 6) == xorOfRegisters(head, 0, 5);
    default: return true;
  }
}

void DisplayHandset::apply(const PendingGroup& group) {
  const Report& head = group.reports[0];
  const uint8_t code = reg(head, 0);
  if (isBitmapHead(head)) {
    const Report& follow = group.reports[1];
    std::array<uint8_t, 16> bytes;
    for (int n = 1; n <= 8; ++n) bytes[n - 1] = reg(head, n);
    for (int n = 0; n <= 7; ++n) bytes[8 + n] = reg(follow, n);
    m_display.drawCell(code >> 5, code & 31, bytes);
    return;
  }
  if (isText(code)) {
    const TextStream stream = textStream(group.reports);
    const auto* characters = reinterpret_cast<const char*>(stream.bytes.data());
    m_display.drawText(reg(head, 1), reg(head, 2), std::string(characters, characters + reg(head, 3)),
                       code == 0xC0);
    return;
  }
  switch (code) {
    case 0xB1: case 0xC1: m_display.drawBigDigit(reg(head, 1), reg(head, 2), reg(head, 3), code == 0xC1); break;
    case 0xB2: m_state.volumeLevel = reg(head, 1) - 0xB0; break;
    case 0xF0: m_display.clear(reg(head, 1), reg(head, 2), reg(head, 3)); break;
    case 0x86: for (int n = 0; n < 5; ++n) m_state.ringPattern[n] = reg(head, n + 1); break;
    case 0x9A: m_state.buzzerOn = true; m_state.previewing = false; break;
    case 0x9C: m_state.buzzerOn = true; m_state.previewing = true; break;
    case 0x9F: m_state.buzzerOn = false; m_state.previewing = false; break;
    case 0x96: m_state.ledOn = true; break;
    case 0x95: case 0x00: m_state.ledOn = false; break;
    default: break;
  }
}

void DisplayHandset::completePending(std::optional<Answer>& out) {
  complete(m_pending, out);
  m_pending.reports.clear();
  m_pending.expected = 0;
}

void DisplayHandset::complete(const PendingGroup& group, std::optional<Answer>& out) {
  ++m_counters.groups;
  const Report& head = group.reports[0];
  const Report& last = group.reports.back();
  const uint8_t code = reg(head, 0);

  Fault fault = m_faultGroups != 0 ? m_fault : Fault::None;
  if (m_faultGroups > 0) --m_faultGroups;

  bool ok = checksumOK(group);
  if (!ok) ++m_counters.checksumErrors;
  // A query has nothing to refuse.
  if (fault == Fault::Reject && !(isQuery(code) && !isBitmapHead(head))) ok = false;
  if (ok) apply(group);
  if (fault == Fault::Silent) return;

  uint8_t data = ok ? kAccepted : kRejected;
  uint8_t echo = code;
  if (isBitmapHead(head)) {
    echo = reg(last, 9);
  } else if (group.reports.size() > 1) {
    echo = kTextFollowOn;
  } else if (code == 0x90) {
    data = m_options.firmwareHigh;
  } else if (code == 0x91) {
    data = m_options.firmwareLow;
  }
  if (fault == Fault::WrongIndex && isBitmapHead(head)) echo = kBitmapFollowOn | ((echo & 0x0F) % 15 + 1);
  if (fault == Fault::NotAnAcknowledgement) data = 'x';
  Report answer = inputReport(data, echo, 0);
  if (fault == Fault::RepeatCounter) answer[1] = static_cast<uint8_t>(answer[1] - 1), --m_counter;
  if (fault == Fault::NotFromController) answer[0] = 'Y';
  out = Answer{fault == Fault::Late ? m_faultDelay : foundation::Clock::duration{}, answer};
}

Report DisplayHandset::inputReport(uint8_t data, uint8_t echo, uint8_t key) {
  Report r{};
  r[0] = 'Z';
  r[1] = ++m_counter;
  r[6] = data;
  r[7] = echo;
  r[13] = key;
  ++m_counters.answers;
  return r;
}

// --- input reports ---

void DisplayHandset::pressKey(uint32_t code) {
  Report report;
  {
    std::lock_guard lock(m_lock);
    report = inputReport(0, 0, static_cast<uint8_t>(code));
    if (m_faultGroups != 0 && m_fault == Fault::RepeatCounter) report[1] = static_cast<uint8_t>(report[1] - 1), --m_counter;
    if (m_faultGroups != 0 && m_fault == Fault::NotFromController) report[0] = 'Y';
  }
  deliver({{}, report});
}

void DisplayHandset::send(const Report& report) {
  const auto device = hidDevice(0);
  if (!device) return;  // unplugged: nobody hears it
  device->sendElementEvent(kInputCookie, std::vector<uint8_t>(report.begin(), report.end()));
}

void DisplayHandset::deliver(const Answer& answer) {
  if (answer.delay <= foundation::Clock::duration::zero()) {
    send(answer.bytes);
    return;
  }
  std::lock_guard lock(m_lock);
  m_answers.push_back({foundation::Clock::now() + answer.delay, answer.bytes});
  if (!m_answerThread.joinable()) m_answerThread = foundation::Thread([this] { answerThread(); }, "late answers");
  m_answersChanged.notifyAll();
}

void DisplayHandset::answerThread() {
  std::unique_lock lock(m_lock);
  while (!m_stopping) {
    if (m_answers.empty()) {
      m_answersChanged.wait(lock);
      continue;
    }
    if (foundation::Clock::now() < m_answers.front().due) {
      m_answersChanged.waitUntil(lock, m_answers.front().due);
      continue;
    }
    Report r = m_answers.front().bytes;
    m_answers.pop_front();
    lock.unlock();
    send(r);
    lock.lock();
  }
}

// --- pictures ---

std::string DisplayHandset::describe() const {
  std::lock_guard lock(m_lock);
  char line[160];
  std::snprintf(line, sizeof line, "LED %s, buzzer %s%s, pattern %02X %02X %02X %02X %02X, volume %d\n",
                m_state.ledOn ? "on" : "off", m_state.buzzerOn ? "on" : "off", m_state.previewing ? " (preview)" : "",
                m_state.ringPattern[0], m_state.ringPattern[1], m_state.ringPattern[2], m_state.ringPattern[3],
                m_state.ringPattern[4], m_state.volumeLevel);
  return line + graphics::textArt(m_display.image());
}

std::vector<std::string> DisplayHandset::visibleState() const {
  std::lock_guard lock(m_lock);
  std::vector<std::string> lines;
  lines.push_back(std::string("LED ") + (m_state.ledOn ? "on" : "off"));
  if (m_state.buzzerOn) lines.push_back(m_state.previewing ? "ring preview" : "ringing");
  if (m_state.volumeLevel >= 0) lines.push_back("volume " + std::to_string(m_state.volumeLevel));
  for (int page = DisplayModel::kPages - 1; page >= 0; --page) {
    const std::string text = m_display.textLine(page);
    if (!text.empty()) lines.push_back("display: " + text);
  }
  return lines;
}

int32_t DisplayHandset::writePng(const std::filesystem::path& path) const {
  return graphics::writePng(display().image(), path);
}

}  // namespace displayhandset
