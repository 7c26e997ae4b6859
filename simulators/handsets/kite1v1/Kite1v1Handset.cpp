#include "simulators/handsets/kite1v1/Kite1v1Handset.h"

#include "simulators/handsets/frame/ReportBytes.h"
#include "simulators/handsets/frame/ReportDescriptors.h"

namespace handsets {

namespace {

constexpr uint8_t kFirmwareHighQuery = 0x90, kFirmwareLowQuery = 0x91, kRingerOn = 0x9E, kRingerOff = 0x9F;
constexpr uint8_t kMelodyFirst = 0x81, kMelodyLast = 0x85;
constexpr uint8_t kLEDReport = 0xC0, kLEDOn = 0x40, kLEDOff = 0x42;

}  // namespace

Kite1v1Handset::Kite1v1Handset(uint32_t locationID)
    : SimulatedHandset({kProductName, kProductID, locationID, {{0x0B, 0x01, {}, telephonyReportsDescriptor(7)}}}) {}

Kite1v1Handset::~Kite1v1Handset() { unplug(); }

void Kite1v1Handset::pressKey(uint32_t code) { answer(uint8_t(code)); }

void Kite1v1Handset::answer(uint8_t code) {
  std::lock_guard<std::mutex> guard(m_answerLock);
  sendInputReport(0, {0x00, code, m_counter.fetch_add(1), 0x00, 0x00, 0x00, 0x00});
}

void Kite1v1Handset::setFirmware(uint8_t high, uint8_t low) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_firmwareHigh = high;
  m_firmwareLow = low;
}

void Kite1v1Handset::setAnswersFirmwareQueries(bool answers) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_answersFirmware = answers;
}

void Kite1v1Handset::receive(size_t, const sim::HIDDevice::OutputReport& output) {
  if (output.kind != sim::HIDDevice::OutputKind::Report) return;
  const std::vector<uint8_t>& r = output.data;
  std::optional<uint8_t> reply;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (output.type != iokit::HIDReportType::Output || output.reportID != 0) {
      m_errors.note(r, "not an output report with id 0");
    } else if (r.size() != kReportSize) {
      m_errors.note(r, "length " + std::to_string(r.size()));
    } else if (r[0] == kLEDReport) {
      if (!zeroBut(r, {0, 3}) || (r[3] != kLEDOn && r[3] != kLEDOff)) m_errors.note(r, "malformed LED report");
      else m_led.set(r[3] == kLEDOn, output.time);
    } else if (!zeroBut(r, {2})) {
      m_errors.note(r, "malformed command report");
    } else if (m_melodyParameter >= 0) {
      m_melody[size_t(m_melodyParameter)] = r[2];
      m_melodyParameter = -1;
      reply = kAcknowledge;
    } else {
      const uint8_t command = r[2];
      if (command == kFirmwareHighQuery || command == kFirmwareLowQuery) {
        if (m_answersFirmware) reply = command == kFirmwareHighQuery ? m_firmwareHigh : m_firmwareLow;
      } else if (command == kRingerOn || command == kRingerOff) {
        m_ringing = command == kRingerOn;
        reply = kAcknowledge;
      } else if (command >= kMelodyFirst && command <= kMelodyLast) {
        m_melodyParameter = command - kMelodyFirst;
        reply = kAcknowledge;
      } else {
        m_errors.note(r, "unknown command");
      }
    }
  }
  if (reply) answer(*reply);
}

void Kite1v1Handset::powerChanged(bool) {
  m_counter = 0;
  std::lock_guard<std::mutex> guard(m_lock);
  m_led.reset();
  m_ringing = false;
  m_melody = {};
  m_melodyParameter = -1;
  m_errors.clear();
}

bool Kite1v1Handset::isLEDOn() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_led.isOn();
}

std::vector<SwitchLog::Change> Kite1v1Handset::ledChanges() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_led.changes();
}

bool Kite1v1Handset::isRinging() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_ringing;
}

std::array<std::optional<uint8_t>, 5> Kite1v1Handset::melody() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_melody;
}

std::vector<std::string> Kite1v1Handset::protocolErrors() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_errors.lines();
}

std::vector<std::string> Kite1v1Handset::visibleState() const {
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<std::string> state{m_led.isOn() ? "LED on" : "LED off"};
  if (m_ringing) {
    std::vector<uint8_t> melody;
    for (const auto& parameter : m_melody) melody.push_back(parameter.value_or(0));
    state.push_back("ringing, melody " + hexBytes(melody));
  }
  return state;
}

}  // namespace handsets
