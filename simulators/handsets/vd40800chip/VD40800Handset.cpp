#include "simulators/handsets/vd40800chip/VD40800Handset.h"

#include <algorithm>

#include "platform/vd40800/Protocol.h"
#include "simulators/handsets/frame/ReportDescriptors.h"

namespace handsets {

using namespace vd40800;

namespace {

uint32_t readLE(const std::vector<uint8_t>& data, size_t at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes && at + i < data.size(); ++i) value |= uint32_t(data[at + i]) << (8 * i);
  return value;
}

}  // namespace

VD40800Handset::VD40800Handset(std::string productName, uint16_t productID, uint32_t locationID)
    : SimulatedHandset({std::move(productName),
                        productID,
                        locationID,
                        {{kUsagePage, kKeyUsage, {}, vd40800KeysDescriptor()},
                         {kUsagePage, kCommandUsage, {}, vd40800CommandsDescriptor()}}}) {}

VD40800Handset::~VD40800Handset() { unplug(); }

void VD40800Handset::pressKey(uint32_t code) {
  if (!keysEnabled()) return;
  sendInputReport(0, {kKeyReport, uint8_t(code), 0, 0});
}

void VD40800Handset::releaseKey(uint32_t) {
  if (!keysEnabled()) return;
  sendInputReport(0, {kKeyReport, kKeyReleased, 0, 0});
}

void VD40800Handset::receive(size_t interfaceIndex, const sim::HIDDevice::OutputReport& output) {
  if (interfaceIndex != 1 || output.kind != sim::HIDDevice::OutputKind::Report || output.data.empty()) return;
  const auto& r = output.data;
  std::vector<uint8_t> shown;
  {
  std::lock_guard<std::mutex> guard(m_lock);
  switch (r[0]) {
    case kKeysStart: m_keysEnabled = true; break;
    case kKeysStop: m_keysEnabled = false; break;
    case kKeyboardInit: m_masks = {uint8_t(readLE(r, 1, 1)), uint8_t(readLE(r, 2, 1))}; break;
    case kGPIO: m_outputs[uint8_t(readLE(r, 1, 1))].set(readLE(r, 2, 1) != 0, output.time); break;
    case kRingBegin:
      m_ringing = false;
      m_ringLength = readLE(r, 1, 4);
      m_ringTone.assign(m_ringLength, 0);
      break;
    case kRingData: {
      const size_t offset = readLE(r, 1, 4), n = std::min<size_t>(readLE(r, 5, 1), kRingChunk);
      if (offset + n <= m_ringTone.size()) std::copy_n(r.begin() + 6, n, m_ringTone.begin() + offset);
      break;
    }
    case kRingPlay: m_ringing = m_ringLength > 0; break;
    case kRingStop: m_ringing = false; break;
    case kRegisterWrite: {
      const size_t n = std::min<size_t>(readLE(r, 1, 1), kRegisterChunk);
      m_registers.insert(m_registers.end(), r.begin() + 2, r.begin() + 2 + n);
      break;
    }
    case kDisplayBegin:
      m_pageLength = readLE(r, 5, 2);
      m_transfers.push_back({uint8_t(r[1]), uint8_t(r[2]), uint8_t(r[3]), uint8_t(r[4]), uint32_t(m_pageLength)});
      m_pageInTransfer.clear();
      break;
    case kDisplayData: {
      const size_t sequence = readLE(r, 1, 1), n = std::min<size_t>(readLE(r, 2, 1), kDisplayChunk);
      if (sequence * kDisplayChunk != m_pageInTransfer.size()) break;  // out of order: the page is lost
      m_pageInTransfer.insert(m_pageInTransfer.end(), r.begin() + 3, r.begin() + 3 + n);
      if (m_pageLength > 0 && m_pageInTransfer.size() == m_pageLength) {
        m_page = m_pageInTransfer;
        ++m_pagesShown;
        shown = m_page;
      }
      break;
    }
    default: break;
  }
  }
  if (!shown.empty()) pageShown(shown);
}

void VD40800Handset::powerChanged(bool) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_keysEnabled = false;
  m_masks = {0, 0};
  m_outputs.clear();
  m_ringTone.clear();
  m_ringLength = 0;
  m_ringing = false;
  m_registers.clear();
  m_pageInTransfer.clear();
  m_page.clear();
  m_pagesShown = 0;
  m_transfers.clear();
}

bool VD40800Handset::keysEnabled() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_keysEnabled;
}

std::pair<uint8_t, uint8_t> VD40800Handset::keyboardMasks() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_masks;
}

bool VD40800Handset::output(uint8_t number) const {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto it = m_outputs.find(number);
  return it != m_outputs.end() && it->second.isOn();
}

std::vector<SwitchLog::Change> VD40800Handset::outputChanges(uint8_t number) const {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto it = m_outputs.find(number);
  return it == m_outputs.end() ? std::vector<SwitchLog::Change>{} : it->second.changes();
}

bool VD40800Handset::isRinging() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_ringing;
}

std::vector<uint8_t> VD40800Handset::ringTone() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_ringTone;
}

std::optional<std::vector<vd40800::RingNote>> VD40800Handset::ringMelody() const {
  return vd40800::decodeRingTone(ringTone());
}

std::vector<uint8_t> VD40800Handset::registers() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_registers;
}

std::vector<uint8_t> VD40800Handset::displayPage() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_page;
}

std::vector<VD40800Handset::DisplayTransfer> VD40800Handset::displayTransfers() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_transfers;
}

int VD40800Handset::pagesShown() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_pagesShown;
}

std::vector<std::string> VD40800Handset::visibleState() const {
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<std::string> state;
  state.push_back(m_keysEnabled ? "keys on" : "keys off");
  for (const auto& [number, log] : m_outputs)
    state.push_back("output " + std::to_string(number) + (log.isOn() ? " on" : " off"));
  if (m_ringing) state.push_back("ringing");
  if (m_pagesShown > 0) state.push_back("display pages " + std::to_string(m_pagesShown));
  return state;
}

}  // namespace handsets
