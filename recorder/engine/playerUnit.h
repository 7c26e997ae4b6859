// The playback unit: plays a file to one output device through a HAL output unit and runs its
// chain of processing units (the display updater) on every rendered buffer.
//
// Reading and decoding a file may wait on the disk and allocate, which the device's I/O thread
// must never do. So the unit has a reading thread while it plays: it pulls packets from the
// reader through the converter (file format to the device's format) and hands the frames over a
// lock-free ring that holds kAheadSeconds; the render callback only takes frames from the ring
// and runs the chain. When the file is exhausted and its last frame was rendered, the I/O thread
// marks the end and nothing more; the reading thread then calls the end callback (once), whose
// owner stops the unit on its own thread.
//
// The position is what was played: the place of the last load or seek plus the frames rendered
// since, so read-ahead does not show. Pausing keeps the ring, so a resume goes on with the very
// next frame. Configuration (bind, load, play, pause, stop, seek) runs on one thread, the
// user-interface thread.
#pragma once

#include <boost/shared_ptr.hpp>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/coreaudio/AudioConverter.h"
#include "platform/coreaudio/AudioUnit.h"
#include "platform/foundation/Condition.h"
#include "platform/foundation/Thread.h"
#include "recorder/engine/audioDevice.h"
#include "recorder/engine/audioSource.h"
#include "recorder/engine/baseAudioFileReader.h"
#include "recorder/engine/baseAudioProcUnit.h"
#include "recorder/engine/frameRing.h"

namespace recorder {

class playerUnit : public audioSource {
 public:
  enum RunState : int32_t { Playing = 0, Paused = 1, Stopped = 2 };
  using endCallbackFunc = void (*)(playerUnit* player, void* userData);
  // Audio decoded ahead of the device.
  static constexpr double kAheadSeconds = 0.5;

  playerUnit();
  ~playerUnit() override;
  playerUnit(const playerUnit&) = delete;
  playerUnit& operator=(const playerUnit&) = delete;

  // Binds the unit to an output device (its streamFormat becomes the device's output format).
  // While playing: pauses, rebinds and plays on from the same place. An empty device, or no HAL
  // output unit on the host, gives -192.
  int32_t setDestDevice(boost::shared_ptr<audioDevice> device);
  const boost::shared_ptr<audioDevice>& getDevice() const { return device; }
  int32_t getRunState() const { return runState; }

  // Makes the reader current, from its current packet, and builds the converter when a device is
  // bound (a failure is returned). A playing unit is stopped first (its chain emptied) and plays
  // the new file.
  int32_t loadFile(boost::shared_ptr<baseAudioFileReader> reader);
  const boost::shared_ptr<baseAudioFileReader>& getReader() const { return reader; }
  // Prepares the units, then starts. -192 without a device or a file.
  int32_t play();
  // Units get pause(); the chain, the file and the position stay.
  int32_t pause();
  // Units get stop(); the chain is emptied and the file dropped.
  int32_t stop();
  // Seconds from the start of the file to what was played last (0 without a file). Any thread.
  float getCurrentTime() const;
  // Moves to the packet of `seconds` (negative: 0; past the end: the last packet); playing goes
  // on from there. The reader's result, or -192 without a file.
  int32_t seek(float seconds);
  // Called once, on the reading thread, when the file's last frame has been played.
  void setEndCallback(endCallbackFunc callback, void* userData);
  // The end of the current file was played (and the unit not stopped or reloaded since).
  bool reachedEnd() const { return m_endMarked.load(); }

  // The chain, run in order. Change it only while the unit is not playing.
  std::vector<boost::shared_ptr<baseAudioProcUnit>> units;

 private:
  static coreaudio::OSStatus outputProc(void* refCon, uint32_t* ioActionFlags,
                                        const coreaudio::AudioTimeStamp* timeStamp, uint32_t busNumber,
                                        uint32_t frameCount, coreaudio::AudioBufferList* data);
  static coreaudio::OSStatus ACComplexBufferFeeder(void* converterRef, uint32_t* ioNumberDataPackets,
                                                   coreaudio::AudioBufferList* ioData,
                                                   coreaudio::AudioStreamPacketDescription** outDescriptions,
                                                   void* userData);
  void releaseHalUnit();
  int32_t makeConverter();
  // Converts one step of the file into the ring; false when nothing more came (end or no room).
  bool readAhead();
  void startReading();
  void stopReading();
  void readingThread();
  // Positions the (quiet) unit at `seconds` of the loaded file with nothing read ahead.
  void reposition(double seconds);
  double packetSeconds() const;

  boost::shared_ptr<audioDevice> device;
  std::unique_ptr<coreaudio::AudioUnit> halUnit;
  boost::shared_ptr<baseAudioFileReader> reader;
  boost::shared_ptr<coreaudio::AudioStreamBasicDescription> fileFormat;
  endCallbackFunc endCallback = nullptr;
  void* endUserData = nullptr;
  std::unique_ptr<coreaudio::AudioConverter> converter;
  int32_t runState = Stopped;

  // The hand-over from the reading thread to the I/O thread.
  frameRing m_ring;
  bool m_ringStale = true;  // the ring does not fit the bound device's format yet (play() makes it)
  std::vector<std::vector<uint8_t>> m_stagingMemory;  // one converter step, in streamFormat
  coreaudio::AudioBufferList m_staging;
  uint32_t m_stagingFrames = 0;
  std::atomic<bool> m_fileEnded{false};   // the reading thread converted the last frame
  std::atomic<bool> m_endMarked{false};   // the I/O thread played it
  bool m_endReported = false;             // reading thread only
  // Position: where the last load or seek put the file, and what was rendered since.
  std::atomic<double> m_startSeconds{0};
  std::atomic<uint64_t> m_framesPlayed{0};

  foundation::Thread m_reader;
  std::mutex m_readLock;
  foundation::Condition m_readWake;
  std::atomic<bool> m_stopReading{false};
};

}  // namespace recorder
