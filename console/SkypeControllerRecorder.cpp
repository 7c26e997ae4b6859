// The recorder status thread.
#include "console/SkypeController.h"
#include "console/SkypeControllerInternal.h"

namespace kite2 {

using namespace controller;
using mtcoreaudio::MTCoreAudioDevice;

void SkypeController::synchronizeRecorderStatus() {
  std::unique_lock lock(m_recorderLock);
  while (!m_stopSynchronizeTovaCAP) {
    // No pass yet: the thread only waits for its stop.
    m_recorderStop.waitFor(lock, std::chrono::milliseconds(10), [&] { return m_stopSynchronizeTovaCAP.load(); });
  }
}

}  // namespace kite2
