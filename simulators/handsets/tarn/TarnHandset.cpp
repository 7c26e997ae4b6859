#include "simulators/handsets/tarn/TarnHandset.h"

#include "simulators/handsets/frame/ReportBytes.h"
#include "simulators/handsets/frame/ReportDescriptors.h"

namespace handsets {

namespace {

constexpr uint8_t kFirmwareQuery = 0x09, kFirmwareDone = 0x06, kAcknowledge = 0x50;
constexpr uint8_t kLineOpen = 0x1F, kLineClosed = 0x20, kMuteLightOff = 0x2E, kMuteLightOn = 0x2F;
constexpr uint8_t kRingOut = 0x98, kRingIn = 0x9E, kRingOff = 0x9F;

}  // namespace

TarnHandset::TarnHandset(uint32_t locationID, AudioForm form)
    : SimulatedHandset({kProductName, kProductID, locationID, {{0x0B, 0x01, {}, telephonyReportsDescriptor(7)}}, 1, 2, form}) {}

TarnHandset::~TarnHandset() { unplug(); }

void TarnHandset::pressKey(uint32_t code) { sendCode(uint8_t(code)); }

void TarnHandset::setFirmware(const std::array<uint8_t, 4>& bytes) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_firmware = bytes;
}

void TarnHandset::sendCode(uint8_t code) {
  std::lock_guard<std::mutex> guard(m_sendLock);
  const uint8_t sequence = m_sequence++;
  {
    std::lock_guard<std::mutex> state(m_lock);
    m_lastSent = sequence;
  }
  sendInputReport(0, {0x00, code, sequence, 0x00, 0x00, 0x00, 0x00});
}

void TarnHandset::receive(size_t, const sim::HIDDevice::OutputReport& output) {
  if (output.kind != sim::HIDDevice::OutputKind::Report) return;
  const std::vector<uint8_t>& r = output.data;
  std::optional<uint8_t> answer;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (output.type != iokit::HIDReportType::Output || output.reportID != 0)
      m_errors.note(r, "not an output report with id 0");
    else if (r.size() != kReportSize)
      m_errors.note(r, "length " + std::to_string(r.size()));
    else if (!zeroBut(r, {2}))
      m_errors.note(r, "malformed report");
    else
      answer = take(r[2], r);
  }
  if (answer) sendCode(*answer);
}

std::optional<uint8_t> TarnHandset::take(uint8_t code, const std::vector<uint8_t>& report) {
  switch (code) {
    case kFirmwareQuery:
      m_exchange = 0;
      return kFirmwareFollows;
    case kFirmwareDone:
      if (m_exchange != 5) {
        m_errors.note(report, "end of a firmware exchange that is not at its end");
        return std::nullopt;
      }
      m_exchange = -1;
      ++m_exchanges;
      return std::nullopt;
    case kLineOpen:
    case kLineClosed:
      m_lineOpen = code == kLineOpen;
      m_ringer = Ringer::Silent;
      return std::nullopt;
    case kMuteLightOff:
    case kMuteLightOn: m_muteLight = code == kMuteLightOn; return std::nullopt;
    case kRingOut: m_ringer = Ringer::Outgoing; return std::nullopt;
    case kRingIn: m_ringer = Ringer::Incoming; return std::nullopt;
    case kRingOff: m_ringer = Ringer::Silent; return std::nullopt;
    default:
      if (code >= kAcknowledge && code <= kAcknowledge + 3) return takeAcknowledgement(code, report);
      m_errors.note(report, "unknown code");
      return std::nullopt;
  }
}

std::optional<uint8_t> TarnHandset::takeAcknowledgement(uint8_t ack, const std::vector<uint8_t>& report) {
  const int acked = ack - kAcknowledge;
  if (m_lastSent && m_lastAcked != m_lastSent && *m_lastSent % 4 == acked) {
    m_lastAcked = m_lastSent;
    // The firmware exchange goes on with each acknowledgement of its latest message.
    if (m_exchange >= 0 && m_exchange < 4) return m_firmware[size_t(m_exchange++)];
    if (m_exchange == 4) m_exchange = 5;
    return std::nullopt;
  }
  if (m_lastAcked && *m_lastAcked % 4 == acked) return std::nullopt;  // the same again
  m_errors.note(report, "acknowledges no message sent");
  return std::nullopt;
}

void TarnHandset::powerChanged(bool on) {
  if (!on) {
    // Off: unplugging holds no lock of the frame here, so the sending side resets too.
    std::lock_guard<std::mutex> guard(m_sendLock);
    m_sequence = 0;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  m_lastSent.reset();
  m_lastAcked.reset();
  m_exchange = -1;
  m_exchanges = 0;
  m_lineOpen = false;
  m_ringer = Ringer::Silent;
  m_muteLight = false;
  m_errors.clear();
}

bool TarnHandset::isLineOpen() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_lineOpen;
}

TarnHandset::Ringer TarnHandset::ringer() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_ringer;
}

bool TarnHandset::isMuteLightOn() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_muteLight;
}

int TarnHandset::firmwareExchanges() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_exchanges;
}

std::vector<std::string> TarnHandset::protocolErrors() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_errors.lines();
}

std::vector<std::string> TarnHandset::visibleState() const {
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<std::string> state{m_lineOpen ? "line open" : "line closed"};
  if (m_ringer == Ringer::Incoming) state.push_back("ringing for an incoming call");
  if (m_ringer == Ringer::Outgoing) state.push_back("ringing for an outgoing call");
  state.push_back(m_muteLight ? "mute light on" : "mute light off");
  return state;
}

}  // namespace handsets
