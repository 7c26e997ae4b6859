#include "platform/vd40800/VD40800Command.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/vd40800/Protocol.h"

namespace vd40800 {

namespace {

constexpr auto kSendTimeout = foundation::seconds(0.1);

void putLE(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

std::shared_ptr<iokit::HIDDeviceInterface> openInterface(const iokit::Service& service) {
  auto interface = iokit::HIDDeviceInterface::create(service);
  if (!interface || interface->open(iokit::kIOHIDOptionsTypeNone) != iokit::kIOReturnSuccess) return nullptr;
  return interface;
}

}  // namespace

std::unique_ptr<VD40800Command> VD40800Command::initWithDeviceRef(int32_t deviceRef, int32_t deviceRef1) {
  iokit::Service keys, commands;
  for (int32_t ref : {deviceRef, deviceRef1}) {
    iokit::Service service = iokit::Service::fromRef(uint32_t(ref));
    if (!service || service.isTerminated()) return nullptr;
    if (service.property("PrimaryUsagePage").integerValue() != kUsagePage) return nullptr;
    const auto usage = service.property("PrimaryUsage").integerValue();
    if (usage == kKeyUsage && !keys) {
      keys = std::move(service);
    } else if (usage == kCommandUsage && !commands) {
      commands = std::move(service);
    } else {
      return nullptr;
    }
  }
  auto keyInterface = openInterface(keys);
  auto commandInterface = keyInterface ? openInterface(commands) : nullptr;
  if (!commandInterface) return nullptr;
  return std::unique_ptr<VD40800Command>(new VD40800Command(std::move(keyInterface), std::move(commandInterface)));
}

VD40800Command::VD40800Command(std::shared_ptr<iokit::HIDDeviceInterface> keys,
                               std::shared_ptr<iokit::HIDDeviceInterface> commands)
    : m_keys(std::move(keys)), m_commands(std::move(commands)), m_keyBuffer(kKeyReportSize) {}

VD40800Command::~VD40800Command() {
  stop();
  m_keys->close();
  m_commands->close();
}

bool VD40800Command::start(KeyCallback callback) {
  m_keys->unscheduleFromRunLoop();
  m_keys->scheduleWithRunLoop(foundation::RunLoop::currentShared(), foundation::RunLoopMode::Default);
  uint8_t* buffer = m_keyBuffer.data();
  m_keys->setInterruptReportHandlerCallback(
      buffer, uint32_t(m_keyBuffer.size()), [buffer, callback = std::move(callback)](iokit::IOReturn result, uint32_t size) {
        if (result != iokit::kIOReturnSuccess || size < 2 || buffer[0] != kKeyReport || !callback) return;
        callback(buffer[1], uint64_t(foundation::Clock::now().time_since_epoch().count()));
      });
  m_keys->startAllQueues();
  m_started = true;
  std::lock_guard<std::mutex> guard(m_sendLock);
  return send(kKeysStart, {});
}

bool VD40800Command::stop() {
  if (!m_started) return true;
  m_started = false;
  m_keys->unscheduleFromRunLoop();
  m_keys->setInterruptReportHandlerCallback(m_keyBuffer.data(), uint32_t(m_keyBuffer.size()), nullptr);
  std::lock_guard<std::mutex> guard(m_sendLock);
  return send(kKeysStop, {});
}

bool VD40800Command::initKeyBoard(uint8_t maskA, uint8_t maskB) {
  std::lock_guard<std::mutex> guard(m_sendLock);
  return send(kKeyboardInit, {maskA, maskB});
}

bool VD40800Command::setGPIO(uint8_t output, bool value) {
  std::lock_guard<std::mutex> guard(m_sendLock);
  return send(kGPIO, {output, uint8_t(value ? 1 : 0)});
}

bool VD40800Command::playRingTone(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  const std::vector<uint8_t> tone{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::lock_guard<std::mutex> guard(m_sendLock);
  std::vector<uint8_t> operands;
  putLE(operands, uint32_t(tone.size()), 4);
  if (!send(kRingBegin, operands)) return false;
  for (size_t offset = 0; offset < tone.size(); offset += kRingChunk) {
    const size_t n = std::min(kRingChunk, tone.size() - offset);
    operands.clear();
    putLE(operands, uint32_t(offset), 4);
    operands.push_back(uint8_t(n));
    operands.insert(operands.end(), tone.begin() + offset, tone.begin() + offset + n);
    if (!send(kRingData, operands)) return false;
  }
  return send(kRingPlay, {});
}

bool VD40800Command::stopRingTone() {
  std::lock_guard<std::mutex> guard(m_sendLock);
  return send(kRingStop, {});
}

bool VD40800Command::writeRegister(const uint8_t* data, uint32_t length) {
  std::lock_guard<std::mutex> guard(m_sendLock);
  for (uint32_t offset = 0; offset < length; offset += kRegisterChunk) {
    const uint32_t n = std::min<uint32_t>(kRegisterChunk, length - offset);
    std::vector<uint8_t> operands{uint8_t(n)};
    operands.insert(operands.end(), data + offset, data + offset + n);
    if (!send(kRegisterWrite, operands)) return false;
  }
  return true;
}

bool VD40800Command::lcmDisplay(const uint8_t* buffer, uint32_t length, uint8_t fromX, uint8_t fromY, uint8_t toX,
                                uint8_t lcmColorMode) {
  std::lock_guard<std::mutex> guard(m_sendLock);
  std::vector<uint8_t> operands{fromX, fromY, toX, lcmColorMode};
  putLE(operands, length, 2);
  if (!send(kDisplayBegin, operands)) return false;
  uint8_t sequence = 0;
  for (uint32_t offset = 0; offset < length; offset += kDisplayChunk, ++sequence) {
    const uint32_t n = std::min<uint32_t>(kDisplayChunk, length - offset);
    operands = {sequence, uint8_t(n)};
    operands.insert(operands.end(), buffer + offset, buffer + offset + n);
    if (!send(kDisplayData, operands)) return false;
  }
  return true;
}

bool VD40800Command::send(uint8_t opcode, const std::vector<uint8_t>& operands) {
  std::array<uint8_t, kCommandReportSize> report{};  // on the stack: a screen is a few dozen reports
  report[0] = opcode;
  std::copy_n(operands.begin(), std::min(operands.size(), kCommandReportSize - 1), report.begin() + 1);
  return m_commands->setReport(iokit::HIDReportType::Output, 0, report.data(), uint32_t(report.size()), kSendTimeout) ==
         iokit::kIOReturnSuccess;
}

}  // namespace vd40800
