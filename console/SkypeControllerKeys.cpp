// The console's keys: handed from the active handset's poller to the main run loop, and the
// screen state they change.
#include "console/SkypeController.h"
#include "console/SkypeControllerInternal.h"

namespace kite2 {

using namespace controller;
using mtcoreaudio::MTCoreAudioDevice;

void SkypeController::hidKeyNotification(const std::any& refcon, uint16_t key) {
  handOverKey(weak_from_this(), refcon, key);
}

void SkypeController::handOverKey(const std::weak_ptr<SkypeController>& controller, const std::any& refcon,
                                  uint16_t key) {
  // On the poller thread: nothing here waits, and the controller is not taken here (the last
  // reference to it must not go on the thread its removal joins).
  foundation::RunLoop::main().perform([controller, refcon, key] {
    const auto* weakRecord = std::any_cast<std::weak_ptr<HandsetRecord>>(&refcon);
    auto record = weakRecord ? weakRecord->lock() : nullptr;  // a removed handset's keys go nowhere
    auto self = controller.lock();
    if (self && record) self->hidKeyEntry(record, key);
  });
}

void SkypeController::hidKeyEntry(const HandsetRecordPtr&, uint16_t) {}

void SkypeController::setLCMUIStatus(uint32_t state) {
  HIDCommand::setHidThreadSleep(state == LCM_SkypeOut_Number_Page ? 20000 : 100);
  m_currentLCMkeyCount = 0;
  pre_nUIStatus = m_nUIStatus;
  m_nUIStatus = state;
}

}  // namespace kite2
