// The playback unit, as far as the recorder's states need it today: it is bound to an output
// device, holds the loaded file and the chain, and moves between playing, paused and stopped.
// Rendering the file to the device comes with the playback work; until then a playing unit
// stays silent and never reaches the end of its file.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

#include "recorder/engine/audioDevice.h"
#include "recorder/engine/audioSource.h"
#include "recorder/engine/baseAudioFileReader.h"
#include "recorder/engine/baseAudioProcUnit.h"

namespace recorder {

class playerUnit : public audioSource {
 public:
  enum RunState : int32_t { Playing = 0, Paused = 1, Stopped = 2 };
  using endCallbackFunc = void (*)(playerUnit* player, void* userData);

  ~playerUnit() override;

  // Binds the unit to an output device; an empty device gives -192 and unbinds it.
  int32_t setDestDevice(boost::shared_ptr<audioDevice> device);
  const boost::shared_ptr<audioDevice>& getDevice() const { return device; }
  int32_t getRunState() const { return runState; }

  // Makes the reader current; a playing unit is stopped first (its chain emptied).
  int32_t loadFile(boost::shared_ptr<baseAudioFileReader> reader);
  const boost::shared_ptr<baseAudioFileReader>& getReader() const { return reader; }
  // -192 without a device or a file.
  int32_t play();
  // Units get pause(); the chain and the file stay.
  int32_t pause();
  // Units get stop(); the chain is emptied and the file dropped.
  int32_t stop();
  // Seconds from the start of the loaded file (0 without one).
  float getCurrentTime() const;
  // Moves to the packet of `seconds` (negative: 0; past the end: the last packet).
  int32_t seek(float seconds);
  // Called once when the file is exhausted.
  void setEndCallback(endCallbackFunc callback, void* userData);

  std::vector<boost::shared_ptr<baseAudioProcUnit>> units;

 private:
  boost::shared_ptr<audioDevice> device;
  boost::shared_ptr<baseAudioFileReader> reader;
  endCallbackFunc endCallback = nullptr;
  void* endUserData = nullptr;
  int32_t runState = Stopped;
};

}  // namespace recorder
