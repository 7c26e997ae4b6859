#include "simulators/handsets/luma/LumaHandset.h"

#include <cmath>

#include "simulators/handsets/frame/ReportBytes.h"
#include "simulators/handsets/frame/ReportDescriptors.h"

namespace handsets {

namespace {

constexpr uint8_t kFeature = 0xD0, kExtendedFeature = 0xE0, kKeypad = 0xD1, kLED = 0xD2, kSwitch = 0xD3, kToner = 0xD4;
constexpr uint8_t kQuery = 0x00, kSetLED = 0x03, kSetSwitch = 0x01;
constexpr uint8_t kReleased = 0x80;

const char* const kColours[] = {"off", "red", "green", "orange"};
const char* const kSpeeds[] = {"", ", blinking slowly", ", blinking", ", blinking fast"};

}  // namespace

LumaHandset::LumaHandset(uint32_t locationID, AudioForm form)
    : SimulatedHandset({kProductName, kProductID, locationID, {{0x0B, 0x01, {}, telephonyReportsDescriptor(16)}}, 1, 2, form}) {}

LumaHandset::~LumaHandset() { unplug(); }

void LumaHandset::setFirmware(uint8_t model, uint8_t firmware) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_model = model;
  m_firmware = firmware;
}

void LumaHandset::pressKey(uint32_t code) {
  if (code == kVolumeUpKey || code == kVolumeDownKey) {
    std::lock_guard<std::mutex> guard(m_sendLock);
    m_volumeKeys |= code == kVolumeUpKey ? 0x01 : 0x02;
    sendReport();
    return;
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_heldKey = uint8_t(code & 0x7F);
  }
  sendMessage({0x03, kKeypad, 0x00, uint8_t(code & 0x7F)});
}

void LumaHandset::releaseKey(uint32_t code) {
  if (code == kVolumeUpKey || code == kVolumeDownKey) {
    std::lock_guard<std::mutex> guard(m_sendLock);
    m_volumeKeys &= code == kVolumeUpKey ? ~0x01 : ~0x02;
    sendReport();
    return;
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_heldKey == (code & 0x7F)) m_heldKey = 0;
  }
  sendMessage({0x03, kKeypad, 0x00, uint8_t(kReleased | (code & 0x7F))});
}

void LumaHandset::sendMessage(std::vector<uint8_t> body) {
  std::lock_guard<std::mutex> guard(m_sendLock);
  m_lastMessage.fill(0);
  m_lastMessage[0] = uint8_t(0x80 | m_counter);
  m_counter = (m_counter + 1) & 7;
  for (size_t i = 0; i < body.size() && i + 1 < kMessageSize; ++i) m_lastMessage[i + 1] = body[i];
  sendReport();
}

void LumaHandset::sendReport() {
  std::vector<uint8_t> report(kReportSize, 0);
  report[0] = m_volumeKeys;
  report[1] = m_lastMessage[0];
  report[2] = m_lastMessage[1];
  for (size_t i = 2; i < kMessageSize; ++i) report[i + 5] = m_lastMessage[i];
  sendInputReport(0, report);
}

void LumaHandset::receive(size_t, const sim::HIDDevice::OutputReport& output) {
  if (output.kind != sim::HIDDevice::OutputKind::Report) return;
  std::vector<uint8_t> answer;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (output.type != iokit::HIDReportType::Output || output.reportID != 0)
      m_errors.note(output.data, "not an output report with id 0");
    else
      answer = take(output.data, output.time);
  }
  if (!answer.empty()) sendMessage(std::move(answer));
}

std::vector<uint8_t> LumaHandset::take(const std::vector<uint8_t>& r, foundation::Clock::time_point time) {
  if (m_lastReport && time - *m_lastReport < foundation::seconds(kReportSpacing)) {
    const auto ms = std::lround(foundation::toSeconds(time - *m_lastReport) * 1000);
    m_errors.note(r, "sent " + std::to_string(ms) + " ms after the report before");
  }
  m_lastReport = time;
  if (r.size() != kReportSize) {
    m_errors.note(r, "length " + std::to_string(r.size()));
    return {};
  }
  if (r[0] != 0xE0 || r[1] != 0x00 || (r[3] != 0x50 && r[3] != 0x51) || r[4] || r[5] || r[6] || (r[2] & 0xF8) != 0x80) {
    m_errors.note(r, "malformed report");
    return {};
  }
  std::array<uint8_t, kMessageSize> m{};
  m[0] = r[2];
  for (size_t i = 1; i < kMessageSize; ++i) m[i] = r[i + 6];
  const uint8_t length = m[1];
  if (length < 2 || length > kMessageSize - 2) {
    m_errors.note(r, "message length " + std::to_string(length));
    return {};
  }
  for (size_t i = 2 + length; i < kMessageSize; ++i) {
    if (m[i] != 0) {
      m_errors.note(r, "stray bytes after the message");
      return {};
    }
  }
  if (m_hostCounter == m[0]) return {};  // a repeat of the message taken before
  m_hostCounter = m[0];

  const uint8_t type = m[2], op = m[3];
  switch (type) {
    case kFeature: {
      const bool extended = op >= 2 && op <= 4;
      if (op > 15 || length != (extended ? 3 : 2)) break;
      if (op == 0) return {0x04, kFeature, 0x00, m_model, m_firmware};
      return {0x04, kFeature, op, 0x00, 0x00};
    }
    case kExtendedFeature:
      if (length != 2 || op > 15) break;
      return {0x04, kExtendedFeature, op, 0x00, 0x00};
    case kKeypad:
      if (length != 2) break;
      return {0x03, kKeypad, op, m_heldKey ? m_heldKey : kReleased};
    case kLED: {
      const uint8_t led = m[4];
      if (led >= m_leds.size()) break;
      const LEDState now = m_leds[led].empty() ? LEDState{} : m_leds[led].back().state;
      if (length == 3 && op == kQuery) return {0x05, kLED, 0x00, led, now.colour, now.speed};
      if (length != 5 || op != kSetLED || m[5] > 3 || m[6] > 3) break;
      const LEDState next{m[5], m[6]};
      if (next != now) {
        if (m_leds[led].size() == kKeptLEDChanges) m_leds[led].erase(m_leds[led].begin());
        m_leds[led].push_back({time, next});
      }
      return {};
    }
    case kSwitch: {
      const uint8_t sw = m[4];
      if (sw >= m_switches.size()) break;
      if (length == 3 && op == kQuery) return {0x04, kSwitch, 0x00, sw, m_switches[sw]};
      if (length != 4 || op != kSetSwitch) break;
      m_switches[sw] = m[5];
      return {};
    }
    case kToner:
      if (length != 3 || op != kQuery) break;
      return {0x04, kToner, 0x00, m[4], 0x00};
    default:
      m_errors.note(r, "unknown message type");
      return {};
  }
  m_errors.note(r, "malformed message");
  return {};
}

void LumaHandset::powerChanged(bool on) {
  if (!on) {
    // Off: unplugging holds no lock of the frame here, so the sending side resets too.
    std::lock_guard<std::mutex> guard(m_sendLock);
    m_lastMessage.fill(0);
    m_counter = 0;
    m_volumeKeys = 0;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  m_hostCounter.reset();
  m_lastReport.reset();
  for (auto& changes : m_leds) changes.clear();
  m_switches.fill(0);
  m_heldKey = 0;
  m_errors.clear();
}

LumaHandset::LEDState LumaHandset::led(int index) const {
  std::lock_guard<std::mutex> guard(m_lock);
  if (index < 0 || size_t(index) >= m_leds.size() || m_leds[size_t(index)].empty()) return {};
  return m_leds[size_t(index)].back().state;
}

std::vector<LumaHandset::LEDChange> LumaHandset::ledChanges(int index) const {
  std::lock_guard<std::mutex> guard(m_lock);
  if (index < 0 || size_t(index) >= m_leds.size()) return {};
  return m_leds[size_t(index)];
}

uint8_t LumaHandset::switchPosition(int index) const {
  std::lock_guard<std::mutex> guard(m_lock);
  return index >= 0 && size_t(index) < m_switches.size() ? m_switches[size_t(index)] : 0;
}

std::vector<std::string> LumaHandset::protocolErrors() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_errors.lines();
}

std::vector<std::string> LumaHandset::visibleState() const {
  std::vector<std::string> state;
  for (int i = 0; i < 2; ++i) {
    const LEDState s = led(i);
    std::string line = "LED " + std::to_string(i) + " " + kColours[s.colour];
    if (s.colour != 0) line += kSpeeds[s.speed];
    state.push_back(line);
  }
  return state;
}

}  // namespace handsets
