// The playback unit, as far as start-up and device binding need it today: it is bound to an
// output device and renders in that device's output format. Loading and playing files come
// with the playback work.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

#include "recorder/engine/audioDevice.h"
#include "recorder/engine/audioSource.h"
#include "recorder/engine/baseAudioProcUnit.h"

namespace recorder {

class playerUnit : public audioSource {
 public:
  enum RunState : int32_t { Playing = 0, Paused = 1, Stopped = 2 };

  // Binds the unit to an output device; an empty device gives -192 and changes nothing else.
  int32_t setDestDevice(boost::shared_ptr<audioDevice> device);
  const boost::shared_ptr<audioDevice>& getDevice() const { return device; }
  int32_t getRunState() const { return runState; }

  std::vector<boost::shared_ptr<baseAudioProcUnit>> units;

 private:
  boost::shared_ptr<audioDevice> device;
  int32_t runState = Stopped;
};

}  // namespace recorder
